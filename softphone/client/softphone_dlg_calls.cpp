// The keyset window's calls: call progress from the telephone system, the idle
// screen that ends every call, the voice streams that LARGE_AUDIO_CTRL starts and
// stops, the codec choice, and the records a call or a message leaves behind.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "platform/audio/wave_out.h"
#include "platform/audio/play_sound.h"
#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/time.h"
#include "platform/voice/soft_ve.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/contact_lookup.h"

namespace {

// The voice engine channel shared by both directions: receiving, playout, sending and the send
// codec all name it.
constexpr int kChannel = 0;
// The local port for incoming voice. It is fixed, unlike the far end's port, which is read from
// the audio-control frame.
constexpr int kListenPort = 9000;
// The audio driver's private messages of the voice path.
constexpr UINT kDriverP2040PlayMode = 1024;  // to the playout's own device, 5
constexpr UINT kDriverP2040Route = 1060;     // 1 on, 0 off
constexpr UINT kDriverP2080Route = 1037;     // 1 on, 2 off
// Bytes kept of the last audio-control payload. A shorter payload is padded with zeros and a
// longer one is cut.
constexpr int kAudioCtrlSize = 32;

// Indexed by the state byte of a call status frame, so the order is part of the protocol.
// CallStateName repeats the length, 12, as its bound; a new entry needs both changed.
const char* const kCallStateNames[] = {
    "CALL_STATE_CONNECT",    "CALL_STATE_IDLE",  "CALL_STATE_OPPCALLREJECTED",
    "CALL_STATE_OPPBLOCK",   "CALL_STATE_OPPHUNGUP", "CALL_STATE_OPPRINGING",
    "CALL_STATE_RING",       "CALL_STATE_ERROR", "CALL_STATE_HOLD",
    "CALL_STATE_BUSY",       "CALL_STATE_DIAL",  "CALL_STATE_CALL_WINDOW",
};

// Indexed by the response byte of a call response frame. CallResponseName repeats the length, 10.
const char* const kCallResponseNames[] = {
    "CALL_RESP_RINGING",  "CALL_RESP_LOCKED",       "CALL_RESP_INVAILD_NUMBER",
    "CALL_RESP_PLUG_OUT", "CALL_RESP_BUSY",         "CALL_RESP_DND",
    "CALL_RESP_NO_MORE_CALL", "CALL_RESP_CODE_REQ", "CALL_RESP_CLASS_BLOCK",
    "CALL_RESP_WAITING",
};

// The position is the value held in m_nCodecIndex, and the text is what SelectCodec looks for in
// the engine's codec list. CodecIndexOf yields 3, 4 or 5 (PCMU, PCMA, G729). The null at 7 is a
// hole that SelectCodec treats as no codec.
const char* const kCodecNames[] = {"IPCMWB", "EG711U", "EG711A", "PCMU", "PCMA",
                                   "G729",   "G722",   nullptr,  "ILBC", "NOT DEFINED"};

const char kRingKey[] = "ControlPanel\\SoundCategories\\Ring";
const char kVolumeKey[] = "ControlPanel\\Volume";

CString Wide(const std::string& text) { return CString(platform::AnsiToWide(text).c_str()); }
std::string Ansi(const CString& text) { return platform::WideToAnsi(text.GetString()); }

// Exact, case-sensitive comparison that includes the terminator, so "G72" does not match "G729". A
// name with no terminator in its first 32 characters counts as different.
bool SameName(const WCHAR* wide, const char* name) {
  for (int i = 0; i < 32; ++i) {
    // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended to 0xFF80
    // and the like where char is signed.
    if (wide[i] != static_cast<WCHAR>(static_cast<unsigned char>(name[i]))) return false;
    if (name[i] == '\0') return true;
  }
  return false;
}

// The codec index of an audio-control codec byte.
int CodecIndexOf(BYTE codec) { return codec == 0 ? 4 : (codec == 1 ? 3 : 5); }

// A far end a voice stream may be sent to: a unicast address and a port.
bool IsUsableFarEnd(const BYTE ip[4], int port) {
  if (port == 0) return false;
  if (ip[0] == 0) return false;                        // 0.0.0.0/8
  if (ip[0] >= 224) return false;                      // multicast, reserved, broadcast
  return !(ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255);
}

}  // namespace

// Returns null for a state outside the table. The caller must replace it before passing it to a %s
// format, as ParseCallStatus does with an empty string.
const char* CSoftphoneDlg::CallStateName(int state) {
  return state >= 0 && state < 12 ? kCallStateNames[state] : nullptr;
}

const char* CSoftphoneDlg::CallResponseName(int response) {
  return response >= 0 && response < 10 ? kCallResponseNames[response] : nullptr;
}

