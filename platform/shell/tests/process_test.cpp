// Process start: program names resolved by the layer's rule, arguments, exit codes,
// waiting on and closing the handles, and the shell's execute function over it.
#include "platform/shell/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/waitable.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Starts a small helper program through CreateProcessW and ShellExecuteEx and checks the handles,
// exit codes and error values that come back. The fixture gives each test its own device root,
// where files placed by the test decide what a program name finds. The helper mostly answers
// through its exit code: 'exit n' returns n, 'block' returns 3 after its fifo is closed, and 100
// to 102 report its own trouble. Tests that need a running program park it on a fifo made before
// the start, then release it by closing the write end or terminate it.
constexpr char16_t kChild[] = u"\\Windows\\platform_shell_child.exe";

class ProcessTest : public ::testing::Test {
 protected:
  // Gives an empty string for a file that cannot be opened as well as for an empty one, so a
  // missing file shows up as a text mismatch.
  std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts a program and waits for its end; its exit code, or -1 when it did not start.
  long RunToEnd(const char16_t* image, const char16_t* arguments) {
    // CreateProcessW takes a writable command line, so the literal is copied and the copy's own
    // buffer is passed.
    std::u16string line = arguments;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(image, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &info)) {
      return -1;
    }
    // The wait has to come before the exit code is read; a program still running would report
    // STILL_ACTIVE instead.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hThread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    // The helper's codes are small and not negative, so none can be mistaken for the -1 of a
    // failed start.
    return static_cast<long>(code);
  }

  platform::testing::TempDeviceRoot root_;
};

TEST_F(ProcessTest, ProgramNamesResolveInsideTheDeviceRootThenBesideTheProgram) {
  // A copy inside the device root under "\Program Files" wins over the one beside.
  const std::string own = platform::ProgramFolder() + "/platform_shell_child";
  std::filesystem::create_directories(root_.path() + "/Program Files/Maker/App");
  std::filesystem::copy_file(own, root_.path() + "/Program Files/Maker/App/Helper");

  struct Row {
    const char16_t* image;
    const char16_t* arguments;
    long exit_code;
  };
  // Each row asks for its own exit code, so a match proves that this very call ran and got its
  // arguments. The names differ from the files in case or extension: "helper.exe" has to find the
  // copy stored as "Helper". The last row names a folder this test never creates, so only the file
  // name can lead to the helper beside the test program.
  const Row rows[] = {
      {kChild, u"exit 7", 7},
      {u"\\WINDOWS\\Platform_Shell_Child.EXE", u"exit 8", 8},
      {u"platform_shell_child.exe", u"exit 9", 9},
      {u"\\Windows\\platform_shell_child", u"exit 10", 10},
      {u"\\Program Files\\Maker\\App\\helper.exe", u"exit 11", 11},
      {u"\\Program Files\\Maker\\Other\\platform_shell_child.exe", u"exit 12", 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.image, row.image + std::char_traits<char16_t>::length(row.image)));
    EXPECT_EQ(RunToEnd(row.image, row.arguments), row.exit_code);
  }
}

TEST_F(ProcessTest, CommandLineWithoutImageNamesTheProgramFirst) {
  // With a null image the first word is the program and the rest its arguments, so the helper sees
  // "exit" and "21". Quotes around the program are not part of its name.
  EXPECT_EQ(RunToEnd(nullptr, u"\\Windows\\platform_shell_child.exe exit 21"), 21);
  EXPECT_EQ(RunToEnd(nullptr, u"\"\\Windows\\platform_shell_child.exe\" exit 22"), 22);
}

TEST_F(ProcessTest, ArgumentsArriveSplitAndTheChildSharesTheDeviceRoot) {
  // Past the C++ escapes, four arguments follow the path: plain, "two words" kept together by its
  // quotes, say\"hi\" whose escaped quotes stay in the text, and an empty pair that still counts
  // as an argument. That last one writes the bare newline at the end of the file.
  EXPECT_EQ(RunToEnd(kChild, u"write \\out.txt plain \"two words\" say\\\"hi\\\" \"\""), 0);
  EXPECT_EQ(ReadHostFile(root_.path() + "/out.txt"), "plain\ntwo words\nsay\"hi\"\n\n");
}

