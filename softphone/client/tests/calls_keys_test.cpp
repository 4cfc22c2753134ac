// The keyset window's calls, keys and commands without a telephone system: the
// call-log and message records byte by byte, call states and their records on a
// manual clock, the codec choice, the dial buffer, volume, login address parsing
// and the launchers' seam.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/time.h"
#include "platform/shell/shell.h"
#include "platform/testing/own_loopback.h"
#include "platform/testing/temp_device_root.h"
#include "platform/voice/soft_ve.h"
#include "softphone/client/call_records.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/debug_log_host.h"
#include "softphone/client/tests/field_text_rows.h"
#include "softphone/client/udp_socket.h"

namespace {

// Drives a CSoftphoneDlg from hand-built frames, key codes and direct method calls, then reads the
// results out of its fields, its in-memory logs, the recorded face and the datagrams it sends.
// Incoming traffic takes the path Large or NumberFrame, then Feed, then ParsePacket, and a call
// test sends the number frame first and the state frames after it, since the log entry written at
// the end carries that number. Time moves when a test advances the manual clock. Tests of outgoing
// traffic attach a WireObserver before they send. The record encoders, name tables and address
// parser are tested without a window.
std::vector<BYTE> Large(BYTE id, std::vector<BYTE> payload, size_t size = 0) {
  if (payload.size() < size) payload.resize(size, 0);
  std::vector<BYTE> frame(KEYSET_HEADER_SIZE + payload.size());
  InitPacketHeader(frame.data());
  SetPacketHeader(frame.data(), static_cast<int>(frame.size()), KEYSET_CLASS_LARGE, id);
  std::copy(payload.begin(), payload.end(), frame.begin() + KEYSET_HEADER_SIZE);
  return frame;
}

// LARGE_CALL_NUMBER (5) or LARGE_DIAL_NUMBER (7): number as BCD at 16, call type at 40.
std::vector<BYTE> NumberFrame(BYTE id, const char* number, BYTE call_type) {
  // The header takes 12 bytes, so payload offset 4 is frame byte 16 and payload offset 28 is frame
  // byte 40. 29 bytes is the shortest payload that still reaches the call type.
  std::vector<BYTE> payload(29, 0);
  StringToBcd(number, payload.data() + 4, 8);
  payload[28] = call_type;
  return Large(id, payload);
}

// Takes an explicit length because record fields can be full with no terminator or hold zero bytes
// that the test wants to compare. A plain C string would run on or stop early.
std::string Field(const BYTE* record, int offset, int size) {
  return std::string(reinterpret_cast<const char*>(record + offset), static_cast<size_t>(size));
}

SYSTEMTIME Time(int year, int month, int day, int hour, int minute) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  return t;
}

// The fields lie back to back: 1 kind, 16 number, 64 name, 4 duration, 12 date, a zero byte and
// the call type, 99 in all. Each input is chosen to press on an edge, so a field that overran
// would show up in its neighbour.
TEST(CallRecords, CallLogRecordIsWrittenByteByByteWithinItsFields) {
  CallLogFields fields;
  fields.kind = 2;
  fields.number = "0123456789012345678";  // 19 digits: only 16 fit
  fields.name = "KIM";
  fields.duration_seconds = 200 * 60;  // past what four digits hold
  fields.date = Time(2026, 12, 17, 7, 5);
  fields.call_type = 0xAB;
  const CallLogBytes record = EncodeCallLogRecord(fields);
  ASSERT_EQ(record.size(), 99u);
  EXPECT_EQ(record[0], '2');
  // Sixteen digits fill the number field completely and leave no terminator. The name begins at
  // the very next byte, so readers must go by the field size.
  EXPECT_EQ(Field(record.data(), 1, 16), "0123456789012345");
  EXPECT_EQ(Field(record.data(), 17, 4), std::string("KIM\0", 4));
  // The whole rest of the 64-byte name field must be zero, not just the byte after the name.
  for (int i = 20; i < 81; ++i) EXPECT_EQ(record[i], 0) << i;
  // The duration is stored as minutes and seconds, two digits each. 12000 seconds would be 200
  // minutes, so it is held at 99:59 and does not wrap or spill into the date.
  EXPECT_EQ(Field(record.data(), 81, 4), "9959");
  EXPECT_EQ(Field(record.data(), 85, 12), "202612170705");
  EXPECT_EQ(record[97], 0);
  EXPECT_EQ(record[98], 0xAB);

  // duration_seconds still holds 12000 here, so "0000" shows that the flag overrides the value.
  // With the flag cleared, 75 seconds becomes 1 minute 15, "0115".
  fields.no_duration = true;
  EXPECT_EQ(Field(EncodeCallLogRecord(fields).data(), 81, 4), "0000");
  fields.no_duration = false;
  fields.duration_seconds = 75;
  EXPECT_EQ(Field(EncodeCallLogRecord(fields).data(), 81, 4), "0115");
}

