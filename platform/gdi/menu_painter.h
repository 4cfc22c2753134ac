// The plain look of pop-up menus and of a dialog's command bar, in the colours of
// the built-in controls (control_painter.h). Pixels only: the window system hands
// in what to show (items, titles, buttons) and keeps hit testing on the same
// rectangles these functions lay out.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

// One row of a pop-up menu.
struct MenuItemLook {
  std::u16string text;  // "&" marks the mnemonic (drawn underlined); "&&" is one '&'
  UINT flags = 0;       // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP
  RECT rect{0, 0, 0, 0};  // in the menu window's coordinates; set by LayoutPopupMenu
};

// Lays the rows out top to bottom inside a one-pixel frame, every row as wide as
// the widest text needs (with room for a check mark on the left and a sub-menu
// arrow on the right), at most the screen's width. Separators are thin rows.
// Returns the size of the menu window. Any thread.
SIZE LayoutPopupMenu(std::vector<MenuItemLook>* items);

// Paints a menu laid out by LayoutPopupMenu into dc (a context of the menu
// window): background, frame, texts, grayed texts, separators, check marks,
// sub-menu arrows; row `highlight` (-1: none) in the highlight colours.
void PaintPopupMenu(HDC dc, const std::vector<MenuItemLook>& items, int highlight, SIZE size);

// One toolbar button of a command bar.
struct CommandBarButtonLook {
  UINT command = 0;         // 0: a separator (a narrow gap, no image)
  HBITMAP strip = nullptr;  // the toolbar's bitmap strip (not owned); null: no image
  int image = -1;           // image index in the strip: image i starts at i * image width
};

// What a command bar shows, left to right: the menu titles in cells of
// title_width, then the buttons in cells of button_size (separators narrower).
struct CommandBarLook {
  std::vector<std::u16string> titles;
  int title_width = 40;
  SIZE button_size{23, 21};
  SIZE image_size{16, 15};
  std::vector<CommandBarButtonLook> buttons;
  int open_title = -1;  // the title whose menu is open, drawn highlighted
  int pressed = -1;     // the button held down, drawn sunken
  bool disabled = false;  // takes no input: titles in the grey text colour, pictures faded to grey
};

// Width of a separator between buttons.
inline constexpr int kCommandBarSeparatorWidth = 6;

// The cells of title `index` and button `index` in a bar of the given height
// (client coordinates); empty for an index out of range.
RECT CommandBarTitleRect(const CommandBarLook& look, int index, int height);
RECT CommandBarButtonRect(const CommandBarLook& look, int index, int height);

// Paints the bar into dc over the client rectangle.
void PaintCommandBar(HDC dc, const CommandBarLook& look, const RECT& client);

}  // namespace platform
