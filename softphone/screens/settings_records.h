// The settings sheet's working copies of the keyset window's records (PhoneDB,
// LocalOption, RegisterOption and the five editable absence messages) and the
// conversions between the copies and the record bytes. Pure functions on caller
// buffers; any thread.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

inline constexpr int kSettingsForwardSlots = 5;
inline constexpr int kSettingsForwardSlotBytes = 11;  // PhoneDB 37 + 11 x slot
inline constexpr int kSettingsForwardFirst = 37;
inline constexpr int kSettingsForwardTextSize = 23;
inline constexpr int kSettingsAbsenceFirst = 15;  // entries 16-20 (1-based) of the table
inline constexpr int kSettingsAbsenceCount = 5;
inline constexpr int kSettingsAbsenceTextSize = 20;
inline constexpr int kSettingsAlertDefault = -85;
inline constexpr int kSettingsAlertLowest = -110;
inline constexpr int kSettingsAlertHighest = -60;

// The records the sheet edits, as the keyset window holds them. Every pointer
// must reach a whole record: PhoneDB 200 bytes, LocalOption 1216, RegisterOption
// 116, the program messages 20 entries of 16 bytes.
struct SettingsRecords {
  BYTE* phone_db = nullptr;
  BYTE* local_option = nullptr;
  BYTE* register_option = nullptr;
  BYTE (*program_msg)[16] = nullptr;
};

struct SettingsCopies {
  int news_period = 30;
  int show_message = 0;
  int alarm_repeat = 0;
  char alarm_sound[256] = {};
  char ring_file[256] = {};
  int privacy = 0;
  int battery_warning = 0;
  int wlan_warning = 0;
  int alert_level = kSettingsAlertDefault;
  char address[256] = {};
  WORD port = 0;
  char station[9] = {};
  char password[5] = {};
  char privacy_password[5] = {};
  char name[24] = {};
  int dial_mode = 0;
  int extension_display = 0;
  int answer_mode = 0;
  int lock = 0;
  int language = 0;
  int absence_index = 0;
  char absence_texts[kSettingsAbsenceCount][kSettingsAbsenceTextSize] = {};
  int forward_mode = 0;
  char forward_numbers[kSettingsForwardSlots][kSettingsForwardTextSize] = {};
};

// A WLAN alert level outside -110 to -60 dBm becomes -85.
int CorrectAlertLevel(int level);

// Clears RegisterOption bytes 0-5 and parses text into bytes 0-3: a dot moves to
// the next byte, a digit d makes the byte byte x 10 + d (kept to 8 bits), any
// other character is skipped. Text after a fourth number is ignored, so nothing
// past byte 3 is written. A null text leaves the address 0.0.0.0.
void ParseAddressText(const char* text, BYTE* register_option);

// Packs at most eight characters of text into out[0..3] (started as 0xFF): the
// first of each pair gives the high nibble (its low four bits), the second the
// low nibble (its value minus 0x30, kept to four bits), 0xF when the text ends
// after the first.
void PackStationText(const char* text, BYTE* out);
// Four bytes as "%02x%02x%02x%02x", cut at the first "f". out holds 9 bytes.
void StationText(const BYTE* bytes, char* out);

// Fills copies from the records. REQUIRES: every record pointer is set.
void LoadSettingsCopies(const SettingsRecords& records, SettingsCopies* copies);
// Writes the copies back in their fixed order; false, writing nothing, when a
// record pointer is missing.
bool WriteSettingsCopies(const SettingsCopies& copies, const SettingsRecords& records);

// Writes the four digits of a privacy password text into PhoneDB bytes 0-3, each
// minus 0x30, as the records keep them.
void WritePrivacyPassword(const char* password, BYTE* phone_db);

// The pages (bit 1 << SettingsPageIndex) whose edits in the copies the records do
// not hold: what closing the sheet without OK throws away. Edits that took effect
// at once are held. 0 when a record pointer is missing.
unsigned PagesWithUnsavedEdits(const SettingsCopies& copies, const SettingsRecords& records);

// Whether writing the copies back would change an editable absence text (its 16
// bytes in the table); false when the table pointer is missing.
bool AbsenceTextsChanged(const SettingsCopies& copies, const SettingsRecords& records);

// The login data written at once by the system page: RegisterOption bytes 0-5
// cleared and the address parsed, the station packed into bytes 8-11 and the four
// password characters into bytes 12-15 (PhoneDB stays as it is).
void WriteLoginData(const SettingsCopies& copies, BYTE* register_option);

// Copies at most max_bytes of text into field (field_size bytes, zero-filled
// first), cut at a whole character; the field always ends with a terminator.
void CopyTextField(const char* text, size_t max_bytes, char* field, size_t field_size);