// The layout is 1 kind, 16 number, 64 name, 80 text and 12 date bytes, which makes 173. The date
// ends the record, so a terminator written after it would land outside the array.
TEST(CallRecords, MessageRecordEndsWithExactlyTwelveDateBytes) {
  MsgLogFields fields;
  fields.kind = 2;
  fields.number = "1002";
  fields.name = "LEE";
  fields.text = std::string(100, 'x');
  fields.date = Time(2026, 1, 2, 3, 4);
  const MsgLogBytes record = EncodeMsgLogRecord(fields);
  ASSERT_EQ(record.size(), 173u);
  EXPECT_EQ(record[0], '2');
  EXPECT_EQ(Field(record.data(), 1, 5), std::string("1002\0", 5));
  EXPECT_EQ(Field(record.data(), 17, 3), "LEE");
  // The 100 characters are cut to 80 and fill the field without a terminator. The date starts
  // directly behind them at 161.
  EXPECT_EQ(Field(record.data(), 81, 80), std::string(80, 'x'));
  EXPECT_EQ(Field(record.data(), 161, 12), "202601020304");
}

// The state table has entries 0 to 11 and the response table 0 to 9. An index outside gives a null
// pointer, so a caller has to check before printing the name.
TEST(CallNames, LookedUpWithinTheirTables) {
  EXPECT_STREQ(CSoftphoneDlg::CallStateName(0), "CALL_STATE_CONNECT");
  EXPECT_STREQ(CSoftphoneDlg::CallStateName(11), "CALL_STATE_CALL_WINDOW");
  EXPECT_EQ(CSoftphoneDlg::CallStateName(12), nullptr);
  EXPECT_EQ(CSoftphoneDlg::CallStateName(-1), nullptr);
  EXPECT_STREQ(CSoftphoneDlg::CallResponseName(9), "CALL_RESP_WAITING");
  EXPECT_EQ(CSoftphoneDlg::CallResponseName(10), nullptr);
}

TEST(LoginAddress, OnlyFourPartsOfZeroTo255) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"192.168.0.10", true}, {"0.0.0.0", true},     {"256.1.1.1", false},
                        {"1.2.3", false},       {"1.2.3.4.5", false},  {"1..3.4", false},
                        {"1.2.3.4a", false},    {"", false},           {"999999999999.1.1.1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BYTE ip[4] = {9, 9, 9, 9};
    EXPECT_EQ(CSoftphoneDlg::ParseLoginAddress(c.text, ip) != FALSE, c.ok);
    if (!c.ok) {
      EXPECT_EQ(ip[0], 9);
    }
  }
  BYTE ip[4] = {};
  ASSERT_TRUE(CSoftphoneDlg::ParseLoginAddress("10.20.30.40", ip));
  EXPECT_EQ(ip[0], 10);
  EXPECT_EQ(ip[3], 40);
}

// Stands in for the modal dialogs, so the window's code runs through without a user. A test sets
// mic_step or password beforehand, and the window gets them back as if they had been entered.
class StubLauncher : public DialogLauncher {
 public:
  int OpenVolume(CSoftphoneDlg*, VolumeDialogValues* values) override {
    seen = *values;
    values->speaker = 99;
    values->mic_step = mic_step;
    return IDOK;
  }
  int AskPassword(CSoftphoneDlg*, std::string* entered) override {
    *entered = password;
    // An empty password plays the user cancelling. That is how a test reaches the cancelled
    // result, as opposed to a wrong password.
    return password.empty() ? IDCANCEL : IDOK;
  }
  VolumeDialogValues seen;
  int mic_step = -1;
  std::string password;
};

class CallsTest : public ::testing::Test {
 protected:
  // The clock goes in before the window is built, so that no tick the window takes comes from the
  // real clock. The link state is set by hand to logged in, which spares each test a login
  // exchange.
  void SetUp() override {
    platform::SetClockForTesting(&clock_);
    dialog_ = std::make_unique<CSoftphoneDlg>(nullptr);
    dialog_->m_nLinkState = LINK_LOGGED_IN;
    dialog_->SetDialogLauncher(&launcher_);
  }
  // The window goes first, while the manual clock is still installed. The clock pointer is then
  // cleared before the clock_ member it refers to is destroyed with the fixture.
  void TearDown() override {
    dialog_.reset();
    platform::SetClockForTesting(nullptr);
  }
  void Feed(const std::vector<BYTE>& frame) {
    dialog_->ParsePacket(frame.data(), static_cast<int>(frame.size()));
  }
  // Frame id 3 carries the call state as its single payload byte. In the tests below, 0 is
  // connected, 1 is idle, 4 is the far end hanging up and 6 is ringing.
  void Status(BYTE state) { Feed(Large(3, {state})); }
  std::vector<CallLogBytes> CallRecords() { return dialog_->m_memoryCallLog.Records(); }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  keyset::FaceRecorder face_;
  StubLauncher launcher_;
  std::unique_ptr<CSoftphoneDlg> dialog_;
};

