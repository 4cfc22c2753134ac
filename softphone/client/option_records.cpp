// Defaults and field helpers of the option records.
#include "softphone/client/option_records.h"

#include <string>

#include "platform/base/codepage.h"

// Fills and reads the fixed-offset byte records that hold the client's options. Numbers are put
// together byte by byte, so the stored layout does not depend on the machine's byte order, and
// texts pass through the ANSI code page. The defaults and the login repair write straight into a
// record the caller owns.
BYTE LanguageFromLangId(WORD lang_id) {
  switch (lang_id) {
    case 1042:
      return kLanguageKorean;
    case 1040:
      return kLanguageItalian;
    case 1031:
      return kLanguageGerman;
    default:
      return kLanguageEnglish;
  }
}

DWORD GetRecordDword(const BYTE* record, size_t offset) {
  return static_cast<DWORD>(record[offset]) | (static_cast<DWORD>(record[offset + 1]) << 8) |
         (static_cast<DWORD>(record[offset + 2]) << 16) |
         (static_cast<DWORD>(record[offset + 3]) << 24);
}

void SetRecordDword(BYTE* record, size_t offset, DWORD value) {
  // Lowest byte first: 6000, or 0x1770, is stored as 70 17 00 00.
  for (size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

void SetRecordText(BYTE* record, size_t offset, size_t size, const CString& text) {
  if (size == 0) return;
  // The field's last byte is reserved for the terminator, so the 200-byte ring path holds at most
  // 199 bytes of text.
  record[offset + size - 1] = 0;
  platform::PutAnsiField(record + offset, size - 1, platform::WideToAnsi(text.GetString()).c_str());
}

CString GetRecordText(const BYTE* record, size_t offset, size_t size) {
  size_t length = 0;
  while (length < size && record[offset + length] != 0) ++length;
  std::string ansi(reinterpret_cast<const char*>(record + offset), length);
  return CString(platform::AnsiToWide(ansi));
}

void SetLocalOptionDefaults(LocalOption* option, const CString& install_dir, BYTE language,
                            bool p2080_handset) {
  using namespace local_option;
  BYTE* bytes = option->bytes;
  // Everything is cleared first, so fields not set below, such as the alarm file path, start as
  // zero.
  for (BYTE& b : option->bytes) b = 0;
  bytes[kMessageAlarmOn] = 1;
  bytes[kMessageAlarmMode] = 0;
  SetRecordDword(bytes, kMicrophoneStep, 6);
  bytes[kRingVolume] = 150;
  bytes[kHandsetVolume] = 150;
  bytes[kSpeakerVolume] = 150;
  bytes[kVolumeUnused] = 150;
  bytes[kSpeakerPath] = 0;
  bytes[kSilent] = 0;
  bytes[kEcStatus] = 0;
  bytes[kNrStatus] = 1;
  bytes[kEcType] = 1;
  bytes[kNrPolicy] = p2080_handset ? 1 : 0;
  bytes[kAgcStatus] = 1;

  CString ring = install_dir;
  ring += u"\\ring\\ring_Normal.wav";
  SetRecordText(bytes, kRingFile, kRingFileSize, ring);
  CString skin = install_dir;
  skin += u"\\skin\\default\\skin.ini";
  SetRecordText(bytes, kSkinFile, kSkinFileSize, skin);

  bytes[kPrivacyLock] = 0;
  bytes[kTickerInterval] = 30;
  bytes[kLanguage] = language;
  bytes[kOutsideLinePrefix] = 1;
  bytes[kLowBatteryWarning] = 1;
  bytes[kWeakWlanWarning] = 1;
  // Stored as the byte 0xAB (171); a reader must convert it back to a signed char to get -85.
  bytes[kWlanAlertLevel] = static_cast<BYTE>(static_cast<signed char>(-85));
}

void RepairRegisterOption(RegisterOption* option, const char* default_password) {
  using namespace register_option;
  for (size_t i = 0; i < kPasswordSize; ++i) {
    option->bytes[kPassword + i] = static_cast<BYTE>(default_password[i]);
  }
  // This byte lies just past the four password characters and lets them be read as a C string.
  option->bytes[kPassword + kPasswordSize] = 0;
  option->bytes[kPort] = static_cast<BYTE>(kDefaultPort & 0xFF);
  option->bytes[kPort + 1] = static_cast<BYTE>(kDefaultPort >> 8);
}
