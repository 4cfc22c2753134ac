// The skinned slider: position arithmetic, picture cutting, painting through one
// off-screen copy, dragging and keys.
#include "softphone/client/skin_slider.h"

#include <algorithm>

#include "platform/base/threads.h"
#include "platform/gdi/afx_window_dc.h"
#include "softphone/client/bmp_loader.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/mem_dc.h"
#include "softphone/client/skin_bitmaps.h"

// Keeps a number within a range and shows it as a thumb on a channel. Mouse moves, keys and moves
// queued from other threads all end in SetPosNow, which clamps, stores and repaints; the mouse and
// key handlers also report through Notify. PixelOfPos and PosOfPixel convert between the number
// and the thumb's centre, and painting and hit testing share the first, so a click is judged
// against the place where the thumb was drawn. Destroying the window drops the pictures but keeps
// range and position.
IMPLEMENT_DYNAMIC(CSkinSlider, CSkinWnd)

BEGIN_MESSAGE_MAP(CSkinSlider, CSkinWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
  ON_WM_KILLFOCUS()
  ON_WM_SETFOCUS()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_FACE_RUN_QUEUED, &CSkinSlider::OnRunQueued)
END_MESSAGE_MAP()

CSkinSlider::CSkinSlider() = default;

CSkinSlider::~CSkinSlider() {
  // Destroyed here, while the object is still a CSkinSlider, so that OnDestroy of this class still
  // receives the message; in the base destructor it would no longer be reached.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

// Leaves the stored position as it is, even outside the new range; the next SetPosNow clamps it.
void CSkinSlider::SetRange(int min, int max, BOOL redraw) {
  minimum_ = min;
  maximum_ = max;
  if (redraw && m_hWnd != nullptr) Invalidate(FALSE);
}

void CSkinSlider::SetMin(int value, BOOL redraw) { SetRange(value, maximum_, redraw); }
void CSkinSlider::SetMax(int value, BOOL redraw) { SetRange(minimum_, value, redraw); }

void CSkinSlider::SetPos(int pos) {
  // The sound shortcuts move the speaker slider from the receive thread too; the
  // change always happens on the window's thread.
  queue_.RunOrPost(m_hWnd, [this, pos] { SetPosNow(pos); });
}

void CSkinSlider::SetPosNow(int pos) {
  // The minimum is applied last, so it wins if the range is reversed: with minimum 10 and maximum
  // 5, a pos of 7 becomes 5 and then 10.
  if (pos > maximum_) pos = maximum_;
  if (pos < minimum_) pos = minimum_;
  position_ = pos;
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) {
    Invalidate(FALSE);
    // Paints now instead of waiting for the queue to run empty, so the thumb keeps up with a drag.
    UpdateWindow();
  }
}

LRESULT CSkinSlider::OnRunQueued(WPARAM, LPARAM) {
  queue_.Drain();
  return 0;
}

int CSkinSlider::Length() const {
  // Without a channel picture the window is measured on each call, so a resized window needs no
  // further update here.
  if (!channel_loaded_ && m_hWnd != nullptr) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    return vertical_ ? client.bottom : client.right;
  }
  return vertical_ ? height_ : width_;
}

// Maps the range onto the track, which is the length less one thumb, so the thumb never hangs over
// an end. Range 0 to 100, length 200, thumb 20: the track is 180 and pos 50 gives 0.5 * 180 + 10 =
// 100. Vertical sliders have the maximum at the top: pos 25 gives 0.75 * 180 + 10 = 145.
int CSkinSlider::PixelOfPos(int pos) const {
  const double span = static_cast<double>(maximum_) - minimum_;
  const int thumb = ThumbLength();
  const double track = static_cast<double>(Length()) - thumb;
  // An empty range or a thumb as long as the slider leaves one place: the start.
  if (span == 0 || track <= 0) return thumb / 2;
  if (vertical_) return static_cast<int>((maximum_ - pos) / span * track + thumb / 2);
  return static_cast<int>((pos - minimum_) / span * track + thumb / 2);
}

// Inverse of PixelOfPos, with the fraction cut off: in the same example pixel 101 gives 91 / 180 *
// 100 = 50.55, so 50. The result is not clamped here; SetPosNow does that.
int CSkinSlider::PosOfPixel(int pixel) const {
  const double span = static_cast<double>(maximum_) - minimum_;
  const int thumb = ThumbLength();
  const double track = static_cast<double>(Length()) - thumb;
  if (track <= 0) return vertical_ ? maximum_ : minimum_;
  if (vertical_) return static_cast<int>(maximum_ - (pixel - thumb / 2) / track * span);
  return static_cast<int>((pixel - thumb / 2) / track * span + minimum_);
}

void CSkinSlider::ReleaseChannel() {
  first_.DeleteObject();
  first_mask_.DeleteObject();
  second_.DeleteObject();
  second_mask_.DeleteObject();
  two_pictures_ = FALSE;
  channel_loaded_ = FALSE;
}

