// The keyset window's keys: hardware keys (key-down and key-up), the skin keypad,
// the local dial buffer of enbloc dialling, volume, the command handler with the
// soft-key and silent commands, soft and programmable keys, and the call-duration
// and message-alarm ticks.
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/time.h"
#include "platform/voice/soft_ve.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/contact_lookup.h"
#include "softphone/screens/password_dlg.h"

namespace {

// Turns key presses from the keyboard, the handset's keys, the on-screen keypad and the menus into
// either local edits or frames sent to the telephone system. Each input path ends in the same few
// handlers (digit, clear, talk, end, volume), which choose between the two by link state, call
// state and dial mode. With dial mode 0 and no call, digits gather in m_szDialNumber until Talk
// sends them; otherwise each digit goes out at once. Silent mode and volumes live in
// m_tagLocalOption and are written back whenever they change. The two tick methods at the end rely
// on timers to call them.
constexpr int kDialMax = 40;
// Fifteen steps span the whole 0 to 255 range, since 15 * 17 = 255.
constexpr int kVolumeStep = 17;

// OnKeyUpAction uses this to ignore most key-up events on a machine that is none of the three
// handsets.
bool KnownModel() {
  return g_nHandsetModel == kHandsetModelP2080 || g_nHandsetModel == kHandsetModelP2040 ||
         g_nHandsetModel == kHandsetModelP6060;
}

}  // namespace

// When idle, the count is cleared through SetAbsenceCount, which also notifies the window
// registered for it, and the idle screen is redrawn. In any other call state only the field is
// zeroed, so the text of the running call stays on the display.
void CSoftphoneDlg::ResetMissedCalls() {
  if (m_nAbsenceCount != 0 && m_nCallState == CALL_STATE_IDLE) {
    SetAbsenceCount(0);
    ShowIdleScreen();
  } else {
    m_nAbsenceCount = 0;
  }
}

// Takes 0 to 9 for the digits, 10 for star and 11 for pound. The same number picks the sound file,
// so code 10 plays sound10.wav.
void CSoftphoneDlg::OnDigitKey(int code) {
  if (m_nLinkState == LINK_OUT_OF_SERVICE) return;
  if (m_tagLocalOption.bytes[local_option::kSilent] == 0) {
    const BYTE volume = m_tagLocalOption.bytes[m_nCallState == CALL_STATE_CONNECT
                                                   ? local_option::kSpeakerVolume
                                                   : local_option::kHandsetVolume];
    const std::string path =
        platform::FormatNarrowString("%s\\sound\\sound%d.wav", g_szInstallDir, code);
    PlayWaveFileOneTime(volume, path.c_str());
  }
  // All three conditions must hold for local dialling. Once a call or its window exists, digits
  // have to reach the system immediately, as event type 4, and the dial buffer is left alone.
  const bool enbloc_idle = m_tagPhoneDB[phone_db::kDialMode] == 0 &&
                           m_nCallState == CALL_STATE_IDLE && !m_bCallWindow;
  if (enbloc_idle) {
    const int key = code == 10 ? '*' : (code == 11 ? '#' : '0' + code);
    DialBufferKey(key);
    return;
  }
  SendWideEventData(4, static_cast<BYTE>(code));
}

// Erases one digit of a number not yet sent. The length check keeps an empty buffer from redrawing
// the idle screen.
void CSoftphoneDlg::OnClearKey() {
  if (m_nLinkState == LINK_LOGGED_IN && m_nCallState == CALL_STATE_IDLE && m_nDialLen > 0) {
    DialBufferKey(8);
  }
}

void CSoftphoneDlg::OnEndKey() {
  if (m_nLinkState != LINK_LOGGED_IN) return;
  DialogLauncher* launcher = Launcher();
  // Closing the conference window does not end the key's work: the same press goes on to clear the
  // buffer or to send the End event.
  if (launcher->ConferenceOpen(this)) launcher->CloseConference(this);
  // The same test as in OnDigitKey, so End empties the buffer (key 46) in exactly the state in
  // which digits are collected there.
  if (m_tagPhoneDB[phone_db::kDialMode] == 0 && m_nCallState == CALL_STATE_IDLE && !m_bCallWindow) {
    DialBufferKey(46);
  } else {
    SendWideEventData(0, 129);
  }
}

