// CSoftphoneDlg: the keyset window and owner of the keyset client's state: the
// option records, the records the telephone system downloads, the link and call
// state, the display and the UDP transport. Split over:
//   softphone_dlg.cpp           construction, options, opening, closing, timers
//   softphone_dlg_link.cpp      transport, registration, link test, senders
//   softphone_dlg_handlers.cpp  the NORMAL and LARGE message handlers
//   softphone_dlg_calls.cpp     call state, voice streams, the idle screen, records
//   softphone_dlg_keys.cpp      hardware keys, the skin keypad, volume, tray menu
//   softphone_dlg_commands.cpp  menu commands, user messages, dialog launchers
//   softphone_dlg_face.cpp      display texts, notices, ring and tone playback
//   softphone_dlg_handset.cpp   handset libraries, slide events, WLAN and battery
//   softphone_dlg_window.cpp    tray icon, platform settings held while running
//
// Threads: everything here runs on the window thread. The transport's receive
// thread only posts whole frames from the telephone system (WM_KEYSET_FRAME), so
// handlers, timers and painting never race. A handler that waits (Pause) handles
// no input, timer or posted message meanwhile, so no dialog opens inside it and the
// frames that arrive are handled in order after it.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/modules.h"
#include "platform/base/types.h"
#include "platform/window/framework.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/lcd_ctrl.h"
#include "softphone/client/lcd_search_list.h"
#include "softphone/client/prog_key_list.h"
#include "softphone/client/option_records.h"
#include "platform/voice/codec_inst.h"  // calls
#include "softphone/client/call_records.h"  // calls
#include "softphone/client/dialog_launcher.h"  // calls
#include "softphone/client/skin_dlg.h"
#include "softphone/client/wave_player.h"

class CUdpSocket;

// The input method's conversion mode: 0, 1, 3 or 4 (other modes set nothing and
// give 0); 1 when set.
int SetImeMode(int mode);
// TRUE when the two texts differ, compared unit by unit up to their terminators.
BOOL CStringNotEqual(const CString& a, const CString& b);

// Timers of the keyset window.
inline constexpr UINT_PTR TIMER_LINK_TEST = 2258;
inline constexpr UINT_PTR TIMER_REGISTER = 2259;
inline constexpr UINT_PTR TIMER_CALL_DURATION = 2261;
inline constexpr UINT_PTR TIMER_BATTERY = 2262;
inline constexpr UINT_PTR TIMER_OPEN_CONF = 2265;
inline constexpr UINT_PTR TIMER_IDLE_RESET = 2269;
inline constexpr UINT_PTR TIMER_ALARM = 2275;
inline constexpr UINT_PTR TIMER_WLAN = 2276;
// Once, 4000 ms after a cellular call ended a keyset call.
inline constexpr UINT_PTR TIMER_CELL_BUSY = 2272;
// Repeats of a bell or beep count (NORMAL_DGPBRNG, NORMAL_DGPBTON), 200 ms apart.
inline constexpr UINT_PTR TIMER_BELL_REPEAT = 2290;

inline constexpr UINT kRegisterIntervalMs = 5000;
inline constexpr UINT kLinkTestIntervalMs = 5000;
inline constexpr UINT kAlarmIntervalMs = 10000;
inline constexpr int kLinkTestMissLimit = 6;

// Window messages of the keyset window used here.
inline constexpr UINT WM_RECV_SMS = WM_USER + 64;
inline constexpr UINT WM_LOGIN_SETUP = WM_USER + 85;
inline constexpr UINT WM_MENUBAR_A = WM_USER + 90;
inline constexpr UINT WM_MENUBAR_B = WM_USER + 91;
inline constexpr UINT WM_TRAY_NOTIFY = WM_APP + 1;
// Private: a received frame (wParam length, lParam BYTE[] from new[], freed here).
inline constexpr UINT WM_KEYSET_FRAME = WM_APP + 0x210;
// Private: a notice a handler asked for (lParam CString* from new, freed here).
inline constexpr UINT WM_KEYSET_NOTICE = WM_APP + 0x211;

// Link states.
inline constexpr int LINK_OUT_OF_SERVICE = 0;
inline constexpr int LINK_INITIALISING = 1;
inline constexpr int LINK_LOGGED_IN = 2;

