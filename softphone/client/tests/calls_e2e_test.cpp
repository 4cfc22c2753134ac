// Calls and keys of the keyset window against the telephone-system simulator over
// loopback: an incoming call answered with the Talk key with voice flowing both
// ways between the phone's engine and one the simulator runs, hang-up and its
// call-log record; enbloc and digit-by-digit dialling; soft, programmable, skin
// and silent keys; far ends that start no stream; a received message.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/base/modules.h"
#include "platform/base/threads.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "platform/testing/temp_device_root.h"
#include "platform/voice/soft_ve.h"
#include "platform/voice/voice_engine.h"
#include "platform/window/command_bar.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/keyset_window_fixture.h"
#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_exchange.h"
#include "tools/keyset_simulator/sim_voice.h"

namespace {

using keyset_sim::KeysetSimulator;
using keyset_sim::ReceivedFrame;
using std::chrono::milliseconds;
using std::chrono::seconds;

class CallsE2eTest : public keyset_test::KeysetWindowTest {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    unsetenv("SOFTPHONE_MIC");
    saved_model_ = g_nHandsetModel;
    g_nHandsetModel = 1;  // P2040: key-up runs the Talk and End actions
    keyset_sim::SimulatorOptions options;
    // The phone's voice engine holds port 9000 on the phone's address during a call.
    options.media_port = 0;
    StartDeviceAndSimulator(options);
    if (HasFatalFailure()) return;
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (name.find("Screen") != std::string::npos || name.find("CommandBar") != std::string::npos) {
      // The Korean resources beside the test program give the window its display panel.
      resources_ = LoadLibrary(u"Havrin.dll");
      ASSERT_NE(resources_, nullptr);
      saved_resources_ = AfxGetResourceHandle();
      AfxSetResourceHandle(resources_);
    }
    OpenWindow();
    ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
    ASSERT_TRUE(WaitUntil([this] { return Read<int>([](CSoftphoneDlg* d) { return d->m_nLinkState; }) == LINK_LOGGED_IN; }));
  }

  void TearDown() override {
    voice_.Stop();
    StopDeviceAndSimulator();
    g_nHandsetModel = saved_model_;
    if (resources_ != nullptr) {
      AfxSetResourceHandle(saved_resources_);
      FreeLibrary(resources_);
    }
  }

  bool WaitFor(size_t from, const std::function<bool(const ReceivedFrame&)>& match,
               ReceivedFrame* found = nullptr) {
    return simulator_->WaitForFrame(from, match, seconds(10), found);
  }

  bool WaitForEvent(size_t from, uint8_t type, uint8_t code) {
    return WaitFor(from, [type, code](const ReceivedFrame& f) {
      return IsWide(f, keyset_sim::kWideEventData) && f.frame.At(12) == type && f.frame.At(13) == code;
    });
  }

  int CallState() { return Read<int>([](CSoftphoneDlg* d) { return d->m_nCallState; }); }

  bool SendStatus(uint8_t state) {
    if (!simulator_->SendLarge(keyset_sim::kLargeCallStatus, {state})) return false;
    return WaitUntil([this, state] { return CallState() == state; });
  }

  bool SendAudioCtrl(uint8_t command, uint8_t codec, const uint8_t ip[4], uint16_t port) {
    std::vector<uint8_t> payload(32, 0);
    payload[0] = command;
    payload[1] = codec;
    std::memcpy(payload.data() + 2, ip, 4);
    payload[6] = static_cast<uint8_t>(port >> 8);
    payload[7] = static_cast<uint8_t>(port & 0xFF);
    return simulator_->SendLarge(keyset_sim::kLargeAudioCtrl, payload);
  }

  std::vector<uint8_t> NumberPayload(const std::string& number) {
    std::vector<uint8_t> payload(29, 0);
    const std::vector<uint8_t> bcd = keyset_sim::StringToBcd(number, 8);
    std::copy(bcd.begin(), bcd.end(), payload.begin() + 4);
    return payload;
  }

  keyset_sim::SimVoice voice_;
  int saved_model_ = 5;
  HMODULE resources_ = nullptr;
  HMODULE saved_resources_ = nullptr;
};

