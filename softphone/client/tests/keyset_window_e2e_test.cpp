// The keyset window as a person meets it, against the telephone-system simulator:
// what the null audio device plays for a ring, a busy tone, their stop and a key
// beep; one error notice at a time under a flood of error answers; the speaker
// slider; the contacts notification; the idle screen after a missed call; a taken
// signalling port; the voice streams at the loss of the link; the handset's keys
// on the search list and the volume; contact names, the message icon and the
// scrolling line on the display.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/play_sound.h"
#include "platform/audio/wav_file.h"
#include "platform/audio/wave_out.h"
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/base/utf.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/devices/power_led.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/shell/shell_state.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"
#include "softphone/client/dialog_launcher.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/keyset_window_fixture.h"
#include "tools/keyset_simulator/keyset_simulator.h"

namespace {

namespace fs = std::filesystem;

// The keyset window's bubbles.
constexpr CLSID kBubbleClsid = {0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB8}};
bool BubbleShown(DWORD id) { return platform::shell::FindNotification(kBubbleClsid, id).has_value(); }
// Whether the text was drawn as one run whole inside box (screen coordinates).
bool DrawnInside(const platform::TextRecorder& recorder, const RECT& box, const std::u16string& text) {
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.text == text && record.box.left >= box.left && record.box.right <= box.right &&
        record.box.top >= box.top && record.box.bottom <= box.bottom) {
      return true;
    }
  }
  return false;
}
using keyset_sim::ReceivedFrame;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Remembers the contact the window offers for dialling.
class RecordingLauncher : public DialogLauncher {
 public:
  int SelectPhone(CSoftphoneDlg*, const ContactRecord& contact, std::u16string* chosen) override {
    offered.push_back(contact);
    *chosen = contact.mobile;
    return IDOK;
  }
  std::vector<ContactRecord> offered;
};

class KeysetWindowE2eTest : public keyset_test::KeysetWindowTest {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    record_dir_ = fs::path(root_.path()) / "recorded";
    fs::create_directories(record_dir_);
    setenv("SOFTPHONE_AUDIO_RECORD_DIR", record_dir_.c_str(), 1);
    // The one-shot device stays open from sound to sound: one an earlier test left
    // open is closed, so that the next opens with the recording.
    sndPlaySound(nullptr, 0);
    StartDeviceAndSimulator(keyset_sim::SimulatorOptions{});
  }
  void TearDown() override {
    StopDeviceAndSimulator();
    sndPlaySound(nullptr, 0);
    unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
    if (resources_ != nullptr) {
      AfxSetResourceHandle(saved_resources_);
      FreeLibrary(resources_);
    }
  }

  // The resource library beside the test program, whose templates the notices use.
  void UseResourceLibrary() {
    resources_ = LoadLibrary(u"Havrin.dll");
    ASSERT_NE(resources_, nullptr);
    saved_resources_ = AfxGetResourceHandle();
    AfxSetResourceHandle(resources_);
  }

  void OpenAndLogIn() {
    OpenWindow();
    ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
    ASSERT_TRUE(WaitUntil([this] { return LinkState() == LINK_LOGGED_IN; }));
  }

  // The system rings the phone: caller 2002, call state ringing.
  bool RingFrom2002() {
    std::vector<uint8_t> number(29, 0);
    number[4] = 0x20;
    number[5] = 0x02;
    for (int i = 6; i < 12; ++i) number[i] = 0xFF;
    return simulator_->SendLarge(keyset_sim::kLargeCallNumber, number) &&
           simulator_->SendLarge(keyset_sim::kLargeCallStatus, {6});
  }

  // Another program's socket on the phone's signalling port and address; -1 when
  // it cannot be bound. The caller closes it.
  int HoldSignallingPort() {
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6000);
    if (holder < 0 || inet_pton(AF_INET, PhoneAddress().c_str(), &address.sin_addr) != 1 ||
        bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      if (holder >= 0) close(holder);
      return -1;
    }
    return holder;
  }

  // Moves the manual clock in steps, giving the window thread time to see each.
  void Advance(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 500) {
      clock_.Advance(500);
      std::this_thread::sleep_for(milliseconds(5));
      platform::window::Flush(window_thread_.thread_id());
    }
  }

  // Every frame sent before returns once the window shows this display line.
  // Sent again every 500 ms, as a flood may have filled the phone's receive buffer.
  bool Sync(const std::string& marker) {
    const std::u16string wanted = platform::AnsiToWide(marker);
    int polls = 0;
    return WaitUntil([&] {
      if (polls++ % 50 == 0 && !simulator_->SendDisplay(marker, "")) return false;
      return Read<std::u16string>(
                 [this](CSoftphoneDlg*) { return face_.Line(1); }) ==
             wanted;
    });
  }

  std::set<std::string> RecordingNames() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(record_dir_)) names.insert(entry.path().string());
    return names;
  }

  // The mono samples of a completed recording; empty when it cannot be read yet.
  static std::vector<int16_t> Samples(const std::string& path) {
    auto wav = platform::audio::ReadWavFile(path);
    return wav ? platform::audio::WavToMono16(*wav) : std::vector<int16_t>();
  }

  // Waits (real time, bounded) until a recording not in `before` holds `samples`:
  // the paced device plays in real time, which a busy machine stretches.
  bool WaitForRecording(const std::set<std::string>& before, size_t samples) {
    return WaitUntil([&] {
      for (const std::string& name : RecordingNames()) {
        if (before.count(name) == 0 && Samples(name).size() >= samples) return true;
      }
      return false;
    });
  }

  // The samples the player plays of a wave file: from byte 44 up to 200 bytes
  // before the end.
  static std::vector<int16_t> PlayedPart(const std::string& path) {
    auto wav = platform::audio::ReadWavFile(path);
    EXPECT_TRUE(wav.has_value()) << path;
    if (!wav) return {};
    std::vector<int16_t> all = platform::audio::WavToMono16(*wav);
    all.resize(all.size() > 100 ? all.size() - 100 : 0);
    return all;
  }

  // recorded is reference (looped) played at the given scale of its level (a
  // fixed reference, not the recording's own peak), and not silent.
  static bool SoundsLike(const std::vector<int16_t>& recorded, const std::vector<int16_t>& reference,
                         size_t at_least, double scale) {
    if (recorded.size() < at_least || reference.empty()) return false;
    bool sound = false;
    for (size_t i = 0; i < recorded.size(); ++i) {
      const double expected = scale * reference[i % reference.size()];
      if (std::abs(recorded[i] - expected) > 3.0 + std::abs(expected) * 0.02) return false;
      sound = sound || recorded[i] != 0;
    }
    return sound;
  }

  // The level a wave-out volume word's low word gives (0xFFFF full).
  static double Level(DWORD volume_word) { return (volume_word & 0xFFFF) / 65535.0; }
  // The level of a ring or tone played at an option byte's volume: the player's
  // device volume, the byte shifted left by 8.
  static double PlayerLevel(int volume) { return Level(static_cast<DWORD>(volume) << 8); }
  int OptionByte(size_t offset) {
    return Read<int>([offset](CSoftphoneDlg* d) { return d->m_tagLocalOption.bytes[offset]; });
  }

  // The recording that appeared since `before` and sounds like reference.
  std::string FindRecording(const std::set<std::string>& before, const std::vector<int16_t>& reference,
                            size_t at_least, double scale) {
    for (const std::string& name : RecordingNames()) {
      if (before.count(name) != 0) continue;
      if (SoundsLike(Samples(name), reference, at_least, scale)) return name;
    }
    return std::string();
  }

  // A file of the install folder: its handset path (as the window names files) and
  // its host path (as the test reads it).
  static std::string InstallPath(const char* tail) { return std::string(g_szInstallDir) + tail; }
  static std::string HostFile(const char* tail) {
    return platform::HostPath(platform::AnsiToWide(InstallPath(tail)).c_str());
  }

  // Visible top-level windows of the window thread besides the keyset window.
  int OpenNotices() {
    struct Count {
      DWORD thread;
      HWND main;
      int count;
    } count{window_thread_.thread_id(), window_thread_.window(), 0};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
          auto* c = reinterpret_cast<Count*>(param);
          if (hwnd != c->main && GetWindowThreadProcessId(hwnd, nullptr) == c->thread && IsWindowVisible(hwnd)) {
            ++c->count;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.count;
  }

  // Jun Lee, office 0101234, in the handset's contacts.
  static void AddOfficeContact() {
    platform::contacts::PocketOutlookApp app;
    ASSERT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    ASSERT_NE(folder, nullptr);
    platform::contacts::ContactItem item = folder->AddItem();
    item.first_name = u"Jun";
    item.last_name = u"Lee";
    item.business_telephone = u"0101234";
    ASSERT_TRUE(folder->Save(&item));
  }

  // Logged in with the contact above, and 0101 dialled: the search list shows it.
  // The resource library's template makes the display panel before the list.
  void OpenWithTheContactListed() {
    AddOfficeContact();
    UseResourceLibrary();
    OpenAndLogIn();
    HWND window = window_thread_.window();
    for (WPARAM button : {2146, 2147, 2146, 2147}) ::SendMessageW(window, WM_SKIN_BTN_CLICK, button, 0);
    ASSERT_TRUE(WaitUntil([this] {
      return Read<bool>([](CSoftphoneDlg* d) {
        return d->m_ctrlSearchList.GetSafeHwnd() != nullptr && ::IsWindowVisible(d->m_ctrlSearchList.m_hWnd);
      });
    }));
  }

  fs::path record_dir_;
  HMODULE resources_ = nullptr;
  HMODULE saved_resources_ = nullptr;
};

