// The notice box: layout, painting and closing.
#include "softphone/client/popup_msg_dlg.h"

#include "platform/gdi/afx_window_dc.h"
#include "softphone/client/draw_helpers.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/hardware_keys.h"

// Lays out, paints and closes one notice box. Text, time-out and size have to be set before the
// dialog is run, because OnInitDialog turns them into the close timer, the font and the rectangles
// that OnPaint uses. A timer tick and a tap both end the box through EndDialog. The hardware keys
// are held from OnInitDialog until DestroyWindow, or until the destructor if that comes first.
BEGIN_MESSAGE_MAP(CPopupMsgDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CPopupMsgDlg::CPopupMsgDlg(CWnd* parent) : CDialog(kPopupTemplateId, parent) {}

CPopupMsgDlg::~CPopupMsgDlg() {
  // The flag pairs one release with the acquire: DestroyWindow clears it, so the keys are not
  // released twice.
  if (holds_keys_) ReleaseHardwareKeys();
}

// Size 3 gives a width of 9 * 240 / 230 = 9 in whole numbers and a height of 18.
SIZE CPopupMsgDlg::FontSize(int size) { return SIZE{(size + 6) * 240 / 230, size + 15}; }

void CPopupMsgDlg::SetText(const WCHAR* text, int timeoutMs) {
  text_[0] = 0;
  if (text != nullptr) {
    int n = 0;
    while (n < kPopupMaxTextChars && text[n] != 0) ++n;
    // A text of 64 or more characters is not cut: n stops at 64 and the text stays empty.
    if (n < kPopupMaxTextChars) {
      for (int i = 0; i < n; ++i) text_[i] = text[i];
      text_[n] = 0;
    }
  }
  timeout_ = timeoutMs;
}

BOOL CPopupMsgDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AcquireHardwareKeys();
  holds_keys_ = true;
  SetFocus();
  SetWindowPos(&CWnd::wndTopMost, 5, 80, 230, 140, SWP_SHOWWINDOW);
  GetClientRect(&client_);
  // A zero or negative time-out becomes 1 ms, so the box still closes by itself.
  SetTimer(TIMER_POPUP_CLOSE, static_cast<UINT>(timeout_ > 0 ? timeout_ : 1));
  const SIZE font = FontSize(size_);
  font_.CreateFont(font.cy, font.cx, 0, 0, 900, 0, 0, 0, 130, 0, 0, 4, 0x30, u"Tahoma");
  title_ = RECT{client_.left + 2, client_.top + 2, client_.right - 2, 25};
  text_rect_ = RECT{client_.left + 4, 29, client_.right - 4, client_.bottom - 20};
  // FALSE tells the dialog manager to leave the focus where SetFocus put it.
  return FALSE;
}

BOOL CPopupMsgDlg::DestroyWindow() {
  if (holds_keys_) {
    ReleaseHardwareKeys();
    holds_keys_ = false;
  }
  return CDialog::DestroyWindow();
}

BOOL CPopupMsgDlg::PreTranslateMessage(MSG* message) {
  // Swallowing key presses here keeps Enter and Escape from reaching the dialog's default handling
  // and closing the box.
  if (message->message == WM_KEYDOWN) return TRUE;
  return CDialog::PreTranslateMessage(message);
}

void CPopupMsgDlg::OnTimer(UINT_PTR id) {
  if (id != TIMER_POPUP_CLOSE) return;
  KillTimer(TIMER_POPUP_CLOSE);
  EndDialog(IDOK);
}

void CPopupMsgDlg::OnLButtonDown(UINT, CPoint) { EndDialog(IDOK); }

void CPopupMsgDlg::OnPaint() {
  CPaintDC dc(this);
  RECT client = client_;
  CBrush black(RGB(0, 0, 0));
  dc.FillSolidRect(&client, 0xC8C8C8);
  dc.FrameRect(&client, &black);
  dc.FillSolidRect(&title_, style_ != 0 ? 0x00008B : 0xF36D8B);
  RECT frame{text_rect_.left - 1, text_rect_.top - 1, text_rect_.right + 1, text_rect_.bottom + 1};
  CBrush frame_brush(0x9D9D9D);
  dc.FrameRect(&frame, &frame_brush);
  dc.FillSolidRect(&text_rect_, 0xF8F8F8);
  CFont* old = dc.SelectObject(&font_);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  DrawCenteredLines(dc, text_, &text_rect_);
  if (old != nullptr) dc.SelectObject(old);
}
