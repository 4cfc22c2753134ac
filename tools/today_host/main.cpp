// today_host: the Today screen for the Today item Tobrin.
//
//   today_host [--install] [--run]
//
// It opens a full-screen window ("Today" title, a background it also hands the item
// as watermark), loads "Tobrin.dll", binds ordinal 240 and calls it with a list item
// and its window, sends the refresh query every 2 s and lays the item out at the
// height the item reports, and on quit destroys the item's window and frees the
// module.
//
// --install  first writes "InstallDir" (HKEY_LOCAL_MACHINE "SOFTWARE\Apps\Halden
//            Corvane Softphone") as the handset path of this program's folder,
//            where the softphone lies, as the softphone's install does.
// --run      for people: takes no commands; runs until SIGTERM or SIGINT (on a
//            desktop, SOFTPHONE_DISPLAY=1, the screen opens in a window and the mouse
//            taps the item).
//
// Without --run it reads commands on stdin, one a line, and answers each with one
// line on stdout (message boxes are then answered with their default button and
// kept for "boxes"):
//   lines                 the item's two lines as last painted: "lines <1>|<2>"
//   tap <x> <y>           a stylus tap at a screen point: "tapped <0|1>" (1 when it
//                         landed on the item)
//   refresh               the refresh query: "refresh <answer> <height>"
//   hwnd                  the registry's "TodayHwnd": "hwnd <value>"
//   boxes                 "box <flags hex>\t<caption>\t<text>" lines (line feeds in
//                         the text as "\n"), then "boxes end"
//   wait <ms>             handles messages for that long: "waited"
//   png <host path>       the screen as PNG: "png ok" or "png failed"
//   quit                  "bye", then the host ends (also at the end of stdin)
// The first line it writes is "ready <item window>" (not with --run) or
// "failed <reason>".
// Exit codes: 0 normal end, 1 bad arguments, 2 no module, 3 no ordinal 240, 4 the
// item made no window.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/registry/registry.h"
#include "platform/shell/today.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

namespace {

constexpr char16_t kHostClass[] = u"TodayHostClass";
constexpr int kTitleHeight = 26;
constexpr int kItemTop = 30;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshPeriodMs = 2000;
constexpr COLORREF kTitleColour = RGB(0, 40, 120);
constexpr COLORREF kTextColour = RGB(0, 0, 0);

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

struct Host {
  HWND window = nullptr;
  HWND item_window = nullptr;
  TODAYLISTITEM item{};
  HFONT title_font = nullptr;
};

Host g_host;

// The background at screen row y: white at the top, fading to light blue.
COLORREF BackgroundAt(int y) {
  const int step = y * 60 / platform::kScreenHeight;
  return RGB(255 - step, 255 - step / 2, 255);
}

// Fills rect (in window's client coordinates) with the background, for a window
// whose client origin lies at screen row origin_y.
void DrawBackground(HDC hdc, const RECT& rect, int origin_y) {
  for (int y = rect.top; y < rect.bottom; ++y) {
    HBRUSH brush = CreateSolidBrush(BackgroundAt(origin_y + y));
    RECT row{rect.left, y, rect.right, y + 1};
    FillRect(hdc, &row, brush);
    DeleteObject(brush);
  }
}

void PaintHost(HDC hdc) {
  RECT all{0, 0, platform::kScreenWidth, platform::kScreenHeight};
  DrawBackground(hdc, all, 0);
  RECT title{0, 0, platform::kScreenWidth, kTitleHeight};
  HBRUSH brush = CreateSolidBrush(kTitleColour);
  FillRect(hdc, &title, brush);
  DeleteObject(brush);
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, RGB(255, 255, 255));
  HGDIOBJ previous = SelectObject(hdc, g_host.title_font);
  RECT text{6, 0, platform::kScreenWidth, kTitleHeight};
  DrawTextW(hdc, u"Today", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (previous != nullptr) SelectObject(hdc, previous);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(160, 170, 200));
  HGDIOBJ old_pen = SelectObject(hdc, pen);
  const int line_y = kItemTop + static_cast<int>(g_host.item.cyp) + 1;
  MoveToEx(hdc, 4, line_y, nullptr);
  LineTo(hdc, platform::kScreenWidth - 4, line_y);
  SelectObject(hdc, old_pen);
  DeleteObject(pen);
}

