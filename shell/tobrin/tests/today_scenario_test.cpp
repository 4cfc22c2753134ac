// Across processes: the Today host with Tobrin, the real softphone and the
// telephone-system simulator on a loopback address of this test's own. The item
// follows the phone: unregistered, online, a missed call's count, and unregistered
// again once the telephone system has gone. Screens are written as PNG files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/devices/wlan_device.h"
#include "platform/testing/own_loopback.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_frame.h"

extern char** environ;

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The telephone system's address: a loopback address of this test's own.
const std::string kSystemAddress = platform::testing::OwnLoopback(2);
const std::string kPhoneAddress = platform::testing::OwnLoopback(1);
// Where the Today host lays the item out.
constexpr int kItemTop = 30;

// A program of the build folder run as a child process; with `piped` its standard
// input and output are pipes to the test, else its output goes to `log`.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, bool piped, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int to_child[2] = {-1, -1};
    int from_child[2] = {-1, -1};
    if (piped) {
      if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
      posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, to_child[1]);
      posix_spawn_file_actions_addclose(&actions, from_child[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string program = platform::ProgramFolder() + "/" + arguments[0];
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
      close(to_child[0]);
      close(from_child[1]);
      input_ = to_child[1];
      output_ = from_child[0];
    }
  }

  ~Child() {
    Stop();
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }

  bool running() const { return pid_ > 0; }

  // Asks the program to end (SIGTERM), then insists after 20 s; its exit status.
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    status_ = WaitExit(seconds(20));
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      status_ = WaitExit(seconds(20));
    }
    return status_;
  }

  // Waits for the program to end by itself; its exit code, or -1.
  int WaitExit(std::chrono::milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return status_;
  }

  // Sends one command line and returns the answer line ("" after 30 s).
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    return ReadLine(seconds(30));
  }

  std::string ReadLine(std::chrono::milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0) return {};
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(output_, buffer, sizeof(buffer));
      if (got <= 0) return {};
      pending_.append(buffer, static_cast<size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

class TodayScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    // The phone binds its fixed ports on an address of its own, beside the system's.
    setenv("SOFTPHONE_LOCAL_ADDRESS", kPhoneAddress.c_str(), 1);
    unsetenv("SOFTPHONE_DISPLAY");
    log_ = root_.path() + "/children.log";
    // Every process of the device root sees this adapter.
    platform::devices::SimulateWlan({u"WLAN1", true, -60, "Office", -1});
  }

  // Asks the host for the item's lines until they are `expected` (real time: the
  // phone is another process running on the real clock).
  bool WaitForLines(Child& host, const std::string& expected, std::chrono::seconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (steady_clock::now() < deadline) {
      last_lines_ = host.Ask("lines");
      if (last_lines_ == "lines " + expected) return true;
      std::this_thread::sleep_for(milliseconds(200));
    }
    return false;
  }

  // The screens go to the device root, or to the folder TODAY_SCENARIO_PNG_DIR
  // names, where a person can look at them after the run.
  std::string Png(Child& host, const std::string& name) {
    const char* keep = std::getenv("TODAY_SCENARIO_PNG_DIR");
    const std::string path =
        (keep != nullptr && keep[0] != '\0' ? std::string(keep) : root_.path()) + "/" + name + ".png";
    EXPECT_EQ(host.Ask("png " + path), "png ok");
    return path;
  }

  platform::testing::TempDeviceRoot root_;
  std::string log_;
  std::string last_lines_;
};

TEST_F(TodayScenarioTest, ItemFollowsThePhoneFromUnregisteredToMissedCallsAndBack) {
  {
    Child setup({"login-setup", "--system", kSystemAddress, "--station", "1001", "--password",
                 "1234"},
                false, log_);
    ASSERT_TRUE(setup.running());
    ASSERT_EQ(setup.WaitExit(seconds(30)), 0);
  }

  Child host({"today_host"}, true, log_);
  ASSERT_TRUE(host.running());
  const std::string ready = host.ReadLine(seconds(30));
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  // The item's window is what the registry tells the phone.
  EXPECT_EQ(host.Ask("hwnd"), "hwnd " + ready.substr(6));
  EXPECT_EQ(host.Ask("refresh"), "refresh 0 40");
  ASSERT_TRUE(WaitForLines(host, "QX Softphone (UnRegister)|Halden Corvane Softphone", seconds(10)))
      << last_lines_;

  keyset_sim::SimulatorOptions options;
  options.address = kSystemAddress;
  keyset_sim::KeysetSimulator simulator(options);
  ASSERT_TRUE(simulator.Start());

  Child phone({"softphone"}, false, log_);
  ASSERT_TRUE(phone.running());
  ASSERT_TRUE(simulator.WaitForLogin(1, seconds(60)));
  ASSERT_TRUE(WaitForLines(host, "QX Softphone (Online)|Halden Corvane Softphone", seconds(30)))
      << last_lines_;
  Png(host, "today_online");

  // A call rings and ends unanswered.
  std::vector<uint8_t> number(29, 0);
  const std::vector<uint8_t> bcd = keyset_sim::StringToBcd("2002", 8);
  std::copy(bcd.begin(), bcd.end(), number.begin() + 4);
  ASSERT_TRUE(simulator.SendLarge(keyset_sim::kLargeCallNumber, number));
  ASSERT_TRUE(simulator.SendLarge(keyset_sim::kLargeCallStatus, {6}));
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(simulator.SendLarge(keyset_sim::kLargeCallStatus, {1}));
  ASSERT_TRUE(WaitForLines(host, "QX Softphone (Online)|AbsenceCall : [ 1 ] ", seconds(30)))
      << last_lines_;
  const std::string missed = Png(host, "today_missed_call");

  // What a person sees besides the two lines: the Today title bar, the item's icon
  // at its top left and six of the signal bars filled for -60 dBm (level 6: five
  // bars reached, the sixth an outline).
  platform::testing::Png image;
  ASSERT_TRUE(platform::testing::ReadPng(missed, &image));
  ASSERT_EQ(image.width, 240);
  ASSERT_EQ(image.height, 320);
  EXPECT_EQ(image.At(1, 1), RGB(0, 40, 120));
  EXPECT_EQ(image.At(2 + 3, kItemTop + 1), RGB(0, 0, 0));
  EXPECT_EQ(image.At(2 + 5, kItemTop + 2), RGB(255, 255, 255));
  for (int bar = 0; bar < 5; ++bar) {
    EXPECT_EQ(image.At(205 + 3 + bar * 4, kItemTop + 7 + 12), RGB(0, 64, 200)) << bar;
  }
  EXPECT_NE(image.At(205 + 3 + 5 * 4, kItemTop + 7 + 12), RGB(0, 64, 200));

  // The telephone system goes away: unanswered link tests take the phone back to
  // registering, and the item says so.
  simulator.Stop();
  ASSERT_TRUE(WaitForLines(host, "QX Softphone (UnRegister)|Halden Corvane Softphone", seconds(90)))
      << last_lines_;
  Png(host, "today_unregistered_again");

  EXPECT_EQ(host.Ask("quit"), "bye");
  EXPECT_EQ(host.WaitExit(seconds(30)), 0);
  phone.Stop();
}

}  // namespace
