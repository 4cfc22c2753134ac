// The Today item in this process, with the test as its Today screen: what it paints
// for Softphone's state, the signal cell for the simulated WLAN driver, the taps,
// the start paths, the refresh queries, "TodayHwnd" over its life, and its exports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "platform/devices/wlan_device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/net/adapters.h"
#include "platform/registry/registry.h"
#include "platform/shell/today.h"
#include "platform/testing/elf_exports.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace {

// Loads the real module into the test process and drives it through its window messages, exported
// ordinal and registry values. TodayScreenProc plays the host: it supplies the text colour and a
// white watermark, while the fixture owns the clock, the simulated WLAN driver and a temporary
// device root. A test writes its registry values first, then calls Load or Open, because the item
// reads the link state while loading. Results are read back as recorded text, screen pixels,
// captured message boxes and a file that the started program writes.
constexpr char16_t kSharedKey[] = u"Software\\Halden Digital\\CORVANE\\Shared";
constexpr char16_t kInstallKey[] = u"SOFTWARE\\Apps\\Halden Corvane Softphone";
// The start tests put a program here and expect it to run when no InstallDir is set, so this must
// match the item's own default folder.
constexpr char16_t kDefaultFolder[] = u"\\Program Files\\Halden Electronics\\Corvane Softphone";
// An unusual colour, so text painted in it can only have taken it from the Today screen's answer.
constexpr COLORREF kTodayText = RGB(10, 20, 30);
constexpr COLORREF kWatermark = RGB(255, 255, 255);
// Where the item's top edge sits on the screen; added to an item y to get the screen y for pixel
// checks and real taps.
constexpr int kItemTop = 30;

// Shared by all tests and not reset by the fixture, so a test that reads it sets it to 0 first.
int g_watermarks = 0;

// Answers the two requests the item makes of its parent, colour and background, and paints itself
// in the watermark colour. A pixel the item leaves uncovered therefore reads as kWatermark.
LRESULT TodayScreenProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TODAYM_GETCOLOR:
      return wparam == TODAYCOLOR_TEXT ? kTodayText : 0;
    case TODAYM_DRAWWATERMARK: {
      // The message carries a pointer to the device context and rectangle to fill, so the
      // background is drawn straight into the item's own painting.
      const auto* info = reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lparam);
      ++g_watermarks;
      HBRUSH brush = CreateSolidBrush(kWatermark);
      FillRect(info->hdc, &info->rc, brush);
      DeleteObject(brush);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // BeginPaint and EndPaint must both run even if there is nothing to draw. They validate the
      // window; without them WM_PAINT would keep coming and Pump would not end.
      HDC hdc = BeginPaint(hwnd, &paint);
      RECT all{0, 0, platform::kScreenWidth, platform::kScreenHeight};
      HBRUSH brush = CreateSolidBrush(kWatermark);
      if (hdc != nullptr) FillRect(hdc, &all, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

DWORD ReadDword(HKEY root, const char16_t* path, const char16_t* name, bool* found = nullptr) {
  HKEY key = nullptr;
  // Returned when the key or value is missing. A check against 0 therefore also proves that the
  // value exists.
  DWORD value = 0xFFFFFFFF;
  if (found != nullptr) *found = false;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      found != nullptr) {
    *found = true;
  }
  RegCloseKey(key);
  return value;
}

void WriteDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  // Creates the key if it is not there. A failed assertion leaves only this helper, and the
  // calling test goes on, marked as failed.
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

void WriteBytes(HKEY root, const char16_t* path, const char16_t* name, DWORD type,
                const void* bytes, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A null name makes just the key, which gives the "value missing" case of StartPaths.
  if (name != nullptr) {
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size);
  }
  RegCloseKey(key);
}

