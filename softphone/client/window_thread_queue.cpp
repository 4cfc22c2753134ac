// Queue of widget work for the window's own thread.
#include "softphone/client/window_thread_queue.h"

#include <utility>

#include "platform/base/threads.h"
#include "platform/window/window_api.h"

bool WindowThreadQueue::OnWindowThread(HWND window) {
  // Without a live window no message would arrive to drain the queue, so the caller counts as its
  // thread.
  if (window == nullptr || !IsWindow(window)) return true;
  return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

void WindowThreadQueue::RunOrPost(HWND window, std::function<void()> work) {
  if (OnWindowThread(window)) {
    work();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(std::move(work));
  }
  PostMessageW(window, WM_FACE_RUN_QUEUED, 0, 0);
}

void WindowThreadQueue::Drain() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapping empties the queue under the lock, so a step may use the queue again without
    // deadlock; a later Drain finding nothing is harmless.
    work.swap(pending_);
  }
  for (auto& step : work) step();
}
