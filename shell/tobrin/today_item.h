// CTodayItem: what every item of the Today screen needs: its window class and
// window, the height answer of the refresh query, the Today screen's text colour
// and fonts, the icon, the watermark behind the item, and a message table that
// hands each message to a virtual operation. An item derives from it and
// overrides the operations it needs.
//
// Thread: everything runs on the Today host's window thread (the thread that calls
// Create); the item is made and deleted by the module's entry point.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/gdi_types.h"
#include "platform/shell/today.h"

class CTodayItem {
 public:
  // Remembers the module and the two names (which must outlive the item); sets
  // link state and count to 0, the height to 40 and no icon.
  CTodayItem(HINSTANCE module, LPCWSTR class_name, LPCWSTR window_name);
  CTodayItem(const CTodayItem&) = delete;
  CTodayItem& operator=(const CTodayItem&) = delete;

  // The virtual operations, in slot order.
  // 0: deletes the fonts the item created.
  virtual ~CTodayItem();
  // 1: the message table (see today_item.cpp); every message of the window.
  virtual LRESULT TodayWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  // 2: the icon at its position, when there is one.
  virtual void DrawTodayIcon(HDC hdc);
  // 3: the text colour from the parent and the normal and bold fonts.
  virtual void GetTodayDefaults();
  // 4: a timer tick [nothing].
  virtual void OnTodayTimer(UINT_PTR timer_id);
  // 5: the window is being created [0; -1 refuses the window].
  virtual int OnCreate(HWND hwnd);
  // 6: the window is being destroyed [nothing].
  virtual void OnDestroy();
  // 7: paints the item into hdc, which belongs to the caller [nothing].
  virtual void OnPaint(HDC hdc);
  // 8: the Today screen's watermark behind the whole item, into hdc.
  virtual void OnEraseBackground(HDC hdc);
  // 9: called on every refresh query, after its answer is known [nothing].
  virtual void OnQueryRefreshCache(TODAYLISTITEM* item, BOOL changed);
  // 10: the clear-cache answer [0].
  virtual BOOL OnClearCache(TODAYLISTITEM* item);
  // 11, 12: stylus up and down at a client position [nothing].
  virtual void OnLButtonUp(UINT keys, POINT point);
  virtual void OnLButtonDown(UINT keys, POINT point);
  // 13: a system setting changed [nothing].
  virtual void OnSettingChange(UINT flag, LPCWSTR section);
  // 14: a child's notification [0].
  virtual LRESULT OnNotify(UINT control_id, LPARAM header);
  // 15: the platform's default handling.
  virtual LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // Registers the class, creates the item's window under parent, publishes it as
  // "TodayHwnd", registers the two messages, makes the fonts, starts the 3 s timer
  // and runs one tick. The window, or null when the class or window cannot be made.
  // A second call makes a second window; the item keeps every one it made until
  // it is destroyed, and the newest is the one published and painted for.
  HWND Create(HWND parent);
  // Destroys every window the item made that still lives (its timer first), so
  // that none is left with a procedure in a module about to be unloaded.
  void DestroyItemWindows();
  // Unregisters the window class (a class an earlier load left behind).
  void UnregisterItemClass();
  // Loads icon `id` of the module (16 x 16) and draws it at (x, y) from now on.
  void SetIcon(UINT id, int x, int y);

  void SetHeight(int height) { height_ = height; }
  int height() const { return height_; }
  HWND hwnd() const { return hwnd_; }
  HWND parent() const { return parent_; }
  HINSTANCE module() const { return module_; }
  int link_state() const { return link_state_; }
  int missed_calls() const { return missed_calls_; }
  COLORREF text_colour() const { return text_colour_; }
  HFONT normal_font() const { return normal_font_; }
  HFONT bold_font() const { return bold_font_; }

  // Whether PublishWindow creates a missing shared key: only a window being
  // published does; loading and unloading the item write nothing then.
  enum class MissingKey { kCreate, kLeave };
  // Writes `value` as "TodayHwnd" (REG_DWORD) under the shared key.
  static void PublishWindow(DWORD value, MissingKey missing);

 protected:
  int link_state_ = 0;
  int missed_calls_ = 0;
  HWND hwnd_ = nullptr;
  UINT status_message_ = 0;
  UINT count_message_ = 0;
  bool first_refresh_ = false;
  int height_ = 40;
  int icon_x_ = 0;
  int icon_y_ = 0;
  HWND parent_ = nullptr;
  HICON icon_ = nullptr;
  HINSTANCE module_ = nullptr;
  LPCWSTR class_name_ = nullptr;
  LPCWSTR window_name_ = nullptr;
  COLORREF text_colour_ = 0;
  HFONT normal_font_ = nullptr;
  HFONT bold_font_ = nullptr;

 private:
  // A window being destroyed leaves the item's list.
  void Forget(HWND hwnd);

  // Every window Create made that has not been destroyed, oldest first.
  std::vector<HWND> windows_;
};

// The window procedure registered with the item's class: hands every message to
// the module's one item (slot 1), or to the default procedure when there is none.
LRESULT TodayItemWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