void WriteText(HKEY root, const char16_t* path, const char16_t* name, const std::u16string& text) {
  // The size counts bytes and includes the terminator: the 11 characters of "\Apps\Phone" are
  // stored as 24 bytes.
  WriteBytes(root, path, name, REG_SZ, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Holds one Today screen and at most one loaded module with its current window. Load only brings
// the module in, while Open also creates the window, asks its height and lays it out. Tests that
// check the steps in between call Load and initialize_ themselves.
class TobrinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the module is loaded, so the item's timer runs on the test's clock and moves when
    // a test advances it.
    platform::SetClockForTesting(&clock_);
    // The default driver is bound and connected at -60; tests that need another state call this
    // again, before or after the item is open.
    platform::devices::SimulateWlan({u"WLAN1", true, -60, "Office", -1});
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TodayScreenProc;
    window_class.lpszClassName = u"TestTodayScreen";
    RegisterClassW(&window_class);
    today_ = CreateWindowExW(0, u"TestTodayScreen", u"Today", WS_POPUP | WS_VISIBLE, 0, 0,
                             platform::kScreenWidth, platform::kScreenHeight, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(today_, nullptr);
    // The same string gives the same message number everywhere, so the test and the module agree
    // on it without sharing a constant.
    status_message_ = RegisterWindowMessageW(u"QX Softphone Status Notification");
    count_message_ = RegisterWindowMessageW(u"QX Softphone AbsenceCount Notification");
  }

  void TearDown() override {
    // The item is a child of the Today screen and its code lives in the module, so it goes before
    // the screen does.
    Unload();
    DestroyWindow(today_);
    UnregisterClassW(u"TestTodayScreen", nullptr);
    // The clock is a member of the fixture and must not stay installed after the fixture is gone.
    platform::SetClockForTesting(nullptr);
  }

  void Load() {
    module_ = LoadLibrary(u"Tobrin.dll");
    ASSERT_NE(module_, nullptr);
    // The function is looked up by ordinal: the number travels in the pointer argument itself, not
    // as a string.
    initialize_ = reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(GetProcAddress(
        module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kInitializeCustomItemOrdinal))));
    ASSERT_NE(initialize_, nullptr);
  }

  // Loads the module and lays its window out as the Today screen does.
  void Open() {
    Load();
    item_ = initialize_(&list_item_, today_);
    ASSERT_NE(item_, nullptr);
    // Must come before MoveWindow, because the answer fills in cyp, the height used there. The
    // window is 0 high until then and has nothing to paint.
    ASSERT_EQ(SendMessageW(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                           reinterpret_cast<WPARAM>(&list_item_), 0),
              TRUE);
    MoveWindow(item_, 0, kItemTop, platform::kScreenWidth, static_cast<int>(list_item_.cyp), TRUE);
    Pump();
  }

  void Unload() {
    // A test may have destroyed the window already, hence the IsWindow check. The window goes
    // before the module that holds its procedure, and the nulls make a second call from TearDown
    // harmless.
    if (item_ != nullptr && IsWindow(item_)) DestroyWindow(item_);
    item_ = nullptr;
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }

  void Pump() {
    // Handles messages until the queue is empty, which includes paints and timers that are due, so
    // a test can check the result right afterwards.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  // The coordinates are relative to the item, not the screen, and the messages go straight to its
  // window. The tap has been fully handled when this returns.
  void Tap(int x, int y) {
    PostMessageW(item_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(item_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump();
  }

  // The item's lines painted since the recorder was cleared, in order.
  std::vector<platform::TextRecord> ItemLines() {
    std::vector<platform::TextRecord> lines;
    for (const platform::TextRecord& record : recorder_.Records()) {
      // The recorder sees text from other windows too, message boxes for instance; only the item's
      // own lines count here.
      if (record.hwnd == item_) lines.push_back(record);
    }
    return lines;
  }

  // The last painted first and second line.
  std::pair<std::u16string, std::u16string> LastLines() {
    std::pair<std::u16string, std::u16string> lines;
    // Later records overwrite earlier ones, so this gives what is on the screen now even when the
    // recorder was not cleared. The lines are told apart by their top edge, 0 or 15.
    for (const platform::TextRecord& record : ItemLines()) {
      if (record.box.top == 0) lines.first = record.text;
      if (record.box.top == 15) lines.second = record.text;
    }
    return lines;
  }

  // A program at handset folder `folder` that notes `mark` in the device root's
  // "started.txt" when it runs; executable or not.
  void PlaceProgram(const std::u16string& folder, const std::string& mark, bool executable = true) {
    const std::string host = platform::HostPath(folder.c_str());
    std::filesystem::create_directories(host);
    // The item asks for Softphone.exe, but the file on the host carries no extension.
    const std::string program = host + "/Softphone";
    {
      // The inner block closes the file before the mode is set, so the script is complete and no
      // longer open for writing when it is started.
      std::ofstream out(program);
      // The mark is appended, so a program started twice leaves two lines and fails an exact
      // comparison.
      out << "#!/bin/sh\necho " << mark << " >> \"" << root_.path() << "/started.txt\"\n";
    }
    // Without the execute bit the file exists but cannot be started, which is how the failing
    // start is produced.
    chmod(program.c_str(), executable ? 0755 : 0644);
  }

  std::string Started() {
    // A file that does not exist reads as an empty string, so "not started" needs no separate
    // check.
    std::ifstream in(root_.path() + "/started.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits (real time: the program is another process) for the started mark.
  std::string WaitStarted() {
    // Up to 1000 waits of 10 ms, about ten seconds, then the empty text is returned and the
    // caller's comparison fails.
    for (int i = 0; i < 1000 && Started().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Started();
  }

  platform::testing::TempDeviceRoot root_;
  platform::ManualClock clock_;
  platform::TextRecorder recorder_;
  HWND today_ = nullptr;
  HMODULE module_ = nullptr;
  PFNCUSTOMINITIALIZEITEM initialize_ = nullptr;
  TODAYLISTITEM list_item_{};
  HWND item_ = nullptr;
  UINT status_message_ = 0;
  UINT count_message_ = 0;
};

TEST_F(TobrinTest, ExportsExactlyItsOwnList) {
  const std::optional<std::vector<std::string>> exports =
      platform::testing::DynamicExports(platform::ProgramFolder() + "/Tobrin.so");
  ASSERT_TRUE(exports.has_value());
  // The whole list is compared, so an added name fails as well as a lost one. DllMain is in this
  // table although GetProcAddress does not hand it out, as a later test checks.
  EXPECT_EQ(*exports, (std::vector<std::string>{"DllMain", "InitializeCustomItem",
                                                "PlatformResourceTable", "platform_ordinal_table"}));
}

TEST_F(TobrinTest, TodayHwndIsZeroThenTheWindowThenZero) {
  // A value other than 0 is stored first, so the 0 read after loading must have been written by
  // the module.
  WriteDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd", 0x1234);
  Load();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"), 0u);
  item_ = initialize_(&list_item_, today_);
  ASSERT_NE(item_, nullptr);
  // The registry value has 32 bits, so the handle is narrowed in the same way before comparing.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"),
            static_cast<DWORD>(reinterpret_cast<uintptr_t>(item_)));
  // A child of the Today screen, as wide as the screen and 0 high until laid out.
  EXPECT_EQ(GetParent(item_), today_);
  RECT rect{};
  GetWindowRect(item_, &rect);
  EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(rect.bottom - rect.top, 0);
  WCHAR name[64] = {};
  GetClassNameW(item_, name, 64);
  EXPECT_EQ(std::u16string(name), u"QXSIPSoftphoneTodayClass");
  GetWindowTextW(item_, name, 64);
  EXPECT_EQ(std::u16string(name), u"QXSIPSoftphoneTodayWnd");

  // The orderly way out: window first, then module. The second half of the test frees the module
  // with the window still there.
  DestroyWindow(item_);
  item_ = nullptr;
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"), 0u);

  // Loaded again: the class an earlier load registered is no obstacle.
  Load();
  item_ = initialize_(&list_item_, today_);
  ASSERT_NE(item_, nullptr);
  // Freed while its window lives: the window goes with the module.
  HWND left = item_;
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_FALSE(IsWindow(left));
  item_ = nullptr;
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"), 0u);
}

TEST_F(TobrinTest, LoadingAndUnloadingWithoutTheSharedKeyWriteNothing) {
  // Opens the key without creating it, so looking for it cannot make the test pass or fail by
  // itself.
  auto key_exists = [] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSharedKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  };
  // The test means nothing if the key is already there, so this is checked before the first load.
  ASSERT_FALSE(key_exists());
  Load();
  EXPECT_FALSE(key_exists()) << "loading the item creates no key";
  Unload();
  EXPECT_FALSE(key_exists()) << "nor does unloading it";
  // Publishing a window creates the key.
  Load();
  // Loading and unloading only change a key that exists, while creating a window has a handle to
  // publish and makes the key.
  item_ = initialize_(&list_item_, today_);
  ASSERT_NE(item_, nullptr);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"),
            static_cast<DWORD>(reinterpret_cast<uintptr_t>(item_)));
}

TEST_F(TobrinTest, EveryWindowOfEachInitializeGoesWithTheModule) {
  Load();
  HWND first = initialize_(&list_item_, today_);
  HWND second = initialize_(&list_item_, today_);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  // The newest window is the one published; the first stays alive but is no longer named in the
  // registry.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"),
            static_cast<DWORD>(reinterpret_cast<uintptr_t>(second)));
  // The host closes the newer window: the older one is published again and still
  // takes Softphone's messages.
  DestroyWindow(second);
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"),
            static_cast<DWORD>(reinterpret_cast<uintptr_t>(first)));
  EXPECT_EQ(SendMessageW(first, status_message_, 0, 2), 0);
  HWND third = initialize_(&list_item_, today_);
  ASSERT_NE(third, nullptr);
  // Freed with two windows alive: neither is left for a message to reach.
  FreeLibrary(module_);
  module_ = nullptr;
  // Both handles are dead by now. Posting and sending to them shows that no message still finds
  // its way to a procedure in the freed module.
  for (HWND window : {first, third}) {
    EXPECT_FALSE(IsWindow(window));
    PostMessageW(window, WM_TIMER, 0x4D2, 0);
    SendMessageW(window, WM_PAINT, 0, 0);
  }
  Pump();
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kSharedKey, u"TodayHwnd"), 0u);
}

