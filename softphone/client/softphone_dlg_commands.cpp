// The keyset window's Tools menu and toolbar commands, its private window messages
// and the launchers of the secondary dialogs and the Contacts application (through
// DialogLauncher).
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/system.h"
#include "platform/base/time.h"
#include "platform/contacts/pocket_outlook.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

namespace {


CString LoadText(UINT id) {
  CString text;
  LoadStringInto(text, id);
  return text;
}

// The number as the dial buffer takes it: digits, "*" and "#" only, at most 40.
std::string DialableNumber(const std::u16string& number) {
  // Everything outside those characters is dropped, so "+82-10*5" becomes "8210*5". Full-width
  // digits go too, because the comparison is against the plain ASCII range.
  std::string out;
  for (char16_t c : number) {
    if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#') out.push_back(static_cast<char>(c));
    // Tested after the append, so the result stops at exactly 40 characters. OnContactSelected
    // relies on this limit when it copies the result into the dial buffer without a length check
    // of its own.
    if (out.size() == 40) break;
  }
  return out;
}

}  // namespace

// Several of the private messages carry a pointer in WPARAM or LPARAM that the handler reads as a
// fixed layout and does not free. A sender that passes a local buffer must therefore send the
// message and not post it, or the buffer is gone before the handler runs.
BEGIN_MESSAGE_MAP(CSoftphoneDlg, CSkinDlg)
  ON_WM_KEYUP()
  ON_WM_DESTROY()
  ON_WM_INITMENUPOPUP()
  ON_WM_ACTIVATE()
  ON_WM_CANCELMODE()
  ON_MESSAGE(WM_SKIN_BTN_CLICK, &CSoftphoneDlg::SkinBtnClick)
  ON_MESSAGE(WM_SOFT_MENU_CLICK, &CSoftphoneDlg::OnSoftMenuMessage)
  ON_MESSAGE(WM_PROG_MENU_CLICK, &CSoftphoneDlg::OnProgMenuMessage)
  ON_MESSAGE(WM_MENUBAR_A, &CSoftphoneDlg::OnMenuBarA)
  ON_MESSAGE(WM_MENUBAR_B, &CSoftphoneDlg::OnMenuBarB)
  ON_MESSAGE(WM_TRAY_NOTIFY, &CSoftphoneDlg::OnTrayNotify)
  ON_MESSAGE(WM_SMS_SEND, &CSoftphoneDlg::OnSmsSend)
  ON_MESSAGE(WM_MSG_DRAG, &CSoftphoneDlg::OnMsgDrag)
  ON_MESSAGE(WM_LCD_SEARCH_DRAG, &CSoftphoneDlg::OnLcdSearchDrag)
  ON_MESSAGE(WM_CONTACT_SELECTED, &CSoftphoneDlg::OnContactSelected)
  ON_MESSAGE(WM_CONF_SAVE, &CSoftphoneDlg::OnConfSave)
  ON_MESSAGE(WM_CONF_DIAL, &CSoftphoneDlg::OnConfDial)
  ON_MESSAGE(WM_CONF_PARTY, &CSoftphoneDlg::OnConfParty)
  ON_MESSAGE(WM_OPTIONS_CHANGED, &CSoftphoneDlg::OnOptionsChanged)
  ON_MESSAGE(WM_HIDE_SEARCH_LIST, &CSoftphoneDlg::OnHideSearchList)
  ON_MESSAGE(WM_LOGIN_SETUP, &CSoftphoneDlg::OnLoginSetup)
  ON_MESSAGE(WM_EXEC_TEXT, &CSoftphoneDlg::OnExecText)
  ON_MESSAGE(WM_EXEC_SEND, &CSoftphoneDlg::OnExecSend)
  ON_MESSAGE(WM_TEXT_SEND, &CSoftphoneDlg::OnTextSend)
  ON_MESSAGE(WM_TEXT_SAVE, &CSoftphoneDlg::OnTextSave)
  ON_MESSAGE(WM_RESERVED_55, &CSoftphoneDlg::OnReserved55)
  ON_MESSAGE(WM_SLIDER_VALUE, &CSoftphoneDlg::OnSliderValue)
END_MESSAGE_MAP()

void CSoftphoneDlg::OnDestroy() {
  // Ring volumes a call lowered come back even when the program closes mid-call.
  RestoreRingVolumes();
  CSkinDlg::OnDestroy();
}

void CSoftphoneDlg::OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu) {
  CSkinDlg::OnInitMenuPopup(popup, index, system_menu);
  // Called after the base handler, so the silent items get their final state here just before the
  // popup appears. The items are addressed by command id, so a popup that lacks them is left
  // unchanged.
  if (popup != nullptr) OnUpdateSilentMenu(popup->GetSafeHmenu());
}

void CSoftphoneDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CSkinDlg::OnActivate(state, other, minimized);
  // Set for activation by mouse click as well as by other means, while the focus and input mode
  // below are touched just for WA_ACTIVE, that is, when no click caused the activation.
  m_bKeysTaken = state != WA_INACTIVE;
  if (state == WA_ACTIVE && m_hWnd != nullptr) {
    SetFocus();
    SetImeMode(3);
  }
}

void CSoftphoneDlg::OnCancelMode() {
  CSkinDlg::OnCancelMode();
  // A cancelled mode drops the flag even though the window may still be active; the next
  // activation sets it again.
  m_bKeysTaken = FALSE;
}

int CSoftphoneDlg::GetUnreadCount() {
  // The attached sink is asked first and the in-memory log stands in when there is none. The cast
  // gives both branches of the conditional the same pointer type.
  return (msg_log_sink_ != nullptr ? static_cast<const MsgLogSink*>(msg_log_sink_) : &m_memoryMsgLog)
      ->UnreadCount();
}

void CSoftphoneDlg::ShowUnreadIndicator() {
  const bool unread = GetUnreadCount() != 0;
  SetIcon(16, unread);
  // The tick is started when something is unread but not reset when nothing is, so a call with a
  // zero count changes the icon alone.
  if (unread) m_nAlarmTick = 1;
}

void CSoftphoneDlg::ClearMsgIcon() { SetIcon(16, FALSE); }

void CSoftphoneDlg::BringToFront() {
  // Only this program's own notice and settings windows are closed.
  const UINT titles[] = {194, 192};
  bool settings_open = false;
  for (UINT title_id : titles) {
    const CString title = LoadText(title_id);
    // Windows are found by caption, so a text that failed to load cannot identify one and is
    // skipped.
    if (title.GetLength() == 0) continue;
    HWND other = ::FindWindowW(nullptr, title.GetString());
    DWORD process = 0;
    if (other != nullptr && other != m_hWnd) {
      ::GetWindowThreadProcessId(other, &process);
      // Another program may own a window with the same caption; comparing process ids keeps it
      // from being closed.
      if (process == ::GetCurrentProcessId()) {
        ::PostMessageW(other, WM_CLOSE, 0, 0);
        if (title_id == 192) settings_open = true;
      }
    }
  }
  // The window captioned with text 193 is looked for just when the settings window was found and
  // told to close. It gets the same caption and process checks as the others.
  if (settings_open) {
    const CString title = LoadText(193);
    HWND confirm = title.GetLength() > 0 ? ::FindWindowW(nullptr, title.GetString()) : nullptr;
    DWORD process = 0;
    if (confirm != nullptr) ::GetWindowThreadProcessId(confirm, &process);
    if (confirm != nullptr && process == ::GetCurrentProcessId()) {
      ::PostMessageW(confirm, WM_CLOSE, 0, 0);
    }
  }
  // Without a window there is nothing to raise, but the close messages above have been posted by
  // then.
  if (m_hWnd == nullptr) return;
  ShowWithCommandBar(SW_SHOW);
  ::SetForegroundWindow(m_hWnd);
  SetFocus();
}

// TRUE means the caller may go on. The password is asked for when the phone is logged in and the
// privacy byte is set; otherwise the gate stands open. A result of 0 passes, 1 refuses with notice
// 129, and other results refuse without a notice.
BOOL CSoftphoneDlg::PrivacyGate() {
  if (m_nLinkState != LINK_LOGGED_IN || m_tagLocalOption.bytes[local_option::kPrivacyLock] == 0) {
    return TRUE;
  }
  const int result = CheckPrivacyPassword();
  if (result == 1) PostNotice(LoadText(129));
  return result == 0;
}

void CSoftphoneDlg::OpenSettings(int page) {
  DialogLauncher* launcher = Launcher();
  launcher->OpenSettings(this, page);
  // The ring file, the privacy switch and the voice settings are taken at once,
  // also when the sheet is cancelled.
  WriteOptionRecords();
}

void CSoftphoneDlg::ShowLastCallList() {
  DialogLauncher* launcher = Launcher();
  std::string number;
  // Stays 255 when the dialog sets no call type, and then goes out as the caller's type in the
  // dial frame.
  int call_type = 255;
  const int result = launcher->OpenCallLog(this, true, &number, &call_type);
  // The call state is read after the dialog returns, because a call may have begun while it was
  // open. The empty test also protects TakeCallLogChoice, which needs at least one character.
  if (m_nCallState != CALL_STATE_IDLE || number.empty()) return;
  TakeCallLogChoice(result, number, call_type, "ShowLastCallList");
}

