// The simulated telephone system as a whole, against a scripted phone on loopback:
// the date it sends by itself, incoming calls answered by the phone, calls dialled
// on the phone with each kind of far end, hang-ups from either side, messages in
// the phone's code page, and a call's voice played out by a real engine on the
// phone's side and measured in its recording.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/voice/voice_engine.h"
#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_exchange.h"
#include "tools/keyset_simulator/sim_voice.h"
#include "tools/keyset_simulator/tests/scripted_phone.h"

namespace keyset_sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A voice line that only notes what it was asked.
class NotedVoice : public VoiceLine {
 public:
  bool Start(const std::string& local_address, const std::string& phone_address, uint16_t phone_port,
             const std::string& codec) override {
    started = local_address + " " + phone_address + ":" + std::to_string(phone_port) + " " + codec;
    running = true;
    return true;
  }
  void Stop() override { running = false; }
  uint16_t port() const override { return running ? 4242 : 0; }
  VoicePackets Packets() const override { return running ? packets : VoicePackets{}; }

  std::string started;
  bool running = false;
  VoicePackets packets{120, 118};
};

// 2026-12-17 (a Thursday) 09:05:10, local time.
Exchange::Time Thursday() {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 17;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 10;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::string Text(const Frame& frame, size_t from, size_t size) {
  std::string text;
  for (size_t i = from; i < from + size && frame.At(i) != 0; ++i) text.push_back(static_cast<char>(frame.At(i)));
  return text;
}

// The two lines of a NORMAL_DGP_LCD frame as the simulator writes them: clear,
// text, second line, text, end.
std::pair<std::string, std::string> DisplayLines(const Frame& lcd) {
  size_t at = 14;  // after the clear code
  std::string lines[2];
  for (std::string& line : lines) {
    if (lcd.At(at) == 3) ++at;
    EXPECT_EQ(lcd.At(at), 8) << "text code";
    const size_t size = lcd.At(at + 1);
    line = Text(lcd, at + 2, size);
    at += 2 + size;
  }
  return {lines[0], lines[1]};
}

class SimExchangeTest : public SimulatorAndPhoneTest {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    SimulatorAndPhoneTest::SetUp();
  }

  // An exchange over the simulator, the phone logged in and the login's date taken.
  void LogIn(VoiceLine* voice, FarEnd far_end = FarEnd::kAnswers, uint16_t phone_voice_port = 9000) {
    ExchangeOptions options;
    options.system_address = TestAddress(2);
    options.phone_voice_port = phone_voice_port;
    options.far_end = far_end;
    options.report = [this](const std::string& line) { reports_.push_back(line); };
    exchange_ = std::make_unique<Exchange>(*sim_, voice, options);
    phone_->LogIn(StationConfig::Default());
    ASSERT_TRUE(sim_->WaitForLogin(1, seconds(10)));
    exchange_->Tick(now_);
    phone_->Expect(kClassNormal, kNormalDgpDate);
  }

  // Sends a frame as the phone and lets the exchange handle it.
  void PhoneSends(uint8_t id, const std::vector<uint8_t>& payload) {
    const size_t before = sim_->ReceivedCount();
    phone_->Send(id, payload);
    ASSERT_TRUE(sim_->WaitForFrame(before, [id](const ReceivedFrame& r) { return r.frame.id == id; }, seconds(10)));
    exchange_->Tick(now_);
  }

  void PhoneDials(const std::string& number) {
    std::vector<uint8_t> payload(30 - kHeaderSize, 0);
    const std::vector<uint8_t> bcd = StringToBcd(number, 16);
    std::copy(bcd.begin(), bcd.end(), payload.begin());
    payload[29 - kHeaderSize] = 255;
    PhoneSends(kWideDigitStr, payload);
  }

  // An incoming call from 2002 and the phone's ringing frames: the number, the
  // ringing state, the display, the ring.
  void RingThePhone() {
    ASSERT_TRUE(exchange_->Call("2002", "", now_));
    for (uint8_t id : {kLargeCallNumber, kLargeCallStatus}) phone_->Expect(kClassLarge, id);
    phone_->Expect(kClassNormal, kNormalDgpLcd);
    phone_->Expect(kClassNormal, kNormalDgpRing);
  }

  // The frames of a connected call: ring and tone off, the connected state, the
  // voice started towards the system's voice port, the display, the duration.
  void ExpectConnected(const std::string& number, uint16_t voice_port) {
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpRing).At(13), 0);
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 0);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 0);
    Frame audio = phone_->Expect(kClassLarge, kLargeAudioCtrl);
    EXPECT_EQ(audio.At(12), 1);  // RX_START: both directions
    EXPECT_EQ(audio.At(13), 1);  // PCMU
    EXPECT_EQ(std::to_string(audio.At(14)) + "." + std::to_string(audio.At(15)) + "." +
                  std::to_string(audio.At(16)) + "." + std::to_string(audio.At(17)),
              TestAddress(2));
    EXPECT_EQ((audio.At(18) << 8) | audio.At(19), voice_port);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(number, std::string("CONNECTED")));
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDuration).At(13), 0);
  }

  // The frames of a call's end: voice stopped, idle, ring and tone off, duration stopped.
  void ExpectIdle() {
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 3);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 1);
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpRing).At(13), 0);
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 0);
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDuration).At(13), 2);
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kIdle);
  }

  std::unique_ptr<Exchange> exchange_;
  std::vector<std::string> reports_;
  Exchange::Time now_ = Thursday();
};