// The ring raises the record state to 3, and going idle from there writes one entry of kind '2'.
// It also raises the absence count and empties the dial buffer.
TEST_F(CallsTest, UnansweredRingIsAMissedCall) {
  Feed(NumberFrame(5, "2002", 3));
  Status(6);
  EXPECT_EQ(dialog_->m_nCallState, 6);
  EXPECT_EQ(dialog_->m_nCallRecordState, 3);
  clock_.Advance(30000);
  Status(1);
  const auto records = CallRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], '2');
  EXPECT_EQ(Field(records[0].data(), 1, 5), std::string("2002\0", 5));
  // The 30 seconds of ringing are not talk time. The call was never connected, so the duration
  // stays zero although the clock moved on.
  EXPECT_EQ(Field(records[0].data(), 81, 4), "0000");
  EXPECT_EQ(records[0][98], 3);
  EXPECT_EQ(dialog_->m_nAbsenceCount, 1);
  EXPECT_EQ(dialog_->m_nCallState, CALL_STATE_IDLE);
  EXPECT_EQ(dialog_->m_szDialNumber[0], '\0');
}

// Response 0 to the dialled number sets record state 2, and connecting starts the timing. 75000 ms
// later the hang-up writes kind '1' with "0115".
TEST_F(CallsTest, AnsweredOutgoingCallKeepsTheRealDuration) {
  Feed(NumberFrame(7, "3003", 1));
  Feed(Large(2, {0}));  // far end ringing
  EXPECT_EQ(dialog_->m_nCallState, CALL_STATE_FAR_RINGING);
  EXPECT_EQ(dialog_->m_nCallRecordState, 2);
  Status(0);
  clock_.Advance(75000);
  Status(4);  // far end hung up: logged, no idle screen
  const auto records = CallRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], '1');
  EXPECT_EQ(Field(records[0].data(), 81, 4), "0115");
  EXPECT_EQ(dialog_->m_nCallState, 4);
  // The idle that follows logs nothing more.
  Status(1);
  // Both the hang-up and the idle state can close a call. The entry is written at the first of
  // them, and the second must find nothing left to log.
  EXPECT_EQ(CallRecords().size(), 1u);
}

// The 9 seconds pass between the busy response and idle, with no connected state in between. The
// call is still logged, but with zero duration.
TEST_F(CallsTest, CallThatOnlyGotAResponseHasNoDuration) {
  Feed(NumberFrame(7, "3003", 1));
  Feed(Large(2, {4}));  // busy
  clock_.Advance(9000);
  Status(1);
  const auto records = CallRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Field(records[0].data(), 81, 4), "0000");
}

TEST_F(CallsTest, StatesOutsideTheTableAreKeptAndShortFramesDropped) {
  // State 20 has no name in the table. It is stored as received and leaves the record state at 0,
  // so an unknown state opens no log entry.
  Status(20);
  EXPECT_EQ(dialog_->m_nCallState, 20);
  EXPECT_EQ(dialog_->m_nCallRecordState, 0);
  Status(11);
  EXPECT_TRUE(dialog_->m_bCallWindow);
  keyset_test::DebugLogHost log;
  ASSERT_TRUE(log.ok());
  // Five empty frames plus the two that follow make the seven expected drops. The 20-byte payload
  // holds a whole number but ends before the call type at frame byte 40, so it is too short as
  // well. The empty id 3 frame must not disturb state 11.
  for (BYTE id : {2, 3, 5, 7, 51}) Feed(Large(id, {}));
  Feed(Large(5, std::vector<BYTE>(20, 0x11)));
  Feed(Large(51, {1, 1, 127, 0, 0}));
  EXPECT_EQ(log.Count("Short frame dropped"), 7);
  EXPECT_EQ(dialog_->m_nCallState, 11);
}

// Answer mode 2 makes the number frame itself mute the microphone, before any state frame arrives.
// Connecting lifts the mute again. The voice engine is initialised first and terminated at the
// end, so it does not stay up for later tests.
TEST_F(CallsTest, CallNumberWithPageAnswerMutesAndConnectUnmutes) {
  ASSERT_EQ(_SOFT_VE_Init(), 0);
  dialog_->m_tagPhoneDB[phone_db::kAnswerMode] = 2;
  Feed(NumberFrame(5, "4004", 0));
  EXPECT_EQ(dialog_->m_bMicMuted, 1);
  EXPECT_EQ(dialog_->m_nCallKind, 0);
  Status(0);
  EXPECT_EQ(dialog_->m_bMicMuted, 0);
  _SOFT_VE_Terminate();
}