TEST_F(ProcessTest, FailuresReportTheHandsetErrors) {
  // A file that is not executable.
  std::filesystem::create_directories(root_.path() + "/Windows");
  std::ofstream(root_.path() + "/Windows/plain") << "text";
  chmod((root_.path() + "/Windows/plain").c_str(), 0644);
  // A file that is executable but no program.
  std::ofstream(root_.path() + "/Windows/garbage") << "\x01\x02\x03\x04";
  // With the execute bit set the file gets past the permission check that stops "plain", so the
  // refusal has to come from its content.
  chmod((root_.path() + "/Windows/garbage").c_str(), 0755);

  struct Row {
    const char16_t* image;
    const char16_t* command_line;
    DWORD error;
  };
  const Row rows[] = {
      {u"\\Windows\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
      {u"\\Windows\\plain.exe", nullptr, ERROR_ACCESS_DENIED},
      {u"\\Windows\\garbage.exe", nullptr, ERROR_BAD_EXE_FORMAT},
      {nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {u"", u"  ", ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    // The u"" only avoids building a string from null; the call below still passes a null pointer
    // for such a row, not an empty line.
    std::u16string line = row.command_line != nullptr ? row.command_line : u"";
    PROCESS_INFORMATION info{};
    // Cleared so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessW(row.image, row.command_line != nullptr ? line.data() : nullptr,
                                nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  EXPECT_FALSE(CreateProcessW(kChild, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessTest, HandlesSignalOnlyWhenTheProgramEnds) {
  const std::string fifo = root_.path() + "/gate";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The path goes in unquoted and is widened character by character, so it must be ASCII without
  // spaces. A space would split it, and the helper would end with 100 instead of blocking.
  std::u16string line = u"block " + std::u16string(fifo.begin(), fifo.end());
  const size_t handles_before = platform::OpenHandleCount();
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(kChild, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  EXPECT_NE(info.hProcess, info.hThread);
  EXPECT_GT(info.dwProcessId, 0u);
  EXPECT_EQ(GetProcessId(info.hProcess), info.dwProcessId);

  // A zero timeout only polls. The helper cannot have ended, because its fifo has had no writer
  // yet.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  {
    std::ofstream gate(fifo);  // opens once the child reads; closing lets it end
    gate << "go";
  }
  HANDLE both[] = {info.hProcess, info.hThread};
  // TRUE waits for both handles, so neither may stay unsignalled after the program ends.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hThread, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  EXPECT_EQ(platform::OpenHandleCount(), handles_before);
  // Uses the closed handle's old value on purpose: it must be refused, not answered from the ended
  // process.
  EXPECT_FALSE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessTest, ClosingTheHandlesLeavesTheProgramRunning) {
  const std::string fifo = root_.path() + "/gate";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::u16string line = u"block " + std::u16string(fifo.begin(), fifo.end());
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(kChild, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  HANDLE second = nullptr;
  // Duplicated while the original is still open; after both closes below, this is the test's only
  // way to see the program end.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &second,
                              0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
  // The child still reads the fifo: opening it for writing succeeds only because it does.
  {
    // Nothing is written: once the only writer closes, the helper's read returns 0 and it ends
    // with 3, which shows that closing the handles did not kill it.
    std::ofstream gate(fifo);
    EXPECT_TRUE(gate.is_open());
  }
  EXPECT_EQ(WaitForSingleObject(second, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(second, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(CloseHandle(second));
}

TEST_F(ProcessTest, TerminateEndsTheProgramWithTheGivenCode) {
  const std::string fifo = root_.path() + "/gate";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::u16string line = u"block " + std::u16string(fifo.begin(), fifo.end());
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(kChild, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &info));
  // The fifo never gets a writer here, so the helper cannot end by itself and 42 can only come
  // from this call.
  EXPECT_TRUE(TerminateProcess(info.hProcess, 42));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // Once ended, a second terminate keeps the code.
  EXPECT_TRUE(TerminateProcess(info.hProcess, 5));
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(info.hThread));
  EXPECT_TRUE(CloseHandle(info.hProcess));
}

// Fills in the size that ShellExecuteEx checks and zeroes the rest. The strings are only pointed
// to, so they must outlive the call.
SHELLEXECUTEINFO ExecuteInfo(const char16_t* file, const char16_t* parameters, ULONG mask) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = mask;
  info.lpVerb = u"open";
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = 1;
  return info;
}

TEST_F(ProcessTest, ShellExecuteKeepsTheProcessHandleOnlyWhenAsked) {
  SHELLEXECUTEINFO keep = ExecuteInfo(kChild, u"exit 5", SEE_MASK_NOCLOSEPROCESS);
  ASSERT_TRUE(ShellExecuteEx(&keep));
  // By Windows convention a value above 32 means success; the SE_ERR_ codes lie at or below it.
  EXPECT_GT(reinterpret_cast<INT_PTR>(keep.hInstApp), 32);
  ASSERT_NE(keep.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(keep.hProcess, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(keep.hProcess, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_TRUE(CloseHandle(keep.hProcess));

  const size_t handles_before = platform::OpenHandleCount();
  SHELLEXECUTEINFO drop = ExecuteInfo(kChild, u"exit 0", 0);
  drop.lpVerb = nullptr;
  ASSERT_TRUE(ShellExecuteEx(&drop));
  EXPECT_EQ(drop.hProcess, nullptr);
  // The count was taken after the first handle was closed, so equality shows that this call left
  // none open.
  EXPECT_EQ(platform::OpenHandleCount(), handles_before);
}

TEST_F(ProcessTest, ShellExecuteFailures) {
  struct Row {
    const char16_t* verb;
    const char16_t* file;
    DWORD error;
    INT_PTR inst;
  };
  const Row rows[] = {
      {u"open", u"\\Windows\\poutlook.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
      {u"print", kChild, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
      {u"open", nullptr, ERROR_INVALID_PARAMETER, SE_ERR_FNF},
  };
  for (const Row& row : rows) {
    SHELLEXECUTEINFO info = ExecuteInfo(row.file, nullptr, SEE_MASK_NOCLOSEPROCESS);
    info.lpVerb = row.verb;
    // Preset to a value that is not null, so the check below proves that a failed call clears the
    // field rather than leaving it alone.
    info.hProcess = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(ShellExecuteEx(&info));
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), row.inst);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  SHELLEXECUTEINFO wrong_size = ExecuteInfo(kChild, u"exit 0", 0);
  // File, verb and parameters are all usable, so the size alone causes the refusal.
  wrong_size.cbSize = 12;
  EXPECT_FALSE(ShellExecuteEx(&wrong_size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ShellExecuteEx(nullptr));
}

}  // namespace