// Carries out the choice made in a call log: 1 dials the number, 2 puts it up for editing, and
// other results do nothing. The number must not be empty, since size() - 1 would wrap and back()
// would be undefined. The caller's name is used for the log line.
void CSoftphoneDlg::TakeCallLogChoice(int result, const std::string& number, int call_type, const char* caller) {
  if (result == 1) {
    OnMsgDrag(reinterpret_cast<WPARAM>(number.c_str()), call_type);
  } else if (result == 2) {
    // Edit: all but the last digit into the dial buffer, the last as if keyed.
    std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
    // For "5551234" the first six digits, "555123", are copied and "4" goes through DialBufferKey,
    // so the buffer ends as if the user had just typed the number. The limit of 39 leaves room for
    // that last key within the 40 characters of a dial number.
    const size_t copy = number.size() - 1 < 39 ? number.size() - 1 : 39;
    std::memcpy(m_szDialNumber, number.data(), copy);
    m_nDialLen = static_cast<int>(copy);
    DebugLog("%s[Edit] : nCopyPos [%d], CallNumber[%s], m_szCallNumer[%s], cLastCall[%c]", caller,
             static_cast<int>(copy), number.c_str(), m_szDialNumber, number.back());
    DialBufferKey(number.back());
  }
}

// Copies the volume fields of the option block into a plain structure, lets the dialog change it,
// and copies it back on IDOK. After any other result the structure is discarded, but the option
// records are still written.
void CSoftphoneDlg::OnVolumeDialog() {
  DialogLauncher* launcher = Launcher();
  BYTE* bytes = m_tagLocalOption.bytes;
  // The options hold 32-bit values low byte first at offsets that need not be aligned, so they are
  // put together bytewise: 2C 01 00 00 reads as 300. The top byte is widened before its shift so
  // that it cannot run into the sign bit of an int.
  auto dword_at = [bytes](size_t at) {
    return static_cast<DWORD>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                              (static_cast<DWORD>(bytes[at + 3]) << 24));
  };
  auto put_dword = [bytes](size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  };
  VolumeDialogValues values;
  // The pairing is crossed: value_a belongs to kVolumeDialogB and value_b to kVolumeDialogA. The
  // write-back below crosses them the same way, so a change to one side has to be made on the
  // other too.
  values.value_a = dword_at(local_option::kVolumeDialogB);
  values.value_b = dword_at(local_option::kVolumeDialogA);
  values.speaker = bytes[local_option::kSpeakerVolume];
  values.handset = bytes[local_option::kHandsetVolume];
  values.ring = bytes[local_option::kRingVolume];
  values.mic_step = static_cast<int>(dword_at(local_option::kMicrophoneStep));
  if (launcher->OpenVolume(this, &values) != IDOK) {
    WriteOptionRecords();  // the default button stores the microphone step at once
    return;
  }
  put_dword(local_option::kVolumeDialogB, values.value_a);
  put_dword(local_option::kVolumeDialogA, values.value_b);
  bytes[local_option::kSpeakerVolume] = static_cast<BYTE>(values.speaker);
  bytes[local_option::kHandsetVolume] = static_cast<BYTE>(values.handset);
  bytes[local_option::kRingVolume] = static_cast<BYTE>(values.ring);
  // -1 from the dialog means the step was not read: the stored step stays.
  if (values.mic_step != -1) put_dword(local_option::kMicrophoneStep, static_cast<DWORD>(values.mic_step));
  WriteOptionRecords();
}

void CSoftphoneDlg::StartContactsApp() {
  // Comes before the state test, so the missed calls are reset even when the phone is logged out
  // or busy and no program is started.
  ResetMissedCalls();
  if (m_nLinkState != LINK_LOGGED_IN || m_nCallState != CALL_STATE_IDLE) return;
  DialogLauncher* launcher = Launcher();
  DWORD error = 0;
  // Platform code 2 starts poutlook.exe with the argument "contacts"; other codes start
  // addrbook.exe with no argument.
  const bool ce5 = g_nPlatformCode == 2;
  const BOOL started = launcher->StartProgram(ce5 ? u"\\Windows\\poutlook.exe" : u"\\Windows\\addrbook.exe",
                                              ce5 ? u"contacts" : u"", &error);
  if (started) return;
  // 2 and 5 are the Windows codes for a missing file and for denied access. Other failures get the
  // general popup, which says that the address book cannot be run.
  if (error == 2) {
    PostNotice(CString(u"[File Not Found!]"));
  } else if (error == 5) {
    PostNotice(CString(u"[Access Denied!]"));
  } else {
    ShowPopupMessage(m_hWnd, this, u"PDA 주소록을\n실행할 수 없습니다", 1500, 3, 3);
  }
}

