// A keyset window on a thread of its own against the telephone-system simulator,
// for the end-to-end suites: a device root with the login record (telephone system
// 127.a.b.2, station 1001, password 1234) and English options, the install folder
// beside the test program (where the build puts the skin), timers on a manual clock,
// loopback addresses of the test's own for the phone and the telephone system,
// and ways to run code on the window thread and wait for what it shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/devices/wlan_device.h"
#include "platform/registry/registry.h"
#include "platform/testing/own_loopback.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/own_install_folder.h"
#include "tools/keyset_simulator/keyset_simulator.h"

namespace keyset_test {

// This process's own loopback block (platform::testing::OwnLoopbackBlock), so
// that parallel cases and other runs never share a port.
inline BYTE OwnSubnetByte(int which) {
  const platform::testing::LoopbackBlock& block = platform::testing::OwnLoopbackBlock();
  return which == 0 ? block.second : block.third;
}
inline std::string OwnLoopbackAddress(int host) { return platform::testing::OwnLoopback(host); }

// The test's own message: runs a function on the window thread (lParam points to
// it; only this process's sends reach it).
inline constexpr UINT WM_TEST_RUN = WM_APP + 0x3F0;

// The keyset window, telling the test its handle once it is open, and running the
// test's work on its thread.
class TestDlg : public CSoftphoneDlg {
 public:
  explicit TestDlg(std::atomic<HWND>* window) : CSoftphoneDlg(nullptr), window_(window) {
    RefuseFromOtherProcesses(WM_TEST_RUN);
  }
  BOOL OnInitDialog() override {
    const BOOL result = CSoftphoneDlg::OnInitDialog();
    window_->store(m_hWnd);
    return result;
  }
  // Runs work on the window thread and waits for it; false when the window is gone.
  bool Run(const std::function<void(CSoftphoneDlg*)>& work) {
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return false;
    ::SendMessageW(m_hWnd, WM_TEST_RUN, 0,
                   reinterpret_cast<LPARAM>(const_cast<std::function<void(CSoftphoneDlg*)>*>(&work)));
    return true;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_TEST_RUN) {
      (*reinterpret_cast<std::function<void(CSoftphoneDlg*)>*>(lparam))(this);
      return 0;
    }
    return CSoftphoneDlg::WindowProc(message, wparam, lparam);
  }

 private:
  std::atomic<HWND>* window_;
};

// The keyset window on a thread of its own, that thread's main window as at
// start-up. Used from the test's thread; the destructor closes it.
class WindowThread {
 public:
  ~WindowThread() { Close(); }
  // Opens the window; before_open runs on the window's thread after construction.
  // False when no window opened within 20 s.
  bool Open(const std::function<void(CSoftphoneDlg*)>& before_open = {}) {
    window_.store(nullptr);
    thread_id_.store(0);
    thread_ = std::thread([this, before_open] {
      thread_id_.store(GetCurrentThreadId());
      TestDlg dialog(&window_);
      dialog_.store(&dialog);
      CWinThread thread;
      AfxSetThread(&thread);
      thread.m_pMainWnd = &dialog;
      if (before_open) before_open(&dialog);
      dialog.DoModal();
      thread.m_pMainWnd = nullptr;
      AfxSetThread(nullptr);
      dialog_.store(nullptr);
    });
    for (int i = 0; i < 4000 && window_.load() == nullptr; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return window_.load() != nullptr;
  }
  // Ends the window's thread and joins it; nothing when none runs.
  void Close() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(thread_id_.load(), WM_QUIT, 0, 0);
    thread_.join();
  }
  // Runs work on the window thread and returns when it is done; false when no
  // window is open.
  bool Run(const std::function<void(CSoftphoneDlg*)>& work) {
    TestDlg* dialog = dialog_.load();
    return dialog != nullptr && dialog->Run(work);
  }
  HWND window() const { return window_.load(); }
  DWORD thread_id() const { return thread_id_.load(); }

 private:
  std::thread thread_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<HWND> window_{nullptr};
  std::atomic<TestDlg*> dialog_{nullptr};
};