TEST_F(TobrinTest, TheEntryPointIsNoExportAndTheItemOutlivesAskingForIt) {
  WriteDword(HKEY_CURRENT_USER, kSharedKey, u"PhoneStatus", 2);
  Open();
  // Cleared first, so the error read below can only come from the lookup.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module_, "DllMain"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddressW(module_, u"DllMain"), nullptr);
  recorder_.Clear();
  // No Pump follows: the tick paints while it is being handled, so the lines are recorded when
  // SendMessageW returns. The item still works after the failed lookups.
  SendMessageW(item_, WM_TIMER, 0x4D2, 0);
  EXPECT_EQ(LastLines().first, u"QX Softphone (Online)");
}

TEST_F(TobrinTest, LinkStateAndMissedCallsGiveTheTwoLines) {
  struct Row {
    LPARAM state;
    LPARAM count;
    const char16_t* first;
    const char16_t* second;
  };
  // The rows run in order on one item and each starts from the state the row before left. They
  // cover state 1 with calls waiting, a negative count and the largest int; the last must fit the
  // line uncut.
  const Row rows[] = {
      {0, 0, u"QX Softphone (UnRegister)", u"Halden Corvane Softphone"},
      {2, 0, u"QX Softphone (Online)", u"Halden Corvane Softphone"},
      {2, 3, u"QX Softphone (Online)", u"AbsenceCall : [ 3 ] "},
      {1, 3, u"QX Softphone (UnRegister)", u"Halden Corvane Softphone"},
      {0, 12, u"QX Softphone (UnRegister)", u"Halden Corvane Softphone"},
      {2, 12, u"QX Softphone (Online)", u"AbsenceCall : [ 12 ] "},
      {2, -4, u"QX Softphone (Online)", u"Halden Corvane Softphone"},
      {2, 2147483647, u"QX Softphone (Online)", u"AbsenceCall : [ 2147483647 ] "},
  };
  Open();
  // What the item shows is what it painted last (a row equal to the state before
  // paints nothing).
  for (const Row& row : rows) {
    PostMessageW(item_, status_message_, 0, row.state);
    PostMessageW(item_, count_message_, 0, row.count);
    Pump();
    const auto lines = LastLines();
    EXPECT_EQ(lines.first, row.first) << row.state << " " << row.count;
    EXPECT_EQ(lines.second, row.second) << row.state << " " << row.count;
  }
  // Bold over normal, Tahoma -11, in the Today screen's text colour, from x 30.
  const std::vector<platform::TextRecord> lines = ItemLines();
  ASSERT_GE(lines.size(), 2u);
  for (const platform::TextRecord& line : lines) {
    EXPECT_EQ(line.colour, kTodayText);
    EXPECT_EQ(line.face, u"Tahoma");
    EXPECT_EQ(line.font_height, -11);
    EXPECT_EQ(line.box.left, 30);
  }
}