// Call states read by this part of the window (the call Part owns the rest).
inline constexpr int CALL_STATE_CONNECT = 0;
inline constexpr int CALL_STATE_IDLE = 1;
inline constexpr int CALL_STATE_FAR_RINGING = 5;
inline constexpr int CALL_STATE_RINGING = 6;
inline constexpr int CALL_STATE_DIALING = 10;

// Record sizes of the downloaded data.
inline constexpr int kPhoneDbSize = 200;
inline constexpr int kProgramMsgCount = 20;
inline constexpr int kProgramMsgSize = 16;
inline constexpr int kConfGroupSize = 300;
inline constexpr int kLcdLineSize = 50;
inline constexpr int kLcdLineUsed = 32;
inline constexpr int kSoftListMax = 10;
inline constexpr int kEnblocSoftListMax = 24;
inline constexpr int kProgKeyCount = 100;
inline constexpr int kIconCount = 32;
inline constexpr int kRecvSmsBlockSize = 170;

// Offsets in PhoneDB.
namespace phone_db {
inline constexpr int kPrivacyPassword = 0;  // 4 bytes
inline constexpr int kLanguage = 4;
inline constexpr int kShowName = 5;
inline constexpr int kAnswerMode = 7;
inline constexpr int kStation = 16;  // 4 bytes BCD
inline constexpr int kDialMode = 22;
inline constexpr int kName = 23;  // 11 bytes
inline constexpr int kNameSize = 11;
inline constexpr int kLock = 34;
inline constexpr int kAbsenceIndex = 35;
inline constexpr int kForwardMode = 36;
inline constexpr int kDurationDisplay = 153;
}  // namespace phone_db

// One programmable key as the window keeps it until the key list widget shows it.
struct ProgKey {
  int id = 0;
  std::string name;
};

class CSoftphoneDlg : public CSkinDlg {
 public:
  explicit CSoftphoneDlg(CWnd* parent = nullptr);
  ~CSoftphoneDlg() override;

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  void OnOK() override;
  // Escape (and a close of the window) asks the exit question, as the menus do.
  void OnCancel() override;
  // The exit question (string 317); OK ends the program with exit code 18.
  void AskToExit();
  INT_PTR DoModal() override;

  // Options.
  void InitMembers();
  void LoadOptions();
  void SaveOptions();
  // Writes both option records to the registry as they stand now. Changes that
  // take effect at once (volumes, silent mode, what a dialog stores before it
  // closes) are written when they are made, so that a killed program keeps them.
  void WriteOptionRecords();
  void SetDefaultOptions();

  // Link (softphone_dlg_link.cpp).
  void ParsePacket(const BYTE* frame, int len);
  BOOL SendSignal(const BYTE* frame, int len);
  BOOL SendMediaPort(const BYTE* frame, int len, const char* ipText, unsigned short port);
  void RestartService();
  void OnRegisterTick();
  void SendWidePhoneStart();
  void SendInitialReq();
  void SendWideRecvSuccess(int code);
  void SendLinkTest();
  BOOL ParseLargeVerCheck(const BYTE* frame, int len);
  void SendPhoneDB();
  void SendWideEventData(BYTE type, BYTE code);
  void SendSoftKey(BYTE code);
  void SendProgKey(BYTE code);
  void SetLinkState(int state);
  void PublishLinkState(int state);
  void SetAbsenceCount(int count);
  void NotifyAbsenceCount(int count);
  static void IpToString(char* out, const BYTE ip[4]);
  static void StringToIp(BYTE ip[4], char* text);

  // Handlers (softphone_dlg_handlers.cpp). Each reads only the len bytes that
  // arrived; a frame shorter than its message's layout is dropped.
  int ParseNormalMsg(const BYTE* frame, int len);
  int ParseLargeMsg(const BYTE* frame, int len);
  void ParseDgpLcd(const BYTE* codes, int len);
  void ParseSpotNews(const BYTE* frame, int len);
  void ParseIdleStatus(const BYTE* frame, int len);
  void ParseDispInfo(const BYTE* frame, int len);
  void FormatIdleDateTime();
  // The name of soft key id (0-255), bounded by its table entry.
  std::string SoftKeyName(int id) const;

