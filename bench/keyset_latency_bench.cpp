// keyset_latency_bench: the keyset window against the telephone-system simulator
// on loopback, timed as a person meets it.
//   login   from the window's start to the completed login, the phone on a good
//           (simulated) WLAN, beside the floor: the window's own 500 ms wait
//           before its tray icon, the protocol's waits (10 ms before the phone
//           start, 100 ms before the initial request, 10 ms before each
//           acknowledgement) and one loopback round trip for each frame the
//           phone sent, the round trip measured in the same run;
//   tap     a tap on a skin key (the key that sends an event frame) to that frame
//           arriving at the telephone system, p50 and p99: taps at a person's
//           pace (one per 110 ms, after the 100 ms key beep of the last one has
//           ended), then rapid taps 2 ms apart (each cuts the last key beep
//           short). It holds the socket's send and the peer's wake-up as well, so
//           it bounds tap to sendto from above; the loopback one-way time of the
//           same run is printed beside it. The same taps to the kernel's
//           receive time at the peer (tap_to_wire) leave the peer thread's
//           wake-up out.
// Prints one "name value unit" line per figure, for scripts/bench.sh.
//   keyset_latency_bench [logins] [rapid taps] [paced taps]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/threads.h"
#include "platform/devices/wlan_device.h"
#include "platform/registry/registry.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEventKey = 2164;          // skin key that sends a wide event frame
constexpr uint8_t kWideRecvSuccess = 28;  // the phone's acknowledgement of a download item
// The keyset window waits this long before it adds its tray icon, which comes before
// its phone start: a wait of the window's own, part of the floor.
constexpr double kTrayIconWaitMs = 500.0;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double Us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Median round trip of a 64-byte datagram between two loopback sockets, each
// side a thread blocked in recv as the phone and the simulator are.
double LoopbackRoundTripUs() {
  int a = socket(AF_INET, SOCK_DGRAM, 0);
  int b = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bind(a, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  bind(b, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  sockaddr_in a_address{};
  sockaddr_in b_address{};
  socklen_t length = sizeof(a_address);
  getsockname(a, reinterpret_cast<sockaddr*>(&a_address), &length);
  length = sizeof(b_address);
  getsockname(b, reinterpret_cast<sockaddr*>(&b_address), &length);
  constexpr int kRounds = 2000;
  std::thread echo([&] {
    char buffer[64];
    for (int i = 0; i < kRounds; ++i) {
      const ssize_t got = recv(b, buffer, sizeof(buffer), 0);
      if (got <= 0) return;
      sendto(b, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&a_address),
             sizeof(a_address));
    }
  });
  std::vector<double> trips;
  char buffer[64] = {};
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    sendto(a, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&b_address), sizeof(b_address));
    if (recv(a, buffer, sizeof(buffer), 0) <= 0) break;
    trips.push_back(Us(Clock::now() - start));
  }
  echo.join();
  close(a);
  close(b);
  return Percentile(trips, 50);
}

// The keyset window, telling the bench its handle once it is open.
class BenchDlg : public CSoftphoneDlg {
 public:
  explicit BenchDlg(std::atomic<HWND>* window) : CSoftphoneDlg(nullptr), window_(window) {}
  BOOL OnInitDialog() override {
    const BOOL result = CSoftphoneDlg::OnInitDialog();
    window_->store(m_hWnd);
    return result;
  }

 private:
  std::atomic<HWND>* window_;
};

void WriteLogin() {
  RegisterOption option{};
  option.bytes[0] = 127;
  option.bytes[3] = 2;
  option.bytes[register_option::kPort] = 6000 & 0xFF;
  option.bytes[register_option::kPort + 1] = 6000 >> 8;
  StringToBcd("1001", option.bytes + register_option::kStation, 4);
  std::memcpy(option.bytes + register_option::kPassword, "1234", 4);
  RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalSaveOption", REG_BINARY, option.bytes,
                kRegisterOptionSize);
}

struct Login {
  bool ok = false;
  double ms = 0;
  int frames = 0;  // frames the phone sent up to the login
  int starts = 0;  // phone starts among them
  int acks = 0;    // acknowledgements among them
  double first_frame_ms = 0;  // from the window's start to the phone's first frame
};

}  // namespace