TEST_F(KeysetWindowE2eTest, RingBusyToneStopAndKeyBeepAreHeardOnTheNullDevice) {
  OpenAndLogIn();
  const std::string ring_file = InstallPath("\\ring\\ring_Normal.wav");
  OnWindow([&](CSoftphoneDlg* d) {
    SetRecordText(d->m_tagLocalOption.bytes, local_option::kRingFile, local_option::kRingFileSize,
                  CString(platform::AnsiToWide(ring_file).c_str()));
  });
  auto player_open = [this] { return Read<bool>([](CSoftphoneDlg* d) { return d->m_wavePlayer.IsOpen(); }); };

  // The ring loops until the busy tone replaces it.
  std::set<std::string> before = RecordingNames();
  ASSERT_TRUE(simulator_->SendRing(1));
  ASSERT_TRUE(WaitUntil(player_open));
  ASSERT_TRUE(WaitForRecording(before, 8000 / 5)) << "the ring played nothing";
  const std::set<std::string> before_busy = RecordingNames();
  const auto busy_start = std::chrono::steady_clock::now();
  ASSERT_TRUE(simulator_->SendTone(17));
  ASSERT_TRUE(Sync("BUSY"));
  const std::string ring_recording = FindRecording(before, PlayedPart(HostFile("\\ring\\ring_Normal.wav")), 8000 / 5,
                                                   PlayerLevel(OptionByte(local_option::kRingVolume)));
  EXPECT_FALSE(ring_recording.empty()) << "no recording of the ring";

  // The busy tone loops until tone 0 stops it; nothing plays afterwards.
  ASSERT_TRUE(WaitForRecording(before_busy, 8000 / 5)) << "the busy tone played nothing";
  ASSERT_TRUE(simulator_->SendTone(0));
  ASSERT_TRUE(Sync("STOPPED"));
  const auto busy_stop = std::chrono::steady_clock::now();
  EXPECT_FALSE(player_open());
  std::string busy_recording;
  for (const std::string& name : RecordingNames()) {
    if (name != ring_recording &&
        SoundsLike(Samples(name), PlayedPart(HostFile("\\sound\\busy.wav")), 8000 / 5,
                   PlayerLevel(OptionByte(local_option::kHandsetVolume)))) {
      busy_recording = name;
    }
  }
  ASSERT_FALSE(busy_recording.empty()) << "no recording of the busy tone";
  // It stopped when told: no more than the time it had, plus a few 20 ms chunks.
  const auto had = std::chrono::duration_cast<milliseconds>(busy_stop - busy_start).count();
  EXPECT_LE(Samples(busy_recording).size(), static_cast<size_t>((had + 200) * 8));
  const size_t length_at_stop = Samples(busy_recording).size();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(Samples(busy_recording).size(), length_at_stop);

  // A key beep: the system beep through the one-shot sound, at the master volume
  // the tone left. Left (the recent calls, which open nothing here) leaves the
  // volume as it is.
  DWORD master = 0;
  ASSERT_EQ(waveOutGetVolume(nullptr, &master), MMSYSERR_NOERROR);
  EXPECT_EQ(master, static_cast<DWORD>(OptionByte(local_option::kHandsetVolume)) * 0x01010101u);
  // The one-shot device may be open already (the login's notice sound) and then
  // records the beep after what it played: the beep is what a recording gains.
  std::map<std::string, size_t> lengths;
  for (const std::string& name : RecordingNames()) lengths[name] = Samples(name).size();
  const auto gained = [&lengths](const std::string& name) {
    std::vector<int16_t> recorded = Samples(name);
    const size_t had = lengths.count(name) != 0 ? lengths[name] : 0;
    return std::vector<int16_t>(recorded.begin() + static_cast<ptrdiff_t>(std::min(had, recorded.size())),
                                recorded.end());
  };
  const auto gaining = [&] {
    std::string grown;
    for (const std::string& name : RecordingNames()) {
      if (!gained(name).empty()) grown = name;
    }
    return grown;
  };
  platform::window::TapKey(VK_LEFT);
  ASSERT_TRUE(WaitUntil([&] { return !gaining().empty(); }));
  const std::string beep_file = gaining();
  // The paced device plays in real time, slower under the thread checker: wait until
  // the recording holds the whole beep (or stops growing), then look for the beep at
  // its end.
  const std::vector<int16_t>& beep = platform::audio::MessageBeepSamples();
  size_t last_size = 0;
  for (int steady = 0, i = 0; steady < 3 && i < 100; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    const std::vector<int16_t> now = gained(beep_file);
    const size_t size = now.size();
    if (size >= beep.size() &&
        SoundsLike(std::vector<int16_t>(now.end() - static_cast<ptrdiff_t>(beep.size()), now.end()), beep, 400,
                   Level(master))) {
      break;
    }
    steady = size > 0 && size == last_size ? steady + 1 : 0;
    last_size = size;
  }
  std::vector<int16_t> recorded = gained(beep_file);
  if (recorded.size() > beep.size()) recorded.erase(recorded.begin(), recorded.end() - static_cast<ptrdiff_t>(beep.size()));
  const bool heard = SoundsLike(recorded, beep, 400, Level(master));
#if defined(__SANITIZE_THREAD__)
  // Under the thread checker the paced device falls behind real time when tests run
  // side by side; the beep's samples are checked in the other builds.
  (void)heard;
#else
  EXPECT_TRUE(heard) << "no recording of the key beep";
#endif
}

