// CLcdCtrl: the keyset's display panel with its background, 23 indicators, three
// text lines in three layouts, the dial number and a scrolling ticker line.
#pragma once

#include "platform/base/cstring.h"
#include "platform/gdi/afx_gdi.h"
#include "softphone/client/skin_wnd.h"
#include "softphone/client/window_thread_queue.h"

inline constexpr int kLcdIconCount = 23;

// Window thread. The setters may be called from any thread (the protocol's
// receive thread): from another thread the change is handed to the window's
// thread, which alone changes the state and paints.
class CLcdCtrl : public CSkinWnd {
  DECLARE_DYNAMIC(CLcdCtrl)

 public:
  // Layouts.
  static constexpr int kLayoutSystem = 0;
  static constexpr int kLayoutDialling = 1;
  static constexpr int kLayoutIdle = 2;

  CLcdCtrl();
  ~CLcdCtrl() override;

  void SetLcdText(const CString& line1, const CString& line2, const CString& line3, BYTE alert);
  void ShowDialNumber(const CString& text);
  void SetLayout(int layout);
  void SetIdleSubLine(int flag, const CString& text);
  // Indicators 0 to 22; other indexes are ignored.
  void SetIcon(int index, BYTE state);
  // 18 to 22 (other values clear the battery group only).
  void SetBatteryIcon(int index);
  // 0 to 6 (other values clear the WLAN group only).
  void SetWlanLevel(int level);
  void SetTickerText(const CString& text);
  void RunTicker(BOOL on);
  void SetTickerInterval(int ms);
  // Loads "LcdBg.bmp" / "Icons.bmp" (handset paths) once; later calls do nothing.
  void SetBackground(const WCHAR* path);
  void SetIconStrip(const WCHAR* path);
  void SetBackColor(COLORREF colour);

  // State as the window thread sees it (tests).
  BYTE IconState(int index) const;
  int Layout() const { return layout_; }
  BOOL InDialMode() const { return dial_mode_; }
  BOOL TickerRunning() const { return ticker_running_; }
  const CString& TickerText() const { return ticker_text_; }
  const CString& NextTickerText() const { return next_ticker_text_; }
  int TickerLeft() const { return ticker_rect_.left; }
  const CString& Line(int index) const;
  // The dial font's height and width for a text of this many characters.
  static SIZE DialFontSize(int length);
  // One ticker step as the timer does it.
  void TickerStep();

 protected:
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnRunQueued(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void DrawIconRow(CDC* dc);
  void DrawBackground(CDC* dc, int height);
  void DrawDial(CDC* dc, const RECT& rect);
  void DrawLine(CDC* dc, const CString& text, int left, int top, int right, UINT align);
  // Line 3 of the idle layout, whole within a panel of the given bottom.
  void DrawIdleLine3(CDC* dc, int left, int right, int bottom);
  void RedrawIconRow();
  void SetIconNow(int index, BYTE state);
  void Post(std::function<void()> work) { queue_.RunOrPost(m_hWnd, std::move(work)); }

  CBitmap background_;
  CBitmap icons_;
  BYTE icon_states_[kLcdIconCount] = {};
  int layout_ = kLayoutSystem;
  int idle_sub_line_ = 0;
  CString idle_sub_text_;
  BOOL ticker_running_ = FALSE;
  int ticker_interval_ = 30;
  CString ticker_text_;
  CString next_ticker_text_;
  int ticker_width_ = 0;
  bool ticker_started_ = false;
  RECT client_{};
  RECT ticker_rect_{};
  CString lines_[3];
  CString dial_text_;
  BOOL dial_mode_ = FALSE;
  BYTE alert_ = 0;
  COLORREF back_colour_ = 0xC74B06;
  CBrush back_brush_;
  CFont dialling_font_;
  CFont idle_font_;
  CFont idle_small_font_;
  CFont display_font_;
  WindowThreadQueue queue_;
};
