// The display panel: painting of the three layouts and the dial number, the
// indicator row, and the ticker's one-pixel steps.
#include "softphone/client/lcd_ctrl.h"

#include <algorithm>

#include "platform/gdi/afx_window_dc.h"
#include "softphone/client/bmp_loader.h"
#include "softphone/client/draw_helpers.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/skin_bitmaps.h"

// Keeps the panel's state and paints from it. Most setters wrap their change in a closure for
// Post, and work queued from another thread runs when WM_FACE_RUN_QUEUED reaches OnRunQueued.
// OnPaint rebuilds the whole panel from the stored state, while indicator changes, the dial number
// and the ticker also draw straight onto a client context. Layout, idle sub-line and background
// colour are only stored and show at the next paint. RunTicker starts the timer whose ticks lead
// to TickerStep.
IMPLEMENT_DYNAMIC(CLcdCtrl, CSkinWnd)

BEGIN_MESSAGE_MAP(CLcdCtrl, CSkinWnd)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_FACE_RUN_QUEUED, &CLcdCtrl::OnRunQueued)
END_MESSAGE_MAP()

namespace {

// COLORREF values hold blue, green and red from high byte to low, so 0xF2E2BD is red BD, green E2,
// blue F2, and 0x0000F0 is a strong red.
constexpr COLORREF kIdleLineColour = 0xF2E2BD;
constexpr COLORREF kIdleLine3Colour = 0xD0FFD0;
constexpr COLORREF kDiallingColour = 0xB3CBFF;
constexpr COLORREF kSystemColour = 0xF0F0F0;
constexpr COLORREF kLine3Colour = 0xF0F000;
constexpr COLORREF kLine3AlertColour = 0x0000F0;
constexpr COLORREF kIconKey = RGB(0, 255, 0);
constexpr int kIconRowHeight = 16;
constexpr int kTickerBand = 18;
constexpr int kIdleLine3Top = 56;

// Place of an indicator in the strip and its slot on the panel.
struct IconPlace {
  int strip_x;
  int width;
  int slot;
};

// The first seven pictures in the strip are 24 pixels wide and the rest 18. The offset 42 joins
// the two runs: index 7 starts at 18 * 7 + 42 = 168, which is also 7 * 24. Indicators that share a
// slot are drawn in index order, so a higher lit one covers a lower one.
IconPlace PlaceOf(int index) {
  static constexpr int kSlots[kLcdIconCount] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4,
                                                4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 10};
  if (index < 7) return IconPlace{24 * index, 24, 0};
  return IconPlace{18 * index + 42, 18, kSlots[index]};
}

}  // namespace

CLcdCtrl::CLcdCtrl() {
  back_brush_.CreateSolidBrush(back_colour_);
  dialling_font_.CreateFont(23, 12, 0, 0, 800, 0, 0, 0, 0, 0, 0, 0, 0x30, u"SYSTEM");
  idle_font_.CreateFont(30, 20, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 32, u"SYSTEM");
  idle_small_font_.CreateFont(19, 12, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 32, u"굴림");
  display_font_.CreateFont(19, 7, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, u"굴림체");
}

