// The keyset window's handset side: registered messages of the handset's phone
// software and of the P2040's notification broker, the handset libraries, audio
// route and driver gain, battery and WLAN indicators with their notices, the
// incoming-call notice, LED and vibrator. Window thread.
#include <cstring>
#include <string>

#include "platform/audio/wave_out.h"
#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/modules.h"
#include "platform/base/sync.h"
#include "platform/base/waitable.h"
#include "platform/base/handles.h"
#include "platform/devices/power_led.h"
#include "platform/shell/shell.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "common/wlan/wlan_driver.h"

namespace {

constexpr int kPlatformCe5 = 2;
constexpr int kCellAlarmCallStateError = 7;

// The program's notification class.
constexpr CLSID kNotifyClsid = {0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB8}};

constexpr UINT kDriverP2040CellIncoming = 1034;
constexpr UINT kDriverP2080Speaker = 1037;
constexpr UINT kDriverP2080Gain = 1044;
constexpr UINT kDriverP2040Gain = 1057;
constexpr UINT kDriverP2040Speaker = 1060;

// The order is fixed by position: LoadDexaLibrary stores the address of name i in m_pfnDexa[i],
// and the index constants below (0, 1 and 5) pick entries out of that table. Inserting a name in
// the middle would shift every later slot.
const char16_t* const kDexaEntryNames[CSoftphoneDlg::kDexaEntryCount] = {
    u"DexaGetWiBroPowerStatus", u"DexaGetWiBroRSSILevel", u"DexaSetAudioBTSpkGain",
    u"DexaSetAudioBTMicGain",   u"DexaSetAudioMicGain",   u"DexaSetAudioOutputPath",
    u"DexaGetAudioOutputPath",  u"DexaSetVoiceVolume",    u"DexaSetSystemVolume",
    u"DexaGetVoiceVolume",      u"DexaGetSystemVolume"};
constexpr int kDexaGetWiBroPowerStatus = 0;
constexpr int kDexaGetWiBroRssiLevel = 1;
constexpr int kDexaSetAudioOutputPath = 5;

using DexaNoArgs = int (*)();
using DexaSetPath = int (*)(int);

// Index 0 is English and 1 is Korean, as LanguageIndex answers. Both texts take the title first
// and then the percentage, so a translation must keep that order. The shell turns a button named
// cmd:n into a WM_COMMAND with id n for the sink window.
const char* const kLowBatteryHtml[2] = {
    "<html><body><form method=\"POST\" action=><p><font color=\"#FF0000\" ><b>%s</b></font><br><br>"
    "Battery is low<font color=\"#FF0000\">[remain : <b>%d %%</b> ]</font><br>"
    "Please, Run Softphone after change the battery.</p><p align=right>"
    "<input type=button name='cmd:14' value=' Exit '>"
    "<input type=button name='cmd:8' value=' Close '></p></body></html>",
    "<html><body><form method=\"POST\" action=><p><font color=\"#FF0000\" ><b>%s</b></font><br><br>"
    "단말기의 배터리 잔량이 얼마 남지 않았습니다.<font color=\"#FF0000\">[잔량: <b>%d %%</b> ]</font><br>"
    "배터리 교체 후 Softphone 프로그램을 사용하시기 바랍니다.</p><p align=right>"
    "<input type=button name='cmd:14' value=' 종료 '>"
    "<input type=button name='cmd:8' value=' 닫기 '></p></body></html>"};

const char* const kWeakWlanHtml[2] = {
    "<html><body><form method=\"POST\" action=><p align=center><font color=\"#FF0000\" ><b>%s</b>"
    "</font></p><br><font color=\"#0000F0\">Wireless LAN signal strength is very weak."
    "Please, move to a position where signal strength is stronger.</font><br><br>"
    "<p align=center><input type=button name='cmd:16' value=' OK '></p></body></html>",
    "<html><body><form method=\"POST\" action=><p align=center><font color=\"#FF0000\" ><b>%s</b>"
    "</font></p><br><font color=\"#0000F0\">무선랜 신호 세기가 너무 낮아 접속이 불안정합니다."
    "신호세기가 양호한 곳으로 이동하시길 바랍니다.</font><br><br>"
    "<p align=center><input type=button name='cmd:16' value=' 확인 '></p></body></html>"};

// The three %s are the number, the caller's name and the kind text, in that order in both
// languages.
const char* const kIncomingHtml[2] = {
    "<html><body bgcolor=\"#DEFAFE\"><form method=\"POST\" action=><p><p align=center>"
    "Incoming Voip call....</p><font color=\"#0000FF\" size=\"5\"><b>%s</b></font><br>"
    "<font color=\"#008040\"><b>%s</b></font><font color=\"#408080\">&nbsp;&nbsp;&nbsp;%s</font></p>"
    "<br><p align=right><input type=button name='cmd:13' value=' Call '>"
    "<input type=button name='cmd:8' value=' Close '></p></body></html>",
    "<html><body bgcolor=\"#DEFAFE\"><form method=\"POST\" action=><p><p align=center>"
    "전화가 수신되었습니다.</p><font color=\"#0000FF\" size=\"5\"><b>%s</b></font><br>"
    "<font color=\"#008040\"><b>%s</b></font><font color=\"#408080\">&nbsp;&nbsp;&nbsp;%s</font></p>"
    "<br><p align=right><input type=button name='cmd:13' value=' 응답 '>"
    "<input type=button name='cmd:8' value=' 닫기 '></p></body></html>"};


