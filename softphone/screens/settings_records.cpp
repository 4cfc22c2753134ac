// Working copies of the settings sheet: loading them from the records and
// writing them back at the records' fixed offsets.
#include "softphone/screens/settings_records.h"

#include <cstdio>
#include <cstring>

#include "platform/base/codepage.h"
#include "softphone/client/option_records.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/screen_text.h"
#include "softphone/screens/settings_dlg.h"

namespace {

// Text of a field that may lack its terminator: at most size - 1 bytes.
void ReadField(const BYTE* field, size_t field_size, char* out, size_t out_size) {
  // Stops at the first 0, at the end of the field, or one byte short of the output, whichever
  // comes first. A field filled to its last byte is therefore never read past its end.
  size_t length = 0;
  while (length < field_size && length + 1 < out_size && field[length] != 0) ++length;
  // Clearing the whole output supplies the terminator and leaves zeros behind the text.
  std::memset(out, 0, out_size);
  std::memcpy(out, field, length);
}

}  // namespace

// A level out of range becomes the default rather than the nearest bound. It is used on loading,
// writing and comparing, so all three agree on what a stray level means.
int CorrectAlertLevel(int level) {
  if (level < kSettingsAlertLowest || level > kSettingsAlertHighest) return kSettingsAlertDefault;
  return level;
}

// Copies at most max_bytes of text, and never more than the field holds with its terminator. The
// rest of the field is zeroed so that no tail of an older, longer text stays in a record: with
// max_bytes 10 and a field of 21, the copy is limited to 11 bytes and bytes 11 to 20 are cleared.
void CopyTextField(const char* text, size_t max_bytes, char* field, size_t field_size) {
  // A field of size 0 has no room even for a terminator.
  if (field_size == 0) return;
  screens::CopyAnsiField(text, field, max_bytes + 1 < field_size ? max_bytes + 1 : field_size);
  if (max_bytes + 1 < field_size) std::memset(field + max_bytes + 1, 0, field_size - max_bytes - 1);
}

void ParseAddressText(const char* text, BYTE* register_option) {
  // Clears six bytes although the text fills four, so a value kept in the last two must be stored
  // after this call. A null text leaves all six at 0.
  std::memset(register_option + register_option::kServerAddress, 0, 6);
  if (text == nullptr) return;
  int part = 0;
  for (const char* c = text; *c != 0; ++c) {
    if (*c == '.') {
      ++part;
      if (part > 3) break;  // a fifth number has no byte of its own
    } else if (*c >= '0' && *c <= '9') {
      BYTE& byte = register_option[register_option::kServerAddress + part];
      byte = static_cast<BYTE>(byte * 10 + (*c - '0'));
    }
  }
}

// Packs up to eight digits, two to a byte with the first in the high half, and fills what is left
// with F: "123" becomes 12 3F FF FF. Characters after the eighth are ignored.
void PackStationText(const char* text, BYTE* out) {
  std::memset(out, 0xFF, 4);
  if (text == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    const char high = text[2 * i];
    // An even number of digits ends here, before the byte behind the terminator would be read; an
    // odd number ends at the return after the byte is stored.
    if (high == 0) return;
    const char low = text[2 * i + 1];
    const BYTE low_nibble = low == 0 ? 0x0F : static_cast<BYTE>((low - 0x30) & 0x0F);
    out[i] = static_cast<BYTE>(((high & 0x0F) << 4) | low_nibble);
    if (low == 0) return;
  }
}