TEST_F(CallsE2eTest, IncomingCallWithVoiceBothWaysThenHangUpAndItsRecord) {
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallNumber, NumberPayload("2002")));
  ASSERT_TRUE(SendStatus(6));
  EXPECT_EQ(Read<std::string>([](CSoftphoneDlg* d) { return std::string(d->m_szDialNumber); }), "2002");

  size_t mark = simulator_->ReceivedCount();
  platform::window::TapKey(VK_F3);
  ASSERT_TRUE(WaitForEvent(mark, 0, 128));

  ASSERT_TRUE(SendStatus(0));
  ASSERT_TRUE(voice_.Start(SystemAddress(), PhoneAddress(), 9000, "PCMU"));
  uint8_t system[4];
  SystemBytes(system);
  ASSERT_TRUE(SendAudioCtrl(1, 1, system, voice_.port()));
  ASSERT_TRUE(WaitUntil([this] {
    return Read<int>([](CSoftphoneDlg* d) { return d->m_bListening && d->m_bSending ? 1 : 0; }) == 1;
  }));
  auto engine = platform::voice::ProcessVoiceEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->LocalPort(), 9000);
  ASSERT_TRUE(WaitUntil([&] {
    return engine->Stats().packets_received > 10 && voice_.Stats().packets_received > 10;
  }));
  EXPECT_EQ(voice_.Stats().last_payload_type, 0);  // PCMU from the phone

  mark = simulator_->ReceivedCount();
  platform::window::TapKey(VK_F4);
  ASSERT_TRUE(WaitForEvent(mark, 0, 129));
  ASSERT_TRUE(SendAudioCtrl(3, 1, system, voice_.port()));
  ASSERT_TRUE(SendStatus(1));
  EXPECT_TRUE(WaitUntil([this] { return Read<int>([](CSoftphoneDlg* d) { return int(d->m_bListening); }) == 0; }));
  EXPECT_EQ(engine->LocalPort(), 0);

  const auto records = Read<std::vector<CallLogBytes>>(
      [](CSoftphoneDlg* d) { return d->m_memoryCallLog.Records(); });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], '0');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data() + 1), 4), "2002");
  EXPECT_EQ(records[0][5], 0);
  // The idle screen: the station number and name.
  EXPECT_EQ(Read<std::u16string>([this](CSoftphoneDlg*) { return face_.Line(2); }),
            u"SIM 1001");
}

// Power of `hz` in samples [from, to) against their whole power (Goertzel), 0 to 1.
double ShareAt(const std::vector<int16_t>& samples, size_t from, size_t to, double hz) {
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / 8000.0);
  double previous = 0, before = 0, total = 0;
  for (size_t i = from; i < to; ++i) {
    const double current = samples[i] + coefficient * previous - before;
    before = previous;
    previous = current;
    total += static_cast<double>(samples[i]) * samples[i];
  }
  const double power = previous * previous + before * before - coefficient * previous * before;
  const double n = static_cast<double>(to - from);
  return total > 0 ? 2.0 * power / (n * total) : 0.0;
}

// Tenths of a second of a loud `hz` tone in the WAV files of `dir`, each read as
// far as its header says; the files that hold any go to *voiced.
int ToneTenths(const std::filesystem::path& dir, double hz, std::vector<std::filesystem::path>* voiced = nullptr) {
  int tenths = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const auto wav = platform::audio::ReadWavFile(entry.path().string());
    if (!wav) continue;
    const std::vector<int16_t> samples = platform::audio::WavToMono16(*wav);
    int here = 0;
    for (size_t at = 0; at + 800 <= samples.size(); at += 800) {
      double sum = 0;
      for (size_t i = at; i < at + 800; ++i) sum += static_cast<double>(samples[i]) * samples[i];
      if (std::sqrt(sum / 800) > 1000 && ShareAt(samples, at, at + 800, hz) > 0.8) ++here;
    }
    if (here > 0 && voiced != nullptr) voiced->push_back(entry.path());
    tenths += here;
  }
  return tenths;
}

