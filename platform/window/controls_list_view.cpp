// The list view: report rows with columns and sub-items, state bits, images and
// scrolling; taps and the lists' keys select and notify the parent.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Keeps a list view's columns, rows and scroll position, and answers the messages that read or
// change them. ListViewProc does the work: changes to the number of rows, the columns or the
// position end in UpdateListBars, which clamps the position and sets both bars, while state
// changes on existing rows go through SetRowState, which tells the parent. Taps and keys use these
// same paths. Notices run the parent's code in the middle of a message, so row indexes and the
// window itself are checked again after many of them.
struct ListViewColumn {
  int format = LVCFMT_LEFT;
  int width = 0;
  std::u16string text;
};

// `texts` may hold fewer entries than there are columns; the code that reads it takes a missing
// entry as empty text. Image, data and state belong to the whole row, not to a sub-item.
struct ListViewRow {
  std::vector<std::u16string> texts;  // [0] the item, then sub-items
  int image = 0;
  LPARAM data = 0;
  UINT state = 0;
};

struct ListViewState {
  std::vector<ListViewColumn> columns;
  std::vector<ListViewRow> rows;
  DWORD extended = 0;
  // Indexed by the wparam of LVM_SETIMAGELIST, 0 to 2. The handles are stored as given, and a
  // replaced one goes back to the caller.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  // A row index, not pixels, unlike origin_x.
  int top = 0;
  int origin_x = 0;  // pixels scrolled sideways
};