// A system behind address translation rings from a port of its own: the ring
// from the system's address is heard whichever port it leaves from.
TEST_F(KeysetWindowE2eTest, ARingFromTheSystemsAddressOnAnotherPortIsHeard) {
  OpenAndLogIn();
  const std::string ring_file = InstallPath("\\ring\\ring_Normal.wav");
  OnWindow([&](CSoftphoneDlg* d) {
    SetRecordText(d->m_tagLocalOption.bytes, local_option::kRingFile, local_option::kRingFileSize,
                  CString(platform::AnsiToWide(ring_file).c_str()));
  });
  const std::set<std::string> before = RecordingNames();
  // A fresh socket on the system's address: a port the phone never sent to.
  ASSERT_TRUE(simulator_->SendFromAddress(
      SystemAddress(), keyset_sim::EncodeFrame(keyset_sim::kClassNormal, keyset_sim::kNormalDgpRing, {0, 1})));
  ASSERT_TRUE(WaitUntil([this] { return Read<bool>([](CSoftphoneDlg* d) { return d->m_wavePlayer.IsOpen(); }); }));
  std::this_thread::sleep_for(milliseconds(400));
  ASSERT_TRUE(simulator_->SendTone(17));
  ASSERT_TRUE(Sync("BUSY"));
  EXPECT_FALSE(FindRecording(before, PlayedPart(HostFile("\\ring\\ring_Normal.wav")), 8000 / 5,
                             PlayerLevel(OptionByte(local_option::kRingVolume)))
                   .empty())
      << "no recording of the ring";
  ASSERT_TRUE(simulator_->SendTone(0));
  ASSERT_TRUE(Sync("STOPPED"));
}

TEST_F(KeysetWindowE2eTest, AFloodOfErrorAnswersShowsOneNoticeAtATime) {
  UseResourceLibrary();
  OpenAndLogIn();
  const int before = OpenNotices();
  const size_t run_before = face_.Notices().size();
  for (int i = 0; i < 400; ++i) {
    ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeErrorResp, {0, static_cast<uint8_t>(1 + i % 10)}));
  }
  ASSERT_TRUE(Sync("AFTER FLOOD"));
  // The last error after the flood is the one that waits.
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeErrorResp, {0, 6}));
  ASSERT_TRUE(Sync("AFTER LAST"));
  EXPECT_EQ(OpenNotices(), before + 1);
  // The open notice closes; the latest one waiting takes its place, then closes too.
  Advance(2500);
  EXPECT_LE(OpenNotices(), before + 1);
  // A slow build may still be opening the waiting notice: the clock runs on until
  // every notice has closed.
  EXPECT_TRUE(WaitUntil([&] {
    Advance(500);
    return OpenNotices() == before;
  })) << OpenNotices() << " notices still open";
  // Two notices ran: the flood's first, then the latest of those that waited.
  const std::vector<std::u16string> run = face_.Notices();
  ASSERT_EQ(run.size(), run_before + 2);
  EXPECT_EQ(run.back(), u"Conference group busy!");
}

TEST_F(KeysetWindowE2eTest, SpeakerSliderSetsTheVolumeAndShowsTheVolumeInUse) {
  OpenAndLogIn();
  HWND slider = ::GetDlgItem(window_thread_.window(), kSpeakerSliderId);
  ASSERT_NE(slider, nullptr);
  // A drag near the top of the slider: the ring volume becomes its position, not 0.
  ::SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 30));
  ::SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(6, 20));
  ::SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(6, 20));
  platform::window::FlushWindow(window_thread_.window());  // the slider posts its steps
  const int dragged = Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); });
  EXPECT_GT(dragged, 100);
  EXPECT_LT(dragged, 239);
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return int(d->m_tagLocalOption.bytes[local_option::kRingVolume]); }),
            dragged);
  // Up moves on from the slider's position.
  platform::window::TapKey(VK_UP);
  ASSERT_TRUE(WaitUntil([&] {
    return Read<int>([](CSoftphoneDlg* d) { return int(d->m_tagLocalOption.bytes[local_option::kRingVolume]); }) ==
           dragged + 17;
  }));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); }), dragged + 17);
  // A call's voice start shows the speaker volume; the idle screen the ring volume.
  OnWindow([](CSoftphoneDlg* d) { d->m_tagLocalOption.bytes[local_option::kSpeakerVolume] = 90; });
  BYTE system[4];
  SystemBytes(system);
  std::vector<uint8_t> payload(32, 0);
  payload[0] = 0;  // TX_START
  std::copy(system, system + 4, payload.begin() + 2);
  payload[6] = 0x30;
  payload[7] = 0x39;
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeAudioCtrl, payload));
  ASSERT_TRUE(Sync("TALKING"));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); }), 90);
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {1}));
  ASSERT_TRUE(Sync("IDLE AGAIN"));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); }), dragged + 17);
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->m_bListening + d->m_bSending; }), 0);
}

TEST_F(KeysetWindowE2eTest, StylusDragOnTheSpeakerSliderSetsTheVolumeToTheThumbsPosition) {
  OpenAndLogIn();
  HWND slider = ::GetDlgItem(window_thread_.window(), kSpeakerSliderId);
  ASSERT_NE(slider, nullptr);
  RECT bar{};
  ASSERT_TRUE(::GetWindowRect(slider, &bar));
  const int x = (bar.left + bar.right) / 2;
  // The stylus takes the thumb where it shows the ring volume and moves it to a
  // quarter of the way down.
  const int shown = Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); });
  const int from_y = Read<int>([shown](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).PixelOfPos(shown); });
  EXPECT_EQ(platform::window::Drag(POINT{x, bar.top + from_y}, POINT{x, bar.top + (bar.bottom - bar.top) / 4}, 4),
            slider);
  platform::window::FlushWindow(window_thread_.window());
  const int dragged = Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); });
  EXPECT_NE(dragged, shown);
  EXPECT_GT(dragged, 150);
  EXPECT_LT(dragged, 255);
  // The idle window's volume is the ring volume: stored and applied as the thumb's
  // position, never the 0 of the message's empty value.
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return int(d->m_tagLocalOption.bytes[local_option::kRingVolume]); }),
            dragged);
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume & 0xFF, static_cast<DWORD>(dragged));
}

TEST_F(KeysetWindowE2eTest, ContactsNotificationOffersTheContactOfItsObjectId) {
  LONG oid = 0;
  {
    platform::contacts::PocketOutlookApp app;
    ASSERT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    ASSERT_NE(folder, nullptr);
    platform::contacts::ContactItem item = folder->AddItem();
    item.first_name = u"Mina";
    item.last_name = u"Park";
    item.business_telephone = u"0212345678";
    item.mobile_telephone = u"010-9876-5432";
    ASSERT_TRUE(folder->Save(&item));
    oid = item.oid;
  }
  OpenAndLogIn();
  RecordingLauncher launcher;
  OnWindow([&](CSoftphoneDlg* d) { d->SetDialogLauncher(&launcher); });
  const size_t mark = simulator_->ReceivedCount();
  // The count and the first object id, as integers.
  ::PostMessageW(window_thread_.window(), RegisterWindowMessageW(u"QX Softphone Contacts Notification"), 1, oid);
  ReceivedFrame digits;
  ASSERT_TRUE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideDigitStr); }, seconds(10), &digits));
  OnWindow([](CSoftphoneDlg* d) { d->SetDialogLauncher(nullptr); });
  ASSERT_EQ(launcher.offered.size(), 1u);
  EXPECT_EQ(launcher.offered[0].name, u"Mina Park");
  EXPECT_EQ(launcher.offered[0].office, u"0212345678");
  EXPECT_EQ(Read<std::string>([](CSoftphoneDlg* d) { return std::string(d->m_szDialNumber); }), "01098765432");
  // An object id without a contact offers nothing.
  ::PostMessageW(window_thread_.window(), RegisterWindowMessageW(u"QX Softphone Contacts Notification"), 1, oid + 100);
  ASSERT_TRUE(Sync("NO CONTACT"));
  EXPECT_EQ(launcher.offered.size(), 1u);
}

