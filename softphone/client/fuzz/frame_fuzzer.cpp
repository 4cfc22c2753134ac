// Fuzz target: one datagram through the keyset window's frame dispatcher, as the
// transport's whole-frame check and the window's handlers see it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/softphone_dlg.h"

namespace {

// Waits of the handlers move the clock instead of taking real time, and give up
// no processor time either: a handler's 100 ms wait is a hundred 1 ms sleeps, and
// a yield in each one cost more than the whole frame on a busy machine. Each
// reading of the tick count moves it on 1 ms, as running code takes time: a wait
// that pumps messages while they keep coming ends as it would in real time.
class FuzzClock : public platform::ManualClock {
 public:
  void Sleep(DWORD ms) override { Advance(ms); }
  uint64_t TickMilliseconds() override {
    Advance(1);
    return ManualClock::TickMilliseconds();
  }
};

struct Harness {
  FuzzClock clock;
  platform::testing::TempDeviceRoot root;
  std::unique_ptr<CSoftphoneDlg> dialog;
  Harness() {
    platform::SetClockForTesting(&clock);
    dialog = std::make_unique<CSoftphoneDlg>(nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness();
  if (size > KEYSET_MAX_DATAGRAM) return 0;
  // An exact-size copy, so a read past what arrived is caught.
  std::vector<BYTE> frame(data, data + size);
  if (!IsWholeKeysetFrame(frame.data(), static_cast<int>(frame.size()))) {
    // The transport drops these; the dispatcher must still cope with any length.
    if (size < KEYSET_HEADER_SIZE) return 0;
  }
  harness->dialog->ParsePacket(frame.data(), static_cast<int>(frame.size()));
  return 0;
}