// The header takes one kRowHeight off the top of the client area. The tap handler in ListViewProc
// makes the same test on its own, so the two must change together.
bool HasHeader(HWND hwnd) {
  return (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT && (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) == 0;
}

int RowsPerPage(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  // A client area 100 pixels high shows (100 - 16) / 16 = 5 rows under a header and 6 without one.
  // At least 1, so that paging still moves in a very small control.
  return std::max(1, static_cast<int>((client.bottom - (HasHeader(hwnd) ? kRowHeight : 0)) / kRowHeight));
}

// Keeps the scroll position within the rows and columns and the bars in step: a
// vertical bar while rows are out of sight, a horizontal one while the columns are
// wider than the control.
void UpdateListBars(HWND hwnd, ListViewState& state) {
  const int rows = static_cast<int>(state.rows.size());
  int per_page = RowsPerPage(hwnd);
  state.top = std::clamp(state.top, 0, std::max(0, rows - per_page));
  SCROLLINFO vertical{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(rows - 1, 0),
                      static_cast<UINT>(per_page), state.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &vertical, TRUE);
  // Only report view has columns. In other views the total stays 0, which forces origin_x back to
  // 0 below.
  int total = 0;
  if ((StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT) {
    // LVM_SETCOLUMNWIDTH stores negative widths as given; here they count as nothing.
    for (const ListViewColumn& column : state.columns) total += std::max(column.width, 0);
  }
  RECT client;
  // Read after the vertical bar is set, because a bar that appears or goes can change the client
  // width.
  GetClientRect(hwnd, &client);
  // With columns 350 pixels wide in a client area of 300, the furthest origin is 50. The range to
  // 349 with a page of 300 gives the bar the same last position.
  state.origin_x = std::clamp(state.origin_x, 0, std::max(0, total - static_cast<int>(client.right)));
  SCROLLINFO horizontal{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(total - 1, 0),
                        static_cast<UINT>(std::max<LONG>(client.right, 1)), state.origin_x, 0};
  SetScrollInfo(hwnd, SB_HORZ, &horizontal, TRUE);
  // The horizontal bar takes rows away: the vertical one follows.
  if (RowsPerPage(hwnd) != per_page) {
    // With 20 rows, a page that drops from 5 to 4 raises the last top from 15 to 16; without this
    // step the bar would stop one row short of the end. If the page grows instead, top may have to
    // come back.
    per_page = RowsPerPage(hwnd);
    state.top = std::clamp(state.top, 0, std::max(0, rows - per_page));
    vertical.nPage = static_cast<UINT>(per_page);
    vertical.nPos = state.top;
    SetScrollInfo(hwnd, SB_VERT, &vertical, TRUE);
  }
}

// Works for both directions, in rows or in pixels. The result may be out of range, such as -1 for
// a line up from 0, so UpdateListBars must follow. Codes not listed, such as SB_ENDSCROLL, leave
// the position alone.
int ScrollStep(UINT code, int position, int line, int page, int thumb, int last) {
  switch (code) {
    case SB_LINEUP: return position - line;
    case SB_LINEDOWN: return position + line;
    case SB_PAGEUP: return position - page;
    case SB_PAGEDOWN: return position + page;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb;
    case SB_TOP: return 0;
    case SB_BOTTOM: return last;
    default: return position;
  }
}

void NotifyItemChanged(HWND hwnd, int item, UINT old_state, UINT new_state, LPARAM data) {
  NMLISTVIEW change{};
  change.iItem = item;
  change.uOldState = old_state;
  change.uNewState = new_state;
  change.uChanged = LVIF_STATE;
  change.lParam = data;
  // `hdr` is the first member, so the parent can cast the pointer it gets back to NMLISTVIEW.
  NotifyParentNm(hwnd, &change.hdr, LVN_ITEMCHANGED);
}

// Changes the state bits of one row (or all rows for -1), keeping single selection.
void SetRowState(HWND hwnd, ListViewState& state, int item, UINT value, UINT mask) {
  bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
  // Rows that changed, with their old state. All rows are updated before the first notice, so a
  // handler that asks for the selection sees the finished result.
  std::vector<std::pair<int, UINT>> changed;
  for (int i = 0; i < static_cast<int>(state.rows.size()); ++i) {
    ListViewRow& row = state.rows[static_cast<size_t>(i)];
    UINT old_state = row.state;
    if (item == -1 || i == item) {
      // Only bits in `mask` change: a row both selected and focused, given value 0 and mask
      // LVIS_SELECTED, stays focused.
      row.state = (row.state & ~mask) | (value & mask);
    } else if ((mask & value & LVIS_SELECTED) != 0 && single) {
      // Selecting one row clears the others only with LVS_SINGLESEL; clearing a selection leaves
      // the other rows alone.
      row.state &= ~LVIS_SELECTED;
    }
    // Focus belongs to one row whatever the selection style, so giving it to a row takes it from
    // the others.
    if ((mask & value & LVIS_FOCUSED) != 0 && item != -1 && i != item) row.state &= ~LVIS_FOCUSED;
    // A row whose bits end as they began sends no notice, so choosing the same row again is
    // silent.
    if (row.state != old_state) changed.emplace_back(i, old_state);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  for (auto [index, old_state] : changed) {
    // An earlier handler may have deleted rows, so the index is checked again; state and data are
    // read as they are at this moment.
    if (index < static_cast<int>(state.rows.size())) {
      NotifyItemChanged(hwnd, index, old_state, state.rows[static_cast<size_t>(index)].state,
                        state.rows[static_cast<size_t>(index)].data);
    }
  }
}

// LVN_ITEMACTIVATE for a row a double tap or Enter chose.
void ActivateItem(HWND hwnd, int index, POINT at) {
  // `at` is the tap in client coordinates, or 0, 0 when Enter chose the row.
  NMITEMACTIVATE activate{};
  activate.iItem = index;
  activate.ptAction = at;
  NotifyParentNm(hwnd, &activate.hdr, LVN_ITEMACTIVATE);
}

}  // namespace

// Messages that read leave the state untouched and answer 0, -1 or FALSE for a row or column out
// of range. The key handler calls this procedure directly for LVM_GETNEXTITEM and
// LVM_ENSUREVISIBLE, so changes to those two also change how the keys move.
LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case LVM_INSERTCOLUMNW: {
      auto* column = reinterpret_cast<const LVCOLUMNW*>(lparam);
      if (column == nullptr) return -1;
      auto state = ControlState<ListViewState>(hwnd);
      ListViewColumn entry;
      // Members not named in `mask` are not read: such a column is left-aligned, 0 wide and
      // without text.
      if ((column->mask & LVCF_FMT) != 0) entry.format = column->fmt;
      if ((column->mask & LVCF_WIDTH) != 0) entry.width = column->cx;
      if ((column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr) entry.text = column->pszText;
      // An index past the end appends: 7 among 3 columns becomes 3, and so does -1, which is huge
      // as size_t.
      auto at = std::min(static_cast<size_t>(wparam), state->columns.size());
      state->columns.insert(state->columns.begin() + static_cast<std::ptrdiff_t>(at), entry);
      UpdateListBars(hwnd, *state);
      return static_cast<LRESULT>(at);
    }
    case LVM_DELETECOLUMN: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam >= state->columns.size()) return FALSE;
      state->columns.erase(state->columns.begin() + static_cast<std::ptrdiff_t>(wparam));
      // Takes the column's text out of each row so that the rest stay under their own columns:
      // "a", "b", "c" without column 1 becomes "a", "c". Rows with fewer texts are left as they
      // are.
      for (auto& row : state->rows) {
        if (wparam < row.texts.size()) row.texts.erase(row.texts.begin() + static_cast<std::ptrdiff_t>(wparam));
      }
      UpdateListBars(hwnd, *state);
      return TRUE;
    }
    case LVM_GETCOLUMNW: {
      auto state = ControlState<ListViewState>(hwnd);
      auto* column = reinterpret_cast<LVCOLUMNW*>(lparam);
      if (column == nullptr || wparam >= state->columns.size()) return FALSE;
      const ListViewColumn& entry = state->columns[wparam];
      if ((column->mask & LVCF_FMT) != 0) column->fmt = entry.format;
      if ((column->mask & LVCF_WIDTH) != 0) column->cx = entry.width;
      if ((column->mask & LVCF_TEXT) != 0 && column->pszText != nullptr && column->cchTextMax > 0) {
        // Leaves room for the terminator: with cchTextMax 5, "Description" is copied as "Desc".
        size_t count = std::min(entry.text.size(), static_cast<size_t>(column->cchTextMax - 1));
        std::copy_n(entry.text.data(), count, column->pszText);
        column->pszText[count] = 0;
      }
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      auto state = ControlState<ListViewState>(hwnd);
      return wparam < state->columns.size() ? state->columns[wparam].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam >= state->columns.size()) return FALSE;
      state->columns[wparam].width = static_cast<int>(static_cast<LONG>(lparam));
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lparam);
      // A new row starts with its item text; sub-items are added afterwards with LVM_SETITEMW or
      // LVM_SETITEMTEXTW.
      if (item == nullptr || item->iSubItem != 0) return -1;
      auto state = ControlState<ListViewState>(hwnd);
      ListViewRow row;
      row.texts.resize(1);
      if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr) row.texts[0] = item->pszText;
      if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
      if ((item->mask & LVIF_PARAM) != 0) row.data = item->lParam;
      if ((item->mask & LVIF_STATE) != 0) row.state = item->state & item->stateMask;
      // An index past the end appends, so a caller can pass a very large one to add at the bottom:
      // 9 among 5 rows becomes 5.
      int at = std::clamp(item->iItem, 0, static_cast<int>(state->rows.size()));
      state->rows.insert(state->rows.begin() + at, row);
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      // Sent once the row is in place and the bars are set, so the handler can already read the
      // row at iItem.
      NMLISTVIEW inserted{};
      inserted.iItem = at;
      NotifyParentNm(hwnd, &inserted.hdr, LVN_INSERTITEM);
      return at;
    }
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      // LVM_SETITEMTEXTW names its row in wparam and LVM_SETITEMW in iItem. A null item becomes -1
      // here and is refused below.
      int index = message == LVM_SETITEMW ? (item != nullptr ? item->iItem : -1) : static_cast<int>(wparam);
      if (item == nullptr || index < 0 || index >= static_cast<int>(state->rows.size()) || item->iSubItem < 0) {
        return FALSE;
      }
      ListViewRow& row = state->rows[static_cast<size_t>(index)];
      // LVM_SETITEMTEXTW writes the text whatever the caller left in `mask`.
      UINT mask = message == LVM_SETITEMTEXTW ? LVIF_TEXT : item->mask;
      if ((mask & LVIF_TEXT) != 0) {
        auto sub = static_cast<size_t>(item->iSubItem);
        // Grows the row only as far as needed: writing sub-item 3 of a row with one text gives
        // four, with 1 and 2 empty.
        if (row.texts.size() <= sub) row.texts.resize(sub + 1);
        row.texts[sub] = item->pszText != nullptr ? item->pszText : u"";
      }
      if (item->iSubItem == 0 && (mask & LVIF_IMAGE) != 0) row.image = item->iImage;
      if (item->iSubItem == 0 && (mask & LVIF_PARAM) != 0) row.data = item->lParam;
      InvalidateRect(hwnd, nullptr, FALSE);
      // State comes last because SetRowState notifies the parent, whose handler may add or delete
      // rows and leave `row` dangling.
      if (item->iSubItem == 0 && (mask & LVIF_STATE) != 0) {
        SetRowState(hwnd, *state, index, item->state, item->stateMask);
      }
      return TRUE;
    }
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(state->rows.size()) ||
          item->iSubItem < 0) {
        return FALSE;
      }
      const ListViewRow& row = state->rows[static_cast<size_t>(item->iItem)];
      if ((item->mask & LVIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        auto sub = static_cast<size_t>(item->iSubItem);
        // A sub-item that was never set reads as empty text rather than failing.
        std::u16string text = sub < row.texts.size() ? row.texts[sub] : u"";
        size_t count = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::copy_n(text.data(), count, item->pszText);
        item->pszText[count] = 0;
      }
      // Image, data and state come from the row whichever sub-item was asked for.
      if ((item->mask & LVIF_IMAGE) != 0) item->iImage = row.image;
      if ((item->mask & LVIF_PARAM) != 0) item->lParam = row.data;
      if ((item->mask & LVIF_STATE) != 0) item->state = row.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      // A negative index turns into a huge one and fails the range check.
      auto index = static_cast<size_t>(wparam);
      if (item == nullptr || index >= state->rows.size() || item->pszText == nullptr || item->cchTextMax <= 0 ||
          item->iSubItem < 0) {
        return 0;
      }
      const ListViewRow& row = state->rows[index];
      auto sub = static_cast<size_t>(item->iSubItem);
      std::u16string text = sub < row.texts.size() ? row.texts[sub] : u"";
      size_t count = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
      std::copy_n(text.data(), count, item->pszText);
      item->pszText[count] = 0;
      // Counts what was copied, without the terminator: "Report" into a buffer of 4 gives "Rep"
      // and 3.
      return static_cast<LRESULT>(count);
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lparam);
      auto state = ControlState<ListViewState>(hwnd);
      auto index = static_cast<int>(static_cast<LONG>(wparam));
      // -1 is let through because SetRowState takes it as every row; anything lower is refused.
      if (item == nullptr || index < -1 || index >= static_cast<int>(state->rows.size())) return FALSE;
      SetRowState(hwnd, *state, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      auto state = ControlState<ListViewState>(hwnd);
      // lparam picks the bits the caller wants; the others read as 0.
      return wparam < state->rows.size() ? state->rows[wparam].state & static_cast<UINT>(lparam) : 0;
    }
    case LVM_GETNEXTITEM: {
      auto state = ControlState<ListViewState>(hwnd);
      auto flags = static_cast<UINT>(lparam);
      // Starts after the given row, so -1 searches from the first, and feeding each result back in
      // walks all matches: with rows 1 and 4 selected, -1 gives 1, 1 gives 4 and 4 gives -1.
      for (int i = static_cast<int>(static_cast<LONG>(wparam)) + 1; i < static_cast<int>(state->rows.size()); ++i) {
        UINT row_state = state->rows[static_cast<size_t>(i)].state;
        // With both flags a row must be selected and focused; with neither, the next row is the
        // answer.
        if ((flags & LVNI_SELECTED) != 0 && (row_state & LVIS_SELECTED) == 0) continue;
        if ((flags & LVNI_FOCUSED) != 0 && (row_state & LVIS_FOCUSED) == 0) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
      auto state = ControlState<ListViewState>(hwnd);
      return std::count_if(state->rows.begin(), state->rows.end(),
                           [](const ListViewRow& row) { return (row.state & LVIS_SELECTED) != 0; });
    }
    case LVM_GETITEMCOUNT:
      return static_cast<LRESULT>(ControlState<ListViewState>(hwnd)->rows.size());
    case LVM_DELETEITEM: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam >= state->rows.size()) return FALSE;
      NMLISTVIEW deleted{};
      deleted.iItem = static_cast<int>(wparam);
      deleted.lParam = state->rows[wparam].data;
      // Sent before the row goes, with its data, so the parent can still read the row and release
      // what the data refers to.
      NotifyParentNm(hwnd, &deleted.hdr, LVN_DELETEITEM);
      // Checked again because the handler may itself have removed rows.
      if (wparam < state->rows.size()) state->rows.erase(state->rows.begin() + static_cast<std::ptrdiff_t>(wparam));
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      auto state = ControlState<ListViewState>(hwnd);
      NMLISTVIEW all{};
      // One notice with -1 covers all rows, sent while they still exist; no LVN_DELETEITEM follows
      // for each.
      all.iItem = -1;
      NotifyParentNm(hwnd, &all.hdr, LVN_DELETEALLITEMS);
      state->rows.clear();
      state->top = 0;
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      auto state = ControlState<ListViewState>(hwnd);
      DWORD old = state->extended;
      // A mask of 0 means all bits. With old style 0x21, mask 0x20 and value 0, only 0x20 is
      // cleared and 0x01 stays.
      DWORD mask = wparam != 0 ? static_cast<DWORD>(wparam) : 0xFFFFFFFFu;
      state->extended = (old & ~mask) | (static_cast<DWORD>(lparam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return ControlState<ListViewState>(hwnd)->extended;
    case LVM_SETIMAGELIST: {
      auto state = ControlState<ListViewState>(hwnd);
      if (wparam > 2) return 0;
      HIMAGELIST old = state->images[wparam];
      state->images[wparam] = reinterpret_cast<HIMAGELIST>(lparam);
      // The caller gets the previous list back and can restore or destroy it.
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: {
      auto state = ControlState<ListViewState>(hwnd);
      return wparam <= 2 ? reinterpret_cast<LRESULT>(state->images[wparam]) : 0;
    }
    case LVM_ENSUREVISIBLE: {
      auto state = ControlState<ListViewState>(hwnd);
      auto index = static_cast<int>(wparam);
      RECT client;
      GetClientRect(hwnd, &client);
      int per_page = RowsPerPage(hwnd);
      // Scrolls by the least that shows the row: with 5 rows in sight and top 0, row 7 gives top
      // 3, and a row already in sight moves nothing. UpdateListBars corrects an index outside the
      // rows.
      if (index < state->top) state->top = index;
      if (index >= state->top + per_page) state->top = index - per_page + 1;
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      return ControlState<ListViewState>(hwnd)->top;
    case LVM_GETORIGIN: {
      // Only x can be other than 0: vertical scrolling is kept as a row index, which
      // LVM_GETTOPINDEX reports.
      auto* origin = reinterpret_cast<POINT*>(lparam);
      if (origin == nullptr) return FALSE;
      *origin = POINT{ControlState<ListViewState>(hwnd)->origin_x, 0};
      return TRUE;
    }
    case LVM_SCROLL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_SIZE: {
      auto state = ControlState<ListViewState>(hwnd);
      RECT client;
      GetClientRect(hwnd, &client);
      const int per_page = RowsPerPage(hwnd);
      const int rows = static_cast<int>(state->rows.size());
      // Means something only for the two scroll bar messages, which carry the thumb position in
      // the high word. WM_SIZE moves nothing itself and needs just the clamp and repaint below.
      const auto thumb = static_cast<int>(static_cast<SHORT>(HIWORD(wparam)));
      if (message == LVM_SCROLL) {
        state->origin_x += static_cast<int>(static_cast<LONG>(wparam));
        // lparam is in pixels but rows scroll whole: 40 moves by 2 rows, and 15 not at all.
        state->top += static_cast<int>(static_cast<LONG>(lparam)) / kRowHeight;
      } else if (message == WM_VSCROLL) {
        state->top = ScrollStep(LOWORD(wparam), state->top, 1, per_page, thumb, std::max(0, rows - per_page));
      } else if (message == WM_HSCROLL) {
        // Sideways a line is 16 pixels and a page is the client width. The large last value only
        // has to lie past the end, as UpdateListBars cuts it back to the furthest origin.
        state->origin_x = ScrollStep(LOWORD(wparam), state->origin_x, kRowHeight, std::max<int>(client.right, 1),
                                     thumb, 1 << 20);
      }
      UpdateListBars(hwnd, *state);
      InvalidateRect(hwnd, nullptr, TRUE);
      return message == LVM_SCROLL ? TRUE : 0;
    }
    case LVM_GETCOUNTPERPAGE:
      return RowsPerPage(hwnd);
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTCOLOR:
    case LVM_SETTEXTBKCOLOR:
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Taking the focus first means that NM_SETFOCUS reaches the parent before any notice of the
      // tap.
      SetFocus(hwnd);
      auto state = ControlState<ListViewState>(hwnd);
      bool header = (StyleOf(hwnd) & LVS_TYPEMASK) == LVS_REPORT && (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) == 0;
      int y = GET_Y_LPARAM(lparam) - (header ? kRowHeight : 0);
      // A tap on the header gives -1. With a header, top 10 and y 50, the row is 10 + (50 - 16) /
      // 16 = 12.
      int index = y < 0 ? -1 : state->top + y / kRowHeight;
      // A tap below the last row keeps the selection, yet the parent still gets the click, with
      // iItem -1.
      if (index >= static_cast<int>(state->rows.size())) index = -1;
      if (index >= 0) {
        SetRowState(hwnd, *state, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      }
      NMITEMACTIVATE activate{};
      activate.iItem = index;
      activate.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // Follows the LVN_ITEMCHANGED notices from SetRowState, so the parent sees the new selection
      // when it handles the click.
      NotifyParentNm(hwnd, &activate.hdr, message == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      // A double tap on a row activates it.
      if (message == WM_LBUTTONDBLCLK && index >= 0 && IsWindow(hwnd)) ActivateItem(hwnd, index, activate.ptAction);
      return 0;
    }
    case WM_KEYDOWN: {
      NMHDR header{};
      struct {
        NMHDR hdr;
        WORD wVKey;
        UINT flags;
      } key{header, static_cast<WORD>(wparam), 0};
      // The parent hears of each key before the list acts on it. Its handler may close the window
      // or change the rows, so the window is checked and the current row looked up only
      // afterwards.
      NotifyParentNm(hwnd, &key.hdr, LVN_KEYDOWN);
      if (!IsWindow(hwnd)) return 0;
      auto state = ControlState<ListViewState>(hwnd);
      // Keys move from the focused row, else the selected one.
      int current = static_cast<int>(ListViewProc(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
      // If no row is selected either, `current` stays -1 and RowAfterKey chooses where to begin.
      if (current < 0) {
        current = static_cast<int>(ListViewProc(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      }
      if (const std::optional<int> row = RowAfterKey(static_cast<UINT>(wparam), current,
                                                     static_cast<int>(state->rows.size()), RowsPerPage(hwnd))) {
        // A key that cannot move further gives the same row again; that sends no notice if it is
        // already selected and focused, but still scrolls it into sight.
        SetRowState(hwnd, *state, *row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // The notices from SetRowState may have led the parent to destroy the window.
        if (IsWindow(hwnd)) ListViewProc(hwnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(*row), FALSE);
        return 0;
      }
      if (wparam == VK_RETURN) {
        NMHDR enter{};
        NotifyParentNm(hwnd, &enter, NM_RETURN);
        // NM_RETURN goes out even without a current row; activation needs one, and a window that
        // outlived that notice.
        if (IsWindow(hwnd) && current >= 0) ActivateItem(hwnd, current, POINT{0, 0});
      }
      return 0;
    }
    case WM_SETFOCUS: {
      NMHDR focus{};
      NotifyParentNm(hwnd, &focus, NM_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      NMHDR focus{};
      NotifyParentNm(hwnd, &focus, NM_KILLFOCUS);
      return 0;
    }
    case WM_GETDLGCODE:
      // In a dialog, leaves the arrow keys and characters to the list instead of letting them move
      // between controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