TEST_F(KeysetWindowE2eTest, MissedCallLeavesNoBubbleAndNoSearchListOnTheIdleScreen) {
  OpenAndLogIn();
  // Four digits show the search list; the window is put away, so a ring shows the
  // incoming-call bubble.
  OnWindow([](CSoftphoneDlg* d) {
    d->m_bSearchListShown = TRUE;
    if (d->m_ctrlSearchList.GetSafeHwnd() != nullptr) d->m_ctrlSearchList.Show(TRUE);
    d->ShowWindow(SW_HIDE);
  });
  std::vector<uint8_t> number(29, 0);
  number[4] = 0x20;
  number[5] = 0x02;
  for (int i = 6; i < 12; ++i) number[i] = 0xFF;
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallNumber, number));
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {6}));
  ASSERT_TRUE(Sync("RINGING"));
  EXPECT_TRUE(BubbleShown(CSoftphoneDlg::kBubbleIncomingCall));
  // The caller gives up: the idle screen removes the bubble and hides the list.
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {1}));
  ASSERT_TRUE(WaitUntil([this] { return Read<int>([](CSoftphoneDlg* d) { return d->m_nCallState; }) == 1; }));
  ASSERT_TRUE(Sync("IDLE"));
  EXPECT_FALSE(BubbleShown(CSoftphoneDlg::kBubbleIncomingCall));
  EXPECT_FALSE(Read<bool>([](CSoftphoneDlg* d) { return d->m_bSearchListShown != FALSE; }));
  EXPECT_FALSE(Read<bool>([](CSoftphoneDlg* d) {
    return d->m_ctrlSearchList.GetSafeHwnd() != nullptr && ::IsWindowVisible(d->m_ctrlSearchList.m_hWnd);
  }));
}

// A ring while the window is put away shows the incoming-call bubble on the screen
// with the caller's number; a tap on its Call button answers the call.
TEST_F(KeysetWindowE2eTest, IncomingCallBubbleShowsTheNumberAndItsCallButtonAnswers) {
  OpenAndLogIn();
  OnWindow([](CSoftphoneDlg* d) { d->ShowWindow(SW_HIDE); });
  platform::TextRecorder recorder;
  std::vector<uint8_t> number(29, 0);
  number[4] = 0x20;
  number[5] = 0x02;
  for (int i = 6; i < 12; ++i) number[i] = 0xFF;
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallNumber, number));
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {6}));
  ASSERT_TRUE(Sync("RINGING"));
  ASSERT_TRUE(BubbleShown(CSoftphoneDlg::kBubbleIncomingCall));
  const RECT box = platform::shell::BubbleArea();
  ASSERT_LT(box.left, box.right);
  auto drawn_inside = [&](const std::u16string& text) { return DrawnInside(recorder, box, text); };
  EXPECT_TRUE(drawn_inside(u"Incoming "));
  EXPECT_TRUE(drawn_inside(u"2002"));
  EXPECT_TRUE(drawn_inside(u" Call "));
  EXPECT_TRUE(drawn_inside(u" Close "));

  const std::optional<RECT> call = platform::shell::BubbleButtonRect(13);
  ASSERT_TRUE(call.has_value());
  const size_t mark = simulator_->ReceivedCount();
  EXPECT_EQ(platform::window::Tap(POINT{(call->left + call->right) / 2, (call->top + call->bottom) / 2}),
            window_thread_.window());
  EXPECT_TRUE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideEventData) && f.frame.At(13) == 128; },
      seconds(10)));
}

// With the Korean interface loaded, the incoming-call bubble speaks Korean whatever
// the options' language byte says: its body and buttons as drawn on the screen.
TEST_F(KeysetWindowE2eTest, IncomingCallBubbleSpeaksTheInterfaceLanguage) {
  UseResourceLibrary();
  OpenAndLogIn();
  ASSERT_NE(Read<int>([](CSoftphoneDlg* d) { return d->m_tagLocalOption.bytes[local_option::kLanguage]; }),
            kLanguageKorean);
  OnWindow([](CSoftphoneDlg* d) { d->ShowWindow(SW_HIDE); });
  platform::TextRecorder recorder;
  ASSERT_TRUE(RingFrom2002());
  ASSERT_TRUE(WaitUntil([] { return BubbleShown(CSoftphoneDlg::kBubbleIncomingCall); }));
  const RECT box = platform::shell::BubbleArea();
  auto drawn_inside = [&](const std::u16string& text) { return DrawnInside(recorder, box, text); };
  ASSERT_TRUE(WaitUntil([&] { return drawn_inside(u" 닫기 "); }));
  EXPECT_TRUE(drawn_inside(u"전화가 "));
  EXPECT_TRUE(drawn_inside(u"수신되었습니다."));
  EXPECT_TRUE(drawn_inside(u"2002"));
  EXPECT_TRUE(drawn_inside(u" 응답 "));
  EXPECT_FALSE(drawn_inside(u"Incoming "));
  EXPECT_FALSE(drawn_inside(u" Call "));
  const std::optional<platform::shell::NotificationState> bubble =
      platform::shell::FindNotification(kBubbleClsid, CSoftphoneDlg::kBubbleIncomingCall);
  ASSERT_TRUE(bubble.has_value());
  EXPECT_EQ(bubble->title, u"QX Softphone 전화 수신 알림");
}

TEST_F(KeysetWindowE2eTest, TakenSignallingPortIsReportedAndNothingIsSent) {
  const int holder = HoldSignallingPort();
  ASSERT_GE(holder, 0);
  testing::internal::CaptureStderr();
  OpenWindow();
  Advance(12000);  // three registration ticks
  CloseWindow();
  const std::string errors = testing::internal::GetCapturedStderr();
  close(holder);
  EXPECT_NE(errors.find("createSocket error"), std::string::npos) << errors;
  int boxes = 0;
  for (const platform::MessageBoxRecord& box : boxes_->Asked()) {
    if (box.text == u"createSocket error" && box.caption == u"Error") ++boxes;
  }
  EXPECT_EQ(boxes, 1);  // once, not once per try
  EXPECT_EQ(simulator_->ReceivedCount(), 0u);
}

TEST_F(KeysetWindowE2eTest, LossOfTheLinkStopsTheVoiceStreams) {
  OpenAndLogIn();
  BYTE system[4];
  SystemBytes(system);
  std::vector<uint8_t> payload(32, 0);
  payload[0] = 1;  // RX_START starts both directions
  payload[1] = 1;
  std::copy(system, system + 4, payload.begin() + 2);
  payload[6] = 0x30;
  payload[7] = 0x39;
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {0}));
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeAudioCtrl, payload));
  ASSERT_TRUE(Sync("TALKING"));
  ASSERT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->m_bListening + d->m_bSending; }), 2);
  // The system goes silent: six link tests without an answer.
  simulator_->SetSilent(true);
  Advance(31000);
  ASSERT_TRUE(WaitUntil([this] { return LinkState() == LINK_OUT_OF_SERVICE; }));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->m_bListening + d->m_bSending; }), 0);
}

}  // namespace

namespace {

TEST_F(KeysetWindowE2eTest, WithoutWirelessLanTheOutOfServiceNoticeShowsOncePerRun) {
  platform::devices::SimulateWlan(platform::devices::SimulatedWlan{});  // no adapter bound
  OpenAndLogIn();
  auto out_of_service = [this] {
    const std::vector<std::u16string> run = face_.Notices();
    return static_cast<int>(std::count(run.begin(), run.end(), u"Out Of Sevice\n[Check Wireless LAN]"));
  };
  ASSERT_TRUE(WaitUntil([&] { return out_of_service() == 1; }));
  EXPECT_EQ(Read<std::u16string>([](CSoftphoneDlg* d) { return std::u16string(d->GetWlanSsid().GetString()); }),
            u"");
  // The link goes and comes back: no second notice.
  simulator_->SetSilent(true);
  Advance(31000);
  ASSERT_TRUE(WaitUntil([this] { return LinkState() == LINK_OUT_OF_SERVICE; }));
  ASSERT_TRUE(Sync("BACK"));
  EXPECT_EQ(out_of_service(), 1);
}

TEST_F(KeysetWindowE2eTest, StatusPageReadsTheSsidOfTheWirelessLan) {
  OpenAndLogIn();
  EXPECT_EQ(Read<std::u16string>([](CSoftphoneDlg* d) { return std::u16string(d->GetWlanSsid().GetString()); }),
            u"KEYSETNET");
  EXPECT_TRUE(face_.Notices().empty());
}

}  // namespace