TEST_F(SimExchangeTest, SendsTheDateAtLoginAndAtEachNewMinute) {
  ExchangeOptions options;
  options.system_address = TestAddress(2);
  exchange_ = std::make_unique<Exchange>(*sim_, nullptr, options);
  exchange_->Tick(now_);  // no phone yet: nothing to send
  phone_->LogIn(StationConfig::Default());
  ASSERT_TRUE(sim_->WaitForLogin(1, seconds(10)));
  exchange_->Tick(now_);
  Frame date = phone_->Expect(kClassNormal, kNormalDgpDate);
  EXPECT_EQ(date.At(14), 4);  // Thursday
  EXPECT_EQ(date.At(15), 17);
  EXPECT_EQ(date.At(16), 12);
  EXPECT_EQ(date.At(17), 9);
  EXPECT_EQ(date.At(18), 5);
  EXPECT_EQ(date.At(20), 26);

  // Within the minute nothing more; the next minute brings the date again.
  exchange_->Tick(now_ + seconds(40));
  exchange_->Tick(now_ + seconds(50));
  date = phone_->Expect(kClassNormal, kNormalDgpDate);
  EXPECT_EQ(date.At(17), 9);
  EXPECT_EQ(date.At(18), 6);
  // A new login gets the date at once.
  phone_->LogIn(StationConfig::Default());
  ASSERT_TRUE(sim_->WaitForLogin(2, seconds(10)));
  exchange_->Tick(now_ + seconds(55));
  EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpDate).At(18), 6);
}

TEST_F(SimExchangeTest, AnExchangeMadeAfterTheLoginSendsTheDateAndKeepsItsCall) {
  phone_->LogIn(StationConfig::Default());
  ASSERT_TRUE(sim_->WaitForLogin(1, seconds(10)));
  ExchangeOptions options;
  options.system_address = TestAddress(2);
  Exchange exchange(*sim_, nullptr, options);
  ASSERT_TRUE(exchange.Call("2002", "", now_));
  exchange.Tick(now_);
  for (uint8_t id : {kLargeCallNumber, kLargeCallStatus}) phone_->Expect(kClassLarge, id);
  phone_->Expect(kClassNormal, kNormalDgpLcd);
  phone_->Expect(kClassNormal, kNormalDgpRing);
  EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpDate).At(18), 5);
  EXPECT_EQ(exchange.call_state(), Exchange::CallState::kRinging);
}

TEST_F(SimExchangeTest, IncomingCallShowsTheCallerAndConnectsWhenThePhoneAnswers) {
  NotedVoice voice;
  ExchangeOptions options;
  options.system_address = TestAddress(2);
  Exchange before_login(*sim_, &voice, options);
  EXPECT_FALSE(before_login.Call("2002", "", now_)) << "no phone to ring yet";
  EXPECT_EQ(before_login.call_state(), Exchange::CallState::kIdle);
  LogIn(&voice);
  ASSERT_TRUE(exchange_->Call("2002", "KIM MINSU", now_));
  Frame number = phone_->Expect(kClassLarge, kLargeCallNumber);
  EXPECT_EQ(BcdToString(&number.payload[16 - kHeaderSize], 8), "2002");
  EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 6);
  EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
            std::make_pair(std::string("CALL FROM 2002"), std::string("KIM MINSU")));
  EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpRing).At(13), 1);
  EXPECT_FALSE(exchange_->Call("3003", "", now_)) << "a second call while one rings";

  // Digits and other keys change nothing; Talk answers.
  PhoneSends(kWideEventData, {4, 5});
  EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kRinging);
  PhoneSends(kWideEventData, {0, 128});
  ExpectConnected("2002", 4242);
  EXPECT_EQ(voice.started, TestAddress(2) + " " + TestAddress(1) + ":9000 PCMU");
  EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kTalking);

  PhoneSends(kWideEventData, {0, 129});
  ExpectIdle();
  EXPECT_FALSE(voice.running);
}