// Calls as a person makes them against the simulator's own telephone system: one
// that rings the phone and one dialled on it, each answered, each carrying the
// system's 700 Hz voice (none of the phone's own tones has it), which the phone's
// player records whole; then a Korean message, converted to the phone's code page
// on the way.
TEST_F(CallsE2eTest, WholeSystemCallsAreHeardInTheRecordingAndMessagesArriveInKorean) {
  namespace fs = std::filesystem;
  const fs::path heard = fs::temp_directory_path() / ("calls-heard-" + std::to_string(getpid()));
  fs::remove_all(heard);
  fs::create_directories(heard);
  setenv("SOFTPHONE_AUDIO_RECORD_DIR", heard.c_str(), 1);
  platform::audio::CaptureOptions tone;
  tone.kind = platform::audio::CaptureOptions::Kind::kTone;
  tone.tone_hz = 700;
  keyset_sim::SimVoice system_voice(tone);
  keyset_sim::ExchangeOptions options;
  options.system_address = SystemAddress();
  keyset_sim::Exchange exchange(*simulator_, &system_voice, options);
  auto now = std::chrono::system_clock::now();
  auto tick_until = [&](const std::function<bool()>& done) {
    return WaitUntil([&] {
      exchange.Tick(now);
      return done();
    });
  };
  auto shown = [this](int line) {
    return Read<std::u16string>([this, line](CSoftphoneDlg*) { return face_.Line(line); });
  };
  auto streaming = [this] { return Read<int>([](CSoftphoneDlg* d) { return d->m_bListening && d->m_bSending ? 1 : 0; }) == 1; };
  // Half a second more of the voice in the recordings, which are whole while they grow.
  int tenths = 0;
  auto voice_heard = [&] {
    const int before = tenths;
    return tick_until([&] { return (tenths = ToneTenths(heard, 700)) >= before + 5; });
  };
  using SystemState = keyset_sim::Exchange::CallState;

  // An incoming call rings, shows the caller, and connects when Talk answers it.
  ASSERT_TRUE(exchange.Call("2002", "KIM", now));
  ASSERT_TRUE(WaitUntil([&] { return CallState() == 6 && shown(1) == u"CALL FROM 2002"; })) << CallState();
  platform::window::TapKey(VK_F3);
  ASSERT_TRUE(tick_until([&] { return exchange.call_state() == SystemState::kTalking && streaming(); }))
      << int(exchange.call_state()) << " " << streaming() << " " << CallState();
  EXPECT_TRUE(WaitUntil([&] { return shown(1) == u"2002" && shown(2) == u"CONNECTED"; }));
  ASSERT_TRUE(voice_heard()) << tenths;
  platform::window::TapKey(VK_F4);
  ASSERT_TRUE(tick_until([&] { return exchange.call_state() == SystemState::kIdle && CallState() == 1 && !streaming(); }));

  // A number dialled on the phone rings back and is answered after a moment.
  HWND window = window_thread_.window();
  for (WPARAM button : {2148, 2146, 2146, 2149}) ::SendMessageW(window, WM_SKIN_BTN_CLICK, button, 0);
  platform::window::TapKey(VK_F3);
  ASSERT_TRUE(tick_until([&] { return exchange.call_state() == SystemState::kRingingBack && CallState() == 5; }));
  now += options.answer_after;
  ASSERT_TRUE(tick_until([&] { return exchange.call_state() == SystemState::kTalking && streaming(); }));
  ASSERT_TRUE(voice_heard()) << tenths;
  platform::window::TapKey(VK_F4);
  ASSERT_TRUE(tick_until([&] { return exchange.call_state() == SystemState::kIdle && CallState() == 1 && !streaming(); }));
  unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");

  // One player a call, each file whole now that its player has closed.
  std::vector<fs::path> voiced;
  ToneTenths(heard, 700, &voiced);
  EXPECT_EQ(voiced.size(), 2u);
  for (const fs::path& file : voiced) {
    const auto wav = platform::audio::ReadWavFile(file.string());
    ASSERT_TRUE(wav.has_value()) << file;
    EXPECT_EQ(wav->samples.size() + 44, fs::file_size(file)) << file;
  }

  // A Korean message reaches the phone in its code page.
  std::string error;
  ASSERT_TRUE(exchange.SendTextMessage("1002", "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94", &error))
      << error;
  ASSERT_TRUE(WaitUntil([this] {
    return Read<size_t>([](CSoftphoneDlg* d) { return d->m_memoryMsgLog.Records().size(); }) == 1;
  }));
  const auto records = Read<std::vector<MsgLogBytes>>([](CSoftphoneDlg* d) { return d->m_memoryMsgLog.Records(); });
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data() + 81), 11),
            std::string("\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4\0", 11));
  fs::remove_all(heard);
}

