// CTodayItem: the window, its message table and the Today screen's defaults.
#include "shell/tobrin/today_item.h"

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/registry/registry.h"
#include "platform/resource/resource.h"
#include "platform/window/window_api.h"
#include "shell/tobrin/tobrin.h"

namespace {

// Runs the window of a Today-screen item. Create registers the class, makes a child window under
// the host's, publishes its handle in the shared registry key and starts a timer. Messages then
// reach TodayWndProc, which keeps the link state and missed-call count, draws the icon and content
// over the host's background, and hands other events to On... hooks with mostly empty defaults.
// windows_ lists the windows made, and Forget moves hwnd_ and the published handle to a remaining
// one when the current window goes.
constexpr char16_t kFontFace[] = u"Tahoma";
// Negative, so GDI takes it as the character height without internal leading, not the cell height.
constexpr LONG kFontHeight = -11;

// A stylus position from a message's long parameter (signed client coordinates).
POINT PointFromLparam(LPARAM lparam) {
  // The casts to SHORT keep the sign, which matters for points left of or above the window:
  // 0xFFFE0005 gives x = 5, y = -2.
  const auto value = static_cast<DWORD>(lparam);
  return POINT{static_cast<SHORT>(value & 0xFFFF), static_cast<SHORT>((value >> 16) & 0xFFFF)};
}

HFONT MakeFont(const LOGFONTW& base, LONG weight) {
  LOGFONTW font = base;
  font.lfHeight = kFontHeight;
  font.lfWeight = weight;
  // std::size counts the terminating null, so seven characters are copied and no tail of the base
  // font's name is left.
  std::char_traits<char16_t>::copy(font.lfFaceName, kFontFace, std::size(kFontFace));
  return CreateFontIndirectW(&font);
}

}  // namespace

CTodayItem::CTodayItem(HINSTANCE module, LPCWSTR class_name, LPCWSTR window_name)
    : module_(module), class_name_(class_name), window_name_(window_name) {}

CTodayItem::~CTodayItem() {
  if (normal_font_ != nullptr) DeleteObject(normal_font_);
  if (bold_font_ != nullptr) DeleteObject(bold_font_);
  if (icon_ != nullptr) DestroyIcon(icon_);
}

// Writes a window handle as TodayHwnd. kCreate makes the key if it is absent; kLeave only opens an
// existing one, so a missing key stays missing. Registry failures are silent, so callers cannot
// tell whether the value was stored.
void CTodayItem::PublishWindow(DWORD value, MissingKey missing) {
  HKEY key = nullptr;
  const LONG opened =
      missing == MissingKey::kCreate
          ? RegCreateKeyExW(HKEY_CURRENT_USER, tobrin::kSharedKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr)
          : RegOpenKeyExW(HKEY_CURRENT_USER, tobrin::kSharedKey, 0, KEY_WRITE, &key);
  if (opened != ERROR_SUCCESS) return;
  // REG_DWORD data is stored low byte first: 0x00010203 becomes 03 02 01 00.
  BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                   static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  RegSetValueExW(key, tobrin::kTodayHwndValue, 0, REG_DWORD, bytes, sizeof(bytes));
  RegCloseKey(key);
}

void CTodayItem::UnregisterItemClass() { UnregisterClassW(class_name_, module_); }