// The refresh query; a changed item is laid out again at its height.
LRESULT Refresh() {
  if (g_host.item_window == nullptr) return 0;
  const LRESULT changed = SendMessageW(g_host.item_window, WM_TODAYCUSTOM_QUERYREFRESHCACHE,
                                       reinterpret_cast<WPARAM>(&g_host.item), 0);
  if (changed != 0) {
    MoveWindow(g_host.item_window, 0, kItemTop, platform::kScreenWidth,
               static_cast<int>(g_host.item.cyp), TRUE);
    InvalidateRect(g_host.window, nullptr, TRUE);
    InvalidateRect(g_host.item_window, nullptr, TRUE);
  }
  return changed;
}

LRESULT HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TODAYM_GETCOLOR:
      return wparam == TODAYCOLOR_TEXT ? kTextColour : RGB(0, 0, 0);
    case TODAYM_DRAWWATERMARK: {
      const auto* info = reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lparam);
      if (info == nullptr || info->hdc == nullptr) return FALSE;
      POINT origin{0, 0};
      ClientToScreen(info->hwnd, &origin);
      DrawBackground(info->hdc, info->rc, origin.y);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC hdc = BeginPaint(hwnd, &paint);
      if (hdc != nullptr) PaintHost(hdc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_TIMER:
      if (wparam == kRefreshTimer) Refresh();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void PumpFor(int ms) {
  const DWORD start = GetTickCount();
  do {
    Pump();
    usleep(5000);
  } while (static_cast<int>(GetTickCount() - start) < ms);
}

void Say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool WriteInstallDir() {
  const std::u16string folder = platform::HandsetPath(platform::ProgramFolder());
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Halden Corvane Softphone", 0, nullptr,
                      0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result =
      RegSetValueExW(key, u"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

std::string Lines(const platform::TextRecorder& recorder) {
  std::u16string first;
  std::u16string second;
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.hwnd != g_host.item_window) continue;
    if (record.box.top == 0) first = record.text;
    if (record.box.top == 15) second = record.text;
  }
  return "lines " + platform::ToUtf8(first) + "|" + platform::ToUtf8(second);
}

std::string Escaped(const std::u16string& text) {
  std::string out;
  for (char c : platform::ToUtf8(text)) {
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One command; false when it asks to quit.
bool Execute(const std::string& line, const platform::TextRecorder& recorder,
             const platform::MessageBoxScript& boxes) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command.empty()) return true;
  if (command == "quit") {
    Say("bye");
    return false;
  }
  Pump();
  if (command == "lines") {
    Say(Lines(recorder));
  } else if (command == "tap") {
    int x = -1;
    int y = -1;
    in >> x >> y;
    POINT point{x, y};
    HWND target = WindowFromPoint(point);
    const bool on_item = target != nullptr && target == g_host.item_window;
    if (on_item) {
      ScreenToClient(target, &point);
      const LPARAM position = MAKELPARAM(point.x, point.y);
      PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, position);
      PostMessageW(target, WM_LBUTTONUP, 0, position);
      Pump();
    }
    Say(on_item ? "tapped 1" : "tapped 0");
  } else if (command == "refresh") {
    const LRESULT answer = Refresh();
    Pump();
    Say("refresh " + std::to_string(answer) + " " + std::to_string(g_host.item.cyp));
  } else if (command == "hwnd") {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Halden Digital\\CORVANE\\Shared", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
      RegQueryValueExW(key, u"TodayHwnd", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
      RegCloseKey(key);
    }
    Say("hwnd " + std::to_string(value));
  } else if (command == "boxes") {
    for (const platform::MessageBoxRecord& box : boxes.Asked()) {
      char flags[16];
      std::snprintf(flags, sizeof(flags), "%x", box.flags);
      Say(std::string("box ") + flags + "\t" + Escaped(box.caption) + "\t" + Escaped(box.text));
    }
    Say("boxes end");
  } else if (command == "wait") {
    int ms = 0;
    in >> ms;
    if (ms > 0 && ms <= 60000) PumpFor(ms);
    Say("waited");
  } else if (command == "png") {
    std::string path;
    in >> path;
    Pump();
    Say(!path.empty() && platform::SaveScreenPng(path) ? "png ok" : "png failed");
  } else {
    Say("unknown " + command);
  }
  return true;
}

