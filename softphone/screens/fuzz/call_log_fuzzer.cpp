// Fuzz target: the call-log file reader. Any bytes load without reading past the
// input, and the store keeps its class limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "softphone/screens/call_log_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CCallLogStore* store = new CCallLogStore(std::string("\\fuzz"));
  store->LoadFileBytes(data, size);
  if (store->DialledCount() > kCallLogClassLimit || store->OtherCount() > kCallLogClassLimit ||
      store->Count() != store->DialledCount() + store->OtherCount()) {
    std::abort();
  }
  const std::vector<BYTE> again = store->FileBytes();
  if (again.size() != static_cast<size_t>(store->Count()) * kCallLogRecordSize) std::abort();
  return 0;
}
