// The programmable keys: rows with lamps, hit testing, and the press and release
// that send a key's value.
#include "softphone/client/prog_key_list.h"

#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/afx_window_dc.h"
#include "softphone/client/bmp_loader.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/skin_bitmaps.h"

// Shows four rows of keys starting at top_, each with an optional lamp, and reports taps to the
// parent window. Changes to keys and lamps asked for by callers are wrapped in closures and passed
// to Post, which lets keys_ and lamps_ do without a lock; painting, timer and mouse handlers use
// them directly on the window's thread. A press records the key's index and redraws; the release
// posts the key's value if it lands on the same key. A timer flips a shared lit or off phase, so
// blinking lamps change together.
IMPLEMENT_DYNAMIC(CProgKeyList, CSkinWnd)

BEGIN_MESSAGE_MAP(CProgKeyList, CSkinWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_FACE_RUN_QUEUED, &CProgKeyList::OnRunQueued)
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr int kRows = 4;
constexpr COLORREF kSeparator = 0xB0B0B0;
constexpr COLORREF kKeyText = 0x500000;
constexpr COLORREF kPressedText = 0x0000FF;
constexpr COLORREF kPressedUpper = 0xE0E0E0;
constexpr COLORREF kPressedLower = 0x505050;
// Indexed by lamp state: 0 off, 1 red, 2 blue. A COLORREF holds blue in the high byte and red in
// the low one.
constexpr COLORREF kLampColours[3] = {0xEFEFFF, 0x0000FF, 0xFF0000};

// The bound matters because a label that fills all 16 bytes has no terminator.
size_t LabelLength(const char* label) { return strnlen(label, kProgKeyLabelBytes); }

}  // namespace