// Looks a number up in the contacts and, as a side effect, overwrites m_nCallerKind, which the
// incoming-call notice uses. Saving a message or a call record can therefore change that field
// too.
CString CSoftphoneDlg::FindByNum(const char* number) {
  char name[64] = {};
  int kind = contact_screens::kKindNone;
  // A failed lookup sets the kind back explicitly, so whatever the lookup left in it does not
  // reach m_nCallerKind.
  if (!contact_screens::FindContactByNumber(number, name, sizeof(name), &kind)) {
    kind = contact_screens::kKindNone;
  }
  m_nCallerKind = kind;
  return CString(platform::AnsiToWide(name).c_str());
}

// Drives the call from the state byte at offset 12. The number has to be in m_szDialNumber by
// then, because ringing looks it up and hanging up logs it; ParseCallNumber and ParseDialNumber
// put it there.
void CSoftphoneDlg::ParseCallStatus(const BYTE* frame, int len) {
  if (len < 13) {
    DebugLog("Short frame dropped: Larg id %d, len %d", frame[11], len);
    return;
  }
  const int state = frame[12];
  const char* name = CallStateName(state);
  DebugLog("ParseCallStatus : State[%02x], Desc : [%s] \n", state, name != nullptr ? name : "");
  // Posted, not sent, so the list is hidden from the message loop after this frame has been dealt
  // with.
  if (m_bSearchListShown) PostMessage(WM_HIDE_SEARCH_LIST, 0, 0);
  // Set by state 11 and cleared by any other state, including values that have no name.
  m_bCallWindow = state == 11;
  m_nCallState = state;
  switch (state) {
    case 0:
      if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.RunTicker(FALSE);
      if (m_hWnd != nullptr && !IsWindowVisible()) BringToFront();
      // Undoes the mute that ParseCallNumber applies in answer mode 2. The flag changes only when
      // the engine reports success, so it keeps matching the microphone.
      if (_SOFT_VE_MuteMic(0) == 0) {
        m_bMicMuted = 0;
        DebugLog("CALL_STATE_CONNECT:[MUTE]:OFF");
      }
      std::memset(m_szExecText, 0, sizeof(m_szExecText));
      // An answered call needs the keypad: the incoming-call bubble goes.
      RemoveIncomingCallNotice();
      GetLocalTime(&m_callStartTime);
      // The tick count, not the local time, is what SaveCallLog measures the duration from, so
      // setting the clock during a call does not distort it.
      m_callStartTick = GetTickCount();
      // m_nCallRecordState tells SaveCallLog how the call went: 0 nothing to record, 1 connected,
      // 2 a call response came but no connect, 3 rang here and not yet answered.
      m_nCallRecordState = 1;
      break;
    // A far-end hangup (4) is often followed by idle (1). The first of them writes the record and
    // plays the tone, then sets the record state to 0, so the second finds nothing left to log and
    // goes on to the idle screen.
    case 1:
    case 4:
      if (m_nCallRecordState != 0) {
        // Has to run before the number and the record state are cleared, here and in
        // ShowIdleScreen, since the record is built from both. A call without a number leaves no
        // record.
        if (m_szDialNumber[0] != '\0') SaveCallLog();
        PlaySoundFile("disconnecttone.wav");
        m_nCallRecordState = 0;
        std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
      }
      // State 4 leaves the screen and the voice streams as they are; state 1 is what tears them
      // down.
      if (state == 1) {
        ShowIdleScreen();
        DialogLauncher* launcher = Launcher();
        if (launcher->ConferenceOpen(this)) launcher->CloseConference(this);
      }
      break;
    case 6: {
      m_strCallerName = FindByNum(m_szDialNumber);
      DebugLog("#####CALL_STATE_RING : FindByNum[%s], Name[%s]\n", m_szDialNumber,
               Ansi(m_strCallerName).c_str());
      // The window is raised only if it is visible, enabled and m_bKeysTaken is set. Otherwise the
      // caller is announced through the notice, which RemoveIncomingCallNotice takes away on
      // connect or idle.
      if (m_hWnd != nullptr && IsWindowVisible() && IsWindowEnabled() && m_bKeysTaken) {
        BringToFront();
      } else {
        DebugLog("ShowIncomingCallNotice [%s]", m_szDialNumber);
        const CString number(platform::AnsiToWide(m_szDialNumber).c_str());
        ShowIncomingCallNotice(number.GetString(), m_strCallerName.GetString(),
                               m_nCallerKind);
      }
      m_nCallKind = 0;
      // If no connect replaces this 3 with 1 before the call ends, SaveCallLog records the call as
      // missed.
      m_nCallRecordState = 3;
      break;
    }
    case 11:
      if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.RunTicker(FALSE);
      break;
    default:
      break;
  }
}

