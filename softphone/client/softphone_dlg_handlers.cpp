// The keyset window's handlers of the NORMAL and LARGE messages of the telephone
// system. Every handler has a minimum frame length and reads only the bytes that
// arrived; the download acknowledgements are sent by the LARGE dispatcher.
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/time.h"
#include "platform/voice/soft_ve.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

namespace {

// Ids above these limits are dropped before any length check or dispatch.
constexpr int kNormalMaxId = 71;
constexpr int kLargeMaxId = 63;

// Minimum frame length (header included) of each message the phone handles.
int NormalMinLength(int id) {
  switch (id) {
    case 15: return 21;
    case 16: case 18: case 20: case 22: case 23: case 24: return 14;
    case 19: return 13;
    case 71: return 31;
    default: return KEYSET_HEADER_SIZE;
  }
}

int LargeMinLength(int id) {
  switch (id) {
    case 0: case 1: case 42: return 13;  // a version check's refusal is its result byte
    case 4: return 18;
    // Fixed blocks start at byte 12, so the minimum is 12 plus the block size. Messages 13 and 34
    // follow the same pattern with 160 bytes, while message 14 has its 160 bytes start at 14.
    case 9: return 12 + kPhoneDbSize;
    case 13: case 34: return 172;
    case 14: return 174;
    case 17: case 18: case 19: case 31: case 39: case 40: case 62: return 14;
    case 24: return 12 + kConfGroupSize;
    case 26: return 62;
    case 30: return 112;
    case 35: return 32;
    case 37: return 102;
    case 38: return 20;
    case 41: return 108;
    case 63: return 15;
    default: return KEYSET_HEADER_SIZE;
  }
}

// The text of a fixed ANSI field, trimmed of trailing filler.
std::string TrimmedField(const BYTE* at, int size) {
  char field[256] = {};
  // At most 255 bytes are copied into the zeroed 256-byte buffer, so the text stays terminated
  // even when the field has no terminator.
  const int count = size < 255 ? size : 255;
  std::memcpy(field, at, static_cast<size_t>(count));
  TrimFieldRight(field, count);
  return field;
}

CString Wide(const std::string& text) { return CString(platform::AnsiToWide(text).c_str()); }

// Item `index` of a list separated by ",".
CString ListItem(const CString& list, int index) {
  const std::u16string text(list.GetString());
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const size_t comma = text.find(u',', start);
    if (comma == std::u16string::npos) return CString();
    start = comma + 1;
  }
  const size_t end = text.find(u',', start);
  return CString(text.substr(start, end == std::u16string::npos ? std::u16string::npos
                                                                 : end - start)
                     .c_str());
}

// Indexed directly by the error code, 0 to 10, so the order must not change. The LARGE handler
// checks the range before it looks here.
const char* const kErrorTexts[] = {
    "",
    "Message size error!",
    "Message index error!",
    "Can't use this feature!",
    "Invalid data!",
    "Invalid destination!",
    "Conference group busy!",
    "Conference state error!",
    "Not conference master!",
    "Destination plug out!",
    "Source plug out!",
};

// The tone file of a tone id for the system's country (nullptr: nothing plays).
const char* ToneFile(int tone, bool italian) {
  switch (tone) {
    case 1: case 16: return "dialtone.wav";
    case 3: return italian ? "transfer.wav" : "dialtone.wav";
    case 17: case 20: return "busy.wav";
    case 18: return "dnd.wav";
    case 19: case 25: return italian ? "cfm.wav" : "transfer.wav";
    case 21: return italian ? "error.wav" : "dialtone.wav";
    case 22: return "ringback.wav";
    case 23: return "hold.wav";
    case 24: return "callback.wav";
    case 26: return italian ? "cfm.wav" : "callback.wav";
    case 27: return italian ? "hold.wav" : "error.wav";
    case 28: case 29: return "error.wav";
    default: return nullptr;
  }
}

}  // namespace

std::string CSoftphoneDlg::SoftKeyName(int id) const {
  // The modulo keeps a non-negative id inside the table. Byte 0 of an entry is not part of the
  // name, so the text starts at byte 1.
  const BYTE* entry = m_tagSoftKey[id % SOFT_KEY_COUNT];
  // The name fills up to the end of its entry, with no terminator when it is full.
  const char* name = reinterpret_cast<const char*>(entry + 1);
  return std::string(name, strnlen(name, SOFT_KEY_ENTRY_SIZE - 1));
}