// Replaces the icon, freeing the old one first. If loading fails, icon_ is null and DrawTodayIcon
// draws nothing.
void CTodayItem::SetIcon(UINT id, int x, int y) {
  if (icon_ != nullptr) DestroyIcon(icon_);
  icon_ = static_cast<HICON>(
      LoadImageW(module_, MAKEINTRESOURCE(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
  icon_x_ = x;
  icon_y_ = y;
}

HWND CTodayItem::Create(HWND parent) {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = TodayItemWndProc;
  window_class.hInstance = module_;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
  window_class.lpszClassName = class_name_;
  // A class left registered by an earlier Create is reused, so that error does not count as
  // failure.
  if (RegisterClassW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }
  // Set before the window exists, because erasing the background already sends messages to the
  // parent.
  parent_ = parent;
  // The window starts with no height; the host learns the height from the first refresh query's
  // cyp.
  HWND hwnd = CreateWindowExW(0, class_name_, window_name_, WS_CHILD | WS_VISIBLE, 0, 0,
                              GetSystemMetrics(SM_CXSCREEN), 0, parent, nullptr, module_, nullptr);
  if (hwnd == nullptr) return nullptr;
  hwnd_ = hwnd;
  windows_.push_back(hwnd);
  first_refresh_ = true;
  PublishWindow(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd)), MissingKey::kCreate);
  status_message_ = RegisterWindowMessageW(tobrin::kStatusMessage);
  count_message_ = RegisterWindowMessageW(tobrin::kCountMessage);
  // The text colour and fonts must be ready before the first drawing below.
  GetTodayDefaults();
  SetTimer(hwnd, tobrin::kTimerId, tobrin::kTimerPeriodMs, nullptr);
  // Runs the timer's work at once, so the item is updated and drawn without waiting 3000 ms for
  // the first tick.
  TodayWndProc(hwnd, WM_TIMER, tobrin::kTimerId, 0);
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
  return hwnd;
}

LRESULT CTodayItem::TodayWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The two registered messages are not constants, so they come first.
  if (message != 0 && message == status_message_) {
    if (static_cast<int>(lparam) != link_state_) {
      link_state_ = static_cast<int>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  }
  if (message != 0 && message == count_message_) {
    if (static_cast<int>(lparam) != missed_calls_) {
      missed_calls_ = static_cast<int>(lparam);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      hwnd_ = hwnd;
      // A result of -1 makes CreateWindowExW fail, and Create then returns null.
      if (OnCreate(hwnd) == -1) return -1;
      return DefaultProc(hwnd, message, wparam, lparam);
    case WM_DESTROY:
      // The hook runs before Forget, while hwnd_ has not yet moved on to another window.
      OnDestroy();
      Forget(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC hdc = BeginPaint(hwnd, &paint);
      if (hdc != nullptr) {
        DrawTodayIcon(hdc);
        OnPaint(hdc);
      }
      EndPaint(hwnd, &paint);
      return DefaultProc(hwnd, message, wparam, lparam);
    }
    case WM_ERASEBKGND: {
      OnEraseBackground(reinterpret_cast<HDC>(wparam));
      PAINTSTRUCT paint{};
      HDC hdc = BeginPaint(hwnd, &paint);
      if (hdc != nullptr) {
        DrawTodayIcon(hdc);
        OnPaint(hdc);
      }
      EndPaint(hwnd, &paint);
      // Nonzero tells the system that the background has been erased.
      return 1;
    }
    case WM_TIMER: {
      // The hook comes first so that whatever it updates shows in the drawing that follows. That
      // drawing goes straight to the window without invalidating it, so the background is redrawn
      // first to cover the old content.
      OnTodayTimer(static_cast<UINT_PTR>(wparam));
      HDC hdc = GetDC(hwnd);
      if (hdc != nullptr) {
        OnEraseBackground(hdc);
        DrawTodayIcon(hdc);
        OnPaint(hdc);
        ReleaseDC(hwnd, hdc);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<UINT>(wparam), PointFromLparam(lparam));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(static_cast<UINT>(wparam), PointFromLparam(lparam));
      return 0;
    case WM_SETTINGCHANGE:
      OnSettingChange(static_cast<UINT>(wparam), reinterpret_cast<LPCWSTR>(lparam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(static_cast<UINT>(wparam), lparam);
    case WM_TODAYCUSTOM_CLEARCACHE:
      return OnClearCache(reinterpret_cast<TODAYLISTITEM*>(wparam));
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE: {
      auto* item = reinterpret_cast<TODAYLISTITEM*>(wparam);
      // Only the first query after Create answers TRUE and sets cyp to 40; later ones answer FALSE
      // until Create sets first_refresh_ again. The answer is taken before the flag is cleared, so
      // the hook and the host get the same value.
      const BOOL changed = first_refresh_ ? TRUE : FALSE;
      if (first_refresh_) {
        height_ = tobrin::kItemHeight;
        if (item != nullptr) item->cyp = static_cast<DWORD>(height_);
        first_refresh_ = false;
      }
      OnQueryRefreshCache(item, changed);
      return changed;
    }
    default:
      return DefaultProc(hwnd, message, wparam, lparam);
  }
}

void CTodayItem::DestroyItemWindows() {
  // Each destruction forgets its window: walk a copy.
  const std::vector<HWND> windows = windows_;
  for (HWND hwnd : windows) {
    // A window may already be gone, for example destroyed along with its parent.
    if (!IsWindow(hwnd)) continue;
    KillTimer(hwnd, tobrin::kTimerId);
    DestroyWindow(hwnd);
  }
  windows_.clear();
  hwnd_ = nullptr;
}

void CTodayItem::Forget(HWND hwnd) {
  std::erase(windows_, hwnd);
  // Losing an older window changes only the list. With A and B made in that order, destroying B
  // publishes A, while destroying A leaves B current.
  if (hwnd != hwnd_) return;
  // The newest window left, if any, becomes the published one.
  hwnd_ = windows_.empty() ? nullptr : windows_.back();
  if (hwnd_ != nullptr) {
    PublishWindow(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hwnd_)), MissingKey::kLeave);
  }
}

void CTodayItem::DrawTodayIcon(HDC hdc) {
  if (icon_ != nullptr) DrawIcon(hdc, icon_x_, icon_y_, icon_);
}

void CTodayItem::GetTodayDefaults() {
  // Needs parent_, since the host supplies the text colour.
  text_colour_ = static_cast<COLORREF>(SendMessageW(parent_, TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
  LOGFONTW base{};
  GetObjectW(GetStockObject(SYSTEM_FONT), sizeof(base), &base);
  // The item owns both fonts, so a repeated call must free the earlier pair before replacing it.
  if (normal_font_ != nullptr) DeleteObject(normal_font_);
  if (bold_font_ != nullptr) DeleteObject(bold_font_);
  normal_font_ = MakeFont(base, FW_NORMAL);
  bold_font_ = MakeFont(base, FW_BOLD);
}

void CTodayItem::OnTodayTimer(UINT_PTR /*timer_id*/) {}

int CTodayItem::OnCreate(HWND /*hwnd*/) { return 0; }

void CTodayItem::OnDestroy() {}

void CTodayItem::OnPaint(HDC /*hdc*/) {}

// The class brush is hollow, so the background comes from the parent, which is asked to draw its
// watermark into hdc for this window's client area.
void CTodayItem::OnEraseBackground(HDC hdc) {
  TODAYDRAWWATERMARKINFO info{};
  info.hdc = hdc;
  GetClientRect(hwnd_, &info.rc);
  info.hwnd = hwnd_;
  SendMessageW(parent_, TODAYM_DRAWWATERMARK, 0, reinterpret_cast<LPARAM>(&info));
}

void CTodayItem::OnQueryRefreshCache(TODAYLISTITEM* /*item*/, BOOL /*changed*/) {}

BOOL CTodayItem::OnClearCache(TODAYLISTITEM* /*item*/) { return FALSE; }

void CTodayItem::OnLButtonUp(UINT /*keys*/, POINT /*point*/) {}

void CTodayItem::OnLButtonDown(UINT /*keys*/, POINT /*point*/) {}

void CTodayItem::OnSettingChange(UINT /*flag*/, LPCWSTR /*section*/) {}

LRESULT CTodayItem::OnNotify(UINT /*control_id*/, LPARAM /*header*/) { return 0; }

LRESULT CTodayItem::DefaultProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}