  // The display, the indicators and the keys as the widgets will show them. These
  // are the seams to the display panel and the key list.
  void ShowLcd(const CString& line1, const CString& line2, const CString& name);
  // Shows the programmable keys and lamps the window keeps on the key list.
  void ShowProgKeys();
  // The status lines: string 112 with the telephone system's address, the station
  // and the retry count, split at its first comma into the two lines, with text
  // (or string string_id) as the third; flag goes to the display panel.
  void ShowStatusText(UINT string_id, int flag);
  void ShowStatusText(const CString& text, int flag);
  void ShowStatusLine(const CString& text);
  void SetIcon(int index, BOOL on);
  // Sound, LED and vibration seams (the handset glue owns the devices).
  void PlayWave(int volume, BOOL loop, const char* path, BOOL routeAudio);
  void PlayWaveFileOneTime(int volume, const char* path);
  void PlaySoundFile(const char* fileName);
  // P2080: LED 1 blinks while on; the other models have no notification LED.
  void SetLed(BOOL on);
  // The model's vibrator LED: long or short pattern (P2080), one pattern otherwise.
  void SetVibrator(BOOL on, BOOL shortPattern = FALSE);
  // Loudspeaker route (on 0 or 1) by model, stored in LocalOption byte 37; 0, or -1
  // for another value of on or another model.
  int SetSpeakerRoute(int on);
  // Posts a received-message block (new[] of 170 bytes, taken over) with
  // WM_RECV_SMS, whose handler flags and shows it and frees the block; it is freed
  // here when the post fails. A short message is in the store before (its frame's
  // handler stores it): at most kMaxReceivedMessagesWaiting wait to be shown, and a
  // block beyond is freed with a log line, its message stored but not shown.
  void PostReceivedMessage(WPARAM kind, BYTE* block);
  static constexpr int kMaxReceivedMessagesWaiting = 32;
  int received_messages_waiting_ = 0;  // window thread
  // The received-message dialog shows one message at a time: a message arriving
  // while it is open (its modal loop handles the queue) waits, a newer one
  // replaces the waiting one, and the dialog shows it once closed. Every message
  // is in the store before; nesting a dialog per message would grow without bound.
  struct ShownMessage {
    std::string text, station, sender, time;
  };
  bool received_dialog_open_ = false;
  bool received_waiting_ = false;
  ShownMessage waiting_received_;
  // A timed notice, shown by the window thread after the current handler.
  // One notice is shown at a time: a notice asked for while one is open waits, and
  // a newer one replaces a waiting one.
  void PostNotice(const CString& text);
  // The speaker slider shows volume (0-255).
  void ShowVolumeOnSlider(int volume);
  // Hides the display's search list (the widget, not only the flag).
  void HideSearchList();
  // The registered contacts notification: the contact of object id oid is offered
  // for dialling (WM_CONTACT_SELECTED); nothing when the contacts cannot be read.
  void OnContactsNotification(int count, long oid);

  // Call-state handlers (softphone_dlg_calls.cpp).
  void ParseCallResp(const BYTE* frame, int len);
  void ParseCallStatus(const BYTE* frame, int len);
  void ParseCallNumber(const BYTE* frame, int len);
  void ParseDialNumber(const BYTE* frame, int len);
  // The number (offset 16, 8 BCD bytes) and call type (offset 40) of a call-number
  // frame into the dial buffer; false, counting a short frame, when len < 41.
  // REQUIRES: number holds 17 bytes; it receives the number as sent.
  bool TakeCallNumber(const BYTE* frame, int len, char* number);
  void ParseAudioCtrl(const BYTE* frame, int len);

