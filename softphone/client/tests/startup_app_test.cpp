// Start-up of the keyset client: the settings file, the conversions, registry
// values, the resource library by language with its fallback, the single
// instance, and the debug log datagram received on a loopback socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/base/sync.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/net/adapters.h"
#include "platform/registry/registry.h"
#include "platform/testing/own_loopback.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

namespace {

// A folder of the device root used as the install folder ("\Softphone").
class InstallFolder {
 public:
  explicit InstallFolder(const platform::testing::TempDeviceRoot& root)
      : host_(root.path() + "/Softphone") {
    std::string command = "mkdir -p '" + host_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::strcpy(saved_, g_szInstallDir);
    std::strcpy(g_szInstallDir, "\\Softphone");
  }
  ~InstallFolder() { std::strcpy(g_szInstallDir, saved_); }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(host_ + "/" + name, std::ios::binary) << text;
  }

 private:
  std::string host_;
  char saved_[255];
};

std::u16string Config(const char* key, const char* path) {
  WCHAR value[64] = {};
  if (!GetConfigValue(key, value, 64, path)) return u"<none>";
  return value;
}

TEST(StartupTest, SettingsFileKeysAndValues) {
  platform::testing::TempDeviceRoot root;
  CSoftphoneApp app;  // sets the install folder to the program's; the test's comes next
  InstallFolder folder(root);
  folder.Write("Softphone.txt",
               "PHONETYPE=1\n"
               "DebugLevel =2\n"
               "DebugIp=127.0.0.1\n"  // read only, nothing is sent there
               "DebugIp=10.0.0.9\n"
               "noequals\n"
               "==lead=value=rest\n"
               "spaced=abc   \r\n"
               "DefaultPassword=4321\n");
  const char* path = "\\Softphone\\Softphone.txt";
  EXPECT_EQ(Config("phonetype", path), u"1");           // keys are case-blind
  EXPECT_EQ(Config("DebugLevel", path), u"<none>");     // the key ends in a blank
  EXPECT_EQ(Config("DebugIp", path), u"127.0.0.1");     // the first line wins
  EXPECT_EQ(Config("noequals", path), u"<none>");       // no "=": no value
  EXPECT_EQ(Config("lead", path), u"value");            // leading "=" skipped, value ends at "="
  EXPECT_EQ(Config("spaced", path), u"abc");            // trailing white space removed
  EXPECT_EQ(Config("absent", path), u"<none>");
  EXPECT_EQ(Config("phonetype", "\\Softphone\\Missing.txt"), u"<none>");

  app.ReadConfigFile();
  EXPECT_EQ(g_nPhoneType, 1);
  EXPECT_FALSE(g_bDebugLog);
  EXPECT_EQ(std::u16string(g_szDebugIp), u"127.0.0.1");
  EXPECT_STREQ(g_szDefaultPassword, "4321");

  folder.Write("Softphone.txt", "DebugLevel=0\n");
  app.ReadConfigFile();
  EXPECT_EQ(g_nPhoneType, 0);
  EXPECT_FALSE(g_bDebugLog);
  EXPECT_STREQ(g_szDefaultPassword, "8057");  // the installation default
  folder.Write("Softphone.txt", "DebugLevel=2\n");
  app.ReadConfigFile();
  EXPECT_TRUE(g_bDebugLog);
  g_bDebugLog = FALSE;
}

TEST(StartupTest, WideToAnsiAlwaysTerminatesAndReportsWhatDoesNotFit) {
  char buffer[6];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(WideToAnsi(u"abc", buffer, sizeof(buffer)), 4);
  EXPECT_STREQ(buffer, "abc");
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(WideToAnsi(u"abcdefgh", buffer, sizeof(buffer)), 0);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0'));
  WCHAR wide[4];
  EXPECT_EQ(AnsiToWide("toolong", wide, 4), 0);
  EXPECT_EQ(wide[3], 0);
}