// Checks run in a fixed order: header length first, since the id is read from byte 11, then the
// id's range, then the minimum length for that id. The cases below rely on this and index the
// frame directly. Dropped and unknown frames return 1 just as handled ones do.
int CSoftphoneDlg::ParseNormalMsg(const BYTE* frame, int len) {
  if (frame == nullptr || len < KEYSET_HEADER_SIZE) return 1;
  const int id = frame[11];
  if (id > kNormalMaxId) return 1;
  if (len < NormalMinLength(id)) {
    DebugLog("Short frame dropped: Norm id %d, len %d", id, len);
    return 1;
  }
  const BYTE ring_volume = m_tagLocalOption.bytes[local_option::kRingVolume];
  switch (id) {
    case 15: {  // NORMAL_DGP_DATE
      CString weekdays;
      LoadStringInto(weekdays, 185);
      CString halves;
      LoadStringInto(halves, 186);
      const CString weekday = ListItem(weekdays, frame[14] % 7);
      int hour = frame[17];
      // The half of the day is picked from the 24-hour value, before the conversion below changes
      // it. Hour 0 becomes 12 in the first half, hour 12 stays 12 in the second, and 15 becomes 3
      // in the second.
      const CString half = ListItem(halves, hour < 12 ? 0 : 1);
      if (hour == 0) hour = 12;
      if (hour > 12) hour -= 12;
      const int year = 2000 + frame[20];
      if (m_tagLocalOption.bytes[local_option::kLanguage] == kLanguageKorean) {
        m_strDateText.Format(u"%04d-%02d-%02d (%s) ", year, frame[16], frame[15],
                             weekday.GetString());
      } else if (m_nCallState != CALL_STATE_IDLE) {
        m_strDateText.Format(u"%s %02d-%02d-%04d", weekday.GetString(), frame[15], frame[16],
                             year);
      } else {
        m_strDateText.Format(u"%s %02d-%02d-%04d ", weekday.GetString(), frame[15], frame[16],
                             year);
      }
      m_strTimeText.Format(u"%s %02d:%02d", half.GetString(), hour, frame[18]);
      // The texts are stored in any state, but the screen is redrawn only when nothing else needs
      // it: no call, no digits dialled, logged in and no call window open. Otherwise a clock
      // message would wipe what the user is looking at.
      if (m_nCallState == CALL_STATE_IDLE && m_nDialLen == 0 && m_nLinkState == LINK_LOGGED_IN &&
          !m_bCallWindow) {
        ShowIdleScreen();
      }
      break;
    }
    case 16:  // NORMAL_DURATION
      // A value of 0 restarts the duration from now and 2 stops its timer; other values change
      // nothing. The start tick is saved because the timer fires every 900 ms, which is not a
      // whole second.
      if (m_tagPhoneDB[phone_db::kDurationDisplay] != 0) {
        if (frame[13] == 0) {
          m_nCallDuration = 0;
          m_durationStartTick = GetTickCount();
          SetTimer(TIMER_CALL_DURATION, 900);
        } else if (frame[13] == 2) {
          KillTimer(TIMER_CALL_DURATION);
        }
      }
      break;
    case 18: {  // NORMAL_DGP_MSG
      const int count = frame[13];
      // Bounded by both the announced count and the bytes that arrived, so a count of 10 in a
      // frame of 16 bytes handles two codes.
      for (int i = 0; i < count && 14 + i < len; ++i) {
        const BYTE code = frame[14 + i];
        DebugLog("NORMAL_DGP_MSG[%02d][%02d][%02x]", i, count, code);
        if (code == 2) {
          DebugLog("[NORMAL_DGP_MSG]Mute ON");
          // The icon changes only when the voice engine returns 0, so it keeps showing the earlier
          // state if the call fails.
          if (_SOFT_VE_MuteMic(1) == 0) SetIcon(15, TRUE);
        } else if (code == 3) {
          if (_SOFT_VE_MuteMic(0) == 0) SetIcon(15, FALSE);
          DebugLog("[NORMAL_DGP_MSG]Mute OFF");
        }
      }
      break;
    }
    case 19:  // NORMAL_DGP_LCD
      // The minimum length of 13 allows an empty code list, which then only redraws the lines kept
      // from earlier frames.
      ParseDgpLcd(frame + 13, len - 13);
      break;
    case 20: {  // NORMAL_DGP_TONE
      const int tone = frame[13];
      DebugLog("Tone ID = 0x%02x", tone);
      DebugLog("OffhookVol = 0x%02x", m_tagLocalOption.bytes[local_option::kHandsetVolume]);
      // Tone 0 stops the loop started by an earlier tone; the volume of 0 is not applied, because
      // the null path makes PlayWave stop first. The speaker route is left alone while
      // m_bListening is set.
      if (tone == 0) {
        PlayWave(0, FALSE, nullptr, FALSE);
        if (!m_bListening) SetSpeakerRoute(FALSE);
        break;
      }
      if (!m_bListening) SetSpeakerRoute(TRUE);
      int volume = m_tagLocalOption.bytes[local_option::kHandsetVolume];
      if (g_nHandsetModel == kHandsetModelP6060) volume = m_tagLocalOption.bytes[local_option::kSpeakerVolume] + 20;
      const char* file = ToneFile(tone, m_nCountryLang == 2);
      // A tone without a file starts nothing and does not stop a tone that is already looping;
      // only tone 0 does that.
      if (file != nullptr) {
        const std::string path = platform::FormatNarrowString("%s\\sound\\%s", g_szInstallDir, file);
        PlayWave(volume, TRUE, path.c_str(), TRUE);
      }
      break;
    }
    case 22:  // NORMAL_DGPBRNG
    case 23: {  // NORMAL_DGPBTON
      const std::string path = platform::FormatNarrowString(
          "%s\\sound\\%s", g_szInstallDir, id == 22 ? "ringing2.wav" : "sound9.wav");
      // Played count times: a count of 0 plays nothing (and ends earlier repeats).
      const int count = frame[13];
      if (count > 0) PlayWaveFileOneTime(ring_volume, path.c_str());
      // Further repeats run from a timer, so a count from the wire never holds
      // the window thread.
      StartBellRepeat(path.c_str(), count - 1);
      break;
    }
    case 24: {  // NORMAL_DGPRING
      // Only the last decimal digit counts, so 13 rings as 3. A result of 0 ends both the
      // vibration and the looping ring.
      m_nRingId = frame[13] % 10;
      DebugLog("Ring ID : %d", m_nRingId);
      if (m_nRingId == 0) {
        SetVibrator(FALSE);
        PlayWave(0, FALSE, nullptr, FALSE);
      } else if (m_tagLocalOption.bytes[local_option::kSilent] == 0) {
        SetSpeakerRoute(FALSE);
        const std::string ring = TrimmedField(m_tagLocalOption.bytes + local_option::kRingFile,
                                              local_option::kRingFileSize);
        PlayWave(ring_volume, TRUE, ring.c_str(), FALSE);
      } else {
        SetVibrator(TRUE);
      }
      break;
    }
    case 71: {
      DebugLog(
          "################# RTP DSP Value #########################\nFrame  : %d\nJitter : "
          "%d\nTOS    : %d\n################# RTP DSP Value #########################\n",
          frame[28], frame[29], frame[30]);
      // A frame length outside 10-60 ms would leave no packet size: the last good
      // one stays.
      const int frame_ms = frame[28] * 10;
      if (frame_ms >= 10 && frame_ms <= 60) {
        m_nFrameLength = frame_ms;
      } else {
        DebugLog("RTP DSP Value : frame %d ms ignored", frame_ms);
      }
      _SOFT_VE_SetSendTOS(0, frame[30]);
      break;
    }
    default:
      break;
  }
  return 1;
}