// The station data the phone sends comes back as the system's own, and its answer
// mode answers an incoming call: auto answer after a moment of ringing, page at
// once, ring never.
TEST_F(SimExchangeTest, TheStationDataComesBackAndItsAnswerModeAnswersACall) {
  NotedVoice voice;
  LogIn(&voice);
  const struct {
    uint8_t mode;
    milliseconds rings;  // before the system connects; 0: connected with the call
    const char* report;
  } kModes[] = {{1, kAutoAnswerAfter, "the phone answers 2002 by its answer mode (auto answer)"},
                {2, milliseconds(0), "the phone answers 2002 by its answer mode (page)"},
                {0, milliseconds(0), nullptr}};
  for (const auto& row : kModes) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    std::vector<uint8_t> station_data(kStationDataBytes, 0);
    station_data[7] = row.mode;
    station_data[23] = 'K';
    PhoneSends(kWidePhoneDb0, station_data);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargePhoneDb0).payload, station_data);

    reports_.clear();
    RingThePhone();
    if (row.rings > milliseconds(0)) {
      exchange_->Tick(now_ + row.rings - milliseconds(1));
      EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kRinging);
    }
    exchange_->Tick(now_ + row.rings);
    if (row.report == nullptr) {
      exchange_->Tick(now_ + seconds(30));
      EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kRinging);
      EXPECT_TRUE(reports_.empty());
      PhoneSends(kWideEventData, {0, 129});
    } else {
      ExpectConnected("2002", 4242);
      EXPECT_EQ(reports_, std::vector<std::string>{row.report});
      ASSERT_TRUE(exchange_->HangUp());
    }
    ExpectIdle();
  }
}

// The hold key holds a talking call (the system's voice off, "ON HOLD") and the
// hold key or Talk takes it back; the call's end reports the voice of all of it.
TEST_F(SimExchangeTest, TheHoldKeyHoldsTheCallAndHoldOrTalkTakesItBack) {
  NotedVoice voice;
  LogIn(&voice);
  RingThePhone();
  PhoneSends(kWideEventData, {0, 128});
  ExpectConnected("2002", 4242);
  reports_.clear();
  for (uint8_t take_back : {121, 128}) {
    SCOPED_TRACE(static_cast<int>(take_back));
    PhoneSends(kWideEventData, {0, 121});
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 3);  // stopped
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 8);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(std::string("2002"), std::string("ON HOLD")));
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kHeld);
    EXPECT_FALSE(voice.running);

    PhoneSends(kWideEventData, {0, take_back});
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 0);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 1);  // started again
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(std::string("2002"), std::string("CONNECTED")));
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kTalking);
    EXPECT_TRUE(voice.running);
  }
  PhoneSends(kWideEventData, {0, 129});
  ExpectIdle();
  EXPECT_EQ(reports_, (std::vector<std::string>{
                          "the phone holds 2002", "the phone takes 2002 back from hold",
                          "the phone holds 2002", "the phone takes 2002 back from hold",
                          "the phone hangs up",
                          "the call's voice: 360 packets to the phone, 354 from it"}));
}

TEST_F(SimExchangeTest, IncomingCallRejectedWithEndGoesIdle) {
  NotedVoice voice;
  LogIn(&voice);
  RingThePhone();
  PhoneSends(kWideEventData, {0, 129});
  ExpectIdle();
  EXPECT_TRUE(voice.started.empty());
}

TEST_F(SimExchangeTest, ANewLoginEndsTheCallThePhoneHad) {
  NotedVoice voice;
  LogIn(&voice);
  RingThePhone();
  PhoneSends(kWideEventData, {0, 128});
  ExpectConnected("2002", 4242);
  phone_->LogIn(StationConfig::Default());
  ASSERT_TRUE(sim_->WaitForLogin(2, seconds(10)));
  exchange_->Tick(now_);
  phone_->Expect(kClassNormal, kNormalDgpDate);
  EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kIdle);
  EXPECT_FALSE(voice.running);
  EXPECT_TRUE(exchange_->Call("2003", "", now_));
}