// Maps menu and toolbar command ids to actions; unknown ids are ignored. Where the privacy gate
// applies it is passed before ResetMissedCalls, so a refused password leaves the missed calls as
// they were.
void CSoftphoneDlg::OnToolCommand(UINT id) {
  DialogLauncher* launcher = Launcher();
  const bool logged_in = m_nLinkState == LINK_LOGGED_IN;
  switch (id) {
    case 32771:
      StartContactsApp();
      break;
    case 32773:
      KeyBeep();
      // The settings can be opened without a login. The privacy gate and the missed-call reset
      // apply just to a logged-in phone.
      if (logged_in) {
        if (!PrivacyGate()) break;
        ResetMissedCalls();
      }
      OpenSettings(0);
      break;
    case 32784:
      if (!logged_in || !PrivacyGate()) break;
      ResetMissedCalls();
      launcher->OpenMessageHistory(this);
      break;
    case 32785: {
      if (!logged_in || !PrivacyGate()) break;
      ResetMissedCalls();
      std::string number;
      int call_type = 255;
      const int result = launcher->OpenCallLog(this, false, &number, &call_type);
      // An empty number means nothing was picked, and TakeCallLogChoice must not be given one. A
      // choice to dial is still refused by OnMsgDrag unless the phone is idle.
      if (number.empty()) break;
      TakeCallLogChoice(result, number, call_type, "OnCallLog");
      break;
    }
    case 32786:
      OnConfKey();
      break;
    case 32787:
      if (logged_in) ResetMissedCalls();
      OnVolumeDialog();
      SetVolume(-1);
      break;
    case 32788:
      SetSilentMode(TRUE);
      break;
    case 32789:
      SetSilentMode(FALSE);
      break;
    case 32791:
      OnSoftMenu();
      break;
    case 32793:
      AskToExit();
      break;
    default:
      break;
  }
}

void CSoftphoneDlg::OnUpdateSilentMenu(HMENU menu) {
  if (menu == nullptr) return;
  // Silent mode can be chosen on these three handset models. On others both items are greyed and
  // their check marks are left alone.
  const bool known = g_nHandsetModel == kHandsetModelP2080 || g_nHandsetModel == kHandsetModelP2040 ||
                     g_nHandsetModel == kHandsetModelP6060;
  if (!known) {
    ::EnableMenuItem(menu, 32788, MF_BYCOMMAND | MF_GRAYED);
    ::EnableMenuItem(menu, 32789, MF_BYCOMMAND | MF_GRAYED);
    return;
  }
  // The item for the mode in force is checked and greyed, so the user can pick just the other one.
  // With the silent byte set, 32788 is greyed and 32789 is enabled.
  const UINT current = m_tagLocalOption.bytes[local_option::kSilent] ? 32788 : 32789;
  for (UINT item : {32788u, 32789u}) {
    ::EnableMenuItem(menu, item, MF_BYCOMMAND | (item == current ? MF_GRAYED : MF_ENABLED));
    ::CheckMenuItem(menu, item, MF_BYCOMMAND | (item == current ? MF_CHECKED : MF_UNCHECKED));
  }
}

// Takes ownership of the block in LPARAM, which must have been allocated with new BYTE[]; the
// sender may not use or free it afterwards. The waiting counter drops even for a null block and
// does not go below zero.
LRESULT CSoftphoneDlg::OnRecvSms(WPARAM /*kind*/, LPARAM lparam) {
  if (received_messages_waiting_ > 0) --received_messages_waiting_;
  std::unique_ptr<BYTE[]> block(reinterpret_cast<BYTE*>(lparam));
  if (block == nullptr) return 0;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::string time = platform::FormatNarrowString("%04d-%02d-%02d %02d:%02d", now.wYear,
                                                        now.wMonth, now.wDay, now.wHour, now.wMinute);
  // Fields have a fixed width and may fill it without a terminator, hence the bounded length. The
  // sender takes bytes 0 to 23, the text 24 to 151 and the station 152 to 169, so the block must
  // hold at least 170 bytes.
  auto field = [&block](int at, int size) {
    const char* text = reinterpret_cast<const char*>(block.get() + at);
    return std::string(text, strnlen(text, static_cast<size_t>(size)));
  };
  const std::string sender = field(0, 24);
  const std::string text = field(24, 128);
  const std::string station = field(152, 18);
  // The strings are copies by now, so the block is released here and not held for as long as a
  // message window stays open.
  block.reset();
  SetIcon(16, TRUE);
  BYTE* bytes = m_tagLocalOption.bytes;
  // With this option off the icon is the whole response: no sound is played and no message window
  // opens.
  if (bytes[local_option::kMessageAlarmOn] == 0) return 0;
  // An empty alarm name takes over the ring file, so a later message finds it already filled in.
  // The last byte is zeroed in case the ring name filled its field.
  if (bytes[local_option::kAlarmFile] == 0) {
    std::memcpy(bytes + local_option::kAlarmFile, bytes + local_option::kRingFile,
                local_option::kRingFileSize);
    bytes[local_option::kAlarmFile + local_option::kRingFileSize - 1] = 0;
  }
  // Mode 2 plays nothing. Mode 1 also sets the alarm tick back to zero before the sound; other
  // modes play the sound and leave the tick alone.
  if (bytes[local_option::kMessageAlarmMode] != 2) {
    if (bytes[local_option::kMessageAlarmMode] == 1) m_nAlarmTick = 0;
    const char* alarm = reinterpret_cast<const char*>(bytes + local_option::kAlarmFile);
    const std::string alarm_file(alarm, strnlen(alarm, local_option::kAlarmFileSize));
    DebugLog("RECV_SMS:RingFile[%s]:MsgAlarm[%s]",
             reinterpret_cast<const char*>(bytes + local_option::kRingFile), alarm_file.c_str());
    PlayWaveFileOneTime(bytes[local_option::kRingVolume], alarm_file.c_str());
  }
  // The order follows ShownMessage, not the block: text, station, sender, time.
  ShownMessage next{text, station, sender, time};
  // The message window runs its own message loop, so a second message can arrive here while the
  // first is still shown. It is parked and this inner call returns; the outer call's loop then
  // shows it. There is one slot, so a further arrival replaces the parked message.
  if (received_dialog_open_) {
    waiting_received_ = std::move(next);
    received_waiting_ = true;
    return 0;
  }
  received_dialog_open_ = true;
  for (;;) {
    Launcher()->ShowReceivedMessage(this, next.text, next.station, next.sender, next.time);
    // Closing the program ends the loop even with a message parked; the flags are cleared below
    // either way.
    if (!received_waiting_ || closing_) break;
    next = std::move(waiting_received_);
    received_waiting_ = false;
  }
  received_waiting_ = false;
  received_dialog_open_ = false;
  return 0;
}