// Takes the answer to a call attempt from byte 12. Any response, even one outside the name table,
// sets the record state to 2, so a call that ends without connecting is logged without a duration.
void CSoftphoneDlg::ParseCallResp(const BYTE* frame, int len) {
  if (len < 13) {
    DebugLog("Short frame dropped: Larg id %d, len %d", frame[11], len);
    return;
  }
  const int response = frame[12];
  const char* name = CallResponseName(response);
  DebugLog("ParseCallResp : Response[%02x], Desc : [%s] \n", response, name != nullptr ? name : "");
  m_nCallRecordState = 2;
  m_nCallResp = response;
  // Response 0 is the one that moves the call state; the others are kept in m_nCallResp and leave
  // m_nCallState as it was.
  if (response == 0) m_nCallState = CALL_STATE_FAR_RINGING;
  if (response == 2 || response == 3) {
    DialogLauncher* launcher = Launcher();
    if (launcher->ConferenceOpen(this)) launcher->CloseConference(this);
  }
}

// Shared by the outgoing and incoming number frames, which must reach byte 40, the call type. The
// caller's buffer needs 17 characters: 8 BCD bytes give up to 16 digits, plus the terminator. On
// false nothing has been written to it.
bool CSoftphoneDlg::TakeCallNumber(const BYTE* frame, int len, char* number) {
  if (len < 41) {
    DebugLog("Short frame dropped: Larg id %d, len %d", frame[11], len);
    return false;
  }
  BcdToString(frame + 16, 8, number);
  // An empty number in the frame keeps the one already stored, while the call type is still
  // replaced. The callers log both numbers, which shows when this happened.
  if (number[0] != '\0') {
    // The copy below leaves out the terminator, so the array has to be zeroed first; this also
    // removes the tail of a longer earlier number.
    std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
    std::memcpy(m_szDialNumber, number, std::strlen(number));
  }
  m_byCallType = frame[40];
  return true;
}

void CSoftphoneDlg::ParseDialNumber(const BYTE* frame, int len) {
  char number[17];
  if (!TakeCallNumber(frame, len, number)) return;
  // Kind 1 marks an outgoing call in the call record. It is set after the frame is accepted, so a
  // short frame leaves the previous kind.
  m_nCallKind = 1;
  DebugLog("#################  -> ParseDialNumber : DialNumber_sys[%s], DialNumber[%s], CallType[%d]\n",
           number, m_szDialNumber, m_byCallType);
}

void CSoftphoneDlg::ParseCallNumber(const BYTE* frame, int len) {
  char number[17];
  if (!TakeCallNumber(frame, len, number)) return;
  m_nCallKind = 0;
  // In answer mode 2 the microphone is muted as soon as the number arrives. It stays so until the
  // connect state unmutes it.
  if (m_tagPhoneDB[phone_db::kAnswerMode] == 2 && _SOFT_VE_MuteMic(1) == 0) {
    m_bMicMuted = 1;
    DebugLog("ParseLargeCallNumber:[MUTE]:AnswerMode = PAGE");
  }
  DebugLog("&&&&&&&&&&&&&&&&&& -> ParseCallNumber : CallNumber_sys[%s], CallNumber[%s], CallType[%d]\n",
           number, m_szDialNumber, m_byCallType);
}

// waveOutSetVolume takes 16 bits for each side, left in the low word and right in the high one.
// Repeating the byte four times fills both: 255 gives 0xFFFFFFFF, full volume, and 128 gives
// 0x80808080. Only the low 8 bits of the argument count, so 256 would be silence.
void CSoftphoneDlg::ApplyWaveOutVolume(int volume) {
  const DWORD byte = static_cast<DWORD>(volume & 0xFF);
  waveOutSetVolume(nullptr, byte | (byte << 8) | (byte << 16) | (byte << 24));
}