// The order of the tests gives the key its meaning: in a call it sends event 128; when idle with
// dial mode 0 it dials the buffered number, or, with nothing buffered, opens the last-call list.
// That list is shown only if PrivacyGate agrees. When idle in another dial mode the key does
// nothing.
void CSoftphoneDlg::OnTalkKey() {
  if (m_nLinkState != LINK_LOGGED_IN) return;
  if (m_nCallState != CALL_STATE_IDLE) {
    SendWideEventData(0, 128);
    return;
  }
  if (m_tagPhoneDB[phone_db::kDialMode] != 0) return;
  if (m_nDialLen > 0) {
    SendDigitStr(255);
    return;
  }
  if (!PrivacyGate()) return;
  ShowLastCallList();
}

void CSoftphoneDlg::OnConfKey() {
  if (m_nLinkState == LINK_OUT_OF_SERVICE) return;
  DialogLauncher* launcher = Launcher();
  const bool enbloc = m_tagPhoneDB[phone_db::kDialMode] == 0;
  // When idle the conference window may be opened afresh; during a call it is used only if it is
  // already open. If ShowConference returns false in either case, the key falls through to event
  // 123 for the system.
  if (enbloc && m_nCallState == CALL_STATE_IDLE && launcher->ShowConference(this, false)) return;
  if (enbloc && m_nCallState != CALL_STATE_IDLE && launcher->ConferenceOpen(this) &&
      launcher->ShowConference(this, true)) {
    return;
  }
  SendWideEventData(0, 123);
}

// Edits the dial buffer and redraws everything that depends on it. Besides characters it takes two
// Windows key codes: 46 (Delete) empties the buffer and 8 (Backspace) removes the last character.
// Because 46 is also the code of a full stop, that character cannot be entered.
void CSoftphoneDlg::DialBufferKey(int key) {
  // The length is counted anew from the text, so m_nDialLen follows the buffer even if the text
  // was set elsewhere. The bound stops the count if no terminator lies within the first 40 bytes.
  m_nDialLen = static_cast<int>(strnlen(m_szDialNumber, kDialMax));
  if (m_nDialLen >= kDialMax && key != 46 && key != 8) return;
  m_nCallKind = 1;
  if (key == 46) {
    std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
    m_nDialLen = 0;
    ShowIdleScreen();
    return;
  }
  if (key == 8) {
    if (m_nDialLen == 0) {
      ShowIdleScreen();
      return;
    }
    // The length drops first, so it indexes the last character: with "123" the index becomes 2 and
    // "12" remains.
    m_szDialNumber[--m_nDialLen] = '\0';
  } else if (m_nDialLen < kDialMax - 1) {
    // At most 39 characters are stored, leaving the 40th place for the terminator; a further key
    // only redraws. A colon and a semicolon are what '0' + 10 and '0' + 11 give (58 and 59), so
    // they are turned into star and pound here.
    m_szDialNumber[m_nDialLen++] = static_cast<char>(key == ':' ? '*' : (key == ';' ? '#' : key));
  }
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.RunTicker(FALSE);
  if (m_nDialLen == 0) {
    ShowIdleScreen();
    return;
  }
  CString shown(platform::AnsiToWide(m_szDialNumber).c_str());
  // Grouping affects only the displayed copy. The buffer keeps the bare digits, which the search
  // below and the dialling need.
  if (m_tagLocalOption.bytes[local_option::kLanguage] == kLanguageKorean) {
    WCHAR formatted[128] = {};
    FormatDialNumber(shown.GetString(), formatted);
    shown = CString(formatted);
  }
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) {
    m_ctrlLcd.SetLayout(1);
    m_ctrlLcd.ShowDialNumber(shown);
  }
  keyset::ReportShownFirstLine(shown);
  // Four digits list the contact numbers that begin with them; any other length
  // hides the list.
  const BOOL search = m_nDialLen == 4 ? TRUE : FALSE;
  if (search) {
    std::vector<contact_screens::ContactSearchEntry> entries;
    contact_screens::SearchContactsByPrefix(m_szDialNumber, &entries);
    std::vector<std::u16string> lines;
    for (const auto& entry : entries) lines.emplace_back(entry.text);
    keyset::ReportSearchList(lines);
    if (m_ctrlSearchList.GetSafeHwnd() != nullptr) {
      m_ctrlSearchList.RemoveAll();
      for (const auto& entry : entries) m_ctrlSearchList.AddItem(entry.text.c_str(), entry.number.c_str());
    }
  }
  if (m_ctrlSearchList.GetSafeHwnd() != nullptr) {
    // The template makes the display panel before the list, so the panel lies on
    // top of the list it is shown over.
    if (search) m_ctrlSearchList.BringWindowToTop();
    m_ctrlSearchList.Show(search);
  }
  m_bSearchListShown = search;
}