// Commands from stdin until "quit", the end of stdin or a signal.
void ReadCommands(const platform::TextRecorder& recorder, const platform::MessageBoxScript& boxes) {
  std::string pending;
  for (;;) {
    if (g_stop != 0) return;
    Pump();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 10) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
    if (got <= 0) return;
    pending.append(buffer, static_cast<size_t>(got));
    // Lines are bounded: a line longer than 4096 bytes is dropped.
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!Execute(line, recorder, boxes)) return;
    }
    if (pending.size() > 4096) pending.clear();
  }
}

int Run(bool run_for_people) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = HostProc;
  window_class.lpszClassName = kHostClass;
  RegisterClassW(&window_class);
  g_host.window = CreateWindowExW(0, kHostClass, u"Today", WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, nullptr, nullptr);
  LOGFONTW font{};
  font.lfHeight = -14;
  font.lfWeight = FW_BOLD;
  std::char_traits<char16_t>::copy(font.lfFaceName, u"Tahoma", 7);
  g_host.title_font = CreateFontIndirectW(&font);

  HMODULE module = LoadLibrary(u"Tobrin.dll");
  if (module == nullptr) {
    Say("failed module");
    return 2;
  }
  auto initialize = reinterpret_cast<PFNCUSTOMINITIALIZEITEM>(GetProcAddress(
      module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kInitializeCustomItemOrdinal))));
  if (initialize == nullptr) {
    FreeLibrary(module);
    Say("failed ordinal");
    return 3;
  }
  std::char_traits<char16_t>::copy(g_host.item.szName, u"Corvane Softphone", 18);
  g_host.item.tlit = tlitCustom;
  g_host.item.fEnabled = TRUE;
  g_host.item.hinstDLL = module;
  const std::u16string path = platform::HandsetPath(platform::ModuleHostPath(module));
  const size_t chars = std::min(path.size(), static_cast<size_t>(kTodayItemPathChars - 1));
  std::char_traits<char16_t>::copy(g_host.item.szDLLPath, path.c_str(), chars);
  g_host.item_window = initialize(&g_host.item, g_host.window);
  g_host.item.hwndCustom = g_host.item_window;
  if (g_host.item_window == nullptr) {
    FreeLibrary(module);
    Say("failed window");
    return 4;
  }
  Refresh();
  SetTimer(g_host.window, kRefreshTimer, kRefreshPeriodMs, nullptr);
  InvalidateRect(g_host.window, nullptr, TRUE);
  Pump();
  // The ready line answers a program driving the host; a person's terminal gets none.
  if (!run_for_people) Say("ready " + std::to_string(reinterpret_cast<uintptr_t>(g_host.item_window)));

  if (run_for_people) {
    platform::display::ShowIfRequested();
    while (g_stop == 0) {
      Pump();
      usleep(10000);
    }
    platform::display::StopDisplay();
  } else {
    platform::TextRecorder recorder;
    platform::MessageBoxScript boxes;
    // The item painted before the recorder lived: paint it again for "lines".
    InvalidateRect(g_host.item_window, nullptr, TRUE);
    ReadCommands(recorder, boxes);
  }

  KillTimer(g_host.window, kRefreshTimer);
  DestroyWindow(g_host.item_window);
  g_host.item_window = nullptr;
  FreeLibrary(module);
  DestroyWindow(g_host.window);
  if (g_host.title_font != nullptr) DeleteObject(g_host.title_font);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool install = false;
  bool run_for_people = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--install") {
      install = true;
    } else if (argument == "--run") {
      run_for_people = true;
    } else {
      std::fprintf(stderr, "usage: today_host [--install] [--run]\n");
      return 1;
    }
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  if (install && !WriteInstallDir()) std::fprintf(stderr, "today_host: InstallDir not written\n");
  return Run(run_for_people);
}
