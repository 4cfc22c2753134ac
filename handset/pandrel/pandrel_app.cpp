// The notification broker: four registry watches whose callbacks post the P2040's
// registered messages to the target window.
#include "handset/pandrel/pandrel_app.h"

#include "handset/pandrel/pandrel.h"
#include "platform/base/modules.h"
#include "platform/registry/registry.h"
#include "platform/window/window_api.h"

namespace {

// Turns changes of two registry values, the slide position and the phone status, into window
// messages for one target window. The exports forward to the single global object; registering
// stores the target and opens the watches. When a value changes, a static callback decodes the new
// DWORD, a For function picks the message and Post sends it. One of the message choices means that
// nothing is sent.
constexpr const char16_t* kSlideKey = u"System\\State\\Hardware\\Dexa";
constexpr const char16_t* kPhoneKey = u"System\\State\\Phone";

// Three watches share the one Status value, each with one of these bits as its mask, and the For
// functions test the same bits.
constexpr DWORD kIncomingBit = 0x10000;
constexpr DWORD kCallingBit = 0x20000;
constexpr DWORD kTalkingBit = 0x20000000;

// Must stay in the order of the Message enum, whose values index both this table and messages_.
constexpr const char16_t* kMessageNames[CPandrelApp::kMessageCount] = {
    u"P2040_EVT_SLIDING_UP_STATE",    u"P2040_EVT_SLIDING_DOWN_STATE",
    u"P2040_EVT_SLIDING_UP_INIT",     u"P2040_EVT_SLIDING_DOWN_INIT",
    u"P2040_EVT_CDMA_INCOMING_STATE", u"P2040_EVT_CDMA_CALLING_STATE",
    u"P2040_EVT_CDMA_TALKING_STATE",  u"P2040_EVT_CDMA_DISCONNECT_STATE",
};

// The callbacks are static and the watches are opened with 0 as their user parameter, so this
// object is how a callback reaches the target and the ids.
CPandrelApp theApp;

// The new DWORD of a callback; a deleted value (or a short one) reads as 0.
DWORD NewValue(const BYTE* data, UINT size) {
  if (data == nullptr || size < 4) return 0;
  // Put together low byte first, which needs no alignment of the data: 00 00 01 00 gives 0x10000,
  // the incoming bit.
  return static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
         (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
}

// Reports a change of any kind within the masked bits, so the target value of 0 plays no part. A
// failure gives null, which CloseWatch skips.
HREGNOTIFY Watch(LPCWSTR key, LPCWSTR value, DWORD mask, REGISTRYNOTIFYCALLBACK callback) {
  NOTIFICATIONCONDITION condition{};
  condition.ctComparisonType = REG_CT_ANYCHANGE;
  condition.dwMask = mask;
  condition.TargetValue.dw = 0;
  HREGNOTIFY watch = nullptr;
  if (FAILED(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, key, value, callback, 0, &condition,
                                    &watch))) {
    return nullptr;
  }
  return watch;
}

// Takes the handle by reference and clears it, so a second close finds null and does nothing.
void CloseWatch(HREGNOTIFY& watch) {
  if (watch != nullptr) RegistryCloseNotification(watch);
  watch = nullptr;
}

}  // namespace

CPandrelApp::CPandrelApp() { InitInstance(); }

CPandrelApp::~CPandrelApp() { Close(); }

BOOL CPandrelApp::InitInstance() {
  target_.store(nullptr);
  // The system gives the same id to every program that registers the same name, which is how the
  // receiving window recognises the messages.
  for (int i = 0; i < kMessageCount; ++i) messages_[i] = RegisterWindowMessageW(kMessageNames[i]);
  return TRUE;
}

