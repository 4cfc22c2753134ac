// The general and phone pages of the settings sheet, and what all pages share.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/dialogs_common.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/password_dlg.h"
#include "softphone/screens/ring_dlg.h"
#include "softphone/screens/settings_dlg.h"
#include "softphone/screens/settings_pages.h"

namespace {

// These control ids must match the page templates: the message maps bind handlers to them, and the
// page helpers look controls up by them.
constexpr int kNewsSpeed = 1189;
constexpr int kMsgAlarm = 1057;
constexpr int kShowMsg = 1135;
constexpr int kAlarmSound = 1059;
constexpr int kStatus = 1074;
constexpr int kBatteryWarn = 1136;
constexpr int kWlanWarn = 1137;
constexpr int kLevel = 1044;
constexpr int kLevelLabel = 1045;
constexpr int kLevelUnit = 1046;
constexpr int kPhoneName = 1039;
constexpr int kPhonePassword = 1041;
constexpr int kPhonePrivacy = 1042;
constexpr int kPhoneRing = 1075;
constexpr UINT kStrCaption = 194;
// The version shown when the program has no version resource; its first four
// digits make the shown version.
constexpr DWORD kProgramVersion = 1000;

}  // namespace

// The sheet is both the parent window and the pointer every helper goes through without a null
// test, so it must exist for as long as the page does.
CSettingsPage::CSettingsPage(UINT template_id, CSettingsDlg* sheet)
    : CDialog(template_id, sheet), sheet_(sheet), template_id_(template_id) {}

// Hands out the sheet's one set of copies by reference, so an edit made here is at once what OK
// writes and what the other pages read.
SettingsCopies& CSettingsPage::Copies() { return sheet_->Copies(); }

// Gives -1 when nothing is selected, which is why the combo handlers check the range before they
// use the index.
int CSettingsPage::ComboSelection(int id) const {
  return static_cast<int>(::SendMessageW(::GetDlgItem(GetSafeHwnd(), id), CB_GETCURSEL, 0, 0));
}

