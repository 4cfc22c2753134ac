// The keyset window's link: first dispatch of received frames, the signalling and
// media send paths, the registration loop, the download acknowledgements, the link
// test and the publication of the link state.
#include "softphone/client/softphone_dlg.h"

#include <cstdlib>
#include <cstring>

#include "platform/audio/wave_out.h"
#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/registry/registry.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/udp_socket.h"

namespace {

// Keeps the phone registered with the telephone system and carries the frames between them.
// RestartService resets the phone to its unregistered state and starts the registration timer;
// each tick reopens the signalling socket and sends a phone start until the link state becomes
// logged in. Received frames are dispatched by their class byte, and the answer to the phone start
// is judged in ParseLargeVerCheck. Sent frames are built alike: header first, then message fields
// from byte 12, then a send path. Unanswered link tests lead back to RestartService, closing the
// loop.
constexpr int kSignalPort = 6000;
constexpr unsigned short kMediaPort = 9000;

// Indexed by the result byte of the version check. Entry 0 is empty because 0 means acceptance;
// the number of entries must agree with the bound tested in ParseLargeVerCheck.
const char* const kVersionTexts[] = {
    "",
    "Phone Version Mismatch!",
    "Invalid Phone Type!",
    "Max. Large Phone Over!",
    "Phone Regist. Error!",
    "Duplicate IP Address!",
    "Phone Regist. Lock!",
    "Phone Pswd Error!",
    "Phone Pswd Change Error!",
    "Invalid Registration ID!",
    "Invalid Phone MAC Addr!",
    "Invalid Phone MSG Size!",
};

// Fills a fixed-width field without a terminator: "1234" in width 8 becomes the four digits and
// four spaces. Longer text is cut at the width.
void PutPadded(BYTE* at, const char* text, int width) {
  std::memset(at, ' ', static_cast<size_t>(width));
  const size_t length = std::strlen(text);
  std::memcpy(at, text, length < static_cast<size_t>(width) ? length : static_cast<size_t>(width));
}

}  // namespace

void CSoftphoneDlg::IpToString(char* out, const BYTE ip[4]) {
  const std::string text = platform::FormatNarrowString("%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
  std::memcpy(out, text.c_str(), text.size() + 1);
}

// Splitting writes terminators into the text, so callers must pass a copy they can lose. If there
// are fewer than four parts, the remaining address bytes keep their old values.
void CSoftphoneDlg::StringToIp(BYTE ip[4], char* text) {
  if (text == nullptr) return;
  char* save = nullptr;
  char* part = strtok_r(text, ".", &save);
  for (int i = 0; i < 4 && part != nullptr; ++i) {
    ip[i] = static_cast<BYTE>(std::atoi(part));
    part = strtok_r(nullptr, ".", &save);
  }
}

std::string CSoftphoneDlg::SystemAddressText() const {
  char text[16];
  IpToString(text, m_tagRegisterOption.bytes + register_option::kServerAddress);
  return text;
}

void CSoftphoneDlg::ParsePacket(const BYTE* frame, int len) {
  // The length check comes before the class byte at index 10 is read, so a truncated frame is
  // dropped here. Frames of an unlisted class are ignored.
  if (frame == nullptr || len < KEYSET_HEADER_SIZE) return;
  if (g_bDebugLog) DebugLog("%s", FormatReceivedDump(frame, len).c_str());
  switch (frame[10]) {
    case KEYSET_CLASS_NORMAL:
      ParseNormalMsg(frame, len);
      break;
    case KEYSET_CLASS_LARGE:
      ParseLargeMsg(frame, len);
      break;
    default:
      break;
  }
}

// Despite its name this only writes the frame to the debug log; SendSignal and SendMediaPort do
// the actual sending.
void CSoftphoneDlg::SendFrame(const BYTE* frame, int len) {
  if (g_bDebugLog) DebugLog("%s", FormatSentDump(frame, len).c_str());
}

BOOL CSoftphoneDlg::SendSignal(const BYTE* frame, int len) {
  SendFrame(frame, len);
  if (m_pUdpSocket != nullptr) {
    m_pUdpSocket->SendTo(frame, len, SystemAddressText().c_str(), kSignalPort);
  }
  // The result is TRUE even when there is no socket, so it says nothing about delivery.
  return TRUE;
}

BOOL CSoftphoneDlg::SendMediaPort(const BYTE* frame, int len, const char* ipText,
                                  unsigned short port) {
  SendFrame(frame, len);
  // Sent from a one-shot socket on the voice port; callers use this path only
  // while no voice stream runs, so the port's receiver is not taken from the
  // voice engine.
  CUdpSocket::SendOnce(frame, len, ipText, port, kMediaPort);
  return TRUE;
}

void CSoftphoneDlg::SetLinkState(int state) {
  m_nLinkState = state;
  PublishLinkState(state);
}

void CSoftphoneDlg::PublishLinkState(int state) {
  const DWORD value = static_cast<DWORD>(state);
  // The registry value is written before the message is posted, so a window that reads it on
  // receiving the message finds the new state.
  RegWriteValue(HKEY_CURRENT_USER, kSharedKey, "PhoneStatus", REG_DWORD, &value, sizeof(value));
  DWORD today = 0;
  DWORD size = sizeof(today);
  DWORD type = REG_DWORD;
  // The other window leaves its handle in the registry as a number. Without a handle or a message
  // number nothing is posted; the registry value alone then carries the state.
  if (RegReadValue(HKEY_CURRENT_USER, kSharedKey, &type, "TodayHwnd", &today, &size) &&
      today != 0 && m_nStatusMsg != 0) {
    ::PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(today)), m_nStatusMsg, 0, state);
  }
}