TEST_F(CallsTest, CodecChoiceAndPacketSize) {
  ASSERT_EQ(_SOFT_VE_Init(), 0);
  GIPS_CodecInst codec{};
  ASSERT_TRUE(dialog_->SelectCodec(&codec, 3));
  EXPECT_EQ(std::u16string(codec.plname), u"PCMU");
  // The packet size is in samples, 8 for each millisecond. 160 is therefore the 20 ms that hold
  // before any frame has set another length.
  EXPECT_EQ(codec.pacsize, 160);
  std::vector<BYTE> dsp(19, 0);
  // The value counts tens of milliseconds, so 3 gives 30 ms.
  dsp[16] = 3;  // byte 28: 30 ms frames
  // This frame is put together by hand because Large fixes the class to KEYSET_CLASS_LARGE, and
  // this one belongs to the normal class.
  std::vector<BYTE> normal(KEYSET_HEADER_SIZE + dsp.size());
  InitPacketHeader(normal.data());
  SetPacketHeader(normal.data(), static_cast<int>(normal.size()), KEYSET_CLASS_NORMAL, 71);
  std::copy(dsp.begin(), dsp.end(), normal.begin() + KEYSET_HEADER_SIZE);
  Feed(normal);
  EXPECT_EQ(dialog_->GetFrameMs(), 30);
  ASSERT_TRUE(dialog_->SelectCodec(&codec, 5));
  EXPECT_EQ(std::u16string(codec.plname), u"G729");
  // 30 ms at 8 samples each is 240, so the length taken from the frame applies to the next codec
  // selection.
  EXPECT_EQ(codec.pacsize, 240);
  // Index 7 has no name: the record stays, only the packet size is recomputed.
  dialog_->SetFrameMs(20);
  // codec goes in holding G729 with 240 samples and comes out as G729 with 20 * 8 = 160. A FALSE
  // result therefore does not mean that the structure is unchanged.
  EXPECT_FALSE(dialog_->SelectCodec(&codec, 7));
  EXPECT_EQ(std::u16string(codec.plname), u"G729");
  EXPECT_EQ(codec.pacsize, 160);
  _SOFT_VE_Terminate();
}

// Key codes 0 to 9 are the digits, 10 is the star and 11 the hash. For DialBufferKey, 8 removes
// the last character and 46 empties the buffer and its length.
TEST_F(CallsTest, EnblocDigitsCollectLocallyWithinTheBuffer) {
  for (int code : {0, 1, 10, 11}) dialog_->OnDigitKey(code);
  EXPECT_STREQ(dialog_->m_szDialNumber, "01*#");
  EXPECT_EQ(dialog_->m_nDialLen, 4);
  dialog_->DialBufferKey(8);
  EXPECT_STREQ(dialog_->m_szDialNumber, "01*");
  // Three characters are already there, so 50 more would make 53, but the text stops at 39. The
  // backspace that follows gives 38, which shows that the refused digits did not push the length
  // past the text.
  for (int i = 0; i < 50; ++i) dialog_->OnDigitKey(7);
  EXPECT_EQ(std::strlen(dialog_->m_szDialNumber), 39u);
  dialog_->DialBufferKey(8);
  EXPECT_EQ(std::strlen(dialog_->m_szDialNumber), 38u);
  dialog_->DialBufferKey(46);
  EXPECT_EQ(dialog_->m_szDialNumber[0], '\0');
  EXPECT_EQ(dialog_->m_nDialLen, 0);
}

// The level goes to the ring volume while no call is up and to the speaker volume once connected.
// 0 is not stored, 300 is held at 255 so that it fits the byte, and -1 leaves the stored level as
// it is.
TEST_F(CallsTest, VolumeStoresOnlyRealLevelsAndMinusOneReapplies) {
  BYTE* bytes = dialog_->m_tagLocalOption.bytes;
  bytes[local_option::kRingVolume] = 120;
  dialog_->SetVolume(0);
  EXPECT_EQ(bytes[local_option::kRingVolume], 120);
  dialog_->SetVolume(300);
  EXPECT_EQ(bytes[local_option::kRingVolume], 255);
  dialog_->SetVolume(-1);
  EXPECT_EQ(bytes[local_option::kRingVolume], 255);
  Status(0);
  dialog_->SetVolume(68);
  EXPECT_EQ(bytes[local_option::kSpeakerVolume], 68);
  EXPECT_EQ(bytes[local_option::kRingVolume], 255);
}

// A single tick call after 54 seconds must give 54. The duration is worked out from the start tick
// and the clock, not by counting calls, so late or lost timer ticks do not make it drift.
TEST_F(CallsTest, DurationShownIsTheRealElapsedTime) {
  std::memcpy(dialog_->m_szLcdLine1, "2002", 4);
  dialog_->m_durationStartTick = GetTickCount();
  clock_.Advance(54000);
  dialog_->OnCallDurationTick();
  EXPECT_EQ(dialog_->m_nCallDuration, 54);
  EXPECT_EQ(face_.Line(1),
            u"2002               00:54");
}

// -1 from the dialog means that no microphone step was chosen, so the stored 5 survives while the
// speaker level of the same dialog is saved. A real step, 3, replaces it.
TEST_F(CallsTest, VolumeDialogKeepsTheStoredMicrophoneStepOnMinusOne) {
  BYTE* bytes = dialog_->m_tagLocalOption.bytes;
  bytes[local_option::kMicrophoneStep] = 5;
  launcher_.mic_step = -1;
  dialog_->OnVolumeDialog();
  EXPECT_EQ(bytes[local_option::kMicrophoneStep], 5);
  EXPECT_EQ(bytes[local_option::kSpeakerVolume], 99);
  launcher_.mic_step = 3;
  dialog_->OnVolumeDialog();
  EXPECT_EQ(bytes[local_option::kMicrophoneStep], 3);
}