TEST(StartupTest, RegistryValuesFailForValuesLongerThanTheBuffer) {
  platform::testing::TempDeviceRoot root;
  const BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "Probe", REG_BINARY, data, 8));
  BYTE buffer[8];
  DWORD size = 7;
  DWORD type = 0;
  std::memset(buffer, 0xAA, sizeof(buffer));
  EXPECT_FALSE(RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "Probe", buffer, &size));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(buffer[i], 0);
  size = 8;
  EXPECT_TRUE(RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "Probe", buffer, &size));
  EXPECT_EQ(buffer[7], 8);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  BYTE larger[12];
  size = sizeof(larger);
  EXPECT_TRUE(RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "Probe", larger, &size));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(larger[11], 0);
  EXPECT_FALSE(RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "Missing", larger, &size));
}

TEST(StartupTest, ResourceLibraryByLanguageByte) {
  EXPECT_EQ(std::u16string(ResourceLibraryName(1)), u"Havrin.dll");
  EXPECT_EQ(std::u16string(ResourceLibraryName(2)), u"Lumbrel.dll");
  EXPECT_EQ(std::u16string(ResourceLibraryName(4)), u"Dorsick.dll");
  for (BYTE other : {0, 3, 5, 255}) {
    EXPECT_EQ(std::u16string(ResourceLibraryName(other)), u"Pelvane.dll");
  }
}

TEST(StartupTest, OemTextChoosesTheHandsetModel) {
  const std::vector<std::pair<std::u16string, int>> cases = {
      {u"Maker P2080 rev B", 0}, {u"P2040", 1}, {u"xP6060", 2},
      {u"P6060 and P2080", 0},   {u"p2080", 5}, {u"", 5}};
  for (const auto& [oem, model] : cases) {
    SetOemInfo(oem);
    EXPECT_TRUE(CheckPDADeviceName());
    EXPECT_EQ(g_nHandsetModel, model);
  }
  SetOemInfo(u"");
}

// Start-up with each language byte and without an option record. The Korean
// library is the only one delivered: every other language falls back to it; when
// it is missing too, start-up ends with "Resource Load Bad".
TEST(StartupTest, StartupLoadsTheResourceLibraryOrEndsWithResourceLoadBad) {
  struct Case {
    int language;  // -1: no option record
    const char* lang_env;
  };
  const std::vector<Case> cases = {{1, "C"}, {2, "C"}, {4, "C"}, {0, "C"}, {-1, "de_DE.UTF-8"}};
  for (bool library_present : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.language);
      platform::testing::TempDeviceRoot root;
      setenv("LANG", c.lang_env, 1);
      setenv(platform::kModulePathVariable, library_present ? SOFTPHONE_TEST_MODULES : "/nonexistent", 1);
      if (c.language >= 0) {
        LocalOption option{};
        SetLocalOptionDefaults(&option, CString(u"\\"), static_cast<BYTE>(c.language), false);
        ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kOptionKey, "LocalOption", REG_BINARY,
                                  option.bytes, kLocalOptionSize));
      }
      platform::MessageBoxScript boxes;
      boxes.PushAnswer(IDCANCEL);  // the first-run box: no login settings
      CSoftphoneApp app;
      // The keyset window's modal loop ends at once on this quit.
      PostQuitMessage(0);
      const bool havrin_beside = LoadLibraryW(u"Havrin.dll") != nullptr;
      if (havrin_beside) FreeLibrary(GetModuleHandleW(u"Havrin.dll"));
      EXPECT_FALSE(app.InitInstance());
      MSG message{};
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      }
      const auto asked = boxes.Asked();
      if (havrin_beside) {
        EXPECT_EQ(app.m_strResourceLibrary, u"Havrin.dll");
        for (const auto& box : asked) EXPECT_NE(box.text, u"Resource Load Bad");
      } else {
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, u"Resource Load Bad");
      }
      EXPECT_EQ(GetMainDlg(), nullptr);
    }
  }
  unsetenv(platform::kModulePathVariable);
}

TEST(StartupTest, SecondInstanceFindsTheFirstAndEnds) {
  platform::testing::TempDeviceRoot root;
  HANDLE first = CreateMutexW(nullptr, TRUE, u"QX Softphone Mutex");
  ASSERT_NE(first, nullptr);
  CSoftphoneApp second;
  EXPECT_FALSE(second.InitApplication());
  ReleaseMutex(first);
  CloseHandle(first);
}

