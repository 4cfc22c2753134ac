// Timed notices, run modally on the face's thread or handed to it.
#include "softphone/client/popup_message.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/threads.h"
#include "platform/window/window_api.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/popup_msg_dlg.h"
#include "softphone/client/window_thread_queue.h"

namespace {

struct QueuedNotice {
  std::u16string text;
  int timeout_ms;
  int size;
  BYTE style;
};

std::mutex g_notice_mutex;
HWND g_host = nullptr;                     // guarded by g_notice_mutex
std::vector<QueuedNotice> g_queued;        // guarded by g_notice_mutex

int RunNotice(CWnd* parent, const WCHAR* text, int timeout_ms, int size, BYTE style) {
  keyset::ReportNotice(text);
  CPopupMsgDlg notice(parent);
  notice.SetStyle(style);
  notice.SetText(text, timeout_ms);
  notice.SetSize(size);
  notice.DoModal();
  return 1;
}

}  // namespace

void SetPopupMessageHost(HWND host) {
  std::lock_guard<std::mutex> lock(g_notice_mutex);
  g_host = host;
  if (host == nullptr) g_queued.clear();
}

void RunQueuedPopupMessages() {
  std::vector<QueuedNotice> notices;
  HWND host = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    notices.swap(g_queued);
    host = g_host;
  }
  for (const QueuedNotice& notice : notices) {
    RunNotice(CWnd::FromHandle(host), notice.text.c_str(), notice.timeout_ms, notice.size, notice.style);
  }
}

int ShowPopupMessage(HWND, CWnd* parent, const WCHAR* text, int timeoutMs, int size, BYTE style) {
  if (text == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(g_notice_mutex);
    if (g_host != nullptr && !WindowThreadQueue::OnWindowThread(g_host)) {
      // A modal loop on the receive thread would stall the protocol; the notice
      // is shown by the face's thread.
      g_queued.push_back(QueuedNotice{std::u16string(text), timeoutMs, size, style});
      ::PostMessageW(g_host, WM_FACE_RUN_QUEUED, 0, 0);
      return 1;
    }
  }
  return RunNotice(parent, text, timeoutMs, size, style);
}
