// The dialog's command bar.
#include "platform/window/command_bar.h"

#include "platform/resource/resource.h"
#include "platform/window/win_app.h"

IMPLEMENT_DYNAMIC(CCeCommandBar, CWnd)

BEGIN_MESSAGE_MAP(CCeCommandBar, CWnd)
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CCeCommandBar::CCeCommandBar() = default;
CCeCommandBar::~CCeCommandBar() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CCeCommandBar::Create(CWnd* owner) {
  owner_ = owner;
  return CreateEx(WS_EX_TOPMOST, nullptr, u"", WS_POPUP, 0, 320 - kHeight, 240, kHeight,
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
  for (WORD command : toolbar->commands) buttons_.push_back(command);
  if (toolbar->button_width != 0) image_size_ = SIZE{toolbar->button_width, toolbar->button_height};
  Invalidate();
  return TRUE;
}

BOOL CCeCommandBar::AddButtons(const UINT* commands, int count) {
  if (commands == nullptr || count < 0) return FALSE;
  buttons_.insert(buttons_.end(), commands, commands + count);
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
  buttons_.clear();
  toolbar_id_ = 0;
  Invalidate();
}

UINT CCeCommandBar::GetButtonCommand(int index) const {
  return index >= 0 && index < GetButtonCount() ? buttons_[static_cast<size_t>(index)] : 0;
}

BOOL CCeCommandBar::OpenMenu(int index) {
  if (menu_.m_hMenu == nullptr || owner_ == nullptr) return FALSE;
  CMenu* popup = menu_.GetSubMenu(index);
  if (popup == nullptr) return FALSE;
  RECT bar{0, 320 - kHeight, 240, 320};
  if (m_hWnd != nullptr) GetWindowRect(&bar);
  return popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN, bar.left + index * kMenuTitleWidth, bar.top, owner_);
}

BOOL CCeCommandBar::PressButton(int index) {
  UINT command = GetButtonCommand(index);
  if (command == 0 || owner_ == nullptr) return FALSE;
  owner_->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return TRUE;
}

void CCeCommandBar::OnLButtonUp(UINT, CPoint point) {
  int titles = menu_.m_hMenu != nullptr ? menu_.GetMenuItemCount() : 0;
  if (point.x < titles * kMenuTitleWidth) {
    OpenMenu(point.x / kMenuTitleWidth);
    return;
  }
  int width = button_size_.cx > 0 ? button_size_.cx : 23;
  PressButton((point.x - titles * kMenuTitleWidth) / width);
}
