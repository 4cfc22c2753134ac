// The dialog's command bar: the strip at the bottom of the handset's screen that
// carries a dialog's menu bar (pop-ups from a menu resource) and toolbar buttons (from
// a toolbar resource and its bitmap strip). A tap on a menu title opens its pop-up
// for the owner; a tap on a button sends the owner the button's command. It paints
// itself in the plain look (platform/gdi/menu_painter.h): the titles, then the
// buttons' images in cells of the button size. The bar belongs to its dialog: it
// stacks right above it, and while the dialog is disabled (a nested dialog or
// message box is open) the bar is disabled with it (CDialog passes the state on):
// it takes no tap and shows greyed. Window thread only.
#pragma once

#include <vector>

#include "platform/window/cmenu.h"
#include "platform/window/cwnd.h"

namespace platform {
struct CommandBarLook;
}

class CCeCommandBar : public CWnd {
  DECLARE_DYNAMIC(CCeCommandBar)

 public:
  CCeCommandBar();
  ~CCeCommandBar() override;

  using CWnd::Create;
  // Creates the bar (hidden) at the bottom of the screen, owned by `owner`.
  BOOL Create(CWnd* owner);

  // Replaces the menu bar with menu resource `menu_id` of the resource module.
  BOOL InsertMenuBar(UINT menu_id, int button = 0);
  // Appends the buttons of toolbar resource `toolbar_id`; button i shows image i of
  // the bitmap of the same id (none when the module lacks it).
  BOOL LoadToolBar(UINT toolbar_id);
  // Appends buttons with the given commands (0: a separator); they show no image.
  BOOL AddButtons(const UINT* commands, int count);
  void SetSizes(SIZE button, SIZE image);
  // Empties the bar: no menu, no buttons.
  void ResetCommandBar();

  CMenu* GetMenu() { return menu_.m_hMenu != nullptr ? &menu_ : nullptr; }
  int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
  UINT GetButtonCommand(int index) const;
  SIZE GetButtonSize() const { return button_size_; }
  SIZE GetImageSize() const { return image_size_; }
  UINT GetToolBarId() const { return toolbar_id_; }
  // Where title or button `index` lies in the bar's client area; empty when there
  // is none.
  RECT GetTitleRect(int index) const;
  RECT GetButtonRect(int index) const;

  // As a tap would: opens pop-up `index` of the menu bar (TrackPopupMenu for the
  // owner, left-aligned at the title and above the bar), or sends button `index`'s
  // command to the owner.
  BOOL OpenMenu(int index);
  BOOL PressButton(int index);

  // Height of the bar in pixels and width of one menu title.
  static constexpr int kHeight = 26;
  static constexpr int kMenuTitleWidth = 40;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  struct Button {
    UINT command = 0;
    HBITMAP strip = nullptr;  // one of strips_, or null
    int image = -1;
  };

  platform::CommandBarLook Look() const;
  // The title or button under a client point; -1: none.
  int TitleAt(POINT point) const;
  int ButtonAt(POINT point) const;
  void FreeStrips();
  // False while the bar or its owner is disabled.
  bool TakesInput() const;

  CWnd* owner_ = nullptr;
  CMenu menu_;
  std::vector<Button> buttons_;
  std::vector<HBITMAP> strips_;  // owned
  SIZE button_size_{23, 21};
  SIZE image_size_{16, 15};
  UINT toolbar_id_ = 0;
  int open_title_ = -1;
  int pressed_ = -1;
};

using CCommandBar = CCeCommandBar;
