// The keyset window's life on the handset, end to end: what it takes from the
// platform while it runs (battery idle time-out, talking sleep, tray icon, window
// icon, hardware keys) and gives back when it closes; a hardware key from the
// platform's key source reaching the telephone system as a frame; the voice path
// of each handset model; and a broken skin ending the program with nothing started.
// The telephone system is a UDP socket of the test's own on 127.a.b.2 and the phone
// binds its fixed ports on 127.a.b.1 (the process's own loopback subnet).
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/devices/game_input.h"
#include "platform/devices/handset_audio.h"
#include "platform/devices/system_parameters.h"
#include "platform/display/display.h"
#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/shell/shell_state.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/xvfb_server.h"
#include "platform/voice/soft_ve.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "platform/window/window_testing.h"
#include "platform/window/window_api.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/client/option_records.h"
#include "softphone/client/program_resources.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/skin_dlg.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/keyset_window_fixture.h"
#include "softphone/client/udp_socket.h"

extern char** environ;

namespace {

constexpr const char* kTalkingSleepKey = "SOFTWARE\\Halden\\TalkingSleep";

// The telephone system's signalling socket: what the phone sends it.
class FakeSystem {
 public:
  ~FakeSystem() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    // The phone's own socket shares the port on every address.
    const int reuse = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6000);
    inet_pton(AF_INET, keyset_test::OwnLoopbackAddress(2).c_str(), &address.sin_addr);
    return fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  // The frames that arrive within wait_ms (real time), oldest first.
  std::vector<std::vector<uint8_t>> Receive(int wait_ms) {
    std::vector<std::vector<uint8_t>> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      uint8_t buffer[2048];
      const ssize_t got = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (got > 0) {
        frames.emplace_back(buffer, buffer + got);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return frames;
  }
  // Waits until a frame for which match holds arrives; false after wait_ms.
  bool WaitFor(const std::function<bool(const std::vector<uint8_t>&)>& match, int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& frame : Receive(20)) {
        if (match(frame)) return true;
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
};

int ThreadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
  }
  return count;
}

DWORD BatteryIdleTimeout() {
  DWORD value = 0;
  SystemParametersInfoW(SPI_GETBATTERYIDLETIMEOUT, 0, &value, 0);
  return value;
}

DWORD TalkingSleep() {
  DWORD type = 0;
  BYTE bytes[4] = {};
  DWORD size = 4;
  if (!RegReadValue(HKEY_LOCAL_MACHINE, kTalkingSleepKey, &type, "Timeout", bytes, &size)) return 0;
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24;
}

void SetTalkingSleepValue(DWORD value) {
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, kTalkingSleepKey, "Timeout", REG_DWORD, bytes, 4));
}

class KeysetWindowLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(saved_install_dir_, g_szInstallDir);
    saved_model_ = g_nHandsetModel;
    saved_platform_ = g_nPlatformCode;
    g_nHandsetModel = 1;  // P2040
    g_nPlatformCode = 1;
    platform::SetClockForTesting(&clock_);
    platform::shell::ResetShellState();
    platform::devices::ResetGameInput();
    SetLocalAddressForTesting(keyset_test::OwnLoopbackAddress(1).c_str());
    ASSERT_TRUE(keyset_test::UseOwnInstallFolder(root_.path()));
    LocalOption local{};
    SetLocalOptionDefaults(&local, CString(u"\\"), kLanguageEnglish, false);
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalOption", REG_BINARY, local.bytes,
                              kLocalOptionSize));
  }
  void TearDown() override {
    CloseWindow();
    SetLocalAddressForTesting(nullptr);
    platform::SetClockForTesting(nullptr);
    std::strcpy(g_szInstallDir, saved_install_dir_);
    g_nHandsetModel = saved_model_;
    g_nPlatformCode = saved_platform_;
    platform::shell::ResetShellState();
    platform::devices::ResetGameInput();
  }

  static void UseInstallFolder(const std::string& host_folder) {
    const std::u16string folder = platform::HandsetPath(host_folder);
    ASSERT_GT(WideToAnsi(folder.c_str(), g_szInstallDir, sizeof(g_szInstallDir)), 0);
  }
  // The login record: the telephone system on 127.a.b.2, station 1001.
  static void ConfigureLogin() {
    RegisterOption login{};
    login.bytes[0] = 127;
    login.bytes[1] = keyset_test::OwnSubnetByte(0);
    login.bytes[2] = keyset_test::OwnSubnetByte(1);
    login.bytes[3] = 2;
    login.bytes[register_option::kPort] = 6000 & 0xFF;
    login.bytes[register_option::kPort + 1] = 6000 >> 8;
    StringToBcd("1001", login.bytes + register_option::kStation, 4);
    std::memcpy(login.bytes + register_option::kPassword, "1234", 4);
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalSaveOption", REG_BINARY, login.bytes,
                              kRegisterOptionSize));
  }

  // The window in a call with the test's telephone system, its transport on a port
  // of the system's choosing (the phone's fixed port stays free for others).
  void JoinFakeSystemInACall() {
    OnWindow([](CSoftphoneDlg* d) {
      BYTE* address = d->m_tagRegisterOption.bytes + register_option::kServerAddress;
      address[0] = 127;
      address[1] = keyset_test::OwnSubnetByte(0);
      address[2] = keyset_test::OwnSubnetByte(1);
      address[3] = 2;
      d->m_pUdpSocket->Start(0);
      d->m_nLinkState = LINK_LOGGED_IN;
      d->m_nCallState = CALL_STATE_CONNECT;
      ::SetForegroundWindow(d->m_hWnd);
    });
  }

  void OpenWindow() { ASSERT_TRUE(window_thread_.Open(before_open_)); }
  void CloseWindow() { window_thread_.Close(); }
  void OnWindow(const std::function<void(CSoftphoneDlg*)>& work) { ASSERT_TRUE(window_thread_.Run(work)); }

  // Runs on the window thread after construction, before the window opens.
  std::function<void(CSoftphoneDlg*)> before_open_;
  char saved_install_dir_[255] = {};
  int saved_model_ = 0;
  int saved_platform_ = 0;
  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  platform::MessageBoxScript boxes_;
  keyset_test::WindowThread window_thread_;
};

TEST_F(KeysetWindowLifeTest, BrokenSkinEndsTheProgramWithNothingStarted) {
  // A skin whose pictures are missing, on a P2080 (which would start its slide
  // threads) with a configured telephone system that would get the phone start.
  g_nHandsetModel = 0;
  // An install folder of its own: the test's usual one links the build's skin.
  const std::string install = root_.path() + "/broken-install";
  std::filesystem::create_directories(install + "/skin/default");
  std::ofstream(install + "/skin/default/skin.ini") << "gone_normal.bmp\r\nspare.bmp\r\ngone_pressed.bmp\r\n";
  UseInstallFolder(install);
  ConfigureLogin();
  FakeSystem system;
  ASSERT_TRUE(system.Open());

  // The platform's listener for messages between processes starts with the first
  // top-level window of the process; it is the platform's, not the program's.
  HWND first = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(first);
  std::atomic<bool> sampling{true};
  std::atomic<int> most{0};
  std::thread sampler([&] {
    while (sampling.load()) {
      const int now = ThreadCount();
      most.store(std::max(most.load(), now));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int before = ThreadCount();
  most.store(before);
  INT_PTR result = 0;
  {
    CSoftphoneDlg dialog(nullptr);
    result = dialog.DoModal();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  sampling.store(false);
  sampler.join();

  EXPECT_EQ(result, kSkinInitFailed);
  // Only the skin's message: no first-run question, no other notice.
  const auto asked = boxes_.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text.substr(0, 4), u"프로그램");
  EXPECT_EQ(most.load(), before) << "a thread was started";
  EXPECT_TRUE(system.Receive(300).empty()) << "a frame went out";
  EXPECT_TRUE(platform::shell::TrayIcons().empty());
  EXPECT_FALSE(platform::devices::GameInputCaptured());
  EXPECT_EQ(BatteryIdleTimeout(), kDefaultBatteryIdleTimeout);
}

TEST_F(KeysetWindowLifeTest, WindowHoldsThePlatformWhileItRuns) {
  // Nothing configured: the first-run question is cancelled, nothing registers.
  boxes_.PushAnswer(IDCANCEL);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETBATTERYIDLETIMEOUT, 120, nullptr, 0));
  SetTalkingSleepValue(30000);
  OpenWindow();
  const HWND window = window_thread_.window();

  EXPECT_EQ(BatteryIdleTimeout(), 0u) << "no suspend on battery while the keyset runs";
  EXPECT_EQ(TalkingSleep(), 0xFFFFFFFFu);
  EXPECT_TRUE(platform::devices::GameInputCaptured());
  EXPECT_EQ(HardwareKeyHolds(), 1);
  const auto tray = platform::shell::FindTrayIcon(window, kProgramIconId);
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->callback_message, WM_TRAY_NOTIFY);
  EXPECT_EQ(tray->tip, u"QX Softphone");
  ASSERT_NE(tray->icon, nullptr);
  // The tray icon is the program's 16 x 16 picture: the blue face in a white frame.
  const platform::IconImage* image = platform::IconImageOf(tray->icon);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 16);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP canvas = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(memory, canvas);
  DrawIcon(memory, 0, 0, tray->icon);
  EXPECT_EQ(GetPixel(memory, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(memory, 1, 1), RGB(6, 75, 200));
  SelectObject(memory, old);
  DeleteObject(canvas);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The window's icons and the drag icon: the large icon.
  HICON large = nullptr;
  OnWindow([&](CSoftphoneDlg* d) { large = d->m_hLargeIcon; });
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), large);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_QUERYDRAGICON, 0, 0)), large);
  // The program's version for the status information.
  DWORD file = 0;
  DWORD product = 0;
  WCHAR path[512] = {};
  BOOL got = FALSE;
  OnWindow([&](CSoftphoneDlg* d) { got = d->GetVersionInfo(&file, &product, path); });
  EXPECT_TRUE(got);
  EXPECT_EQ(file, 1000u);
  EXPECT_EQ(product, 1000u);
  EXPECT_NE(std::u16string(path).find(u"softphone_window_tests"), std::u16string::npos);
  // A tap on the tray icon is delivered to the window.
  EXPECT_TRUE(platform::shell::TapTrayIcon(window, kProgramIconId, WM_LBUTTONDOWN));

  CloseWindow();
  EXPECT_FALSE(platform::shell::FindTrayIcon(window, kProgramIconId).has_value());
  EXPECT_EQ(BatteryIdleTimeout(), 120u);
  EXPECT_EQ(TalkingSleep(), 30000u);
  EXPECT_FALSE(platform::devices::GameInputCaptured());
  EXPECT_EQ(HardwareKeyHolds(), 0);
}