TEST_F(TobrinTest, StatusOrCountEqualToTheLastDoesNotRepaint) {
  Open();
  // Brings the item to a known state and lets it paint; only what follows the Clear below is
  // judged.
  PostMessageW(item_, status_message_, 0, 2);
  PostMessageW(item_, count_message_, 0, 5);
  Pump();
  recorder_.Clear();
  g_watermarks = 0;
  // Sends the values the item already has. The Pump afterwards would deliver a paint if either
  // message had asked for one.
  EXPECT_EQ(SendMessageW(item_, status_message_, 0, 2), 0);
  EXPECT_EQ(SendMessageW(item_, count_message_, 0, 5), 0);
  Pump();
  EXPECT_TRUE(ItemLines().empty());
  EXPECT_EQ(g_watermarks, 0);
  // A new count repaints, background first.
  EXPECT_EQ(SendMessageW(item_, count_message_, 0, 6), 0);
  Pump();
  EXPECT_GT(g_watermarks, 0);
  EXPECT_EQ(LastLines().second, u"AbsenceCall : [ 6 ] ");
}

TEST_F(TobrinTest, LinkStateIsReadAtLoad) {
  // Has to be written before Open: no status message is sent here, so the Online line can only
  // come from the registry.
  WriteDword(HKEY_CURRENT_USER, kSharedKey, u"PhoneStatus", 2);
  Open();
  EXPECT_EQ(LastLines().first, u"QX Softphone (Online)");
}