TEST_F(SimExchangeTest, CallDialledOnThePhoneMeetsEachKindOfFarEnd) {
  struct Case {
    FarEnd far_end;
    uint8_t response;   // LARGE_CALL_RESP
    uint8_t tone;       // NORMAL_DGP_TONE
    std::string shown;  // second display line
    bool connects_by_itself;
    std::vector<std::string> reported;  // the terminal's lines, from the dialling to the hang-up
  } cases[] = {
      {FarEnd::kAnswers, 0, 22, "RINGING", true,
       {"the phone dials 5551234: ringing, answered soon", "5551234 answers", "the phone hangs up",
        "the call's voice: 120 packets to the phone, 118 from it"}},
      {FarEnd::kNoAnswer, 0, 22, "RINGING", false,
       {"the phone dials 5551234: ringing, no answer", "5551234 answers", "the phone hangs up",
        "the call's voice: 120 packets to the phone, 118 from it"}},
      {FarEnd::kBusy, 4, 17, "BUSY", false, {"the phone dials 5551234: busy", "the phone hangs up"}},
  };
  NotedVoice voice;
  LogIn(&voice);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + (c.connects_by_itself ? " answered" : ""));
    reports_.clear();
    exchange_->set_far_end(c.far_end);
    PhoneDials("5551234");
    Frame dialled = phone_->Expect(kClassLarge, kLargeDialNumber);
    EXPECT_EQ(BcdToString(&dialled.payload[16 - kHeaderSize], 8), "5551234");
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallResp).At(12), c.response);
    if (c.far_end == FarEnd::kBusy) {
      EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 9);
    }
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), c.tone);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)).second, c.shown);

    // Just before the answer time nothing happens; at it, only a far end that answers connects.
    exchange_->Tick(now_ + milliseconds(2999));
    exchange_->Tick(now_ + seconds(3));
    if (c.connects_by_itself) {
      ExpectConnected("5551234", 4242);
    } else {
      exchange_->Tick(now_ + seconds(45));
      EXPECT_NE(exchange_->call_state(), Exchange::CallState::kTalking);
      // Only a call that rings back can be answered by command.
      EXPECT_EQ(exchange_->Answer(now_), c.far_end == FarEnd::kNoAnswer);
      if (c.far_end == FarEnd::kNoAnswer) ExpectConnected("5551234", 4242);
    }
    PhoneSends(kWideEventData, {0, 129});
    ExpectIdle();
    EXPECT_EQ(reports_, c.reported);
  }
  EXPECT_FALSE(phone_->Receive(0).has_value());
}

TEST_F(SimExchangeTest, FarEndHangsUpATalkingCall) {
  NotedVoice voice;
  LogIn(&voice);
  PhoneDials("2002");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(phone_->Receive().has_value());
  exchange_->Tick(now_ + seconds(5));
  ExpectConnected("2002", 4242);
  // A phone whose voice never reached the system: the person at the terminal is told.
  voice.packets = VoicePackets{250, 0};
  ASSERT_TRUE(exchange_->HangUp());
  ExpectIdle();
  EXPECT_FALSE(voice.running);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back(),
            "the call's voice: 250 packets to the phone, none from it (the phone's voice did not reach the system)");
}