// Applies a volume from 0 to 255 to the output, the slider and the stored option that suits the
// current state. A negative value means "use what is stored". Nothing happens unless the phone is
// logged in.
void CSoftphoneDlg::SetVolume(int volume) {
  if (m_nLinkState != LINK_LOGGED_IN) return;
  // Ring volume is the fallback. A connected, recording, dialling or far-ringing call selects the
  // speaker volume, and a number being typed while idle selects the handset volume.
  size_t slot = local_option::kRingVolume;
  if (m_nCallState == CALL_STATE_CONNECT || m_nCallRecordState == 1) {
    slot = local_option::kSpeakerVolume;
  } else if (m_nCallState == CALL_STATE_FAR_RINGING || m_nCallState == CALL_STATE_DIALING) {
    slot = local_option::kSpeakerVolume;
  } else if (m_nCallState == CALL_STATE_IDLE && m_nDialLen > 0) {
    slot = local_option::kHandsetVolume;
  }
  int applied = volume;
  if (volume < 0) {
    // Re-applies what is stored for the state; nothing is stored.
    applied = m_tagLocalOption.bytes[slot];
  } else {
    if (applied > 255) applied = 255;
    // Zero is applied but never stored, so the slot keeps its last audible level and a later call
    // with a negative value can bring it back. An unchanged value is not written again.
    if (applied != 0 && m_tagLocalOption.bytes[slot] != applied) {
      m_tagLocalOption.bytes[slot] = static_cast<BYTE>(applied);
      WriteOptionRecords();
    }
    if (slot == local_option::kSpeakerVolume) DebugLog("SpkVol = %d\n", applied);
  }
  ApplyWaveOutVolume(applied);
  ShowVolumeOnSlider(applied);
  // The voice engine gets the stored speaker volume whichever slot was chosen above, widened from
  // a byte to its larger scale: 255 becomes 65280.
  _SOFT_VE_SetWaveOutVolume(
      static_cast<unsigned int>(m_tagLocalOption.bytes[local_option::kSpeakerVolume]) * 256);
}

// The icon and the stored option change before the vibration, so both already hold the new mode
// during the one-second pulse that confirms switching on. The final call stops the vibrator in
// both cases, including one left running when silent mode is switched off.
void CSoftphoneDlg::SetSilentMode(BOOL on) {
  SetIcon(17, on);
  m_tagLocalOption.bytes[local_option::kSilent] = on ? 1 : 0;
  WriteOptionRecords();
  if (on) {
    SetVibrator(TRUE);
    Pause(1000);
  }
  SetVibrator(FALSE);
}

// Returns 0 for a match, 1 for a wrong password and 2 when the dialog was left without OK, so
// callers can tell a cancel from an error.
int CSoftphoneDlg::CheckPrivacyPassword() {
  DialogLauncher* launcher = Launcher();
  std::string entered;
  if (launcher->AskPassword(this, &entered) != IDOK) return 2;
  // The data base keeps the digits as numbers; the stored text is their characters.
  char stored[5] = {};
  for (int i = 0; i < 4; ++i) {
    // Stored bytes 1, 2, 3, 4 become the text "1234"; the fifth byte of the array stays zero and
    // ends it.
    stored[i] = static_cast<char>(m_tagPhoneDB[phone_db::kPrivacyPassword + i] + '0');
  }
  return IsStoredPassword(entered, stored) ? 0 : 1;
}

