// A Ketrel agent for load runs: one client on a loopback address and port that
// answers OPTIONS by itself and takes calls through the client API (INVITE
// answered 200 with SDP from its window thread; ACK and BYE taken). It stops on
// SIGTERM or SIGINT, or by itself when its time limit runs out, and then prints
// one line of counts to standard output.
//
//   ketrel_agent_bench --address 127.a.b.c --port N [--seconds S] [--log-level L]
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/message/sdp_body.h"
#include "platform/base/cstring.h"
#include "platform/window/window_api.h"

namespace {

constexpr UINT kStopMessage = WM_USER + 100;
// Longest run allowed whatever the command line says: the program never
// outlives a forgotten driver by more than this.
constexpr long kMaxSeconds = 3600;

struct Options {
  std::string address;
  int port = 0;
  long seconds = 600;
  int log_level = 1;
};

struct Counts {
  long options = 0;
  long invites = 0;
  long answered = 0;
  long answer_failures = 0;
  long acks = 0;
  long byes = 0;
  long cancels = 0;
  long errors = 0;
  long others = 0;
};

// Owned by main; the window procedure is a plain function, so it reaches them here.
CSipClient* g_client = nullptr;
const CSdpBody* g_sdp = nullptr;
Counts g_counts;

bool ParseOptions(int argc, char** argv, Options* options) {
  Options parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    char* end = nullptr;
    if (name == "--address") {
      parsed.address = value;
    } else if (name == "--port") {
      parsed.port = static_cast<int>(std::strtol(value, &end, 10));
      if (*end != '\0' || parsed.port <= 0 || parsed.port > 65535) return false;
    } else if (name == "--seconds") {
      parsed.seconds = std::strtol(value, &end, 10);
      if (*end != '\0' || parsed.seconds <= 0 || parsed.seconds > kMaxSeconds) return false;
    } else if (name == "--log-level") {
      parsed.log_level = static_cast<int>(std::strtol(value, &end, 10));
      if (*end != '\0' || parsed.log_level < 0 || parsed.log_level > 5) return false;
    } else {
      return false;
    }
  }
  // Loopback only: the load never leaves the machine.
  if (parsed.address.rfind("127.", 0) != 0 || parsed.port == 0) return false;
  *options = parsed;
  return true;
}

// Takes one event on the window thread: an INVITE is answered 200 with the SDP,
// every record is freed.
void TakeEvent(int type, SIP_EVENT_MESSAGE* record) {
  switch (type) {
    case SIP_EVENT_REQUEST_OPTIONS:
      ++g_counts.options;
      break;
    case SIP_EVENT_REQUEST_INVITE:
      ++g_counts.invites;
      if (record != nullptr && g_client->SIPResponseCall(record->transactionId, 200, g_sdp) == 1) {
        ++g_counts.answered;
      } else {
        ++g_counts.answer_failures;
      }
      break;
    case SIP_EVENT_INVITE_ACK:
      ++g_counts.acks;
      break;
    case SIP_EVENT_REQUEST_BYE:
      ++g_counts.byes;
      break;
    case SIP_EVENT_REQUEST_CANCEL:
      ++g_counts.cancels;
      break;
    case SIP_EVENT_ERROR:
      ++g_counts.errors;
      break;
    default:
      ++g_counts.others;
      break;
  }
  CSipClient::SIPFreeEventMessage(type, record);
}

LRESULT WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIP_EVENT) {
    TakeEvent(static_cast<int>(wparam), reinterpret_cast<SIP_EVENT_MESSAGE*>(lparam));
    return 0;
  }
  if (message == kStopMessage) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Waits for SIGTERM or SIGINT (blocked in every thread) or the time limit, then
// asks the window thread to stop. Ends early when `done` is set.
void WatchForStop(HWND window, long seconds, const std::atomic<bool>* done) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  while (!done->load()) {
    const timespec step{0, 100 * 1000 * 1000};
    if (sigtimedwait(&stop_signals, nullptr, &step) > 0) break;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - started.tv_sec >= seconds) {
      std::fprintf(stderr, "ketrel_agent_bench: time limit of %ld s reached\n", seconds);
      break;
    }
  }
  PostMessageW(window, kStopMessage, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: ketrel_agent_bench --address 127.a.b.c --port N [--seconds S <= %ld] "
                 "[--log-level 0..5]\n",
                 kMaxSeconds);
    return 2;
  }

  // Blocked before any thread starts, so only the watcher takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = WindowProcedure;
  window_class.lpszClassName = u"KetrelAgentBench";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, u"KetrelAgentBench", u"agent bench", WS_POPUP, 0, 0, 10, 10,
                                nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "ketrel_agent_bench: no window\n");
    return 1;
  }

  const std::string address = options.address;
  const CString sdp_text = platform::CStringFromUtf8(
      "v=0\r\no=bench 1 1 IN IP4 " + address + "\r\ns=-\r\nc=IN IP4 " + address +
      "\r\nt=0 0\r\nm=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
  const CSdpBody sdp(sdp_text);

  auto client = std::make_unique<CSipClient>(window);
  client->setLoggingEnv(u"\\logs", options.log_level, 1);
  const CString wide_address = platform::CStringFromUtf8(address);
  if (!client->setLocalAddr(wide_address) || !client->SIPSetRecvPort(options.port) ||
      !client->SIPSetPeerRecvPort(options.port)) {
    std::fprintf(stderr, "ketrel_agent_bench: settings refused\n");
    DestroyWindow(window);
    return 1;
  }
  client->SIPSetClientTransportType(SIP_TRANSPORT_UDP);
  if (client->SIPSessionInitialize() != 1) {
    std::fprintf(stderr, "ketrel_agent_bench: cannot listen on %s:%d\n", address.c_str(),
                 options.port);
    DestroyWindow(window);
    return 1;
  }
  g_client = client.get();
  g_sdp = &sdp;
  std::printf("ready %s:%d\n", address.c_str(), options.port);
  std::fflush(stdout);

  std::atomic<bool> done{false};
  std::thread watcher(WatchForStop, window, options.seconds, &done);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  done.store(true);
  watcher.join();

  client->SIPSessionDestroy();
  // Events posted before the stop are still queued: free them uncounted.
  long unread = 0;
  while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
    if (message.message == WM_SIP_EVENT) {
      ++unread;
      CSipClient::SIPFreeEventMessage(static_cast<int>(message.wParam),
                                      reinterpret_cast<SIP_EVENT_MESSAGE*>(message.lParam));
    }
  }
  g_client = nullptr;
  client.reset();
  DestroyWindow(window);

  std::printf(
      "counts options=%ld invites=%ld answered=%ld answer_failures=%ld acks=%ld byes=%ld "
      "cancels=%ld errors=%ld others=%ld unread=%ld\n",
      g_counts.options, g_counts.invites, g_counts.answered, g_counts.answer_failures,
      g_counts.acks, g_counts.byes, g_counts.cancels, g_counts.errors, g_counts.others, unread);
  return 0;
}