TEST_F(SimExchangeTest, MessagesGoInThePhonesCodePageAndOverlongOnesAreRefused) {
  LogIn(nullptr);
  const std::string hangul = "\xEC\x95\x88";  // U+C548, two bytes (B1 C8) in CP949
  std::string forty, forty_one;
  for (int i = 0; i < 40; ++i) forty += hangul;
  forty_one = forty + hangul;
  struct Case {
    std::string text;
    bool sent;
    std::string phone_bytes;  // when sent
    std::string error_part;   // when refused
  } cases[] = {
      {"hello", true, "hello", ""},
      {"\xEC\x95\x88\xEB\x85\x95 1001", true, "\xBE\xC8\xB3\xE7 1001", ""},  // "안녕 1001"
      {forty, true, std::string(80, '\0'), ""},
      {std::string(80, 'x'), true, std::string(80, 'x'), ""},
      {forty_one, false, "", "82 bytes"},
      {std::string(81, 'x'), false, "", "81 bytes"},
      {"\xF0\x9F\x98\x80", false, "", "CP949"},  // an emoji: no such character there
      {"bad \xC3", false, "", "CP949"},          // cut UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    ASSERT_EQ(exchange_->SendTextMessage("1002", c.text, &error), c.sent) << error;
    if (!c.sent) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
      continue;
    }
    Frame message = phone_->Expect(kClassLarge, kLargeSmsRecv);
    EXPECT_EQ(BcdToString(&message.payload[18 - kHeaderSize], 4), "1002");
    const std::string bytes(message.payload.begin() + (22 - kHeaderSize), message.payload.end());
    ASSERT_EQ(bytes.size(), 80u);
    if (c.text == forty) {
      for (size_t i = 0; i < 80; i += 2) EXPECT_EQ(bytes.substr(i, 2), "\xBE\xC8") << i;
    } else {
      EXPECT_EQ(bytes.substr(0, c.phone_bytes.size()), c.phone_bytes);
      EXPECT_EQ(bytes.find_first_not_of('\0', c.phone_bytes.size()), std::string::npos);
    }
  }
  EXPECT_FALSE(phone_->Receive(0).has_value()) << "a refused message went out";

  // A message the phone sends is shown in UTF-8.
  std::vector<uint8_t> payload(108 - kHeaderSize, 0);
  const std::vector<uint8_t> to = StringToBcd("1003", 4);
  std::copy(to.begin(), to.end(), payload.begin() + (18 - kHeaderSize));
  const std::string sent = "\xBE\xC8\xB3\xE7!";
  std::copy(sent.begin(), sent.end(), payload.begin() + (22 - kHeaderSize));
  PhoneSends(kWideSmsSend, payload);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back(), "message from the phone to 1003: \xEC\x95\x88\xEB\x85\x95!");
}

TEST_F(SimExchangeTest, ReportsALinkTestPauseAndTheAbsenceMessageOfTheStationData) {
  LogIn(nullptr);
  const std::vector<uint8_t> link_test = {1, 1, 0, 0, 0, 0, 0, 0};
  const Exchange::Time start = now_;
  auto link_test_answered = [&] {
    PhoneSends(kWideLinkTest, link_test);
    phone_->Expect(kClassLarge, kLargeLinkTest);
  };
  // Sent on time, then 10 s (two periods) apart: nothing to report; then a pause.
  for (const auto at : {seconds(0), seconds(5), seconds(15)}) {
    now_ = start + at;
    link_test_answered();
  }
  EXPECT_TRUE(reports_.empty());
  now_ = start + seconds(25) + milliseconds(1);
  link_test_answered();
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_.back(), "the phone's link test came 10001 ms after the one before");
  // A new start begins the count again: the time it took to log in is no pause.
  now_ = start + seconds(60);
  phone_->LogIn(StationConfig::Default());
  ASSERT_TRUE(sim_->WaitForLogin(2, seconds(10)));
  exchange_->Tick(now_);
  phone_->Expect(kClassNormal, kNormalDgpDate);  // the login's; the link test's answer comes after it
  link_test_answered();
  EXPECT_EQ(reports_.size(), 1u);

  std::vector<uint8_t> station_data(200, 0);
  station_data[35] = 7;
  PhoneSends(kWidePhoneDb0, station_data);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_.back(), "the phone's station data: absence message 7");
}