void CSoftphoneDlg::SetAbsenceCount(int count) {
  m_nAbsenceCount = count;
  NotifyAbsenceCount(count);
}

// Works like PublishLinkState, except that the count travels only in the message and is not stored
// in the registry.
void CSoftphoneDlg::NotifyAbsenceCount(int count) {
  DWORD today = 0;
  DWORD size = sizeof(today);
  DWORD type = REG_DWORD;
  if (RegReadValue(HKEY_CURRENT_USER, kSharedKey, &type, "TodayHwnd", &today, &size) &&
      today != 0 && m_nAbsenceMsg != 0) {
    ::PostMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(today)), m_nAbsenceMsg, 0, count);
  }
}

// Brings everything a lost link invalidates back to its starting state: timers, voice streams,
// signals, key labels, display text and call data. It then begins registration anew.
void CSoftphoneDlg::RestartService() {
  const int level = UpdateWlanLevel();
  if (level <= 1 && m_bOutOfServiceNotice) {
    // Once per run of the program.
    PostNotice(g_nHandsetModel == kHandsetModelP6060 ? CString(u"Out Of Sevice\n[Check Wibro Network]")
                                    : CString(u"Out Of Sevice\n[Check Wireless LAN]"));
    m_bOutOfServiceNotice = 0;
  }
  KillTimer(TIMER_LINK_TEST);
  KillTimer(TIMER_ALARM);
  KillTimer(TIMER_CALL_DURATION);
  const BYTE ring = m_tagLocalOption.bytes[local_option::kRingVolume];
  // Windows takes the left volume in the low word and the right in the high word. Multiplying
  // copies the byte into all four places: 0x80 gives 0x80808080, the same level on both sides.
  waveOutSetVolume(nullptr, static_cast<DWORD>(ring) * 0x01010101u);
  ShowVolumeOnSlider(ring);
  // A call's voice streams end with the link.
  GIPS_StopAudioSend();
  GIPS_StopAudioListen();
  SetIcon(15, FALSE);
  SetIcon(17, m_tagLocalOption.bytes[local_option::kSilent] != 0);
  PlayWave(0, FALSE, nullptr, FALSE);
  SetLed(FALSE);
  SetVibrator(FALSE);
  for (auto& entry : m_tagSoftKey) ClearSoftKeyEntry(entry);
  std::memset(m_szDialNumber, 0, sizeof(m_szDialNumber));
  m_nDialLen = 0;
  std::memset(m_szLcdLine1, 0, sizeof(m_szLcdLine1));
  std::memset(m_szLcdLine2, 0, sizeof(m_szLcdLine2));
  m_nCallDuration = 0;
  m_nCallState = CALL_STATE_IDLE;
  SetLinkState(LINK_OUT_OF_SERVICE);
  m_bConference = 0;
  m_nRetryCount = 0;
  m_nEnblocSoftCount = 0;
  m_nLinkTestMiss = 0;
  SetTimer(TIMER_REGISTER, kRegisterIntervalMs);
  m_progKeys.clear();
  ShowProgKeys();
  for (int i = 9; i <= 15; ++i) SetIcon(i, FALSE);
  SetIcon(7, FALSE);
  SetIcon(8, TRUE);
  // The first attempt is made at once instead of after one timer interval. It comes last because
  // it needs the state reset above.
  OnRegisterTick();
}

