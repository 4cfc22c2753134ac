// A named mutex is seen across processes: a second process gets
// ERROR_ALREADY_EXISTS while the first holds it, and the name is free again once the
// holder has gone, whether it ended or was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/sync.h"
#include "platform/testing/temp_device_root.h"

extern char** environ;

namespace {

// The mutex_holder helper with pipes to its input and from its output.
class Holder {
 public:
  explicit Holder(const std::string& name) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::string program = platform::ProgramFolder() + "/platform_base_mutex_holder";
    char* argv[] = {program.data(), const_cast<char*>(name.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~Holder() {
    Stop(false);
    if (output_ >= 0) close(output_);
  }

  // The first line the holder printed, or empty when it printed none.
  std::string ReadLine() {
    std::string line;
    char c;
    while (read(output_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  // Ends the holder by closing its input, or by SIGKILL; returns once it has gone.
  void Stop(bool kill_it) {
    if (pid_ <= 0) return;
    if (kill_it) kill(pid_, SIGKILL);
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

TEST(NamedMutex, SecondProcessSeesAlreadyExistsUntilTheHolderIsGone) {
  platform::testing::TempDeviceRoot root;
  for (bool kill_it : {false, true}) {
    SCOPED_TRACE(kill_it ? "holder killed" : "holder ended");
    Holder holder("QX Softphone Mutex");
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.ReadLine(), std::to_string(ERROR_SUCCESS));

    HANDLE second = CreateMutex(nullptr, TRUE, u"QX Softphone Mutex");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Initial ownership is not granted on an existing name.
    EXPECT_FALSE(ReleaseMutex(second));
    EXPECT_TRUE(CloseHandle(second));

    // A second holder also sees the name taken.
    Holder other("QX Softphone Mutex");
    EXPECT_EQ(other.ReadLine(), std::to_string(ERROR_ALREADY_EXISTS));
    other.Stop(false);

    holder.Stop(kill_it);
    HANDLE free_again = CreateMutex(nullptr, TRUE, u"QX Softphone Mutex");
    ASSERT_NE(free_again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(ReleaseMutex(free_again));
    CloseHandle(free_again);
  }
}

TEST(NamedMutex, NamesAreKeptApartAndSharedWithinTheProcess) {
  platform::testing::TempDeviceRoot root;
  HANDLE first = CreateMutex(nullptr, FALSE, u"one/with:odd\\chars");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE other = CreateMutex(nullptr, FALSE, u"one_with_odd_chars");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE again = CreateMutex(nullptr, FALSE, u"one/with:odd\\chars");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  std::u16string long_name(MAX_PATH + 1, u'x');
  EXPECT_EQ(CreateMutex(nullptr, FALSE, long_name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  std::u16string longest(MAX_PATH, u'\u4e00');
  HANDLE wide = CreateMutex(nullptr, FALSE, longest.c_str());
  EXPECT_NE(wide, nullptr);
  CloseHandle(wide);
  CloseHandle(first);
  CloseHandle(other);
  CloseHandle(again);
}

}  // namespace