class KeysetWindowTest : public ::testing::Test {
 protected:
  // The device and the simulator; the window opens with OpenWindow.
  void StartDeviceAndSimulator(const keyset_sim::SimulatorOptions& options) {
    // The install folder of the test's own holds the build's skin and sounds.
    std::strcpy(saved_install_dir_, g_szInstallDir);
    ASSERT_TRUE(UseOwnInstallFolder(root_.path()));
    platform::SetClockForTesting(&clock_);
    SetLocalAddressForTesting(PhoneAddress().c_str());
    // A WLAN with a good signal, as a handset in service has.
    platform::devices::SimulateWlan(platform::devices::SimulatedWlan{u"WLAN1", true, -60, "KEYSETNET", -1});
    RegisterOption login{};
    login.bytes[0] = 127;
    login.bytes[1] = subnet_[0];
    login.bytes[2] = subnet_[1];
    login.bytes[3] = 2;
    login.bytes[register_option::kPort] = 6000 & 0xFF;
    login.bytes[register_option::kPort + 1] = 6000 >> 8;
    StringToBcd("1001", login.bytes + register_option::kStation, 4);
    std::memcpy(login.bytes + register_option::kPassword, "1234", 4);
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalSaveOption", REG_BINARY,
                              login.bytes, kRegisterOptionSize));
    // English options: the station's Korean data base is switched to them at login.
    LocalOption local{};
    SetLocalOptionDefaults(&local, CString(u"\\"), kLanguageEnglish, false);
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalOption", REG_BINARY,
                              local.bytes, kLocalOptionSize));
    keyset_sim::SimulatorOptions own = options;
    own.address = SystemAddress();
    simulator_ = std::make_unique<keyset_sim::KeysetSimulator>(own);
    ASSERT_TRUE(simulator_->Start());
  }

  // Closes the window, stops the simulator and restores the clock and folder.
  void StopDeviceAndSimulator() {
    CloseWindow();
    if (simulator_) simulator_->Stop();
    platform::SetClockForTesting(nullptr);
    SetLocalAddressForTesting(nullptr);
    platform::devices::UseHostWlan();
    if (saved_install_dir_[0] != '\0') std::strcpy(g_szInstallDir, saved_install_dir_);
  }

  // Loopback addresses of this test's own: 127.a.b.2 the telephone system, 127.a.b.1
  // the phone (the process's own block).
  std::string SystemAddress() const { return Address(2); }
  std::string PhoneAddress() const { return Address(1); }
  std::string Address(int host) const { return OwnLoopbackAddress(host); }
  void SystemBytes(BYTE out[4]) const {
    out[0] = 127;
    out[1] = subnet_[0];
    out[2] = subnet_[1];
    out[3] = 2;
  }

  void OpenWindow() { ASSERT_TRUE(window_thread_.Open()); }
  void CloseWindow() { window_thread_.Close(); }
  // Runs work on the window thread and returns when it is done.
  void OnWindow(const std::function<void(CSoftphoneDlg*)>& work) { ASSERT_TRUE(window_thread_.Run(work)); }

  template <typename T>
  T Read(const std::function<T(CSoftphoneDlg*)>& read) {
    T value{};
    OnWindow([&](CSoftphoneDlg* d) { value = read(d); });
    return value;
  }

  int LinkState() {
    return Read<int>([](CSoftphoneDlg* d) { return d->m_nLinkState; });
  }

  // Polls done every 10 ms for at most 20 s.
  static bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static bool IsWide(const keyset_sim::ReceivedFrame& f, uint8_t id) {
    return f.frame.message_class == keyset_sim::kClassWide && f.frame.id == id;
  }

  const BYTE subnet_[2] = {OwnSubnetByte(0), OwnSubnetByte(1)};
  char saved_install_dir_[255] = {};
  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  // Boxes are scripted unless a case resets this, to meet the real modal box.
  std::optional<platform::MessageBoxScript> boxes_{std::in_place};
  std::unique_ptr<keyset_sim::KeysetSimulator> simulator_;
  // What the window hands its face; outlives the window.
  keyset::FaceRecorder face_;
  WindowThread window_thread_;
};

}  // namespace keyset_test
