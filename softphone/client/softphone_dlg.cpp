// The keyset window: construction, option records, opening, closing, timers and
// the hand-over of received frames to the window thread.
#include "softphone/client/softphone_dlg.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/modules.h"
#include "platform/base/time.h"
#include "platform/devices/power_led.h"
#include "platform/resource/resource.h"
#include "platform/voice/soft_ve.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/udp_socket.h"

namespace {

constexpr UINT kTemplateId = 181;

// The window's own template for a resource library without template 181.
const platform::DialogTemplate kFallbackTemplate = {
    .id = kTemplateId,
    .caption = "QX Softphone",
    .x = 0,
    .y = 0,
    .cx = 240,
    .cy = 294,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION,
};

// Returns the string by value so that a resource text can stand directly as an argument, as in the
// message boxes below.
CString LoadText(UINT id) {
  CString text;
  LoadStringInto(text, id);
  return text;
}

}  // namespace

// The order matters. InitMembers clears m_tagPhoneDB, and LoadOptions may reach SetDefaultOptions,
// which stores the language byte there; the other way round the language would be lost.
// m_hResModule is set before both because SetDefaultOptions changes the resource library only when
// it is not null. No window exists yet, and m_pUdpSocket is still null until the last line.
CSoftphoneDlg::CSoftphoneDlg(CWnd* parent) : CSkinDlg(kTemplateId, parent) {
  for (auto& entry : m_tagSoftKey) ClearSoftKeyEntry(entry);
  m_hResModule = AfxGetResourceHandle();
  LoadWindowIcons();
  SetDragIcon(m_hLargeIcon);
  InitMembers();
  LoadOptions();
  // Four BCD bytes hold eight digits, which with the terminator fill the nine characters of
  // m_szStation.
  BcdToString(m_tagRegisterOption.bytes + register_option::kStation, 4, m_szStation);
  m_pUdpSocket = new CUdpSocket();
}

// DestroyWindow stops the slide threads too. The call here covers an object that goes without it,
// since destroying a std::thread that is still joinable ends the process.
CSoftphoneDlg::~CSoftphoneDlg() {
  StopSlideThreads();
  delete m_pUdpSocket;
  m_pUdpSocket = nullptr;
}

namespace {
// The open keyset window; messages of the same numbers to other windows mean other
// things.
std::atomic<HWND> g_keyset_window{nullptr};

// Blocks posted to the keyset window and owned by it: freed when the window goes with
// them still queued (a frame that arrives while the window closes).
void FreeDroppedBlock(const MSG& message) {
  // Thread messages carry a null window, and g_keyset_window is null until OnInitDialog. Without
  // the first test the two nulls would match and a foreign lParam would be deleted as a block.
  if (message.hwnd == nullptr || message.hwnd != g_keyset_window.load()) return;
  if (message.message == WM_KEYSET_FRAME || message.message == WM_RECV_SMS) {
    // Frames and message blocks come from new[], notices from new, so the two branches need
    // different forms of delete.
    delete[] reinterpret_cast<BYTE*>(message.lParam);
  } else if (message.message == WM_KEYSET_NOTICE) {
    delete reinterpret_cast<CString*>(message.lParam);
  }
}
}  // namespace

