// The two option records of the keyset client, stored as binary registry values
// under HKEY_CURRENT_USER "Software\Halden Digital\CORVANE\Option":
//   LocalOption     "LocalOption",     1216 bytes: the application's options
//   RegisterOption  "LocalSaveOption",  116 bytes: the login to the telephone system
// Both are plain byte arrays read and written at the fixed offsets below; stored
// values from earlier runs keep their meaning, so offsets never move.
#pragma once

#include <cstddef>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

constexpr size_t kLocalOptionSize = 1216;
constexpr size_t kRegisterOptionSize = 116;

struct LocalOption {
  BYTE bytes[kLocalOptionSize];
};

struct RegisterOption {
  BYTE bytes[kRegisterOptionSize];
};

// Offsets and sizes of the LocalOption fields. Unlisted bytes are zero and unused.
namespace local_option {
constexpr size_t kMessageAlarmOn = 16;    // 1: a received message plays the alarm
constexpr size_t kMessageAlarmMode = 17;  // 0 once, 1 repeat while unread, 2 silent
constexpr size_t kVolumeDialogA = 20;     // 4 bytes, kept for the volume dialog
constexpr size_t kVolumeDialogB = 24;     // 4 bytes, kept for the volume dialog
constexpr size_t kMicrophoneStep = 28;    // 4 bytes, little-endian
constexpr size_t kRingVolume = 32;
constexpr size_t kHandsetVolume = 33;
constexpr size_t kSpeakerVolume = 35;
constexpr size_t kVolumeUnused = 36;
constexpr size_t kSpeakerPath = 37;
constexpr size_t kSilent = 38;
constexpr size_t kEcStatus = 39;
constexpr size_t kNrStatus = 40;
constexpr size_t kEcType = 41;
constexpr size_t kNrPolicy = 42;
constexpr size_t kAgcStatus = 43;
constexpr size_t kAlarmFile = 53;  // ANSI path, terminated within the field
constexpr size_t kAlarmFileSize = 400;
constexpr size_t kSkinFile = 453;
constexpr size_t kSkinFileSize = 256;
constexpr size_t kRingFile = 709;
constexpr size_t kRingFileSize = 200;
constexpr size_t kPrivacyLock = 909;
constexpr size_t kTickerInterval = 910;  // milliseconds per step of the scrolling line
constexpr size_t kLanguage = 911;        // 0 English, 1 Korean, 2 Italian, 4 German
constexpr size_t kOutsideLinePrefix = 912;
constexpr size_t kLowBatteryWarning = 913;
constexpr size_t kWeakWlanWarning = 914;
constexpr size_t kWlanAlertLevel = 915;  // dBm, signed
}  // namespace local_option

// Offsets of the RegisterOption fields.
namespace register_option {
constexpr size_t kServerAddress = 0;  // 4 bytes, first dotted part first
constexpr size_t kAddressExtra = 4;   // 2 bytes, cleared with the address
constexpr size_t kPort = 6;           // 2 bytes, little-endian
constexpr size_t kStation = 8;        // 4 bytes, packed BCD, 0xF filler
constexpr size_t kPassword = 12;      // 4 ASCII characters, no terminator
constexpr size_t kPasswordSize = 4;
constexpr WORD kDefaultPort = 6000;
}  // namespace register_option

// Language bytes of LocalOption and PhoneDB.
constexpr BYTE kLanguageEnglish = 0;
constexpr BYTE kLanguageKorean = 1;
constexpr BYTE kLanguageItalian = 2;
constexpr BYTE kLanguageGerman = 4;

// The language byte for a system language id: 1042 Korean, 1040 Italian,
// 1031 German, anything else English.
BYTE LanguageFromLangId(WORD lang_id);

// Zeroes the record and writes every default: volumes 150, microphone step 6,
// voice options (noise-reduction policy 1 on the P2080 handset, else 0), ring
// path "<install>\ring\ring_Normal.wav", skin path "<install>\skin\default\skin.ini",
// ticker interval 30, the language, warnings on, WLAN alert level -85 dBm.
// Paths are written in the ANSI code page and cut to fit their field, always
// terminated.
void SetLocalOptionDefaults(LocalOption* option, const CString& install_dir, BYTE language,
                            bool p2080_handset);

// Repairs a login record that could not be read or holds no address: writes the
// installation's default password at offset 12 (terminated at 16) and port 6000;
// every other byte, the station number among them, stays as it is.
// REQUIRES: default_password holds at least 4 characters.
void RepairRegisterOption(RegisterOption* option, const char* default_password);

// Reads and writes a 32-bit little-endian field of a record.
DWORD GetRecordDword(const BYTE* record, size_t offset);
void SetRecordDword(BYTE* record, size_t offset, DWORD value);

// Writes text into a fixed field as ANSI, cut to size - 1 bytes and terminated.
void SetRecordText(BYTE* record, size_t offset, size_t size, const CString& text);
// The text of a fixed ANSI field, read up to its terminator or its size.
CString GetRecordText(const BYTE* record, size_t offset, size_t size);