TEST_F(CallsTest, PrivacyPasswordComparesTheFourDigits) {
  // The password is stored as the values 1 to 4, one in each byte, not as the characters '1' to
  // '4'. The typed text has to be converted before it is compared.
  for (int i = 0; i < 4; ++i) dialog_->m_tagPhoneDB[phone_db::kPrivacyPassword + i] = static_cast<BYTE>(i + 1);
  // Exactly the four digits pass, as for the privacy switch and the phone reset.
  const struct {
    const char* typed;
    int result;
  } rows[] = {{"1234", 0}, {"1235", 1}, {"123", 1}, {"12345", 1}, {"0234", 1}, {"", 2}};
  // The results are 0 for a match, 1 for a wrong entry and 2 for a cancelled dialog. "123" and
  // "12345" check that neither a prefix nor a longer entry passes.
  for (const auto& row : rows) {
    launcher_.password = row.typed;
    EXPECT_EQ(dialog_->CheckPrivacyPassword(), row.result) << row.typed;
  }
}

// The telephone system's signalling port on a loopback address of the test's own:
// what the window sends there, datagram by datagram.
class WireObserver {
 public:
  // Failure is kept in bound_ because a constructor cannot use the fatal assertions. Tests have to
  // check bound() before they attach. The && keeps bind from running on a failed socket.
  WireObserver() {
    address_ = platform::testing::OwnLoopback(2);
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(6000);
    inet_pton(AF_INET, address_.c_str(), &at.sin_addr);
    bound_ = socket_ >= 0 && bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0;
  }
  ~WireObserver() {
    if (socket_ >= 0) close(socket_);
  }
  bool bound() const { return bound_; }
  // Points the window's telephone-system address here and opens its socket.
  void Attach(CSoftphoneDlg* dialog) {
    // inet_pton gives the four bytes in network order, and they are copied into the register
    // option as they are. The address has to be there before the window sends anything.
    in_addr ip{};
    inet_pton(AF_INET, address_.c_str(), &ip);
    std::memcpy(dialog->m_tagRegisterOption.bytes + register_option::kServerAddress, &ip, 4);
    dialog->m_pUdpSocket->Open(0);
  }
  // The next datagram, or empty after timeout_ms.
  std::vector<BYTE> Next(int timeout_ms) {
    pollfd waiting{socket_, POLLIN, 0};
    // A timeout and a poll error both come back as an empty vector. Callers therefore check the
    // size before they index the result.
    if (poll(&waiting, 1, timeout_ms) != 1) return {};
    BYTE buffer[2048];
    const ssize_t got = recv(socket_, buffer, sizeof(buffer), 0);
    return got > 0 ? std::vector<BYTE>(buffer, buffer + got) : std::vector<BYTE>();
  }

 private:
  std::string address_;
  int socket_ = -1;
  bool bound_ = false;
};

// The block holds parties 0 to 3, so 4 is the first index past the end. Reading on from there
// would take a number and an action from other fields of the block.
TEST_F(CallsTest, ConferencePartyOutsideTheBlockSendsNothing) {
  WireObserver wire;
  ASSERT_TRUE(wire.bound());
  wire.Attach(dialog_.get());
  BYTE block[64] = {};
  block[2] = 0x20;  // party 0's number
  block[46] = 2;    // party 0 joins
  EXPECT_EQ(dialog_->OnConfParty(4, reinterpret_cast<LPARAM>(block)), 0);
  // Converted to WPARAM, -1 becomes the largest unsigned value, so this tests the far end of the
  // range and not a negative index.
  EXPECT_EQ(dialog_->OnConfParty(static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(block)), 0);
  // A party inside the block goes out, and it is the first datagram there.
  dialog_->OnConfParty(0, reinterpret_cast<LPARAM>(block));
  // Had either refused call sent something, it would be waiting here ahead of party 0's frame, and
  // the checks below would read the wrong one.
  const std::vector<BYTE> sent = wire.Next(5000);
  ASSERT_EQ(sent.size(), 24u);
  EXPECT_EQ(sent[11], 20);  // WIDE_CONF_ADD
  EXPECT_EQ(sent[12], 1);   // party index + 1
  EXPECT_EQ(sent[13], 0x20);
  EXPECT_TRUE(wire.Next(100).empty());
}

