// CSkinSlider: a slider drawn from skin pictures, a channel (one picture, or two
// that split at the thumb) and a thumb with an optional pressed picture.
#pragma once

#include "platform/gdi/afx_gdi.h"
#include "softphone/client/skin_wnd.h"
#include "softphone/client/window_thread_queue.h"

// Window thread, except SetPos, which any thread may call: from another thread
// the change is handed to the window's thread.
class CSkinSlider : public CSkinWnd {
  DECLARE_DYNAMIC(CSkinSlider)

 public:
  CSkinSlider();
  ~CSkinSlider() override;

  void SetRange(int min, int max, BOOL redraw = FALSE);
  void SetMin(int value, BOOL redraw = FALSE);
  void SetMax(int value, BOOL redraw = FALSE);
  // Clamps pos into the range (maximum first, then minimum), stores it, repaints.
  void SetPos(int pos);
  int GetPos() const { return position_; }
  int GetRangeMin() const { return minimum_; }
  int GetRangeMax() const { return maximum_; }
  void SetVertical(BOOL vertical) { vertical_ = vertical; }
  BOOL IsVertical() const { return vertical_; }

  // Cuts (x1, y1)-(x2, y2) from both files (handset paths). transparent: draws
  // through masks of colour (kColourFromPixel: the colour of the cut picture's
  // pixel at (colourX, colourY)). 1 when the first picture was cut, else 0.
  BOOL SetChannelBitmaps(const WCHAR* first, const WCHAR* second, int x1, int y1, int x2, int y2,
                         BOOL transparent, COLORREF colour, int colourX, int colourY);
  // Cuts the thumb (x1, y1)-(x2, y2) and, unless its rectangle is all 0, the
  // pressed thumb from one file. An empty or null path removes the thumb (1).
  BOOL SetThumbBitmap(const WCHAR* path, int x1, int y1, int x2, int y2, int px1, int py1, int px2,
                      int py2, BOOL transparent, COLORREF colour, int colourX, int colourY);
  void ResetBackground() { saved_x_ = -1; }

  // The thumb's centre pixel along the axis for a position, and back.
  int PixelOfPos(int pos) const;
  int PosOfPixel(int pixel) const;
  BOOL IsThumbLoaded() const { return thumb_loaded_; }
  BOOL IsChannelLoaded() const { return channel_loaded_; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnRunQueued(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void SetPosNow(int pos);
  void Notify(UINT message);
  void ReleaseChannel();
  void ReleaseThumb();
  // Length along the axis: the channel picture's, else the window's.
  int Length() const;
  int ThumbLength() const { return vertical_ ? thumb_height_ : thumb_width_; }

  int maximum_ = 100;
  int minimum_ = 0;
  int position_ = 0;
  int page_ = 20;
  BOOL vertical_ = FALSE;
  CBitmap first_;
  CBitmap first_mask_;
  CBitmap second_;
  CBitmap second_mask_;
  BOOL two_pictures_ = FALSE;
  BOOL channel_transparent_ = FALSE;
  BOOL channel_loaded_ = FALSE;
  CBitmap thumb_;
  CBitmap thumb_mask_;
  CBitmap pressed_;
  CBitmap pressed_mask_;
  BOOL pressed_present_ = FALSE;
  BOOL thumb_transparent_ = FALSE;
  BOOL thumb_loaded_ = FALSE;
  int thumb_width_ = 0;
  int thumb_height_ = 0;
  RECT client_{};
  int width_ = 0;
  int height_ = 0;
  CBitmap saved_;
  int saved_x_ = -1;
  int saved_y_ = 0;
  BOOL dragging_ = FALSE;
  int grab_offset_ = 0;
  BOOL focused_ = FALSE;
  WindowThreadQueue queue_;
};