  // ---- Handset glue (softphone_dlg_handset.cpp). Window thread. ----
  static constexpr int kP2040MessageCount = 8;
  static constexpr int kDexaEntryCount = 11;
  static constexpr DWORD kBubbleIncomingCall = 4711;
  static constexpr DWORD kBubbleLowBattery = 4712;
  static constexpr DWORD kBubbleWeakWlan = 4713;
  // Registers the contacts notification and the P2040's eight messages.
  void RegisterHandsetMessages();
  // The registered messages of the handset; TRUE with *result when the message is
  // done, FALSE to pass it on to the framework.
  BOOL HandleHandsetMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // "Norvik Call State Notification": 0/1 idle, 2 ringing, 3 talking.
  void OnCellularCallState(int state);
  // index: the P2040 message in registration order.
  BOOL OnP2040Event(int index, LRESULT* result);
  // Pandrel on CE 5 with a P2040 or P6060, Gessaly on a P6060. At shutdown Pandrel
  // goes first; Gessaly stays until the sounds, the loudspeaker path and the voice
  // engine, which reach the P6060's devices through it, are off.
  void LoadHandsetLibraries();
  void LoadBrokerLibrary();
  void FreeBrokerLibrary();
  void LoadDexaLibrary();
  void FreeDexaLibrary();
  // The level, or -1 when the driver refuses or the model has no driver gain.
  int SetDriverGain(int level);
  int GetDriverGain();
  LRESULT OnSetAudioPath(WPARAM wparam, LPARAM lparam);
  void UpdateBattery();
  void ShowLowBatteryNotice();
  // The WLAN (or WiBro) level shown, 0 to 6.
  int UpdateWlanLevel();
  void ShowWlanNotice();
  // kind: the kind of number FindByNum found (0-3); bubble 4711.
  void ShowIncomingCallNotice(const WCHAR* number, const WCHAR* name, int kind);
  void PlayAlertSound(const char* path);
  // WIDE_PROGRAM_BUSY: the busy flag (0 or 1) at byte 12 of a 14-byte frame.
  void SendWideProgramBusy(BYTE busy);
  void OnCellBusyTick();
  void KillCellBusyTimer();
  void EndKeysetCallForCellular();
  // P2080: two threads wait on the auto-reset events "Evt_SlideOpen" and
  // "Evt_SlideClose" and hand each wake to the window thread (WM_KEYSET_SLIDE), where
  // OnSlide answers or hangs up. Stop clears the flags, pulses the events, closes
  // them and joins both threads.
  void StartSlideThreads();
  void StopSlideThreads();
  void OnSlide(BOOL open);
  // Closes the conference dialog when it is open (as its cancel button does).
  BOOL CancelOpenConference();
  BOOL SlideThreadRunning(int index) const { return slide_threads_[index].joinable(); }
  // The kind of number FindByNum found for the caller (0-3; 4 unknown).
  int m_nCallerKind = 4;
  // Removes the three bubbles (shutdown).
  void RemoveNotices();
  // The SSID of the WLAN adapter (binding, then SSID query); empty when either
  // query fails.
  CString GetWlanSsid();
  // The three display texts and the alert flag, as the display panel takes them.
  void SetLcdLines(const CString& line1, const CString& line2, const CString& name, BYTE flag);
  // Removes the incoming-call bubble (4711).
  void RemoveIncomingCallNotice();

  UINT m_nContactsMsg = 0;
  UINT m_nP2040Msg[kP2040MessageCount] = {};
  int m_nCellCallState = 1;     // 1 idle, 2 ringing, 0 talking, 3 other
  BOOL m_bCellCallActive = FALSE;
  int m_nP2040CellState = 3;    // 0 incoming, 1 calling, 2 talking, 3 disconnected
  DWORD m_dwTalkingSleepCopy = 0;
  HANDLE m_hSlideEvents[2] = {nullptr, nullptr};
  HMODULE m_hBrokerModule = nullptr;
  HMODULE m_hDexaModule = nullptr;
  FARPROC m_pfnDexa[kDexaEntryCount] = {};
  int m_nBatteryIcon = 0;
  int m_nWlanLevel = 0;
  // Poll state: live as long as the window (one window per process).
  int m_nWlanLastReading = 0;
  int m_nWlanPollTick = 0;
  int m_nBatteryLowTicks = 0;

