// The tab control: tabs laid out from the painter's widths, scroll arrows while
// they overflow, taps choose a tab.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/control_layout.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Keeps the tabs, the current one and the scroll position of a tab strip, and turns messages and
// taps into changes of them. The painter sends measured widths with kTabSetWidths and reads places
// back with kTabGetItemRect and kTabGetArrows, so drawing and hit testing share one layout. A tap
// either scrolls by the arrows or goes through ChooseTab, which asks the parent first;
// TCM_SETCURSEL sets the tab without asking.
struct TabItem {
  std::u16string text;
  int image = -1;
  LPARAM data = 0;
};

// Tabs are known by their index in items, and widths runs by the same index but may be shorter. A
// current of -1 means no tab is chosen.
struct TabState {
  std::vector<TabItem> items;
  int current = -1;
  int first = 0;            // the first tab in sight
  std::vector<int> widths;  // as the painter measured them
};

// A tab not yet measured counts as 40 wide, so layout works before the first kTabSetWidths. The
// floor of 1 gives every tab some room even when its measured width is zero or negative.
int TabWidth(const TabState& state, size_t index) {
  return index < state.widths.size() ? std::max(state.widths[index], 1) : 40;
}

// Whether the tabs need the scroll arrows: all of them wider than the strip.
bool TabsOverflow(HWND hwnd, const TabState& state) {
  RECT client;
  GetClientRect(hwnd, &client);
  int total = 0;
  // All tabs are counted, including those scrolled out before first, so scrolling cannot make the
  // arrows come and go.
  for (size_t i = 0; i < state.items.size(); ++i) total += TabWidth(state, i);
  return total > client.right;
}

// The tab's place from the first tab in sight; false when it is out of sight.
bool TabRect(HWND hwnd, const TabState& state, int index, RECT* rect) {
  // The first test also turns away negative indexes, since first never falls below 0.
  if (index < state.first || index >= static_cast<int>(state.items.size())) return false;
  RECT client;
  GetClientRect(hwnd, &client);
  const int right = client.right - (TabsOverflow(hwnd, state) ? 2 * kTabArrowWidth : 0);
  // Places are summed from first, not from tab 0. With three tabs of 60, first at 0 and right at
  // 100, tab 1 gets 60 to 100, cut short, and tab 2 would begin at 120 and is out of sight.
  int x = 0;
  for (int i = state.first; i < index; ++i) x += TabWidth(state, static_cast<size_t>(i));
  const int width = TabWidth(state, static_cast<size_t>(index));
  // A tab cut by the arrows still shows its part; one wholly behind them does not.
  if (x >= right) return false;
  *rect = RECT{x, 0, std::min(x + width, right), kTabStripHeight};
  return true;
}

// Scrolls as little as needed for the tab to show whole (or as much as fits).
void ShowTab(HWND hwnd, TabState& state, int index) {
  // An index of -1, the mark for no current tab, is accepted here and does nothing.
  if (index < 0 || index >= static_cast<int>(state.items.size())) return;
  if (index < state.first) state.first = index;
  RECT client;
  GetClientRect(hwnd, &client);
  const int right = client.right - (TabsOverflow(hwnd, state) ? 2 * kTabArrowWidth : 0);
  // Drops tabs from the left until the wanted one ends within the strip. With widths of 60 and
  // right at 100, showing tab 2 from first 0 measures 180, then 120, then 60, and stops with first
  // at 2. The test against index ends the loop when the tab alone is wider than the strip.
  for (;;) {
    int x = 0;
    for (int i = state.first; i <= index; ++i) x += TabWidth(state, static_cast<size_t>(i));
    if (x <= right || state.first >= index) break;
    ++state.first;
  }
  // Without overflow there are no arrows to scroll back with, so a first left above 0 would keep
  // the earlier tabs out of reach.
  if (!TabsOverflow(hwnd, state)) state.first = 0;
}

// A person's choice of a tab: the parent may refuse (TCN_SELCHANGING).
void ChooseTab(HWND hwnd, int index) {
  auto state = ControlState<TabState>(hwnd);
  // A tap on the tab already chosen sends the parent nothing.
  if (index == state->current || index < 0 || index >= static_cast<int>(state->items.size())) return;
  NMHDR changing{};
  // The question goes out before current changes, so the parent can still read the old tab with
  // TCM_GETCURSEL, and a nonzero answer leaves everything as it was.
  if (NotifyParentNm(hwnd, &changing, TCN_SELCHANGING) != 0) return;
  state->current = index;
  ShowTab(hwnd, *state, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  // TCN_SELCHANGE follows the change, so a parent that asks for the selection now gets the new
  // tab.
  NMHDR change{};
  NotifyParentNm(hwnd, &change, TCN_SELCHANGE);
}

}  // namespace

