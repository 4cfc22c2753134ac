// Fuzz target: the message-log file reader. Any bytes load without reading past
// the input, the folders keep their limits and the unread count its meaning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/testing/temp_device_root.h"
#include "softphone/screens/msg_log_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The store loads its file when built; the device root keeps that off the host.
  static platform::testing::TempDeviceRoot* root = new platform::testing::TempDeviceRoot();
  static CMsgLogStore* store = new CMsgLogStore(std::string("\\fuzz"));
  (void)root;
  store->LoadFileBytes(data, size);
  MsgLogRecord* list = nullptr;
  const int received = store->GetRecvList(&list);
  int unread = 0;
  for (int i = 0; i < received; ++i) unread += list[i].Kind() == kMsgKindUnread ? 1 : 0;
  if (received > kMsgRecvLimit || store->SentCount() > kMsgSentLimit ||
      store->GetPhraseCount() > kMsgPhraseLimit || unread != store->GetUnreadCount()) {
    std::abort();
  }
  return 0;
}
