// The keyset client program: runs CSoftphoneApp. SIGTERM and SIGINT end it as a
// quit message to the window thread does, so the keyset window closes in order.
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/base/threads.h"
#include "platform/display/display.h"
#include "platform/window/window_api.h"
#include "softphone/client/softphone_app.h"

namespace {

// The desktop window opens only once the start has found no other phone running:
// a second start brings the first phone forward and shows nothing of its own.
class DesktopSoftphoneApp : public CSoftphoneApp {
 public:
  BOOL InitApplication() override {
    if (!CSoftphoneApp::InitApplication()) return FALSE;
    // A person on a desktop sees the face with SOFTPHONE_DISPLAY=1.
    platform::display::ShowIfRequested();
    return TRUE;
  }
};

DesktopSoftphoneApp theApp;

struct SignalWatch {
  sigset_t set;
  DWORD window_thread;
};

// Waits for SIGTERM or SIGINT and posts WM_QUIT to the window thread; SIGUSR1
// from main ends the watch.
void* WatchSignals(void* argument) {
  auto* watch = static_cast<SignalWatch*>(argument);
  for (;;) {
    int signal_number = 0;
    if (sigwait(&watch->set, &signal_number) != 0) continue;
    if (signal_number == SIGUSR1) return nullptr;
    PostThreadMessageW(watch->window_thread, WM_QUIT, 0, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* oem = std::getenv("SOFTPHONE_OEM_INFO")) {
    std::u16string text;
    for (const char* c = oem; *c != '\0'; ++c) text.push_back(static_cast<char16_t>(*c));
    SetOemInfo(text);
  }
  // Tests run several phones on one host's loopback, each on an address of its own.
  if (const char* own = std::getenv("SOFTPHONE_LOCAL_ADDRESS")) SetLocalAddressForTesting(own);
  SignalWatch watch{};
  sigemptyset(&watch.set);
  sigaddset(&watch.set, SIGTERM);
  sigaddset(&watch.set, SIGINT);
  sigaddset(&watch.set, SIGUSR1);
  // Blocked before any other thread starts, so only the watcher takes them.
  pthread_sigmask(SIG_BLOCK, &watch.set, nullptr);
  watch.window_thread = GetCurrentThreadId();
  pthread_t watcher{};
  const bool watching = pthread_create(&watcher, nullptr, &WatchSignals, &watch) == 0;
  const int result = AfxWinMain(argc, argv);
  platform::display::StopDisplay();
  if (watching) {
    pthread_kill(watcher, SIGUSR1);
    pthread_join(watcher, nullptr);
  }
  return result;
}