TEST_F(TobrinTest, FirstRefreshQueryGivesTheHeightLaterOnesNothing) {
  Load();
  item_ = initialize_(&list_item_, today_);
  ASSERT_NE(item_, nullptr);
  // Zeroed so that the 40 below is known to be the item's answer.
  list_item_.cyp = 0;
  EXPECT_EQ(SendMessageW(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                         reinterpret_cast<WPARAM>(&list_item_), 0),
            TRUE);
  EXPECT_EQ(list_item_.cyp, 40u);
  // Any height but 40 would do: it shows that a later query leaves the caller's structure alone as
  // well as answering FALSE.
  list_item_.cyp = 7;
  EXPECT_EQ(SendMessageW(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                         reinterpret_cast<WPARAM>(&list_item_), 0),
            FALSE);
  EXPECT_EQ(list_item_.cyp, 7u);
  // A query without a structure must be refused, not followed as a pointer.
  EXPECT_EQ(SendMessageW(item_, WM_TODAYCUSTOM_QUERYREFRESHCACHE, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(item_, WM_TODAYCUSTOM_CLEARCACHE,
                         reinterpret_cast<WPARAM>(&list_item_), 0),
            FALSE);
}

// The signal cell on the screen is the strip's cell for the level: every pixel of
// the cell that is not the key colour shows at (205, 7) of the item.
TEST_F(TobrinTest, RssiGivesTheSignalCell) {
  struct Row {
    bool bound;
    bool connected;
    int32_t rssi;
    int level;
  };
  // Each threshold is tested from both sides, such as -96 for level 2 and -95 for level 3. The
  // readings -200, 0 and 12 fall outside the range and give 1, and the last two rows, not
  // connected and not bound, give 0.
  const Row rows[] = {
      {true, true, -96, 2},   {true, true, -95, 3},  {true, true, -86, 3},
      {true, true, -85, 4},   {true, true, -76, 4},  {true, true, -75, 5},
      {true, true, -66, 5},   {true, true, -65, 6},  {true, true, -56, 6},
      {true, true, -55, 7},   {true, true, -1, 7},   {true, true, -200, 1},
      {true, true, -199, 2},  {true, true, 0, 1},    {true, true, 12, 1},
      {true, false, -60, 0},  {false, true, -60, 0},
  };
  Open();
  HBITMAP strip = LoadBitmapW(module_, MAKEINTRESOURCE(106));
  ASSERT_NE(strip, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(strip, sizeof(info), &info), 0);
  // 240 by 15 is eight cells of 30 by 15, one for each level from 0 to 7.
  EXPECT_EQ(info.bmWidth, 240);
  EXPECT_EQ(info.bmHeight, 15);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(memory, strip);
  for (const Row& row : rows) {
    // Changes the driver under the open item; the new reading shows only after the next tick.
    platform::devices::SimulateWlan(
        {row.bound ? u"WLAN1" : u"", row.connected, row.rssi, "Office", -1});
    // The 3 s tick reads the driver and paints.
    clock_.Advance(3000);
    Pump();
    int compared = 0;
    for (int y = 0; y < 15; ++y) {
      for (int x = 0; x < 30; ++x) {
        // The expected pixel comes from the strip itself: level 5 starts at x 150. On the screen
        // the cell's corner is at x 205 and y 37, the item's top of 30 plus 7.
        const COLORREF cell = GetPixel(memory, row.level * 30 + x, y);
        if (cell == RGB(0, 255, 0)) {
          EXPECT_EQ(platform::GetScreenPixel(205 + x, kItemTop + 7 + y), kWatermark)
              << row.rssi << " at " << x << "," << y;
          continue;
        }
        // Counts the pixels really compared, so a cell made up of the key colour alone cannot
        // pass.
        ++compared;
        ASSERT_EQ(platform::GetScreenPixel(205 + x, kItemTop + 7 + y), cell)
            << row.rssi << " at " << x << "," << y;
      }
    }
    EXPECT_GT(compared, 20) << row.rssi;
  }
  // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
  SelectObject(memory, previous);
  DeleteDC(memory);
  DeleteObject(strip);
}

TEST_F(TobrinTest, IconIsDrawnAtTwoZeroOverTheWatermark) {
  Open();
  // Row 1 of the icon is "...kkkkkkkkkk...", row 2 "..kwwwwwwwwwwk..".
  EXPECT_EQ(platform::GetScreenPixel(2 + 3, kItemTop + 1), RGB(0, 0, 0));
  // Screen x is 2 plus the column in the icon, counted from 0: column 5 of row 2 is a "w", and
  // column 2 of the same row is its first "k".
  EXPECT_EQ(platform::GetScreenPixel(2 + 5, kItemTop + 2), RGB(255, 255, 255));
  EXPECT_EQ(platform::GetScreenPixel(2 + 2, kItemTop + 2), RGB(0, 0, 0));
  // Its transparent corner shows the Today screen's watermark, not black.
  EXPECT_EQ(platform::GetScreenPixel(2, kItemTop), kWatermark);
}

// Works out the address from the adapters of the machine running the test, by the same rule as the
// item, so no address is fixed in the tests. A machine without a usable adapter expects empty
// brackets.
std::u16string ExpectedLocalAddress() {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return {};
  std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
  ULONG capacity = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_INFO));
  if (GetAdaptersInfo(buffer.data(), &capacity) != ERROR_SUCCESS) return {};
  std::u16string answer;
  for (const IP_ADAPTER_INFO* adapter = buffer.data(); adapter != nullptr; adapter = adapter->Next) {
    bool zero = true;
    // An address length above 8 is cut, as Address holds no more bytes than that.
    for (UINT i = 0; i < adapter->AddressLength && i < 8; ++i) zero = zero && adapter->Address[i] == 0;
    const char* text = adapter->IpAddressList.IpAddress.String;
    if (!zero && text[0] > '0') answer = platform::AnsiToWide(text);
  }
  return answer;
}