void CSoftphoneDlg::StepVolume(bool up) {
  // From the volume the slider shows, the one in use.
  int volume = Slider(kSpeakerSliderId).GetPos();
  volume += up ? kVolumeStep : -kVolumeStep;
  if (volume > 255) volume = 255;
  // The lower clamp matters beyond the range: 10 - 17 gives -7, which SetVolume would read as a
  // request to re-apply the stored volume instead of turning the sound off.
  if (volume < 0) volume = 0;
  SetVolume(volume);
}

// Sees key-down messages before the focused control does. Returning TRUE consumes the key; passing
// it to the base class lets normal handling continue after the action here.
BOOL CSoftphoneDlg::PreTranslateMessage(MSG* message) {
  if (message == nullptr || message->message != WM_KEYDOWN) {
    return CSkinDlg::PreTranslateMessage(message);
  }
  const UINT key = static_cast<UINT>(message->wParam);
  DebugLog("PreTranslateMessage : nChar:0x%02x, n2Char:0x%02x", key,
           static_cast<unsigned>(message->lParam));
  if (key == VK_ESCAPE) {
    // Wherever the focus is, logged in or not: the exit question, as the menus ask.
    AskToExit();
    return TRUE;
  }
  if (m_nLinkState != LINK_LOGGED_IN) return CSkinDlg::PreTranslateMessage(message);
  ResetMissedCalls();
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (key >= '0' && key <= '9') {
    if (shift && key == '8') {
      // Shift+8 toggles silent mode by posting the command for the opposite of the stored state;
      // OnCommand then does the switching. It is tested before the digits, so no 8 is dialled.
      PostMessage(WM_COMMAND, m_tagLocalOption.bytes[local_option::kSilent] ? kCommandShiftSilentOff
                                                                            : kCommandShiftSilentOn,
                  0);
      return TRUE;
    }
    // Other models take digits at key-down, without Shift. The P2080 accepts one here only when
    // lParam is exactly 1, and then presses Talk once three or more digits are buffered; its
    // remaining digits are taken at key-up in OnKeyUpAction.
    if (g_nHandsetModel != kHandsetModelP2080) {
      if (!shift) OnDigitKey(static_cast<int>(key - '0'));
    } else if (message->lParam == 1) {
      OnDigitKey(static_cast<int>(key - '0'));
      if (m_nDialLen >= 3) OnTalkKey();
    }
    return CSkinDlg::PreTranslateMessage(message);
  }
  // Enter, Left and Right belong to the display's search list while it shows.
  if ((key == 13 || key == 37 || key == 39) && m_ctrlSearchList.GetSafeHwnd() != nullptr &&
      m_ctrlSearchList.IsWindowVisible()) {
    // The list gets a copy of the message addressed to itself, so it reacts as if it had the
    // focus. Returning TRUE afterwards keeps Enter from also dialling and Left from opening the
    // last-call list.
    MSG to_list = *message;
    to_list.hwnd = m_ctrlSearchList.m_hWnd;
    m_ctrlSearchList.PreTranslateMessage(&to_list);
    return TRUE;
  }
  switch (key) {
    case 13:
      KeyBeep();
      OnTalkKey();
      return TRUE;
    case 46:
    case 8:
      KeyBeep();
      // Delete and Backspace depend on the state: they edit a number being typed, hide the window
      // when there is nothing to erase, and act as the End key outside the idle state.
      if (m_nCallState == CALL_STATE_IDLE) {
        if (m_nDialLen == 0) {
          ShowWithCommandBar(SW_HIDE);
        } else {
          DialBufferKey(static_cast<int>(key));
        }
      } else {
        OnEndKey();
      }
      break;
    case 38:
    case 40:
      KeyBeep();
      StepVolume(key == 38);
      return TRUE;
    case 37:
      KeyBeep();
      if (PrivacyGate()) ShowLastCallList();
      break;
    case 229:
      OnDigitKey(10);
      SetImeMode(3);
      break;
    default:
      break;
  }
  return CSkinDlg::PreTranslateMessage(message);
}