// A person hides the window with the title-bar OK and brings it back through the
// tray icon that the shell's bar shows: a tap on it opens the tray menu at the
// right edge above the bar, and "restore" shows the window again. Once the window
// is gone, so is its icon.
TEST_F(KeysetWindowLifeTest, TrayIconOnTheScreenBringsTheHiddenWindowBack) {
  boxes_.PushAnswer(IDCANCEL);
  OpenWindow();
  const HWND window = window_thread_.window();
  const std::optional<RECT> icon = platform::shell::TrayIconRect(window, kProgramIconId);
  ASSERT_TRUE(icon.has_value());
  // Right-aligned in the strip at the bottom of the screen.
  EXPECT_EQ(icon->bottom - icon->top, 16);
  EXPECT_GE(icon->top, platform::kScreenHeight - platform::shell::kTrayBarHeight);
  EXPECT_GT(icon->left, platform::kScreenWidth - platform::shell::kTrayCellWidth - 4);
  // The program's 16 x 16 picture there: the white frame, the blue face and its
  // light keys.
  auto shows_icon = [&icon] {
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF blue = RGB(6, 75, 200);
    const COLORREF key = platform::GetScreenPixel(icon->left + 2, icon->top + 2);
    return platform::GetScreenPixel(icon->left, icon->top) == white &&
           platform::GetScreenPixel(icon->right - 1, icon->bottom - 1) == white &&
           platform::GetScreenPixel(icon->left + 1, icon->top + 1) == blue &&
           platform::GetScreenPixel(icon->left + 5, icon->top + 5) == blue && key != blue && key != white &&
           platform::GetScreenPixel(icon->left + 12, icon->top + 12) == key;
  };
  if (const char* keep = std::getenv("FACE_KEEP_PNG")) platform::SaveScreenPng(keep);
  EXPECT_TRUE(shows_icon());
  // The window's command bar, painted again, stays under the tray.
  RedrawWindow(nullptr, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  platform::window::FlushWindow(window);
  EXPECT_TRUE(shows_icon());

  // The title-bar OK hides the window; a tap on the icon opens the tray menu.
  platform::window::SendCommand(window, IDOK);
  platform::window::FlushWindow(window);
  ASSERT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(shows_icon());
  platform::PopupMenuScript menus;
  menus.PushChoice(32779);
  EXPECT_EQ(platform::window::Tap(POINT{(icon->left + icon->right) / 2, (icon->top + icon->bottom) / 2}), window);
  platform::window::FlushWindow(window);
  const std::vector<platform::TrackedMenu> tracked = menus.Tracked();
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].owner, window);
  EXPECT_EQ(tracked[0].at.x, platform::kScreenWidth);
  EXPECT_EQ(tracked[0].at.y, 295);
  std::vector<UINT> items;
  for (const auto& item : tracked[0].items) items.push_back(item.id);
  EXPECT_EQ(items, (std::vector<UINT>{32779, 32778}));
  EXPECT_TRUE(IsWindowVisible(window)) << "restore shows the window again";

  CloseWindow();
  EXPECT_FALSE(platform::shell::TrayIconRect(window, kProgramIconId).has_value());
  EXPECT_FALSE(shows_icon()) << "the icon stays on the screen after its window is gone";
  EXPECT_EQ(platform::GetScreenPixel(icon->left + 8, icon->top + 8), GetSysColor(COLOR_BTNFACE))
      << "the empty bar";
}

