// The items shared by list boxes and combo boxes and the messages both answer.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/controls_list_items.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {

// Searches, inserts and edits the rows of a ListState for both kinds of control. ListBoxOp and
// ComboOp turn each control's message numbers into one ListOp, and ListCommon carries it out,
// using FindItem for searches and InsertSorted for new rows. `current` follows its row through
// inserts and deletes, or becomes -1 when that row goes. Scroll bars and notices to the parent are
// left to the caller.
int FindItem(const ListState& state, WPARAM start_param, LPARAM text_param, bool exact) {
  std::u16string wanted = Lower(TextArg(text_param));
  int count = static_cast<int>(state.items.size());
  int start = static_cast<int>(static_cast<LONG>(start_param));
  for (int n = 1; n <= count; ++n) {
    // The search wraps and looks at the start row last: with 4 rows and start 2 the order is 3, 0,
    // 1, 2. A negative start gives 0, 1, 2, 3.
    int index = (start + n) % count;
    if (start < 0) index = n - 1;
    std::u16string text = Lower(state.items[static_cast<size_t>(index)].text);
    // A row shorter than the wanted text cannot match, since compare stops at the row's end and
    // finds the lengths unequal.
    if (exact ? text == wanted : text.compare(0, wanted.size(), wanted) == 0) return index;
  }
  return LB_ERR;
}

int InsertSorted(ListState& state, ListItem item, bool sorted, int at) {
  if (sorted) {
    std::u16string key = Lower(item.text);
    // The new row goes before the first greater one, so equal texts keep the order they were added
    // in: "PEAR" added to "apple", "Pear" lands at 2. This relies on the rows already being in
    // order.
    auto position = std::find_if(state.items.begin(), state.items.end(),
                                 [&](const ListItem& other) { return Lower(other.text) > key; });
    at = static_cast<int>(position - state.items.begin());
  } else if (at < 0 || at > static_cast<int>(state.items.size())) {
    at = static_cast<int>(state.items.size());
  }
  state.items.insert(state.items.begin() + at, std::move(item));
  // Keeps the choice on the same row: with row 2 chosen, an insert at 1 moves it to 3. A `current`
  // of -1 stays, as `at` is never negative.
  if (state.current >= at) ++state.current;
  return at;
}

LRESULT ListCommon(HWND hwnd, ListState& state, ListOp op, WPARAM wparam, LPARAM lparam, bool sorted) {
  int count = static_cast<int>(state.items.size());
  // Cut to 32 bits so that -1 arrives as -1. For kAdd and the searches wparam is no row to act on,
  // so they ignore `valid`.
  int index = static_cast<int>(static_cast<LONG>(wparam));
  bool valid = index >= 0 && index < count;
  switch (op) {
    case ListOp::kAdd:
      return InsertSorted(state, ListItem{TextArg(lparam)}, sorted, -1);
    case ListOp::kInsert:
      // Passes false even for a sorted list: the caller's position wins, and -1 or one past the
      // end appends.
      return InsertSorted(state, ListItem{TextArg(lparam)}, false, index);
    case ListOp::kDelete:
      if (!valid) return LB_ERR;
      state.items.erase(state.items.begin() + index);
      // The rows after the deleted one move up by one, so a later choice must follow; deleting the
      // chosen row leaves none chosen.
      if (state.current == index) state.current = -1;
      else if (state.current > index) --state.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(state.items.size());
    case ListOp::kReset:
      state.items.clear();
      state.current = -1;
      state.top = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case ListOp::kSetCur:
      state.current = valid ? index : -1;
      // Makes the flags agree with `current`, clearing any set one by one through LB_SETSEL. An
      // index of -1 thus clears the whole selection, though the result is LB_ERR.
      for (size_t i = 0; i < state.items.size(); ++i) state.items[i].selected = static_cast<int>(i) == state.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return valid ? index : LB_ERR;
    case ListOp::kGetCur:
      return state.current;
    case ListOp::kGetText:
      return valid ? CopyOut(state.items[static_cast<size_t>(index)].text, lparam) : LB_ERR;
    case ListOp::kGetTextLen:
      // Length without the terminator; the buffer for kGetText needs room for one more character.
      return valid ? static_cast<LRESULT>(state.items[static_cast<size_t>(index)].text.size()) : LB_ERR;
    case ListOp::kCount:
      return count;
    case ListOp::kFind:
      return count == 0 ? LB_ERR : FindItem(state, wparam, lparam, false);
    case ListOp::kFindExact:
      return count == 0 ? LB_ERR : FindItem(state, wparam, lparam, true);
    case ListOp::kSelect: {
      int found = count == 0 ? LB_ERR : FindItem(state, wparam, lparam, false);
      // Goes through kSetCur so that flags and repaint follow; when nothing matches, the old
      // choice stays.
      if (found != LB_ERR) ListCommon(hwnd, state, ListOp::kSetCur, static_cast<WPARAM>(found), 0, sorted);
      return found;
    }
    case ListOp::kGetData:
      return valid ? state.items[static_cast<size_t>(index)].data : LB_ERR;
    case ListOp::kSetData:
      if (!valid) return LB_ERR;
      state.items[static_cast<size_t>(index)].data = lparam;
      return 0;
    case ListOp::kOther:
      return 0;
  }
  return 0;
}

ListOp ListBoxOp(UINT message) {
  switch (message) {
    case LB_ADDSTRING: return ListOp::kAdd;
    case LB_INSERTSTRING: return ListOp::kInsert;
    case LB_DELETESTRING: return ListOp::kDelete;
    case LB_RESETCONTENT: return ListOp::kReset;
    case LB_SETCURSEL: return ListOp::kSetCur;
    case LB_GETCURSEL: return ListOp::kGetCur;
    case LB_GETTEXT: return ListOp::kGetText;
    case LB_GETTEXTLEN: return ListOp::kGetTextLen;
    case LB_GETCOUNT: return ListOp::kCount;
    case LB_FINDSTRING: return ListOp::kFind;
    case LB_FINDSTRINGEXACT: return ListOp::kFindExact;
    case LB_SELECTSTRING: return ListOp::kSelect;
    case LB_GETITEMDATA: return ListOp::kGetData;
    case LB_SETITEMDATA: return ListOp::kSetData;
    // ListBoxProc takes kOther as the sign to handle the message itself.
    default: return ListOp::kOther;
  }
}

// The results need no translation, since CB_ERR and LB_ERR are both -1.
ListOp ComboOp(UINT message) {
  switch (message) {
    case CB_ADDSTRING: return ListOp::kAdd;
    case CB_INSERTSTRING: return ListOp::kInsert;
    case CB_DELETESTRING: return ListOp::kDelete;
    case CB_RESETCONTENT: return ListOp::kReset;
    case CB_SETCURSEL: return ListOp::kSetCur;
    case CB_GETCURSEL: return ListOp::kGetCur;
    case CB_GETLBTEXT: return ListOp::kGetText;
    case CB_GETLBTEXTLEN: return ListOp::kGetTextLen;
    case CB_GETCOUNT: return ListOp::kCount;
    case CB_FINDSTRING: return ListOp::kFind;
    case CB_FINDSTRINGEXACT: return ListOp::kFindExact;
    case CB_SELECTSTRING: return ListOp::kSelect;
    case CB_GETITEMDATA: return ListOp::kGetData;
    case CB_SETITEMDATA: return ListOp::kSetData;
    default: return ListOp::kOther;
  }
}

}  // namespace platform::window::controls
