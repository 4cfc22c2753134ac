// Fuzz target: event records built from received messages. The first byte picks
// the event type; the rest is the message text (UTF-8).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"

namespace {

// Parses the input as one message and, if that succeeds, builds a record from it twice, outside
// and inside a dialog, reading and freeing each record before the next build. The message lives
// for one input, the settings for the whole run.
constexpr int kTypes[] = {SIP_EVENT_RECEIVED_NOTIFY, SIP_EVENT_REQUEST_REFER,
                          SIP_EVENT_REQUEST_SUBSCRIBE, SIP_EVENT_RECEIVED_MESSAGE,
                          SIP_EVENT_RESPONSE_REGISTER, SIP_EVENT_REQUEST_INVITE};

// Built on the first call and never freed, so later inputs don't append the two events again.
CSipConfig* Settings() {
  static CSipConfig* config = [] {
    auto* made = new CSipConfig();
    made->AppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr);
    made->AppendSupportedEvent(SIP_EVENT_TYPE_REFER, 60, 3600, nullptr);
    return made;
  }();
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 1) return 0;
  // The remainder keeps the index inside the table: byte 7 gives 7 % 6 = 1,
  // SIP_EVENT_REQUEST_REFER.
  const int type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
  // A one-byte input leaves an empty view here, so the parser gets empty text.
  const CString text = platform::CStringFromUtf8(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  CSipMessage message;
  if (!message.Parse(text)) return 0;
  for (bool in_dialog : {false, true}) {
    SIP_EVENT_MESSAGE* record =
        SipBuildEventMessage(type, 200, in_dialog, in_dialog ? u"key" : nullptr, &message,
                             Settings());
    // A null record is accepted as a result and ends only this round.
    if (record != nullptr) {
      // The results are dropped; the calls are there to run the accessors on the record while it
      // still exists.
      record->getSipEventId();
      record->getEtcHeader(SIP_HEADER_NAME(0));
      SipFreeEventMessage(record);
    }
  }
  return 0;
}
