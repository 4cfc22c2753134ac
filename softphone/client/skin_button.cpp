// The skinned key: mode from the style, picture cutting, owner drawing that keeps
// the pushed look in step with the stylus, and check and radio behaviour.
#include "softphone/client/skin_button.h"

#include <algorithm>
#include <vector>

#include "platform/resource/resource.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/skin_bitmaps.h"

IMPLEMENT_DYNAMIC(CSkinButton, CButton)

std::vector<HWND> DialogGroupOf(HWND control) {
  std::vector<HWND> group;
  HWND parent = control != nullptr ? ::GetParent(control) : nullptr;
  if (parent == nullptr) return group;
  // Siblings in order; a group starts at a control with WS_GROUP (or at the first
  // control) and runs up to the next control with WS_GROUP.
  std::vector<HWND> current;
  bool found = false;
  for (HWND child = ::GetWindow(parent, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const bool starts = (static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE)) & WS_GROUP) != 0;
    if (starts && !current.empty()) {
      if (found) break;
      current.clear();
    }
    current.push_back(child);
    if (child == control) found = true;
  }
  if (found) group = std::move(current);
  return group;
}

BEGIN_MESSAGE_MAP(CSkinButton, CButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_KILLFOCUS()
  ON_WM_KEYDOWN()
  ON_WM_ERASEBKGND()
  ON_WM_SETCURSOR()
  ON_MESSAGE(BM_SETCHECK, &CSkinButton::OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, &CSkinButton::OnGetCheck)
  ON_MESSAGE(WM_SKINBTN_UNCHECK, &CSkinButton::OnUncheck)
END_MESSAGE_MAP()

CSkinButton::CSkinButton() {
  caption_font_.CreateFont(14, 0, 0, 0, 600, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
}

CSkinButton::~CSkinButton() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CSkinButton::ModeFromStyle() {
  const DWORD low = GetStyle() & 0xFF;
  if ((low & 3) == 3) {
    button_mode_ = kCheck;
  } else if ((low & 9) == 9) {
    button_mode_ = kRadio;
  } else {
    button_mode_ = kPush;
  }
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CSkinButton::PreSubclassWindow() {
  // The mode is taken once, from the style the key was made with; the owner-drawn
  // style added here does not count again.
  ModeFromStyle();
  CButton::PreSubclassWindow();
}

void CSkinButton::SetFaceBitmaps(CBitmap* normal, CBitmap* pressed, int x1, int y1, int x2, int y2,
                                 short mode, int edge, short inset) {
  normal_.DeleteObject();
  pressed_.DeleteObject();
  disabled_.DeleteObject();
  const RECT rect{x1, y1, x2, y2};
  rect_ = rect;
  if (normal != nullptr) CutBitmap(*normal, rect, &normal_);
  if (pressed != nullptr) CutBitmap(*pressed, rect, &pressed_);
  if (x2 > x1 && y2 > y1) {
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    disabled_.CreateCompatibleBitmap(&screen, x2 - x1, y2 - y1);
    ::ReleaseDC(nullptr, screen.Detach());
  }
  mode_ = std::clamp<short>(mode, kModeCopy, kModeTile);
  edge_ = edge;
  inset_ = std::max<short>(inset, 0);
  if (x1 != 0 && y1 != 0 && x2 != 0 && y2 != 0 && m_hWnd != nullptr) {
    MoveWindow(x1, y1, x2 - x1, y2 - y1, TRUE);
  }
}

void CSkinButton::OnLButtonDown(UINT flags, CPoint point) {
  tracking_ = TRUE;
  CButton::OnLButtonDown(flags, point);
}

void CSkinButton::OnLButtonDblClk(UINT flags, CPoint point) {
  // A double tap is two taps.
  SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CSkinButton::OnLButtonUp(UINT flags, CPoint point) {
  RECT client;
  GetClientRect(&client);
  const bool inside = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                      point.y < client.bottom;
  const bool pushed = (GetState() & BST_PUSHED) != 0;
  if (inside && pushed) {
    if (button_mode_ == kCheck) {
      SendMessage(BM_SETCHECK, checked_ ? 0 : 1);
    } else if (button_mode_ == kRadio) {
      SendMessage(BM_SETCHECK, 1);
    }
  }
  tracking_ = FALSE;
  CButton::OnLButtonUp(flags, point);
}

void CSkinButton::OnMouseMove(UINT flags, CPoint point) {
  // The pushed look follows the stylus while it is held on the key.
  if (tracking_ && ::GetCapture() == m_hWnd) {
    RECT client;
    GetClientRect(&client);
    const bool inside = point.x >= client.left && point.x < client.right && point.y >= client.top &&
                        point.y < client.bottom;
    const bool pushed = (GetState() & BST_PUSHED) != 0;
    if (inside != pushed) SetState(inside ? TRUE : FALSE);
  }
  CButton::OnMouseMove(flags, point);
}

void CSkinButton::OnKillFocus(CWnd* next) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  tracking_ = FALSE;
  CButton::OnKillFocus(next);
}

void CSkinButton::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_RETURN) return;
  if (key == VK_SPACE) {
    if (button_mode_ == kCheck) {
      SendMessage(BM_SETCHECK, checked_ ? 0 : 1);
    } else if (button_mode_ == kRadio) {
      SendMessage(BM_SETCHECK, 1);
    }
  }
  CButton::OnKeyDown(key, repeat, flags);
}

BOOL CSkinButton::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CSkinButton::OnSetCursor(CWnd*, UINT, UINT) {
  // The keys' cursor comes with the resource library.
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(kSkinKeyCursorId)));
  return TRUE;
}