// Payload from byte 12: command, codec, four address bytes, then the port in two bytes, which
// makes 20 the shortest usable frame. Commands 0 and 1 both restart sending and receiving, 2 ends
// sending, 3 ends both.
void CSoftphoneDlg::ParseAudioCtrl(const BYTE* frame, int len) {
  if (len < 20) {
    DebugLog("Short frame dropped: Larg id %d, len %d", frame[11], len);
    return;
  }
  SetVibrator(FALSE);
  // A 20-byte frame keeps 8 bytes and leaves 24 zeros; a 60-byte frame keeps 32. The copy is made
  // before the far end is checked and for stop commands too, so CDMAEvtReOpenRTPStart has to test
  // both again.
  const int kept = len - 12 < kAudioCtrlSize ? len - 12 : kAudioCtrlSize;
  m_lastAudioCtrl.assign(kAudioCtrlSize, 0);
  std::memcpy(m_lastAudioCtrl.data(), frame + 12, static_cast<size_t>(kept));
  const int command = frame[12];
  const BYTE codec = frame[13];
  const BYTE* ip = frame + 14;
  // High byte first: 0x23 and 0x28 give 35 * 256 + 40 = 9000.
  const int port = (frame[18] << 8) | frame[19];
  char address[16];
  IpToString(address, ip);
  const BYTE speaker = m_tagLocalOption.bytes[local_option::kSpeakerVolume];
  switch (command) {
    case 0:
    case 1: {
      PlayWave(0, FALSE, nullptr, FALSE);
      DebugLog(command == 0 ? "=================== RTP TX START =====================\r\n"
                            : "---------------------- RTP RX START ----------------------------\n");
      if (!IsUsableFarEnd(ip, port)) {
        // A stream toward nowhere (or everybody) is never started; the streams
        // this start replaces end all the same.
        DebugLog("ParseAudioCtrl : refused far end [%s:%d]", address, port);
        GIPS_StopAudioSend();
        GIPS_StopAudioListen();
        return;
      }
      // On this model a start with command 1 sets the two ring volumes in the registry to zero for
      // the length of the call. RestoreRingVolumes puts them back from the idle screen.
      if (command == 1 && g_nHandsetModel == kHandsetModelP2080) {
        DWORD init_vol = 0;
        DWORD ringer = 0;
        DWORD size = sizeof(DWORD);
        DWORD type = REG_DWORD;
        RegReadValue(HKEY_CURRENT_USER, kRingKey, &type, "InitVol", &init_vol, &size);
        // The size is passed by pointer and may have been changed by the first read, so it is set
        // again.
        size = sizeof(DWORD);
        RegReadValue(HKEY_CURRENT_USER, kVolumeKey, &type, "Ringer", &ringer, &size);
        // Both must be non-zero before they are saved. A second start in the same call reads back
        // the zeros written by the first, and this test keeps them from replacing the real
        // volumes.
        if (init_vol != 0 && ringer != 0) {
          m_dwSavedInitVol = init_vol;
          m_dwSavedRinger = ringer;
          const DWORD zero = 0;
          RegWriteValue(HKEY_CURRENT_USER, kRingKey, "InitVol", REG_DWORD, &zero, sizeof(zero));
          RegWriteValue(HKEY_CURRENT_USER, kVolumeKey, "Ringer", REG_DWORD, &zero, sizeof(zero));
        }
      }
      DebugLog("===> ParseAudioCtrl [TX_START] \r\n      1. codecValue   : %02x\r\n      2. "
               "destIpAddr\t: %s\r\n      3. destRtpPort\t: %d\r\n",
               codec, address, port);
      ApplyWaveOutVolume(speaker);
      // The engine call gets the 8-bit setting scaled by 256, so 255 becomes 65280.
      _SOFT_VE_SetWaveOutVolume(static_cast<unsigned int>(speaker) * 256);
      // Both streams end before the new settings go in. Without the stop, GIPS_StartAudioListen
      // would return at once because m_bListening is still set.
      GIPS_StopAudioSend();
      GIPS_StopAudioListen();
      // Kept in the member because GIPS_StartAudioSend selects the codec again from it; it has to
      // be set before that call.
      m_nCodecIndex = CodecIndexOf(codec);
      GIPS_CodecInst inst{};
      SelectCodec(&inst, m_nCodecIndex);
      // A failure here is only logged. GIPS_StartAudioSend sets the codec once more and does not
      // start sending if that fails.
      if (_SOFT_VE_SetSendCodec(kChannel, &inst) == -1) DebugLog("--------> [ERROR] SendCodec");
      GIPS_StartAudioListen();
      GIPS_StartAudioSend(port, Wide(address));
      if (command == 0) ShowVolumeOnSlider(speaker);
      break;
    }
    case 2:
      DebugLog("---------------------- RTP TX STOP ----------------------------\n");
      // Receiving and playout go on, so the far end can still be heard.
      GIPS_StopAudioSend();
      break;
    case 3:
      DebugLog("---------------------- RTP RX STOP ----------------------------\n");
      // The receive stop ends sending as well, unlike command 2.
      GIPS_StopAudioSend();
      GIPS_StopAudioListen();
      break;
    default:
      break;
  }
}