void CSoftphoneDlg::OnRegisterTick() {
  if (m_nLinkState == LINK_LOGGED_IN) {
    KillTimer(TIMER_REGISTER);
    return;
  }
  // The "createSocket error" box runs a modal loop inside Start, where a later
  // tick may open the port and log the phone in: this tick then ends with it.
  const unsigned tick = ++register_ticks_;
  if (m_pUdpSocket != nullptr) {
    m_pUdpSocket->Stop();
    m_pUdpSocket->Start(kSignalPort);
  }
  // The attempt goes on only if no other tick ran during Start and the phone is still not logged
  // in; otherwise it would put a fresh login out of service again.
  if (tick != register_ticks_ || m_nLinkState == LINK_LOGGED_IN) return;
  ++m_nRetryCount;
  SetLinkState(LINK_OUT_OF_SERVICE);
  m_progKeys.clear();
  ShowProgKeys();
  ShowStatusText(324, 0);
  SendWidePhoneStart();
  // The retry count cycles from 1 to 9 and back to 0, while the attempts themselves continue.
  if (m_nRetryCount >= 10) m_nRetryCount = 0;
}

// Builds and sends the 72-byte registration request. Nothing is sent without a configured address
// or with a station number longer than 8 characters.
void CSoftphoneDlg::SendWidePhoneStart() {
  const BYTE* address = m_tagRegisterOption.bytes + register_option::kServerAddress;
  // Any address but 0.0.0.0 is a configured telephone system.
  if (address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0) return;
  if (std::strlen(m_szStation) > 8) return;
  const std::string server = SystemAddressText();
  // The system is known by its address alone: it may speak from any of its ports.
  if (m_pUdpSocket != nullptr) m_pUdpSocket->SetAcceptedSource(server.c_str());
  // Nothing queued runs meanwhile: a notice posted just before (out of service)
  // would hold the phone start back for as long as it shows.
  WaitWithoutInput(10);
  GetLocalAddress(m_byMac, m_szGateway, m_szLocalIp);
  m_strLocalIp = CString(platform::AnsiToWide(m_szLocalIp).c_str());
  // The port is stored low byte first, so 0x70, 0x17 reads as 0x1770 = 6000. It serves only the
  // log line below; SendSignal uses kSignalPort.
  const int port = m_tagRegisterOption.bytes[register_option::kPort] |
                   (m_tagRegisterOption.bytes[register_option::kPort + 1] << 8);
  DebugLog("############   [SendWidePhoneStart] - ServerIP : [%s], Local IP : [%s], Port[%d]",
           server.c_str(), m_szLocalIp, port);

  BYTE frame[72] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 1);
  frame[12] = 0x02;
  frame[13] = 0x03;
  std::memcpy(frame + 14, address, 4);
  char local[30];
  // A copy is parsed because StringToIp cuts up its text, and m_szLocalIp must stay whole.
  std::memcpy(local, m_szLocalIp, sizeof(local));
  local[29] = '\0';
  BYTE local_ip[4] = {};
  StringToIp(local_ip, local);
  std::memcpy(frame + 18, local_ip, 4);
  std::memcpy(frame + 22, m_byMac, 6);
  // The fields follow one another at fixed offsets: station at 30, password at 46, two single
  // bytes at 54 and 55, and the password again at 56 and 64, which ends at 72. Bytes 28 and 29
  // stay zero.
  PutPadded(frame + 30, m_szStation, 16);
  char password[5] = {};
  std::memcpy(password, m_tagRegisterOption.bytes + register_option::kPassword, 4);
  PutPadded(frame + 46, password, 8);
  frame[54] = g_nPhoneType != 0 ? 'O' : 'H';
  frame[55] = 1;
  PutPadded(frame + 56, password, 8);
  PutPadded(frame + 64, password, 8);
  SendSignal(frame, sizeof(frame));
}

void CSoftphoneDlg::SendInitialReq() {
  BYTE frame[13] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 2);
  frame[12] = 0xE4;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendInitialReq...\n");
}

// Acknowledges a received item by returning its number in the second body byte; only the low 8
// bits of the code are sent.
void CSoftphoneDlg::SendWideRecvSuccess(int code) {
  Pause(10);
  BYTE frame[14] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 28);
  frame[12] = 0;
  frame[13] = static_cast<BYTE>(code);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendWideRecvSuccess...  ID:%d\n", code);
}

void CSoftphoneDlg::SendPhoneDB() {
  BYTE frame[12 + kPhoneDbSize] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 6);
  std::memcpy(frame + 12, m_tagPhoneDB, kPhoneDbSize);
  SendSignal(frame, sizeof(frame));
  DebugLog("SendPhoneDB...\n");
}

