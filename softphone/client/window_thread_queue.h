// Hands widget changes asked for on other threads (the protocol's receive thread)
// to the thread that owns the widget's window, so that only that thread changes
// and paints it.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/messages.h"

// The message a widget handles by calling WindowThreadQueue::Drain. Private to
// the face's widgets (their own window procedures), outside the keyset window's
// message range.
inline constexpr UINT WM_FACE_RUN_QUEUED = WM_APP + 0x3A0;

// Thread-safe. One per widget; destroyed with the widget, dropping what is still
// queued (the window is gone then).
class WindowThreadQueue {
 public:
  // Runs work at once when called on the thread of window (or when window is
  // not a live window: nothing paints then); otherwise queues it and posts
  // WM_FACE_RUN_QUEUED to the window. Work runs without the queue's lock held.
  void RunOrPost(HWND window, std::function<void()> work);
  // Runs everything queued, in order. Call on the window's thread.
  void Drain();
  // True when the caller is on the thread that owns window (or window is none).
  static bool OnWindowThread(HWND window);

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;  // guarded by mutex_
};