LRESULT TabProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<const TCITEMW*>(lparam);
      if (item == nullptr) return -1;
      auto state = ControlState<TabState>(hwnd);
      TabItem entry;
      // Fields not named in the mask keep the defaults of TabItem: no text, image -1, data 0.
      if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr) entry.text = item->pszText;
      if ((item->mask & TCIF_IMAGE) != 0) entry.image = item->iImage;
      if ((item->mask & TCIF_PARAM) != 0) entry.data = item->lParam;
      // A position past the end appends, and a negative one inserts at the front.
      int at = std::clamp(static_cast<int>(wparam), 0, static_cast<int>(state->items.size()));
      state->items.insert(state->items.begin() + at, entry);
      // The first tab added becomes the current one. Later, an insertion at or before the current
      // tab moves its index along so that the same tab stays chosen: with current 2, inserting at
      // 1 makes it 3.
      if (state->current < 0) state->current = 0;
      else if (state->current >= at && state->items.size() > 1) ++state->current;
      return at;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lparam);
      auto state = ControlState<TabState>(hwnd);
      // The comparison is unsigned, so an index of -1 becomes a huge number and is refused too.
      if (item == nullptr || wparam >= state->items.size()) return FALSE;
      TabItem& entry = state->items[wparam];
      if (message == TCM_SETITEMW) {
        if ((item->mask & TCIF_TEXT) != 0) entry.text = item->pszText != nullptr ? item->pszText : u"";
        if ((item->mask & TCIF_IMAGE) != 0) entry.image = item->iImage;
        if ((item->mask & TCIF_PARAM) != 0) entry.data = item->lParam;
      } else {
        // A buffer size of zero or less must stop here, because cchTextMax - 1 would turn into a
        // huge count once cast to size_t.
        if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
          // One place is kept for the terminator: a cchTextMax of 5 takes at most 4 characters of
          // the text and then the zero.
          size_t count = std::min(entry.text.size(), static_cast<size_t>(item->cchTextMax - 1));
          std::copy_n(entry.text.data(), count, item->pszText);
          item->pszText[count] = 0;
        }
        if ((item->mask & TCIF_IMAGE) != 0) item->iImage = entry.image;
        if ((item->mask & TCIF_PARAM) != 0) item->lParam = entry.data;
      }
      return TRUE;
    }
    case TCM_DELETEITEM: {
      auto state = ControlState<TabState>(hwnd);
      if (wparam >= state->items.size()) return FALSE;
      state->items.erase(state->items.begin() + static_cast<std::ptrdiff_t>(wparam));
      if (state->current >= static_cast<int>(state->items.size())) state->current = static_cast<int>(state->items.size()) - 1;
      return TRUE;
    }
    case TCM_DELETEALLITEMS: {
      auto state = ControlState<TabState>(hwnd);
      state->items.clear();
      state->current = -1;
      return TRUE;
    }
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(ControlState<TabState>(hwnd)->items.size());
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
      return ControlState<TabState>(hwnd)->current;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      auto state = ControlState<TabState>(hwnd);
      auto index = static_cast<int>(wparam);
      // An index out of range changes nothing, so this message cannot clear the selection.
      if (index < 0 || index >= static_cast<int>(state->items.size())) return -1;
      int old = state->current;
      state->current = index;
      ShowTab(hwnd, *state, index);
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case kTabSetWidths: {
      auto state = ControlState<TabState>(hwnd);
      const auto* widths = reinterpret_cast<const int*>(lparam);
      // Widths beyond the number of tabs are dropped, and a null pointer gives an empty list,
      // which sends every tab back to the default width.
      const size_t count = std::min(static_cast<size_t>(wparam), state->items.size());
      std::vector<int> measured(widths, widths != nullptr ? widths + count : widths);
      // ShowTab runs only when the widths differ. Run for equal widths as well, it would pull the
      // current tab back into sight and undo a scroll made with the arrows.
      if (measured != state->widths) {
        state->widths = std::move(measured);
        ShowTab(hwnd, *state, state->current);
      }
      return 0;
    }
    case kTabGetItemRect: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      auto state = ControlState<TabState>(hwnd);
      return rect != nullptr && TabRect(hwnd, *state, static_cast<int>(wparam), rect) ? TRUE : FALSE;
    }
    // The rectangle covers both arrows side by side, each kTabArrowWidth wide; FALSE tells the
    // caller there are none to draw.
    case kTabGetArrows: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      auto state = ControlState<TabState>(hwnd);
      if (rect == nullptr || !TabsOverflow(hwnd, *state)) return FALSE;
      RECT client;
      GetClientRect(hwnd, &client);
      *rect = RECT{client.right - 2 * kTabArrowWidth, 0, client.right, kTabStripHeight};
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      auto state = ControlState<TabState>(hwnd);
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      if (at.y < 0 || at.y >= kTabStripHeight) return 0;
      RECT arrows{};
      // The arrows are tested before the tabs and take every tap on their area, even one that
      // cannot scroll any further.
      if (TabsOverflow(hwnd, *state)) {
        RECT client;
        GetClientRect(hwnd, &client);
        arrows = RECT{client.right - 2 * kTabArrowWidth, 0, client.right, kTabStripHeight};
        if (at.x >= arrows.left) {
          // The left arrow shows the tabs before, the right one those after.
          const bool left = at.x < arrows.left + kTabArrowWidth;
          RECT last{};
          const int count = static_cast<int>(state->items.size());
          // TabRect cuts a tab at the arrows, so the last tab is whole only when its rectangle is
          // as wide as TabWidth says. Once it is, the right arrow stops scrolling.
          const bool last_whole = TabRect(hwnd, *state, count - 1, &last) &&
                                  last.right - last.left == TabWidth(*state, static_cast<size_t>(count - 1));
          if (left && state->first > 0) --state->first;
          if (!left && !last_whole && state->first < count - 1) ++state->first;
          InvalidateRect(hwnd, nullptr, TRUE);
          return 0;
        }
      }
      // Tabs before first have no place on the strip, so the search begins there. The right edge
      // is exclusive, so a tap on a shared border belongs to the later tab.
      for (int i = state->first; i < static_cast<int>(state->items.size()); ++i) {
        RECT tab{};
        if (TabRect(hwnd, *state, i, &tab) && at.x >= tab.left && at.x < tab.right) {
          ChooseTab(hwnd, i);
          break;
        }
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
