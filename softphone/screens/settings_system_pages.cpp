// The system, call-forwarding and voice pages of the settings sheet.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/voice/soft_ve.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/absence_msg_dlg.h"
#include "softphone/screens/call_log_store.h"
#include "softphone/screens/dialogs_common.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/log_store_file.h"
#include "softphone/screens/login_dlg.h"
#include "softphone/screens/msg_log_store.h"
#include "softphone/screens/password_dlg.h"
#include "softphone/screens/settings_dlg.h"
#include "softphone/screens/settings_pages.h"

namespace {

// Control ids count within one page's template, so numbers repeat between pages: 1040 is both the
// fifth forwarding edit and the echo level combo, 1043 both the absence button and the no-answer
// number, 1058 both the lock and the noise level combo. Use an id only with the page it belongs
// to.
constexpr int kDialMode = 1063;
constexpr int kExtDisplay = 1057;
constexpr int kAnswerMode = 1060;
constexpr int kLock = 1058;
constexpr int kLanguage = 1056;
constexpr int kAbsence = 1043;
constexpr int kLogin = 1073;
constexpr int kReset = 1051;
// The mode buttons run without a gap from 1172 to 1177, and a mode is the id minus kForwardOff, so
// 1174 is mode 2. ShowMode, OnMode and the message map rely on this order.
constexpr int kForwardOff = 1172;
constexpr int kForwardLast = 1177;
constexpr int kForwardAlwaysNumber = 1041;
constexpr int kForwardBusyNumber = 1042;
constexpr int kForwardNoAnswerNumber = 1043;
constexpr int kForwardRejectNumber = 1039;
constexpr int kForwardToMeNumber = 1040;
// The voice page maps clicks for the whole range 1178 to 1181. 1180 has no constant here and falls
// to the default branch of OnSwitch.
constexpr int kVoiceEcho = 1178;
constexpr int kVoiceEchoLevel = 1040;
constexpr int kVoiceNoise = 1179;
constexpr int kVoiceNoiseLevel = 1058;
constexpr int kVoiceGain = 1181;
constexpr UINT kStrCaption = 194;
constexpr int kLanguageItems = 4;

// The language value of a combo item: item 3 stands for German (4).
int LanguageOfItem(int item) { return item == 3 ? kLanguageGerman : item; }
// Undoes LanguageOfItem: language 4 selects item 3, while 0 to 2 are the same number on both
// sides.
int ItemOfLanguage(int language) { return language == kLanguageGerman ? 3 : language; }

// The forwarding slot an edit stands for, -1 for none.
int SlotOfEdit(UINT id) {
  // The ids do not follow the slot order, as 1041 to 1043 are slots 0 to 2 but 1039 is slot 3, so
  // each is mapped by hand.
  switch (id) {
    case kForwardAlwaysNumber:
      return 0;
    case kForwardBusyNumber:
      return 1;
    case kForwardNoAnswerNumber:
      return 2;
    case kForwardRejectNumber:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

// ---- System page ----

BEGIN_MESSAGE_MAP(CSystemPage, CSettingsPage)
  ON_CBN_SELCHANGE(kDialMode, &CSystemPage::OnDialMode)
  ON_CBN_SELCHANGE(kExtDisplay, &CSystemPage::OnExtensionDisplay)
  ON_CBN_SELCHANGE(kAnswerMode, &CSystemPage::OnAnswerMode)
  ON_CBN_SELCHANGE(kLock, &CSystemPage::OnLock)
  ON_CBN_SELCHANGE(kLanguage, &CSystemPage::OnLanguage)
  ON_BN_CLICKED(kAbsence, &CSystemPage::OnAbsence)
  ON_BN_CLICKED(kLogin, &CSystemPage::OnLogin)
  ON_BN_CLICKED(kReset, &CSystemPage::OnReset)
END_MESSAGE_MAP()

CSystemPage::CSystemPage(CSettingsDlg* sheet) : CSettingsPage(kSystemPageTemplate, sheet) {}

// Fills the combos from the sheet's copies rather than from the records, so edits not yet written
// back are what the page shows.
BOOL CSystemPage::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  const SettingsCopies& copies = Copies();
  SetComboSelection(kDialMode, copies.dial_mode);
  SetComboSelection(kExtDisplay, copies.extension_display);
  SetComboSelection(kAnswerMode, copies.answer_mode);
  SetComboSelection(kLock, copies.lock);
  SetComboSelection(kLanguage, ItemOfLanguage(copies.language));
  return TRUE;
}

// The item index is itself the stored value. A negative index means no selection and leaves the
// copy alone; the records are not touched here. The next three handlers work the same way.
void CSystemPage::OnDialMode() {
  const int item = ComboSelection(kDialMode);
  if (item >= 0) Copies().dial_mode = item;
}

void CSystemPage::OnExtensionDisplay() {
  const int item = ComboSelection(kExtDisplay);
  if (item >= 0) Copies().extension_display = item;
}

void CSystemPage::OnAnswerMode() {
  const int item = ComboSelection(kAnswerMode);
  if (item >= 0) Copies().answer_mode = item;
}

void CSystemPage::OnLock() {
  const int item = ComboSelection(kLock);
  if (item >= 0) Copies().lock = item;
}

// Unlike the other combos, a new language skips the copies: once confirmed it goes straight into
// the window's records and the program ends. Copies().language keeps the old value, which a
// refusal needs.
void CSystemPage::OnLanguage() {
  const int item = ComboSelection(kLanguage);
  if (item < 0 || item >= kLanguageItems) return;
  const int language = LanguageOfItem(item);
  if (::MessageBoxW(m_hWnd, Text(316), Text(kStrCaption), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    // The combo already shows the refused item, so it is set back to the language still in the
    // copies.
    SetComboSelection(kLanguage, ItemOfLanguage(Copies().language));
    return;
  }
  CSoftphoneDlg* window = Window();
  if (window != nullptr) {
    // The language is held in both PhoneDB and LocalOption. Both bytes must get the same value,
    // for example 4 when item 3 was picked.
    window->m_tagPhoneDB[phone_db::kLanguage] = static_cast<BYTE>(language);
    window->m_tagLocalOption.bytes[local_option::kLanguage] = static_cast<BYTE>(language);
  }
  GetSettingsServices()->EndProgram(kSettingsRestartExitCode);
}

// Runs the absence dialog on local texts, so a cancel leaves the copies as they were. There are
// three outcomes: OK takes over the choice and the texts, a result of -1 drops only the choice,
// and a plain cancel changes nothing.
void CSystemPage::OnAbsence() {
  const SettingsRecords& records = sheet_->Records();
  if (records.program_msg == nullptr) return;
  SettingsCopies& copies = Copies();
  char texts[kSettingsAbsenceCount][kSettingsAbsenceTextSize] = {};
  for (int i = 0; i < kSettingsAbsenceCount; ++i) {
    // An entry is 16 bytes and a local text 20. The array starts zeroed, so even a full entry
    // without a terminator ends properly.
    std::memcpy(texts[i], copies.absence_texts[i], kProgramMsgSize);
  }
  // The copies count messages from 1 with 0 for none, the dialog counts rows from 0 with -1 for
  // none: message 17 becomes row 16, and none becomes -1. The way back adds 1.
  int selected = copies.absence_index - 1;
  int result = 0;
  if (RunAbsenceMessageDialog(records.program_msg, &selected, texts, &result) == IDOK) {
    copies.absence_index = selected + 1;
    for (int i = 0; i < kSettingsAbsenceCount; ++i) {
      // Cleared first so that the bytes after the 16 copied ones are zero and end the text.
      std::memset(copies.absence_texts[i], 0, kSettingsAbsenceTextSize);
      std::memcpy(copies.absence_texts[i], texts[i], kProgramMsgSize);
    }
  } else if (result == -1) {
    copies.absence_index = 0;  // the dialog's clear
  }
}

// Takes effect at once, without waiting for the sheet's OK. The order matters: check the address,
// fill the copies, write the record from the copies, then end the program.
void CSystemPage::OnLogin() {
  SettingsCopies& copies = Copies();
  LoginDialogValues values;
  values.address = copies.address;
  values.station = copies.station;
  values.password = copies.password;
  if (RunLoginDialog(Window(), &values) != IDOK) return;
  // An address that is not four numbers of 0 to 255 is refused before anything is
  // written: the stored login stays and the program keeps running.
  BYTE address[4];
  // Only the verdict is used, since WriteLoginData parses the text again. That parser keeps 8 bits
  // for each number, so without this check 300 would be stored as 44 (300 - 256).
  if (!CSoftphoneDlg::ParseLoginAddress(values.address.c_str(), address)) {
    GetLogScreenServices()->ShowNotice(m_hWnd, nullptr, u"Invalid IP Address!", screens::kNoticeTimeoutMs, 2, 1);
    return;
  }
  // The limits leave one byte for the terminator: at most 255 bytes of address, 8 of station and 4
  // of password.
  CopyTextField(values.address.c_str(), sizeof(copies.address) - 1, copies.address, sizeof(copies.address));
  CopyTextField(values.station.c_str(), sizeof(copies.station) - 1, copies.station, sizeof(copies.station));
  CopyTextField(values.password.c_str(), sizeof(copies.password) - 1, copies.password, sizeof(copies.password));
  const SettingsRecords& records = sheet_->Records();
  if (records.register_option != nullptr) WriteLoginData(copies, records.register_option);
  GetLogScreenServices()->ShowNotice(m_hWnd, nullptr, u"Saved...Please Restart!\nSoftphone Exit.",
                                     screens::kNoticeTimeoutMs, 2, 1);
  GetSettingsServices()->EndProgram(kSettingsRestartExitCode);
}

// Two gates stand before the logs are emptied: the privacy password, compared with the sheet's
// copy of it, and then a yes/no question. Failing either one leaves both logs as they are.
void CSystemPage::OnReset() {
  std::string entered;
  if (RunPasswordInputDialog(Window(), &entered) != IDOK) return;
  const SettingsCopies& copies = Copies();
  if (!IsStoredPassword(entered, copies.privacy_password)) {
    Notice(210);
    return;
  }
  if (::MessageBoxW(m_hWnd, Text(208), Text(kStrCaption), MB_YESNO) != IDYES) return;
  SettingsServices* services = GetSettingsServices();
  ResetLogStores(services->CallLog(), services->MsgLog());
  Notice(209);
}

// Either store may be null and is then skipped. The stores are emptied in memory first and saved
// after that.
void ResetLogStores(CCallLogStore* call_log, CMsgLogStore* msg_log) {
  // Both files are emptied or neither: the reset is noted on the disk first, and a
  // crash before both saves leaves it to be finished at the next start.
  std::vector<std::u16string> paths;
  if (call_log != nullptr) paths.push_back(call_log->Path());
  if (msg_log != nullptr) paths.push_back(msg_log->Path());
  // Must come before the first RemoveAll and Save. When noting fails the stores are still emptied
  // and saved, but there is no note to end.
  const bool noted = BeginStoreReset(paths);
  if (call_log != nullptr) {
    call_log->RemoveAll();
    // The note for this file is ended only after its own save returned 1, so a failed save leaves
    // the reset pending for it.
    if (call_log->Save() == 1 && noted) EndStoreReset(call_log->Path());
  }
  if (msg_log != nullptr) {
    // All three lists go before the single Save, so the file is written once with nothing left in
    // it.
    msg_log->RemoveAllPhrases();
    msg_log->RemoveAllSent();
    msg_log->RemoveAllRecv();
    if (msg_log->Save() == 1 && noted) EndStoreReset(msg_log->Path());
  }
}

// ---- Call-forwarding page ----

BEGIN_MESSAGE_MAP(CForwardPage, CSettingsPage)
  ON_CONTROL_RANGE(EN_CHANGE, kForwardAlwaysNumber, kForwardNoAnswerNumber, &CForwardPage::OnNumberChange)
  ON_CONTROL_RANGE(EN_CHANGE, kForwardRejectNumber, kForwardRejectNumber, &CForwardPage::OnNumberChange)
  ON_CONTROL_RANGE(BN_CLICKED, kForwardOff, kForwardLast, &CForwardPage::OnMode)
END_MESSAGE_MAP()

CForwardPage::CForwardPage(CSettingsDlg* sheet) : CSettingsPage(kForwardPageTemplate, sheet) {}

BOOL CForwardPage::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  // Setting an edit's text sends EN_CHANGE. The flag makes OnNumberChange ignore these, so filling
  // the page does not write back into the copies it is reading.
  loading_ = true;
  const SettingsCopies& copies = Copies();
  ShowMode(copies.forward_mode);
  // Listed in slot order, because the index is also the index into forward_numbers.
  const int edits[kSettingsForwardSlots] = {kForwardAlwaysNumber, kForwardBusyNumber, kForwardNoAnswerNumber,
                                            kForwardRejectNumber, kForwardToMeNumber};
  for (int slot = 0; slot < kSettingsForwardSlots; ++slot) {
    SetDlgItemText(edits[slot], CString(platform::AnsiToWide(copies.forward_numbers[slot]).c_str()));
  }
  loading_ = false;
  return TRUE;
}

// Checks the button of the given mode and unchecks the other five. A mode outside 0 to 5 leaves
// all of them unchecked.
void CForwardPage::ShowMode(int mode) {
  for (int id = kForwardOff; id <= kForwardLast; ++id) SetChecked(id, id - kForwardOff == mode ? 1 : 0);
}

bool CForwardPage::HasText(int id) const {
  return ::GetWindowTextLengthW(::GetDlgItem(m_hWnd, id)) > 0;
}

void CForwardPage::OnNumberChange(UINT id) {
  if (loading_) return;
  const int slot = SlotOfEdit(id);
  if (slot < 0) return;
  screens::ReadEditAnsi(this, static_cast<int>(id), kSettingsForwardTextSize, Copies().forward_numbers[slot],
                        kSettingsForwardTextSize);
}

// Accepts a mode only when the number it forwards to has been entered. The test reads the edits on
// the page, and mode 0 needs no number.
void CForwardPage::OnMode(UINT id) {
  SettingsCopies& copies = Copies();
  const int mode = static_cast<int>(id) - kForwardOff;
  bool has_number = true;
  switch (mode) {
    case 0:
      break;
    case 1:
      has_number = HasText(kForwardAlwaysNumber);
      break;
    case 2:
      has_number = HasText(kForwardBusyNumber);
      break;
    case 3:
      has_number = HasText(kForwardNoAnswerNumber);
      break;
    case 4:
      // Mode 4 is satisfied by either the busy or the no-answer number; one of them is enough.
      has_number = HasText(kForwardBusyNumber) || HasText(kForwardNoAnswerNumber);
      break;
    case 5:
      has_number = HasText(kForwardRejectNumber);
      break;
    default:
      return;
  }
  if (!has_number) {
    ::MessageBoxW(m_hWnd, Text(313), Text(kStrCaption), MB_OK | MB_ICONSTOP);
    // The copies still hold the previous mode, so the check goes back to it. Choosing 1173 with an
    // empty number while the mode is 0 checks 1172 again.
    ShowMode(copies.forward_mode);
    return;
  }
  copies.forward_mode = mode;
}

// ---- Voice page ----

BEGIN_MESSAGE_MAP(CVoicePage, CSettingsPage)
  ON_CONTROL_RANGE(BN_CLICKED, kVoiceEcho, kVoiceGain, &CVoicePage::OnSwitch)
  ON_CBN_SELCHANGE(kVoiceEchoLevel, &CVoicePage::OnEchoLevel)
  ON_CBN_SELCHANGE(kVoiceNoiseLevel, &CVoicePage::OnNoiseLevel)
END_MESSAGE_MAP()

CVoicePage::CVoicePage(CSettingsDlg* sheet) : CSettingsPage(kVoicePageTemplate, sheet) {}

// Shows the voice engine's present state, not the sheet's copies, since this page's changes go to
// the engine at once.
BOOL CVoicePage::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  // The engine counts echo types from 1 and the combo from 0. Type 0 would give item -1, so it is
  // raised to type 1, which is item 0.
  if (_SOFT_VE_GetECType() == 0) _SOFT_VE_SetECType(1);
  SetComboSelection(kVoiceEchoLevel, _SOFT_VE_GetECType() - 1);
  SetComboSelection(kVoiceNoiseLevel, _SOFT_VE_GetNRPolicy());
  SetChecked(kVoiceEcho, _SOFT_VE_GetECStatus());
  SetChecked(kVoiceNoise, _SOFT_VE_GetNRStatus());
  SetChecked(kVoiceGain, _SOFT_VE_GetAGCStatus());
  return TRUE;
}

// The id picks the engine call, the LocalOption byte and the log name; one shared path then
// applies them. The engine is asked first, and the byte is stored only if it accepts.
void CVoicePage::OnSwitch(UINT id) {
  int (*set)(int) = nullptr;
  size_t option = 0;
  const char* name = nullptr;
  switch (id) {
    case kVoiceEcho:
      set = _SOFT_VE_SetECStatus;
      option = local_option::kEcStatus;
      name = "SetAESStatus";
      break;
    case kVoiceNoise:
      set = _SOFT_VE_SetNRStatus;
      option = local_option::kNrStatus;
      name = "SetNRStatus";
      break;
    case kVoiceGain:
      set = _SOFT_VE_SetAGCStatus;
      option = local_option::kAgcStatus;
      name = "SetAGCStatus";
      break;
    default:
      return;
  }
  const int on = IsChecked(static_cast<int>(id));
  if (set(on) == -1) {
    // The engine refused, so the box returns to the opposite of what was clicked and the record
    // keeps its old byte.
    SetChecked(static_cast<int>(id), on != 0 ? 0 : 1);
    return;
  }
  if (Window() != nullptr) Window()->m_tagLocalOption.bytes[option] = static_cast<BYTE>(on);
  DebugLog("%s[%s]", name, on != 0 ? "Enable" : "Disable");
}

void CVoicePage::OnEchoLevel() {
  const int item = ComboSelection(kVoiceEchoLevel);
  if (item < 0) return;
  // A level the engine refuses is not stored.
  if (_SOFT_VE_SetECType(item + 1) == -1) return;
  // The record keeps the engine's number, not the combo item: item 0 is stored as 1.
  if (Window() != nullptr) Window()->m_tagLocalOption.bytes[local_option::kEcType] = static_cast<BYTE>(item + 1);
}

// Noise policies count from 0 like the combo items, so the item is passed and stored without the
// shift the echo level needs. A refused policy is not stored.
void CVoicePage::OnNoiseLevel() {
  const int item = ComboSelection(kVoiceNoiseLevel);
  if (item < 0) return;
  if (_SOFT_VE_SetNRPolicy(item) == -1) return;
  if (Window() != nullptr) Window()->m_tagLocalOption.bytes[local_option::kNrPolicy] = static_cast<BYTE>(item);
}