void CSoftphoneDlg::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
  DebugLog("OnKeyUp : nChar:0x%02x, nRepCnt:0x%02x, nFlags:%d", nChar, nRepCnt, nFlags);
  OnKeyUpAction(nChar, nFlags);
  CSkinDlg::OnKeyUp(nChar, nRepCnt, nFlags);
}

// Handles the keys that act on release: F3 and F4 as Talk and End, F6 and F7 as volume up and
// down, and the star and pound keys.
void CSoftphoneDlg::OnKeyUpAction(UINT nChar, UINT nFlags) {
  if (m_nLinkState != LINK_LOGGED_IN) return;
  // A desktop plays no handset model; its keyboard's F3 and F4 still are the Talk
  // and End keys.
  if (!KnownModel() && nChar != 114 && nChar != 115) return;
  const bool p2080 = g_nHandsetModel == kHandsetModelP2080;
  if (nChar >= '0' && nChar <= '9') {
    // Counterpart of the P2080 branch in PreTranslateMessage. The exact flags value selects which
    // releases count as digits; on other models the digit was already taken at key-down.
    if (p2080 && nFlags == 0xC013) OnDigitKey(static_cast<int>(nChar - '0'));
    return;
  }
  switch (nChar) {
    case 229:
      if (!p2080) {
        OnDigitKey(10);
        SetImeMode(3);
      }
      break;
    case 42:
      OnDigitKey(10);
      SetImeMode(3);
      break;
    case 32:
      OnDigitKey(11);
      break;
    case 114:
      KeyBeep();
      OnTalkKey();
      break;
    case 115:
      KeyBeep();
      OnEndKey();
      break;
    case 117:
    case 118:
      StepVolume(nChar == 117);
      break;
    default:
      break;
  }
}

LRESULT CSoftphoneDlg::SkinBtnClick(WPARAM wparam, LPARAM lparam) {
  const int id = static_cast<int>(wparam);
  DebugLog("SkinBtnClick = %d, %d", id, static_cast<int>(lparam));
  ResetMissedCalls();
  // Ids up to 2157 are the digit, star and pound buttons, for which OnDigitKey plays its own
  // sound, so the beep is left to the function buttons.
  if (id > 2157) KeyBeep();
  if (id == 2146) {
    OnDigitKey(0);
  } else if (id >= 2147 && id <= 2155) {
    // The ids run in digit order: 2150 - 2146 gives digit 4.
    OnDigitKey(id - 2146);
  } else if (id == 2156) {
    OnDigitKey(10);
  } else if (id == 2157) {
    OnDigitKey(11);
  } else if (id == 2158) {
    if (m_nCallState != CALL_STATE_IDLE) SendWideEventData(0, 122);
  } else if (m_nLinkState != LINK_OUT_OF_SERVICE) {
    switch (id) {
      case 2161: OnClearKey(); break;
      case 2162: OnTalkKey(); break;
      case 2163: OnEndKey(); break;
      case 2164: SendWideEventData(0, 121); break;
      default: break;
    }
  }
  // A tap can move the focus to the button. Taking it back lets this window receive the next
  // key-up, which goes to the focused window.
  if (m_hWnd != nullptr) SetFocus();
  return 0;
}

void CSoftphoneDlg::OnSoftMenuClick(int id) {
  if (id == -1) return;
  DebugLog("OnSoftMenuClick... wParam : %d,  lParam : %d", id, 0);
  SendSoftKey(static_cast<BYTE>(id));
}

// The privacy lock is checked first, so a locked phone shows the warning whatever value arrives.
// The value -1 means no key and sends nothing.
void CSoftphoneDlg::OnProgMenuClick(int value) {
  DebugLog("OnProgMenuClick... wParam : %d,  lParam : %d", value, 0);
  if (m_tagLocalOption.bytes[local_option::kPrivacyLock] != 0) {
    PostNotice(CString(u"Warning!\nPhone Locked..."));
    return;
  }
  if (value != -1) SendProgKey(static_cast<BYTE>(value));
}