void CSkinSlider::ReleaseThumb() {
  thumb_.DeleteObject();
  thumb_mask_.DeleteObject();
  pressed_.DeleteObject();
  pressed_mask_.DeleteObject();
  // The kept background has the old thumb's size and place, so it goes together with the thumb.
  saved_.DeleteObject();
  saved_x_ = -1;
  pressed_present_ = FALSE;
  thumb_loaded_ = FALSE;
}

namespace {

// Cuts one rectangle of a picture file, with its mask when transparent.
bool CutFromFile(const WCHAR* path, const RECT& rect, BOOL transparent, COLORREF colour, int x, int y,
                 CBitmap* picture, CBitmap* mask) {
  HBITMAP file = LoadBmpFile(path);
  const bool cut = CutBitmap(file, rect, picture);
  if (file != nullptr) ::DeleteObject(file);
  // The mask is made from the cut piece, not the whole file, so x and y count from the piece's own
  // corner.
  if (cut && transparent) MakeMask(picture, colour, x, y, mask);
  return cut;
}

}  // namespace

BOOL CSkinSlider::SetChannelBitmaps(const WCHAR* first, const WCHAR* second, int x1, int y1, int x2,
                                    int y2, BOOL transparent, COLORREF colour, int colourX,
                                    int colourY) {
  // The old channel goes first, so a failed cut leaves the slider without a channel, not with the
  // former one.
  ReleaseChannel();
  const RECT rect{x1, y1, x2, y2};
  if (!CutFromFile(first, rect, transparent, colour, colourX, colourY, &first_, &first_mask_)) return 0;
  // A second picture that can't be cut is no failure: the slider then paints the first one over
  // its whole length.
  if (second != nullptr &&
      CutFromFile(second, rect, transparent, colour, colourX, colourY, &second_, &second_mask_)) {
    two_pictures_ = TRUE;
  }
  const SIZE size = BitmapSize(first_);
  width_ = size.cx;
  height_ = size.cy;
  if (m_hWnd != nullptr) {
    // The window takes the size of the picture, whatever size it was created with; its place and
    // z-order stay.
    SetWindowPos(nullptr, 0, 0, width_, height_, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&client_);
  } else {
    client_ = RECT{0, 0, width_, height_};
  }
  channel_transparent_ = transparent;
  channel_loaded_ = TRUE;
  return 1;
}

BOOL CSkinSlider::SetThumbBitmap(const WCHAR* path, int x1, int y1, int x2, int y2, int px1, int py1,
                                 int px2, int py2, BOOL transparent, COLORREF colour, int colourX,
                                 int colourY) {
  ReleaseThumb();
  if (path == nullptr || path[0] == 0) return 1;
  if (!CutFromFile(path, RECT{x1, y1, x2, y2}, transparent, colour, colourX, colourY, &thumb_,
                   &thumb_mask_)) {
    return 0;
  }
  if (px1 != 0 || py1 != 0 || px2 != 0 || py2 != 0) {
    // A failed pressed picture does not fail the call; OnPaint then shows the normal thumb during
    // a drag.
    pressed_present_ = CutFromFile(path, RECT{px1, py1, px2, py2}, transparent, colour, colourX,
                                   colourY, &pressed_, &pressed_mask_);
  }
  const SIZE size = BitmapSize(thumb_);
  thumb_width_ = size.cx;
  thumb_height_ = size.cy;
  if (!channel_loaded_) {
    if (m_hWnd != nullptr) {
      GetClientRect(&client_);
      width_ = client_.right;
      height_ = client_.bottom;
    }
  }
  thumb_transparent_ = transparent;
  thumb_loaded_ = TRUE;
  return 1;
}