void CSoftphoneDlg::InitMembers() {
  platform::window::SetDroppedMessageHook(&FreeDroppedBlock);
  // A registered message has the same number in every process that registers the same text. These
  // strings are therefore an interface to other programs, and a changed letter cuts the connection
  // without any error.
  m_nStatusMsg = RegisterWindowMessageW(u"QX Softphone Status Notification");
  m_nAbsenceMsg = RegisterWindowMessageW(u"QX Softphone AbsenceCount Notification");
  m_nCallStateMsg = RegisterWindowMessageW(u"Norvik Call State Notification");
  m_nActiveMsg = RegisterWindowMessageW(u"QX Softphone Active Notification");
  RegisterHandsetMessages();
  // Messages whose parameters point into this process never come from another.
  for (UINT message : {WM_KEYSET_FRAME, WM_KEYSET_NOTICE, WM_RECV_SMS, WM_CONTACT_SELECTED,
                       WM_MSG_DRAG, WM_SMS_SEND, WM_LCD_SEARCH_DRAG, WM_CONF_DIAL, WM_CONF_PARTY,
                       WM_EXEC_TEXT, WM_EXEC_SEND, WM_TEXT_SEND, WM_TEXT_SAVE}) {
    RefuseFromOtherProcesses(message);
  }
  m_nRetryCount = 0;
  m_nLinkTestMiss = 0;
  m_nLinkTestTick = 0;
  m_nCountryLang = 0;
  m_nVersionResult = 0;
  m_nCallState = CALL_STATE_IDLE;
  m_bCallWindow = 0;
  m_nRingId = 0;
  m_bConference = 0;
  m_bConfOpen = 0;
  m_nDialLen = 0;
  m_nCallDuration = 0;
  m_nCodecIndex = 9;
  m_nFrameLength = 20;
  m_nTickerFlag = 0;
  m_nDndFlag = 0;
  m_nAlarmTick = 0;
  m_nSoftListCount = 0;
  m_nEnblocSoftCount = 0;
  std::memset(m_tagPhoneDB, 0, sizeof(m_tagPhoneDB));
  std::memset(m_tagProgramMsg, 0, sizeof(m_tagProgramMsg));
  std::memset(m_tagConfGroup, 0, sizeof(m_tagConfGroup));
  std::memset(m_byConfStatus, 0, sizeof(m_byConfStatus));
  std::memset(m_byOnOffDisp, 0, sizeof(m_byOnOffDisp));
  std::memset(m_byTextMsg, 0, sizeof(m_byTextMsg));
  std::memset(m_byExecBlock, 0, sizeof(m_byExecBlock));
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  std::memset(m_szLcdLine1, 0, sizeof(m_szLcdLine1));
  std::memset(m_szLcdLine2, 0, sizeof(m_szLcdLine2));
  // All nine bytes become 0xFF, the terminator's place included, so the field is not a text until
  // a station has been written to it.
  std::memset(m_szSystemStation, 0xFF, sizeof(m_szSystemStation));
  m_lastAudioCtrl.clear();
  SetAbsenceCount(0);
  SetLinkState(LINK_OUT_OF_SERVICE);
  // Set after SetLinkState, so that it stands at 1 whatever that call leaves in it.
  m_bOutOfServiceNotice = 1;
}

// The two records are judged separately. A register record that is missing or starts with a zero
// byte is repaired with the default password; a local record that is missing or has an empty skin
// file name is replaced as a whole by the defaults. Damage to one leaves the other as it was read.
void CSoftphoneDlg::LoadOptions() {
  DWORD type = REG_BINARY;
  DWORD size = kRegisterOptionSize;
  const BOOL read = RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "LocalSaveOption",
                                 m_tagRegisterOption.bytes, &size);
  if (!read || m_tagRegisterOption.bytes[0] == 0) {
    DebugLog(read ? "ERROR!!! Local m_tagRegisterOption Invalid Data..."
                  : "ERROR!!! Local m_tagRegisterOption load failed...");
    RepairRegisterOption(&m_tagRegisterOption, g_szDefaultPassword);
  }
  // Set again because the first read received the address of size and may have changed it.
  size = kLocalOptionSize;
  if (!RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "LocalOption", m_tagLocalOption.bytes,
                    &size)) {
    DebugLog("ERROR!!! Local options load failed...");
    SetDefaultOptions();
  } else if (m_tagLocalOption.bytes[local_option::kSkinFile] == 0) {
    SetDefaultOptions();
  }
}

void CSoftphoneDlg::SaveOptions() {
  if (m_nTickerFlag != 0) {
    // Started again, so that a changed step interval takes effect.
    if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.RunTicker(TRUE);
  }
  WriteOptionRecords();
}

// The writes are independent: when the first fails, it is logged and the second is still tried.
// Callers get no result, so a failure shows only in the log.
void CSoftphoneDlg::WriteOptionRecords() {
  if (!RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalSaveOption", REG_BINARY,
                     m_tagRegisterOption.bytes, kRegisterOptionSize)) {
    DebugLog("ERROR!!! LocalSaveOption save failed...");
  }
  if (!RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalOption", REG_BINARY,
                     m_tagLocalOption.bytes, kLocalOptionSize)) {
    DebugLog("ERROR!!! LocalOption save failed...");
  }
}