// A new call replaces the file and the count of any repeat still running, so two bell messages
// never mix. The file name is copied, since the caller's string is gone by the time the timer
// fires.
void CSoftphoneDlg::StartBellRepeat(const char* file, int count) {
  bell_file_ = file;
  bell_remaining_ = count > 0 ? count : 0;
  if (bell_remaining_ > 0) {
    SetTimer(TIMER_BELL_REPEAT, 200);
  } else {
    KillTimer(TIMER_BELL_REPEAT);
  }
}

void CSoftphoneDlg::OnBellRepeat() {
  // Covers a timer message that was already queued when the count dropped to zero.
  if (bell_remaining_ <= 0) {
    KillTimer(TIMER_BELL_REPEAT);
    return;
  }
  --bell_remaining_;
  // The ring volume is read again at each repeat, so a change made in between takes effect at
  // once.
  PlayWaveFileOneTime(m_tagLocalOption.bytes[local_option::kRingVolume], bell_file_.c_str());
  if (bell_remaining_ == 0) KillTimer(TIMER_BELL_REPEAT);
}

// Runs a small display program. Each byte is a code, some followed by a parameter or by text, and
// they edit two line buffers through a current line and a cursor. Buffers, line and cursor are
// members that outlive the call, so one frame can continue what the last one wrote. The panel is
// updated once, after all codes have run.
void CSoftphoneDlg::ParseDgpLcd(const BYTE* codes, int len) {
  int at = 0;
  // Called again in each case rather than once up front, because codes 1, 2, 3 and 29 can change
  // the current line midway through a frame.
  auto line = [this]() { return m_nLcdLine == 0 ? m_szLcdLine1 : m_szLcdLine2; };
  bool ended = false;
  while (at < len && !ended) {
    const BYTE code = codes[at++];
    switch (code) {
      case 0:
      case 255:
        ended = true;
        break;
      case 1:
        std::memset(m_szLcdLine1, 0, sizeof(m_szLcdLine1));
        std::memset(m_szLcdLine2, 0, sizeof(m_szLcdLine2));
        m_nLcdLine = 0;
        m_nLcdCursor = 0;
        break;
      case 2:
        std::memset(m_szLcdLine1, 0, sizeof(m_szLcdLine1));
        m_nLcdLine = 0;
        m_nLcdCursor = 0;
        break;
      case 3:
        std::memset(m_szLcdLine2, 0, sizeof(m_szLcdLine2));
        m_nLcdLine = 1;
        m_nLcdCursor = 0;
        break;
      case 6: {
        // A code whose parameter did not arrive ends the run; the edits made before it are still
        // shown.
        if (at >= len) { ended = true; break; }
        const int position = codes[at++];
        char* text = line();
        const int length = static_cast<int>(strnlen(text, kLcdLineUsed));
        // Deletes one byte and closes the gap: position 1 in "ABC" leaves "AC". The last used byte
        // is then cleared, because the shift leaves a stale copy there. A position past the text
        // deletes nothing.
        if (position < length) {
          std::memmove(text + position, text + position + 1,
                       static_cast<size_t>(kLcdLineUsed - position - 1));
          text[kLcdLineUsed - 1] = 0;
        }
        if (m_nLcdCursor > 0) --m_nLcdCursor;
        break;
      }
      case 7:
      case 12:
        // Steps over a parameter that is not used here, which would otherwise be read as the next
        // code. Going past the end is harmless, as the loop tests the position first.
        ++at;
        break;
      case 8:
      case 30: {
        if (at >= len) { ended = true; break; }
        int count = codes[at++];
        // The count comes from the wire, so it is cut to the bytes that remain in the frame.
        if (count > len - at) count = len - at;
        char* text = line();
        int length = static_cast<int>(strnlen(text, kLcdLineUsed));
        while (length < m_nLcdCursor && length < kLcdLineUsed) text[length++] = ' ';
        int copy = count;
        // Only what fits on the line is copied; a cursor already at the end copies nothing.
        if (m_nLcdCursor + copy > kLcdLineUsed) copy = kLcdLineUsed - m_nLcdCursor;
        if (copy > 0) std::memcpy(text + m_nLcdCursor, codes + at, static_cast<size_t>(copy));
        const int end = m_nLcdCursor + (copy > 0 ? copy : 0);
        // Clears all that follows the new text, so writing "BYE" at the start of "HELLO WORLD"
        // leaves just "BYE".
        std::memset(text + end, 0, static_cast<size_t>(kLcdLineSize - end));
        m_nLcdCursor += count;
        if (m_nLcdCursor > kLcdLineUsed) m_nLcdCursor = kLcdLineUsed;
        // Moves on by the full count even when the line took less; otherwise the text that did not
        // fit would be run as codes.
        at += count;
        break;
      }
      case 21:
        DebugLog("CRLF...");
        break;
      case 29: {
        if (at >= len) { ended = true; break; }
        int position = codes[at++];
        DebugLog("LCD MSG CRPOS[%d]", position);
        // Positions 0 to 15 are on the first line and those from 16 on the second, so 18 means
        // character 2 of the second line.
        if (position < 16) {
          m_nLcdLine = 0;
        } else {
          m_nLcdLine = 1;
          position -= 16;
        }
        const char* text = line();
        int offset = 0;
        // The position counts characters but the cursor counts bytes, so the existing text is
        // walked. A byte of 0x80 or more starts a two-byte character: two of those followed by
        // "AB" put position 3 at byte 5. Zero bytes past the text count as one each, so the cursor
        // can land beyond it.
        for (int character = 0; character < position && offset < kLcdLineUsed; ++character) {
          const BYTE b = static_cast<BYTE>(text[offset]);
          offset += (b >= 0x80) ? 2 : 1;
        }
        m_nLcdCursor = offset > kLcdLineUsed ? kLcdLineUsed : offset;
        break;
      }
      case 31:
        DebugLog("LCD Date");
        break;
      default:
        break;
    }
  }
  const CString line1 = Wide(std::string(m_szLcdLine1, strnlen(m_szLcdLine1, kLcdLineUsed)));
  const CString line2 = Wide(std::string(m_szLcdLine2, strnlen(m_szLcdLine2, kLcdLineUsed)));
  // When both lines are empty the panel keeps its previous content, so a frame that only clears
  // the buffers does not blank it.
  if (line1.GetLength() == 0 && line2.GetLength() == 0) return;
  DebugLog("##### : Line 1 : [%s], Line 2 : [%s], Name[%s]", m_szLcdLine1, m_szLcdLine2,
           platform::WideToAnsi(m_strCallerName.GetString()).c_str());
  // The system's lines replace whatever layout the panel shows (the idle screen).
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.SetLayout(CLcdCtrl::kLayoutSystem);
  if (m_nCallState == CALL_STATE_RINGING || m_nCallState == CALL_STATE_DIALING ||
      m_nCallState == CALL_STATE_FAR_RINGING) {
    if (m_strCallerName.GetLength() == 0) {
      // No name came with the call: the contacts may know the number.
      m_strCallerName = FindByNum(m_szDialNumber);
      DebugLog("##### :  LCD : #####FindByNum[%s], Name[%s]", m_szDialNumber,
               platform::WideToAnsi(m_strCallerName.GetString()).c_str());
    }
    // Trailing spaces are cut from a copy, and m_strCallerName keeps its own. A name made only of
    // spaces therefore skips the contact lookup and shows as blank.
    std::u16string name(m_strCallerName.GetString());
    while (!name.empty() && name.back() == u' ') name.pop_back();
    ShowLcd(line1, line2, CString(name.c_str()));
  } else {
    // In other states the name field is passed empty, which also replaces a name shown earlier.
    ShowLcd(line1, line2, CString());
  }
}