// Root mean square of samples [from, to).
double Level(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST_F(SimExchangeTest, AnsweredCallsVoiceIsHeardOnThePhone) {
  // The phone's side: a real engine listening on a port of its own, its playout
  // recorded; its microphone silent.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sim-exchange-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  platform::voice::EngineOptions phone_options;
  phone_options.microphone.kind = platform::audio::CaptureOptions::Kind::kSilence;
  phone_options.playout_record_path = (dir / "phone.wav").string();
  platform::voice::VoiceEngine phone_voice(phone_options);
  const std::string phone_text = TestAddress(1);
  const std::u16string phone_address(phone_text.begin(), phone_text.end());
  ASSERT_EQ(phone_voice.SetRecPort(0, 0, phone_address.c_str()), 0);
  ASSERT_EQ(phone_voice.StartListen(0), 0);
  const uint16_t phone_port = static_cast<uint16_t>(phone_voice.LocalPort());
  ASSERT_NE(phone_port, 0);

  platform::audio::CaptureOptions tone;
  tone.kind = platform::audio::CaptureOptions::Kind::kTone;
  tone.tone_hz = 700;
  SimVoice system_voice(tone);
  LogIn(&system_voice, FarEnd::kAnswers, phone_port);
  RingThePhone();
  PhoneSends(kWideEventData, {0, 128});
  ExpectConnected("2002", system_voice.port());

  // The phone does what the audio control asks: both directions to the system's port.
  const std::string system_text = TestAddress(2);
  const std::u16string system_address(system_text.begin(), system_text.end());
  GIPS_CodecInst pcmu{};
  for (int i = 0; i < phone_voice.GetNofCodecs(); ++i) {
    GIPS_CodecInst entry{};
    if (phone_voice.GetCodec(i, &entry) == 0 && std::u16string(entry.plname) == u"PCMU") pcmu = entry;
  }
  ASSERT_EQ(phone_voice.SetSendIP(0, system_address.c_str()), 0);
  ASSERT_EQ(phone_voice.SetSendPort(0, system_voice.port()), 0);
  ASSERT_EQ(phone_voice.SetSendCodec(0, &pcmu), 0);
  ASSERT_EQ(phone_voice.StartPlayout(0), 0);
  ASSERT_EQ(phone_voice.StartSend(0), 0);
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  while ((phone_voice.Stats().packets_received < 50 || system_voice.Stats().packets_received < 50) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_GE(phone_voice.Stats().packets_received, 50u);
  EXPECT_GE(system_voice.Stats().packets_received, 50u) << "the phone's voice did not reach the system";
  ASSERT_EQ(phone_voice.StopPlayout(0), 0);

  const auto wav = platform::audio::ReadWavFile((dir / "phone.wav").string());
  ASSERT_TRUE(wav.has_value());
  const std::vector<int16_t> heard = platform::audio::WavToMono16(*wav);
  ASSERT_GT(heard.size(), 4000u);
  // The last half second the phone played is the system's tone, not silence.
  EXPECT_GT(Level(heard, heard.size() - 4000, heard.size()), 1000.0);

  PhoneSends(kWideEventData, {0, 129});
  ExpectIdle();
  EXPECT_EQ(system_voice.port(), 0);
  // The hang-up reports both directions' packets, counted by the system's real engine.
  ASSERT_FALSE(reports_.empty());
  EXPECT_THAT(reports_.back(), testing::MatchesRegex("the call's voice: [1-9][0-9]+ packets to the phone, "
                                                     "[1-9][0-9]+ from it"));
  std::filesystem::remove_all(dir);
}

class SimTransferTest : public SimExchangeTest {
 protected:
  void TalkTo2002() {
    LogIn(&voice_);
    RingThePhone();
    PhoneSends(kWideEventData, {0, 128});
    ExpectConnected("2002", 4242);
    reports_.clear();
  }
  // The transfer key: the caller held (its voice off), dial tone, the prompt.
  void TransferKey() {
    PhoneSends(kWideEventData, {0, 122});
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 3);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 8);
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 1);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(std::string("TRANSFER 2002"), std::string("DIAL ")));
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kTransferDialling);
  }
  // 2003 dialled digit by digit (as a phone in a call sends them), then Talk.
  void Dial2003(uint8_t tone, const std::string& shown) {
    std::string dialled;
    for (uint8_t digit : {2, 0, 0, 3}) {
      PhoneSends(kWideEventData, {4, digit});
      if (dialled.empty()) {
        EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 0);
      }
      dialled.push_back(static_cast<char>('0' + digit));
      EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)).second, "DIAL " + dialled);
    }
    PhoneSends(kWideEventData, {0, 128});
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), tone);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(std::string("2003"), shown));
  }
  // 2003 answers after the far end's time: the phone talks to it.
  void AnswerBy2003() {
    exchange_->Tick(now_ + milliseconds(2999));
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kTransferRinging);
    exchange_->Tick(now_ + seconds(3));
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 0);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 0);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 1);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(std::string("2003"), std::string("CONNECTED")));
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kTransferTalking);
    EXPECT_TRUE(voice_.running);
  }

  NotedVoice voice_;
};

