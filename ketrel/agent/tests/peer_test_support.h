// Test helpers shared by every suite that meets a peer over loopback: free
// ports and sipp run beside the test.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/testing/own_loopback.h"

namespace ketrel_test {

// Every peer of the agent's suites and the agent itself bind on this process's
// own loopback address (OwnLoopback(), host 1) unless a test needs another.
using platform::testing::FreePortOn;
using platform::testing::OwnLoopback;
// OwnLoopback(host) as wide text.
CString OwnLoopbackWide(int host = 1);
// OwnLoopback():port.
sockaddr_in OwnLoopbackTo(int port);

// A socket of `type` bound to address:port (0: any free port); -1 on failure.
int BindLoopback(int type, int port, const std::string& address = OwnLoopback());
// The local port a bound socket has; 0 on failure.
int BoundPort(int s);

// A TCP socket bound to the dotted loopback address `local` (a free port) and
// connected to `remote`:port; -1 on failure.
int ConnectStream(const char* local, const char* remote, int port);
// Reads the stream socket `s` onto `stream` until it holds `wanted`, the peer
// closes, or `seconds` pass; whether `stream` holds `wanted`.
bool ReadUntil(int s, std::string& stream, const std::string& wanted, int seconds);

// FreePortOn(OwnLoopback()).
int FreePort();

// Whether sipp (Debian package sip-tester) is installed.
bool SippInstalled();

// sipp run in the background with no terminal input and its output discarded;
// its exit status is read by Wait.
class Sipp {
 public:
  // Starts "sipp <arguments>".
  explicit Sipp(const std::vector<std::string>& arguments);
  // Ends a sipp that still runs (the one this object started).
  ~Sipp();
  Sipp(const Sipp&) = delete;
  Sipp& operator=(const Sipp&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits for sipp to end; its exit status (0: every call succeeded), -1 when
  // it did not start or was killed.
  int Wait();

 private:
  pid_t pid_ = -1;
};

// Runs sipp to its end; its exit status, -1 when it could not start.
int RunSipp(const std::vector<std::string>& arguments);

}  // namespace ketrel_test