  // Records and state (window thread).
  RegisterOption m_tagRegisterOption{};
  LocalOption m_tagLocalOption{};
  BYTE m_tagPhoneDB[kPhoneDbSize] = {};
  BYTE m_tagProgramMsg[kProgramMsgCount][kProgramMsgSize] = {};
  BYTE m_tagConfGroup[kConfGroupSize] = {};
  BYTE m_tagSoftKey[SOFT_KEY_COUNT][SOFT_KEY_ENTRY_SIZE] = {};
  int m_nSoftListCount = 0;
  int m_nSoftList[kSoftListMax] = {};
  signed char m_nEnblocSoftCount = 0;
  BYTE m_byEnblocSoftList[kEnblocSoftListMax] = {};
  std::vector<BYTE> m_lastAudioCtrl;
  BYTE m_byConfStatus[50] = {};
  BYTE m_byOnOffDisp[160] = {};
  BYTE m_byTextMsg[160] = {};
  BYTE m_byExecBlock[128] = {};
  int m_nTickerFlag = 0;
  int m_nDndFlag = 0;
  CUdpSocket* m_pUdpSocket = nullptr;
  int m_nLinkState = LINK_OUT_OF_SERVICE;
  int m_nRetryCount = 0;
  int m_nLinkTestMiss = 0;
  int m_nLinkTestTick = 0;
  BYTE m_bOutOfServiceNotice = 1;
  int m_nCountryLang = 0;
  int m_nVersionResult = 0;
  char m_szSystemStation[9] = {};
  CString m_strLocalIp;
  char m_szGateway[30] = {};
  char m_szLocalIp[30] = {};
  BYTE m_byMac[6] = {};
  char m_szStation[9] = {};
  int m_nCallState = CALL_STATE_IDLE;
  int m_bCallWindow = 0;
  int m_nRingId = 0;
  int m_bConference = 0;
  int m_bConfOpen = 0;
  char m_szDialNumber[41] = {};
  int m_nDialLen = 0;
  int m_nCallDuration = 0;
  char m_szLcdLine1[kLcdLineSize] = {};
  char m_szLcdLine2[kLcdLineSize] = {};
  int m_nLcdCursor = 0;
  int m_nLcdLine = 0;  // 0 first line, 1 second
  CString m_strName;          // station name of the phone data base
  CString m_strCallerName;    // caller's name of the current call
  CString m_strDateText;
  CString m_strTimeText;
  BYTE m_bListening = 0;
  BYTE m_bSending = 0;
  int m_nCodecIndex = 9;
  int m_nFrameLength = 20;
  int m_nAbsenceCount = 0;
  int m_nAlarmTick = 0;
  HMODULE m_hResModule = nullptr;
  CString m_strTitle;
  UINT m_nStatusMsg = 0;
  UINT m_nAbsenceMsg = 0;
  UINT m_nCallStateMsg = 0;
  UINT m_nActiveMsg = 0;

  // The display panel (control 1002 of the window's template).
  CLcdCtrl m_ctrlLcd;
  CLcdSearchList m_ctrlSearchList;
  CProgKeyList m_ctrlProgKeyList;
  // The name line last handed to the display panel (the duration tick shows it
  // again), and the programmable keys and lamps the key list shows.
  CString m_strShownName;
  std::vector<ProgKey> m_progKeys;
  BYTE m_byLamps[kProgKeyCount] = {};
  // The window's ring and tone player (PlayWave).
  CWavePlayer m_wavePlayer;

  // ---- Calls, keys and commands: softphone_dlg_calls.cpp, softphone_dlg_keys.cpp,
  // softphone_dlg_commands.cpp. Window thread, as everything here. ----
  // Names of the call states (0-11) and call responses (0-9); nullptr outside.
  static const char* CallStateName(int state);
  static const char* CallResponseName(int response);
  void ShowIdleScreen();
  // The idle layout's second line (station name or missed calls); empty: none.
  void SetIdleSubLine(const CString& second_line);
  // Fills *out from the engine's codec named for index (0-9); the packet size is
  // recomputed from the frame length either way. FALSE when no codec has the name.
  BOOL SelectCodec(GIPS_CodecInst* out, int index);
  int GetFrameMs() const { return m_nFrameLength; }
  void SetFrameMs(int ms) { m_nFrameLength = ms; }
  void GIPS_StartAudioListen();
  void GIPS_StopAudioListen();
  void GIPS_StartAudioSend(int port, CString ipText);
  void GIPS_StopAudioSend();
  void CDMAEvtReOpenRTPStart();
  void KeyBeep();
  void SaveCallLog();
  // block: the 170-byte message block (sender 0, text 24, station 152).
  void SaveSmsLog(BOOL sent, const BYTE* block);
  void BringToFront();
  // The contact name of a number; empty until a contacts store plugs in.
  virtual CString FindByNum(const char* number);
  // Where records go; the window keeps them in memory (m_memoryCallLog,
  // m_memoryMsgLog) until a store is set. The sink must outlive the window.
  void SetCallLogSink(CallLogSink* sink) { call_log_sink_ = sink; }
  void SetMsgLogSink(MsgLogSink* sink) { msg_log_sink_ = sink; }
  // The secondary dialogs and the Contacts application; the default opens nothing.
  void SetDialogLauncher(DialogLauncher* launcher) { launcher_ = launcher; }
  // The launcher set, else the default one that opens nothing.
  DialogLauncher* Launcher() { return launcher_ != nullptr ? launcher_ : &default_launcher_; }
  void SendDigitStr(BYTE callType);
  // WIDE_CONF_TRANS: hands the conference over to the party whose BCD number
  // starts at `number` (its first four bytes go out).
  void SendConfTrans(const BYTE* number);
  // WIDE_SMS_SEND: the number as BCD and the text in its 80-byte field, cut at a
  // whole character.
  void SendSmsSend(const char* number, const char* text);
  void SendConferenceSet(const BYTE* set);
  void SendConferenceDial();
  void SendConfAdd(int party, const BYTE* block);
  void SendConfDelete(int party);