// Puts the system language into the local options and the phone data, then changes the resource
// library to match. With a German locale the byte is 4 and "Dorsick.dll" is tried; if "Havrin.dll"
// is loaded in its place, the stored byte remains 4.
void CSoftphoneDlg::SetDefaultOptions() {
  const BYTE language = SystemLanguageByte();
  SetLocalOptionDefaults(&m_tagLocalOption, CString(platform::AnsiToWide(g_szInstallDir).c_str()),
                         language, g_nHandsetModel == kHandsetModelP2080);
  m_tagPhoneDB[phone_db::kLanguage] = language;
  if (m_hResModule != nullptr) {
    // The new library is loaded before the old one goes, so a failed load keeps
    // the dialogs' resources.
    std::u16string name;
    HMODULE loaded = LoadResourceLibrary(language, &name);
    if (loaded != nullptr) {
      HMODULE old = m_hResModule;
      m_hResModule = loaded;
      // The new handle is in place before the old module is freed, so no resource lookup goes to
      // an unloaded library.
      AfxSetResourceHandle(loaded);
      FreeLibrary(old);
    }
  }
}

// Looks for the template in the resource library, then in the program, and uses the built-in one
// only when both lack it. That one lists no controls, which is why DoDataExchange and OnInitDialog
// test for each control before using it.
INT_PTR CSoftphoneDlg::DoModal() {
  if (platform::FindDialogTemplate(AfxGetResourceHandle(), kTemplateId) == nullptr &&
      platform::FindDialogTemplate(AfxGetInstanceHandle(), kTemplateId) == nullptr) {
    InitModalIndirect(&kFallbackTemplate, m_pParentWnd);
  }
  return CSkinDlg::DoModal();
}

// Binds only the controls the template really has. A widget left out keeps a null window handle,
// and the GetSafeHwnd tests elsewhere rely on that.
void CSoftphoneDlg::DoDataExchange(CDataExchange* exchange) {
  CSkinDlg::DoDataExchange(exchange);
  if (GetDlgItem(1002) != nullptr) DDX_Control(exchange, 1002, m_ctrlLcd);
  if (GetDlgItem(1003) != nullptr) DDX_Control(exchange, 1003, m_ctrlSearchList);
  if (GetDlgItem(1000) != nullptr) DDX_Control(exchange, 1000, m_ctrlProgKeyList);
}