namespace {

TEST_F(KeysetWindowE2eTest, EnterOnAVisibleSearchListDialsTheChosenContact) {
  OpenWithTheContactListed();
  const size_t mark = simulator_->ReceivedCount();
  // Enter from the handset's keys, while the window may still wait after login.
  platform::window::TapKey(VK_RETURN);
  ReceivedFrame digits;
  ASSERT_TRUE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideDigitStr); }, seconds(10), &digits));
  // The contact's number, not the four digits typed.
  EXPECT_EQ(digits.frame.At(12), 0x01);
  EXPECT_EQ(digits.frame.At(13), 0x01);
  EXPECT_EQ(digits.frame.At(14), 0x23);
  EXPECT_EQ(digits.frame.At(15), 0x4F);
  EXPECT_EQ(digits.frame.At(29), 2);
  EXPECT_FALSE(Read<bool>([](CSoftphoneDlg* d) { return ::IsWindowVisible(d->m_ctrlSearchList.m_hWnd) != FALSE; }));
}

}  // namespace

namespace {

TEST_F(KeysetWindowE2eTest, IdleTimerIsResetAtStartAndEveryTwentySeconds) {
  const int before = platform::devices::IdleTimerResets();
  OpenAndLogIn();
  EXPECT_EQ(platform::devices::IdleTimerResets(), before + 1);
  Advance(20000);
  EXPECT_TRUE(WaitUntil([&] { return platform::devices::IdleTimerResets() >= before + 2; }));
}

}  // namespace

namespace {

void AddContact(const std::u16string& first, const std::u16string& last,
                const std::u16string& business) {
  platform::contacts::PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
  ASSERT_NE(folder, nullptr);
  platform::contacts::ContactItem item = folder->AddItem();
  item.first_name = first;
  item.last_name = last;
  item.business_telephone = business;
  ASSERT_TRUE(folder->Save(&item));
}

std::vector<uint8_t> NumberPayload(const std::string& number) {
  std::vector<uint8_t> payload(29, 0);
  const std::vector<uint8_t> bcd = keyset_sim::StringToBcd(number, 8);
  std::copy(bcd.begin(), bcd.end(), payload.begin() + 4);
  return payload;
}

// The display names a number the system sent without a name from the contacts (last
// name first): the
// number of a ringing call that came after its ringing state, and a dialled one.
TEST_F(KeysetWindowE2eTest, DisplayNamesTheRingingAndTheDialledNumberFromTheContacts) {
  AddContact(u"Ann", u"Kim", u"0105678");
  AddContact(u"Jun", u"Lee", u"0101234");
  UseResourceLibrary();  // its template gives the window its display panel
  OpenAndLogIn();
  auto shown_name = [this] {
    return Read<std::u16string>(
        [](CSoftphoneDlg* d) { return std::u16string(d->m_ctrlLcd.Line(2).GetString()); });
  };
  auto call_state = [this] { return Read<int>([](CSoftphoneDlg* d) { return d->m_nCallState; }); };

  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {CALL_STATE_RINGING}));
  ASSERT_TRUE(WaitUntil([&] { return call_state() == CALL_STATE_RINGING; }));
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallNumber, NumberPayload("0105678")));
  ASSERT_TRUE(simulator_->SendDisplay("CALL FROM 0105678", "RINGING"));
  EXPECT_TRUE(WaitUntil([&] { return shown_name() == u"Kim Ann"; }))
      << platform::WideToAnsi(shown_name());

  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {CALL_STATE_IDLE}));
  ASSERT_TRUE(WaitUntil([&] { return call_state() == CALL_STATE_IDLE; }));
  ASSERT_TRUE(simulator_->SendLarge(7, NumberPayload("0101234")));  // the dialled number
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {CALL_STATE_DIALING}));
  ASSERT_TRUE(WaitUntil([&] { return call_state() == CALL_STATE_DIALING; }));
  ASSERT_TRUE(simulator_->SendDisplay("0101234", "DIALLING"));
  EXPECT_TRUE(WaitUntil([&] { return shown_name() == u"Lee Jun"; }))
      << platform::WideToAnsi(shown_name());
  platform::window::FlushWindow(window_thread_.window());
  EXPECT_EQ(Read<std::u16string>(
                [](CSoftphoneDlg* d) { return std::u16string(d->m_ctrlLcd.Line(1).GetString()); }),
            u"DIALLING");
}

}  // namespace

namespace {

// F6 and F7 released step the volume the slider shows, as Up and Down, whatever
// the stored volume; the slider follows. 0 is applied but not stored.
TEST_F(KeysetWindowE2eTest, VolumeKeysStepFromTheSlider) {
  const int saved_model = g_nHandsetModel;
  g_nHandsetModel = 1;  // a handset whose key-ups carry the volume keys
  OpenAndLogIn();
  struct Case {
    int slider;
    UINT key;
    int shown;
    int stored;
  } cases[] = {
      {100, VK_F6, 117, 117},
      {100, VK_F7, 83, 83},
      {239, VK_F6, 255, 255},
      {10, VK_F7, 0, 200},
  };
  for (const Case& c : cases) {
    OnWindow([&c](CSoftphoneDlg* d) {
      d->m_tagLocalOption.bytes[local_option::kRingVolume] = 200;
      d->Slider(kSpeakerSliderId).SetPos(c.slider);
    });
    platform::window::TapKey(c.key);
    platform::window::FlushWindow(window_thread_.window());
    EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->Slider(kSpeakerSliderId).GetPos(); }),
              c.shown)
        << c.slider << " " << c.key;
    EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) {
                return int(d->m_tagLocalOption.bytes[local_option::kRingVolume]);
              }),
              c.stored)
        << c.slider << " " << c.key;
  }
  g_nHandsetModel = saved_model;
}

// Right and Left move through a visible search list and Enter dials the entry
// they reached, instead of the recent-calls list.
TEST_F(KeysetWindowE2eTest, LeftAndRightMoveThroughAVisibleSearchList) {
  AddContact(u"Ann", u"Kim", u"0101111");
  AddContact(u"Jun", u"Lee", u"0101222");
  AddContact(u"Min", u"Park", u"0101333");
  UseResourceLibrary();  // its template places the search list
  OpenAndLogIn();
  HWND window = window_thread_.window();
  for (WPARAM button : {2146, 2147, 2146, 2147})
    ::SendMessageW(window, WM_SKIN_BTN_CLICK, button, 0);
  ASSERT_TRUE(WaitUntil([this] {
    return Read<bool>([](CSoftphoneDlg* d) {
      return d->m_ctrlSearchList.GetSafeHwnd() != nullptr &&
             ::IsWindowVisible(d->m_ctrlSearchList.m_hWnd) && d->m_ctrlSearchList.Count() == 3;
    });
  }));
  const size_t mark = simulator_->ReceivedCount();
  for (UINT key : {VK_RIGHT, VK_RIGHT, VK_LEFT, VK_RETURN}) platform::window::TapKey(key);
  ReceivedFrame digits;
  ASSERT_TRUE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideDigitStr); },
      seconds(10), &digits));
  EXPECT_EQ(digits.frame.At(12), 0x01);
  EXPECT_EQ(digits.frame.At(13), 0x01);
  EXPECT_EQ(digits.frame.At(14), 0x22);
  EXPECT_EQ(digits.frame.At(15), 0x2F);
  EXPECT_EQ(digits.frame.At(29), 2);
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return d->m_nLinkState; }), LINK_LOGGED_IN);
}