void CSoftphoneDlg::ParseIdleStatus(const BYTE* frame, int /*len*/) {
  DebugLog(
      "ParseIdleStatus - HaltStatus:[%02x], DNDMode:[%02x], AbsenceMode:[%02x], "
      "SVMiCount:[%02x], StationCount : [%02x], Alarm:[%02x]",
      frame[12], frame[13], frame[14], frame[15], frame[16], frame[17]);
  m_nDndFlag = frame[13];
  SetIcon(13, frame[13] != 0);
  // One icon stands for two counts and goes out only when both are zero.
  SetIcon(9, frame[16] != 0 || frame[15] != 0);
}

void CSoftphoneDlg::ParseSpotNews(const BYTE* frame, int len) {
  // The length is sent high byte first: 0x01 0x04 is 260. It is then cut to the bytes present,
  // which cannot be negative, as the dispatcher requires at least 14.
  int length = (frame[12] << 8) | frame[13];
  const int real = len - 14;
  if (length > real) length = real;
  std::string news(reinterpret_cast<const char*>(frame + 14), static_cast<size_t>(length));
  // Ends the text at its first zero byte, so padding inside the announced length is not shown.
  news.resize(strnlen(news.c_str(), news.size()));
  DebugLog("ParseSpotNews:nLen[%d], News[%s], RealLen[%d]", length, news.c_str(),
           static_cast<int>(news.size()));
  const CString ticker = Wide(news + " ");
  keyset::ReportTicker(ticker);
  if (m_ctrlLcd.GetSafeHwnd() != nullptr) {
    m_ctrlLcd.SetTickerText(ticker);
    m_ctrlLcd.RunTicker(TRUE);
  }
}