LRESULT CSoftphoneDlg::OnSmsSend(WPARAM wparam, LPARAM /*lparam*/) {
  // WPARAM points to two consecutive strings, the number first and the text second. They are read
  // during the call and still belong to the sender.
  const auto* strings = reinterpret_cast<const CString*>(wparam);
  if (strings == nullptr) return 0;
  const std::string number = platform::WideToAnsi(strings[0].GetString());
  const std::string text = platform::WideToAnsi(strings[1].GetString());
  // The text is cut once, at a whole character, to what the frame and the record
  // hold, so that what goes out is what is stored (the send dialog lets no more be
  // typed).
  BYTE block[kRecvSmsBlockSize] = {};
  if (!platform::PutAnsiField(block + 24, msg_log_record::kTextSize, text.c_str())) {
    DebugLog("SendSmsSend... text shortened to %d bytes", msg_log_record::kTextSize);
  }
  // The block is laid out like a received one, with the text at 24 and the number where the
  // station stands at 152. That lets SaveSmsLog take it as it is, with TRUE for a sent message.
  platform::PutAnsiField(block + 152, 15, number.c_str());
  SendSmsSend(reinterpret_cast<const char*>(block + 152), reinterpret_cast<const char*>(block + 24));
  SaveSmsLog(TRUE, block);
  return 0;
}

// Dials a number given as narrow text, with the call type in LPARAM. It does nothing unless the
// phone is idle. TakeCallLogChoice also calls it directly, so it must not assume that a message
// brought it here.
LRESULT CSoftphoneDlg::OnMsgDrag(WPARAM wparam, LPARAM lparam) {
  const char* number = reinterpret_cast<const char*>(wparam);
  if (number == nullptr || m_nCallState != CALL_STATE_IDLE) return 0;
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  const size_t length = strnlen(number, 40);
  std::memcpy(m_szDialNumber, number, length);
  m_nDialLen = static_cast<int>(length);
  DebugLog("OnMsgDrag : CallNumber[%s], CallType[%d]", m_szDialNumber, static_cast<int>(lparam));
  SendDigitStr(static_cast<BYTE>(lparam));
  return 0;
}

LRESULT CSoftphoneDlg::OnLcdSearchDrag(WPARAM wparam, LPARAM lparam) {
  const char* text = reinterpret_cast<const char*>(wparam);
  if (text == nullptr || m_nCallState != CALL_STATE_IDLE) return 0;
  // LPARAM is the length of the text. It is limited to 0 to 40 before strnlen, so no more than
  // that is read: 60 with "1234567" gives 7, and 3 gives "123". A length of 0 empties the buffer
  // and SendDigitStr then sends nothing.
  size_t length = lparam < 0 ? 0 : static_cast<size_t>(lparam);
  if (length > 40) length = 40;
  length = strnlen(text, length);
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  std::memcpy(m_szDialNumber, text, length);
  m_nDialLen = static_cast<int>(length);
  DebugLog("OnLcdSearchDrag:CallNumber[%s]:CallIndex[%d]", m_szDialNumber, static_cast<int>(lparam));
  SendDigitStr(2);
  return 0;
}

LRESULT CSoftphoneDlg::OnContactSelected(WPARAM wparam, LPARAM /*lparam*/) {
  const auto* contact = reinterpret_cast<const ContactRecord*>(wparam);
  if (contact == nullptr || m_nLinkState != LINK_LOGGED_IN) return 0;
  DialogLauncher* launcher = Launcher();
  std::u16string chosen;
  if (launcher->SelectPhone(this, *contact, &chosen) != IDOK) return 0;
  const std::string number = DialableNumber(chosen);
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  // DialableNumber has already limited the length. A choice with no dialable character leaves the
  // buffer empty, and nothing is sent.
  std::memcpy(m_szDialNumber, number.data(), number.size());
  m_nDialLen = static_cast<int>(number.size());
  SendDigitStr(m_tagLocalOption.bytes[local_option::kOutsideLinePrefix] == 1 ? 2 : 255);
  return 0;
}

