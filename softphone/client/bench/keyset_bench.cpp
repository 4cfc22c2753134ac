// Benchmarks of the keyset link: handling of received frames on the window thread,
// and the time from opening the keyset window to a completed login against the
// telephone-system simulator on loopback.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/threads.h"
#include "platform/registry/registry.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/udp_socket.h"
#include "tools/keyset_simulator/keyset_simulator.h"

namespace {

// Builds a complete frame: the header helpers run on the buffer first, and the length they receive
// is the whole frame, header included, not the payload alone. The payload then goes in behind the
// header, so an empty one gives a bare header.
std::vector<BYTE> Frame(BYTE message_class, BYTE id, const std::vector<BYTE>& payload) {
  std::vector<BYTE> frame(KEYSET_HEADER_SIZE + payload.size());
  InitPacketHeader(frame.data());
  SetPacketHeader(frame.data(), static_cast<int>(frame.size()), message_class, id);
  std::copy(payload.begin(), payload.end(), frame.begin() + KEYSET_HEADER_SIZE);
  return frame;
}

void BM_DisplayFrame(benchmark::State& state) {
  platform::testing::TempDeviceRoot root;
  CSoftphoneDlg dialog(nullptr);
  // Both texts below are 16 characters long, the same as the 16 pushed just before each; keep them
  // equal when changing a text. The payload comes to 4 + 16 + 3 + 16 + 1 = 40 bytes.
  std::vector<BYTE> payload = {0, 1, 8, 16};
  for (char c : std::string("LINE ONE  123456")) payload.push_back(static_cast<BYTE>(c));
  payload.push_back(3);
  payload.push_back(8);
  payload.push_back(16);
  for (char c : std::string("LINE TWO  654321")) payload.push_back(static_cast<BYTE>(c));
  payload.push_back(0);
  // Built once outside the loop, so that only ParsePacket is timed.
  const std::vector<BYTE> frame = Frame(KEYSET_CLASS_NORMAL, 19, payload);
  for (auto _ : state) {
    dialog.ParsePacket(frame.data(), static_cast<int>(frame.size()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayFrame);

void BM_LampFrame(benchmark::State& state) {
  platform::testing::TempDeviceRoot root;
  CSoftphoneDlg dialog(nullptr);
  std::vector<BYTE> payload(127, 1);
  const std::vector<BYTE> frame = Frame(KEYSET_CLASS_LARGE, 30, payload);
  for (auto _ : state) {
    dialog.ParsePacket(frame.data(), static_cast<int>(frame.size()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LampFrame);

// Whole frame check and hand-over of the receive thread (no socket).
void BM_ReceiveCheck(benchmark::State& state) {
  CUdpSocket transport;
  // Must be the address converted below, so that the frames come from the accepted source.
  transport.SetAcceptedSource("127.0.0.2");
  const std::vector<BYTE> frame = Frame(KEYSET_CLASS_LARGE, 54, {0});
  in_addr source{};
  inet_pton(AF_INET, "127.0.0.2", &source);
  for (auto _ : state) {
    transport.OnReceive(frame.data(), static_cast<int>(frame.size()), source.s_addr);
  }
}
BENCHMARK(BM_ReceiveCheck);

void BM_StartToLogin(benchmark::State& state) {
  // The skin lies beside the program, as beside the softphone.
  WCHAR path[260];
  WCHAR folder[260];
  GetModuleFolder(path, folder, 260);
  WideToAnsi(folder, g_szInstallDir, sizeof(g_szInstallDir));
  platform::MessageBoxScript boxes;
  for (auto _ : state) {
    platform::testing::TempDeviceRoot root;
    RegisterOption option{};
    // The other bytes stay zero from the initialiser, so bytes 0 to 3 read 127, 0, 0, 2, a
    // loopback address.
    option.bytes[0] = 127;
    option.bytes[3] = 2;
    StringToBcd("1001", option.bytes + register_option::kStation, 4);
    std::memcpy(option.bytes + register_option::kPassword, "1234", 4);
    // Stored before the window thread starts, so the dialog finds the station and password already
    // there when it opens.
    RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalSaveOption", REG_BINARY, option.bytes,
                  kRegisterOptionSize);
    keyset_sim::KeysetSimulator simulator{keyset_sim::SimulatorOptions{}};
    if (!simulator.Start()) {
      state.SkipWithError("simulator ports taken");
      return;
    }
    // Zero means that the window thread has not yet stored its id; the quit below cannot be posted
    // before it has.
    std::atomic<DWORD> thread_id{0};
    const auto start = std::chrono::steady_clock::now();
    // The dialog is constructed and run on the same thread, whose queue therefore receives the
    // quit. Starting the thread and constructing the dialog count towards the measured time.
    std::thread window([&thread_id] {
      thread_id = GetCurrentThreadId();
      CSoftphoneDlg dialog(nullptr);
      dialog.DoModal();
    });
    const bool logged_in = simulator.WaitForLogin(1, std::chrono::seconds(20));
    // Taken before the shutdown, so closing the window and stopping the simulator are not
    // measured.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    while (thread_id.load() == 0) std::this_thread::yield();
    // Ends the modal loop from outside, whether or not the login came.
    PostThreadMessageW(thread_id.load(), WM_QUIT, 0, 0);
    window.join();
    simulator.Stop();
    // Checked only after the join: returning with the thread still joinable would end the program
    // in its destructor.
    if (!logged_in) {
      state.SkipWithError("no login");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}
// Manual time makes the benchmark report the value given to SetIterationTime instead of the whole
// loop body. The count is fixed at 3, since each pass opens a complete window and may wait up to
// 20 seconds.
BENCHMARK(BM_StartToLogin)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
