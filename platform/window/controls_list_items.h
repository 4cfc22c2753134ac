// Private to the controls: the items of a list box or combo box and the messages
// both answer, in list-box numbering.
#pragma once

#include <string>
#include <vector>

#include "platform/window/window_api.h"

namespace platform::window::controls {

struct ListItem {
  std::u16string text;
  LPARAM data = 0;
  bool selected = false;
};

struct ListState {
  std::vector<ListItem> items;
  int current = -1;
  int top = 0;
  bool dropped = false;       // combo box: its drop-down list is open
  HWND box = nullptr;         // combo box: the box itself (its list shares this state)
  HWND drop_list = nullptr;   // combo box: the open drop-down list window
  int highlight = -1;         // combo box: the row lit in the open list
  int created_height = 0;     // combo box: the height it was made with, box and list together
  HWND previous_grab = nullptr;
  int limit = 0;
  bool vertical_bar = false;  // a list box made with WS_VSCROLL: its bar shows while rows are out of sight
};

// The first row after `start_param` (-1: from the top) whose text begins with
// (or, exact, equals) the text at `text_param`, case-insensitively; LB_ERR if none.
int FindItem(const ListState& state, WPARAM start_param, LPARAM text_param, bool exact);

// Messages common to list boxes and combo boxes, in list-box numbering.
enum class ListOp { kAdd, kInsert, kDelete, kReset, kSetCur, kGetCur, kGetText, kGetTextLen, kCount,
                    kFind, kFindExact, kSelect, kGetData, kSetData, kOther };

// Answers a common message; `sorted` places added rows in order.
LRESULT ListCommon(HWND hwnd, ListState& state, ListOp op, WPARAM wparam, LPARAM lparam, bool sorted);
ListOp ListBoxOp(UINT message);
ListOp ComboOp(UINT message);

}  // namespace platform::window::controls