TEST_F(CallsE2eTest, FarEndsThatCannotCarryVoiceStartNoStream) {
  ASSERT_TRUE(SendStatus(0));
  struct Case {
    uint8_t ip[4];
    uint16_t port;
  };
  Case cases[] = {{{0, 0, 0, 0}, 4000}, {{255, 255, 255, 255}, 4000}, {{224, 0, 0, 1}, 4000},
                  {{127, 0, 0, 2}, 0}};
  SystemBytes(cases[3].ip);
  for (const Case& c : cases) {
    ASSERT_TRUE(SendAudioCtrl(0, 0, c.ip, c.port));
  }
  // A frame after them is handled, so they were too.
  ASSERT_TRUE(SendStatus(10));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->m_bListening + d->m_bSending; }), 0);
}

// A start toward a far end that cannot carry voice starts nothing and ends the
// streams it would have replaced.
TEST_F(CallsE2eTest, StartTowardAnUnusableFarEndEndsTheRunningStreams) {
  ASSERT_TRUE(SendStatus(0));
  ASSERT_TRUE(voice_.Start(SystemAddress(), PhoneAddress(), 9000, "PCMU"));
  uint8_t system[4];
  SystemBytes(system);
  ASSERT_TRUE(SendAudioCtrl(1, 1, system, voice_.port()));
  auto engine = platform::voice::ProcessVoiceEngine();
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return voice_.Stats().packets_received > 10; }));
  const uint8_t nowhere[4] = {0, 0, 0, 0};
  ASSERT_TRUE(SendAudioCtrl(1, 1, nowhere, 4000));
  EXPECT_TRUE(WaitUntil([&] { return engine->LocalPort() == 0; }));
  // The far end hears nothing more (what was on its way has arrived after the
  // first interval).
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto heard = voice_.Stats().packets_received;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(voice_.Stats().packets_received, heard);
}

TEST_F(CallsE2eTest, EnblocDialThenDigitsOneByOneDuringTheCall) {
  size_t mark = simulator_->ReceivedCount();
  HWND window = window_thread_.window();
  for (WPARAM button : {2148, 2146, 2146, 2149}) ::SendMessageW(window, WM_SKIN_BTN_CLICK, button, 0);
  EXPECT_TRUE(WaitUntil([this] {
    return Read<std::string>([](CSoftphoneDlg* d) { return std::string(d->m_szDialNumber); }) == "2003";
  }));
  // Collected locally: no digit went out.
  EXPECT_FALSE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideEventData); }, milliseconds(100)));
  // The call type the system gave last goes out beside the caller's.
  OnWindow([](CSoftphoneDlg* d) { d->m_byCallType = 7; });
  platform::window::TapKey(VK_F3);
  ReceivedFrame digits;
  ASSERT_TRUE(WaitFor(mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideDigitStr); }, &digits));
  ASSERT_EQ(digits.frame.payload.size(), 30u - 12u);
  EXPECT_EQ(digits.frame.At(12), 0x20);
  EXPECT_EQ(digits.frame.At(13), 0x03);
  EXPECT_EQ(digits.frame.At(14), 0xFF);
  EXPECT_EQ(digits.frame.At(28), 7);
  EXPECT_EQ(digits.frame.At(29), 255);

  ASSERT_TRUE(SendStatus(10));
  mark = simulator_->ReceivedCount();
  ::SendMessageW(window, WM_SKIN_BTN_CLICK, 2151, 0);
  ASSERT_TRUE(WaitForEvent(mark, 4, 5));
}