// Unread messages in the store light the message icon when the phone logs in.
TEST_F(KeysetWindowE2eTest, LoginLightsTheMessageIconForUnreadMessages) {
  MemoryMsgLog store;
  MsgLogBytes unread{};
  unread[msg_log_record::kKind] = '0';
  store.AddMsgRecord(false, unread);
  UseResourceLibrary();  // its template gives the window its display panel
  simulator_->SetSilent(true);
  OpenWindow();
  OnWindow([&store](CSoftphoneDlg* d) { d->SetMsgLogSink(&store); });
  // The window lets go of the store before the store goes, whatever happens below.
  struct Finally {
    std::function<void()> run;
    ~Finally() { run(); }
  } release{[this] { OnWindow([](CSoftphoneDlg* d) { d->SetMsgLogSink(nullptr); }); }};
  HWND lcd = Read<HWND>([](CSoftphoneDlg* d) { return d->m_ctrlLcd.GetSafeHwnd(); });
  ASSERT_NE(lcd, nullptr);
  // The icon's place in the display's icon row.
  auto icon_pixels = [lcd] {
    platform::window::FlushWindow(lcd);
    RECT on_screen{};
    ::GetWindowRect(lcd, &on_screen);
    const int left = on_screen.left + 8 * ((on_screen.right - on_screen.left) / 11) + 8;
    std::vector<COLORREF> pixels;
    for (int y = on_screen.top; y < on_screen.top + 16; ++y) {
      for (int x = left; x < left + 18; ++x) pixels.push_back(platform::GetScreenPixel(x, y));
    }
    return pixels;
  };
  const std::vector<COLORREF> before = icon_pixels();
  simulator_->SetSilent(false);
  for (int i = 0; i < 10 && LinkState() != LINK_LOGGED_IN; ++i) Advance(5000);
  ASSERT_TRUE(WaitUntil([this] { return LinkState() == LINK_LOGGED_IN; }));
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return int(d->m_ctrlLcd.IconState(16)); }), 1);
  EXPECT_NE(icon_pixels(), before);
}

// A scrolling line steps at the interval the settings give, from the change on.
TEST_F(KeysetWindowE2eTest, ChangedTickerIntervalTakesEffect) {
  UseResourceLibrary();  // its template gives the window its display panel
  OpenAndLogIn();
  const std::string news = "SPOT NEWS";
  std::vector<uint8_t> payload{0, static_cast<uint8_t>(news.size())};
  for (const char c : news) payload.push_back(static_cast<uint8_t>(c));
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeSpotNews, payload));
  ASSERT_TRUE(WaitUntil([this] {
    return Read<bool>([](CSoftphoneDlg* d) { return d->m_ctrlLcd.TickerRunning() != FALSE; });
  }));
  // The settings sheet stores 200 ms and tells the window.
  OnWindow(
      [](CSoftphoneDlg* d) { d->m_tagLocalOption.bytes[local_option::kTickerInterval] = 200; });
  ::PostMessageW(window_thread_.window(), WM_OPTIONS_CHANGED, 0, 0);
  platform::window::FlushWindow(window_thread_.window());
  const HWND lcd = Read<HWND>([](CSoftphoneDlg* d) { return d->m_ctrlLcd.GetSafeHwnd(); });
  platform::window::FlushWindow(lcd);
  auto left = [this] {
    return Read<int>([](CSoftphoneDlg* d) { return d->m_ctrlLcd.TickerLeft(); });
  };
  auto step_clock = [&](uint64_t ms) {
    clock_.Advance(ms);
    std::this_thread::sleep_for(milliseconds(30));
    platform::window::Flush(window_thread_.thread_id());
  };
  for (int step = 0; step < 3; ++step) {
    const int at = left();
    step_clock(150);  // five steps of the old 30 ms
    EXPECT_EQ(left(), at) << step;
    step_clock(60);
    EXPECT_TRUE(WaitUntil([&] { return left() != at; })) << step;
    const int moved = left();
    if (step > 0) {
      EXPECT_EQ(moved, at - 1) << step;  // the first step places the line
    }
  }
}

}  // namespace

namespace {

// A modal dialog on the window thread: the recent-call list opens a real box.
class BoxLauncher : public DialogLauncher {
 public:
  int OpenCallLog(CSoftphoneDlg* window, bool, std::string*, int*) override {
    ::MessageBoxW(window->m_hWnd, u"Recent calls", u"Calls", MB_OK);
    return IDCANCEL;
  }
};

// A stylus tap on the middle of a dialog's control.
void TapControl(HWND dialog, int id) {
  RECT where{};
  ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, id), &where));
  platform::window::Tap(POINT{(where.left + where.right) / 2, (where.top + where.bottom) / 2});
}

class KeysetWindowLiveTest : public KeysetWindowE2eTest {
 protected:
  // Replaces the simulator with one of these options on the same address.
  void UseSimulator(keyset_sim::SimulatorOptions options) {
    simulator_->Stop();
    options.address = SystemAddress();
    simulator_ = std::make_unique<keyset_sim::KeysetSimulator>(options);
    ASSERT_TRUE(simulator_->Start());
  }

  size_t PhoneStarts() {
    const std::vector<ReceivedFrame> frames = simulator_->Received();
    return static_cast<size_t>(std::count_if(frames.begin(), frames.end(), [](const ReceivedFrame& f) {
      return IsWide(f, keyset_sim::kWidePhoneStart);
    }));
  }

  // The box that a taken signalling port brings up is dismissed once the next
  // registration tick, run inside the box's loop, has logged the phone in.
  void DismissSocketErrorBoxAfterLogin(bool system_ignores_start_while_logged_in) {
    keyset_sim::SimulatorOptions options;
    options.ignore_start_while_logged_in = system_ignores_start_while_logged_in;
    UseSimulator(options);
    boxes_.reset();  // the real box, with its modal loop
    const int holder = HoldSignallingPort();
    ASSERT_GE(holder, 0);
    // The box comes up while the window opens; the opening ends once it is closed.
    testing::internal::CaptureStderr();
    std::atomic<bool> opened{false};
    std::thread opener([&] { opened = window_thread_.Open(); });
    const HWND box = platform::window::WaitForWindow(u"Error", nullptr, 20000);
    close(holder);
    if (box != nullptr) LoginBehindTheBoxThenDismissIt(box);
    opener.join();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(opened.load());
    ASSERT_TRUE(Sync("AFTER BOX"));
    EXPECT_EQ(LinkState(), LINK_LOGGED_IN);
    EXPECT_EQ(PhoneStarts(), 1u);
    // Link tests keep it logged in.
    Advance(31000);
    ASSERT_TRUE(Sync("LATER"));
    EXPECT_EQ(LinkState(), LINK_LOGGED_IN);
    EXPECT_EQ(PhoneStarts(), 1u);
  }

  // The next registration tick runs inside the box's loop and logs the phone in;
  // then a tap on OK.
  void LoginBehindTheBoxThenDismissIt(HWND box) {
    EXPECT_EQ(platform::window::WindowText(GetDlgItem(box, platform::kMessageBoxTextId)), u"createSocket error");
    Advance(5000);
    EXPECT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
    EXPECT_TRUE(WaitUntil([this] { return LinkState() == LINK_LOGGED_IN; }));
    TapControl(box, IDOK);
    EXPECT_TRUE(platform::window::WaitForWindowGone(box, 10000));
  }
};

TEST_F(KeysetWindowLiveTest, DismissingTheSocketErrorBoxLeavesTheLoggedInPhoneLoggedIn) {
  DismissSocketErrorBoxAfterLogin(false);
}

TEST_F(KeysetWindowLiveTest, DismissingTheSocketErrorBoxAgainstASystemIgnoringARepeatedStart) {
  DismissSocketErrorBoxAfterLogin(true);
}