// The soft-key popup is destroyed before the bar is rebuilt, even if there turns out to be no bar.
// The bar is then filled from empty: menu first, then the given toolbar, then sizes that leave 7
// and 6 pixels around each 16 by 15 image.
void CSoftphoneDlg::ResetMenuBar(UINT toolbar) {
  if (soft_menu_ != nullptr) {
    soft_menu_->DestroyMenu();
    soft_menu_.reset();
  }
  CCeCommandBar* bar = GetCommandBar();
  if (bar == nullptr) return;
  bar->ResetCommandBar();
  bar->InsertMenuBar(164);
  bar->LoadToolBar(toolbar);
  bar->SetSizes(SIZE{23, 21}, SIZE{16, 15});
}

void CSoftphoneDlg::ShowWithCommandBar(int show_command) {
  if (m_hWnd == nullptr) return;
  ShowWindow(show_command);
  if (GetCommandBar() != nullptr) GetCommandBar()->ShowWindow(show_command);
}

LRESULT CSoftphoneDlg::OnMenuBarA(WPARAM, LPARAM) {
  ResetMenuBar(138);
  HideCommandBarWhenInactive();
  return 0;
}

LRESULT CSoftphoneDlg::OnMenuBarB(WPARAM, LPARAM) {
  ResetMenuBar(139);
  HideCommandBarWhenInactive();
  return 0;
}

// Called after each rebuild, so that a bar does not remain on screen while its window is hidden or
// disabled.
void CSoftphoneDlg::HideCommandBarWhenInactive() {
  CCeCommandBar* bar = GetCommandBar();
  if (bar != nullptr && m_hWnd != nullptr && (!IsWindowVisible() || !IsWindowEnabled())) {
    bar->ShowWindow(SW_HIDE);
  }
}

void CSoftphoneDlg::OnSoftMenu() {
  if (m_nSoftListCount <= 0 || m_hWnd == nullptr) return;
  if (soft_menu_ != nullptr) soft_menu_->DestroyMenu();
  soft_menu_ = std::make_unique<CMenu>();
  if (!soft_menu_->CreatePopupMenu()) return;
  for (int i = 0; i < m_nSoftListCount && i < kSoftListMax; ++i) {
    // The remainder keeps the index inside the soft-key table whatever number the list holds.
    const int id = m_nSoftList[i] % SOFT_KEY_COUNT;
    // The label starts at the entry's second byte and need not be terminated, so at most 13
    // characters are read.
    const char* name = reinterpret_cast<const char*>(m_tagSoftKey[id] + 1);
    const CString text(platform::AnsiToWide(std::string(name, strnlen(name, 13))).c_str());
    // The command id carries the soft-key number as an offset from kCommandSoftKeyFirst; OnCommand
    // subtracts it again to get the code to send.
    soft_menu_->AppendMenu(MF_STRING, kCommandSoftKeyFirst + static_cast<UINT>(id), text.GetString());
  }
  // Above the command bar, at the tap's horizontal position.
  const DWORD tap = GetMessagePos();
  RECT bar{};
  if (GetCommandBar() != nullptr && GetCommandBar()->GetSafeHwnd() != nullptr) {
    GetCommandBar()->GetWindowRect(&bar);
  } else {
    GetClientRect(&bar);
    POINT bottom{0, bar.bottom};
    ClientToScreen(&bottom);
    bar.top = bottom.y;
  }
  // The low word of the message position is the horizontal coordinate. It is signed, since screen
  // positions can be negative, hence the cast to short.
  soft_menu_->TrackPopupMenu(TPM_BOTTOMALIGN | TPM_LEFTALIGN, static_cast<short>(tap & 0xFFFF),
                             bar.top, this);
}

LRESULT CSoftphoneDlg::OnTrayNotify(WPARAM wparam, LPARAM lparam) {
  ResetMissedCalls();
  if (wparam != 1129 || lparam != WM_LBUTTONDOWN || m_hWnd == nullptr) return 0;
  CMenu menu;
  if (!menu.CreatePopupMenu()) return 0;
  CString restore;
  LoadStringInto(restore, 114);
  CString exit_text;
  LoadStringInto(exit_text, 117);
  // Both ids come back through OnCommand: 32779 shows the window again and 32778 asks about
  // leaving.
  menu.AppendMenu(MF_STRING, 32779, restore.GetString());
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 32778, exit_text.GetString());
  RECT client{};
  GetClientRect(&client);
  POINT corner{client.right, 295};
  ClientToScreen(&corner);
  menu.TrackPopupMenu(TPM_BOTTOMALIGN | TPM_RIGHTALIGN, corner.x, corner.y, this);
  menu.DestroyMenu();
  return 0;
}