void CSoftphoneDlg::OnContactsNotification(int count, long oid) {
  DebugLog("OnContactsNotification : count[%d], oid[%ld]", count, oid);
  BringToFront();
  platform::contacts::PocketOutlookApp app;
  if (!app.Logon(m_hWnd)) return;
  const std::optional<platform::contacts::ContactItem> item =
      app.GetItemFromOid(static_cast<LONG>(oid));
  // Logged off before the result is tested, so a missing item ends the session too.
  app.Logoff();
  if (!item) return;
  ContactRecord contact;
  contact.name = item->first_name + u" " + item->last_name;
  contact.office = item->business_telephone;
  contact.home = item->home_telephone;
  contact.mobile = item->mobile_telephone;
  contact.other = item->home2_telephone;
  // Sent, so the record lives while the selection runs.
  SendMessage(WM_CONTACT_SELECTED, reinterpret_cast<WPARAM>(&contact), 0);
}

// The Send methods build frames the same way: a zeroed array, a 12-byte header with the total size
// and a message number, the payload from byte 12, then SendSignal. The array size is what the
// header announces, so it must follow any change to the payload.
LRESULT CSoftphoneDlg::OnConfSave(WPARAM, LPARAM) {
  BYTE frame[12 + kConfGroupSize] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 15);
  std::memcpy(frame + 12, m_tagConfGroup, kConfGroupSize);
  SendSignal(frame, sizeof(frame));
  DebugLog("Conference Save... \n");
  return 0;
}

// Has two uses. With a conference set in LPARAM it dials, returning 1 when the frames were sent
// and 0 when the phone is not idle. With none it opens the conference window and presses the end
// key if that returns true.
LRESULT CSoftphoneDlg::OnConfDial(WPARAM, LPARAM lparam) {
  const BYTE* set = reinterpret_cast<const BYTE*>(lparam);
  if (set != nullptr) {
    if (m_nCallState != CALL_STATE_IDLE) return 0;
    // The set goes first because the dial frame carries no numbers of its own.
    SendConferenceSet(set);
    SendConferenceDial();
    return 1;
  }
  DialogLauncher* launcher = Launcher();
  if (launcher->ConferenceOpen(this)) OnEndKey();
  return 0;
}

LRESULT CSoftphoneDlg::OnConfParty(WPARAM wparam, LPARAM lparam) {
  const BYTE* block = reinterpret_cast<const BYTE*>(lparam);
  const int party = static_cast<int>(wparam);
  // Only the four parties of the block exist.
  if (block == nullptr || party < 0 || party > 3) return 0;
  // The block is two bytes, four entries of 11 bytes, then a state byte per party from 46, so
  // party 2 has its state at 48. States 1 and 3 remove the party; others add it.
  const BYTE state = block[46 + party];
  if (state == 1 || state == 3) {
    SendConfDelete(party);
  } else {
    SendConfAdd(party, block);
  }
  return 0;
}

LRESULT CSoftphoneDlg::OnOptionsChanged(WPARAM, LPARAM) {
  // The phone data is not sent while the link is out of service, but the options are saved in any
  // case.
  if (m_nLinkState != LINK_OUT_OF_SERVICE) SendPhoneDB();
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) {
    m_ctrlLcd.SetTickerInterval(m_tagLocalOption.bytes[local_option::kTickerInterval]);
  }
  SaveOptions();
  return 0;
}

LRESULT CSoftphoneDlg::OnHideSearchList(WPARAM, LPARAM) {
  HideSearchList();
  return 0;
}

void CSoftphoneDlg::HideSearchList() {
  if (m_ctrlSearchList.GetSafeHwnd() != nullptr) m_ctrlSearchList.Show(FALSE);
  // Cleared even if the list window was never created, so the flag cannot claim that a missing
  // list is shown.
  m_bSearchListShown = FALSE;
}

// Accepts exactly four decimal parts from 0 to 255 separated by dots, with no spaces or other
// characters. The output is written on success alone, so the caller's bytes stay as they were
// after a FALSE.
BOOL CSoftphoneDlg::ParseLoginAddress(const char* text, BYTE ip[4]) {
  if (text == nullptr) return FALSE;
  BYTE parsed[4] = {};
  int part = 0;
  // -1 means that no digit has been seen in the current part. It makes "10..0.1" and a trailing
  // dot fail, where a starting value of 0 would let them pass as zero.
  int value = -1;
  for (const char* at = text;; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // Checked after each digit, so a long run of digits stops early and cannot overflow.
      if (value > 255) return FALSE;
    } else if (c == '.' || c == '\0') {
      // The terminator closes the last part just as a dot does. The part count is tested before
      // the store, so a fifth part is refused and does not write past the array.
      if (value < 0 || part > 3) return FALSE;
      parsed[part++] = static_cast<BYTE>(value);
      value = -1;
      if (c == '\0') break;
    } else {
      return FALSE;
    }
  }
  if (part != 4) return FALSE;
  std::memcpy(ip, parsed, 4);
  return TRUE;
}