TEST_F(KeysetWindowLifeTest, DeviceServicesLibraryOutlivesTheLoudspeakerPathAtClose) {
  // A P6060 on the newer platform binds both handset libraries; its loudspeaker
  // path goes through the device-services library, which closing frees only after
  // the path is off.
  g_nHandsetModel = 2;
  g_nPlatformCode = 2;
  boxes_.PushAnswer(IDCANCEL);
  OpenWindow();
  bool bound = false;
  int route_on = -1;
  OnWindow([&](CSoftphoneDlg* d) {
    bound = d->m_hDexaModule != nullptr && d->m_hBrokerModule != nullptr;
    route_on = d->SetSpeakerRoute(1);
  });
  ASSERT_TRUE(bound);
  ASSERT_EQ(route_on, 0);
  platform::audio::ClearDriverMessages();
  CloseWindow();
  std::vector<DWORD_PTR> routes;
  for (const auto& m : platform::audio::DriverMessages()) {
    if (m.message == platform::devices::kRouteSet) routes.push_back(m.param1);
  }
  EXPECT_EQ(routes, std::vector<DWORD_PTR>{1}) << "the loudspeaker path is switched back to the earpiece";
}

// What the window's call-log store sees while the window opens.
class OpeningCallLog : public CallLogSink {
 public:
  void AddCallRecord(const CallLogBytes&) override {}
  void LoadCallLog() override {
    ++loads;
    HWND hwnd = window != nullptr ? window->m_hWnd : nullptr;
    keys_made = hwnd != nullptr && ::GetDlgItem(hwnd, 2151) != nullptr;
    shown = hwnd != nullptr && ::IsWindowVisible(hwnd);
    tray_icon = platform::shell::FindTrayIcon(hwnd, kProgramIconId).has_value();
  }
  CSoftphoneDlg* window = nullptr;
  int loads = 0;
  bool keys_made = false;
  bool shown = true;
  bool tray_icon = true;
};

TEST_F(KeysetWindowLifeTest, CallLogIsLoadedOnceTheSkinIsUpAndBeforeTheWindowShows) {
  OpeningCallLog call_log;
  before_open_ = [&call_log](CSoftphoneDlg* d) {
    call_log.window = d;
    d->SetCallLogSink(&call_log);
  };
  boxes_.PushAnswer(IDCANCEL);
  OpenWindow();
  CloseWindow();
  EXPECT_EQ(call_log.loads, 1);
  EXPECT_TRUE(call_log.keys_made) << "the skin's keys exist";
  EXPECT_FALSE(call_log.shown) << "the window is shown later";
  EXPECT_FALSE(call_log.tray_icon) << "the tray icon comes later";
}

TEST_F(KeysetWindowLifeTest, TalkingSleepOfZeroOrMinusOneIsLeftAlone) {
  for (DWORD start : {0u, 0xFFFFFFFFu}) {
    boxes_.PushAnswer(IDCANCEL);
    SetTalkingSleepValue(start);
    OpenWindow();
    EXPECT_EQ(TalkingSleep(), start);
    CloseWindow();
    EXPECT_EQ(TalkingSleep(), start);
  }
  // Other models have no talking sleep.
  g_nHandsetModel = 5;
  CSoftphoneDlg dialog(nullptr);
  EXPECT_EQ(dialog.SetTalkingSleep(5), 0);
  EXPECT_EQ(dialog.GetTalkingSleep(), 0u);
}