// Finds the engine's own entry for a codec index and fits the packet size to m_nFrameLength. With
// no match, *out keeps what the caller put in it apart from pacsize, so callers pass a zeroed
// structure. The result is FALSE then.
BOOL CSoftphoneDlg::SelectCodec(GIPS_CodecInst* out, int index) {
  if (out == nullptr) return FALSE;
  BOOL found = FALSE;
  const char* name = index >= 0 && index < 10 ? kCodecNames[index] : nullptr;
  if (name != nullptr) {
    const int count = _SOFT_VE_GetNofCodecs();
    for (int i = 0; i < count; ++i) {
      GIPS_CodecInst entry{};
      // An entry the engine cannot deliver is skipped and the search goes on. The first matching
      // name wins if the list repeats one.
      if (_SOFT_VE_GetCodec(i, &entry) != 0) continue;
      if (SameName(entry.plname, name)) {
        *out = entry;
        found = TRUE;
        break;
      }
    }
  }
  // Samples in a packet, from the frequency and the frame length in milliseconds: 8000 Hz and 20
  // ms give 8000 * 20 / 1000 = 160. Multiplying first avoids losing the fraction of a frequency
  // that is not a multiple of 1000.
  out->pacsize = out->plfreq * m_nFrameLength / 1000;
  return found;
}

// Opens the receive port, starts listening, then playout, and last switches the handset's audio
// route. A second call while m_bListening is set does nothing.
void CSoftphoneDlg::GIPS_StartAudioListen() {
  if (m_bListening) return;
  // Every address, unless the phone has an address of its own.
  const std::string own = LocalAddressForTesting();
  const std::u16string own_wide = platform::AnsiToWide(own);
  if (_SOFT_VE_SetRecPort(kChannel, kListenPort, own.empty() ? nullptr : own_wide.c_str()) == -1) {
    DebugLog("########### GIPS_StartAudioListen [ERROR] : SetRecPort[%d]", kListenPort);
    return;
  }
  if (_SOFT_VE_StartListen(kChannel) == -1) {
    DebugLog("########### GIPS_StartAudioListen [ERROR]: StartListen");
    return;
  }
  // Set before playout starts, because the receiver is already running. If StartPlayout fails, the
  // flag still lets GIPS_StopAudioListen get past its first check and attempt the shutdown.
  m_bListening = 1;
  DebugLog("########### GIPS_StartAudioListen : SetRecPort[%d]", kListenPort);
  if (_SOFT_VE_StartPlayout(kChannel) == -1) {
    DebugLog("########### GIPS_StartAudioListen [ERROR]: StartPlayout");
    return;
  }
  HWAVEOUT wave_out = nullptr;
  if (g_nHandsetModel == kHandsetModelP2040) {
    if (_SOFT_VE_GetWaveOutHandle(&wave_out) == -1) {
      DebugLog("########### _SOFT_VE_GetWaveOutHandle [ERROR] ");
    } else {
      waveOutMessage(wave_out, kDriverP2040PlayMode, 5, 0);
    }
    // The route message goes to the driver even when the playout handle could not be had; only the
    // play mode depends on that handle.
    waveOutMessage(nullptr, kDriverP2040Route, 1, 0);
  } else if (g_nHandsetModel == kHandsetModelP6060) {
    SetSpeakerRoute(TRUE);
  } else if (g_nHandsetModel == kHandsetModelP2080) {
    waveOutMessage(nullptr, kDriverP2080Route, 1, 0);
  }
  DebugLog("########### GIPS_StartAudioListen : StartPlayout - WAVEOUTHWND[%x]",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(wave_out)));
}

// Undoes GIPS_StartAudioListen in reverse: route, playout, receiver. m_bListening is cleared only
// after both engine stops succeed. After a failure the flag stays set, so a later stop tries
// again, and until one succeeds a start returns at once.
void CSoftphoneDlg::GIPS_StopAudioListen() {
  if (!m_bListening) return;
  if (g_nHandsetModel == kHandsetModelP2040) {
    waveOutMessage(nullptr, kDriverP2040Route, 0, 0);
  } else if (g_nHandsetModel == kHandsetModelP6060) {
    SetSpeakerRoute(FALSE);
  } else if (g_nHandsetModel == kHandsetModelP2080) {
    // This driver message uses 2 for off, where the P2040 one uses 0.
    waveOutMessage(nullptr, kDriverP2080Route, 2, 0);
  }
  if (_SOFT_VE_StopPlayout(kChannel) == -1) {
    DebugLog("########### GIPS_StopAudioListen [ERROR]: StopPlayout");
    return;
  }
  DebugLog("########### GIPS_StopAudioListen : StopPlayout");
  if (_SOFT_VE_StopListen(kChannel) == -1) {
    DebugLog("########### GIPS_StopAudioListen [ERROR]: StopListen");
    return;
  }
  DebugLog("########### GIPS_StopAudioListen : StopListen");
  m_bListening = 0;
}