int main(int argc, char** argv) {
  const int logins = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int taps = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
  const int paced_taps = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;

  // The skin lies beside the program, as beside the softphone.
  WCHAR path[260];
  WCHAR folder[260];
  GetModuleFolder(path, folder, 260);
  WideToAnsi(folder, g_szInstallDir, sizeof(g_szInstallDir));
  platform::MessageBoxScript boxes;

  const double round_trip_us = LoopbackRoundTripUs();
  std::vector<double> login_ms;
  std::vector<double> floor_ms;
  std::vector<double> first_frame_ms;
  std::vector<double> tap_us;        // a person's pace
  std::vector<double> rapid_tap_us;  // 2 ms apart
  // The same taps to the kernel's receive time at the peer: the phone's side
  // without the peer thread's wake-up.
  std::vector<double> tap_wire_us;
  std::vector<double> rapid_tap_wire_us;
  for (int round = 0; round < logins; ++round) {
    platform::testing::TempDeviceRoot root;
    WriteLogin();
    // The phone on a good WLAN, as when it logs in on the handset: without an
    // adapter it shows its out-of-service notice (2 s) before the phone start.
    platform::devices::SimulateWlan({u"WLAN1", true, -55, "Office", -1});
    keyset_sim::KeysetSimulator simulator{keyset_sim::SimulatorOptions{}};
    if (!simulator.Start()) {
      std::fprintf(stderr, "the simulator's ports are taken\n");
      return 1;
    }
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> thread_id{0};
    const auto start = Clock::now();
    std::thread window_thread([&] {
      thread_id = GetCurrentThreadId();
      BenchDlg dialog(&window);
      dialog.DoModal();
    });
    Login login;
    login.ok = simulator.WaitForLogin(1, std::chrono::seconds(20));
    const auto logged_in = Clock::now();
    login.ms = Ms(logged_in - start);
    for (const keyset_sim::ReceivedFrame& f : simulator.Received()) {
      if (f.at > logged_in) break;
      if (login.frames == 0) login.first_frame_ms = Ms(f.at - start);
      ++login.frames;
      if (f.frame.message_class == keyset_sim::kClassWide) {
        if (f.frame.id == keyset_sim::kWidePhoneStart) ++login.starts;
        if (f.frame.id == kWideRecvSuccess) ++login.acks;
      }
    }
    if (login.ok) {
      login_ms.push_back(login.ms);
      first_frame_ms.push_back(login.first_frame_ms);
      floor_ms.push_back(kTrayIconWaitMs + 10.0 * login.starts + 100.0 + 10.0 * login.acks +
                         login.frames * round_trip_us / 1000.0);
    }
    // Taps, once the download has settled, on the last round only.
    if (login.ok && round == logins - 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      auto tap_series = [&](int count, std::chrono::milliseconds spacing, std::vector<double>* out) {
        for (int i = 0; i < count; ++i) {
          const size_t from = simulator.ReceivedCount();
          const auto tapped = Clock::now();
          PostMessageW(window.load(), WM_SKIN_BTN_CLICK, kEventKey, 0);
          keyset_sim::ReceivedFrame found;
          const bool arrived = simulator.WaitForFrame(
              from,
              [](const keyset_sim::ReceivedFrame& f) {
                return f.frame.message_class == keyset_sim::kClassWide &&
                       f.frame.id == keyset_sim::kWideEventData;
              },
              std::chrono::seconds(2), &found);
          if (arrived) {
            out->push_back(Us(found.at - tapped));
            (out == &tap_us ? tap_wire_us : rapid_tap_wire_us).push_back(Us(found.wire_at - tapped));
          }
          std::this_thread::sleep_for(spacing);
        }
      };
      // The window waits a second with messages after the login's phone data base.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      tap_series(paced_taps, std::chrono::milliseconds(110), &tap_us);
      tap_series(taps, std::chrono::milliseconds(2), &rapid_tap_us);
    }
    while (thread_id.load() == 0) std::this_thread::yield();
    PostThreadMessageW(thread_id.load(), WM_QUIT, 0, 0);
    window_thread.join();
    simulator.Stop();
    if (!login.ok) {
      std::fprintf(stderr, "no login in round %d\n", round);
      return 1;
    }
  }

  std::printf("loopback_round_trip %.1f us\n", round_trip_us);
  std::printf("login_p50 %.1f ms\n", Percentile(login_ms, 50));
  std::printf("login_floor %.1f ms\n", Percentile(floor_ms, 50));
  std::printf("login_first_frame %.1f ms\n", Percentile(first_frame_ms, 50));
  std::printf("login_window_wait %.1f ms\n", kTrayIconWaitMs);
  std::printf("tap_to_frame_p50 %.1f us\n", Percentile(tap_us, 50));
  std::printf("tap_to_frame_p99 %.1f us\n", Percentile(tap_us, 99));
  std::printf("tap_count %zu taps\n", tap_us.size());
  std::printf("tap_to_wire_p50 %.1f us\n", Percentile(tap_wire_us, 50));
  std::printf("tap_to_wire_p99 %.1f us\n", Percentile(tap_wire_us, 99));
  std::printf("rapid_tap_to_wire_p99 %.1f us\n", Percentile(rapid_tap_wire_us, 99));
  std::printf("rapid_tap_to_frame_p50 %.1f us\n", Percentile(rapid_tap_us, 50));
  std::printf("rapid_tap_to_frame_p99 %.1f us\n", Percentile(rapid_tap_us, 99));
  std::printf("rapid_tap_count %zu taps\n", rapid_tap_us.size());
  return tap_us.empty() || rapid_tap_us.empty() ? 1 : 0;
}
