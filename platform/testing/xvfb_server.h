// Test helper: an X server of the test's own (Xvfb) for tests of the desktop
// window, with the X tools a person's hand and eye stand for: xdotool moves and
// clicks the pointer and presses keys, ImageMagick's import photographs the screen.
// Xvfb picks a free display number itself (-displayfd), so parallel tests never
// share a display. Header-only; main thread of the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platform::testing {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // The Xvfb program, or empty when it is not installed.
  static std::string Program() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
      const size_t end = folders.find(':', start);
      const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const std::string candidate = (folder.empty() ? "." : folder) + "/Xvfb";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return {};
  }

  // Starts a server with one screen of width x height at 24 bits and points
  // DISPLAY of this process at it. False when it does not come up in 10 s.
  bool Start(int width, int height) {
    const std::string program = Program();
    if (program.empty()) return false;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd_text = std::to_string(pipe_fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_fds[0]);
      const int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        dup2(null_fd, 1);
        dup2(null_fd, 2);
      }
      execl(program.c_str(), "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    if (pid_ < 0) {
      close(pipe_fds[0]);
      return false;
    }
    // Xvfb writes its display number once it accepts clients.
    std::string number;
    char ch = 0;
    fd_set read_set;
    for (;;) {
      FD_ZERO(&read_set);
      FD_SET(pipe_fds[0], &read_set);
      timeval wait{10, 0};
      if (select(pipe_fds[0] + 1, &read_set, nullptr, nullptr, &wait) <= 0) break;
      if (read(pipe_fds[0], &ch, 1) != 1 || ch == '\n') break;
      number += ch;
    }
    close(pipe_fds[0]);
    if (number.empty()) {
      Stop();
      return false;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  const std::string& display() const { return display_; }

  // Runs a shell command against this display; its standard output, trimmed.
  std::string Run(const std::string& command) const {
    const std::string line = "DISPLAY=" + display_ + " " + command;
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
      pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace platform::testing