void CSoftphoneDlg::ParseDispInfo(const BYTE* frame, int /*len*/) {
  const int id = frame[12];
  const int type = frame[13];
  const int command = frame[14];
  // Only this pair of id and type is acted on; others are just logged. Any command other than 0
  // runs the ticker with the text it already has.
  if (id == 1 && type == 1) {
    if (command == 0) {
      DebugLog("Spot news HIDE!\n");
    } else {
      DebugLog("Show the Spot news!\n");
    }
    m_nTickerFlag = command;
    if (m_ctrlLcd.GetSafeHwnd() != nullptr) m_ctrlLcd.RunTicker(command != 0);
  }
  DebugLog("ParseDispInfo ID [%d] : Type [%d], Command [%d]\n", id, type, command);
}

// Builds the same two texts as the date message, but from the local clock. Windows numbers
// weekdays from Sunday as 0, so string 185 must list Sunday first.
void CSoftphoneDlg::FormatIdleDateTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString weekdays;
  LoadStringInto(weekdays, 185);
  CString halves;
  LoadStringInto(halves, 186);
  const CString weekday = ListItem(weekdays, now.wDayOfWeek % 7);
  int hour = now.wHour;
  const CString half = ListItem(halves, hour < 12 ? 0 : 1);
  // As in the date message, 0 becomes 12 and 13 to 23 become 1 to 11, after the half of the day
  // has been picked.
  if (hour == 0) hour = 12;
  if (hour > 12) hour -= 12;
  if (m_tagLocalOption.bytes[local_option::kLanguage] == kLanguageKorean) {
    m_strDateText.Format(u"%04d-%02d-%02d (%s) ", now.wYear, now.wMonth, now.wDay,
                         weekday.GetString());
  } else {
    m_strDateText.Format(u"%s %02d-%02d-%04d ", weekday.GetString(), now.wDay, now.wMonth,
                         now.wYear);
  }
  m_strTimeText.Format(u"%s %02d:%02d", half.GetString(), hour, now.wMinute);
}