// Undoes PackStationText: 12 3F FF FF prints as "123fffff" and is cut at the first f to "123". The
// output needs nine bytes, for eight digits and the terminator.
void StationText(const BYTE* bytes, char* out) {
  std::snprintf(out, 9, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
  char* filler = std::strchr(out, 'f');
  if (filler != nullptr) *filler = 0;
}

// Needs all four record pointers; there is no test here, so callers check them first. The records
// are only read, which lets PagesWithUnsavedEdits load a second set to compare with.
void LoadSettingsCopies(const SettingsRecords& records, SettingsCopies* copies) {
  namespace lo = local_option;
  namespace ro = register_option;
  const BYTE* local = records.local_option;
  const BYTE* reg = records.register_option;
  const BYTE* db = records.phone_db;
  copies->news_period = local[lo::kTickerInterval];
  copies->show_message = local[lo::kMessageAlarmOn];
  copies->alarm_repeat = local[lo::kMessageAlarmMode];
  ReadField(local + lo::kAlarmFile, lo::kAlarmFileSize, copies->alarm_sound, sizeof(copies->alarm_sound));
  ReadField(local + lo::kRingFile, lo::kRingFileSize, copies->ring_file, sizeof(copies->ring_file));
  copies->privacy = local[lo::kPrivacyLock];
  copies->battery_warning = local[lo::kLowBatteryWarning];
  copies->wlan_warning = local[lo::kWeakWlanWarning];
  // The level is a signed byte: 0xBA must be read as -70, where a plain byte would give 186 to the
  // range check.
  copies->alert_level = CorrectAlertLevel(static_cast<signed char>(local[lo::kWlanAlertLevel]));
  std::snprintf(copies->address, sizeof(copies->address), "%d.%d.%d.%d", reg[0], reg[1], reg[2], reg[3]);
  // The port is stored low byte first whatever the processor's order: 0x88, 0x13 gives 0x1388,
  // which is 5000.
  copies->port = static_cast<WORD>(reg[ro::kPort] | (reg[ro::kPort + 1] << 8));
  StationText(reg + ro::kStation, copies->station);
  ReadField(reg + ro::kPassword, ro::kPasswordSize, copies->password, sizeof(copies->password));
  for (int i = 0; i < 4; ++i) {
    // The record holds digit values, not characters: 7 becomes '7'. WritePrivacyPassword takes the
    // 0x30 off again, so even a byte that is no digit returns unchanged.
    copies->privacy_password[i] = static_cast<char>(db[phone_db::kPrivacyPassword + i] + 0x30);
  }
  copies->privacy_password[4] = 0;
  ReadField(db + phone_db::kName, phone_db::kNameSize, copies->name, sizeof(copies->name));
  copies->dial_mode = db[phone_db::kDialMode];
  copies->extension_display = db[phone_db::kShowName];
  copies->answer_mode = db[phone_db::kAnswerMode];
  copies->lock = db[phone_db::kLock];
  copies->language = db[phone_db::kLanguage];
  copies->absence_index = db[phone_db::kAbsenceIndex];
  for (int i = 0; i < kSettingsAbsenceCount; ++i) {
    ReadField(records.program_msg[kSettingsAbsenceFirst + i], kProgramMsgSize, copies->absence_texts[i],
              kSettingsAbsenceTextSize);
  }
  copies->forward_mode = db[phone_db::kForwardMode];
  for (int i = 0; i < kSettingsForwardSlots; ++i) {
    // Ten bytes of two digits each make up to 20 digits, plus the terminator.
    char digits[21] = {};
    BcdToString(db + kSettingsForwardFirst + kSettingsForwardSlotBytes * i, 10, digits);
    CopyTextField(digits, sizeof(digits), copies->forward_numbers[i], kSettingsForwardTextSize);
  }
}

// Writes nothing and returns false when one of the three main records is missing. A missing
// message table skips only the absence texts, and the result is still true.
bool WriteSettingsCopies(const SettingsCopies& copies, const SettingsRecords& records) {
  namespace lo = local_option;
  namespace ro = register_option;
  if (records.phone_db == nullptr || records.local_option == nullptr || records.register_option == nullptr) {
    return false;
  }
  BYTE* local = records.local_option;
  BYTE* reg = records.register_option;
  BYTE* db = records.phone_db;
  local[lo::kTickerInterval] = static_cast<BYTE>(copies.news_period);
  local[lo::kMessageAlarmOn] = static_cast<BYTE>(copies.show_message);
  local[lo::kMessageAlarmMode] = static_cast<BYTE>(copies.alarm_repeat);
  CopyTextField(copies.alarm_sound, sizeof(copies.alarm_sound) - 1, reinterpret_cast<char*>(local + lo::kAlarmFile),
                lo::kAlarmFileSize);
  // The ring field is shorter than the copy: a longer path is cut to the field
  // rather than run into the options behind it.
  CopyTextField(copies.ring_file, sizeof(copies.ring_file) - 1, reinterpret_cast<char*>(local + lo::kRingFile),
                lo::kRingFileSize);
  local[lo::kPrivacyLock] = static_cast<BYTE>(copies.privacy);
  local[lo::kLowBatteryWarning] = static_cast<BYTE>(copies.battery_warning);
  local[lo::kWeakWlanWarning] = static_cast<BYTE>(copies.wlan_warning);
  // Corrected again because the general page stores whatever number was typed.
  local[lo::kWlanAlertLevel] = static_cast<BYTE>(static_cast<signed char>(CorrectAlertLevel(copies.alert_level)));
  // The address comes before the port because ParseAddressText also clears bytes beyond the
  // address.
  ParseAddressText(copies.address, reg);
  reg[ro::kPort] = static_cast<BYTE>(copies.port & 0xFF);
  reg[ro::kPort + 1] = static_cast<BYTE>(copies.port >> 8);
  PackStationText(copies.station, reg + ro::kStation);
  // The station is kept in both records; copying the packed bytes keeps the two identical.
  std::memcpy(db + phone_db::kStation, reg + ro::kStation, 4);
  // Copies the field's full width, with no terminator added; ReadField allows for that on loading.
  for (size_t i = 0; i < ro::kPasswordSize; ++i) reg[ro::kPassword + i] = static_cast<BYTE>(copies.password[i]);
  WritePrivacyPassword(copies.privacy_password, db);
  // The name fills its 11 bytes (no terminator needed); a longer one is cut at a
  // whole character, a shorter one zero-filled.
  char name[sizeof(copies.name) + 1] = {};
  // The extra zero byte ends the name even if the copy is filled to its last byte.
  std::memcpy(name, copies.name, sizeof(copies.name));
  platform::PutAnsiField(db + phone_db::kName, phone_db::kNameSize, name);
  db[phone_db::kDialMode] = static_cast<BYTE>(copies.dial_mode);
  db[phone_db::kShowName] = static_cast<BYTE>(copies.extension_display);
  db[phone_db::kAnswerMode] = static_cast<BYTE>(copies.answer_mode);
  db[phone_db::kLock] = static_cast<BYTE>(copies.lock);
  db[phone_db::kLanguage] = static_cast<BYTE>(copies.language);
  db[phone_db::kAbsenceIndex] = static_cast<BYTE>(copies.absence_index);
  if (records.program_msg != nullptr) {
    for (int i = 0; i < kSettingsAbsenceCount; ++i) {
      // Copies whole entries, including the zeros behind a short text, so nothing of a longer
      // earlier text remains.
      std::memcpy(records.program_msg[kSettingsAbsenceFirst + i], copies.absence_texts[i], kProgramMsgSize);
    }
  }
  db[phone_db::kForwardMode] = static_cast<BYTE>(copies.forward_mode);
  for (int i = 0; i < kSettingsForwardSlots; ++i) {
    BYTE* slot = db + kSettingsForwardFirst + kSettingsForwardSlotBytes * i;
    char digits[kSettingsForwardTextSize + 1] = {};
    CopyTextField(copies.forward_numbers[i], kSettingsForwardTextSize, digits, sizeof(digits));
    StringToBcd(digits, slot, kSettingsForwardSlotBytes - 1);
    // The last byte of each slot is kept out of the digits and always set to 0xFF.
    slot[kSettingsForwardSlotBytes - 1] = 0xFF;
  }
  return true;
}

// Reads four characters whatever the text's length, so the password must have at least four bytes.
// It is separate from WriteSettingsCopies so that the privacy switch can store the password alone.
void WritePrivacyPassword(const char* password, BYTE* phone_db) {
  for (int i = 0; i < 4; ++i) phone_db[phone_db::kPrivacyPassword + i] = static_cast<BYTE>(password[i] - 0x30);
}

// Returns one bit for each page, placed by its SettingsPageIndex: edits on the general and
// forwarding pages give 1 + 8 = 9. No voice setting is compared, so that page's bit stays 0. With
// a record missing the answer is 0, as the sheet then loaded nothing to edit.
unsigned PagesWithUnsavedEdits(const SettingsCopies& copies, const SettingsRecords& records) {
  if (records.phone_db == nullptr || records.local_option == nullptr || records.register_option == nullptr ||
      records.program_msg == nullptr) {
    return 0;
  }
  // Loading the records afresh puts both sides through the same conversions, so a value changed by
  // loading alone, such as a corrected level, does not count as an edit.
  SettingsCopies held;
  LoadSettingsCopies(records, &held);
  // Compares only up to the terminator, so bytes left behind a shortened text make no difference.
  auto text_differs = [](const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) != 0; };
  unsigned pages = 0;
  auto mark = [&pages](bool differs, SettingsPageIndex page) {
    if (differs) pages |= 1u << page;
  };
  mark(copies.news_period != held.news_period || copies.show_message != held.show_message ||
           copies.alarm_repeat != held.alarm_repeat ||
           text_differs(copies.alarm_sound, held.alarm_sound, sizeof(held.alarm_sound)) ||
           copies.battery_warning != held.battery_warning || copies.wlan_warning != held.wlan_warning ||
           CorrectAlertLevel(copies.alert_level) != held.alert_level,
       kSettingsGeneralPage);
  // A ring file or privacy switch already applied by the phone page is in the records too, so it
  // is not reported as unsaved.
  mark(text_differs(copies.ring_file, held.ring_file, sizeof(held.ring_file)) || copies.privacy != held.privacy ||
           text_differs(copies.privacy_password, held.privacy_password, sizeof(held.privacy_password)) ||
           text_differs(copies.name, held.name, sizeof(held.name)),
       kSettingsPhonePage);
  bool texts = false;
  for (int i = 0; i < kSettingsAbsenceCount; ++i) {
    texts = texts || text_differs(copies.absence_texts[i], held.absence_texts[i], kSettingsAbsenceTextSize);
  }
  mark(text_differs(copies.address, held.address, sizeof(held.address)) || copies.port != held.port ||
           text_differs(copies.station, held.station, sizeof(held.station)) ||
           text_differs(copies.password, held.password, sizeof(held.password)) ||
           copies.dial_mode != held.dial_mode || copies.extension_display != held.extension_display ||
           copies.answer_mode != held.answer_mode || copies.lock != held.lock || copies.language != held.language ||
           copies.absence_index != held.absence_index || texts,
       kSettingsSystemPage);
  bool numbers = false;
  for (int i = 0; i < kSettingsForwardSlots; ++i) {
    numbers = numbers || text_differs(copies.forward_numbers[i], held.forward_numbers[i], kSettingsForwardTextSize);
  }
  mark(copies.forward_mode != held.forward_mode || numbers, kSettingsForwardPage);
  return pages;
}

// Must run before WriteSettingsCopies, as SheetOk does; afterwards the table equals the copies and
// the answer would be false. It compares whole entries, including bytes behind a terminator.
bool AbsenceTextsChanged(const SettingsCopies& copies, const SettingsRecords& records) {
  if (records.program_msg == nullptr) return false;
  for (int i = 0; i < kSettingsAbsenceCount; ++i) {
    if (std::memcmp(records.program_msg[kSettingsAbsenceFirst + i], copies.absence_texts[i], kProgramMsgSize) != 0) {
      return true;
    }
  }
  return false;
}

// Writes just the address, station and password, so login data can be stored without the sheet's
// other edits. The station goes to this record alone; the copy in the phone record is left to
// WriteSettingsCopies.
void WriteLoginData(const SettingsCopies& copies, BYTE* register_option) {
  namespace ro = register_option;
  ParseAddressText(copies.address, register_option);
  PackStationText(copies.station, register_option + ro::kStation);
  for (size_t i = 0; i < ro::kPasswordSize; ++i) {
    register_option[ro::kPassword + i] = static_cast<BYTE>(copies.password[i]);
  }
}