LRESULT CSoftphoneDlg::OnLoginSetup(WPARAM, LPARAM) {
  DialogLauncher* launcher = Launcher();
  BYTE* reg = m_tagRegisterOption.bytes;
  LoginDialogValues values;
  values.address = platform::FormatNarrowString("%d.%d.%d.%d", reg[0], reg[1], reg[2], reg[3]);
  std::string station = platform::FormatNarrowString(
      "%02x%02x%02x%02x", reg[register_option::kStation], reg[register_option::kStation + 1],
      reg[register_option::kStation + 2], reg[register_option::kStation + 3]);
  // The station is stored as packed digits with f as filler: 12 34 ff ff prints as "1234ffff" and
  // is cut to "1234". The search depends on the lower-case %02x format.
  const size_t filler = station.find('f');
  if (filler != std::string::npos) station.resize(filler);
  values.station = station;
  values.password.assign(reinterpret_cast<const char*>(reg + register_option::kPassword),
                         strnlen(reinterpret_cast<const char*>(reg + register_option::kPassword),
                                 register_option::kPasswordSize));
  if (launcher->OpenLogin(this, &values) != IDOK) return 0;
  BYTE ip[4];
  // Parsed into a local array before any option is touched, so a bad address leaves the stored
  // login unchanged.
  if (!ParseLoginAddress(values.address.c_str(), ip)) {
    PostNotice(CString(u"Invalid IP Address!"));
    return 0;
  }
  std::memset(reg, 0, 6);
  std::memcpy(reg + register_option::kServerAddress, ip, 4);
  BYTE bcd[4];
  StringToBcd(values.station.c_str(), bcd, 4);
  std::memcpy(reg + register_option::kStation, bcd, 4);
  // The phone data holds its own copy of the station, which has to match the registration options.
  std::memcpy(m_tagPhoneDB + phone_db::kStation, bcd, 4);
  std::memset(reg + register_option::kPassword, 0, register_option::kPasswordSize);
  // At most four bytes of the password are kept. The field was zeroed first, so nothing of a
  // longer old one remains behind a shorter new one.
  std::memcpy(reg + register_option::kPassword, values.password.data(),
              values.password.size() < 4 ? values.password.size() : 4);
  // Shown whole before the quit: a posted notice would meet the closing window.
  ShowPopupMessage(m_hWnd, this, u"Saved...Please Restart!\nSoftphone Exit.", 2000, 3, 2);
  PostQuitMessage(18);
  return 0;
}

LRESULT CSoftphoneDlg::OnExecText(WPARAM, LPARAM lparam) {
  const WCHAR* text = reinterpret_cast<const WCHAR*>(lparam);
  // Cleared first, so a null pointer empties the stored text.
  std::memset(m_szExecText, 0, sizeof(m_szExecText));
  if (text != nullptr) {
    std::u16string wide;
    // Reads no more than 255 characters, in case the sender's buffer has no terminator. The size
    // passed below leaves the last byte of the stored text zero.
    for (int i = 0; i < 255 && text[i] != 0; ++i) wide.push_back(text[i]);
    platform::PutAnsiField(m_szExecText, sizeof(m_szExecText) - 1, platform::WideToAnsi(wide).c_str());
  }
  return 0;
}

LRESULT CSoftphoneDlg::OnReserved55(WPARAM, LPARAM) { return 1; }

namespace {
// A station number text of at most eight digits from a caller's buffer.
std::string StationText(const char* text, size_t size) {
  if (text == nullptr) return std::string();
  const size_t length = strnlen(text, size);
  // Eight digits are what the four packed bytes of a station field hold. A null pointer gives an
  // empty station.
  return std::string(text, length < 8 ? length : 8);
}
}  // namespace

LRESULT CSoftphoneDlg::OnExecSend(WPARAM, LPARAM lparam) {
  const BYTE* record = reinterpret_cast<const BYTE*>(lparam);
  if (record == nullptr) return 0;
  const std::string station = StationText(reinterpret_cast<const char*>(record), 20);
  // The record holds the station in bytes 0 to 19, the state at 20 and two 16-byte blocks at 21
  // and 37, so it must be at least 53 bytes long. The data is sent before the state.
  SendExecSecrData(station.c_str(), record + 21, record + 37);
  SendExecSecrState(station.c_str(), record[20]);
  return 0;
}

LRESULT CSoftphoneDlg::OnTextSend(WPARAM wparam, LPARAM lparam) {
  const std::string station = StationText(reinterpret_cast<const char*>(wparam), 9);
  SendTextMsg(station.c_str(), static_cast<BYTE>(lparam));
  return 0;
}

