// The main of every test program: GoogleTest's, plus a record of the cases that
// ran a thread. When PROJECT_THREAD_REPORT names a folder, each case during which
// any thread besides the main one got processor time is appended, by its full
// name, to a file of this process there named "<program>.<pid>". scripts/test.sh
// builds those programs under ThreadSanitizer and runs those cases again there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int64_t CpuNanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Processor time of every thread of the process but the calling one, the
// threads that have ended included, less a little: the thread's clock is read
// last, so the calling thread's own time never shows here, and in a process of
// one thread the figure is at most 0.
int64_t OtherThreadsCpu() {
  sched_yield();  // books the time run so far, so the two clocks agree closely
  const int64_t process = CpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
  const int64_t self = CpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
  return process - self;
}

class ThreadReport : public testing::EmptyTestEventListener {
 public:
  explicit ThreadReport(std::string path) : path_(std::move(path)) {}

  void OnTestStart(const testing::TestInfo&) override {
    before_ = std::max<int64_t>(OtherThreadsCpu(), 0);
  }

  void OnTestEnd(const testing::TestInfo& test) override {
    if (OtherThreadsCpu() <= before_) return;
    if (std::FILE* file = std::fopen(path_.c_str(), "a")) {
      std::fprintf(file, "%s.%s\n", test.test_suite_name(), test.name());
      std::fclose(file);
    }
  }

 private:
  const std::string path_;
  int64_t before_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Sounds go to the paced null audio device, never a sound card, unless the caller
  // or a case chooses a device (a test program a case starts keeps its choice).
  setenv("SOFTPHONE_AUDIO", "null", 0);
  testing::InitGoogleMock(&argc, argv);
  if (const char* folder = std::getenv("PROJECT_THREAD_REPORT"); folder != nullptr && *folder != 0) {
    std::string_view program = argc > 0 && argv[0] != nullptr ? argv[0] : "test";
    if (const size_t slash = program.rfind('/'); slash != std::string_view::npos) {
      program.remove_prefix(slash + 1);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new ThreadReport(
        std::string(folder) + "/" + std::string(program) + "." + std::to_string(getpid())));
  }
  return RUN_ALL_TESTS();
}
