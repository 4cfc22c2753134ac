// The dialog's command bar.
#include "platform/window/command_bar.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/menu_painter.h"
#include "platform/resource/resource.h"
#include "platform/window/win_app.h"

// Runs the bar as a pop-up window with its own painting and hit testing. Look() gathers titles,
// buttons and state into one description, and both OnPaint and the hit tests take their geometry
// from it, so a tap lands on what is drawn. Pressing marks a button; releasing opens a title's
// pop-up or posts a button's command. Both need the owner given to Create. Buttons borrow the
// bitmaps held in strips_, so the two are cleared together.
IMPLEMENT_DYNAMIC(CCeCommandBar, CWnd)

BEGIN_MESSAGE_MAP(CCeCommandBar, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {

// Right and bottom edges are outside: a cell from 0 to 40 holds x 39 but not 40, so adjoining
// cells do not share a pixel.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CCeCommandBar::CCeCommandBar() = default;
CCeCommandBar::~CCeCommandBar() {
  // Done here while the object is still a CCeCommandBar, so messages sent during destruction reach
  // its own map. The window may already have gone with its owner, hence IsWindow.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
  FreeStrips();
}

BOOL CCeCommandBar::Create(CWnd* owner) {
  // A plain pointer, not owned; it must stay valid as long as the bar can be tapped.
  owner_ = owner;
  // Owned, not topmost: the bar stacks with its dialog, so a dialog opened over
  // that one covers both.
  return CreateEx(0, nullptr, u"", WS_POPUP, 0, 320 - kHeight, 240, kHeight,
                  owner != nullptr ? owner->m_hWnd : nullptr, nullptr);
}

BOOL CCeCommandBar::InsertMenuBar(UINT menu_id, int) {
  menu_.DestroyMenu();
  if (!menu_.LoadMenu(menu_id)) return FALSE;
  Invalidate();
  return TRUE;
}

BOOL CCeCommandBar::LoadToolBar(UINT toolbar_id) {
  const platform::ToolbarResource* toolbar = platform::FindToolbarResource(AfxGetResourceHandle(), toolbar_id);
  if (toolbar == nullptr) return FALSE;
  toolbar_id_ = toolbar_id;
  HBITMAP strip = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCE(toolbar_id));
  // Without a bitmap the buttons are still added and still send their commands.
  if (strip != nullptr) strips_.push_back(strip);
  int image = 0;
  for (WORD command : toolbar->commands) {
    // Separators take no image, so commands {101, 0, 102} get images 0, -1 and 1.
    buttons_.push_back(Button{command, command != 0 ? strip : nullptr, command != 0 ? image : -1});
    if (command != 0) ++image;
  }
  // A resource without a button width leaves the current image size in place.
  if (toolbar->button_width != 0) image_size_ = SIZE{toolbar->button_width, toolbar->button_height};
  Invalidate();
  return TRUE;
}

BOOL CCeCommandBar::AddButtons(const UINT* commands, int count) {
  if (commands == nullptr || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) buttons_.push_back(Button{commands[i], nullptr, -1});
  Invalidate();
  return TRUE;
}

void CCeCommandBar::SetSizes(SIZE button, SIZE image) {
  button_size_ = button;
  image_size_ = image;
  Invalidate();
}

void CCeCommandBar::ResetCommandBar() {
  menu_.DestroyMenu();
  // Buttons go before the bitmaps they refer to.
  buttons_.clear();
  FreeStrips();
  toolbar_id_ = 0;
  pressed_ = -1;
  Invalidate();
}

void CCeCommandBar::FreeStrips() {
  for (HBITMAP strip : strips_) DeleteObject(strip);
  strips_.clear();
}

UINT CCeCommandBar::GetButtonCommand(int index) const {
  // An index out of range gives 0, the same as a separator, so PressButton needs one test for
  // both.
  return index >= 0 && index < GetButtonCount() ? buttons_[static_cast<size_t>(index)].command : 0;
}

platform::CommandBarLook CCeCommandBar::Look() const {
  platform::CommandBarLook look;
  // GetMenuItemCount returns -1 on failure, which must not count as titles.
  const int titles = menu_.m_hMenu != nullptr ? std::max(menu_.GetMenuItemCount(), 0) : 0;
  for (int i = 0; i < titles; ++i) {
    CString text;
    menu_.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    look.titles.emplace_back(text.GetString());
  }
  look.title_width = kMenuTitleWidth;
  look.button_size = button_size_;
  look.image_size = image_size_;
  for (const Button& button : buttons_) look.buttons.push_back({button.command, button.strip, button.image});
  look.open_title = open_title_;
  look.pressed = pressed_;
  look.disabled = !TakesInput();
  return look;
}

RECT CCeCommandBar::GetTitleRect(int index) const { return platform::CommandBarTitleRect(Look(), index, kHeight); }

RECT CCeCommandBar::GetButtonRect(int index) const {
  return platform::CommandBarButtonRect(Look(), index, kHeight);
}

int CCeCommandBar::TitleAt(POINT point) const {
  const platform::CommandBarLook look = Look();
  for (int i = 0; i < static_cast<int>(look.titles.size()); ++i) {
    if (Inside(platform::CommandBarTitleRect(look, i, kHeight), point)) return i;
  }
  return -1;
}

int CCeCommandBar::ButtonAt(POINT point) const {
  const platform::CommandBarLook look = Look();
  for (int i = 0; i < static_cast<int>(look.buttons.size()); ++i) {
    // The whole height of the bar counts, so a tap a little above a button hits it.
    RECT cell = platform::CommandBarButtonRect(look, i, kHeight);
    // Only the hit cell grows; the drawn button keeps its size.
    cell.top = 0;
    cell.bottom = kHeight;
    // A separator ends the search with -1, as its cell holds no other button.
    if (Inside(cell, point)) return look.buttons[static_cast<size_t>(i)].command != 0 ? i : -1;
  }
  return -1;
}

BOOL CCeCommandBar::OpenMenu(int index) {
  if (menu_.m_hMenu == nullptr || owner_ == nullptr) return FALSE;
  CMenu* popup = menu_.GetSubMenu(index);
  if (popup == nullptr) return FALSE;
  // Used when the bar has no window: top is 320 - 26 = 294.
  RECT bar{0, 320 - kHeight, 240, 320};
  if (m_hWnd != nullptr) GetWindowRect(&bar);
  // Set before tracking, which runs its own message loop, so the title is painted as open
  // meanwhile.
  open_title_ = index;
  if (m_hWnd != nullptr) Invalidate();
  const BOOL result =
      popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN, bar.left + index * kMenuTitleWidth, bar.top, owner_);
  open_title_ = -1;
  // A command or message handled while the pop-up was open may have destroyed the window.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) Invalidate();
  return result;
}