TEST_F(TobrinTest, TapOnTheBarsShowsTheWlanBoxElsewhereStartsSoftphone) {
  PlaceProgram(u"\\Apps\\Phone", "started");
  WriteText(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallDir", u"\\Apps\\Phone");
  platform::devices::SimulateWlan({u"WLAN1", true, -67, "Office", -1});
  Open();
  const std::u16string box_text = u"SSID:\n[Office]\n\nLocal IPAddress:\n[" +
                                  ExpectedLocalAddress() + u"]\n\nWLAN Status:[-67]";
  struct Row {
    int x;
    int y;
    bool box;
  };
  // The bars take x 200 to 232 and y 2 to 34, edges included. The first two rows are opposite
  // corners, the next four lie one pixel outside each side, and one more is far away.
  const Row rows[] = {{200, 2, true},  {232, 34, true}, {216, 20, true}, {233, 10, false},
                      {199, 10, false}, {210, 35, false}, {210, 1, false}, {40, 20, false}};
  for (const Row& row : rows) {
    // The mark of an earlier row would otherwise make this one look started.
    std::filesystem::remove(root_.path() + "/started.txt");
    // Set up before the tap so that the box is recorded instead of waiting for a person, and made
    // anew for each row so that the count starts at 0.
    platform::MessageBoxScript boxes;
    Tap(row.x, row.y);
    const std::vector<platform::MessageBoxRecord> asked = boxes.Asked();
    if (row.box) {
      ASSERT_EQ(asked.size(), 1u) << row.x << "," << row.y;
      EXPECT_EQ(asked[0].caption, u"WLAN status");
      EXPECT_EQ(asked[0].text, box_text);
      EXPECT_EQ(asked[0].flags, MB_ICONINFORMATION);
      EXPECT_TRUE(Started().empty());
    } else {
      EXPECT_TRUE(asked.empty()) << row.x << "," << row.y;
      // The program is a process of its own, so its mark may come well after Tap has returned.
      EXPECT_EQ(WaitStarted(), "started\n") << row.x << "," << row.y;
    }
  }
}

// As a person meets it: the Today screen and its item on a thread of their own, a
// stylus tap on the bars through the display's input path; the real box shows every
// line of its text whole inside it, above its button, and the button closes it.
TEST_F(TobrinTest, ATapOnTheBarsShowsTheWlanBoxWholeOnTheScreen) {
  platform::devices::SimulateWlan({u"WLAN1", true, -67, "Office", -1});
  // The fixture's screen covers the same area and would otherwise compete with the second one for
  // the tap.
  ShowWindow(today_, SW_HIDE);
  std::atomic<HWND> item{nullptr};
  std::atomic<DWORD> host_thread{0};
  // A window's messages go to the thread that created it, so creating, pumping and destroying all
  // happen inside this thread.
  std::thread host([&] {
    HWND screen = CreateWindowExW(0, u"TestTodayScreen", u"Today", WS_POPUP | WS_VISIBLE, 0, 0,
                                  platform::kScreenWidth, platform::kScreenHeight, nullptr, nullptr,
                                  nullptr, nullptr);
    HMODULE module = LoadLibrary(u"Tobrin.dll");
    auto initialize = reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(GetProcAddress(
        module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kInitializeCustomItemOrdinal))));
    TODAYLISTITEM list_item{};
    HWND made = initialize != nullptr ? initialize(&list_item, screen) : nullptr;
    if (made != nullptr) {
      SendMessageW(made, WM_TODAYCUSTOM_QUERYREFRESHCACHE, reinterpret_cast<WPARAM>(&list_item), 0);
      MoveWindow(made, 0, kItemTop, platform::kScreenWidth, static_cast<int>(list_item.cyp), TRUE);
    }
    host_thread = GetCurrentThreadId();
    item = made;
    MSG message;
    // WM_QUIT gives 0 and an error gives -1; testing for more than 0 ends the loop on both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The same order as in the fixture: the item, then the module with its procedure, then the
    // parent screen.
    if (made != nullptr) DestroyWindow(made);
    if (module != nullptr) FreeLibrary(module);
    DestroyWindow(screen);
  });
  while (host_thread.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const HWND item_window = item.load();
  if (item_window != nullptr) {
    platform::window::FlushWindow(item_window);
    platform::TextRecorder recorder;
    // These are screen coordinates: y 46 is 16 inside the item, so the tap falls on the bars. The
    // returned window shows that the item was the one hit.
    EXPECT_EQ(platform::window::Tap(POINT{216, kItemTop + 16}), item_window);
    const HWND box = platform::window::WaitForWindow(u"WLAN status", nullptr, 20000);
    EXPECT_NE(box, nullptr);
    if (box != nullptr) {
      platform::window::FlushWindow(box);
      RECT frame{};
      GetWindowRect(box, &frame);
      EXPECT_LE(frame.bottom, platform::kScreenHeight);
      HWND button = nullptr;
      EnumChildWindows(
          box,
          [](HWND child, LPARAM found) {
            WCHAR name[16] = {};
            GetClassNameW(child, name, 16);
            // The class name is accepted in both spellings, since this comparison minds upper and
            // lower case.
            if (std::u16string(name) == u"BUTTON" || std::u16string(name) == u"Button") {
              *reinterpret_cast<HWND*>(found) = child;
              // FALSE ends the enumeration, so the first button found is kept.
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&button));
      ASSERT_NE(button, nullptr);
      RECT button_rect{};
      GetWindowRect(button, &button_rect);
      // Each line drawn in the box, whole, inside its frame and above the button.
      auto shown_whole = [&](const std::u16string& line) {
        for (const platform::TextRecord& record : recorder.Records()) {
          // Text may be drawn by the box or by a control inside it, so children count too. The
          // line must match exactly, which rules out one that was broken in two.
          if (record.text != line || (record.hwnd != box && !IsChild(box, record.hwnd))) continue;
          POINT top_left{record.box.left, record.box.top};
          POINT bottom_right{record.box.right, record.box.bottom};
          // Records are in the coordinates of their own window, while the frame and the button are
          // in screen coordinates, so both corners are converted first.
          ClientToScreen(record.hwnd, &top_left);
          ClientToScreen(record.hwnd, &bottom_right);
          // A line is cut if it reaches past the clip rectangle on any side; a clip that leaves
          // the whole line visible does not count.
          const bool cut = record.clipped && (record.box.left < record.clip_rect.left ||
                                              record.box.right > record.clip_rect.right ||
                                              record.box.top < record.clip_rect.top ||
                                              record.box.bottom > record.clip_rect.bottom);
          if (!cut && top_left.x >= frame.left && bottom_right.x <= frame.right &&
              top_left.y >= frame.top && bottom_right.y <= button_rect.top) {
            return true;
          }
        }
        return false;
      };
      for (const std::u16string& line :
           {std::u16string(u"SSID:"), std::u16string(u"[Office]"), std::u16string(u"Local IPAddress:"),
            u"[" + ExpectedLocalAddress() + u"]", std::u16string(u"WLAN Status:[-67]")}) {
        EXPECT_TRUE(shown_whole(line)) << platform::ToUtf8(line);
      }
      // The middle of the button, found from its real rectangle, so the test does not depend on
      // the layout of the box.
      platform::window::Tap(POINT{(button_rect.left + button_rect.right) / 2,
                                  (button_rect.top + button_rect.bottom) / 2});
      EXPECT_TRUE(platform::window::WaitForWindowGone(box, 20000));
    }
  }
  // Ends the message loop of the other thread, which then destroys its windows; join waits for
  // that.
  PostThreadMessageW(host_thread.load(), WM_QUIT, 0, 0);
  host.join();
  // Checked after the join, because a fatal assertion returns at once and a thread that is still
  // joinable would end the whole process.
  ASSERT_NE(item_window, nullptr);
}

TEST_F(TobrinTest, WlanBoxWithoutAdapterShowsNoReading) {
  // An empty adapter name means nothing is bound. The -67 and the SSID are still set, so the box
  // shows that neither is used.
  platform::devices::SimulateWlan({u"", true, -67, "Office", -1});
  Open();
  platform::MessageBoxScript boxes;
  Tap(210, 10);
  ASSERT_EQ(boxes.Asked().size(), 1u);
  const std::u16string text = boxes.Asked()[0].text;
  // Only the first 10 and the last 17 characters are compared; the address between them depends on
  // the machine.
  EXPECT_EQ(text.substr(0, 10), u"SSID:\n[]\n\n");
  EXPECT_EQ(text.substr(text.size() - 17), u"WLAN Status:[999]");
}

// A driver whose SSID record claims more bytes than it may hold: at most 32 are
// shown, and a shorter claim cuts the name.
TEST_F(TobrinTest, LyingSsidLengthShowsAtMost32Bytes) {
  struct Row {
    std::string ssid;
    int64_t reported;
    std::u16string shown;
  };
  // The first two rows claim too much, by far and by one byte, and stop at 32. A claim of 6
  // shortens "OfficeNetwork" to "Office", and a claim of 0 leaves the brackets empty.
  const Row rows[] = {
      {std::string(40, 'S'), 500, std::u16string(32, u'S')},
      {std::string(32, 'T'), 33, std::u16string(32, u'T')},
      {"OfficeNetwork", 6, u"Office"},
      {"Office", 0, u""},
  };
  Open();
  for (const Row& row : rows) {
    platform::devices::SimulateWlan({u"WLAN1", true, -67, row.ssid, row.reported});
    platform::MessageBoxScript boxes;
    Tap(210, 10);
    ASSERT_EQ(boxes.Asked().size(), 1u);
    // Compares the 7 characters up to the bracket, the name and the closing bracket. The last one
    // matters: without it a name that is too long would still match.
    EXPECT_EQ(boxes.Asked()[0].text.substr(0, 7 + row.shown.size() + 1),
              u"SSID:\n[" + row.shown + u"]")
        << row.ssid;
  }
}

TEST_F(TobrinTest, StartPaths) {
  struct Row {
    const char* what;
    bool key;
    bool value;
    std::u16string install_dir;
    const char* started;  // the mark of the program that ran, or null for the box
  };
  // 251 characters take 504 bytes with the terminator, so the value is read whole. With the
  // program name the path has 265 characters, which MAX_PATH does not allow.
  const std::u16string long_folder = u"\\" + std::u16string(250, u'd');
  // 271 characters take 544 bytes with the terminator, so the read itself reports more data than
  // the 520 bytes hold. The result must be the box and not the default folder.
  const std::u16string overlong_value = u"\\" + std::u16string(270, u'e');
  const Row rows[] = {
      {"InstallDir set", true, true, u"\\Apps\\Phone", "apps"},
      {"key missing", false, false, u"", "default"},
      {"value missing", true, false, u"", "default"},
      {"value empty", true, true, u"", "default"},
      {"program cannot run", true, true, u"\\Apps\\Broken", nullptr},
      {"path too long", true, true, long_folder, nullptr},
      {"value longer than 520 bytes", true, true, overlong_value, nullptr},
  };
  // Each folder's program leaves its own mark, so a row can tell which one ran and not merely that
  // something did.
  PlaceProgram(u"\\Apps\\Phone", "apps");
  PlaceProgram(kDefaultFolder, "default");
  PlaceProgram(u"\\Apps\\Broken", "broken", false);
  Open();
  for (const Row& row : rows) {
    // Every row starts without the key, so a value from the row before cannot be taken for this
    // one's.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstallKey);
    if (row.key) {
      if (row.value) {
        WriteText(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallDir", row.install_dir);
      } else {
        WriteBytes(HKEY_LOCAL_MACHINE, kInstallKey, nullptr, REG_SZ, nullptr, 0);
      }
    }
    std::filesystem::remove(root_.path() + "/started.txt");
    platform::MessageBoxScript boxes;
    Tap(40, 20);
    if (row.started != nullptr) {
      EXPECT_TRUE(boxes.Asked().empty()) << row.what;
      EXPECT_EQ(WaitStarted(), std::string(row.started) + "\n") << row.what;
    } else {
      ASSERT_EQ(boxes.Asked().size(), 1u) << row.what;
      EXPECT_EQ(boxes.Asked()[0].text, u"Failed CreateProcess Softphone.");
      EXPECT_EQ(boxes.Asked()[0].caption, u"Corvane Softphone");
      EXPECT_EQ(boxes.Asked()[0].flags, MB_ICONINFORMATION);
      // There is no event to wait for when nothing should happen; the pause gives a program
      // started by mistake time to leave its mark.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_TRUE(Started().empty()) << row.what;
    }
  }
}

// A value of exactly 520 bytes with no terminator is not a folder the path can
// hold: the start fails instead of reading past it.
TEST_F(TobrinTest, UnterminatedInstallDirIsAFailedStart) {
  // A program that would run is put in the default folder, so falling back to it would leave a
  // mark and fail the test.
  PlaceProgram(kDefaultFolder, "default");
  // 260 characters are exactly 520 bytes, so the query succeeds and the value ends with no NUL.
  // All 260 are taken, and with the 14 of the program name the path is too long to start.
  const std::u16string folder(260, u'f');
  // The size is given without the terminator that std::u16string keeps behind its characters;
  // WriteText would have stored it.
  WriteBytes(HKEY_LOCAL_MACHINE, kInstallKey, u"InstallDir", REG_SZ, folder.data(),
             static_cast<DWORD>(folder.size() * sizeof(char16_t)));
  Open();
  platform::MessageBoxScript boxes;
  Tap(40, 20);
  ASSERT_EQ(boxes.Asked().size(), 1u);
  EXPECT_EQ(boxes.Asked()[0].text, u"Failed CreateProcess Softphone.");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(Started().empty());
}

}  // namespace
