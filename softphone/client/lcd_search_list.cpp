// The search list: painting of the current item with its count and arrows, paging
// and choosing by key or tap.
#include "softphone/client/lcd_search_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/gdi/afx_window_dc.h"
#include "platform/resource/resource.h"
#include "platform/gdi/bmp_decoder.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/skin_bitmaps.h"

// Shows one entry of a list at a time and hands the chosen one to the main window. Entries must be
// added before Show(TRUE), which hides the window when there are none. Arrow keys and taps both
// end in Move or Choose, and current_ is the index that painting, paging and choosing share.
// Choose copies the entry's detail into chosen_, posts that buffer's address, then hides and
// empties the list.
IMPLEMENT_DYNAMIC(CLcdSearchList, CSkinWnd)

BEGIN_MESSAGE_MAP(CLcdSearchList, CSkinWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kListBack = 0x049EB0;
constexpr COLORREF kListText = 0xF20000;
constexpr COLORREF kArrowKey = RGB(255, 255, 0);

// Copies at most capacity - 1 characters and zeroes the rest, so the result is terminated: a
// capacity of 56 keeps 55. A null source gives an empty text. Capacity must be at least 1.
void CopyCut(WCHAR* to, const WCHAR* from, int capacity) {
  int n = 0;
  if (from != nullptr) {
    for (; n < capacity - 1 && from[n] != 0; ++n) to[n] = from[n];
  }
  for (int i = n; i < capacity; ++i) to[i] = 0;
}

// A bitmap of the resource module, as a DIB section the caller owns; null when missing.
HBITMAP ResourceBitmap(UINT id) {
  platform::ResourceSpan<BYTE> bytes = platform::LoadBitmapBytes(AfxGetResourceHandle(), id);
  if (bytes.empty()) return nullptr;
  // Bytes that do not decode also yield null, and painting then leaves that picture out.
  std::optional<platform::DecodedBmp> picture = platform::DecodeBmp(bytes.data, bytes.size);
  return picture ? platform::CreateDibSectionFromBmp(*picture) : nullptr;
}

}  // namespace

CLcdSearchList::CLcdSearchList() {
  font_.CreateFont(13, 0, 0, 0, 900, 0, 0, 0, 130, 0, 0, 0, 0x30, u"Tahoma");
}

CLcdSearchList::~CLcdSearchList() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CLcdSearchList::AddItem(const WCHAR* text, const WCHAR* detail) {
  Item item{};
  CopyCut(item.text, text, kTextChars);
  CopyCut(item.detail, detail, kDetailChars);
  items_.push_back(item);
}

void CLcdSearchList::Show(BOOL on) {
  // Reset on every call, so a list shown again starts at its first entry.
  current_ = 0;
  if (on && !items_.empty()) {
    ShowWindow(SW_SHOW);
    Invalidate(FALSE);
    return;
  }
  if (!on) RemoveAll();
  ShowWindow(SW_HIDE);
}

void CLcdSearchList::Move(int step) {
  const int next = current_ + step;
  // Paging stops at both ends without wrapping: with 5 entries, a step of 1 from index 4 gives 5
  // and is ignored.
  if (next < 0 || next >= Count()) return;
  current_ = next;
  Invalidate(FALSE);
}

void CLcdSearchList::Choose() {
  if (current_ < 0 || current_ >= Count()) return;
  std::memset(chosen_, 0, sizeof(chosen_));
  const std::string ansi = platform::WideToAnsi(items_[static_cast<size_t>(current_)].detail);
  // The last byte is kept out of the field and stays zero as terminator. In a double-byte code
  // page 55 characters can need 110 bytes, so a long detail is cut at 99.
  platform::PutAnsiField(chosen_, sizeof(chosen_) - 1, ansi.c_str());
  const size_t length = strnlen(chosen_, sizeof(chosen_));
  // The message is posted, not sent, so it is handled after this method returns. That is why it
  // points to the member buffer and not to the entry, which Show(FALSE) removes.
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main->m_hWnd != nullptr) {
    ::PostMessageW(main->m_hWnd, WM_LCD_SEARCH_DRAG, reinterpret_cast<WPARAM>(chosen_),
                   static_cast<LPARAM>(length));
  }
  Show(FALSE);
}