// Shows bubble id with the HTML body; flags 2 critical.
void AddBubble(HWND sink, DWORD id, DWORD seconds, DWORD flags, const CString& html,
               const CString& title) {
  SHNOTIFICATIONDATA data{};
  data.cbStruct = sizeof(data);
  data.dwID = id;
  data.npPriority = SHNP_INFORM;
  data.csDuration = seconds;
  data.grfFlags = flags;
  // The class id and the bubble id together identify a notification, so RemoveBubble finds it only
  // because both use kNotifyClsid.
  data.clsid = kNotifyClsid;
  data.hwndSink = sink;
  data.pszHTML = html.GetString();
  data.pszTitle = title.GetString();
  SHNotificationAdd(&data);
}

void RemoveBubble(DWORD id) { SHNotificationRemove(&kNotifyClsid, id); }

// The bubbles speak the interface's language: 1 Korean, 0 English. Only the Korean
// resource library is delivered, so the language byte alone may name a library that
// is not the one loaded.
int LanguageIndex(HMODULE resources) {
  return ResourceLibraryLanguage(resources) == kLanguageKorean ? 1 : 0;
}

SYSTEM_POWER_STATUS_EX2 ReadPower() {
  SYSTEM_POWER_STATUS_EX2 power{};
  // TRUE asks for fresh values from the battery driver instead of the system's cached ones.
  GetSystemPowerStatusEx2(&power, sizeof(power), TRUE);
  return power;
}

}  // namespace


void CSoftphoneDlg::RegisterHandsetMessages() {
  static const char16_t* const kNames[kP2040MessageCount] = {
      u"P2040_EVT_SLIDING_UP_STATE",    u"P2040_EVT_SLIDING_DOWN_STATE",
      u"P2040_EVT_SLIDING_UP_INIT",     u"P2040_EVT_SLIDING_DOWN_INIT",
      u"P2040_EVT_CDMA_INCOMING_STATE", u"P2040_EVT_CDMA_CALLING_STATE",
      u"P2040_EVT_CDMA_TALKING_STATE",  u"P2040_EVT_CDMA_DISCONNECT_STATE"};
  // A registered message has no fixed number, it is the same for every program that registers the
  // same string. The array index is what OnP2040Event switches on, so the names must keep their
  // order.
  for (int i = 0; i < kP2040MessageCount; ++i) m_nP2040Msg[i] = RegisterWindowMessageW(kNames[i]);
  m_nContactsMsg = RegisterWindowMessageW(u"QX Softphone Contacts Notification");
}

BOOL CSoftphoneDlg::HandleHandsetMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                         LRESULT* result) {
  // RegisterWindowMessageW answers 0 when it fails. Without this test a WM_NULL would match such
  // an unregistered slot and be taken for a handset event.
  if (message == 0) return FALSE;
  if (message == m_nContactsMsg) {
    // Integers only: the count of object ids and the first one.
    OnContactsNotification(static_cast<int>(wparam), static_cast<long>(lparam));
    *result = 0;
    return TRUE;
  }
  // This message carries the state in lparam, unlike the broker's messages, whose state is told by
  // which message arrived.
  if (message == m_nCallStateMsg) {
    OnCellularCallState(static_cast<int>(lparam));
    return FALSE;  // the framework's procedure sees it too
  }
  for (int i = 0; i < kP2040MessageCount; ++i) {
    if (message != m_nP2040Msg[i]) continue;
    return OnP2040Event(i, result);
  }
  return FALSE;
}

