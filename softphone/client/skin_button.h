// CSkinButton: the owner-drawn key of the keyset face, whose normal and pressed
// pictures are cut from the skin's face pictures.
#pragma once

#include <vector>

#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"

// The controls of control's dialog group, in order, control among them: from the
// nearest sibling at or before it with WS_GROUP (else the first sibling) up to the
// next sibling with WS_GROUP. Empty when control has no parent.
std::vector<HWND> DialogGroupOf(HWND control);

// The cursor group of the resource library shown over a key.
inline constexpr UINT kSkinKeyCursorId = 1151;

// Window thread only. The stylus over a key shows cursor kSkinKeyCursorId of the
// resource module (AfxGetResourceHandle); none when that module lacks it.
class CSkinButton : public CButton {
  DECLARE_DYNAMIC(CSkinButton)

 public:
  // Drawing modes of the pictures.
  static constexpr short kModeCopy = 0;
  static constexpr short kModeStretch = 1;
  static constexpr short kModeTile = 2;
  // Button modes derived from the window style.
  static constexpr int kPush = 0;
  static constexpr int kCheck = 2;
  static constexpr int kRadio = 4;

  CSkinButton();
  ~CSkinButton() override;

  // Cuts (x1, y1)-(x2, y2) of both faces into the normal and pressed pictures;
  // mode clamped to 0..2, inset to 0 or more; moves the window to the rectangle
  // when all four corners are nonzero.
  void SetFaceBitmaps(CBitmap* normal, CBitmap* pressed, int x1, int y1, int x2, int y2, short mode,
                      int edge, short inset);
  void SetShowCaption(BOOL show) { show_caption_ = show; }
  void SetCaptionCentred(BOOL centred) { caption_centred_ = centred; }
  int ButtonMode() const { return button_mode_; }
  BOOL IsChecked() const { return checked_; }

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hit_test, UINT message);
  afx_msg LRESULT OnSetCheck(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnGetCheck(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnUncheck(WPARAM wparam, LPARAM lparam);
  DECLARE_MESSAGE_MAP()

 private:
  void DrawPictureByMode(CDC* dc, CBitmap* picture, const RECT& rect);
  void DrawCaption(CDC* dc, const RECT& rect);
  void ModeFromStyle();

  int button_mode_ = kPush;
  BOOL checked_ = FALSE;
  BOOL tracking_ = FALSE;
  CFont caption_font_;
  BOOL show_caption_ = FALSE;
  BOOL caption_centred_ = FALSE;
  CBitmap normal_;
  CBitmap pressed_;
  CBitmap disabled_;
  short mode_ = kModeStretch;
  int edge_ = 0;
  short inset_ = 0;
  RECT rect_{};
};