BOOL CLcdSearchList::PreTranslateMessage(MSG* message) {
  if (message->message != WM_KEYDOWN) return CSkinWnd::PreTranslateMessage(message);
  if (message->wParam == VK_LEFT) {
    Move(-1);
  } else if (message->wParam == VK_RIGHT) {
    Move(1);
  } else if (message->wParam == VK_RETURN) {
    Choose();
  }
  // Every key press is consumed while this window filters messages, including keys with no action
  // here, so none goes on to become a character message.
  return TRUE;
}

void CLcdSearchList::OnLButtonUp(UINT, CPoint point) {
  // The left icon chooses; the two narrow areas match the arrows painted at x 185 and 200. A tap
  // where an arrow is not drawn still calls Move, which ignores a step past the end.
  if (point.x > 0 && point.x < 30 && point.y >= 1 && point.y < 30) {
    Choose();
  } else if (point.x > 182 && point.x < 195 && point.y >= 21 && point.y < 30) {
    Move(-1);
  } else if (point.x > 197 && point.x < 210 && point.y >= 21 && point.y < 30) {
    Move(1);
  }
}

void CLcdSearchList::LoadPictures() {
  // Decoded once, at the first paint, from the resource library of that moment.
  if (pictures_loaded_) return;
  // Set before loading, so a missing picture is not looked up again at each paint.
  pictures_loaded_ = true;
  if (HBITMAP icon = ResourceBitmap(1206)) icon_.Attach(icon);
  if (HBITMAP back = ResourceBitmap(1207)) back_arrow_.Attach(back);
  if (HBITMAP next = ResourceBitmap(1208)) next_arrow_.Attach(next);
}

void CLcdSearchList::OnPaint() {
  CPaintDC dc(this);
  LoadPictures();
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kListBack);
  CBrush black(RGB(0, 0, 0));
  dc.FrameRect(&client, &black);
  if (icon_.GetSafeHandle() != nullptr) {
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap* old = source.SelectObject(&icon_);
    dc.BitBlt(1, 1, 40, 32, &source, 0, 0, SRCCOPY);
    source.SelectObject(old);
  }
  const int count = Count();
  // With no entry to show, the panel still gets its background, frame and icon.
  if (count == 0 || current_ < 0 || current_ >= count) return;
  const Item& item = items_[static_cast<size_t>(current_)];
  CopyCut(detail_, item.detail, kDetailChars);
  dc.SetBkMode(TRANSPARENT);
  RECT band{client.left + 43, client.top + 2, client.right - 3, client.bottom};
  dc.DrawText(item.text, -1, &band, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
  CFont* old_font = dc.SelectObject(&font_);
  dc.SetTextColor(kListText);
  CString counter;
  counter.Format(u"%d/%d", current_ + 1, count);
  // The name and the counter share one band, the name at the left and the counter at the right;
  // the second entry of five reads "2/5".
  dc.DrawText(counter, &band, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
  RECT detail{client.left + 43, client.top + 17, client.right - 3, client.bottom};
  // Only the first 17 characters of the detail are painted, while Choose passes on the stored
  // detail.
  int detail_length = 0;
  while (detail_length < 17 && detail_[detail_length] != 0) ++detail_length;
  dc.DrawText(detail_, detail_length, &detail, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
  if (old_font != nullptr) dc.SelectObject(old_font);
  if (count <= 1) return;
  auto draw_arrow = [&](CBitmap& arrow, int x) {
    if (arrow.GetSafeHandle() == nullptr) return;
    const SIZE size = BitmapSize(arrow);
    ::TransparentImage(dc, x, client.top + 20, size.cx, size.cy, static_cast<HBITMAP>(arrow.GetSafeHandle()), 0, 0,
                       size.cx, size.cy, kArrowKey);
  };
  // Of three entries the first shows only the next arrow, the second both, and the third only the
  // back arrow.
  if (current_ + 1 < count) draw_arrow(next_arrow_, client.left + 200);
  if (current_ > 0) draw_arrow(back_arrow_, client.left + 185);
}