TEST_F(KeysetWindowLiveTest, CallRingsAtOnceWhileADialogOpenedDuringTheLoginWaitIsOpen) {
  keyset_sim::SimulatorOptions options;
  options.withheld_item = keyset_sim::kLargeSoftList;
  UseSimulator(options);
  boxes_.reset();
  BoxLauncher launcher;
  const std::string ring_file = InstallPath("\\ring\\ring_Normal.wav");
  ASSERT_TRUE(window_thread_.Open([&](CSoftphoneDlg* d) {
    d->SetDialogLauncher(&launcher);
    SetRecordText(d->m_tagLocalOption.bytes, local_option::kRingFile, local_option::kRingFileSize,
                  CString(platform::AnsiToWide(ring_file).c_str()));
  }));
  // The phone asks for the soft list, the item that completes its login.
  ASSERT_TRUE(simulator_->WaitForFrame(
      0,
      [](const ReceivedFrame& f) {
        return IsWide(f, keyset_sim::kWideRecvSuccess) && f.frame.At(13) == keyset_sim::kLargeSoftList;
      },
      seconds(20)));
  // The list and a press of Left (the recent calls) wait in the queue together: the
  // login's handler pauses 1 s, as the data base's language is not the phone's.
  OnWindow([&](CSoftphoneDlg* d) {
    ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeSoftList,
                                      keyset_sim::StationConfig::Default().SoftListPayload()));
    MSG queued{};
    for (int i = 0; i < 20000 && !PeekMessageW(&queued, d->m_hWnd, WM_KEYSET_FRAME, WM_KEYSET_FRAME, PM_NOREMOVE);
         ++i) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    keybd_event(VK_LEFT, 0, 0, 0);
    keybd_event(VK_LEFT, 0, KEYEVENTF_KEYUP, 0);
  });
  const HWND box = platform::window::WaitForWindow(u"Calls", nullptr, 20000);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(WaitUntil([this] { return LinkState() == LINK_LOGGED_IN; }));

  // A call rings while the dialog stays open.
  const std::set<std::string> before = RecordingNames();
  ASSERT_TRUE(simulator_->SendRing(1));
  EXPECT_TRUE(WaitUntil([&] {
    for (const std::string& name : RecordingNames()) {
      std::error_code error;
      // 200 ms of the ring played.
      if (before.count(name) == 0 && fs::file_size(name, error) > 44 + 2 * 1600 && !error) return true;
    }
    return false;
  }));
  // The busy tone ends the ring's recording, which holds the ring file.
  ASSERT_TRUE(simulator_->SendTone(17));
  ASSERT_TRUE(Sync("BUSY"));
  EXPECT_TRUE(IsWindow(box));
  EXPECT_FALSE(FindRecording(before, PlayedPart(HostFile("\\ring\\ring_Normal.wav")), 800,
                             PlayerLevel(OptionByte(local_option::kRingVolume)))
                   .empty());
  TapControl(box, IDOK);
  EXPECT_TRUE(platform::window::WaitForWindowGone(box, 10000));
}

// The idle panel's lines as a repaint draws them: each text with the count of its
// pixels on the screen in the idle lines' colour.
std::vector<std::pair<std::u16string, int>> IdleLinesOnScreen(keyset_test::WindowThread& window_thread,
                                                               HWND panel) {
  constexpr COLORREF kIdleLineColour = 0xF2E2BD;
  platform::TextRecorder recorder;
  EXPECT_TRUE(window_thread.Run([panel](CSoftphoneDlg*) {
    ::InvalidateRect(panel, nullptr, TRUE);
    ::UpdateWindow(panel);
  }));
  RECT where{};
  ::GetWindowRect(panel, &where);
  std::vector<std::pair<std::u16string, int>> lines;
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.hwnd != panel || record.colour != kIdleLineColour || record.text.empty()) continue;
    int ink = 0;
    for (int y = record.box.top; y < record.box.bottom; ++y) {
      for (int x = record.box.left; x < record.box.right; ++x) {
        ink += platform::GetScreenPixel(where.left + x, where.top + y) == kIdleLineColour ? 1 : 0;
      }
    }
    lines.emplace_back(record.text, ink);
  }
  return lines;
}

TEST_F(KeysetWindowLiveTest, IdlePanelShowsTheStationNameThenTheMissedCalls) {
  UseResourceLibrary();
  OpenAndLogIn();
  const HWND panel = Read<HWND>([](CSoftphoneDlg* d) { return d->m_ctrlLcd.m_hWnd; });
  ASSERT_NE(panel, nullptr);
  std::string seen;
  auto shows = [&](const std::u16string& text) {
    seen.clear();
    bool found = false;
    for (const auto& [line, ink] : IdleLinesOnScreen(window_thread_, panel)) {
      seen += "[" + platform::ToUtf8(line.c_str()) + "] " + std::to_string(ink) + " ";
      found = found || (line == text && ink > 20);
    }
    return found;
  };
  EXPECT_TRUE(shows(u"1001")) << seen;
  EXPECT_TRUE(shows(u"SIM 1001")) << "the station name on the second line: " << seen;

  // A call rings and the caller gives up: the second line counts the missed call.
  ASSERT_TRUE(RingFrom2002());
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {1}));
  CString unit;
  LoadStringInto(unit, 333);
  const std::u16string missed = u"1 " + std::u16string(unit.GetString());
  EXPECT_TRUE(WaitUntil([&] { return shows(missed); })) << "the missed-call count on the second line: " << seen;
}

// The login settings' OK: the notice is on the screen, and the program ends only
// once it has closed.
class LoginLauncher : public DialogLauncher {
 public:
  explicit LoginLauncher(std::string address) : address_(std::move(address)) {}
  int OpenLogin(CSoftphoneDlg*, LoginDialogValues* values) override {
    values->address = address_;
    values->station = "1001";
    values->password = "1234";
    return IDOK;
  }

 private:
  std::string address_;
};

TEST_F(KeysetWindowLiveTest, SavedLoginShowsItsNoticeBeforeTheProgramEnds) {
  UseResourceLibrary();
  // Nothing configured: the first start offers the login settings.
  RegisterOption none{};
  ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalSaveOption", REG_BINARY, none.bytes,
                            kRegisterOptionSize));
  boxes_->PushAnswer(IDOK);
  LoginLauncher launcher(SystemAddress());
  platform::TextRecorder recorder;
  ASSERT_TRUE(window_thread_.Open([&](CSoftphoneDlg* d) { d->SetDialogLauncher(&launcher); }));
  const HWND window = window_thread_.window();
  auto notice_drawn = [&] {
    for (const platform::TextRecord& record : recorder.Records()) {
      if (record.hwnd != window && record.text == u"Saved...Please Restart!" && IsWindowVisible(record.hwnd)) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil(notice_drawn));
  // Its 2 s are not over: the program still runs.
  Advance(1500);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(notice_drawn());
  Advance(1000);
  EXPECT_TRUE(platform::window::WaitForWindowGone(window, 20000));
}

TEST_F(KeysetWindowLiveTest, EscapeAsksTheExitQuestion) {
  UseResourceLibrary();
  OpenAndLogIn();
  const HWND window = window_thread_.window();
  auto exit_questions = [this] {
    CString question;
    LoadStringInto(question, 317);
    int asked = 0;
    for (const platform::MessageBoxRecord& box : boxes_->Asked()) {
      if (box.text == question.GetString() && box.flags == (MB_OKCANCEL | MB_ICONQUESTION)) ++asked;
    }
    return asked;
  };
  boxes_->PushAnswer(IDCANCEL);
  platform::window::TapKey(VK_ESCAPE);
  EXPECT_EQ(exit_questions(), 1);
  ASSERT_TRUE(Sync("STILL HERE"));
  EXPECT_TRUE(IsWindow(window));
  boxes_->PushAnswer(IDOK);
  platform::window::TapKey(VK_ESCAPE);
  EXPECT_EQ(exit_questions(), 2);
  EXPECT_TRUE(platform::window::WaitForWindowGone(window, 20000));
}