BOOL CSoftphoneDlg::OnInitDialog() {
  // Stored first, so that FreeDroppedBlock recognises this window's blocks from the earliest post
  // on.
  g_keyset_window.store(m_hWnd);
  TakeBatteryIdleTimeout();
  SetTimer(TIMER_IDLE_RESET, 20000);
  SetTimer(TIMER_BATTERY, 5000);
  SetTimer(TIMER_WLAN, 3000);
  // One tick of each by hand, so that the battery and WLAN readings do not wait 5 and 3 seconds
  // for their timers.
  OnTimerTick(TIMER_IDLE_RESET);
  OnTimerTick(TIMER_BATTERY);
  OnTimerTick(TIMER_WLAN);
  // In a wide format string %S takes a narrow text, which g_szInstallDir is.
  m_strSkinPath.Format(u"%S\\skin\\default\\skin.ini", g_szInstallDir);
  m_strSkinFile = u"skin.ini";
  ReadSkinIni();
  SetDefaultKeypad();
  CSkinDlg::OnInitDialog();
  // A skin that cannot be shown ends the program after its message; nothing
  // after this point may start (no engine, no thread, no frame).
  if (SkinFailed()) return TRUE;
  if (call_log_sink_ != nullptr) call_log_sink_->LoadCallLog();
  // Damage found in the stores is told once the window shows.
  for (const std::u16string& notice :
       {call_log_sink_ != nullptr ? call_log_sink_->TakeLoadNotice() : std::u16string(),
        msg_log_sink_ != nullptr ? msg_log_sink_->TakeLoadNotice() : std::u16string()}) {
    if (!notice.empty()) PostNotice(CString(notice.c_str()));
  }
  m_nFrameLength = 20;

  // The engine is initialised before the stored settings are applied to it; DestroyWindow ends it
  // with _SOFT_VE_Terminate.
  _SOFT_VE_Init();
  _SOFT_VE_SetECStatus(m_tagLocalOption.bytes[local_option::kEcStatus]);
  _SOFT_VE_SetECType(m_tagLocalOption.bytes[local_option::kEcType]);
  _SOFT_VE_SetNRStatus(m_tagLocalOption.bytes[local_option::kNrStatus]);
  _SOFT_VE_SetNRPolicy(m_tagLocalOption.bytes[local_option::kNrPolicy]);
  _SOFT_VE_SetAGCStatus(m_tagLocalOption.bytes[local_option::kAgcStatus]);
  DebugLog("#####################################################");
  const int codecs = _SOFT_VE_GetNofCodecs();
  for (int i = 0; i < codecs; ++i) {
    GIPS_CodecInst codec{};
    _SOFT_VE_GetCodec(i, &codec);
  }
  WCHAR version[1024] = {};
  _SOFT_VE_GetVersion(version, 1024);
  char version_ansi[1024] = {};
  // A version text that needs more than 1024 bytes leaves the buffer all zero, so the log line
  // below prints an empty but terminated text.
  WideToAnsi(version, version_ansi, sizeof(version_ansi));
  DebugLog("[CODEC VERSION]: %s ", version_ansi);
  DebugLog("#####################################################");

  m_strTitle = LoadText(114);
  // An empty string 114 leaves the caption of the template in place.
  if (m_strTitle.GetLength() > 0) SetWindowText(m_strTitle);
  CWnd::SetIcon(m_hLargeIcon, TRUE);
  CWnd::SetIcon(m_hLargeIcon, FALSE);
  ResetMenuBar(139);
  if (GetCommandBar() != nullptr) GetCommandBar()->ShowWindow(SW_SHOW);
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) {
    // The display panel of the face (the window's own template places it).
    CString skin_folder;
    skin_folder.Format(u"%S\\skin\\default\\", g_szInstallDir);
    m_ctrlLcd.MoveWindow(10, 12, 208, 73);
    m_ctrlLcd.SetBackColor(RGB(6, 75, 200));
    m_ctrlLcd.SetIconStrip(CString(skin_folder + u"Icons.bmp"));
    m_ctrlLcd.SetBackground(CString(skin_folder + u"LcdBg.bmp"));
  }
  if (m_ctrlSearchList.GetSafeHwnd() != nullptr) {
    m_ctrlSearchList.MoveWindow(10, 15, 210, 34);
    m_ctrlSearchList.ShowWindow(SW_HIDE);
  }
  if (m_ctrlProgKeyList.GetSafeHwnd() != nullptr) {
    // Moved only: its size comes from its picture.
    m_ctrlProgKeyList.SetWindowPos(nullptr, 159, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    CString picture;
    picture.Format(u"%S\\skin\\default\\progkey.bmp", g_szInstallDir);
    m_ctrlProgKeyList.SetBackground(picture);
  }
  ShowWindow(SW_SHOW);
  ShowTrayIcon(TRUE);
  SetLed(FALSE);
  // The hardware keys, handset libraries, slide threads and talking sleep taken from here on are
  // given back in DestroyWindow. A new hold needs its counterpart there.
  TakeHardwareKeys();
  LoadHandsetLibraries();
  if (g_nHandsetModel == kHandsetModelP2080) StartSlideThreads();
  TakeTalkingSleep();

  // Set before RestartService, so that the first answer from the telephone system already has a
  // window to go to.
  m_pUdpSocket->SetReceiver(m_hWnd, WM_KEYSET_FRAME);
  // Only the first byte of each field is tested, and both must be zero for the setup question. A
  // server address starting with 10 and an empty station, for example, goes straight to
  // RestartService.
  if (m_tagRegisterOption.bytes[register_option::kServerAddress] == 0 &&
      m_tagRegisterOption.bytes[register_option::kStation] == 0) {
    if (AfxGetApp() != nullptr) AfxGetApp()->EndWaitCursor();
    ShowLcd(LoadText(183), CString(), CString());
    if (::MessageBoxW(m_hWnd, LoadText(325), m_strTitle, MB_OKCANCEL | MB_ICONINFORMATION) ==
        IDOK) {
      // Posted, so that OnInitDialog returns before the login setup opens.
      PostMessage(WM_LOGIN_SETUP, 0, 0);
    }
  } else {
    if (AfxGetApp() != nullptr) AfxGetApp()->EndWaitCursor();
    RestartService();
  }
  return TRUE;
}