// Translates the phone software's call state into m_nCellCallState: states 0 and 1 give 1 (free),
// 2 gives 2 (incoming), 3 gives 0 (connected) and others give 3. m_bCellCallActive changes only on
// free and connected, so an incoming call leaves it as it was.
void CSoftphoneDlg::OnCellularCallState(int state) {
  m_dwTalkingSleepCopy = GetTalkingSleep();
  switch (state) {
    case 0:
    case 1:
      DebugLog("+++++++++++[CDMA] 음성호 가능한 상태");
      m_nCellCallState = 1;
      m_bCellCallActive = 0;
      // The busy report is withdrawn only while the keyset is idle too. The pending timer goes
      // first, or a late tick could still act on a cellular call that has ended.
      if (m_nCallState == CALL_STATE_IDLE) {
        KillCellBusyTimer();
        SendWideProgramBusy(0);
      } else if (m_nCallState == CALL_STATE_CONNECT) {
        CDMAEvtReOpenRTPStart();
      }
      break;
    case 2: {
      DebugLog("+++++++++++[CDMA] 음성호 수신중 상태");
      m_nCellCallState = 2;
      if (m_nCallState == CALL_STATE_CONNECT) CDMAEvtReOpenRTPStart();
      // The alarm tone tells a user already busy on the keyset that a cellular call arrives. A
      // connected call uses the speaker volume byte, while dialing and the error state use the
      // handset volume byte.
      if (m_nCallState == CALL_STATE_CONNECT || m_nCallState == CALL_STATE_DIALING ||
          m_nCallState == kCellAlarmCallStateError) {
        const int volume = m_tagLocalOption.bytes[m_nCallState == CALL_STATE_CONNECT
                                                      ? local_option::kSpeakerVolume
                                                      : local_option::kHandsetVolume];
        const std::string path =
            platform::FormatNarrowString("%s\\sound\\cdmaAlarm.wav", g_szInstallDir);
        Pause(1000);
        PlayWaveFileOneTime(volume, path.c_str());
      }
      break;
    }
    case 3:
      DebugLog("+++++++++++[CDMA] 음성호 연결중 상태");
      m_nCellCallState = 0;
      m_bCellCallActive = 1;
      EndKeysetCallForCellular();
      break;
    default:
      DebugLog("+++++++++++[CDMA] 음성호 알수 없는 상태");
      m_nCellCallState = 3;
      break;
  }
}