// An index beyond the list clears the selection, so a stray record value shows an empty combo
// rather than a wrong choice.
void CSettingsPage::SetComboSelection(int id, int index) {
  ::SendMessageW(::GetDlgItem(GetSafeHwnd(), id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Reduces the button state to the 1 or 0 the records keep; a box in the third, indeterminate state
// counts as 0.
int CSettingsPage::IsChecked(int id) const {
  return ::SendMessageW(::GetDlgItem(GetSafeHwnd(), id), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

// Only the display is reduced to two states. A copy holding 7 shows a clear box and stays 7 until
// a click stores 0 or 1.
void CSettingsPage::SetChecked(int id, int value) {
  ::SendMessageW(::GetDlgItem(GetSafeHwnd(), id), BM_SETCHECK, value == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CSettingsPage::Notice(UINT id) {
  GetLogScreenServices()->ShowNotice(GetSafeHwnd(), nullptr, Text(id), screens::kNoticeTimeoutMs, 3, 1);
}

// Null when the sheet was given no keyset window, so test it before reaching for the live records.
CSoftphoneDlg* CSettingsPage::Window() const { return sheet_->Window(); }

// Does not call the base class: CDialog::OnOK would end only this modeless child and leave the
// sheet's modal loop running.
void CSettingsPage::OnOK() { sheet_->SheetOk(); }

void CSettingsPage::OnCancel() { sheet_->SheetCancel(); }

// The sheet skips messages aimed at a page in its own PreTranslateMessage, so a key is handled,
// and clicks, once. Calling the sheet first matters because the dialog's own key handling could
// consume the key.
BOOL CSettingsPage::PreTranslateMessage(MSG* message) {
  if (sheet_->HandleSheetKey(message)) return TRUE;
  return CDialog::PreTranslateMessage(message);
}

// ---- General page ----

BEGIN_MESSAGE_MAP(CGeneralPage, CSettingsPage)
  ON_CBN_SELCHANGE(kNewsSpeed, &CGeneralPage::OnNewsSpeed)
  ON_CBN_SELCHANGE(kMsgAlarm, &CGeneralPage::OnAlarmRepeat)
  ON_BN_CLICKED(kShowMsg, &CGeneralPage::OnShowMessage)
  ON_BN_CLICKED(kBatteryWarn, &CGeneralPage::OnBatteryWarning)
  ON_BN_CLICKED(kWlanWarn, &CGeneralPage::OnWlanWarning)
  ON_EN_CHANGE(kLevel, &CGeneralPage::OnLevelChange)
  ON_BN_CLICKED(kAlarmSound, &CGeneralPage::OnAlarmSound)
  ON_BN_CLICKED(kStatus, &CGeneralPage::OnStatus)
END_MESSAGE_MAP()

CGeneralPage::CGeneralPage(CSettingsDlg* sheet) : CSettingsPage(kGeneralPageTemplate, sheet) {}

// Fills the controls from the copies, which the sheet must have loaded before it creates its
// pages.
BOOL CGeneralPage::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  // Setting an edit's text raises EN_CHANGE just as typing does; the flag lets OnLevelChange
  // ignore the change made here.
  loading_ = true;
  const SettingsCopies& copies = Copies();
  // Maps the period to its list entry: 50 is entry 0, 30 is entry 1 and 10 is entry 2. Any other
  // value, say 20, also shows entry 1, but the copy keeps 20 until the person picks an entry.
  const int speed = copies.news_period == 10 ? 2 : copies.news_period == 50 ? 0 : 1;
  SetComboSelection(kNewsSpeed, speed);
  SetComboSelection(kMsgAlarm, copies.alarm_repeat);
  SetChecked(kShowMsg, copies.show_message);
  SetChecked(kBatteryWarn, copies.battery_warning);
  SetChecked(kWlanWarn, copies.wlan_warning);
  CString level;
  level.Format(u"%d", copies.alert_level);
  SetDlgItemText(kLevel, level);
  DebugLog("AlertLevel[%d]", copies.alert_level);
  // This model only hides the level controls. The level is still in the copies, so OK writes it
  // back as it was loaded.
  if (screens::CurrentDialogHandset().Model() == kHandsetModelP6060) {
    for (int id : {kLevel, kLevelLabel, kLevelUnit}) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
  }
  loading_ = false;
  return TRUE;
}

void CGeneralPage::OnNewsSpeed() {
  // The inverse of the mapping in OnInitDialog; the order must follow the list entries, so entry 2
  // stores 10.
  static const int kPeriods[] = {50, 30, 10};
  const int speed = ComboSelection(kNewsSpeed);
  if (speed >= 0 && speed < 3) Copies().news_period = kPeriods[speed];
}

// Here the list index is itself the stored value, 0 to 2, with no table between them.
void CGeneralPage::OnAlarmRepeat() {
  const int repeat = ComboSelection(kMsgAlarm);
  if (repeat >= 0 && repeat < 3) Copies().alarm_repeat = repeat;
}

void CGeneralPage::OnShowMessage() { Copies().show_message = IsChecked(kShowMsg); }

void CGeneralPage::OnBatteryWarning() { Copies().battery_warning = IsChecked(kBatteryWarn); }

void CGeneralPage::OnWlanWarning() { Copies().wlan_warning = IsChecked(kWlanWarn); }

// Runs at each change of the text, so the copy passes through half-typed values: typing -70 stores
// 0, then -7, then -70. Nothing is corrected here, since that would disturb the typing;
// CorrectAlertLevel is applied when the copies are written.
void CGeneralPage::OnLevelChange() {
  if (loading_) return;
  CString text;
  GetDlgItemText(kLevel, text);
  Copies().alert_level = std::atoi(platform::WideToAnsi(text.GetString()).c_str());
}

// Changes only the working copy, so the chosen sound reaches the record with OK and is dropped by
// cancel. Leaving the file dialog without a choice keeps the earlier path.
void CGeneralPage::OnAlarmSound() {
  std::u16string path;
  if (!GetSettingsServices()->ChooseFile(m_hWnd, u"웨이브 파일(*.wav)|*.wav|모든 파일(*.*)|*.*|", u".\\snd",
                                         &path)) {
    return;
  }
  const std::string ansi = platform::WideToAnsi(path);
  SettingsCopies& copies = Copies();
  // The limit of one byte less than the array keeps room for the terminator when the path is long.
  CopyTextField(ansi.c_str(), sizeof(copies.alarm_sound) - 1, copies.alarm_sound, sizeof(copies.alarm_sound));
}

// Shows the state in force, not the edits: forwarding, absence, reject and lock come from the
// window's live data. The system address is the exception and comes from the working copies.
// Without a window the text is still built, with off, zero or empty values.
CString CGeneralPage::StatusText() const {
  CSoftphoneDlg* window = Window();
  const int model = screens::CurrentDialogHandset().Model();
  const BYTE* db = window != nullptr ? window->m_tagPhoneDB : nullptr;
  const CString on = Text(125);
  const CString off = Text(126);
  CString forward = db != nullptr && db[phone_db::kForwardMode] != 0 ? on : off;
  CString absence = off;
  const int absence_index = db != nullptr ? db[phone_db::kAbsenceIndex] : 0;
  // The index counts from 1, and 0 means no absence text: index 3 reads entry 2 of the table. A
  // value outside the table leaves the line at off instead of reading past its end.
  if (absence_index >= 1 && absence_index <= kProgramMsgCount) {
    // One byte more than an entry, because a full entry need not end with a 0.
    char text[kProgramMsgSize + 1] = {};
    std::memcpy(text, window->m_tagProgramMsg[absence_index - 1], kProgramMsgSize);
    absence = CString(platform::AnsiToWide(text).c_str());
  }
  const CString reject = window != nullptr && window->m_nDndFlag != 0 ? on : off;
  const int lock = db != nullptr ? db[phone_db::kLock] : 0;
  // A lock value other than 0 or 1 takes the third text.
  const CString lock_text = Text(lock == 0 ? 128 : lock == 1 ? 286 : 287);
  // On this model the line is a fixed word and the services are not asked for an SSID.
  const std::u16string ssid = model == kHandsetModelP6060 ? u"Wibro" : GetSettingsServices()->WlanSsid(window);
  BYTE mac[6] = {};
  CString local;
  if (window != nullptr) {
    std::memcpy(mac, window->m_byMac, sizeof(mac));
    local = CString(platform::AnsiToWide(window->m_szLocalIp).c_str());
  }
  const CString system(platform::AnsiToWide(sheet_->Copies().address).c_str());
  // The program's file version from its version resource.
  DWORD program_version = kProgramVersion;
  DWORD product_version = 0;
  WCHAR program_path[512] = {};
  if (window != nullptr) window->GetVersionInfo(&program_version, &product_version, program_path);
  char digits[16] = {};
  // The number is printed in decimal and its first four digits are set apart by dots, so the
  // default 1000 shows as 1.0.0.0.
  std::snprintf(digits, sizeof(digits), "%u", static_cast<unsigned>(program_version));
  CString number;
  number.Format(u"%c.%c.%c.%c", digits[0], digits[1], digits[2], digits[3]);
  CString version;
  version.Format(u"%s(%s)", number.GetString(), u"2007-07-31");
  WCHAR oem[128] = {};
  GetOemInfo(oem);
  CString text;
  // The two formats differ only in the Device Ver line. Their arguments are matched by position
  // alone, so a line added to one needs its argument at the same place, and usually the same
  // change in the other.
  if (model == kHandsetModelP2080) {
    char device[33] = {};
    // Takes at most 32 bytes of the device's text; the 33rd byte of the buffer is for the
    // terminator.
    CopyTextField(GetSettingsServices()->DeviceVersion().c_str(), 32, device, sizeof(device));
    std::string trimmed(device);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
    const CString device_text(platform::AnsiToWide(trimmed).c_str());
    text.Format(
        u"%s : %s\n%s : %s\n%s : %s\n%s : %s\n\nSSID: %s\nMAC : [%02x:%02x:%02x:%02x:%02x:%02x]\nLocal : "
        u"%s\nSystem : %s\n\nVer : %s\nDevice Ver: %s\nDevice Type: %s",
        Text(191).GetString(), forward.GetString(), Text(289).GetString(), absence.GetString(),
        Text(284).GetString(), reject.GetString(), Text(285).GetString(), lock_text.GetString(), ssid.c_str(),
        mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], local.GetString(), system.GetString(),
        version.GetString(), device_text.GetString(), oem);
  } else {
    text.Format(
        u"%s : %s\n%s : %s\n%s : %s\n%s : %s\n\nSSID: %s\nMAC : [%02x:%02x:%02x:%02x:%02x:%02x]\nLocal : "
        u"%s\nSystem : %s\n\nVer : %s\nDevice Type: %s",
        Text(191).GetString(), forward.GetString(), Text(289).GetString(), absence.GetString(),
        Text(284).GetString(), reject.GetString(), Text(285).GetString(), lock_text.GetString(), ssid.c_str(),
        mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], local.GetString(), system.GetString(),
        version.GetString(), oem);
  }
  return text;
}

void CGeneralPage::OnStatus() {
  ::MessageBoxW(m_hWnd, StatusText(), Text(kStrCaption), MB_OK | MB_ICONINFORMATION);
}

// ---- Phone page ----

BEGIN_MESSAGE_MAP(CPhonePage, CSettingsPage)
  ON_EN_CHANGE(kPhoneName, &CPhonePage::OnNameChange)
  ON_BN_CLICKED(kPhonePassword, &CPhonePage::OnChangePassword)
  ON_BN_CLICKED(kPhonePrivacy, &CPhonePage::OnPrivacy)
  ON_BN_CLICKED(kPhoneRing, &CPhonePage::OnRing)
END_MESSAGE_MAP()

CPhonePage::CPhonePage(CSettingsDlg* sheet) : CSettingsPage(kPhonePageTemplate, sheet) {}

// As on the general page, loading_ covers the filling of the edit, so that OnNameChange does not
// read the name back while it is being set.
BOOL CPhonePage::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  loading_ = true;
  // The station name keeps phone_db::kNameSize bytes: a person types no more.
  screens::LimitEditToField(this, kPhoneName, phone_db::kNameSize);
  SetDlgItemText(kPhoneName, CString(platform::AnsiToWide(Copies().name).c_str()));
  loading_ = false;
  return TRUE;
}

void CPhonePage::OnNameChange() {
  if (loading_) return;
  SettingsCopies& copies = Copies();
  screens::ReadEditAnsi(this, kPhoneName, 64, copies.name, sizeof(copies.name));
}

// Only the copy gets the new password. It reaches the record with OK, or earlier if OnPrivacy is
// confirmed with it.
void CPhonePage::OnChangePassword() {
  SettingsCopies& copies = Copies();
  char new_password[5] = {};
  if (RunPasswordChangeDialog(copies.privacy_password, new_password) != IDOK) return;
  std::memcpy(copies.privacy_password, new_password, 4);
  copies.privacy_password[4] = 0;
}

// Asks for the password first and compares it with the working copy, so one changed a moment ago
// in this sheet is the one that counts. A cancelled or wrong entry changes nothing.
void CPhonePage::OnPrivacy() {
  std::string entered;
  if (RunPasswordInputDialog(Window(), &entered) != IDOK) return;
  SettingsCopies& copies = Copies();
  if (!IsStoredPassword(entered, copies.privacy_password)) {
    Notice(207);
    return;
  }
  // Any answer but Yes leaves 0, so No switches the lock off; it does not keep the earlier state.
  int privacy = 0;
  if (::MessageBoxW(m_hWnd, Text(205), Text(kStrCaption), MB_YESNO) == IDYES) {
    Notice(206);
    privacy = 1;
  }
  // The switch holds at once, whether the sheet then ends with OK or cancel, and
  // with it the password it was confirmed with (a changed one too): a lock must
  // never hold a password the person did not set. The keyset window sends the
  // station data to the system and saves the options as after OK.
  copies.privacy = privacy;
  CSoftphoneDlg* window = Window();
  if (window == nullptr) return;
  // Writes just the lock and the password into the live records. Going through WriteSettingsCopies
  // would also save the unconfirmed edits of the other pages.
  window->m_tagLocalOption.bytes[local_option::kPrivacyLock] = static_cast<BYTE>(privacy);
  WritePrivacyPassword(copies.privacy_password, window->m_tagPhoneDB);
  // The message is posted after both records are changed, so the window finds the new values when
  // it handles it.
  if (window->GetSafeHwnd() != nullptr) ::PostMessageW(window->GetSafeHwnd(), WM_OPTIONS_CHANGED, 0, 0);
}

// The ring dialog works on a local path, so cancelling it leaves the copy alone. A confirmed path
// goes to the copy and to the live record together: cancelling the sheet does not undo it, and a
// later OK writes the same path again.
void CPhonePage::OnRing() {
  SettingsCopies& copies = Copies();
  // The chosen path must fit the record's ring field.
  char path[local_option::kRingFileSize] = {};
  CopyTextField(copies.ring_file, sizeof(path) - 1, path, sizeof(path));
  if (RunRingDialog(Window(), path, static_cast<int>(sizeof(path))) != IDOK) return;
  CopyTextField(path, sizeof(path) - 1, copies.ring_file, sizeof(copies.ring_file));
  if (Window() != nullptr) {
    CopyTextField(path, sizeof(path) - 1, reinterpret_cast<char*>(Window()->m_tagLocalOption.bytes + local_option::kRingFile),
                  local_option::kRingFileSize);
  }
}