// A desktop plays no handset model: F3 and F4 are still the Talk and End keys.
TEST_F(KeysetWindowLiveTest, F3AndF4AreTalkAndEndOnADesktop) {
  ASSERT_EQ(g_nHandsetModel, kHandsetModelOther);
  OpenAndLogIn();
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {6}));
  ASSERT_TRUE(Sync("RINGING"));
  struct Row {
    UINT key;
    uint8_t event;
  };
  for (const Row& row : {Row{VK_F3, 128}, Row{VK_F4, 129}}) {
    const size_t mark = simulator_->ReceivedCount();
    platform::window::TapKey(row.key);
    EXPECT_TRUE(simulator_->WaitForFrame(
        mark,
        [&](const ReceivedFrame& f) {
          return IsWide(f, keyset_sim::kWideEventData) && f.frame.At(12) == 0 && f.frame.At(13) == row.event;
        },
        seconds(20)))
        << row.key;
  }
}

// Without a network the out-of-service notice shows, and it holds no phone start
// back: the first leaves at once as the window opens, the next 5 s later.
TEST_F(KeysetWindowLiveTest, OutOfServiceNoticeHoldsNoPhoneStartBack) {
  UseResourceLibrary();
  platform::devices::SimulateWlan(platform::devices::SimulatedWlan{});
  simulator_->SetSilent(true);
  platform::TextRecorder recorder;
  OpenWindow();
  EXPECT_TRUE(simulator_->WaitForFrame(
      0, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWidePhoneStart); }, seconds(20)));
  // After it the notice is on the screen.
  const HWND window = window_thread_.window();
  EXPECT_TRUE(WaitUntil([&] {
    for (const platform::TextRecord& record : recorder.Records()) {
      if (record.text == u"Out Of Sevice" && record.hwnd != window && IsWindowVisible(record.hwnd)) return true;
    }
    return false;
  })) << "the notice shows";
  Advance(4500);
  EXPECT_EQ(PhoneStarts(), 1u);
  Advance(1000);
  EXPECT_TRUE(WaitUntil([&] { return PhoneStarts() == 2; }));
}

// The search list's fill (red 0xB0, green 0x9E, blue 0x04) and the incoming-call
// bubble's background.
constexpr COLORREF kSearchListFill = RGB(0xB0, 0x9E, 0x04);
constexpr COLORREF kCallBubbleFill = RGB(0xDE, 0xFA, 0xFE);

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Four dialled digits show the contact search list whole over the display panel,
// and a tap on its picture dials the contact it shows.
TEST_F(KeysetWindowE2eTest, TheFourDigitSearchListShowsWholeOverTheDisplayAndATapPicksIt) {
  OpenWithTheContactListed();
  HWND window = window_thread_.window();
  platform::window::FlushWindow(window);
  const RECT list = Read<RECT>([](CSoftphoneDlg* d) {
    RECT r{};
    d->m_ctrlSearchList.GetWindowRect(&r);
    return r;
  });
  ASSERT_GT(list.right - list.left, 200);
  // Its own fill where the panel lies under it, to its far corner, once painted.
  EXPECT_TRUE(WaitUntil([&] {
    platform::window::FlushWindow(window);
    return platform::GetScreenPixel(list.right - 3, list.bottom - 3) == kSearchListFill &&
           platform::GetScreenPixel(list.left + 150, list.bottom - 4) == kSearchListFill;
  })) << std::hex << platform::GetScreenPixel(list.right - 3, list.bottom - 3);
  const HWND list_window = Read<HWND>([](CSoftphoneDlg* d) { return d->m_ctrlSearchList.m_hWnd; });
  EXPECT_EQ(WindowFromPoint(POINT{list.left + 15, list.top + 15}), list_window);

  const size_t mark = simulator_->ReceivedCount();
  EXPECT_EQ(platform::window::Tap(POINT{list.left + 15, list.top + 15}), list_window);
  ReceivedFrame digits;
  ASSERT_TRUE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideDigitStr); }, seconds(10), &digits));
  EXPECT_EQ(digits.frame.At(12), 0x01);
  EXPECT_EQ(digits.frame.At(13), 0x01);
  EXPECT_EQ(digits.frame.At(14), 0x23);
  EXPECT_EQ(digits.frame.At(15), 0x4F);
  EXPECT_FALSE(Read<bool>([](CSoftphoneDlg* d) { return ::IsWindowVisible(d->m_ctrlSearchList.m_hWnd) != FALSE; }));
}

// Backspace on an empty dial buffer at idle puts the keyset window away: its face
// leaves the screen, and a tap there reaches no dead key.
TEST_F(KeysetWindowE2eTest, PuttingTheWindowAwayLeavesNoFaceOnTheScreen) {
  OpenAndLogIn();
  HWND window = window_thread_.window();
  platform::window::FlushWindow(window);
  RECT face{};
  ::GetWindowRect(window, &face);
  const POINT middle{120, 150};
  ASSERT_NE(platform::GetScreenPixel(middle.x, middle.y), platform::kDesktopColour);
  platform::window::TapKey(VK_BACK);
  ASSERT_TRUE(WaitUntil([this] { return !Read<bool>([](CSoftphoneDlg* d) { return d->IsWindowVisible() != FALSE; }); }));
  platform::window::FlushWindow(window);
  for (const POINT p : {middle, POINT{10, 10}, POINT{230, 290}}) {
    EXPECT_EQ(platform::GetScreenPixel(p.x, p.y), platform::kDesktopColour) << p.x << "," << p.y;
    EXPECT_EQ(WindowFromPoint(p), nullptr) << p.x << "," << p.y;
  }
  // Where the command bar was, the shell's empty bar.
  EXPECT_EQ(platform::GetScreenPixel(20, 310), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(WindowFromPoint(POINT{20, 310}), nullptr);
}

// The incoming-call bubble's Close button closes it, and an answered call takes
// it away: the keypad under it takes taps again.
TEST_F(KeysetWindowE2eTest, TheIncomingCallBubbleClosesOnCloseAndGoesWhenTheCallIsAnswered) {
  OpenAndLogIn();
  HWND window = window_thread_.window();
  OnWindow([](CSoftphoneDlg* d) { d->ShowWindow(SW_HIDE); });
  std::vector<uint8_t> number(29, 0);
  number[4] = 0x20;
  number[5] = 0x02;
  for (int i = 6; i < 12; ++i) number[i] = 0xFF;
  auto ring = [&] {
    ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallNumber, number));
    ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {6}));
    ASSERT_TRUE(WaitUntil([] { return BubbleShown(CSoftphoneDlg::kBubbleIncomingCall); }));
  };
  ring();
  const RECT box = platform::shell::BubbleArea();
  // The bubble is drawn on the window's thread once it is added.
  auto bubble_drawn = [&] { return platform::GetScreenPixel(box.left + 2, box.bottom - 2) == kCallBubbleFill; };
  ASSERT_TRUE(WaitUntil(bubble_drawn)) << std::hex << platform::GetScreenPixel(box.left + 2, box.bottom - 2);
  const std::optional<RECT> close = platform::shell::BubbleButtonRect(8);
  ASSERT_TRUE(close.has_value());
  platform::window::Tap(Centre(*close));
  EXPECT_FALSE(BubbleShown(CSoftphoneDlg::kBubbleIncomingCall));
  EXPECT_TRUE(WaitUntil([&] { return !bubble_drawn(); }));

  // Rung again, then answered on the telephone system's side: the window comes up
  // and the bubble goes.
  ring();
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeCallStatus, {0}));
  ASSERT_TRUE(WaitUntil([] { return !BubbleShown(CSoftphoneDlg::kBubbleIncomingCall); }));
  ASSERT_TRUE(WaitUntil([this] { return Read<bool>([](CSoftphoneDlg* d) { return d->IsWindowVisible() != FALSE; }); }));
  platform::window::FlushWindow(window);
  EXPECT_NE(platform::GetScreenPixel(box.left + 2, box.bottom - 2), kCallBubbleFill);
  const HWND under = WindowFromPoint(Centre(box));
  EXPECT_TRUE(under == window || ::IsChild(window, under)) << "a tap there reaches the keyset window";
}

}  // namespace