// Numbers follow the name table in RegisterHandsetMessages. TRUE means the event was consumed and
// *result is set; FALSE lets the message go on to the framework, even where the event was acted
// on.
BOOL CSoftphoneDlg::OnP2040Event(int index, LRESULT* result) {
  switch (index) {
    case 0:
      DebugLog("[_P2040_SLIDING] : Sliding_UP");
      if (m_nLinkState != LINK_LOGGED_IN) return FALSE;
      RemoveBubble(kBubbleIncomingCall);
      // With the privacy lock on, sliding up only shows the warning and is consumed, so it does
      // not answer a call. The incoming-call bubble has already been removed by then.
      if (m_tagLocalOption.bytes[local_option::kPrivacyLock] != 0) {
        ShowPopupMessage(m_hWnd, this, u"Warning!\nPhone Locked...", 2000, 3, 1);
        *result = 0;
        return TRUE;
      }
      if (m_nCallState != CALL_STATE_IDLE) OnTalkKey();
      return FALSE;
    case 1:
      DebugLog("[_P2040_SLIDING] : Sliding_DOWN");
      if (m_nLinkState != LINK_LOGGED_IN) return FALSE;
      // An open conference window takes the slide for itself: it is closed and the call goes on.
      // Only a further slide down reaches OnEndKey.
      if (CancelOpenConference()) {
        *result = 0;
        return TRUE;
      }
      if (m_nCallState != CALL_STATE_IDLE) OnEndKey();
      return FALSE;
    case 2:
      DebugLog("[_P2040_SLIDING] : Sliding_UP_INIT");
      return FALSE;
    case 3:
      DebugLog("[_P2040_SLIDING] : Sliding_DOWN_INIT");
      return FALSE;
    case 4:
      waveOutMessage(nullptr, kDriverP2040CellIncoming, 16, 0x2101);
      DebugLog("[_P2040_NOTI_CDMA] : Incoming Call");
      // m_nP2040CellState has its own numbering, different from m_nCellCallState: 0 incoming, 1
      // calling, 2 talking, 3 disconnected. ShowLowBatteryNotice tests both fields, each with its
      // own value for incoming.
      m_nP2040CellState = 0;
      // Posted rather than sent, so the audio path is handled after this event has returned.
      PostMessage(WM_SET_AUDIO_PATH, 0, 0);
      return FALSE;
    case 5:
      DebugLog("[_P2040_NOTI_CDMA] : Calling");
      m_nP2040CellState = 1;
      return FALSE;
    case 6:
      DebugLog("[_P2040_NOTI_CDMA] : Talking");
      m_nP2040CellState = 2;
      m_bCellCallActive = 1;
      EndKeysetCallForCellular();
      return FALSE;
    case 7:
      DebugLog("[_P2040_NOTI_CDMA] : Disconnect Call");
      m_nP2040CellState = 3;
      m_bCellCallActive = 0;
      if (m_nCallState == CALL_STATE_IDLE) {
        KillCellBusyTimer();
        SendWideProgramBusy(0);
      } else if (m_nCallState == CALL_STATE_CONNECT) {
        PostMessage(WM_SET_AUDIO_PATH, 0, 0);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void CSoftphoneDlg::KillCellBusyTimer() {
  if (m_hWnd != nullptr) KillTimer(TIMER_CELL_BUSY);
}

// A cellular call talks: an idle keyset tells the telephone system it is busy; a
// keyset call is hung up and the busy report follows from TIMER_CELL_BUSY.
void CSoftphoneDlg::EndKeysetCallForCellular() {
  if (m_nCallState == CALL_STATE_IDLE) {
    SendWideProgramBusy(1);
  } else if (m_nCallState == CALL_STATE_CONNECT) {
    OnEndKey();
    // The report waits 4 seconds after the hang-up. OnCellBusyTick then checks both conditions
    // again, because the cellular call may be over or a new keyset call may have begun meanwhile.
    if (m_hWnd != nullptr) SetTimer(TIMER_CELL_BUSY, 4000);
  }
}

void CSoftphoneDlg::OnCellBusyTick() {
  // A window timer repeats until killed, so it is stopped first to make this a single shot.
  KillCellBusyTimer();
  if (m_nCallState == CALL_STATE_IDLE && m_bCellCallActive) SendWideProgramBusy(1);
}

// Reports busy (1) or free (0) in a 14-byte frame. The header is initialised before its length,
// class and type are set; the flag sits at offset 12 and byte 13 stays zero.
void CSoftphoneDlg::SendWideProgramBusy(BYTE busy) {
  BYTE frame[14] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 4);
  frame[12] = busy;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendWideProgramBusy[%d]", busy);
}

// Chooses what each model needs: a P2080 only gets the input mode, a P2040 on this platform code
// gets the broker as well, and a P6060 gets the DEXA library, plus the broker when the platform
// code matches.
void CSoftphoneDlg::LoadHandsetLibraries() {
  if (g_nHandsetModel == kHandsetModelP2080) SetImeMode(3);
  if (g_nPlatformCode == kPlatformCe5 &&
      (g_nHandsetModel == kHandsetModelP2040 || g_nHandsetModel == kHandsetModelP6060)) {
    SetImeMode(3);
    LoadBrokerLibrary();
  }
  if (g_nHandsetModel == kHandsetModelP6060) LoadDexaLibrary();
}

void CSoftphoneDlg::FreeDexaLibrary() {
  if (m_hDexaModule != nullptr) {
    FreeLibrary(m_hDexaModule);
    m_hDexaModule = nullptr;
    // The addresses point into the unloaded library, so they are cleared with it. SetSpeakerRoute
    // and UpdateWlanLevel test them for null before each call.
    for (FARPROC& entry : m_pfnDexa) entry = nullptr;
    DebugLog("[m_hP6060DexaLibInst] : UnLoadLibrary : Gessaly.dll");
  }
}

void CSoftphoneDlg::LoadBrokerLibrary() {
  m_hBrokerModule = LoadLibraryW(u"Pandrel.dll");
  if (m_hBrokerModule == nullptr) {
    DebugLog("[_P2040_RODIDODOZA] : LoadLibraryError : Pandrel.dll");
    ShowPopupMessage(m_hWnd, nullptr, u"Failed LoadLibrary\n[Pandrel.dll]", 2000, 2, 1);
    return;
  }
  // The library's entries answer an int, which is not used here.
  auto reg = reinterpret_cast<int (*)(HWND)>(
      GetProcAddressW(m_hBrokerModule, u"DEXA2040_RODIDODOZA_REGISTER"));
  if (reg != nullptr) {
    // Registration passes the window handle, so the window must exist before this runs. If the
    // entry is missing, the library stays loaded and FreeBrokerLibrary still releases it.
    reg(m_hWnd);
    DebugLog("[_P2040_RODIDODOZA] : SUCCESS RODIDODOZA_REGISTER");
  } else {
    DebugLog("[_P2040_RODIDODOZA] LoadErrorRegister");
  }
}

void CSoftphoneDlg::FreeBrokerLibrary() {
  if (m_hBrokerModule == nullptr) return;
  // The close entry lives inside the library, so it has to be looked up and called before
  // FreeLibrary.
  auto close = reinterpret_cast<DexaNoArgs>(
      GetProcAddressW(m_hBrokerModule, u"DEXA2040_RODIDODOZA_CLOSE"));
  if (close != nullptr) {
    close();
  } else {
    DebugLog("[_P2040_RODIDODOZA] LoadErrorClose");
  }
  FreeLibrary(m_hBrokerModule);
  m_hBrokerModule = nullptr;
  DebugLog("[_P2040_RODIDODOZA] : SUCCESS RODIDODOZA_CLOSE ");
}

void CSoftphoneDlg::LoadDexaLibrary() {
  m_hDexaModule = LoadLibraryW(u"Gessaly.dll");
  if (m_hDexaModule == nullptr) {
    DebugLog("[m_hP6060DexaLibInst] : LoadLibraryError : Gessaly.dll");
    ShowPopupMessage(m_hWnd, nullptr, u"Failed LoadLibrary\n[Gessaly.dll]", 2000, 2, 1);
    return;
  }
  DebugLog("[m_hP6060DexaLibInst] : SUCCESS LoadLibrary  : Gessaly.dll");
  for (int i = 0; i < kDexaEntryCount; ++i) {
    m_pfnDexa[i] = GetProcAddressW(m_hDexaModule, kDexaEntryNames[i]);
    // A missing entry is logged and left null without giving up the others, so each caller must
    // test its own slot. The +4 drops the leading "Dexa" from the name in the log.
    if (m_pfnDexa[i] == nullptr) {
      const std::u16string name(kDexaEntryNames[i] + 4);
      DebugLog("[m_hP6060DexaLibInst] LoadError API : m_LibP6060%s",
               platform::ToUtf8(CString(name.c_str())).c_str());
    }
  }
}

// Routes sound to the speaker (1) or away from it (0); other values and other models give -1 and
// change nothing. Each model has its own coding for the same choice: 1 or 0 on the P2040, 64 or 1
// on the P6060, 1 or 2 on the P2080.
int CSoftphoneDlg::SetSpeakerRoute(int on) {
  if (on != 0 && on != 1) return -1;
  switch (g_nHandsetModel) {
    case kHandsetModelP2040:
      waveOutMessage(nullptr, kDriverP2040Speaker, on ? 1 : 0, 0);
      break;
    case kHandsetModelP6060:
      if (m_pfnDexa[kDexaSetAudioOutputPath] != nullptr) {
        reinterpret_cast<DexaSetPath>(m_pfnDexa[kDexaSetAudioOutputPath])(on ? 64 : 1);
      }
      break;
    case kHandsetModelP2080:
      waveOutMessage(nullptr, kDriverP2080Speaker, on ? 1 : 2, 0);
      break;
    default:
      return -1;
  }
  // Reached only for the three known models. The drivers' answers are not looked at, so the stored
  // byte is the route that was requested.
  m_tagLocalOption.bytes[local_option::kSpeakerPath] = static_cast<BYTE>(on);
  return 0;
}

int CSoftphoneDlg::SetDriverGain(int level) {
  UINT code = 0;
  if (g_nHandsetModel == kHandsetModelP2080) code = kDriverP2080Gain;
  else if (g_nHandsetModel == kHandsetModelP2040) code = kDriverP2040Gain;
  else return -1;
  // On success the answer is the level itself and not 0, so callers must compare with -1 to find a
  // failure.
  return waveOutMessage(nullptr, code, static_cast<DWORD_PTR>(level), 0) == 0 ? level : -1;
}

int CSoftphoneDlg::GetDriverGain() {
  if (g_nHandsetModel != kHandsetModelP2080) return -1;
  DWORD gain = 0;
  // The P2080 uses one code for both directions: here the first parameter is the address of the
  // result and the second is 1, while SetDriverGain passes the level itself and 0.
  if (waveOutMessage(nullptr, kDriverP2080Gain, reinterpret_cast<DWORD_PTR>(&gain), 1) != 0) {
    return -1;
  }
  return static_cast<int>(gain);
}

LRESULT CSoftphoneDlg::OnSetAudioPath(WPARAM, LPARAM) {
  if (g_nHandsetModel == kHandsetModelP2080) {
    int32_t gain = 0;
    // The step is a four-byte integer inside a byte array. Copying it avoids an unaligned read,
    // which some handset processors do not allow.
    std::memcpy(&gain, m_tagLocalOption.bytes + local_option::kMicrophoneStep, 4);
    SetDriverGain(gain);
  } else if (g_nHandsetModel == kHandsetModelP2040) {
    SetDriverGain(15);
  }
  return 0;
}

// Picks the battery icon: 22 on mains power, otherwise 18 to 21 in quarters of the charge. 60 %
// gives 18 + 60 / 25 = 20, and 100 % would give 22, the mains icon, hence the cap at 21. A
// percentage above 100, such as the system's 255 for unknown, keeps 18.
void CSoftphoneDlg::UpdateBattery() {
  const SYSTEM_POWER_STATUS_EX2 power = ReadPower();
  int icon = 18;
  if (power.ACLineStatus == AC_LINE_ONLINE) {
    icon = 22;
  } else if (power.BatteryLifePercent <= 100) {
    icon = 18 + power.BatteryLifePercent / 25;
    if (icon > 21) icon = 21;
  }
  m_nBatteryIcon = icon;
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetBatteryIcon(icon);
  if (power.ACLineStatus != AC_LINE_ONLINE && power.BatteryLifePercent <= 15) {
    // Counts low readings at 15 % or less without mains; every 18th one may raise the notice. The
    // count is not reset here when the charge recovers, so it goes on from where it stood.
    ++m_nBatteryLowTicks;
    if (m_nBatteryLowTicks % 18 == 0 &&
        m_tagLocalOption.bytes[local_option::kLowBatteryWarning] != 0) {
      ShowLowBatteryNotice();
    }
  }
}

void CSoftphoneDlg::ShowLowBatteryNotice() {
  CString title;
  LoadStringInto(title, 331);
  const SYSTEM_POWER_STATUS_EX2 power = ReadPower();
  // The status is read again, so the text shows the current percentage and nothing appears if
  // mains power has returned since.
  if (power.ACLineStatus == AC_LINE_ONLINE || power.BatteryLifePercent >= 16) return;
  // An incoming call on the keyset or on either cellular path has priority: the notice is skipped,
  // and not queued for later.
  if (m_nCallState == CALL_STATE_RINGING || m_nCellCallState == 2 || m_nP2040CellState == 0) {
    return;
  }
  // While connected or idle the sound is played at any low level; in the remaining states only at
  // 5 % or less, although the bubble still appears.
  if (m_nCallState == CALL_STATE_CONNECT || m_nCallState == CALL_STATE_IDLE ||
      power.BatteryLifePercent <= 5) {
    PlayAlertSound("\\Windows\\Lowbatt.wav");
  }
  const std::string body =
      platform::FormatNarrowString(kLowBatteryHtml[LanguageIndex(m_hResModule)],
                                   platform::ToUtf8(title).c_str(),
                                   static_cast<int>(power.BatteryLifePercent));
  // The old bubble is taken away before one with the same id is added, so the new percentage and a
  // new 10 seconds take effect.
  RemoveBubble(kBubbleLowBattery);
  AddBubble(m_hWnd, kBubbleLowBattery, 10, SHNF_CRITICAL, platform::CStringFromUtf8(body), title);
}

// Derives a level from 0 to 6 for the display: 0 without an adapter or radio power, 1 without a
// usable signal, 2 to 6 by strength. It also decides on the weak-signal notice, which needs more
// than 10 polls since the last one, so the count begins anew each time the conditions are met.
int CSoftphoneDlg::UpdateWlanLevel() {
  ++m_nWlanPollTick;
  int level = 0;
  // The option byte holds a negative dBm value, so it must be read as signed: byte 171 means -85.
  const signed char stored_alert =
      static_cast<signed char>(m_tagLocalOption.bytes[local_option::kWlanAlertLevel]);
  if (g_nHandsetModel != kHandsetModelP6060) {
    CWlanDriver driver;
    WCHAR adapter[kWlanAdapterNameChars] = {};
    long rssi = 0;
    if (!driver.QueryBinding(adapter)) {
      level = 0;
    } else if (const bool read = driver.IsMediaConnected(adapter) && driver.QueryRssi(adapter, &rssi);
               !read || rssi < -199 || rssi > -1) {
      // A reading outside -199..-1 dBm (0 among them) is remembered; none is not.
      if (read) m_nWlanLastReading = static_cast<int>(rssi);
      level = 1;
    } else {
      int alert = stored_alert;
      DebugLog("WLAN RSSI[%d]dbm, AlertLevel[%d]", static_cast<int>(rssi), alert);
      // An alert level outside -110 to -60 is replaced by -85 and written back to the options. A
      // byte that is still 0 is corrected this way on the first good reading.
      if (alert < -110 || alert >= -59) {
        alert = -85;
        m_tagLocalOption.bytes[local_option::kWlanAlertLevel] = static_cast<BYTE>(alert);
      }
      // The comparison uses the reading of the previous poll, as the new one is stored only
      // afterwards. A drop from -70 to -90 with the alert at -85 therefore warns at the next valid
      // poll at the earliest, even if the signal has recovered by then.
      if (m_nWlanLastReading < alert && m_nWlanPollTick > 10) {
        if (m_tagLocalOption.bytes[local_option::kWeakWlanWarning] != 0) ShowWlanNotice();
        m_nWlanPollTick = 0;
      }
      m_nWlanLastReading = static_cast<int>(rssi);
      // The tests run from weak to strong and their order matters: -72 is not below -85 but is
      // below -70, giving 3; -66 gives 4, -60 falls through to 5, and -55 gives 6.
      if (rssi < -85) level = 2;
      else if (rssi < -70) level = 3;
      else if (rssi < -65) level = 4;
      else if (rssi >= -55) level = 6;
      else level = 5;
    }
  } else if (m_pfnDexa[kDexaGetWiBroPowerStatus] == nullptr) {
    level = 0;
  } else {
    const int power = reinterpret_cast<DexaNoArgs>(m_pfnDexa[kDexaGetWiBroPowerStatus])();
    // Power answers 0 and 1 are already the levels wanted. Only with another answer is the signal
    // asked for.
    if (power == 0 || power == 1) {
      level = power;
    } else if (m_pfnDexa[kDexaGetWiBroRssiLevel] == nullptr) {
      level = 1;
    } else {
      const int step = reinterpret_cast<DexaNoArgs>(m_pfnDexa[kDexaGetWiBroRssiLevel])();
      // Steps 1 to 5 move up by one to levels 2 to 6, since 0 and 1 are taken by the power states;
      // a step outside that range counts as level 1.
      level = (step >= 1 && step <= 5) ? step + 1 : 1;
      // On this model m_nWlanLastReading holds a step and not dBm, so weak means a previous step
      // below 2.
      if (m_nWlanLastReading < 2 && m_nWlanPollTick > 10) {
        if (m_tagLocalOption.bytes[local_option::kWeakWlanWarning] != 0) ShowWlanNotice();
        m_nWlanPollTick = 0;
      }
      m_nWlanLastReading = step;
    }
  }
  m_nWlanLevel = level;
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetWlanLevel(level);
  return level;
}

void CSoftphoneDlg::ShowWlanNotice() {
  CString title;
  LoadStringInto(title, 329);
  // Out of service there is neither sound nor bubble.
  if (m_nLinkState == LINK_OUT_OF_SERVICE) return;
  PlayAlertSound("\\Windows\\notify.wav");
  const std::string body =
      platform::FormatNarrowString(kWeakWlanHtml[LanguageIndex(m_hResModule)],
                                   platform::ToUtf8(title).c_str());
  AddBubble(m_hWnd, kBubbleWeakWlan, 10, 0, platform::CStringFromUtf8(body), title);
}

void CSoftphoneDlg::ShowIncomingCallNotice(const WCHAR* number, const WCHAR* name, int kind) {
  // The battery bubble makes room for the call, and ShowLowBatteryNotice in turn stays silent
  // while the call is ringing.
  RemoveBubble(kBubbleLowBattery);
  CString title;
  LoadStringInto(title, 330);
  std::string shown = platform::WideToAnsi(number != nullptr ? number : u"");
  // Cuts the number to 49 bytes before it is formatted into the 64-byte buffer below. A null
  // number has become an empty string by then.
  if (shown.size() > 49) shown.resize(49);
  if (LanguageIndex(m_hResModule) == 1) {
    char formatted[64] = {};
    FormatPhoneNumber(shown.c_str(), static_cast<int>(shown.size()), formatted);
    shown = formatted;
  }
  std::string kind_text = "UnKnown";
  // The kind is shown only together with a name and only for 0 to 3, which also keeps the table
  // index in range. The string ids are not in kind order: kind 0 takes 160 and kind 1 takes 158.
  if (name != nullptr && name[0] != 0 && kind >= 0 && kind <= 3) {
    static const UINT kKindStrings[4] = {160, 158, 159, 161};
    CString text;
    LoadStringInto(text, kKindStrings[kind]);
    // The text is cut to 20 characters before conversion, because cutting the UTF-8 bytes could
    // split a Korean character.
    const std::string narrow = platform::ToUtf8(text.GetLength() > 20 ? text.Left(20) : text);
    kind_text = "[" + narrow + "]";
  }
  const std::string body = platform::FormatNarrowString(
      kIncomingHtml[LanguageIndex(m_hResModule)], shown.c_str(),
      platform::ToUtf8(CString(name != nullptr ? name : u"")).c_str(), kind_text.c_str());
  AddBubble(m_hWnd, kBubbleIncomingCall, 60, SHNF_CRITICAL, platform::CStringFromUtf8(body), title);
}

void CSoftphoneDlg::RemoveNotices() {
  RemoveBubble(kBubbleIncomingCall);
  RemoveBubble(kBubbleLowBattery);
  RemoveBubble(kBubbleWeakWlan);
}

void CSoftphoneDlg::PlayAlertSound(const char* path) {
  DebugLog("PlayAlertFile[%s]", path);
  PlayWaveFileOneTime(256, path);
}

void CSoftphoneDlg::SetLed(BOOL on) {
  if (g_nHandsetModel != kHandsetModelP2080) return;
  NLED_SETTINGS_INFO led{};
  led.LedNum = 1;
  // A value of 2 in the second field means blinking, and the times are in microseconds: half a
  // second on, half a second off. Without this line the zeroed record switches the LED off.
  if (on) led = {1, 2, 4000000, 500000, 500000, 1000000, 1000000};
  NLedSetDevice(NLED_SETTINGS_INFO_ID, &led);
}

void CSoftphoneDlg::SetVibrator(BOOL on, BOOL shortPattern) {
  NLED_SETTINGS_INFO led{};
  switch (g_nHandsetModel) {
    case kHandsetModelP2080:
      led.LedNum = 5;
      if (on && shortPattern) led = {5, 2, 4000000, 200000, 1800000, 10000000, 10000000};
      else if (on) led = {5, 2, 4000000, 1500000, 3000000, 100000000, 100000000};
      break;
    case kHandsetModelP2040:
      led.LedNum = 13;
      if (on) led = {13, 2, -1, 1500000, 1000000, -1, -1};
      break;
    case kHandsetModelP6060:
      led.LedNum = 7;
      if (on) led = {7, 2, -1, 500000, 500000, -1, -1};
      break;
    default:
      return;
  }
  if (on && g_nHandsetModel != kHandsetModelP2080) DebugLog("Vibrator ON");
  NLedSetDevice(NLED_SETTINGS_INFO_ID, &led);
}

void CSoftphoneDlg::StartSlideThreads() {
  static const char16_t* const kNames[2] = {u"Evt_SlideOpen", u"Evt_SlideClose"};
  for (int i = 0; i < 2; ++i) {
    // The events have names, so another program can signal them, and they reset themselves, so one
    // signal releases one wait. Events and threads that exist already are kept, which lets this be
    // called again.
    if (m_hSlideEvents[i] == nullptr) m_hSlideEvents[i] = CreateEventW(nullptr, FALSE, FALSE, kNames[i]);
    if (m_hSlideEvents[i] == nullptr || slide_threads_[i].joinable()) continue;
    // Set before the thread starts, because SlideThreadMain tests it first and would otherwise end
    // at once.
    slide_run_[i] = true;
    slide_threads_[i] = std::thread([this, i] { SlideThreadMain(i); });
  }
}

void CSoftphoneDlg::SlideThreadMain(int index) {
  HANDLE event = m_hSlideEvents[index];
  while (slide_run_[index]) {
    WaitForSingleObject(event, INFINITE);
    // StopSlideThreads wakes the thread through the same event as a real slide; this second test
    // tells the two apart, so that stopping posts no slide message.
    if (!slide_run_[index]) break;
    DebugLog("[_P2080_SLIDE] : %s", index == 0 ? "Slide_OPEN" : "Slide_CLOSE");
    // The answer and hang-up actions touch the window's state: they run on its
    // thread, never on this one.
    if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_KEYSET_SLIDE, index == 0 ? 1 : 0, 0);
  }
}

void CSoftphoneDlg::StopSlideThreads() {
  for (int i = 0; i < 2; ++i) {
    // The flag is cleared before the event is set, or the thread could wake, still see true and
    // wait again for ever, blocking the join below.
    slide_run_[i] = false;
    if (m_hSlideEvents[i] != nullptr) SetEvent(m_hSlideEvents[i]);
  }
  for (int i = 0; i < 2; ++i) {
    // The handle is closed only after the join, since the thread may still be waiting on it. Both
    // threads were signalled in the first loop, so they can end side by side.
    if (slide_threads_[i].joinable()) slide_threads_[i].join();
    if (m_hSlideEvents[i] != nullptr) {
      CloseHandle(m_hSlideEvents[i]);
      m_hSlideEvents[i] = nullptr;
    }
  }
}

CString CSoftphoneDlg::GetWlanSsid() {
  CWlanDriver driver;
  WCHAR adapter[kWlanAdapterNameChars] = {};
  BYTE record[kWlanSsidRecordSize] = {};
  if (!driver.QueryBinding(adapter) || !driver.QuerySsid(adapter, record)) return CString();
  // The record starts with a four-byte length, lowest byte first, and the name follows at offset
  // 4. Bytes 5, 0, 0, 0 mean a five-byte name. An unterminated name is fine, as the string is
  // built from the length.
  DWORD length = static_cast<DWORD>(record[0]) | (static_cast<DWORD>(record[1]) << 8) |
                 (static_cast<DWORD>(record[2]) << 16) | (static_cast<DWORD>(record[3]) << 24);
  // The length comes from the driver, so it is limited before it decides how many bytes are read
  // from the record.
  if (length > kWlanSsidMaxLength) length = kWlanSsidMaxLength;
  const std::string ssid(reinterpret_cast<const char*>(record + 4), length);
  return CString(platform::AnsiToWide(ssid.c_str()).c_str());
}

void CSoftphoneDlg::SetLcdLines(const CString& line1, const CString& line2, const CString& name,
                                BYTE flag) {
  keyset::ReportShownLines(line1, line2);
  // The name is kept even when the display has no window yet.
  m_strShownName = name;
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetLcdText(line1, line2, name, flag);
}

// Compares character by character, respecting case, up to the first zero. For "12" and "123" the
// third step compares the terminator with '3' and answers TRUE, so neither pointer runs past its
// end.
BOOL CStringNotEqual(const CString& a, const CString& b) {
  const WCHAR* x = a.GetString();
  const WCHAR* y = b.GetString();
  for (; *x != 0 || *y != 0; ++x, ++y) {
    if (*x != *y) return TRUE;
  }
  return FALSE;
}

void CSoftphoneDlg::RemoveIncomingCallNotice() { RemoveBubble(kBubbleIncomingCall); }

// Window-thread end of the slide threads: SlideThreadMain posts WM_KEYSET_SLIDE with 1 for open
// and 0 for close. Slides count only while logged in.
void CSoftphoneDlg::OnSlide(BOOL open) {
  DebugLog("Sliding_Event[%d]", open);
  if (m_nLinkState != LINK_LOGGED_IN) return;
  if (open) {
    RemoveBubble(kBubbleIncomingCall);
    // OnTalkKey is called only with a call present, so opening an idle handset does nothing more.
    if (m_nCallState != CALL_STATE_IDLE) OnTalkKey();
  } else if (!CancelOpenConference() && m_nCallState != CALL_STATE_IDLE) {
    OnEndKey();
  }
}

BOOL CSoftphoneDlg::CancelOpenConference() {
  DialogLauncher* launcher = Launcher();
  if (!launcher->ConferenceOpen(this)) return FALSE;
  launcher->CloseConference(this);
  return TRUE;
}

// Sets the input method's conversion status; 1 is success. Mode 2 and unknown modes answer 0
// without touching the current setting, so 0 can mean either an unsupported mode or a refused
// change.
int SetImeMode(int mode) {
  DWORD conversion = 0;
  switch (mode) {
    case 0: conversion = 0x00000001; break;
    case 1: conversion = 0x00010000; break;
    case 3: conversion = 0x00030000; break;
    case 4: conversion = 0x00040400; break;
    default: return 0;
  }
  return ImmSetConversionStatus(nullptr, conversion, 0) ? 1 : 0;
}