// A typed message goes out and is stored in whole characters: the frame's and the
// record's 80-byte text fields hold the same whole characters, never half of one.
TEST_F(CallsTest, ASentMessageIsCutAtAWholeCharacterOnTheWireAndInTheStore) {
  WireObserver wire;
  ASSERT_TRUE(wire.bound());
  wire.Attach(dialog_.get());
  for (const std::u16string& typed : field_text_test::FieldTexts()) {
    // The expected text is worked out once for 80 bytes and used for both the frame and the
    // record. If the two places cut differently, one of them fails.
    const std::u16string held = field_text_test::HeldOf(typed, 80);
    SCOPED_TRACE(platform::WideToAnsi(held).size());
    // The handler's first parameter points to two consecutive strings, the number and then the
    // text.
    CString strings[2] = {CString(u"1002"), CString(typed.c_str())};
    dialog_->OnSmsSend(reinterpret_cast<WPARAM>(strings), 0);
    const std::vector<BYTE> sent = wire.Next(5000);
    ASSERT_EQ(sent.size(), 108u);
    EXPECT_EQ(field_text_test::DecodeField(sent.data() + 22, 80), held);
    // The log grows with each round, and the newest record is at the back, so this is the message
    // just sent.
    const MsgLogBytes record = dialog_->m_memoryMsgLog.Records().back();
    EXPECT_EQ(record[msg_log_record::kKind], '2');
    EXPECT_EQ(field_text_test::DecodeField(record.data() + msg_log_record::kText, msg_log_record::kTextSize), held);
  }
}

// Every text field of both records keeps whole characters: the call's name (64
// bytes), the message's number, name and text.
TEST(RecordEncodersTest, TextFieldsKeepWholeCharacters) {
  for (const std::u16string& text : field_text_test::FieldTexts()) {
    const std::string ansi = platform::WideToAnsi(text);
    SCOPED_TRACE(ansi.size());
    CallLogFields call;
    call.number = ansi;
    call.name = ansi;
    MsgLogFields message;
    message.number = ansi;
    message.name = ansi;
    message.text = ansi;
    const CallLogBytes call_record = EncodeCallLogRecord(call);
    const MsgLogBytes message_record = EncodeMsgLogRecord(message);
    namespace c = call_log_record;
    namespace m = msg_log_record;
    const struct {
      const BYTE* field;
      int size;
    } fields[] = {{call_record.data() + c::kNumber, c::kNumberSize},  {call_record.data() + c::kName, c::kNameSize},
                  {message_record.data() + m::kNumber, m::kNumberSize}, {message_record.data() + m::kName, m::kNameSize},
                  {message_record.data() + m::kText, m::kTextSize}};
    for (const auto& field : fields) {
      // A double-byte character that would straddle the end of a field is left out whole. The same
      // text is therefore cut at different places in fields of 16, 64 and 80 bytes.
      EXPECT_EQ(field_text_test::DecodeField(field.field, static_cast<size_t>(field.size)),
                field_text_test::HeldOf(text, static_cast<size_t>(field.size)))
          << field.size;
    }
    // The fields behind are untouched.
    EXPECT_EQ(call_record[c::kDuration], '0');
    EXPECT_EQ(message_record[m::kDate], '0');
  }
}