bool IsTalkEvent(const std::vector<uint8_t>& frame) {
  return frame.size() == 14 && frame[12] == 0 && frame[13] == 128;
}

TEST_F(KeysetWindowLifeTest, HardwareKeyReachesTheTelephoneSystem) {
  boxes_.PushAnswer(IDCANCEL);
  FakeSystem system;
  ASSERT_TRUE(system.Open());
  OpenWindow();
  JoinFakeSystemInACall();
  // Talk from the handset's key source, captured by the window: WIDE event 0/128.
  EXPECT_TRUE(platform::devices::GameInputCaptured());
  EXPECT_TRUE(platform::devices::HardwareKey(VK_F3, true));
  EXPECT_TRUE(platform::devices::HardwareKey(VK_F3, false));
  EXPECT_TRUE(system.WaitFor(IsTalkEvent, 3000));
  // Keys given back: the shell keeps Talk and nothing goes out.
  OnWindow([](CSoftphoneDlg* d) { d->GiveBackHardwareKeys(); });
  EXPECT_FALSE(platform::devices::HardwareKey(VK_F3, true));
  EXPECT_FALSE(platform::devices::HardwareKey(VK_F3, false));
  EXPECT_FALSE(system.WaitFor(IsTalkEvent, 300));
  // The next paint of the window takes them again.
  OnWindow([](CSoftphoneDlg* d) {
    d->Invalidate(FALSE);
    d->UpdateWindow();
  });
  EXPECT_TRUE(platform::devices::GameInputCaptured());
  EXPECT_TRUE(platform::devices::HardwareKey(VK_F3, true));
  EXPECT_TRUE(platform::devices::HardwareKey(VK_F3, false));
  EXPECT_TRUE(system.WaitFor(IsTalkEvent, 3000));
}

// The audio driver's messages of one voice start and stop on a model.
std::vector<platform::audio::DriverMessage> VoicePathOf(int model) {
  g_nHandsetModel = model;
  CSoftphoneDlg dialog(nullptr);
  _SOFT_VE_Init();
  platform::audio::ClearDriverMessages();
  dialog.GIPS_StartAudioListen();
  EXPECT_EQ(dialog.m_bListening, 1) << model;
  dialog.GIPS_StopAudioListen();
  EXPECT_EQ(dialog.m_bListening, 0) << model;
  _SOFT_VE_Terminate();
  std::vector<platform::audio::DriverMessage> messages;
  for (const auto& m : platform::audio::DriverMessages()) {
    if (m.message == 1024 || m.message == 1037 || m.message == 1060) messages.push_back(m);
  }
  return messages;
}

TEST_F(KeysetWindowLifeTest, VoicePathFollowsTheHandsetModel) {
  // P2040: the playout's own device gets 1024 with 5, then the route 1060 on; 1060
  // off at the stop.
  auto p2040 = VoicePathOf(1);
  ASSERT_EQ(p2040.size(), 3u);
  EXPECT_EQ(p2040[0].message, 1024u);
  EXPECT_EQ(p2040[0].param1, 5u);
  EXPECT_NE(p2040[0].device, nullptr) << "sent to the playout's device, not the default one";
  EXPECT_EQ(p2040[1].message, 1060u);
  EXPECT_EQ(p2040[1].param1, 1u);
  EXPECT_EQ(p2040[2].message, 1060u);
  EXPECT_EQ(p2040[2].param1, 0u);
  // P2080: route 1037 with 1, then 2.
  auto p2080 = VoicePathOf(0);
  ASSERT_EQ(p2080.size(), 2u);
  EXPECT_EQ(p2080[0].message, 1037u);
  EXPECT_EQ(p2080[0].param1, 1u);
  EXPECT_EQ(p2080[1].message, 1037u);
  EXPECT_EQ(p2080[1].param1, 2u);
  // P6060 goes through its device-services library; other models send nothing.
  EXPECT_TRUE(VoicePathOf(2).empty());
  EXPECT_TRUE(VoicePathOf(5).empty());
}

int GeometryField(const std::string& shell, const std::string& name) {
  const size_t at = shell.find(name + "=");
  return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + name.size() + 1);
}