TEST_F(CallsE2eTest, SoftProgrammableSkinAndSilentKeys) {
  HWND window = window_thread_.window();
  size_t mark = simulator_->ReceivedCount();
  platform::window::SendCommand(window, 27005);
  ReceivedFrame soft;
  ASSERT_TRUE(WaitFor(mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideSoftKey); }, &soft));
  EXPECT_EQ(soft.frame.At(12), 5);

  mark = simulator_->ReceivedCount();
  ::SendMessageW(window, WM_PROG_MENU_CLICK, 7, 0);
  ReceivedFrame prog;
  ASSERT_TRUE(WaitFor(mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideProgKey); }, &prog));
  EXPECT_EQ(prog.frame.At(12), 7);

  mark = simulator_->ReceivedCount();
  ::SendMessageW(window, WM_SKIN_BTN_CLICK, 2164, 0);
  ASSERT_TRUE(WaitForEvent(mark, 0, 121));

  // Shift+8 switches silent mode and sends no soft key.
  mark = simulator_->ReceivedCount();
  platform::window::PressKey(VK_SHIFT);
  platform::window::TapKey('8');
  platform::window::ReleaseKey(VK_SHIFT);
  EXPECT_TRUE(WaitUntil([this] {
    return Read<int>([](CSoftphoneDlg* d) { return int(d->m_tagLocalOption.bytes[local_option::kSilent]); }) == 1;
  }));
  EXPECT_TRUE(Read<int>([this](CSoftphoneDlg*) { return int(face_.Icon(17)); }));
  EXPECT_FALSE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideSoftKey); }, milliseconds(200)));
  // The soft-key command 27000 still sends soft key 0 besides switching silent off.
  platform::window::SendCommand(window, 27000);
  ASSERT_TRUE(WaitFor(mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideSoftKey) && f.frame.At(12) == 0; }));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return int(d->m_tagLocalOption.bytes[local_option::kSilent]); }), 0);
}

TEST_F(CallsE2eTest, ReceivedShortMessageIsStored) {
  std::vector<uint8_t> payload(90, 0);
  const std::vector<uint8_t> station = keyset_sim::StringToBcd("1002", 4);
  std::copy(station.begin(), station.end(), payload.begin() + 6);
  std::memcpy(payload.data() + 10, "MEETING AT 3", 12);
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeSmsRecv, payload));
  ASSERT_TRUE(WaitUntil([this] {
    return Read<size_t>([](CSoftphoneDlg* d) { return d->m_memoryMsgLog.Records().size(); }) == 1;
  }));
  const auto records = Read<std::vector<MsgLogBytes>>([](CSoftphoneDlg* d) { return d->m_memoryMsgLog.Records(); });
  EXPECT_EQ(records[0][0], '0');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data() + 1), 4), "1002");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records[0].data() + 81), 12), "MEETING AT 3");
  // The text is stored as its frame is handled; the envelope lights when the
  // posted message that shows it is taken, a step later.
  EXPECT_TRUE(WaitUntil([this] { return Read<int>([this](CSoftphoneDlg*) { return int(face_.Icon(16)); }) == 1; }));
}

TEST_F(CallsE2eTest, MuteFromTheSystemAndVolumeKeysDuringACall) {
  ASSERT_TRUE(SendStatus(0));
  // NORMAL_DGP_MSG: a count at 13, then codes; 2 = microphone muted, 3 = unmuted.
  ASSERT_TRUE(simulator_->SendNormal(18, {0, 1, 2}));
  EXPECT_TRUE(WaitUntil([this] { return Read<int>([this](CSoftphoneDlg*) { return int(face_.Icon(15)); }) == 1; }));
  ASSERT_TRUE(simulator_->SendNormal(18, {0, 1, 3}));
  EXPECT_TRUE(WaitUntil([this] { return Read<int>([this](CSoftphoneDlg*) { return int(face_.Icon(15)); }) == 0; }));

  // Up and Down step the speaker volume of a connected call by 17, within 0-255.
  // They step from the slider, which shows the volume in use.
  OnWindow([](CSoftphoneDlg* d) {
    d->m_tagLocalOption.bytes[local_option::kSpeakerVolume] = 239;
    d->ShowVolumeOnSlider(239);
  });
  auto speaker = [this] {
    return Read<int>([](CSoftphoneDlg* d) { return int(d->m_tagLocalOption.bytes[local_option::kSpeakerVolume]); });
  };
  platform::window::TapKey(VK_UP);
  EXPECT_TRUE(WaitUntil([&] { return speaker() == 255; }));
  platform::window::TapKey(VK_DOWN);
  EXPECT_TRUE(WaitUntil([&] { return speaker() == 238; }));
  // Volume 0 is applied but not stored.
  OnWindow([](CSoftphoneDlg* d) {
    d->m_tagLocalOption.bytes[local_option::kSpeakerVolume] = 10;
    d->ShowVolumeOnSlider(10);
  });
  platform::window::TapKey(VK_DOWN);
  platform::window::FlushWindow(window_thread_.window());
  EXPECT_EQ(speaker(), 10);
}