// Follows the same checks as the NORMAL dispatcher, then either stores a downloaded block or
// passes the frame on. Before login most blocks are also acknowledged with a number particular to
// that step. The download ends with the soft list, message 18, which completes the login if
// message 24 or another path has set the link to initialising.
int CSoftphoneDlg::ParseLargeMsg(const BYTE* frame, int len) {
  if (frame == nullptr || len < KEYSET_HEADER_SIZE) return 1;
  const int id = frame[11];
  if (id > kLargeMaxId) return 1;
  if (len < LargeMinLength(id)) {
    DebugLog("Short frame dropped: Larg id %d, len %d", id, len);
    return 1;
  }
  // Taken once, before dispatch, so a handler that changes the link state still acts on the state
  // the frame arrived in. Once logged in, the same messages serve as updates and get no
  // acknowledgement from the cases that test this.
  const bool ack = m_nLinkState != LINK_LOGGED_IN;
  switch (id) {
    case 0:  // LARGE_INITIAL_END
      // Answered in every link state, unlike the blocks below. The reply repeats the frame's byte
      // 12, except out of service, where 9 is sent instead.
      SendWideRecvSuccess(m_nLinkState == LINK_OUT_OF_SERVICE ? 9 : frame[12]);
      break;
    case 1:  // LARGE_VERS_CHECK
      // The initial request goes out only when the version check returns true, and after a short
      // pause.
      if (ParseLargeVerCheck(frame, len)) {
        Pause(100);
        SendInitialReq();
      }
      break;
    case 2:
      ParseCallResp(frame, len);
      break;
    case 3:
      ParseCallStatus(frame, len);
      break;
    case 5:
      ParseCallNumber(frame, len);
      break;
    case 7:
      ParseDialNumber(frame, len);
      break;
    case 4:
      ParseIdleStatus(frame, len);
      break;
    case 9: {  // LARGE_PHONE_DB0
      // Replaces the whole block, so later cases, such as the duration display, read the new
      // settings at once. The name is trimmed in place before it is used.
      std::memcpy(m_tagPhoneDB, frame + 12, kPhoneDbSize);
      TrimFieldRight(reinterpret_cast<char*>(m_tagPhoneDB + phone_db::kName), phone_db::kNameSize);
      DebugLog("[LANGUAGE] : Local_Language[%d] : DB_Language[%d] ",
               m_tagLocalOption.bytes[local_option::kLanguage], m_tagPhoneDB[phone_db::kLanguage]);
      SetIcon(10, m_tagPhoneDB[phone_db::kForwardMode] != 0);
      // The lock byte drives two icons: 2 lights icon 11, 1 lights icon 12, and any other value
      // turns both off.
      SetIcon(11, m_tagPhoneDB[phone_db::kLock] == 2);
      SetIcon(12, m_tagPhoneDB[phone_db::kLock] == 1);
      SetIcon(14, m_tagPhoneDB[phone_db::kAnswerMode] != 0);
      BcdToString(m_tagPhoneDB + phone_db::kStation, 4, m_szSystemStation);
      {
        const std::string name(reinterpret_cast<const char*>(m_tagPhoneDB + phone_db::kName),
                               strnlen(reinterpret_cast<const char*>(m_tagPhoneDB + phone_db::kName),
                                       phone_db::kNameSize));
        m_strName = Wide(name);
        // The name length shown never exceeds the 11-byte field.
        const int shown = static_cast<int>(name.size()) * (m_tagPhoneDB[phone_db::kShowName] ? 1 : 0);
        DebugLog("DSS DIPS MODE : DIPS[%d], Len[%d], DB_DISP[%d]",
                 m_tagPhoneDB[phone_db::kShowName], shown, m_tagPhoneDB[phone_db::kShowName]);
      }
      // During the download the block is acknowledged; afterwards it is a change to the settings,
      // and the idle screen is redrawn if no call or dialling is using the panel.
      if (ack) {
        SendWideRecvSuccess(17);
      } else if (m_nCallState == CALL_STATE_IDLE && m_nDialLen == 0 && !m_bCallWindow) {
        ShowIdleScreen();
      }
      break;
    }
    case 13:  // LARGE_ONOFF_DISP
      std::memcpy(m_byOnOffDisp, frame + 12, sizeof(m_byOnOffDisp));
      for (int i = 0; i < 10; ++i) {
        DebugLog("OnOffDisp[%d] : [%s]", i, TrimmedField(frame + 12 + i * 16, 16).c_str());
      }
      if (ack) SendWideRecvSuccess(17);
      break;
    case 14: {  // LARGE_PROGRAM_MSG
      const int chunk = frame[12];
      // The chunk byte is the id of the first message carried, counting from 1. Chunk 1 fills
      // entries 0 to 9 and chunk 11 fills from entry 10, up to the table size. Values outside 1 to
      // 11 would index outside the table.
      if (chunk < 1 || chunk > 11) break;
      for (int i = 0; i < 10 && chunk - 1 + i < kProgramMsgCount; ++i) {
        BYTE* entry = m_tagProgramMsg[chunk - 1 + i];
        std::memcpy(entry, frame + 14 + i * 16, kProgramMsgSize);
        TrimFieldRight(reinterpret_cast<char*>(entry), kProgramMsgSize);
        DebugLog("Program message id=%d [%s]", chunk + i,
                 TrimmedField(entry, kProgramMsgSize).c_str());
      }
      // Only chunk 11 is acknowledged, as the end of the set; the earlier one is stored without an
      // answer.
      if (chunk == 11 && ack) SendWideRecvSuccess(24);
      break;
    }
    case 15:
      if (ack) SendWideRecvSuccess(18);
      break;
    case 17: {  // LARGE_SOFT_MENU
      for (int e = 0; e < 16; ++e) {
        const int base = 14 + e * 18;
        // Each entry takes 18 bytes: the key id, one byte not used here, and 16 name bytes. A
        // partly received entry at the end is ignored.
        if (base + 18 > len) break;
        const int key = frame[base];
        // An id of 255 marks an entry to skip, and the scan goes on with the next one.
        if (key > 254) continue;
        BYTE* entry = m_tagSoftKey[key];
        ClearSoftKeyEntry(entry);
        // The entry holds 13 name bytes; the name on the wire has 16.
        platform::PutAnsiField(entry + 1, 13, TrimmedField(frame + base + 2, 16).c_str());
      }
      // Several frames may carry the menu; only the one with 255 in byte 12 is answered.
      if (frame[12] == 255 && ack) SendWideRecvSuccess(19);
      break;
    }
    case 18: {  // LARGE_SOFT_LIST
      const int arrived = len - 14;
      if (m_nLinkState == LINK_LOGGED_IN) {
        // The count is unsigned: a long list is cut to ten, never read as empty.
        int count = frame[13];
        if (count > kSoftListMax) count = kSoftListMax;
        if (count > arrived) count = arrived;
        m_nSoftListCount = count;
        for (int i = 0; i < m_nSoftListCount; ++i) {
          m_nSoftList[i] = frame[14 + i];
          DebugLog("Soft list id=%d [%s]", m_nSoftList[i], SoftKeyName(frame[14 + i]).c_str());
        }
        // The menu change is posted, so it happens after this handler returns, with the new list
        // already in place. An empty list posts the other message.
        PostMessage(m_nSoftListCount > 0 ? WM_MENUBAR_A : WM_MENUBAR_B, 0, 0);
      } else {
        // Here the count is read as signed: 200 becomes -56 and then 0, an empty list. A positive
        // count is cut to the table size and to the bytes that arrived.
        int count = static_cast<signed char>(frame[13]);
        if (count < 0) count = 0;
        if (count > kEnblocSoftListMax) count = kEnblocSoftListMax;
        if (count > arrived) count = arrived;
        m_nEnblocSoftCount = static_cast<signed char>(count);
        for (int i = 0; i < m_nEnblocSoftCount; ++i) {
          m_byEnblocSoftList[i] = frame[14 + i];
          DebugLog("Enbloc Soft list id=%d [%s]", frame[14 + i], SoftKeyName(frame[14 + i]).c_str());
        }
        // The list completes the login only while initialising; in other states before login it is
        // just stored.
        if (m_nLinkState == LINK_INITIALISING) {
          // Login completed.
          m_strCallerName = CString();
          m_nCallState = CALL_STATE_IDLE;
          ShowIdleScreen();
          ShowUnreadIndicator();
          // The link-test counters start from zero before the state changes, so misses from an
          // earlier connection do not count against this one.
          m_nLinkTestMiss = 0;
          m_nLinkTestTick = 0;
          SetIcon(8, FALSE);
          SetIcon(7, TRUE);
          SetLinkState(LINK_LOGGED_IN);
          PlaySoundFile("registernotify.wav");
          // The local settings win over the system's: if the dial mode is not 0 or the language
          // differs, the stored block is corrected and the whole of it is sent back.
          if (m_tagPhoneDB[phone_db::kDialMode] != 0 ||
              m_tagPhoneDB[phone_db::kLanguage] != m_tagLocalOption.bytes[local_option::kLanguage]) {
            m_tagPhoneDB[phone_db::kDialMode] = 0;
            m_tagPhoneDB[phone_db::kLanguage] = m_tagLocalOption.bytes[local_option::kLanguage];
            SendPhoneDB();
            Pause(1000);
            DebugLog("-- LanguageDB Change: [%d] DIAL_MODE_CHANGE : ENBLOC --",
                     m_tagPhoneDB[phone_db::kLanguage]);
          }
          DebugLog("++++++++++++++++++++++++++++++++++++++++++++++++++++++");
          DebugLog("+       LOGIN COMPLETED, LINK DURATION\t\t\t\t +");
          DebugLog("++++++++++++++++++++++++++++++++++++++++++++++++++++++\n");
          // The first link test goes out at once; the timers set below handle the later ones.
          SendLinkTest();
          SetTimer(TIMER_ALARM, kAlarmIntervalMs);
          SetTimer(TIMER_LINK_TEST, kLinkTestIntervalMs);
        }
      }
      break;
    }
    case 19: {  // LARGE_PROG_KEY
      // Only frames with 0 in byte 12 replace the key list; others are ignored and not
      // acknowledged.
      if (frame[12] != 0) break;
      m_progKeys.clear();
      for (int e = 0; e < 4; ++e) {
        const int base = 14 + e * 18;
        // At most four entries of 18 bytes are read, and an incomplete one ends the list.
        // ShowProgKeys then rebuilds the display from what was kept.
        if (base + 18 > len) break;
        ProgKey key;
        key.id = frame[base];
        key.name = TrimmedField(frame + base + 2, 16);
        DebugLog("ProgramKey id=%d [%s]", key.id, key.name.c_str());
        m_progKeys.push_back(key);
      }
      ShowProgKeys();
      if (ack) SendWideRecvSuccess(14);
      break;
    }
    case 22: {  // LARGE_CONF_START
      m_bConference = 1;
      // Conference flag and call state are set before the launcher is told, so whatever it opens
      // sees the conference as running.
      m_nCallState = CALL_STATE_CONNECT;
      DialogLauncher* launcher = Launcher();
      launcher->OnConferenceStart(this);
      break;
    }
    case 23: {  // LARGE_CONF_END
      m_bConference = 0;
      DialogLauncher* launcher = Launcher();
      // The window is closed only if it is open, since the end message can come when none is
      // shown.
      if (launcher->ConferenceOpen(this)) launcher->CloseConference(this);
      m_nCallState = CALL_STATE_IDLE;
      ShowVolumeOnSlider(m_tagLocalOption.bytes[local_option::kRingVolume]);
      break;
    }
    case 24: {  // LARGE_CONF_GROUP
      std::memcpy(m_tagConfGroup, frame + 12, kConfGroupSize);
      DialogLauncher* launcher = Launcher();
      launcher->OnConferenceGroups(this);
      if (ack) {
        // Moves the download to its last stage: only in this state does the next soft list
        // complete the login.
        SetLinkState(LINK_INITIALISING);
        SendWideRecvSuccess(18);
      }
      break;
    }
    case 26:  // LARGE_CONF_STATUS
      std::memcpy(m_byConfStatus, frame + 12, sizeof(m_byConfStatus));
      // The rest is left to a timer of 1 ms, so it starts from the message loop and not inside
      // this frame's handling.
      SetTimer(TIMER_OPEN_CONF, 1);
      break;
    case 29:  // LARGE_IDLE_SCREEN
      if (ack) SendWideRecvSuccess(24);
      break;
    case 30: {  // LARGE_LED_DATA
      for (int i = 0; i < kProgKeyCount; ++i) {
        const BYTE state = frame[12 + i];
        // Only states 0, 1 and 7 are taken; with any other value the lamp keeps its last state.
        if (state == 0 || state == 1 || state == 7) m_byLamps[i] = state;
      }
      ShowProgKeys();
      // The minimum length covers the key lamps but not this byte, so it is tested separately. In
      // a shorter frame it counts as 0 and turns the LED off, as do 15 and 255.
      const BYTE message_lamp = len > 138 ? frame[138] : 0;
      SetLed(message_lamp != 0 && message_lamp != 15 && message_lamp != 255);
      break;
    }
    case 31:
      ParseSpotNews(frame, len);
      break;
    case 34:  // LARGE_TEXT_MSG
      std::memcpy(m_byTextMsg, frame + 12, sizeof(m_byTextMsg));
      if (ack) SendWideRecvSuccess(29);
      break;
    case 35: {  // LARGE_TEXT_RECV
      // The block is zeroed on allocation, which terminates the fields copied in without a
      // terminator. The title starts at 0, the text at 24 and the sender's number at 152.
      // PostReceivedMessage takes it over.
      auto* block = new BYTE[kRecvSmsBlockSize]();
      CString title;
      LoadStringInto(title, 184);
      platform::PutAnsiField(block, 23, platform::WideToAnsi(title.GetString()).c_str());
      const std::string text = TrimmedField(frame + 16, 16);
      std::memcpy(block + 24, text.c_str(), text.size());
      BcdToString(frame + 12, 4, reinterpret_cast<char*>(block + 152));
      DebugLog("Text receive : [%s]%s\n", reinterpret_cast<char*>(block + 152), text.c_str());
      PostReceivedMessage(1, block);
      break;
    }
    case 37: {  // LARGE_SMS_RECV
      auto* block = new BYTE[kRecvSmsBlockSize]();
      std::memcpy(block, "Short Msg.!!!", 13);
      // Reads at most the 80 text bytes from 22 to 101, which is why this message needs a length
      // of 102.
      std::string text(reinterpret_cast<const char*>(frame + 22),
                       strnlen(reinterpret_cast<const char*>(frame + 22), 80));
      while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                               text.back() == '\t')) {
        text.pop_back();
      }
      std::memcpy(block + 24, text.c_str(), text.size());
      BcdToString(frame + 18, 4, reinterpret_cast<char*>(block + 152));
      // Four BCD bytes give eight digits, plus one place for the terminator.
      char message_id[9];
      BcdToString(frame + 14, 4, message_id);
      DebugLog("SMS Recv : From(%s), ID(0x%s), [%s]\n", reinterpret_cast<char*>(block + 152),
               message_id, text.c_str());
      // Stored as its frame is handled: only the dialogs waiting to be shown are
      // bounded, never what reaches the store.
      SaveSmsLog(FALSE, block);
      PostReceivedMessage(0, block);
      break;
    }
    case 38: {
      char message_id[9];
      char station[9];
      BcdToString(frame + 12, 4, message_id);
      BcdToString(frame + 16, 4, station);
      DebugLog("SMS Send : From(%s), ID(0x%s)", station, message_id);
      break;
    }
    case 39:
      DebugLog("SMS Open : ID(%d)", (frame[12] << 8) | frame[13]);
      break;
    case 40:
      DebugLog("SMS Clear : ID(%d)", (frame[12] << 8) | frame[13]);
      break;
    case 41:
      DebugLog("SMS Text : ID(%d), SEQ(%d), %s", frame[12], frame[107],
               TrimmedField(frame + 22, 80).c_str());
      break;
    case 42:
      DebugLog("SMS REQ : %d", frame[12]);
      break;
    case 51:
      ParseAudioCtrl(frame, len);
      break;
    case 54:  // LARGE_LINK_TEST
      // An answer only confirms a login that has completed; during registration or
      // download it must not claim a login without the link-test timer running.
      if (m_nLinkState == LINK_LOGGED_IN) {
        SetLinkState(LINK_LOGGED_IN);
        m_nLinkTestMiss = 0;
      }
      break;
    case 59:
      // The stored block is cleared even when logged in; only the answer depends on the link
      // state.
      std::memset(m_byExecBlock, 0, sizeof(m_byExecBlock));
      if (ack) SendWideRecvSuccess(60);
      break;
    case 60:
      if (ack) SendWideRecvSuccess(58);
      break;
    case 62: {  // LARGE_ERROR_RESP
      const int code = frame[13];
      // Code 0 shows nothing. Codes above 10 lie outside the table and get the general text. The
      // notice is posted, so it does not hold up the handling of frames.
      if (code == 0) break;
      PostNotice(Wide(code <= 10 ? kErrorTexts[code] : "Can't use this feature!"));
      break;
    }
    case 63:
      ParseDispInfo(frame, len);
      break;
    default:
      break;
  }
  return 1;
}
