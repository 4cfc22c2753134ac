// The stores under kill -9: a child process (this program again) runs "delete all"
// or the phone reset and is killed with SIGKILL at its n-th change on the disk, for
// every n until it finishes. After each kill the next start reads every file with
// exactly its old or its new content, never new then old again, and a damaged file
// that the save sets aside is never lost.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "softphone/screens/call_log_store.h"
#include "softphone/screens/log_store_file.h"
#include "softphone/screens/msg_log_store.h"
#include "softphone/screens/settings_pages.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"

extern char** environ;

namespace {

using log_test::FolderOf;

constexpr char kWorkVariable[] = "STORE_KILL_WORK";
constexpr char kStepVariable[] = "STORE_KILL_STEP";
constexpr char kChildFilter[] = "--gtest_filter=LogStoreKillChild.RunsItsWorkUntilKilled";
constexpr int kSeedCalls = 10;
constexpr int kSeedMessages = 6;

int g_kill_at = 0;
int g_steps = 0;

void KillAtStep(const char* /*step*/) {
  if (++g_steps == g_kill_at) std::raise(SIGKILL);
}

CallLogRecord Call(int kind, const std::string& number) {
  CallLogFields fields;
  fields.kind = kind;
  fields.number = number;
  fields.date = SYSTEMTIME{2026, 12, 4, 17, 9, 30, 0, 0};
  CallLogRecord record;
  EXPECT_TRUE(CallLogRecordFromFile(EncodeCallLogRecord(fields).data(), &record));
  return record;
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part.data(), part.size());
  return text;
}

std::vector<BYTE> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// In the child only (the parent names its work and step in the environment): loads
// both stores as the keyset window does and runs the work, killed at the step.
TEST(LogStoreKillChild, RunsItsWorkUntilKilled) {
  const char* work = std::getenv(kWorkVariable);
  const char* step = std::getenv(kStepVariable);
  const char* root = std::getenv("SOFTPHONE_DEVICE_ROOT");
  if (work == nullptr || step == nullptr || root == nullptr) GTEST_SKIP() << "run by the kill tests";
  log_test::RecordingServices services;
  g_kill_at = std::atoi(step);
  SetStoreFileStepHookForTesting(KillAtStep);
  const std::string folder = platform::WideToAnsi(platform::HandsetPath(root));
  CCallLogStore calls(folder);
  calls.Load();
  CMsgLogStore messages(folder);
  const std::string name = work;
  if (name == "delete all calls") {
    calls.RemoveAll();
    ASSERT_EQ(calls.Save(), 1);
  } else if (name == "delete all messages") {
    messages.RemoveAllRecv();
    messages.RemoveAllSent();
    messages.RemoveAllPhrases();
    ASSERT_EQ(messages.Save(), 1);
  } else if (name == "phone reset") {
    ResetLogStores(&calls, &messages);
  } else {
    FAIL() << "unknown work " << name;
  }
  SetStoreFileStepHookForTesting(nullptr);
}

class LogStoreKillTest : public ::testing::Test {
 protected:
  std::string HostFile(const char* name) const { return root_.path() + "/" + name; }

  // Runs the child with work and step; its wait status.
  int RunChild(const std::string& work, int step) {
    std::string filter = kChildFilter;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> variables{Joined({kWorkVariable, "=", work}),
                                       Joined({kStepVariable, "=", std::to_string(step)})};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      if (text.rfind(kWorkVariable, 0) != 0 && text.rfind(kStepVariable, 0) != 0) variables.push_back(text);
    }
    std::vector<char*> env;
    for (std::string& text : variables) env.push_back(text.data());
    env.push_back(nullptr);
    std::string argv0 = program;
    std::string brief = "--gtest_brief=1";
    char* argv[] = {argv0.data(), filter.data(), brief.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

  void RemoveStoreFiles() const {
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("CallLog.txt", 0) == 0 || name.rfind("MsgLog.txt", 0) == 0 ||
          name.rfind("StoreReset", 0) == 0) {
        std::filesystem::remove_all(entry.path());
      }
    }
  }

  // The store files before the work: kSeedCalls calls and kSeedMessages messages.
  void Seed() {
    RemoveStoreFiles();
    CCallLogStore calls(FolderOf(root_));
    for (int i = 0; i < kSeedCalls; ++i) calls.Add(Call(i % 3, "0" + std::to_string(100 + i)));
    ASSERT_EQ(calls.Save(), 1);
    CMsgLogStore messages(FolderOf(root_));
    for (int i = 0; i < kSeedMessages / 2; ++i) messages.AddRecvMsg(MakeMsgLogRecord(kMsgKindUnread, "in"));
    for (int i = 0; i < kSeedMessages / 2 - 1; ++i) messages.AddSentMsg(MakeMsgLogRecord(kMsgKindSent, "out"));
    messages.AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, "on my way"));
    ASSERT_EQ(messages.Save(), 1);
  }

  // What the next start reads: "old" (all seeded records), "new" (none) or what
  // else it found.
  static std::string Content(int count, int seeded) {
    if (count == seeded) return "old";
    if (count == 0) return "new";
    return std::to_string(count) + " records";
  }
  std::string CallsRead() {
    CCallLogStore calls(FolderOf(root_));
    calls.Load();
    return Content(calls.Count(), kSeedCalls);
  }
  std::string MessagesRead() {
    CMsgLogStore messages(FolderOf(root_));
    return Content(messages.RecvCount() + messages.SentCount() + messages.GetPhraseCount(), kSeedMessages);
  }

  // Only the files themselves are left once the next start has read them: no
  // unfinished rewrite and no unfinished reset.
  void ExpectNoLeftovers() {
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find(".tmp") == std::string::npos && name.find(".bak") == std::string::npos &&
                  name.find(".bad") == std::string::npos && name.rfind("StoreReset", 0) != 0)
          << name;
    }
  }

  platform::testing::TempDeviceRoot root_;
  log_test::RecordingServices services_;
};