// The phone's End hands the held caller to the new party, while it rings or once
// the two spoke; before a new party is dialled it releases the caller.
TEST_F(SimTransferTest, EndHandsTheHeldCallerToTheDialledParty) {
  TalkTo2002();
  TransferKey();
  Dial2003(22, "RINGING");
  AnswerBy2003();
  PhoneSends(kWideEventData, {0, 129});
  ExpectIdle();
  EXPECT_FALSE(voice_.running);
  EXPECT_EQ(reports_, (std::vector<std::string>{
                          "the phone transfers 2002, who waits on hold: the phone dials the new party, then Talk",
                          "the phone dials 2003 for the transfer: ringing, answered soon",
                          "2003 answers the transfer", "the phone hangs up: 2002 is transferred to 2003",
                          "the call's voice: 240 packets to the phone, 236 from it"}));

  // Handed over while it rings; released before anyone is dialled.
  for (const bool dialled : {true, false}) {
    SCOPED_TRACE(dialled ? "ringing" : "not dialled");
    RingThePhone();
    PhoneSends(kWideEventData, {0, 128});
    ExpectConnected("2002", 4242);
    reports_.clear();
    TransferKey();
    if (dialled) Dial2003(22, "RINGING");
    PhoneSends(kWideEventData, {0, 129});
    ExpectIdle();
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_[reports_.size() - 2], dialled ? "the phone hangs up: 2002 is transferred to 2003"
                                                      : "the phone hangs up: 2002, waiting on hold for the "
                                                        "transfer, is released");
  }
  EXPECT_FALSE(phone_->Receive(0).has_value());
}

// The transfer key or the hold key again takes the held caller back and releases
// the new party, whether it rings, is busy or talks.
TEST_F(SimTransferTest, TheTransferOrHoldKeyTakesTheCallerBack) {
  TalkTo2002();
  const struct {
    FarEnd far_end;
    bool answered;
    uint8_t key;
    uint8_t tone;
    std::string shown;
  } kRows[] = {
      {FarEnd::kNoAnswer, false, 122, 22, "RINGING"},
      {FarEnd::kBusy, false, 121, 17, "BUSY"},
      {FarEnd::kAnswers, true, 122, 22, "RINGING"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.shown + (row.answered ? " answered" : ""));
    exchange_->set_far_end(row.far_end);
    reports_.clear();
    TransferKey();
    Dial2003(row.tone, row.shown);
    if (row.answered) AnswerBy2003();
    PhoneSends(kWideEventData, {0, row.key});
    if (row.answered) {
      EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 3);
    }
    EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 0);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 0);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 1);
    EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
              std::make_pair(std::string("2002"), std::string("CONNECTED")));
    EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kTalking);
    EXPECT_EQ(reports_.back(), "the phone takes 2002 back; 2003 is released");
  }
  // Taken back before dialling: the prompt goes, the caller comes back.
  TransferKey();
  PhoneSends(kWideEventData, {0, 121});
  EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDgpTone).At(13), 0);
  EXPECT_EQ(phone_->Expect(kClassLarge, kLargeCallStatus).At(12), 0);
  EXPECT_EQ(reports_.back(), "the phone takes 2002 back");
}

class SimConferenceTest : public SimExchangeTest {
 protected:
  // The conference status: the view and each party's number and state.
  struct Status {
    uint8_t view;
    std::vector<std::pair<std::string, uint8_t>> parties;
  };
  Status ExpectStatus() {
    const Frame frame = phone_->Expect(kClassLarge, kLargeConfStatus);
    EXPECT_EQ(frame.payload.size(), 50u);
    Status status{frame.At(12), {}};
    for (size_t i = 0; i < 4; ++i) {
      status.parties.emplace_back(BcdToString(&frame.payload[2 + 11 * i], 11), frame.At(58 + i));
    }
    return status;
  }
  static std::vector<std::pair<std::string, uint8_t>> Parties(
      std::vector<std::pair<std::string, uint8_t>> parties) {
    parties.resize(4, {"", 0xFF});
    return parties;
  }
  // WIDE_CONF_SET with the numbers in their slots, then WIDE_CONF_DIAL, as the
  // dialog's call-all sends them.
  void CallAll(const std::vector<std::string>& numbers) {
    std::vector<uint8_t> set(44, 0xFF);
    for (size_t i = 0; i < numbers.size(); ++i) {
      const std::vector<uint8_t> bcd = StringToBcd(numbers[i], 11);
      std::copy(bcd.begin(), bcd.end(), set.begin() + 11 * i);
    }
    PhoneSends(kWideConfSet, set);
    PhoneSends(kWideConfDial, {0});
  }
  // WIDE_CONF_ADD: a party's slot (1-4) and number, as the dialog's dial button sends them.
  void PhoneAdds(uint8_t slot, const std::string& number) {
    std::vector<uint8_t> add = {slot};
    const std::vector<uint8_t> bcd = StringToBcd(number, 11);
    add.insert(add.end(), bcd.begin(), bcd.end());
    PhoneSends(kWideConfAdd, add);
  }

  NotedVoice voice_;
};