int CPandrelApp::Register(HWND window) {
  if (window == nullptr) return -1;
  // Without this, the new handles would overwrite the old ones and the earlier watches could no
  // longer be closed. A null window returns before it, so a running registration is kept.
  Close();
  // Stored before the watches open, because a callback may run as soon as its watch exists.
  target_.store(window);
  slide_watch_ = Watch(kSlideKey, u"Slide", 0xFFFF, &CPandrelApp::OnSlide);
  incoming_watch_ = Watch(kPhoneKey, u"Status", kIncomingBit, &CPandrelApp::OnIncoming);
  calling_watch_ = Watch(kPhoneKey, u"Status", kCallingBit, &CPandrelApp::OnCalling);
  talking_watch_ = Watch(kPhoneKey, u"Status", kTalkingBit, &CPandrelApp::OnTalking);
  return 0;
}

int CPandrelApp::Close() {
  CloseWatch(slide_watch_);
  CloseWatch(incoming_watch_);
  CloseWatch(calling_watch_);
  CloseWatch(talking_watch_);
  return 0;
}

CPandrelApp::Message CPandrelApp::ForSlide(DWORD value) {
  if ((value & 0xFFFF) == 0) return kMessageCount;
  // The whole DWORD is compared, not just the watched low half: 2 gives kSlidingDownState, but
  // 0x10002 matches no case and posts nothing.
  switch (value) {
    case 1:
      return kSlidingUpState;
    case 2:
      return kSlidingDownState;
    case 4:
      return kSlidingUpInit;
    case 8:
      return kSlidingDownInit;
    default:
      return kMessageCount;
  }
}

// A call whose own bit went while the talking bit is set went on to talking, which
// the talking watch reports.
CPandrelApp::Message CPandrelApp::ForIncoming(DWORD status) {
  // The call's own bit is tested first: 0x20010000 is still incoming, 0x20000000 posts nothing and
  // 0 is a disconnect.
  if ((status & kIncomingBit) != 0) return kCdmaIncomingState;
  if ((status & kTalkingBit) != 0) return kMessageCount;
  return kCdmaDisconnectState;
}

CPandrelApp::Message CPandrelApp::ForCalling(DWORD status) {
  if ((status & kCallingBit) != 0) return kCdmaCallingState;
  if ((status & kTalkingBit) != 0) return kMessageCount;
  return kCdmaDisconnectState;
}

CPandrelApp::Message CPandrelApp::ForTalking(DWORD status) {
  // Unlike the two above there is no silent case: once the talking bit is gone, the call is over.
  return (status & kTalkingBit) != 0 ? kCdmaTalkingState : kCdmaDisconnectState;
}

void CPandrelApp::Post(Message message) const {
  HWND target = target_.load();
  // The kMessageCount test also guards the index below, which would be one past the end of
  // messages_. The target is loaded once, so the window tested is the window posted to.
  if (message == kMessageCount || target == nullptr) return;
  PostMessageW(target, messages_[message], 0, 0);
}

void CPandrelApp::OnSlide(HREGNOTIFY, DWORD, BYTE* const data, const UINT size) {
  theApp.Post(ForSlide(NewValue(data, size)));
}

void CPandrelApp::OnIncoming(HREGNOTIFY, DWORD, BYTE* const data, const UINT size) {
  theApp.Post(ForIncoming(NewValue(data, size)));
}

void CPandrelApp::OnCalling(HREGNOTIFY, DWORD, BYTE* const data, const UINT size) {
  theApp.Post(ForCalling(NewValue(data, size)));
}

void CPandrelApp::OnTalking(HREGNOTIFY, DWORD, BYTE* const data, const UINT size) {
  theApp.Post(ForTalking(NewValue(data, size)));
}

extern "C" {

// The handset's ordinals of the two exports.
extern PANDREL_API const PlatformOrdinalEntry platform_ordinal_table[];
// A const array is local to its file by default in C++; the extern declaration just before it is
// what lets this one be exported. The zero entry marks the end.
const PlatformOrdinalEntry platform_ordinal_table[] = {
    {1, "DEXA2040_RODIDODOZA_REGISTER"},
    {2, "DEXA2040_RODIDODOZA_CLOSE"},
    {0, nullptr},
};

int DEXA2040_RODIDODOZA_REGISTER(HWND window) { return theApp.Register(window); }

int DEXA2040_RODIDODOZA_CLOSE() { return theApp.Close(); }

}  // extern "C"