// A work the child runs, the files it empties, and whether it empties them as one
// (both or neither, wherever it stops).
struct Work {
  const char* name;
  bool calls;
  bool messages;
  bool together;
};

void PrintTo(const Work& work, std::ostream* out) { *out << work.name; }

class LogStoreKillWorkTest : public LogStoreKillTest, public ::testing::WithParamInterface<Work> {};

TEST_P(LogStoreKillWorkTest, KilledAtEveryStepLeavesOldOrNewContent) {
  const Work& work = GetParam();
  bool calls_new = false;
  bool messages_new = false;
  int killed = 0;
  for (int step = 1; step < 200; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    Seed();
    const int status = RunChild(work.name, step);
    const bool was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!was_killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const std::string calls = CallsRead();
    const std::string messages = MessagesRead();
    ExpectNoLeftovers();
    // Each file is old or new; once new it stays new for every later step.
    EXPECT_EQ(calls, work.calls && (calls_new || calls == "new") ? "new" : "old");
    EXPECT_EQ(messages, work.messages && (messages_new || messages == "new") ? "new" : "old");
    if (work.together) {
      EXPECT_EQ(calls, messages);
    }
    calls_new = calls == "new";
    messages_new = messages == "new";
    if (!was_killed) {
      EXPECT_EQ(calls_new, work.calls);
      EXPECT_EQ(messages_new, work.messages);
      break;
    }
    ++killed;
  }
  // Every step of a replacement (temporary, halves, syncs, renames) was a kill point.
  EXPECT_GE(killed, work.calls && work.messages ? 20 : 10);
}

INSTANTIATE_TEST_SUITE_P(DeleteAllAndReset, LogStoreKillWorkTest,
                         ::testing::Values(Work{"delete all calls", true, false, false},
                                           Work{"delete all messages", false, true, false},
                                           Work{"phone reset", true, true, true}),
                         [](const ::testing::TestParamInfo<Work>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c) {
                             if (*c != ' ') name.push_back(*c);
                           }
                           return name;
                         });

TEST_F(LogStoreKillTest, ADamagedFileSetAsideIsNeverLostWhereverTheSaveIsKilled) {
  Seed();
  std::vector<BYTE> damaged{'x'};
  const std::vector<BYTE> seeded = ReadHostFile(HostFile("CallLog.txt"));
  damaged.insert(damaged.end(), seeded.begin(), seeded.end());
  for (int step = 1; step < 200; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    RemoveStoreFiles();
    {
      std::ofstream out(HostFile("CallLog.txt"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    const int status = RunChild("delete all calls", step);
    const bool was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // The damaged bytes are the file still, or kept whole beside it.
    bool kept = ReadHostFile(HostFile("CallLog.txt")) == damaged;
    kept = kept || ReadHostFile(HostFile("CallLog.txt.bad")) == damaged;
    EXPECT_TRUE(kept);
    if (!was_killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      EXPECT_EQ(ReadHostFile(HostFile("CallLog.txt")).size(), 0u);
      EXPECT_EQ(ReadHostFile(HostFile("CallLog.txt.bad")), damaged);
      return;
    }
  }
  FAIL() << "the work never finished";
}

}  // namespace