// Claims the background as erased so that Windows does not fill it before OnPaint, which would
// flicker.
BOOL CSkinSlider::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinSlider::OnPaint() {
  CPaintDC paint(this);
  RECT client;
  GetClientRect(&client);
  CMemDC dc(&paint, &client, channel_transparent_);
  const int p = PixelOfPos(position_);
  if (channel_loaded_) {
    CBitmap* first_mask = channel_transparent_ ? &first_mask_ : nullptr;
    CBitmap* second_mask = channel_transparent_ ? &second_mask_ : nullptr;
    if (!two_pictures_) {
      DrawPicture(&dc, 0, 0, width_, height_, &first_, first_mask);
    } else if (vertical_) {
      // The pictures meet at the thumb's centre, the second above it and the first below. Each
      // part is taken from the same offset in its picture as it has in the window, so the pattern
      // does not shift as the thumb moves.
      DrawPicture(&dc, 0, p, width_, height_ - p, &first_, first_mask, 0, p);
      DrawPicture(&dc, 0, 0, width_, p, &second_, second_mask);
    } else {
      DrawPicture(&dc, p, 0, width_ - p, height_, &first_, first_mask, p, 0);
      DrawPicture(&dc, 0, 0, p, height_, &second_, second_mask);
    }
  }
  // The order matters: put the old background back, keep the new one, then draw the thumb.
  // Otherwise the kept copy could contain the thumb itself. An saved_x_ of -1 means nothing is
  // kept.
  if (saved_x_ != -1 && saved_.GetSafeHandle() != nullptr) {
    DrawPicture(&dc, saved_x_, saved_y_, thumb_width_, thumb_height_, &saved_, nullptr);
    saved_x_ = -1;
  }
  if (thumb_loaded_) {
    const bool use_pressed = dragging_ && pressed_present_;
    CBitmap* picture = use_pressed ? &pressed_ : &thumb_;
    CBitmap* mask = thumb_transparent_ ? (use_pressed ? &pressed_mask_ : &thumb_mask_) : nullptr;
    const int x = vertical_ ? 0 : p - thumb_width_ / 2;
    const int y = vertical_ ? p - thumb_height_ / 2 : 0;
    // An opaque channel is redrawn in full on every paint and covers the old thumb, so nothing
    // needs keeping then.
    if (channel_transparent_ || !channel_loaded_) {
      // Keep what lies under the thumb, to put it back when the thumb moves.
      saved_.DeleteObject();
      saved_.CreateCompatibleBitmap(&dc, thumb_width_, thumb_height_);
      CDC keep;
      keep.CreateCompatibleDC(&dc);
      CBitmap* old = keep.SelectObject(&saved_);
      keep.BitBlt(0, 0, thumb_width_, thumb_height_, &dc, x, y, SRCCOPY);
      // Deselects saved_ before the DC goes away, since a bitmap still selected into a DC can't be
      // deleted or selected elsewhere.
      keep.SelectObject(old);
      saved_x_ = x;
      saved_y_ = y;
    }
    DrawPicture(&dc, x, y, thumb_width_, thumb_height_, picture, mask);
  }
}

// Sends the control id in wParam and the position in lParam. The message is posted, so the
// receiver runs later and sees the position as it was at this call.
void CSkinSlider::Notify(UINT message) {
  HWND parent = ::GetParent(m_hWnd);
  if (parent != nullptr) {
    ::PostMessageW(parent, message, static_cast<WPARAM>(GetDlgCtrlID()), position_);
  } else {
    ::PostThreadMessageW(GetCurrentThreadId(), message, static_cast<WPARAM>(GetDlgCtrlID()), position_);
  }
}

void CSkinSlider::OnLButtonDown(UINT flags, CPoint point) {
  SetCapture();
  SetFocus();
  // Must be set before the OnMouseMove call below, which returns at once when no drag is on.
  dragging_ = TRUE;
  const int along = vertical_ ? point.y : point.x;
  const int centre = PixelOfPos(position_);
  const int half = ThumbLength() / 2;
  // A press on the thumb remembers its distance from the centre, so the thumb does not jump:
  // centre 100 and press at 104 give 4, and the position stays. A press elsewhere gives 0 and
  // brings the centre to the mouse.
  grab_offset_ = (along >= centre - half && along <= centre + half) ? along - centre : 0;
  OnMouseMove(flags, point);
  Invalidate(FALSE);
}

void CSkinSlider::OnMouseMove(UINT, CPoint point) {
  if (!dragging_) return;
  const int half = ThumbLength() / 2;
  int pixel = (vertical_ ? point.y : point.x) - grab_offset_;
  // Keeps the centre half a thumb from both ends; capture also delivers points outside the window.
  pixel = std::max(pixel, half);
  pixel = std::min(pixel, Length() - half);
  const int pos = PosOfPixel(pixel);
  if (pos != position_) {
    SetPosNow(pos);
    Notify(WM_SLIDER_TRACK);
  }
}

void CSkinSlider::OnLButtonUp(UINT, CPoint) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  dragging_ = FALSE;
  Invalidate(FALSE);
  Notify(WM_SLIDER_DONE);
}

UINT CSkinSlider::OnGetDlgCode() {
  // While Tab is down no keys are claimed, so the dialog can use it to move the focus.
  if ((::GetKeyState(VK_TAB) & 0x8000) != 0) return 0;
  return DLGC_WANTARROWS;
}

void CSkinSlider::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  int pos = position_;
  switch (key) {
    case VK_PRIOR: pos -= page_; break;
    case VK_NEXT: pos += page_; break;
    case VK_END: pos = maximum_; break;
    case VK_HOME: pos = minimum_; break;
    case VK_LEFT:
    case VK_UP: pos -= 1; break;
    case VK_RIGHT:
    case VK_DOWN: pos += 1; break;
    default:
      CSkinWnd::OnKeyDown(key, repeat, flags);
      return;
  }
  // The steps above may leave the range; SetPosNow brings them back: 95 plus a page of 20 is 115
  // and becomes 100.
  SetPosNow(pos);
  Notify(WM_SLIDER_DONE);
}

void CSkinSlider::OnKillFocus(CWnd* next) {
  focused_ = FALSE;
  CSkinWnd::OnKillFocus(next);
}

void CSkinSlider::OnSetFocus(CWnd* old) {
  focused_ = TRUE;
  CSkinWnd::OnSetFocus(old);
}

void CSkinSlider::OnDestroy() {
  CSkinWnd::OnDestroy();
  ReleaseChannel();
  ReleaseThumb();
}
