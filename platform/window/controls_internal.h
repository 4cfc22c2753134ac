// Private to the built-in controls (controls_*.cpp): their procedures and the
// helpers they share.
#pragma once

#include <optional>
#include <string>

#include "platform/window/window_api.h"

namespace platform::window::controls {

DWORD StyleOf(HWND hwnd);
// The text a message's lParam points at; empty for null.
std::u16string TextArg(LPARAM lparam);
// Copies text with its terminator into the buffer lParam points at; its length, or
// LB_ERR for a null buffer.
LRESULT CopyOut(const std::u16string& text, LPARAM buffer_param);
// The window's own text, and storing it (with a repaint).
std::u16string StoredText(HWND hwnd);
void StoreText(HWND hwnd, const std::u16string& text);

// Rows of list boxes and list views, as the painter draws them.
inline constexpr int kRowHeight = 16;

// The keys of every list (list box, list view, a combo box's open list): the row a
// key moves to among `count` rows, `per_page` of them in sight, from `current`
// (-1: none yet, when every key goes to the first row but End): Up and Down one
// row, Page Up and Page Down a page, Home the first, End the last, never past the
// ends. nullopt for another key or an empty list.
std::optional<int> RowAfterKey(UINT key, int current, int count, int per_page);

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// The drop-down list of a combo box ("ComboLBox"); made by the box alone.
LRESULT ComboListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TabProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform::window::controls