void CSoftphoneDlg::OnCancel() { AskToExit(); }

void CSoftphoneDlg::AskToExit() {
  if (::MessageBoxW(m_hWnd, LoadText(317), m_strTitle, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
    // One quit ends the window's modal loop; start-up then closes the program.
    PostQuitMessage(18);
  }
}

void CSoftphoneDlg::OnOK() {
  // The window stays alive and registered; the tray icon or a second start
  // brings it back.
  KeyBeep();
  ShowWithCommandBar(SW_HIDE);
}

BOOL CSoftphoneDlg::DestroyWindow() {
  // From here on frames are no longer handled: nothing the handlers touch may
  // outlive the voice engine and the handset glue.
  closing_ = true;
  if (m_pUdpSocket != nullptr) m_pUdpSocket->SetReceiver(nullptr, 0);
  pending_frames_.clear();
  // Must come before the link state drops to LINK_OUT_OF_SERVICE and the transport stops below.
  // The two waits in this method dispatch messages, so handlers can still run in between and have
  // to look at closing_.
  if (m_nLinkState == LINK_LOGGED_IN) SendPhoneDB();
  WaitWithMessages(100);
  ShowTrayIcon(FALSE);
  KillTimer(TIMER_LINK_TEST);
  KillTimer(TIMER_ALARM);
  KillTimer(TIMER_CALL_DURATION);
  KillTimer(TIMER_BELL_REPEAT);
  RestoreTalkingSleep();
  StopSlideThreads();
  GiveBackHardwareKeys();
  FreeBrokerLibrary();
  SetVibrator(FALSE);
  PlayWave(0, FALSE, nullptr, FALSE);
  SetSpeakerRoute(FALSE);
  SetLed(FALSE);
  GIPS_StopAudioSend();
  GIPS_StopAudioListen();
  _SOFT_VE_Terminate();
  SetLinkState(LINK_OUT_OF_SERVICE);
  WaitWithMessages(100);
  DebugLog("+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++");
  DebugLog("+++++++++++++++++++++++++    END  SOFTPHOE    +++++++++++++++++++++++++++++++++");
  DebugLog("+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++"
           "\r\n\n\n");
  FreeDexaLibrary();
  if (m_pUdpSocket != nullptr) {
    m_pUdpSocket->Stop();
    m_pUdpSocket->Close();
  }
  // Frames posted before the transport stopped are freed, never handled.
  MSG message{};
  // The range covers exactly two messages because their numbers are adjacent (WM_APP + 0x210 and +
  // 0x211). A new message placed inside it would be taken from the queue here, so its block would
  // need a line of its own. WM_RECV_SMS lies far below and gets its own loop.
  while (PeekMessageW(&message, m_hWnd, WM_KEYSET_FRAME, WM_KEYSET_NOTICE, PM_REMOVE)) {
    if (message.message == WM_KEYSET_FRAME) delete[] reinterpret_cast<BYTE*>(message.lParam);
    if (message.message == WM_KEYSET_NOTICE) delete reinterpret_cast<CString*>(message.lParam);
  }
  while (PeekMessageW(&message, m_hWnd, WM_RECV_SMS, WM_RECV_SMS, PM_REMOVE)) {
    delete[] reinterpret_cast<BYTE*>(message.lParam);
  }
  // Saved after SetSpeakerRoute(FALSE), which stores the route in the local options, so the record
  // on file has the loudspeaker off.
  SaveOptions();
  DestroyKeys();
  if (m_ctrlSearchList.GetSafeHwnd() != nullptr) {
    m_ctrlSearchList.RemoveAll();
    m_ctrlSearchList.ShowWindow(SW_HIDE);
  }
  RestoreBatteryIdleTimeout();
  KillTimer(TIMER_IDLE_RESET);
  KillTimer(TIMER_BATTERY);
  KillTimer(TIMER_WLAN);
  KillTimer(TIMER_REGISTER);
  RemoveNotices();
  if (AfxGetApp() != nullptr) AfxGetApp()->EndWaitCursor();
  // Last, because the timers, the queue and the bubbles above still need the window handle.
  return CSkinDlg::DestroyWindow();
}

// Shows one notice at a time with a single waiting place. If B and then C arrive while A is open,
// C overwrites B, and the loop shows C once A has closed; B is not shown.
void CSoftphoneDlg::ShowNotices(const CString& text) {
  if (notice_open_) {
    // The open notice's modal loop dispatched this one: it waits for that to close.
    waiting_notice_ = text;
    notice_waiting_ = true;
    return;
  }
  notice_open_ = true;
  CString next = text;
  for (;;) {
    ShowPopupMessage(m_hWnd, this, next.GetString(), 2000, 3, 1);
    if (!notice_waiting_ || closing_) break;
    next = waiting_notice_;
    // Cleared before the next popup opens, so that a notice arriving during that popup can claim
    // the waiting place again.
    notice_waiting_ = false;
  }
  notice_waiting_ = false;
  notice_open_ = false;
}

// Handles the window's own messages first, then the registered activation message, then those of
// the handset; what is left goes to the framework.
LRESULT CSoftphoneDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYSET_FRAME:
      OnFrameMessage(wparam, lparam);
      return 0;
    case WM_KEYSET_NOTICE: {
      // Takes ownership before closing_ is tested, so the text is freed even when it is not shown.
      std::unique_ptr<CString> text(reinterpret_cast<CString*>(lparam));
      if (text != nullptr && !closing_) ShowNotices(*text);
      return 0;
    }
    case WM_RECV_SMS:
      return OnRecvSms(wparam, lparam);  // takes the block over
    // Timer messages end here and are not passed to the base class. A timer set on this window
    // therefore needs a case in OnTimerTick.
    case WM_TIMER:
      OnTimerTick(static_cast<UINT_PTR>(wparam));
      return 0;
    case WM_SET_AUDIO_PATH:
      return OnSetAudioPath(wparam, lparam);
    case WM_PAINT:
      return OnPaintMessage(wparam, lparam);
    case WM_KEYSET_SLIDE:
      if (!closing_) OnSlide(wparam != 0 ? TRUE : FALSE);
      return 0;
    default:
      break;
  }
  // A failed registration gives 0, which is also the number of WM_NULL; without the first test
  // such a message would bring the window to the front.
  if (message != 0 && message == m_nActiveMsg) {
    ShowWithCommandBar(SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
    return 0;
  }
  LRESULT handled = 0;
  if (HandleHandsetMessage(message, wparam, lparam, &handled)) return handled;
  return CSkinDlg::WindowProc(message, wparam, lparam);
}