// Sets port, address and codec before starting the stream, and gives up at the first step that
// fails, leaving m_bSending as it was. The codec comes from m_nCodecIndex, which the caller has to
// set beforehand.
void CSoftphoneDlg::GIPS_StartAudioSend(int port, CString ipText) {
  if (_SOFT_VE_SetSendPort(kChannel, port) == -1) {
    DebugLog("########### GIPS_StartAudioSend [ERROR]: SetSendPort [%d]", port);
    return;
  }
  if (_SOFT_VE_SetSendIP(kChannel, ipText.GetString()) == -1) {
    DebugLogW(u"########### GIPS_StartAudioSend [ERROR]: SetSendIP[%s]", ipText.GetString());
    return;
  }
  DebugLogW(u"########### GIPS_StartAudioSend : SetSendIP[%s]", ipText.GetString());
  GIPS_CodecInst inst{};
  SelectCodec(&inst, m_nCodecIndex);
  if (_SOFT_VE_SetSendCodec(kChannel, &inst) == -1) {
    DebugLog("\r\n########### GIPS_StartAudioSend [ERROR]: SetSendCodec");
    return;
  }
  if (_SOFT_VE_StartSend(kChannel) == -1) {
    DebugLog("\r\n########### GIPS_StartAudioSend [ERROR]: StartSend");
    return;
  }
  DebugLogW(u"########### GIPS_StartAudioSend : SetSendPort [%d], SetSendIP[%s]", port,
            ipText.GetString());
  m_bSending = 1;
  // Posted after the stream has started, so the audio path is set later from the message loop.
  // Without a window there is nobody to post to.
  if (m_hWnd != nullptr) PostMessage(WM_SET_AUDIO_PATH, 0, 0);
}

// Has no check of m_bSending, so the engine is asked to stop even when nothing is being sent. The
// flag is cleared only if it agrees.
void CSoftphoneDlg::GIPS_StopAudioSend() {
  if (_SOFT_VE_StopSend(kChannel) == -1) {
    DebugLog("########### GIPS_StopAudioSend [ERROR] : StopSend");
    return;
  }
  DebugLog("########### GIPS_StopAudioSend : StopSend");
  m_bSending = 0;
}

// Restarts sending from the last audio-control payload saved by ParseAudioCtrl. Receiving and
// playout are left alone.
void CSoftphoneDlg::CDMAEvtReOpenRTPStart() {
  // The saved payload is empty until the first audio-control frame; after that it holds 32 bytes.
  if (m_lastAudioCtrl.size() < 8) return;
  const BYTE command = m_lastAudioCtrl[0];
  // If the last command was a stop (2 or 3), sending is reopened only while the call is connected.
  // After a start command the call state does not matter.
  if (command > 1 && m_nCallState != CALL_STATE_CONNECT) return;
  const BYTE codec = m_lastAudioCtrl[1];
  // The copy begins at frame byte 12, so address and port sit at 2 and 6 here, where the frame has
  // them at 14 and 18.
  const BYTE* ip = m_lastAudioCtrl.data() + 2;
  const int port = (m_lastAudioCtrl[6] << 8) | m_lastAudioCtrl[7];
  char address[16];
  IpToString(address, ip);
  DebugLog("----[ CDMA EVENT] CDMAEvtReOpenRTPStart \r\n      1. codecValue   : %02x\r\n      2. "
           "destIpAddr\t: %s\r\n      3. destRtpPort\t: %d\r\n",
           codec, address, port);
  // Unlike a refusal in ParseAudioCtrl, this one leaves a running stream as it is.
  if (!IsUsableFarEnd(ip, port)) return;
  DebugLog("\r\n---------------------- [CDMA EVENT] RTP SEND STOP  -------------------------\r\n");
  GIPS_StopAudioSend();
  ApplyWaveOutVolume(m_tagLocalOption.bytes[local_option::kSpeakerVolume]);
  m_nCodecIndex = CodecIndexOf(codec);
  GIPS_CodecInst inst{};
  SelectCodec(&inst, m_nCodecIndex);
  _SOFT_VE_SetSendCodec(kChannel, &inst);
  DebugLog("\r\n=================== [CDMA INCOMING] RTP SEND START =====================\r\n");
  GIPS_StartAudioSend(port, Wide(address));
}