// Call-all calls every number; each joins as the far end answers; the leading
// phone hangs one up, calls another, hands the lead over, and its End ends its
// part; the system's report follows each step.
TEST_F(SimConferenceTest, CallAllThenPartiesJoinLeaveAreAddedAndTheLeadIsHandedOver) {
  LogIn(&voice_);
  CallAll({"1002", "", "1003"});
  phone_->Expect(kClassLarge, kLargeConfStart);
  EXPECT_EQ(DisplayLines(phone_->Expect(kClassNormal, kNormalDgpLcd)),
            std::make_pair(std::string("CONFERENCE"), std::string("1002, 1003")));
  Status status = ExpectStatus();
  EXPECT_EQ(status.view, 0);
  EXPECT_EQ(status.parties, Parties({{"1002", 3}, {"", 0xFF}, {"1003", 3}}));
  EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kConference);

  exchange_->Tick(now_ + seconds(3));
  EXPECT_EQ(phone_->Expect(kClassLarge, kLargeAudioCtrl).At(12), 1);
  EXPECT_EQ(phone_->Expect(kClassNormal, kNormalDuration).At(13), 0);
  EXPECT_EQ(ExpectStatus().parties, Parties({{"1002", 1}, {"", 0xFF}, {"1003", 1}}));

  PhoneSends(kWideConfDelete, {3});  // the third party
  EXPECT_EQ(ExpectStatus().parties, Parties({{"1002", 1}, {"", 0xFF}, {"1003", 2}}));
  PhoneAdds(2, "1004");
  EXPECT_EQ(ExpectStatus().parties, Parties({{"1002", 1}, {"1004", 3}, {"1003", 2}}));
  ASSERT_TRUE(exchange_->Answer(now_));  // `answer`: the party called answers now
  EXPECT_EQ(ExpectStatus().parties, Parties({{"1002", 1}, {"1004", 1}, {"1003", 2}}));

  const std::vector<uint8_t> number = StringToBcd("1004", 11);
  PhoneSends(kWideConfTrans, {number[0], number[1], number[2], number[3]});
  status = ExpectStatus();
  EXPECT_EQ(status.view, 1) << "the phone is a party now";
  PhoneSends(kWideConfDelete, {1});  // a party's phone removes no one
  PhoneSends(kWideEventData, {0, 129});
  phone_->Expect(kClassLarge, kLargeConfEnd);
  ExpectIdle();
  EXPECT_EQ(reports_, (std::vector<std::string>{
                          "the phone starts a conference with 1002, 1003", "1002 joins the conference",
                          "1003 joins the conference", "the phone hangs up 1003 in the conference",
                          "the phone adds 1004 to the conference", "1004 joins the conference",
                          "the phone hands the conference to 1004", "the phone hangs up",
                          "the conference goes on without the phone",
                          "the call's voice: 120 packets to the phone, 118 from it"}));
}

// The conference key in a talking call makes the call a conference, to which the
// phone adds parties; busy parties are told; End ends it; call-all without a
// number is refused.
TEST_F(SimConferenceTest, TheConferenceKeyMakesTheCallAConference) {
  LogIn(&voice_);
  RingThePhone();
  PhoneSends(kWideEventData, {0, 128});
  ExpectConnected("2002", 4242);
  reports_.clear();
  PhoneSends(kWideEventData, {0, 123});
  phone_->Expect(kClassLarge, kLargeConfStart);
  Status status = ExpectStatus();
  EXPECT_EQ(status.view, 0);
  EXPECT_EQ(status.parties, Parties({{"2002", 1}}));

  exchange_->set_far_end(FarEnd::kBusy);
  PhoneAdds(2, "1003");
  EXPECT_EQ(ExpectStatus().parties, Parties({{"2002", 1}, {"1003", 2}}));
  PhoneSends(kWideEventData, {0, 129});
  phone_->Expect(kClassLarge, kLargeConfEnd);
  ExpectIdle();
  EXPECT_EQ(reports_, (std::vector<std::string>{
                          "the phone makes its call with 2002 a conference: it adds parties in its conference dialog",
                          "the phone adds 1003 to the conference", "1003 is busy", "the phone hangs up",
                          "the conference ends", "the call's voice: 120 packets to the phone, 118 from it"}));

  CallAll({});
  EXPECT_EQ(phone_->Expect(kClassLarge, kLargeErrorResp).At(13), 4);
  EXPECT_EQ(exchange_->call_state(), Exchange::CallState::kIdle);
}

}  // namespace
}  // namespace keyset_sim