// The display panel's lines as a person reads them: the panel is repainted, and each
// line of its last paint counts when the screen then holds ink of the line's colour
// inside the line's cell. A paint draws its lines from the top down. In drawing order.
std::vector<std::u16string> ScreenLines(HWND window, HWND panel) {
  platform::TextRecorder recorder;
  InvalidateRect(panel, nullptr, FALSE);
  platform::window::FlushWindow(window);
  std::vector<std::u16string> lines;
  RECT client{};
  GetClientRect(panel, &client);
  LONG last_top = std::numeric_limits<LONG>::min();
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.hwnd != panel) continue;
    if (record.box.top <= last_top) lines.clear();  // a later paint
    last_top = record.box.top;
    const RECT cell{std::max(record.box.left, client.left), std::max(record.box.top, client.top),
                    std::min(record.box.right, client.right), std::min(record.box.bottom, client.bottom)};
    POINT origin{0, 0};
    ClientToScreen(panel, &origin);
    bool inked = false;
    for (int y = cell.top; y < cell.bottom && !inked; ++y) {
      for (int x = cell.left; x < cell.right && !inked; ++x) {
        inked = platform::GetScreenPixel(origin.x + x, origin.y + y) == record.colour;
      }
    }
    if (inked) lines.push_back(record.text);
  }
  return lines;
}

TEST_F(CallsE2eTest, ScreensAtRingingTalkingAndIdle) {
  const HWND panel = Read<HWND>([](CSoftphoneDlg* d) { return d->m_ctrlLcd.GetSafeHwnd(); });
  ASSERT_NE(panel, nullptr);
  HWND window = window_thread_.window();
  auto shown = [this](int line) {
    return Read<std::u16string>([line](CSoftphoneDlg* d) { return std::u16string(d->m_ctrlLcd.Line(line).GetString()); });
  };
  using Lines = std::vector<std::u16string>;

  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallNumber, NumberPayload("2002")));
  ASSERT_TRUE(SendStatus(6));
  ASSERT_TRUE(simulator_->SendDisplay("CALL FROM 2002", "RINGING"));
  ASSERT_TRUE(WaitUntil([&] { return shown(0) == u"CALL FROM 2002"; }));
  EXPECT_EQ(ScreenLines(window, panel), (Lines{u"CALL FROM 2002", u"RINGING"}));

  ASSERT_TRUE(SendStatus(0));
  ASSERT_TRUE(simulator_->SendDisplay("2002", "TALKING"));
  ASSERT_TRUE(WaitUntil([&] { return shown(1) == u"TALKING"; }));
  EXPECT_EQ(ScreenLines(window, panel), (Lines{u"2002", u"TALKING"}));
  // The minute's date comes during the call: Friday 18-12-2026 08:53, in the day-first
  // format of every language but Korean (the first start takes the language from
  // the environment).
  OnWindow([](CSoftphoneDlg* d) { d->m_tagLocalOption.bytes[local_option::kLanguage] = 0; });
  std::vector<uint8_t> date(21 - keyset_sim::kHeaderSize, 0);
  date[14 - keyset_sim::kHeaderSize] = 5;
  date[15 - keyset_sim::kHeaderSize] = 18;
  date[16 - keyset_sim::kHeaderSize] = 12;
  date[17 - keyset_sim::kHeaderSize] = 8;
  date[18 - keyset_sim::kHeaderSize] = 53;
  date[20 - keyset_sim::kHeaderSize] = 26;
  ASSERT_TRUE(simulator_->SendNormal(keyset_sim::kNormalDgpDate, date));

  // Idle: the station number large, the station's name under it, then the date and
  // time line of the date the system last sent, the date and the time apart.
  ASSERT_TRUE(SendStatus(1));
  ASSERT_TRUE(WaitUntil([&] { return shown(1) == u"SIM 1001"; }));
  const Lines idle = ScreenLines(window, panel);
  ASSERT_EQ(idle.size(), 3u);
  EXPECT_EQ(idle[0], u"1001");
  EXPECT_EQ(idle[1], u"SIM 1001");
  EXPECT_NE(idle[2].find(u" 18-12-2026 "), std::u16string::npos) << platform::ToUtf8(idle[2]);
  EXPECT_EQ(idle[2].substr(idle[2].size() - 6), u" 08:53") << platform::ToUtf8(idle[2]);
}

}  // namespace