void CSoftphoneDlg::OnTimerTick(UINT_PTR id) {
  switch (id) {
    case TIMER_REGISTER:
      OnRegisterTick();
      break;
    case TIMER_LINK_TEST:
      SendLinkTest();
      break;
    case TIMER_CALL_DURATION:
      OnCallDurationTick();
      break;
    case TIMER_BELL_REPEAT:
      OnBellRepeat();
      break;
    case TIMER_WLAN:
      // Stopped and started again around the reading, so the 3 seconds count from its end and a
      // slow query is not followed at once by the next.
      KillTimer(TIMER_WLAN);
      UpdateWlanLevel();
      SetTimer(TIMER_WLAN, 3000);
      break;
    case TIMER_ALARM:
      OnAlarmTick();
      break;
    case TIMER_OPEN_CONF: {
      // Once: the conference dialog is made and updated on this thread.
      KillTimer(TIMER_OPEN_CONF);
      m_bConference = 1;
      m_bConfOpen = 1;
      DialogLauncher* launcher = Launcher();
      launcher->OnConferenceStatus(this);
      break;
    }
    case TIMER_BATTERY:
      UpdateBattery();
      break;
    case TIMER_CELL_BUSY:
      OnCellBusyTick();
      break;
    case TIMER_IDLE_RESET:
      SystemIdleTimerReset();  // the device stays awake while the phone runs
      break;
    default:
      break;
  }
}