// The keyset face in its desktop window on an X server of the test's own: the X
// server shows what the framebuffer holds, and a pointer click on key "5" during a
// call reaches the telephone system as the digit's event.
TEST_F(KeysetWindowLifeTest, KeysetFaceOnTheDesktop) {
  if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
  platform::testing::XvfbServer x;
  ASSERT_TRUE(x.Start(800, 700)) << "Xvfb did not start";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  boxes_.PushAnswer(IDCANCEL);
  FakeSystem system;
  ASSERT_TRUE(system.Open());
  OpenWindow();
  JoinFakeSystemInACall();
  ASSERT_TRUE(platform::display::StartDisplay(2));
  // The desktop window is titled with the program's name.
  const std::string window =
      x.Run("xdotool search --sync --name '^" + std::string(program_invocation_short_name) + "$' | head -1");
  ASSERT_FALSE(window.empty());
  const std::string geometry = x.Run("xdotool getwindowgeometry --shell " + window);
  const int left = GeometryField(geometry, "X");
  const int top = GeometryField(geometry, "Y");

  // What the X server shows is the framebuffer, twice the size.
  auto mismatches = [&]() {
    const std::string framebuffer = root_.path() + "/framebuffer.png";
    const std::string shown = root_.path() + "/xserver.png";
    if (!platform::SaveScreenPng(framebuffer)) return -1;
    x.Run("import -window root " + shown);
    platform::testing::Png screen;
    platform::testing::Png server;
    if (!platform::testing::ReadPng(framebuffer, &screen) || !platform::testing::ReadPng(shown, &server)) return -1;
    int wrong = 0;
    for (int y = 0; y < screen.height; ++y) {
      for (int px = 0; px < screen.width; ++px) {
        const int sx = left + 2 * px;
        const int sy = top + 2 * y;
        if (sx + 1 >= server.width || sy + 1 >= server.height) return -1;
        wrong += server.At(sx, sy) != screen.At(px, y) || server.At(sx + 1, sy + 1) != screen.At(px, y) ? 1 : 0;
      }
    }
    return wrong;
  };
  int wrong = -1;
  for (int i = 0; i < 100 && wrong != 0; ++i) {
    wrong = mismatches();
    if (wrong != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(wrong, 0) << "pixels the X server shows otherwise than the framebuffer";
  if (const char* keep = std::getenv("FACE_KEEP_PNG")) x.Run("import -window root " + std::string(keep));
  // The face is there: key "5" in its normal colour.
  RECT key{};
  ASSERT_TRUE(::GetWindowRect(::GetDlgItem(window_thread_.window(), 2151), &key));
  EXPECT_EQ(key.right - key.left, 45);

  const int cx = left + (key.left + key.right);
  const int cy = top + (key.top + key.bottom);
  x.Run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  EXPECT_TRUE(system.WaitFor(
      [](const std::vector<uint8_t>& frame) { return frame.size() == 14 && frame[12] == 4 && frame[13] == 5; },
      5000))
      << "the digit did not reach the telephone system";
  platform::display::StopDisplay();
  unsetenv("SDL_VIDEODRIVER");
}

// A second start finds the phone running and ends at once, bringing the first
// forward: it never opens a desktop window of its own, even where a person has
// asked for the desktop window. A desktop window holds a place on the desktop (a
// lock file in the device root's run folder) while it is open; the second start
// takes none.
TEST(SecondStartTest, OpensNoDesktopWindowOfItsOwn) {
  platform::testing::TempDeviceRoot root;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string place = root.path() + "/run/display-place-0";
  // Opening the desktop window is seen as its place.
  ASSERT_TRUE(platform::display::StartDisplay(1));
  platform::display::StopDisplay();
  ASSERT_TRUE(std::filesystem::exists(place));
  std::filesystem::remove(place);

  HANDLE first = CreateMutexW(nullptr, TRUE, u"QX Softphone Mutex");
  ASSERT_NE(first, nullptr);
  setenv("SOFTPHONE_DISPLAY", "1", 1);
  setenv("SOFTPHONE_AUDIO", "null", 1);
  const std::string program = platform::ProgramFolder() + "/softphone";
  char* argv[] = {const_cast<char*>("softphone"), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0) << program;
  int status = -1;
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; ++i) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  unsetenv("SOFTPHONE_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  ReleaseMutex(first);
  CloseHandle(first);
  EXPECT_TRUE(ended) << "the second start ends by itself";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_FALSE(std::filesystem::exists(place)) << "the second start opened a desktop window";
}

}  // namespace