TEST_F(CallsTest, SendersPutTheirFieldsAtTheirOffsetsOnTheWire) {
  WireObserver wire;
  ASSERT_TRUE(wire.bound());
  wire.Attach(dialog_.get());
  // The first byte is zero, so the address is copied by length. A string copy would stop at once.
  std::memcpy(dialog_->m_byMac, "\x00\x1a\x2b\x3c\x4d\x5e", 6);
  // Each row gives the call, the full frame length with its 12 header bytes, the frame id and a
  // few bytes to check by offset. The checked bytes are mostly the first and last of a field,
  // where a shifted offset shows.
  struct Case {
    const char* name;
    std::function<void()> send;
    size_t length;
    BYTE id;
    std::vector<std::pair<size_t, BYTE>> bytes;
  };
  // Rising values make every position recognisable. The last one, 0x40 + 43 = 0x6B, must arrive at
  // 12 + 43 = 55.
  BYTE set[44];
  for (int i = 0; i < 44; ++i) set[i] = static_cast<BYTE>(0x40 + i);
  BYTE texts[160];
  for (int i = 0; i < 160; ++i) texts[i] = static_cast<BYTE>('A' + i % 26);
  const BYTE first[16] = {'M', 'E', 'E', 'T'};
  const BYTE second[16] = {'L', 'U', 'N', 'C', 'H'};
  const std::vector<Case> cases = {
      {"program busy", [&] { dialog_->SendWideProgramBusy(1); }, 14, 4, {{12, 1}}},
      {"conference set", [&] { dialog_->SendConferenceSet(set); }, 56, 18, {{12, 0x40}, {55, 0x6B}}},
      {"conference groups", [&] {
         // The first and last of 300 group bytes are marked. They land at 12 and 12 + 299 = 311,
         // the last byte of the frame.
         dialog_->m_tagConfGroup[0] = 0x31;
         dialog_->m_tagConfGroup[299] = 0x39;
         dialog_->OnConfSave(0, 0);
       }, 312, 15, {{12, 0x31}, {311, 0x39}}},
      {"conference dial", [&] { dialog_->SendConferenceDial(); }, 13, 17, {}},
      {"conference delete", [&] { dialog_->SendConfDelete(2); }, 13, 19, {{12, 3}}},
      {"conference transfer", [&] { dialog_->SendConfTrans(set); }, 16, 21, {{12, 0x40}, {15, 0x43}}},
      {"message", [&] { dialog_->SendSmsSend("1002", "HELLO"); }, 108, 24,
       {{17, 0}, {18, 0x10}, {19, 0x02}, {20, 0xFF}, {22, 'H'}, {26, 'O'}, {27, 0}}},
      {"absence texts", [&] { dialog_->SendTextMsgSave(texts); }, 172, 22, {{12, 'A'}, {171, texts[159]}}},
      {"text to a station", [&] { dialog_->SendTextMsg("1003", 5); }, 48, 23,
       {{12, 0x10}, {13, 0x03}, {14, 0xFF}, {16, 5}}},
      {"executive state", [&] { dialog_->SendExecSecrState("1004", 1); }, 18, 34,
       {{12, 0x10}, {13, 0x04}, {16, 1}}},
      {"executive data", [&] { dialog_->SendExecSecrData("1005", first, second); }, 48, 35,
       {{13, 0x05}, {16, 'M'}, {19, 'T'}, {20, 0}, {32, 'L'}, {36, 'H'}}},
      // An even link test goes on the signalling port with the MAC.
      {"link test", [&] { dialog_->m_nLinkTestTick = 1; dialog_->SendLinkTest(); }, 20, 54,
       {{12, 1}, {13, 1}, {14, 0x00}, {15, 0x1a}, {19, 0x5e}}},
  };
  // Each frame is read before the next sender runs, so a datagram cannot be taken for that of
  // another row. The lambdas refer to local arrays, which are still alive here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    const std::vector<BYTE> sent = wire.Next(5000);
    ASSERT_EQ(sent.size(), c.length);
    EXPECT_EQ(sent[10], KEYSET_CLASS_WIDE);
    EXPECT_EQ(sent[11], c.id);
    for (const auto& [offset, value] : c.bytes) EXPECT_EQ(sent[offset], value) << offset;
  }
  // The window messages of the four new senders reach the same frames.
  dialog_->OnTextSend(reinterpret_cast<WPARAM>("1003"), 7);
  // at() throws if the wait timed out and the vector is empty, where a plain index would read
  // outside it.
  EXPECT_EQ(wire.Next(5000).at(16), 7);
  dialog_->OnTextSave(0, reinterpret_cast<LPARAM>(texts));
  EXPECT_EQ(wire.Next(5000).size(), 172u);
  // The record holds the station as text at 0, the state at 20 and two 16-byte texts at 21 and 37,
  // which ends at 53.
  BYTE record[53] = {'2', '0', '0', '1'};
  record[20] = 3;
  record[21] = 'X';
  record[37] = 'Y';
  dialog_->OnExecSend(0, reinterpret_cast<LPARAM>(record));
  // One OnExecSend produces two datagrams, the texts first and the state second, and they are read
  // in that order.
  const std::vector<BYTE> data = wire.Next(5000);
  ASSERT_EQ(data.size(), 48u);
  EXPECT_EQ(data[12], 0x20);
  EXPECT_EQ(data[16], 'X');
  EXPECT_EQ(data[32], 'Y');
  const std::vector<BYTE> state = wire.Next(5000);
  ASSERT_EQ(state.size(), 18u);
  EXPECT_EQ(state[16], 3);
}

TEST_F(CallsTest, StarKeyAndTheIdleScreenSetNumericInput) {
  DWORD conversion = 0;
  DWORD sentence = 0;
  // The conversion mode is set to another value before each half. Without the second reset, the
  // idle screen check would pass on what the star key had left behind.
  ImmSetConversionStatus(nullptr, 0x00000001, 0);
  // 229 is the key code Windows reports when the input method has taken the key, so the real key
  // is not visible in the message.
  MSG star{nullptr, WM_KEYDOWN, 229, 0, 0, {}};
  dialog_->PreTranslateMessage(&star);
  ASSERT_TRUE(ImmGetConversionStatus(nullptr, &conversion, &sentence));
  EXPECT_EQ(conversion, 0x00030000u);
  ImmSetConversionStatus(nullptr, 0x00000001, 0);
  dialog_->ShowIdleScreen();
  ASSERT_TRUE(ImmGetConversionStatus(nullptr, &conversion, &sentence));
  EXPECT_EQ(conversion, 0x00030000u);
}