void CSoftphoneDlg::OnFrameMessage(WPARAM wparam, LPARAM lparam) {
  std::unique_ptr<BYTE[]> frame(reinterpret_cast<BYTE*>(lparam));
  // Called ahead of the checks, so that the transport is told about frames that are dropped below
  // as well.
  if (m_pUdpSocket != nullptr) m_pUdpSocket->FrameTaken();
  const int len = static_cast<int>(wparam);
  if (frame == nullptr || closing_ || len <= 0 || len > KEYSET_MAX_DATAGRAM) return;
  if (handling_frame_) {
    // Handlers pause without dispatching posted messages: a frame gets here during
    // a handler only through a loop the handler runs itself. Keep the wire's order.
    if (pending_frames_.size() >= kMaxPendingFrames) {
      DebugLog("Frame dropped: %d frames wait for a handler", static_cast<int>(pending_frames_.size()));
      return;
    }
    // Copied because the posted block is freed when this call returns. At 64 waiting frames the
    // newest is dropped and the older ones keep their places.
    pending_frames_.emplace_back(frame.get(), frame.get() + len);
    return;
  }
  HandleFrame(frame.get(), len);
  YieldToDueTimers();
}

// Example: a frame handled at tick 1000 finds another waiting and starts the count. At 1030 only
// 30 ms have passed and nothing happens; at 1055 the due timers run and the count restarts from
// 1055. An empty queue in between ends the count.
void CSoftphoneDlg::YieldToDueTimers() {
  const DWORD now = GetTickCount();
  if ((GetQueueStatus(QS_POSTMESSAGE) & QS_POSTMESSAGE) == 0) {
    frames_waiting_ = false;
    return;
  }
  if (!frames_waiting_) {
    frames_waiting_ = true;
    frames_waiting_since_ = now;
    return;
  }
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x00000030
  // it gives 64.
  if (now - frames_waiting_since_ < kFrameTimerSliceMs) return;
  // Set before the timers are dispatched, so a frame handled inside a timer's own message loop
  // does not start another round at once.
  frames_waiting_since_ = now;
  // Each due timer comes once: taking it moves its next due time on by its period.
  MSG message;
  // The null window takes the timers of all windows on this thread. The limit of 16 returns
  // control to the frames even if timers keep falling due, and closing_ is tested each time
  // because a timer's handler may close the window.
  for (int i = 0; i < 16 && !closing_ && PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE); ++i) {
    DispatchMessageW(&message);
  }
  // Paint messages come only from an otherwise empty queue; UpdateWindow paints directly, so the
  // face changes even while frames keep coming.
  if (!closing_ && m_hWnd != nullptr) ::UpdateWindow(m_hWnd);
}

void CSoftphoneDlg::Pause(DWORD ms) {
  if (handling_frame_) {
    WaitWithoutInput(ms);
  } else {
    WaitWithMessages(ms);
  }
}

// Parses the frame, then those that arrived meanwhile, oldest first. The flag stays set
// throughout, so a frame arriving while the queue is worked off joins its end and does not
// overtake.
void CSoftphoneDlg::HandleFrame(const BYTE* frame, int len) {
  handling_frame_ = true;
  ParsePacket(frame, len);
  while (!pending_frames_.empty() && !closing_) {
    // Moved out before parsing because DestroyWindow, if reached from a handler, clears
    // pending_frames_ and would free the bytes being read.
    std::vector<BYTE> next = std::move(pending_frames_.front());
    pending_frames_.pop_front();
    ParsePacket(next.data(), static_cast<int>(next.size()));
  }
  handling_frame_ = false;
}