// Carries the key events: OnDigitKey uses type 4 with the digit as code, while the function keys
// use type 0 with their own codes.
void CSoftphoneDlg::SendWideEventData(BYTE type, BYTE code) {
  BYTE frame[14] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 0);
  frame[12] = type;
  frame[13] = code;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendWideEventData... Type=[%d] Code=[%d]\n", type, code);
}

void CSoftphoneDlg::SendSoftKey(BYTE code) {
  BYTE frame[13] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 13);
  frame[12] = code;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendSoftKey... Code=[%d]\n", code);
}

void CSoftphoneDlg::SendProgKey(BYTE code) {
  BYTE frame[13] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 14);
  frame[12] = code;
  SendSignal(frame, sizeof(frame));
  DebugLog("SendProgKey... Code=[%d]\n", code);
}

void CSoftphoneDlg::SendLinkTest() {
  // Each test counts as missed before it is sent. When the count reaches the limit, the link is
  // taken as lost and the service restarts instead of sending again.
  ++m_nLinkTestMiss;
  if (m_nLinkTestMiss >= kLinkTestMissLimit) {
    RestartService();
    return;
  }
  ++m_nLinkTestTick;
  BYTE frame[20] = {};
  InitPacketHeader(frame);
  SetPacketHeader(frame, sizeof(frame), KEYSET_CLASS_WIDE, 54);
  frame[12] = 1;
  frame[13] = 1;
  std::memcpy(frame + 14, m_byMac, 6);
  const std::string server = SystemAddressText();
  // Odd ticks test the media port and even ticks the signalling port. During a call or while
  // listening, the odd test uses the signalling port too, because a one-shot socket on the voice
  // port would disturb the running stream.
  if (m_nLinkTestTick % 2 == 1) {
    if (m_nCallState == CALL_STATE_IDLE && !m_bListening) {
      SendMediaPort(frame, sizeof(frame), server.c_str(), kMediaPort);
      DebugLog("SendLinkTest Media Port : Port 9000!![%s]..", server.c_str());
    } else {
      SendSignal(frame, sizeof(frame));
      DebugLog("Busy SendLinkTest Signal Port...");
    }
  } else {
    SendSignal(frame, sizeof(frame));
    DebugLog("SendLinkTest Signal Port...");
  }
}

// Returns TRUE only when the system accepted the phone; a short frame or a refusal gives FALSE. A
// refusal's text is shown on the status line.
BOOL CSoftphoneDlg::ParseLargeVerCheck(const BYTE* frame, int len) {
  // A refusal needs only its result byte; an acceptance its whole record.
  if (len < 13 || (frame[12] == 0 && len < 36)) {
    DebugLog("Short frame dropped: Larg id %d, len %d", 1, len);
    return FALSE;
  }
  m_nVersionResult = frame[12];
  if (m_nVersionResult != 0) {
    // Results of 12 and above have no text in the table and show an empty line.
    const char* text = m_nVersionResult < 12 ? kVersionTexts[m_nVersionResult] : "";
    ShowStatusText(CString(platform::AnsiToWide(text).c_str()), 1);
    return FALSE;
  }
  ShowStatusText(328, 0);
  char station[9];
  // Four BCD bytes hold eight digits, which with the terminator fill the nine characters of the
  // local array. The copy below therefore requires that m_szSystemStation be no larger than that.
  BcdToString(frame + 22, 4, station);
  std::memcpy(m_szSystemStation, station, sizeof(m_szSystemStation));
  // The high byte comes first: 0x82 followed by 0xFF gives 0x82FF, which selects language 1. An
  // unknown code selects language 1 as well, and the phone is still accepted.
  const int country = (frame[34] << 8) | frame[35];
  if (country == 0x1FFF) {
    m_nCountryLang = 0;
    DebugLog("ParseLargeVerCheck: COUNTRY CODE[ENGLISH]");
  } else if (country == 0x39FF) {
    m_nCountryLang = 2;
    DebugLog("ParseLargeVerCheck: COUNTRY CODE[ITALIAN]");
  } else if (country == 0x82FF) {
    m_nCountryLang = 1;
    DebugLog("ParseLargeVerCheck: COUNTRY CODE[KOREAN]");
  } else {
    m_nCountryLang = 1;
    DebugLog("ParseLargeVerCheck: COUNTRY CODE[--UNKNOWN--]");
  }
  return TRUE;
}
