// Fuzz target: received texts through the message core's decode path, first
// with empty tables, then, for a text that names the INVITE's branch or call,
// after that INVITE opened a server transaction, so that matching, in-dialog
// checks and the handlers run on hostile input.
// Log lines are formatted for one input in eight (by its length): the formats
// still meet hostile text, and the other inputs skip the formatting's cost.
// Seeds: corpus/core_decode; the rfc3261-* files are copies of the example
// messages of RFC 3261 section 24, the others are written for this target.
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/tests/core_test_support.h"
#include "ketrel/agent/timer_queue.h"
#include "platform/base/time.h"

namespace {

const char kInviteBranch[] = "z9hG4bKnashds8";
const char kInviteCallId[] = "a84b4c76e66710";
const char kInvite[] =
    "INVITE sip:bob@192.0.2.4 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8\r\n"
    "To: Bob <sip:bob@biloxi.com>\r\n"
    "From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    "Call-ID: a84b4c76e66710\r\n"
    "CSeq: 1 INVITE\r\n"
    "Content-Length: 0\r\n\r\n";

// Settings whose log level lets lines through only while `logging` is on; kept
// lines are formatted and dropped.
class FuzzConfig : public core_test::FakeConfig {
 public:
  bool CanWriteLog(int) override { return logging; }
  bool logging = false;
};

// One core for the whole run: its transaction table starts a thread. Time stands
// still (the clock only moves when told, and nothing tells it), so the timer
// worker and the collector never fire: each input runs alone, and the worker is
// started once instead of being joined after every input.
struct Harness {
  Harness() {
    config.AddEvent(10, 60, u"presence");
    config.optionTags = {u"timer"};
    // Nothing may pile up from one input to the next.
    config.keepLogs = false;
    config.subscriptions = &subscriptions;
    core.SetConfig(&config);
    subscriptions.SetTimerQueue(&core.GetTransactionTable());
  }
  // Installed before the core starts its threads.
  struct StillClock {
    StillClock() {
      clock.SetTickMilliseconds(3600000);
      platform::SetClockForTesting(&clock);
    }
    platform::ManualClock clock{platform::ManualClock::SleepMode::kWaitForAdvance};
  } still_clock;
  core_test::RecordingConnection conn;
  FuzzConfig config;
  CSipSubscriptionTable subscriptions;
  core_test::RecordingOperator core;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* harness = new Harness();
  // The core reads a NUL-terminated text: the input is copied with one.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The second round, after the INVITE, matters only to an input that names its
  // transaction or call (memmem also hands those names to the fuzzer).
  harness->config.logging = size % 8 == 0;
  const bool names_invite =
      memmem(data, size, kInviteBranch, sizeof(kInviteBranch) - 1) != nullptr ||
      memmem(data, size, kInviteCallId, sizeof(kInviteCallId) - 1) != nullptr;
  for (int round = 0; round < (names_invite ? 2 : 1); ++round) {
    harness->core.ClearTables();
    harness->core.SetCurrentConnection(&harness->conn);
    if (round == 1) harness->core.Decode(kInvite);
    harness->core.Decode(text.c_str());
    harness->core.SetCurrentConnection(nullptr);
  }
  harness->core.ClearTables();
  // Timers (INVITE expiry, subscriptions) and subscriptions of this input go;
  // the worker stays.
  CTimerQueue& timers = harness->core.GetTransactionTable();
  while (CTimerItem* item = timers.PopHead()) delete item;
  harness->subscriptions.RemoveAll();
  harness->core.ClearEvents();
  harness->conn.Clear();
  return 0;
}