CProgKeyList::CProgKeyList() {
  small_font_.CreateFont(14, 4, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
}

CProgKeyList::~CProgKeyList() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

LRESULT CProgKeyList::OnRunQueued(WPARAM, LPARAM) {
  queue_.Drain();
  return 0;
}

void CProgKeyList::AddKey(const char* label, int value) {
  Key key;
  key.value = static_cast<BYTE>(value);
  // The label is copied before the work is posted, so the caller's buffer need not outlive the
  // call. The rest of key.label is already zero.
  if (label != nullptr) std::memcpy(key.label, label, LabelLength(label));
  Post([this, key] { keys_.push_back(key); });
}

void CProgKeyList::RemoveAll() {
  Post([this] {
    keys_.clear();
    top_ = 0;
    // Forgets a press in progress, so the coming button release finds no key to send.
    pressed_key_ = -1;
  });
}

void CProgKeyList::SetShowLamps(BOOL show) {
  Post([this, show] {
    show_lamps_ = show;
    KeepBlinking();
  });
}

void CProgKeyList::FillKeys(const char labels[4][kProgKeyLabelBytes], const BYTE values[4]) {
  Key keys[kRows];
  for (int i = 0; i < kRows; ++i) {
    // TrimFieldRight writes into the field it is given, so it gets a copy of the caller's const
    // label.
    char field[kProgKeyLabelBytes];
    std::memcpy(field, labels[i], kProgKeyLabelBytes);
    const int length = TrimFieldRight(field, kProgKeyLabelBytes);
    std::memcpy(keys[i].label, field, static_cast<size_t>(length));
    keys[i].value = values[i];
  }
  // The closure carries copies of the four keys, since labels and values may be gone by the time
  // it runs on the window's thread.
  Post([this, keys0 = keys[0], keys1 = keys[1], keys2 = keys[2], keys3 = keys[3]] {
    keys_ = {keys0, keys1, keys2, keys3};
    top_ = 0;
    pressed_key_ = -1;
    show_lamps_ = TRUE;
    KeepBlinking();
    if (m_hWnd != nullptr) Invalidate(FALSE);
  });
}

BYTE CProgKeyList::LampState(int index) const {
  return index >= 0 && index < kProgKeyLampCount ? lamps_[index] : 0;
}

std::string CProgKeyList::Label(int index) const {
  if (index < 0 || index >= KeyCount()) return {};
  const Key& key = keys_[static_cast<size_t>(index)];
  return std::string(key.label, LabelLength(key.label));
}

void CProgKeyList::SetLamp(int index, BYTE state) {
  if (index < 0 || index >= kProgKeyLampCount) return;
  Post([this, index, state] {
    // Repeating a state neither repaints nor disturbs the blink phase.
    if (lamps_[index] == state) return;
    lamps_[index] = state;
    // With top_ 0, lamp 5 gives row 5, which is outside the four rows: its state is kept but not
    // painted.
    const int row = index - top_;
    if (state == kLampBlinking && !blinking_) blink_lit_ = true;  // a new blink starts lit
    KeepBlinking();
    // Comes after the state is stored and the timer adjusted, so a lamp that cannot be painted now
    // is right at the next paint.
    if (!show_lamps_ || row < 0 || row >= kRows || m_hWnd == nullptr || !IsWindowVisible()) return;
    CClientDC dc(this);
    DrawLamp(&dc, row, state);
  });
}

void CProgKeyList::KeepBlinking() {
  if (m_hWnd == nullptr) return;
  bool any = false;
  for (int row = 0; row < kRows && top_ + row < kProgKeyLampCount; ++row) {
    any = any || lamps_[top_ + row] == kLampBlinking;
  }
  any = any && show_lamps_;
  if (any && !blinking_) {
    // If SetTimer fails, blinking_ stays false and the next call tries again.
    blinking_ = SetTimer(kLampBlinkTimer, kLampBlinkMs, nullptr) != 0;
  } else if (!any && blinking_) {
    KillTimer(kLampBlinkTimer);
    blinking_ = false;
  }
}

void CProgKeyList::OnTimer(UINT_PTR id) {
  if (id != kLampBlinkTimer) return;
  // The phase flips before the drawing below, as DrawLamp reads blink_lit_ to pick the colour.
  blink_lit_ = !blink_lit_;
  KeepBlinking();
  if (!show_lamps_ || !IsWindowVisible()) return;
  CClientDC dc(this);
  for (int row = 0; row < kRows && top_ + row < kProgKeyLampCount; ++row) {
    if (lamps_[top_ + row] == kLampBlinking) DrawLamp(&dc, row, kLampBlinking);
  }
}

void CProgKeyList::SetBackground(const WCHAR* path) {
  // Once a bitmap is attached, later calls change nothing, whatever path they pass.
  if (background_.GetSafeHandle() != nullptr) return;
  background_.Attach(LoadBmpFile(path));
  const SIZE size = BitmapSize(background_);
  if (m_hWnd != nullptr && size.cx > 0) {
    SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  }
}

RECT CProgKeyList::RowRect(int row) const {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // Whole-number division: a client height of 102 gives rows of 25 pixels, and the last two pixels
  // belong to no row.
  const int height = client.bottom / kRows;
  return RECT{client.left, row * height, client.right, (row + 1) * height};
}

int CProgKeyList::HitTest(POINT point) const {
  if (keys_.empty()) return -1;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int row_height = client.bottom / kRows;
  // A window shorter than four pixels has no rows to hit.
  if (row_height <= 0 || point.y < 0 || point.y >= client.bottom) return -1;
  const int row = point.y / row_height;
  // Catches the remainder below the last row: at height 102, y = 100 gives row 4.
  if (row >= kRows) return -1;
  const int index = top_ + row;
  DebugLog("HitTest : m_nTop[%d], nIndex[%d], m_nCount[%d]", top_, index, KeyCount());
  // A row without a key counts as no hit, so callers may index keys_ with any result that is not
  // negative.
  return index < KeyCount() ? index : -1;
}

// TRUE claims the erasing is done, so Windows does not clear the window before each paint, which
// would flicker.
BOOL CProgKeyList::OnEraseBkgnd(CDC*) { return TRUE; }

void CProgKeyList::DrawLamp(CDC* dc, int row, BYTE state) {
  const RECT rect = RowRect(row);
  // Blinking is resolved to state 1 or 0 before the colour lookup; other states above 2 fall back
  // to colour 0.
  if (state == kLampBlinking) state = blink_lit_ ? 1 : 0;
  const COLORREF colour = kLampColours[state <= 2 ? state : 0];
  RECT lamp{rect.left + 1, rect.top + 4, rect.left + 5, rect.bottom - 4};
  // The strip leaves 4 pixels free above and below, so a row of 8 pixels or less shows no lamp.
  if (lamp.bottom > lamp.top) dc->FillSolidRect(&lamp, colour);
}

void CProgKeyList::DrawRow(CDC* dc, int row) {
  const int index = top_ + row;
  if (index >= KeyCount()) return;
  const Key& key = keys_[static_cast<size_t>(index)];
  const RECT rect = RowRect(row);
  CPen separator(PS_SOLID, 1, kSeparator);
  CPen* old_pen = dc->SelectObject(&separator);
  dc->MoveTo(rect.left, rect.top);
  dc->LineTo(rect.right, rect.top);
  dc->SelectObject(old_pen);
  CPen upper(PS_SOLID, 1, kPressedUpper);
  CPen lower(PS_SOLID, 1, key.pressed ? kPressedLower : kSeparator);
  if (key.pressed) {
    dc->SelectObject(&upper);
    dc->MoveTo(rect.left, rect.top + 1);
    dc->LineTo(rect.right, rect.top + 1);
  }
  dc->SelectObject(&lower);
  dc->MoveTo(rect.left, rect.bottom - 1);
  dc->LineTo(rect.right, rect.bottom - 1);
  // The original pen goes back before upper and lower are destroyed, because a pen must not be
  // deleted while selected.
  dc->SelectObject(old_pen);
  RECT text = rect;
  if (show_lamps_) {
    DrawLamp(dc, row, lamps_[index]);
    // Moves the left edge past most of the lamp strip, so the label is centred in the remaining
    // width.
    text.left += 4;
  }
  const std::u16string label = platform::AnsiToWide(std::string_view(key.label, LabelLength(key.label)));
  CFont* old_font = nullptr;
  // The length is counted after conversion to UTF-16, not in label bytes. Ten or more units switch
  // to the narrow font.
  if (label.size() > 9) old_font = dc->SelectObject(&small_font_);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(key.pressed ? kPressedText : kKeyText);
  dc->DrawText(label.c_str(), static_cast<int>(label.size()), &text,
               DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (old_font != nullptr) dc->SelectObject(old_font);
}

void CProgKeyList::DrawRows(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  if (background_.GetSafeHandle() != nullptr) {
    DrawPicture(dc, 0, 0, client.right, client.bottom, &background_, nullptr);
  }
  for (int row = 0; row < kRows; ++row) DrawRow(dc, row);
}

void CProgKeyList::OnPaint() {
  CPaintDC dc(this);
  // The CPaintDC above is built even when nothing is drawn: it validates the update region,
  // without which WM_PAINT would keep coming.
  if (!IsWindowVisible()) return;
  DrawRows(&dc);
}

void CProgKeyList::OnLButtonDown(UINT, CPoint point) {
  pressed_key_ = HitTest(point);
  if (pressed_key_ < 0) return;
  keys_[static_cast<size_t>(pressed_key_)].pressed = 1;
  CClientDC dc(this);
  DrawRows(&dc);
}

void CProgKeyList::OnLButtonUp(UINT, CPoint point) {
  // The keys may have been replaced between press and release, so the stored index is checked
  // again before use.
  if (pressed_key_ < 0 || pressed_key_ >= KeyCount()) {
    pressed_key_ = -1;
    return;
  }
  keys_[static_cast<size_t>(pressed_key_)].pressed = 0;
  // Sliding off the key before letting go cancels the tap: the pressed mark is cleared, but
  // nothing is posted.
  if (HitTest(point) == pressed_key_) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent != nullptr) {
      ::PostMessageW(parent, WM_PROG_MENU_CLICK, keys_[static_cast<size_t>(pressed_key_)].value, 0);
    }
  }
  CClientDC dc(this);
  DrawRows(&dc);
  pressed_key_ = -1;
}