// Counts the volume dialog and the settings sheet as the tools menu and the toolbar
// open them.
class CountingLauncher : public DialogLauncher {
 public:
  int OpenVolume(CSoftphoneDlg*, VolumeDialogValues*) override {
    ++volume;
    return IDCANCEL;
  }
  int OpenSettings(CSoftphoneDlg*, int page) override {
    settings_page = page;
    ++settings;
    return IDCANCEL;
  }
  std::atomic<int> volume{0};
  std::atomic<int> settings{0};
  std::atomic<int> settings_page{-1};
};

TEST_F(CallsE2eTest, CommandBarCarriesTheToolsMenuAndTheToolbar) {
  CountingLauncher launcher;
  OnWindow([&launcher](CSoftphoneDlg* d) { d->SetDialogLauncher(&launcher); });
  struct BarState {
    bool visible = false;
    UINT toolbar = 0;
    std::vector<UINT> buttons;
    bool tools_has_volume = false;
  };
  const BarState bar = Read<BarState>([](CSoftphoneDlg* d) {
    BarState state;
    CCeCommandBar* command_bar = d->GetCommandBar();
    if (command_bar == nullptr) return state;
    state.visible = command_bar->IsWindowVisible() != FALSE;
    state.toolbar = command_bar->GetToolBarId();
    for (int i = 0; i < command_bar->GetButtonCount(); ++i) {
      state.buttons.push_back(command_bar->GetButtonCommand(i));
    }
    CMenu* menu = command_bar->GetMenu();
    CMenu* tools = menu != nullptr ? menu->GetSubMenu(0) : nullptr;
    state.tools_has_volume = tools != nullptr && tools->GetMenuState(32787, MF_BYCOMMAND) != 0xFFFFFFFF;
    return state;
  });
  EXPECT_TRUE(bar.visible);
  EXPECT_EQ(bar.toolbar, 139u);
  EXPECT_EQ(bar.buttons, (std::vector<UINT>{32771, 32773}));
  EXPECT_TRUE(bar.tools_has_volume);

  // A tap on the "Tools" title opens the menu; its volume item opens the volume dialog.
  {
    platform::PopupMenuScript script;
    script.PushChoice(32787);
    ASSERT_NE(platform::window::Tap(POINT{10, 320 - CCeCommandBar::kHeight / 2}), nullptr);
    EXPECT_TRUE(WaitUntil([&launcher] { return launcher.volume.load() == 1; }));
    ASSERT_EQ(script.Tracked().size(), 1u);
  }
  // The second toolbar button opens the settings sheet at its first page.
  const int second_button = CCeCommandBar::kMenuTitleWidth + 23 + 5;
  ASSERT_NE(platform::window::Tap(POINT{second_button, 320 - CCeCommandBar::kHeight / 2}), nullptr);
  EXPECT_TRUE(WaitUntil([&launcher] { return launcher.settings.load() == 1; }));
  EXPECT_EQ(launcher.settings_page.load(), 0);

  // Hiding the window hides its bar; restoring shows both.
  OnWindow([](CSoftphoneDlg* d) { d->OnOK(); });
  EXPECT_FALSE(Read<bool>([](CSoftphoneDlg* d) { return d->GetCommandBar()->IsWindowVisible() != FALSE; }));
  platform::window::SendCommand(window_thread_.window(), 32779);
  EXPECT_TRUE(Read<bool>([](CSoftphoneDlg* d) { return d->GetCommandBar()->IsWindowVisible() != FALSE; }));
  OnWindow([](CSoftphoneDlg* d) { d->SetDialogLauncher(nullptr); });
}