  // Keys (softphone_dlg_keys.cpp).
  BOOL PreTranslateMessage(MSG* message) override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnDestroy();
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnCancelMode();
  // Unread messages of the message store (the memory log counts kind '0').
  int GetUnreadCount();
  void ShowUnreadIndicator();
  void ClearMsgIcon();
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu);
  LRESULT SkinBtnClick(WPARAM wparam, LPARAM lparam);
  void OnDigitKey(int code);
  void OnClearKey();
  void OnEndKey();
  void OnTalkKey();
  void OnConfKey();
  void DialBufferKey(int key);
  // volume 0-255 is applied (and stored unless 0); -1 re-applies the stored one.
  void SetVolume(int volume);
  // One volume key's step (kVolumeStep) up or down from the slider's volume, kept in 0..255.
  void StepVolume(bool up);
  int CheckPrivacyPassword();
  void ResetMissedCalls();
  void SetSilentMode(BOOL on);
  void OnCallDurationTick();
  void OnAlarmTick();
  void OnSoftMenuClick(int id);
  void OnProgMenuClick(int value);
  LRESULT OnSoftMenuMessage(WPARAM wparam, LPARAM lparam);
  LRESULT OnProgMenuMessage(WPARAM wparam, LPARAM lparam);
  void SetMenuBar(BOOL withSoftKeys);
  LRESULT OnMenuBarA(WPARAM wparam, LPARAM lparam);
  LRESULT OnMenuBarB(WPARAM wparam, LPARAM lparam);
  LRESULT OnTrayNotify(WPARAM wparam, LPARAM lparam);
  // The soft menu (command 32791): one item per soft-list entry, at the last tap.
  void OnSoftMenu();

  // Commands and window messages (softphone_dlg_commands.cpp).
  void OnToolCommand(UINT id);
  BOOL PrivacyGate();
  void OpenSettings(int page);
  void OnVolumeDialog();
  void ShowLastCallList();
  // A call log's answer: 1 dials number, 2 puts it into the dial buffer for editing;
  // caller names the command in the log line.
  void TakeCallLogChoice(int result, const std::string& number, int call_type, const char* caller);
  void StartContactsApp();
  void OnUpdateSilentMenu(HMENU menu);
  LRESULT OnRecvSms(WPARAM wparam, LPARAM lparam);
  LRESULT OnSmsSend(WPARAM wparam, LPARAM lparam);
  LRESULT OnMsgDrag(WPARAM wparam, LPARAM lparam);
  LRESULT OnLcdSearchDrag(WPARAM wparam, LPARAM lparam);
  LRESULT OnContactSelected(WPARAM wparam, LPARAM lparam);
  LRESULT OnConfSave(WPARAM wparam, LPARAM lparam);
  LRESULT OnConfDial(WPARAM wparam, LPARAM lparam);
  LRESULT OnConfParty(WPARAM wparam, LPARAM lparam);
  LRESULT OnOptionsChanged(WPARAM wparam, LPARAM lparam);
  LRESULT OnHideSearchList(WPARAM wparam, LPARAM lparam);
  LRESULT OnLoginSetup(WPARAM wparam, LPARAM lparam);
  LRESULT OnExecText(WPARAM wparam, LPARAM lparam);
  LRESULT OnReserved55(WPARAM wparam, LPARAM lparam);
  // WM_EXEC_SEND (lParam: station text of up to 20 bytes, state at 20, texts of 16
  // bytes at 21 and 37), WM_TEXT_SEND (wParam station text, lParam message number),
  // WM_TEXT_SAVE (lParam ten 16-byte texts). Station texts are cut to 8 digits.
  LRESULT OnExecSend(WPARAM wparam, LPARAM lparam);
  LRESULT OnTextSend(WPARAM wparam, LPARAM lparam);
  LRESULT OnTextSave(WPARAM wparam, LPARAM lparam);
  // WIDE_TEXT_MSG (22), WIDE_TEXT_SEND (23), WIDE_EXEC_STATE (34), WIDE_EXEC_DATA (35).
  // REQUIRES: texts holds 160 bytes, first and second 16 each.
  void SendTextMsgSave(const BYTE* texts);
  void SendTextMsg(const char* station, BYTE number);
  void SendExecSecrState(const char* station, BYTE state);
  void SendExecSecrData(const char* station, const BYTE* first, const BYTE* second);
  LRESULT OnSliderValue(WPARAM wparam, LPARAM lparam);
  // Parses "a.b.c.d" with each part 0-255; FALSE (and *ip untouched) otherwise.
  static BOOL ParseLoginAddress(const char* text, BYTE ip[4]);

  int m_nCallResp = -1;
  int m_nCallKind = 1;         // 0 received, 1 dialled, 2 missed
  int m_nCallRecordState = 0;  // 0 none, 1 connected, 2 response, 3 rang
  SYSTEMTIME m_callStartTime{};
  DWORD m_callStartTick = 0;     // monotonic tick of the connect
  DWORD m_durationStartTick = 0;  // monotonic tick of NORMAL_DURATION start
  BYTE m_byCallType = 0;
  BYTE m_bMicMuted = 0;
  DWORD m_dwSavedInitVol = 0;
  DWORD m_dwSavedRinger = 0;
  BOOL m_bKeysTaken = FALSE;
  BOOL m_bSearchListShown = FALSE;
  char m_szExecText[256] = {};
  MemoryCallLog m_memoryCallLog;
  MemoryMsgLog m_memoryMsgLog;

  // ---- The window's hold on the platform (softphone_dlg_window.cpp). ----
  // Large icon 1129 (the resource library's, else the program's) and the program's
  // 16 x 16 icon 1129; shared handles.
  void LoadWindowIcons();
  // Saves the battery idle time-out and sets it to 0; the restore puts it back.
  void TakeBatteryIdleTimeout();
  void RestoreBatteryIdleTimeout();
  // The platform's talking-sleep time-out ("Timeout" under HKEY_LOCAL_MACHINE
  // "SOFTWARE\Halden\TalkingSleep", on the P2080 "...\RadioControl\TalkingSleep");
  // 0 when missing, and 0 without effect on models other than the three handsets.
  DWORD GetTalkingSleep();
  BOOL SetTalkingSleep(DWORD value);
  // Remembers the talking sleep and sets it to -1 unless it is 0 or -1 already; the
  // restore writes the remembered value back while it is still -1.
  void TakeTalkingSleep();
  void RestoreTalkingSleep();
  // Tray icon 1129 with WM_TRAY_NOTIFY and "QX Softphone" (after 500 ms of messages),
  // or its removal.
  void ShowTrayIcon(BOOL add);
  // The program's path (512 characters) and its file and product versions packed
  // a.b.c.d -> ((a*10+b)*10+c)*10+d; FALSE without a version resource.
  BOOL GetVersionInfo(DWORD* fileVersion, DWORD* productVersion, WCHAR* pathOut);
  // One hold on the hardware keys for the window (the keys-taken flag follows).
  void TakeHardwareKeys();
  void GiveBackHardwareKeys();
  // WM_PAINT: re-takes the keys, numeric input, then the face (or an empty paint
  // while disabled).
  LRESULT OnPaintMessage(WPARAM wparam, LPARAM lparam);
  HICON m_hLargeIcon = nullptr;
  HICON m_hSmallIcon = nullptr;
  DWORD m_dwSavedBatteryTimeout = 0;
  DECLARE_MESSAGE_MAP()

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnTimerTick(UINT_PTR id);
  void OnFrameMessage(WPARAM wparam, LPARAM lparam);
  void HandleFrame(const BYTE* frame, int len);
  // Timers come only when no posted message waits, so frames arriving faster than
  // they are handled would hold every timer (the link test, the registration tick)
  // back for as long as they come. After each frame: when frames have waited
  // without a break for kFrameTimerSliceMs, the thread's due timers run and the
  // window paints before the next frame.
  void YieldToDueTimers();
  static constexpr DWORD kFrameTimerSliceMs = 50;
  // Waits ms milliseconds. Inside a frame handler only sent messages are handled
  // meanwhile (WaitWithoutInput): nothing can open a dialog whose modal loop would
  // hold the later frames back. Elsewhere the thread's messages are dispatched.
  void Pause(DWORD ms);
  void OnBellRepeat();
  void StartBellRepeat(const char* file, int count);

 private:
  std::string SystemAddressText() const;
  void SendFrame(const BYTE* frame, int len);

  void SlideThreadMain(int index);
  std::thread slide_threads_[2];
  std::atomic<bool> slide_run_[2] = {false, false};
  bool handling_frame_ = false;
  bool frames_waiting_ = false;  // posted messages have waited since frames_waiting_since_
  DWORD frames_waiting_since_ = 0;
  unsigned register_ticks_ = 0;  // registration ticks begun, nested ones counted too
  bool notice_open_ = false;
  bool notice_waiting_ = false;
  CString waiting_notice_;
  void ShowNotices(const CString& text);
  bool closing_ = false;
  static constexpr size_t kMaxPendingFrames = 64;
  std::deque<std::vector<BYTE>> pending_frames_;  // at most kMaxPendingFrames
  std::string bell_file_;
  int bell_remaining_ = 0;
  DWORD saved_talking_sleep_ = 0;
  bool battery_timeout_taken_ = false;
  bool window_keys_held_ = false;
  // Calls, keys and commands.
  void RestoreRingVolumes();
  void OnKeyUpAction(UINT nChar, UINT nFlags);
  void ApplyWaveOutVolume(int volume);
  CallLogSink* call_log_sink_ = nullptr;
  MsgLogSink* msg_log_sink_ = nullptr;
  DialogLauncher* launcher_ = nullptr;
  DialogLauncher default_launcher_;
  std::unique_ptr<CMenu> soft_menu_;
  // Empties the command bar and fills it with menu bar 164 and `toolbar`.
  void ResetMenuBar(UINT toolbar);
  // Shows or hides the window together with its command bar (SW_SHOW / SW_HIDE).
  void ShowWithCommandBar(int show_command);
  // A soft-menu change leaves the bar hidden while the window is hidden or disabled.
  void HideCommandBarWhenInactive();
};

