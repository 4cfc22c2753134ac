// CPandrelApp: the broker's one module object, built when the library loads and
// destroyed when it unloads. It keeps the target window, the four watch handles and
// the eight registered message ids.
//
// It is the module's own object, not the framework's application object: the
// process's application stays the program's.
//
// Threads: Register and Close run on the caller's thread; the callbacks run on the
// platform's notification thread and only read the target and the message ids
// (the target is atomic, the ids are set once when the library loads).
#pragma once

#include <atomic>

#include "platform/base/types.h"
#include "platform/registry/registry_notifications.h"

class CPandrelApp {
 public:
  // The registered messages, in this order.
  enum Message {
    kSlidingUpState,
    kSlidingDownState,
    kSlidingUpInit,
    kSlidingDownInit,
    kCdmaIncomingState,
    kCdmaCallingState,
    kCdmaTalkingState,
    kCdmaDisconnectState,
    kMessageCount,
  };

  CPandrelApp();
  ~CPandrelApp();
  CPandrelApp(const CPandrelApp&) = delete;
  CPandrelApp& operator=(const CPandrelApp&) = delete;

  // Registers the eight messages and clears the target; answers TRUE.
  BOOL InitInstance();

  int Register(HWND window);
  int Close();

  // What each watch's callback posts for a new value (kMessageCount: nothing).
  static Message ForSlide(DWORD value);
  static Message ForIncoming(DWORD status);
  static Message ForCalling(DWORD status);
  static Message ForTalking(DWORD status);

 private:
  static void OnSlide(HREGNOTIFY, DWORD, BYTE* const data, const UINT size);
  static void OnIncoming(HREGNOTIFY, DWORD, BYTE* const data, const UINT size);
  static void OnCalling(HREGNOTIFY, DWORD, BYTE* const data, const UINT size);
  static void OnTalking(HREGNOTIFY, DWORD, BYTE* const data, const UINT size);
  void Post(Message message) const;

  std::atomic<HWND> target_{nullptr};
  HREGNOTIFY slide_watch_ = nullptr;
  HREGNOTIFY calling_watch_ = nullptr;
  HREGNOTIFY incoming_watch_ = nullptr;
  HREGNOTIFY talking_watch_ = nullptr;
  UINT messages_[kMessageCount] = {};
};
