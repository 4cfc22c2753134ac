// Test helpers shared by every suite that meets a peer over loopback: free
// ports and sipp run beside the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ketrel_test {

// A loopback address of this process's own, 127.x.y.z made from its process
// id: peers of tests that run at once in other processes never share an
// address with this one, and so never a port.
std::string OwnLoopback();

// A socket of `type` bound to address:port (0: any free port); -1 on failure.
int BindLoopback(int type, int port, const std::string& address = "127.0.0.1");
// The local port a bound socket has; 0 on failure.
int BoundPort(int s);

// A TCP socket bound to the dotted loopback address `local` (a free port) and
// connected to `remote`:port; -1 on failure.
int ConnectStream(const char* local, const char* remote, int port);
// Reads the stream socket `s` onto `stream` until it holds `wanted`, the peer
// closes, or `seconds` pass; whether `stream` holds `wanted`.
bool ReadUntil(int s, std::string& stream, const std::string& wanted, int seconds);

// A port that is free for UDP and TCP on 127.0.0.1 right now (0 when none was
// found after a few tries).
int FreePort();

// A port free for UDP and TCP on `address` right now, taken below the kernel's
// range of ports for sockets bound to port 0, so that no such socket (another
// test's, on any address) takes it before the caller binds it; 0 when none
// was found. Meant for OwnLoopback(): only this process picks ports there.
int FreePortOn(const std::string& address);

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