LRESULT CSoftphoneDlg::OnTextSave(WPARAM, LPARAM lparam) {
  if (lparam != 0) SendTextMsgSave(reinterpret_cast<const BYTE*>(lparam));
  return 0;
}

// The caller must supply 160 readable bytes, which with the 12-byte header make up the frame of
// 172.
void CSoftphoneDlg::SendTextMsgSave(const BYTE* texts) {
  BYTE frame[172] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 22);
  std::memcpy(frame + 12, texts, 160);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendTextMsgSave...\n");
}

void CSoftphoneDlg::SendTextMsg(const char* station, BYTE number) {
  BYTE frame[48] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 23);
  StringToBcd(station, frame + 12, 4);
  frame[16] = number;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendTextMsg... Station[%s], Msg[%d]\n", station, number);
}

void CSoftphoneDlg::SendExecSecrState(const char* station, BYTE state) {
  BYTE frame[18] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 34);
  StringToBcd(station, frame + 12, 4);
  frame[16] = state;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendExecSecrState... Station[%s], State[%d]\n", station, state);
}

void CSoftphoneDlg::SendExecSecrData(const char* station, const BYTE* first, const BYTE* second) {
  BYTE frame[48] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 35);
  StringToBcd(station, frame + 12, 4);
  // The two blocks follow the station without a gap, at 16 and 32, and the second ends exactly at
  // byte 48.
  std::memcpy(frame + 16, first, 16);
  std::memcpy(frame + 32, second, 16);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendExecSecrData... Station[%s]\n", station);
}

LRESULT CSoftphoneDlg::OnSoftMenuMessage(WPARAM wparam, LPARAM) {
  OnSoftMenuClick(static_cast<int>(wparam));
  return 0;
}

LRESULT CSoftphoneDlg::OnProgMenuMessage(WPARAM wparam, LPARAM) {
  OnProgMenuClick(static_cast<int>(wparam));
  return 0;
}

LRESULT CSoftphoneDlg::OnSliderValue(WPARAM wparam, LPARAM) {
  // The slider's position is the volume; the message carries no value.
  if (wparam == kSpeakerSliderId) SetVolume(Slider(kSpeakerSliderId).GetPos());
  return 0;
}

void CSoftphoneDlg::SendDigitStr(BYTE callType) {
  // With an empty buffer no frame goes out, so callers need not check the number first.
  if (m_szDialNumber[0] == '\0') return;
  BYTE frame[30] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 5);
  // Two digits share a byte, so the 16 bytes from 12 to 27 take 32 digits. The 33rd character
  // keeps the text terminated for StringToBcd, and the call types follow at 28 and 29.
  char digits[33] = {};
  std::memcpy(digits, m_szDialNumber, strnlen(m_szDialNumber, 32));
  StringToBcd(digits, frame + 12, 16);
  // The window's own call type (from the last dial or call number), then the caller's.
  frame[28] = m_byCallType;
  frame[29] = callType;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendDigitStr... [%s] CallType=[%d]\n", m_szDialNumber, callType);
}

void CSoftphoneDlg::SendConfTrans(const BYTE* number) {
  if (number == nullptr) return;
  BYTE frame[16] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 21);
  // The number arrives already packed as four bytes, so it is copied without conversion.
  std::memcpy(frame + 12, number, 4);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendConfTrans... [%02x%02x%02x%02x]", number[0], number[1], number[2], number[3]);
}

void CSoftphoneDlg::SendSmsSend(const char* number, const char* text) {
  BYTE frame[108] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 24);
  // Bytes 12 to 17 stay zero. The number takes four packed bytes, and the text from 22 has 86
  // bytes to the end of the frame, which kTextSize must not exceed.
  StringToBcd(number, frame + 18, 4);
  platform::PutAnsiField(frame + 22, msg_log_record::kTextSize, text);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendSmsSend... To[%s]\n", number);
}

void CSoftphoneDlg::SendConferenceSet(const BYTE* set) {
  BYTE frame[56] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 18);
  // 44 bytes are four entries of 11, so the set must be at least that long.
  std::memcpy(frame + 12, set, 44);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendConferenceSet...\n");
}

void CSoftphoneDlg::SendConferenceDial() {
  BYTE frame[13] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 17);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendConferenceDial...\n");
}

void CSoftphoneDlg::SendConfAdd(int party, const BYTE* block) {
  BYTE frame[24] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 20);
  // Parties count from 0 in the program and from 1 in the frame. Party 2 is sent as 3, with its
  // entry taken from bytes 24 to 34 of the block. SendConfDelete numbers them the same way.
  frame[12] = static_cast<BYTE>(party + 1);
  std::memcpy(frame + 13, block + 2 + party * 11, 11);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendConfAdd... Party=[%d]\n", party);
}

void CSoftphoneDlg::SendConfDelete(int party) {
  BYTE frame[13] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 19);
  frame[12] = static_cast<BYTE>(party + 1);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendConfDelete... Party=[%d]\n", party);
}