void CSoftphoneDlg::SetMenuBar(BOOL withSoftKeys) {
  // Posting defers the rebuild to the message loop, so the bar is not torn down while the caller
  // may still be handling a command from it.
  if (m_hWnd != nullptr) PostMessage(withSoftKeys ? WM_MENUBAR_A : WM_MENUBAR_B, 0, 0);
}

// The low word of wparam is the command id. Cases that return TRUE are finished here; those that
// break go on through the range checks to the base class.
BOOL CSoftphoneDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  const UINT id = static_cast<UINT>(wparam & 0xFFFF);
  switch (id) {
    case 8:
      DebugLog("noti nok");
      break;
    case 13:
      // Only a command carrying this lparam acts as Talk; a plain command 13 just passes to the
      // base class.
      if (lparam == 4711) {
        DebugLog("noti ok");
        BringToFront();
        OnTalkKey();
      }
      break;
    case 14:
      DebugLog("battery noti ok");
      PostQuitMessage(18);
      break;
    case 16:
      DebugLog("WLAN noti ok");
      break;
    case kCommandShiftSilentOff:
    case kCommandShiftSilentOn:
      KeyBeep();
      SetSilentMode(id == kCommandShiftSilentOn);
      return TRUE;
    case 32778:
      AskToExit();
      return TRUE;
    case 32779:
      ShowWithCommandBar(SW_SHOW);
      SetFocus();
      return TRUE;
    default:
      break;
  }
  if (id >= kCommandSoftKeyFirst && id <= kCommandSoftKeyLast) {
    // These two soft keys change the local mode and are still sent to the system below. The Shift
    // variants above change only the local mode.
    if (id == kCommandSilentOff || id == kCommandSilentOn) {
      KeyBeep();
      SetSilentMode(id == kCommandSilentOn);
    }
    OnSoftMenuClick(static_cast<int>(id - kCommandSoftKeyFirst));
    return TRUE;
  }
  // 32778 and 32779 lie in this range too, but the switch has already dealt with them.
  if (id >= 32771 && id <= 32793) {
    OnToolCommand(id);
    return TRUE;
  }
  return CSkinDlg::OnCommand(wparam, lparam);
}

void CSoftphoneDlg::OnCallDurationTick() {
  // The real time since the duration started, so the screen and the call log agree.
  const int seconds = static_cast<int>(GetElapsedTicks(m_durationStartTick) / 1000);
  m_nCallDuration = seconds;
  const std::string first(m_szLcdLine1, strnlen(m_szLcdLine1, kLcdLineUsed));
  // The line is rebuilt from the stored text on each tick, so times do not pile up. A name of up
  // to 18 characters keeps the time in place. Minutes are not folded into hours: 125 seconds show
  // as 02:05 and 3725 as 62:05.
  const std::string text =
      platform::FormatNarrowString("%-18s %02d:%02d", first.c_str(), seconds / 60, seconds % 60);
  const std::string second(m_szLcdLine2, strnlen(m_szLcdLine2, kLcdLineUsed));
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetLayout(0);
  ShowLcd(CString(platform::AnsiToWide(text).c_str()),
          CString(platform::AnsiToWide(second).c_str()), m_strShownName);
}

void CSoftphoneDlg::OnAlarmTick() {
  if (m_tagLocalOption.bytes[local_option::kMessageAlarmMode] != 1) return;
  const int before = m_nAlarmTick++;
  // The value before the increment is compared, so counting from 0 the thirteenth tick gets
  // through. The counter restarts even if no message is unread.
  if (before != 12) return;
  m_nAlarmTick = 0;
  if (GetUnreadCount() == 0) return;
  const char* alarm = reinterpret_cast<const char*>(m_tagLocalOption.bytes + local_option::kAlarmFile);
  const std::string file(alarm, strnlen(alarm, local_option::kAlarmFileSize));
  PlayWaveFileOneTime(m_tagLocalOption.bytes[local_option::kRingVolume], file.c_str());
}