TEST(StartupTest, DebugLogLineIsOneDatagramToPort20000) {
  const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(receiver, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kDebugLogPort);
  // The fixed port on an address of this test's own.
  const std::string own = platform::testing::OwnLoopback(9);
  inet_pton(AF_INET, own.c_str(), &address.sin_addr);
  ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  timeval timeout{2, 0};
  setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

  platform::ManualClock clock;
  SYSTEMTIME local{};
  local.wYear = 2024;
  local.wMonth = 3;
  local.wDay = 1;
  local.wHour = 9;
  local.wMinute = 5;
  local.wSecond = 3;
  clock.SetLocalTime(local);
  clock.SetTickMilliseconds(0x2A7);
  platform::SetClockForTesting(&clock);
  for (size_t i = 0; i <= own.size(); ++i) g_szDebugIp[i] = static_cast<WCHAR>(own.c_str()[i]);

  g_bDebugLog = FALSE;
  DebugLog("silent");
  g_bDebugLog = TRUE;
  DebugLog("abc");
  // A line as long as the longest frame dump.
  const std::string dump(4000, 'd');
  DebugLog("%s", dump.c_str());
  DebugLogW(u"wide %s", u"text");
  g_bDebugLog = FALSE;
  platform::SetClockForTesting(nullptr);

  char buffer[8192];
  ssize_t n = recv(receiver, buffer, sizeof(buffer), 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "[09:05:03:167]abc");
  n = recv(receiver, buffer, sizeof(buffer), 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "[09:05:03:167]" + dump);
  n = recv(receiver, buffer, sizeof(buffer), 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "[09:05:03:167]wide text");
  close(receiver);
}

TEST(StartupTest, WaitWithMessagesDispatchesWhileItWaits) {
  platform::ManualClock clock(platform::ManualClock::SleepMode::kAdvance);
  platform::SetClockForTesting(&clock);
  MSG message{};
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0));
  EXPECT_GE(WaitWithMessages(100), 100u);
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));  // taken by the wait
  platform::SetClockForTesting(nullptr);
}

// A thread whose pretranslation takes every key-down and keeps its key.
struct KeyTakingThread : CWinThread {
  BOOL PreTranslateMessage(MSG* message) override {
    if (message->message != WM_KEYDOWN) return FALSE;
    keys.push_back(static_cast<UINT>(message->wParam));
    return TRUE;
  }
  std::vector<UINT> keys;
};

// The test's thread as a window thread with that pretranslation and its message
// queue, on a manual clock.
class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&clock_);
    AfxSetThread(&thread_);
    MSG message{};
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
  }
  void TearDown() override { EndWaits(); }
  void EndWaits() {
    AfxSetThread(nullptr);
    platform::SetClockForTesting(nullptr);
  }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  KeyTakingThread thread_;
};

// A key that arrives while the window thread waits goes through the thread's
// pretranslation, as in its own loop, and is not dispatched again.
TEST_F(WaitTest, WaitWithMessagesHandsKeysToTheThreadsPretranslation) {
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_RETURN, 1));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0));
  EXPECT_GE(WaitWithMessages(100), 100u);
  EndWaits();
  EXPECT_EQ(thread_.keys, std::vector<UINT>{VK_RETURN});
  // Neither the key left, nor a WM_CHAR made (a thread timer an earlier case left on
  // this thread may still post WM_TIMER).
  MSG message{};
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_CHAR, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
}

// A wait inside a frame handler takes neither keys nor posted messages: they stay
// queued in their order for the thread's loop, so nothing opens a dialog inside it.
TEST_F(WaitTest, WaitWithoutInputLeavesKeysAndPostedMessagesQueuedInOrder) {
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_KEYDOWN, VK_LEFT, 1));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 2, 0, 0));
  EXPECT_GE(WaitWithoutInput(1000), 1000u);
  EndWaits();
  EXPECT_TRUE(thread_.keys.empty());
  std::vector<UINT> queued;
  MSG message{};
  while (PeekMessageW(&message, nullptr, WM_KEYDOWN, WM_USER + 2, PM_REMOVE)) {
    if (message.message == WM_KEYDOWN || message.message >= WM_USER) queued.push_back(message.message);
  }
  EXPECT_EQ(queued, (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_USER + 2}));
}

}  // namespace