// Calls, keys and commands: window messages and commands.
inline constexpr UINT WM_RESERVED_55 = WM_USER + 55;
inline constexpr UINT WM_EXEC_TEXT = WM_USER + 60;
inline constexpr UINT WM_EXEC_SEND = WM_USER + 61;
inline constexpr UINT WM_TEXT_SEND = WM_USER + 62;
inline constexpr UINT WM_TEXT_SAVE = WM_USER + 63;
inline constexpr UINT WM_SET_AUDIO_PATH = WM_USER + 70;
inline constexpr UINT WM_CONF_SAVE = WM_USER + 72;
inline constexpr UINT WM_CONF_DIAL = WM_USER + 73;
inline constexpr UINT WM_CONF_PARTY = WM_USER + 75;
inline constexpr UINT WM_OPTIONS_CHANGED = WM_USER + 81;
inline constexpr UINT WM_HIDE_SEARCH_LIST = WM_USER + 83;
inline constexpr UINT WM_SOFT_MENU_CLICK = WM_USER + 288;
inline constexpr UINT WM_CONTACT_SELECTED = WM_USER + 501;
inline constexpr UINT WM_MSG_DRAG = WM_USER + 502;
inline constexpr UINT WM_SMS_SEND = WM_USER + 503;
inline constexpr UINT kCommandSilentOff = 27000;
inline constexpr UINT kCommandSilentOn = 27001;
inline constexpr UINT kCommandSoftKeyFirst = 27000;
inline constexpr UINT kCommandSoftKeyLast = 27255;
// Silent mode from Shift+8: ids of their own, so no soft key goes out with them.
inline constexpr UINT kCommandShiftSilentOff = 27300;
inline constexpr UINT kCommandShiftSilentOn = 27301;

// Private: a slide event woke a slide thread (wParam 1 open, 0 close).
inline constexpr UINT WM_KEYSET_SLIDE = WM_APP + 0x213;