LRESULT CSkinButton::OnSetCheck(WPARAM wparam, LPARAM) {
  checked_ = button_mode_ == kPush ? FALSE : (wparam != 0 ? TRUE : FALSE);
  if (checked_ && button_mode_ == kRadio) {
    for (HWND other : DialogGroupOf(m_hWnd)) {
      if (other != m_hWnd) ::PostMessageW(other, WM_SKINBTN_UNCHECK, 0, 0);
    }
  }
  Invalidate(FALSE);
  return 0;
}

LRESULT CSkinButton::OnGetCheck(WPARAM, LPARAM) { return checked_; }

LRESULT CSkinButton::OnUncheck(WPARAM, LPARAM) {
  if (checked_) {
    checked_ = FALSE;
    Invalidate(FALSE);
  }
  return 0;
}

void CSkinButton::DrawPictureByMode(CDC* dc, CBitmap* picture, const RECT& rect) {
  const SIZE size = BitmapSize(*picture);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  CDC source;
  source.CreateCompatibleDC(dc);
  CBitmap* old = source.SelectObject(picture);
  if (mode_ == kModeCopy) {
    dc->BitBlt(rect.left, rect.top, size.cx, size.cy, &source, 0, 0, SRCCOPY);
  } else if (mode_ == kModeStretch) {
    dc->StretchBlt(rect.left, rect.top, width, height, &source, 0, 0, size.cx, size.cy, SRCCOPY);
  } else if (size.cx > 0 && size.cy > 0) {
    for (int y = rect.top; y < rect.bottom; y += size.cy) {
      for (int x = rect.left; x < rect.right; x += size.cx) {
        dc->BitBlt(x, y, std::min<int>(size.cx, rect.right - x), std::min<int>(size.cy, rect.bottom - y),
                   &source, 0, 0, SRCCOPY);
      }
    }
  }
  source.SelectObject(old);
}

void CSkinButton::DrawCaption(CDC* dc, const RECT& rect) {
  CString caption;
  GetWindowText(caption);
  if (caption.IsEmpty()) return;
  CFont* old = dc->SelectObject(&caption_font_);
  RECT text = rect;
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (caption_centred_) {
    format |= DT_CENTER;
  } else {
    format |= DT_RIGHT;
    text.left -= 7;
    text.right -= 7;
    text.top += 2;
    text.bottom += 2;
  }
  dc->DrawText(caption, &text, format);
  if (old != nullptr) dc->SelectObject(old);
}

void CSkinButton::DrawItem(LPDRAWITEMSTRUCT item) {
  const bool pushed = (item->itemState & ODS_SELECTED) != 0;
  CDC* dc = CDC::FromHandle(item->hDC);
  if (dc == nullptr) return;
  RECT rect = item->rcItem;
  dc->SetBkMode(TRANSPARENT);
  RECT text = rect;
  text.left += inset_ + 2;
  text.right -= inset_ + 2;
  if ((item->itemState & ODS_DISABLED) != 0) {
    if (disabled_.GetSafeHandle() != nullptr) {
      DrawPictureByMode(dc, &disabled_, rect);
    } else {
      dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    }
    if (edge_ != 0) dc->DrawEdge(&rect, EDGE_RAISED, BF_RECT);
    CString caption;
    GetWindowText(caption);
    dc->SetTextColor(::GetSysColor(COLOR_3DHILIGHT));
    dc->DrawText(caption, &text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    dc->SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
    dc->DrawText(caption, &text, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return;
  }
  const bool down = pushed || checked_;
  CBitmap* picture = down ? &pressed_ : &normal_;
  if (picture->GetSafeHandle() != nullptr) {
    DrawPictureByMode(dc, picture, rect);
  } else {
    dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
  }
  if (show_caption_) DrawCaption(dc, text);
  if (edge_ != 0) {
    RECT edge = rect;
    dc->DrawEdge(&edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  if ((item->itemState & ODS_FOCUS) != 0 && inset_ > 0) {
    RECT focus{rect.left + inset_, rect.top + inset_, rect.right - inset_, rect.bottom - inset_};
    dc->DrawFocusRect(&focus);
  }
}