// Writes back the ring volumes that ParseAudioCtrl set to zero. Zero in either field means nothing
// was saved.
void CSoftphoneDlg::RestoreRingVolumes() {
  if (m_dwSavedInitVol != 0 && m_dwSavedRinger != 0) {
    RegWriteValue(HKEY_CURRENT_USER, kRingKey, "InitVol", REG_DWORD, &m_dwSavedInitVol,
                  sizeof(DWORD));
    RegWriteValue(HKEY_CURRENT_USER, kVolumeKey, "Ringer", REG_DWORD, &m_dwSavedRinger,
                  sizeof(DWORD));
  }
  // Clearing both makes a second call do nothing, so a volume changed by the user between calls is
  // not overwritten with an old one.
  m_dwSavedInitVol = 0;
  m_dwSavedRinger = 0;
}

// Ends whatever call is in progress: streams stopped, display rebuilt, call fields cleared and the
// ring volume applied. A call record has to be saved before this runs, since the number and the
// record state are wiped here.
void CSoftphoneDlg::ShowIdleScreen() {
  if (AfxGetApp() != nullptr) AfxGetApp()->EndWaitCursor();
  HideSearchList();
  RemoveIncomingCallNotice();
  SetImeMode(3);
  // Out of service, only the wait cursor, search list, call notice and input mode have been dealt
  // with; the display, streams and call fields stay untouched.
  if (m_nLinkState == LINK_OUT_OF_SERVICE) return;
  SetLed(FALSE);
  PlayWave(0, FALSE, nullptr, FALSE);
  SetVibrator(FALSE);
  GIPS_StopAudioSend();
  GIPS_StopAudioListen();
  // The local clock is used only if neither text is there; one of them alone is shown as it is.
  if (m_strDateText.GetLength() == 0 && m_strTimeText.GetLength() == 0) FormatIdleDateTime();
  // A date received during a call has no blank after it; the idle line keeps the
  // date and the time apart whichever way the date came.
  CString date_time = m_strDateText;
  const int date_length = date_time.GetLength();
  if (date_length > 0 && date_time.GetString()[date_length - 1] != u' ') date_time += u" ";
  date_time += m_strTimeText;
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetLayout(2);
  // With no missed calls the display shows station, own name and date; otherwise a title and the
  // number of missed calls take the first two lines.
  if (m_nAbsenceCount == 0) {
    // The station text until its terminator or the 0xFF filler of "not yet known".
    std::string station;
    // Reads at most 8 bytes, since the field may have no terminator. The BYTE cast is needed
    // because 0xFF in a signed char would compare as -1.
    for (int i = 0; i < 8 && m_szSystemStation[i] != '\0' &&
                    static_cast<BYTE>(m_szSystemStation[i]) != 0xFF;
         ++i) {
      station.push_back(m_szSystemStation[i]);
    }
    // PhoneDB byte 5 is the station name's display factor: 0 hides it.
    const CString name = m_tagPhoneDB[phone_db::kShowName] != 0 ? m_strName : CString();
    SetIdleSubLine(name);
    ShowLcd(Wide(station), name, date_time);
  } else {
    CString title;
    LoadStringInto(title, 332);
    if (title.GetLength() > 50) title = title.Left(50);
    CString unit;
    LoadStringInto(unit, 333);
    CString count;
    count.Format(u"%d %s", m_nAbsenceCount, unit.GetString());
    SetIdleSubLine(count);
    ShowLcd(title, count, date_time);
  }
  // Started after the new lines are in place. A connect or the call window state turns the ticker
  // off.
  if (m_nTickerFlag != 0 && m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.RunTicker(TRUE);
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  std::memset(m_szLcdLine1, 0, sizeof(m_szLcdLine1));
  std::memset(m_szLcdLine2, 0, sizeof(m_szLcdLine2));
  m_nCallDuration = 0;
  m_nCallRecordState = 0;
  m_bCallWindow = 0;
  m_nCallState = CALL_STATE_IDLE;
  m_nDialLen = 0;
  KillTimer(TIMER_CALL_DURATION);
  const BYTE ring = m_tagLocalOption.bytes[local_option::kRingVolume];
  // Output returns to the ring level here; ParseAudioCtrl switched it to the speaker level for the
  // call.
  ApplyWaveOutVolume(ring);
  ShowVolumeOnSlider(ring);
  SetIcon(15, FALSE);
  SetIcon(17, m_tagLocalOption.bytes[local_option::kSilent] != 0);
  if (g_nHandsetModel == kHandsetModelP2080) RestoreRingVolumes();
}

void CSoftphoneDlg::SetIdleSubLine(const CString& second_line) {
  // The idle layout draws its second line only in the sub-line form.
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetIdleSubLine(second_line.IsEmpty() ? 0 : 1, second_line);
}

void CSoftphoneDlg::KeyBeep() {
  if (m_tagLocalOption.bytes[local_option::kSilent] == 0) MessageBeep(0);
}

// Builds the call record from m_szDialNumber, m_strCallerName and m_nCallRecordState. Only a
// connected call has a duration: 65400 ms since the connect gives 65 seconds. The number and name
// are cleared at the end, while the record state is left for the caller to reset.
void CSoftphoneDlg::SaveCallLog() {
  DebugLog("SaveCallLog : #####CallNumer[%s], Name[%s]", m_szDialNumber,
           Ansi(m_strCallerName).c_str());
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The duration is the monotonic time since the connect, as the screen shows it.
  int seconds = m_nCallRecordState == 1 ? static_cast<int>(GetElapsedTicks(m_callStartTick) / 1000) : 0;
  // Still 3 means it rang and was not answered: the missed-call count shown on the idle screen
  // goes up by one and the kind changes from 0, incoming, to 2, missed.
  if (m_nCallRecordState == 3) {
    SetAbsenceCount(m_nAbsenceCount + 1);
    m_callStartTime = now;
    m_nCallKind = 2;
    seconds = 0;
  }
  // A copy is trimmed just for the test, so a name made of blanks counts as missing and is looked
  // up. A name with trailing blanks is recorded with them.
  std::u16string name(m_strCallerName.GetString());
  while (!name.empty() && name.back() == u' ') name.pop_back();
  if (name.empty()) {
    m_strCallerName = FindByNum(m_szDialNumber);
    DebugLog("SaveCallLog : #####FindByNum[%s], Name[%s]", m_szDialNumber,
             Ansi(m_strCallerName).c_str());
  }
  CallLogFields fields;
  fields.kind = m_nCallKind;
  // strnlen stops at the end of the array if the number fills it without a terminator.
  fields.number = std::string(m_szDialNumber, strnlen(m_szDialNumber, sizeof(m_szDialNumber)));
  fields.name = Ansi(m_strCallerName);
  fields.duration_seconds = seconds;
  // Separates a call that never connected from a connected one that lasted under a second; both
  // have 0 seconds.
  fields.no_duration = m_nCallRecordState == 2;
  fields.date = now;
  fields.call_type = m_byCallType;
  const CallLogBytes record = EncodeCallLogRecord(fields);
  m_nDialLen = 0;
  (call_log_sink_ != nullptr ? static_cast<CallLogSink*>(call_log_sink_) : &m_memoryCallLog)
      ->AddCallRecord(record);
  const std::string at_signs(82, '@');
  DebugLog("%s\r\n", at_signs.c_str());
  DebugLog("DateTime = [%s], CallNumber = [%s], CallName = [%s], bSent = [%d], CallType = [%d]",
           RecordDateText(now).c_str(), fields.number.c_str(), fields.name.c_str(), m_nCallKind,
           m_byCallType);
  DebugLog("%s\r\n", at_signs.c_str());
  // TakeCallNumber keeps the stored number when a frame brings none, so one left here could be
  // recorded against the next call.
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  m_strCallerName = CString();
}

// The block holds up to 128 bytes of text at offset 24 and up to 18 of the number at 152, so the
// caller must supply 170 bytes. A null block is ignored.
void CSoftphoneDlg::SaveSmsLog(BOOL sent, const BYTE* block) {
  if (block == nullptr) return;
  const char* station = reinterpret_cast<const char*>(block + 152);
  const std::string number(station, strnlen(station, 18));
  const CString name = FindByNum(number.c_str());
  DebugLog("SaveSmsLog : #####MsgCID[%s], Name[%s]\n", number.c_str(), Ansi(name).c_str());
  MsgLogFields fields;
  // Message kinds are 2 for sent and 0 for received; in call records 2 means missed and 1
  // outgoing.
  fields.kind = sent ? 2 : 0;
  fields.number = number;
  fields.name = Ansi(name);
  const char* text = reinterpret_cast<const char*>(block + 24);
  // The text ends where the number begins, 24 + 128 = 152. A full text has no terminator, and the
  // limit keeps the number from being read as part of it.
  fields.text = std::string(text, strnlen(text, 128));
  // The record carries the local time of saving; no time is taken from the block.
  GetLocalTime(&fields.date);
  (msg_log_sink_ != nullptr ? static_cast<MsgLogSink*>(msg_log_sink_) : &m_memoryMsgLog)
      ->AddMsgRecord(sent != FALSE, EncodeMsgLogRecord(fields));
  DebugLog("%s S M S %s\n", std::string(26, '@').c_str(), std::string(31, '@').c_str());
  DebugLog("CID = [%s], CallName = [%s], IsSent = [%d]\n", number.c_str(), fields.name.c_str(),
           sent ? 1 : 0);
  DebugLog("Msg = [%s]\n", fields.text.c_str());
  DebugLog("%s\n", std::string(64, '@').c_str());
}
