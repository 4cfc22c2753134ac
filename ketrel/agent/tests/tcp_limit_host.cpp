// A server socket in a process of its own, under a descriptor limit, for the
// tests that flood it with connections from outside. Usage:
//   tcp_limit_host <address> <descriptor limit> <accepted cap, 0: from the limit>
// Prints its TCP port on a line once it listens, answers every TCP message with
// "SIP/2.0 200 OK", and stops when its standard input closes (0 then; 1 when it
// could not start).
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/transport_test_support.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <address> <descriptor limit> <accepted cap>\n", argv[0]);
    return 1;
  }
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(std::atoi(argv[2]));
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    perror("setrlimit");
    return 1;
  }
  ketrel_test::RecordingConfig config;
  CSrvSocket server(nullptr, false);
  server.SetConfig(&config);
  const std::string address = argv[1];
  server.SetMaxAccepted(std::atoi(argv[3]));
  server.SetDecodeFunc([](CSipConnection* connection, char*, int) {
    if (connection != nullptr) {
      connection->Send(u"SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n", nullptr, 0);
    }
  });
  if (!ketrel_test::StartOnFreePort(server, address)) return 1;
  printf("%d\n", server.GetTcpPort());
  fflush(stdout);
  char byte = 0;
  while (read(0, &byte, 1) > 0) {
  }
  server.Stop();
  return 0;
}
