// keyset-simulator: a telephone system for one keyset phone on this machine.
// Commands on standard input (one a line): display <line 1>|<line 2>,
// lamp <index> <state>, tone <id>, ring <id>, silent on|off, drop <count>,
// restart, status, quit. Without standard input it runs until interrupted.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "tools/keyset_simulator/keyset_simulator.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

void Usage() {
  std::fprintf(stderr,
               "usage: keyset-simulator [--address A] [--signal-port P] [--media-port P]\n"
               "                        [--station N] [--password P]\n");
}

void RunCommand(keyset_sim::KeysetSimulator& sim, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  bool ok = true;
  if (command == "display") {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    size_t bar = rest.find('|');
    ok = sim.SendDisplay(rest.substr(0, bar), bar == std::string::npos ? "" : rest.substr(bar + 1));
  } else if (command == "lamp") {
    int index = 0, state = 0;
    in >> index >> state;
    ok = sim.SendLamp(index, static_cast<uint8_t>(state));
  } else if (command == "tone" || command == "ring") {
    int id = 0;
    in >> id;
    ok = command == "tone" ? sim.SendTone(static_cast<uint8_t>(id)) : sim.SendRing(static_cast<uint8_t>(id));
  } else if (command == "silent") {
    std::string value;
    in >> value;
    sim.SetSilent(value == "on");
  } else if (command == "drop") {
    int count = 0;
    in >> count;
    sim.DropNext(count);
  } else if (command == "restart") {
    sim.Restart();
  } else if (command == "status") {
    std::printf("logged in: %s, logins: %d, frames: %zu, malformed: %zu\n",
                sim.logged_in() ? "yes" : "no", sim.login_count(), sim.ReceivedCount(),
                sim.MalformedCount());
  } else if (command == "quit") {
    g_stop = true;
  } else if (!command.empty()) {
    std::printf("unknown command: %s\n", command.c_str());
  }
  if (!ok) std::printf("not sent (no phone yet?)\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  keyset_sim::SimulatorOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    std::string value = argv[++i];
    if (arg == "--address") {
      options.address = value;
    } else if (arg == "--signal-port") {
      options.signal_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (arg == "--media-port") {
      options.media_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (arg == "--station") {
      options.station.station = value;
    } else if (arg == "--password") {
      options.station.password = value;
    } else {
      Usage();
      return 2;
    }
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  keyset_sim::KeysetSimulator sim(options);
  if (!sim.Start()) return 1;
  std::printf("telephone system on %s:%u (media %u), station %s\n", options.address.c_str(),
              sim.signal_port(), sim.media_port(), options.station.station.c_str());
  std::fflush(stdout);

  // One loop: commands from standard input (until it closes) and login reports.
  bool input_open = true;
  std::string pending;
  int reported_logins = 0;
  while (!g_stop) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, input_open ? 1 : 0, 200);
    if (ready > 0 && (in.revents & (POLLIN | POLLHUP)) != 0) {
      char chunk[512];
      ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
      if (got <= 0) {
        input_open = false;
      } else {
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t end_of_line; (end_of_line = pending.find('\n')) != std::string::npos;) {
          RunCommand(sim, pending.substr(0, end_of_line));
          pending.erase(0, end_of_line + 1);
        }
        if (pending.size() > 4096) pending.clear();  // no line is that long
      }
    }
    int logins = sim.login_count();
    if (logins != reported_logins) {
      reported_logins = logins;
      std::printf("phone logged in (login %d)\n", logins);
      std::fflush(stdout);
    }
  }
  sim.Stop();
  return 0;
}
