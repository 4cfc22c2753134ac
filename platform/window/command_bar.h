// The dialog's command bar: the strip at the bottom of the handset's screen that
// carries a dialog's menu bar (pop-ups from a menu resource) and toolbar buttons (from
// a toolbar resource). A tap on a menu title opens its pop-up for the owner; a tap on
// a button sends the owner the button's command. The drawing layer paints it.
#pragma once

#include <vector>

#include "platform/window/cmenu.h"
#include "platform/window/cwnd.h"

class CCeCommandBar : public CWnd {
  DECLARE_DYNAMIC(CCeCommandBar)

 public:
  CCeCommandBar();
  ~CCeCommandBar() override;

  // Creates the bar (hidden) at the bottom of the screen, owned by `owner`.
  BOOL Create(CWnd* owner);

  // Replaces the menu bar with menu resource `menu_id` of the resource module.
  BOOL InsertMenuBar(UINT menu_id, int button = 0);
  // Appends the buttons of toolbar resource `toolbar_id`.
  BOOL LoadToolBar(UINT toolbar_id);
  // Appends buttons with the given commands (0: a separator).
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

  // As a tap would: opens pop-up `index` of the menu bar (TrackPopupMenu for the
  // owner), or sends button `index`'s command to the owner.
  BOOL OpenMenu(int index);
  BOOL PressButton(int index);

  // Height of the bar in pixels and width of one menu title.
  static constexpr int kHeight = 26;
  static constexpr int kMenuTitleWidth = 40;

 protected:
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CWnd* owner_ = nullptr;
  CMenu menu_;
  std::vector<UINT> buttons_;
  SIZE button_size_{23, 21};
  SIZE image_size_{16, 15};
  UINT toolbar_id_ = 0;
};

using CCommandBar = CCeCommandBar;