BOOL CCeCommandBar::PressButton(int index) {
  UINT command = GetButtonCommand(index);
  if (command == 0 || owner_ == nullptr) return FALSE;
  // Posted, so the owner handles it after this tap is finished. The high word is 0, as for a menu
  // command, which matches ON_COMMAND rows.
  owner_->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return TRUE;
}

void CCeCommandBar::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (dc != nullptr) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    platform::PaintCommandBar(dc, Look(), client);
  }
  ::EndPaint(m_hWnd, &paint);
}

BOOL CCeCommandBar::OnEraseBkgnd(CDC*) { return TRUE; }  // OnPaint covers the whole bar

bool CCeCommandBar::TakesInput() const {
  if (m_hWnd != nullptr && ::IsWindowEnabled(m_hWnd) == FALSE) return false;
  // No owner, or an owner without a window, does not block input.
  return owner_ == nullptr || owner_->m_hWnd == nullptr || ::IsWindowEnabled(owner_->m_hWnd) != FALSE;
}

void CCeCommandBar::OnLButtonDown(UINT, CPoint point) {
  if (!TakesInput()) return;
  const int button = ButtonAt(point);
  if (button == pressed_) return;
  pressed_ = button;
  Invalidate();
}

void CCeCommandBar::OnLButtonUp(UINT, CPoint point) {
  // Cleared before the input check, so a button does not stay drawn as pressed if the owner was
  // disabled in between.
  if (pressed_ >= 0) {
    pressed_ = -1;
    Invalidate();
  }
  if (!TakesInput()) return;
  // Titles are tested first and win over buttons.
  const int title = TitleAt(point);
  if (title >= 0) {
    OpenMenu(title);
    return;
  }
  const int button = ButtonAt(point);
  if (button >= 0) PressButton(button);
}