CLcdCtrl::~CLcdCtrl() {
  // The window goes while the fonts, brushes and queue still exist, since messages sent during
  // destruction can still reach this object's handlers.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

LRESULT CLcdCtrl::OnRunQueued(WPARAM, LPARAM) {
  queue_.Drain();
  return 0;
}

BYTE CLcdCtrl::IconState(int index) const {
  return index >= 0 && index < kLcdIconCount ? icon_states_[index] : 0;
}

const CString& CLcdCtrl::Line(int index) const {
  static const CString kEmpty;
  return index >= 0 && index < 3 ? lines_[index] : kEmpty;
}

// Here cx is the character width and cy the height, as DrawDial passes them to CreateFont. 9
// characters give 17 by 34, 10 give 14 by 28, and 22 give 11 by 18.
SIZE CLcdCtrl::DialFontSize(int length) {
  if (length < 10) return SIZE{17, 34};
  if (length < 22) return SIZE{14, 28};
  return SIZE{11, 18};
}

void CLcdCtrl::SetLcdText(const CString& line1, const CString& line2, const CString& line3, BYTE alert) {
  // The strings are captured by value because the closure may run after the caller's own strings
  // are gone.
  Post([this, line1, line2, line3, alert] {
    lines_[0] = line1;
    lines_[1] = line2;
    lines_[2] = line3;
    alert_ = alert;
    // Without this OnPaint would go on showing the dial number, which takes precedence over every
    // layout.
    dial_mode_ = FALSE;
    if (m_hWnd != nullptr) Invalidate(FALSE);
  });
}

void CLcdCtrl::ShowDialNumber(const CString& text) {
  Post([this, text] {
    // Mode and text are stored before drawing, so a later WM_PAINT shows the number again, and
    // without a window they wait for the first paint.
    dial_mode_ = TRUE;
    dial_text_ = text;
    if (m_hWnd == nullptr) return;
    CClientDC dc(this);
    RECT client;
    GetClientRect(&client);
    DrawBackground(&dc, client.bottom);
    DrawIconRow(&dc);
    DrawDial(&dc, RECT{5, 17, client.right - 5, client.bottom});
  });
}

void CLcdCtrl::SetLayout(int layout) {
  Post([this, layout] { layout_ = layout; });
}

void CLcdCtrl::SetIdleSubLine(int flag, const CString& text) {
  Post([this, flag, text] {
    idle_sub_line_ = flag;
    idle_sub_text_ = text;
  });
}

void CLcdCtrl::SetIconNow(int index, BYTE state) {
  if (index >= 0 && index < kLcdIconCount) icon_states_[index] = state;
}

void CLcdCtrl::SetIcon(int index, BYTE state) {
  // Checked before Post, so a bad index queues no work and causes no redraw.
  if (index < 0 || index >= kLcdIconCount) return;
  Post([this, index, state] {
    SetIconNow(index, state);
    RedrawIconRow();
  });
}

void CLcdCtrl::SetBatteryIcon(int index) {
  Post([this, index] {
    // The five battery pictures share slot 10, so the group is cleared before one is lit: index 20
    // leaves only 20 on.
    for (int i = 18; i <= 22; ++i) icon_states_[i] = 0;
    if (index >= 18 && index <= 22) icon_states_[index] = 1;
    RedrawIconRow();
  });
}

void CLcdCtrl::SetWlanLevel(int level) {
  Post([this, level] {
    // Levels 0 to 6 are also the indicator indexes and share slot 0, so level 3 lights indicator 3
    // alone.
    for (int i = 0; i <= 6; ++i) icon_states_[i] = 0;
    if (level >= 0 && level <= 6) icon_states_[level] = 1;
    RedrawIconRow();
  });
}

void CLcdCtrl::SetTickerText(const CString& text) {
  Post([this, text] {
    // Replacing the text in mid-pass would make it jump, so it waits for TickerStep to take it
    // over. Only one text waits: a newer one overwrites it.
    if (ticker_running_ && !ticker_text_.IsEmpty()) {
      next_ticker_text_ = text;
      return;
    }
    ticker_text_ = text;
    ticker_width_ = 0;
    if (m_hWnd != nullptr) {
      CClientDC dc(this);
      // Measured with the context's own font, as TickerStep also draws without selecting one; the
      // width must match the drawn text for the end of a pass to be found.
      ticker_width_ = dc.GetTextExtent(ticker_text_).cx;
    }
  });
}

void CLcdCtrl::RunTicker(BOOL on) {
  Post([this, on] {
    ticker_running_ = on;
    if (m_hWnd == nullptr) return;
    Invalidate(FALSE);
    if (on) {
      SetTimer(TIMER_TICKER, static_cast<UINT>(ticker_interval_));
    } else {
      KillTimer(TIMER_TICKER);
    }
  });
}

void CLcdCtrl::SetTickerInterval(int ms) {
  Post([this, ms] {
    if (m_hWnd != nullptr) KillTimer(TIMER_TICKER);
    ticker_interval_ = ms;
    // The timer is restarted only for a running ticker; otherwise RunTicker picks up the stored
    // interval later.
    if (ticker_running_ && m_hWnd != nullptr) SetTimer(TIMER_TICKER, static_cast<UINT>(ms));
  });
}

void CLcdCtrl::SetBackground(const WCHAR* path) {
  // The test is on the attached handle, so a bitmap already in use is never replaced. The load
  // happens directly in the caller, not through Post.
  if (background_.GetSafeHandle() != nullptr) return;
  background_.Attach(LoadBmpFile(path));
}

void CLcdCtrl::SetIconStrip(const WCHAR* path) {
  if (icons_.GetSafeHandle() != nullptr) return;
  icons_.Attach(LoadBmpFile(path));
}

void CLcdCtrl::SetBackColor(COLORREF colour) {
  Post([this, colour] {
    back_colour_ = colour;
    // The old brush has to be released first, because a CBrush owns one handle at a time.
    back_brush_.DeleteObject();
    back_brush_.CreateSolidBrush(colour);
  });
}

// Reports the background as erased, which avoids a flash before OnPaint covers the whole client
// area itself.
BOOL CLcdCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CLcdCtrl::DrawBackground(CDC* dc, int height) {
  RECT client;
  GetClientRect(&client);
  if (background_.GetSafeHandle() == nullptr) {
    // Without the panel picture the panel is its background colour, never old text.
    RECT area{0, 0, client.right, height};
    dc->FillRect(&area, &back_brush_);
    return;
  }
  const SIZE size = BitmapSize(background_);
  DrawPicture(dc, 0, 0, size.cx, height, &background_, nullptr);
  // A picture smaller than the area leaves two strips to fill. With a 200 by 60 picture, a client
  // width of 210 and height 70, they are x 200 to 210 over the full height, and y 60 to 70 under
  // the picture.
  if (size.cx < client.right || size.cy < height) {
    RECT right{size.cx, 0, client.right, height};
    if (right.right > right.left) dc->FillRect(&right, &back_brush_);
    RECT below{0, size.cy, size.cx, height};
    if (below.bottom > below.top) dc->FillRect(&below, &back_brush_);
  }
}

void CLcdCtrl::DrawIconRow(CDC* dc) {
  RECT client;
  GetClientRect(&client);
  // The band is repainted first, so indicators that were switched off disappear.
  DrawBackground(dc, kIconRowHeight);
  if (icons_.GetSafeHandle() == nullptr) return;
  // Slots run from 0 to 10, hence eleven. At a client width of 220 a slot is 20 wide: slot 0
  // starts at 2, its 24-pixel picture ends at 26, and slot 1 starts at 28.
  const int slot_width = client.right / 11;
  for (int i = 0; i < kLcdIconCount; ++i) {
    if (icon_states_[i] == 0) continue;
    const IconPlace place = PlaceOf(i);
    const int x = place.slot == 0 ? 2 : place.slot * slot_width + 8;
    ::TransparentImage(*dc, x, 0, place.width, kIconRowHeight, icons_.GetSafeHandle(), place.strip_x, 0,
                       place.width, kIconRowHeight, kIconKey);
  }
}

// Draws only the top 16 pixels at once instead of invalidating, so the text below is left
// untouched.
void CLcdCtrl::RedrawIconRow() {
  if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
  CClientDC dc(this);
  DrawIconRow(&dc);
}

void CLcdCtrl::DrawDial(CDC* dc, const RECT& rect) {
  const SIZE size = DialFontSize(dial_text_.GetLength());
  CFont font;
  font.CreateFont(size.cy, size.cx, 0, 0, 400, 0, 0, 0, 130, 0, 0, 4, 0x30, u"Tahoma");
  CFont* old = dc->SelectObject(&font);
  dc->SetBkMode(TRANSPARENT);
  DrawTextCells(*dc, dial_text_, &rect, TRUE, FALSE, 0);
  // The local font must be out of the context before it is destroyed at the end of this method.
  if (old != nullptr) dc->SelectObject(old);
}

void CLcdCtrl::DrawLine(CDC* dc, const CString& text, int left, int top, int right, UINT align) {
  if (text.IsEmpty()) return;
  RECT client;
  GetClientRect(&client);
  RECT rect{left, top, right, client.bottom};
  dc->DrawText(text, &rect, align | DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
}

void CLcdCtrl::DrawIdleLine3(CDC* dc, int left, int right, int bottom) {
  // The date line: in the small idle font, never in the 30-pixel clock font, and
  // lifted as far as needed for its whole cell to stay on the panel.
  CFont* old = dc->SelectObject(&idle_small_font_);
  TEXTMETRICW metrics{};
  dc->GetTextMetrics(&metrics);
  // With a cell height of 19 and a bottom of 70 the line moves up to 51; with a bottom of 80 the
  // limit is 61 and it stays at 56.
  const int top = std::min(kIdleLine3Top, bottom - static_cast<int>(metrics.tmHeight));
  dc->SetTextColor(kIdleLine3Colour);
  DrawLine(dc, lines_[2], left, top, right, DT_LEFT);
  if (old != nullptr) dc->SelectObject(old);
}

void CLcdCtrl::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  DrawBackground(&dc, client.bottom);
  DrawIconRow(&dc);
  dc.SetBkMode(TRANSPARENT);
  const int left = 5;
  const int right = client.right - 5;
  if (dial_mode_) {
    DrawDial(&dc, RECT{0, 17, right, client.bottom});
    return;
  }
  CFont* old = nullptr;
  if (layout_ == kLayoutIdle) {
    if (idle_sub_line_ == 0) {
      old = dc.SelectObject(&idle_font_);
      dc.SetTextColor(kIdleLineColour);
      DrawLine(&dc, lines_[0], left, 21, right, DT_CENTER);
      if (!ticker_running_) DrawIdleLine3(&dc, left, right, client.bottom);
    } else {
      old = dc.SelectObject(&idle_small_font_);
      dc.SetTextColor(kIdleLineColour);
      DrawLine(&dc, lines_[0], left, 18, right, DT_CENTER);
      // A second line from SetLcdText wins; the text stored by SetIdleSubLine is only the fallback
      // when that line is empty.
      DrawLine(&dc, !lines_[1].IsEmpty() ? lines_[1] : idle_sub_text_, left, 37, right, DT_CENTER);
      DrawIdleLine3(&dc, left, right, client.bottom);
    }
  } else {
    const bool dialling = layout_ == kLayoutDialling;
    old = dc.SelectObject(dialling ? &dialling_font_ : &display_font_);
    dc.SetTextColor(dialling ? kDiallingColour : kSystemColour);
    DrawLine(&dc, lines_[0], left, 21, right, DT_LEFT);
    DrawLine(&dc, lines_[1], left, 38, right, DT_LEFT);
    dc.SetTextColor(alert_ != 0 ? kLine3AlertColour : kLine3Colour);
    DrawLine(&dc, lines_[2], left, dialling ? 53 : 55, right, DT_LEFT);
  }
  if (old != nullptr) dc.SelectObject(old);
}

void CLcdCtrl::OnTimer(UINT_PTR id) {
  if (id != TIMER_TICKER) {
    CSkinWnd::OnTimer(id);
    return;
  }
  // A WM_TIMER already in the message queue survives KillTimer, so a late tick must not draw once
  // the ticker is off.
  if (!ticker_running_) {
    KillTimer(TIMER_TICKER);
    return;
  }
  TickerStep();
}

void CLcdCtrl::TickerStep() {
  if (ticker_text_.IsEmpty() || m_hWnd == nullptr) return;
  // The geometry is taken once, at the first step, and kept for later ones. The text starts at the
  // right edge, just out of view.
  if (!ticker_started_) {
    GetClientRect(&client_);
    ticker_rect_ = RECT{client_.right, client_.bottom - kTickerBand, client_.right, client_.bottom};
    ticker_started_ = true;
  }
  CClientDC dc(this);
  // The text is drawn with DT_NOCLIP, so this region is what keeps it inside the band and its
  // 4-pixel side margins.
  dc.IntersectClipRect(client_.left + 4, ticker_rect_.top, client_.right - 4, ticker_rect_.bottom);
  RECT band{client_.left + 4, ticker_rect_.top, client_.right - 4, ticker_rect_.bottom};
  dc.FillRect(&band, &back_brush_);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kSystemColour);
  RECT text{ticker_rect_.left, ticker_rect_.top, ticker_rect_.left + ticker_width_ + 1, ticker_rect_.bottom};
  dc.DrawText(ticker_text_, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | DT_NOCLIP);
  ticker_rect_.left -= 1;
  // The pass ends once the whole text has left on the left side. A client width of 200 and a text
  // width of 50 take 250 steps, about 7.5 seconds at 30 ms.
  if (ticker_rect_.left <= -ticker_width_) {
    ticker_rect_.left = client_.right;
    if (!next_ticker_text_.IsEmpty()) {
      ticker_text_ = next_ticker_text_;
      ticker_width_ = dc.GetTextExtent(ticker_text_).cx;
      next_ticker_text_.Empty();
    }
  }
  dc.SelectClipRgn(nullptr);
}