TEST_F(CallsTest, ReceivedShortMessageIsStoredAsItsFrameIsHandledAndFlaggedWhenShown) {
  // LARGE_SMS_RECV: message 1 from 1002, "HELLO" padded with blanks.
  std::vector<BYTE> payload = {0, 0, 0, 0, 0, 1, 0x10, 0x02, 0xFF, 0xFF, 'H', 'E', 'L', 'L', 'O'};
  // Ten bytes of header fields and an 80-byte text make 90. The padding blanks are dropped before
  // storing, since a zero byte follows "HELLO" in the record.
  payload.resize(90, ' ');
  Feed(Large(37, payload));  // the window has no queue: nothing waits to be shown
  const auto records = dialog_->m_memoryMsgLog.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], '0');
  EXPECT_EQ(Field(records[0].data(), 1, 4), "1002");
  EXPECT_EQ(Field(records[0].data(), 81, 6), std::string("HELLO\0", 6));
  // The date comes from the manual clock, which this test has not moved.
  EXPECT_EQ(Field(records[0].data(), 161, 12), "202001010000");
  // Showing it flags it and stores nothing more.
  auto* block = new BYTE[kRecvSmsBlockSize]();
  std::memcpy(block, "Short Msg.!!!", 13);
  std::memcpy(block + 24, "HELLO", 5);
  std::memcpy(block + 152, "1002", 4);
  dialog_->OnRecvSms(0, reinterpret_cast<LPARAM>(block));
  EXPECT_EQ(dialog_->m_memoryMsgLog.Records().size(), 1u);
  EXPECT_TRUE(face_.Icon(16));
  // An executive text is only flagged.
  auto* exec = new BYTE[kRecvSmsBlockSize]();
  dialog_->OnRecvSms(1, reinterpret_cast<LPARAM>(exec));
  EXPECT_EQ(dialog_->m_memoryMsgLog.Records().size(), 1u);
}

TEST_F(CallsTest, MessageAlarmCountsThirteenTicksAndUnreadIndicatorFollowsTheStore) {
  BYTE* bytes = dialog_->m_tagLocalOption.bytes;
  bytes[local_option::kMessageAlarmMode] = 1;
  dialog_->m_nAlarmTick = 0;
  // Twelve ticks only count up, and the thirteenth brings the counter back to 0. With the alarm
  // mode off, a further tick does not start it again.
  for (int i = 0; i < 12; ++i) dialog_->OnAlarmTick();
  EXPECT_EQ(dialog_->m_nAlarmTick, 12);
  dialog_->OnAlarmTick();
  EXPECT_EQ(dialog_->m_nAlarmTick, 0);
  bytes[local_option::kMessageAlarmMode] = 0;
  dialog_->OnAlarmTick();
  EXPECT_EQ(dialog_->m_nAlarmTick, 0);

  dialog_->ShowUnreadIndicator();
  EXPECT_FALSE(face_.Icon(16));
  BYTE block[kRecvSmsBlockSize] = {};
  std::memcpy(block + 152, "1002", 4);
  dialog_->SaveSmsLog(FALSE, block);
  EXPECT_EQ(dialog_->GetUnreadCount(), 1);
  dialog_->ShowUnreadIndicator();
  EXPECT_TRUE(face_.Icon(16));
  // Showing the indicator with an unread message also sets the alarm tick to 1, so the alarm cycle
  // starts from there.
  EXPECT_EQ(dialog_->m_nAlarmTick, 1);
  dialog_->SaveSmsLog(TRUE, block);  // a sent message is not unread
  EXPECT_EQ(dialog_->GetUnreadCount(), 1);
  dialog_->ClearMsgIcon();
  EXPECT_FALSE(face_.Icon(16));
}

TEST_F(CallsTest, SkinKeypadMapsButtonsToDialCharacters) {
  struct Case {
    WPARAM button;
    char dialled;
  };
  // Buttons 2146 to 2155 are the digits in order, so 2150 - 2146 gives 4. Star and hash follow,
  // and from 2158 on a button must leave the buffer empty.
  const Case cases[] = {{2146, '0'}, {2147, '1'}, {2150, '4'}, {2155, '9'}, {2156, '*'}, {2157, '#'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The buffer collects characters, so it is emptied before each button. Otherwise the previous
    // digit would still stand in front.
    dialog_->DialBufferKey(46);
    dialog_->SkinBtnClick(c.button, 0);
    EXPECT_EQ(std::string(dialog_->m_szDialNumber), std::string(1, c.dialled));
  }
  // Buttons without a digit leave the buffer alone.
  dialog_->DialBufferKey(46);
  for (WPARAM button : {2158, 2159, 2160}) dialog_->SkinBtnClick(button, 0);
  EXPECT_EQ(dialog_->m_szDialNumber[0], '\0');
}

TEST_F(CallsTest, KeyUpDependsOnTheHandsetModel) {
  struct Case {
    int model;
    UINT key;
    UINT flags;
    const char* dialled;
  };
  const Case cases[] = {
      {0, '5', 0xC013, "5"},  // P2080: digits on key-up with these flags only
      {0, '5', 0, ""},
      {1, '5', 0xC013, ""},   // P2040 and P6060 dial on key-down
      {2, 42, 0, "*"},        // "*" on every known model
      {0, 32, 0, "#"},
      {1, 229, 0, "*"},
      {0, 229, 0, ""},
      {5, 42, 0, ""},         // other models: nothing on key-up
  };
  // The handset model is a global that later tests in the same process share, so it is put back at
  // the end. The loop uses EXPECT, which carries on after a failure, so the restoring line is
  // still reached.
  const int saved = g_nHandsetModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.key);
    g_nHandsetModel = c.model;
    dialog_->DialBufferKey(46);
    dialog_->OnKeyUp(c.key, 1, c.flags);
    EXPECT_EQ(std::string(dialog_->m_szDialNumber), c.dialled);
  }
  g_nHandsetModel = saved;
}

}  // namespace
