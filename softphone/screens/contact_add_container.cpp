// The container: the page created inside it, placed by the scroll position.
#include "softphone/screens/contact_add_container.h"

#include <algorithm>

#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/gdi.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/debug_log.h"
#include "softphone/screens/contact_add_page.h"

// Shows a form that may be taller than its window by moving the whole form up and down behind a
// vertical scroll bar. The form's window is created once both the container window and the page
// are there, whichever comes last. OnSize measures the form and corrects the position, OnVScroll
// changes the position, and both finish in PlacePage, which sets the bar and moves the form.
// ClosePage stores the contact if asked and destroys the form's window, but not the page object.
BEGIN_MESSAGE_MAP(CContactAddContainer, CWnd)
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

CContactAddContainer::CContactAddContainer() {
  WNDCLASSW existing{};
  // The window class outlives the container that registered it, so later containers find it and
  // leave here.
  if (GetClassInfoW(nullptr, kClassName, &existing)) return;
  WNDCLASSW window_class{};
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = AfxWndProc;
  window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  window_class.lpszClassName = kClassName;
  RegisterClassW(&window_class);
}

BOOL CContactAddContainer::CreateContainer(CWnd* parent, const RECT& rect, UINT id) {
  if (!CreateEx(0, kClassName, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, parent, id)) {
    return FALSE;
  }
  // The page may have been set before this window existed; SetPage covers the opposite order.
  if (m_pPage != nullptr) CreatePage();
  return TRUE;
}

void CContactAddContainer::SetPage(CPoomContactAddPropertyPage* page) {
  m_pPage = page;
  if (m_hWnd != nullptr && m_pPage != nullptr) CreatePage();
}

void CContactAddContainer::CreatePage() {
  // A page that already has a window is left alone, so setting the same page again does not create
  // it twice.
  if (m_pPage->GetSafeHwnd() != nullptr) return;
  if (!m_pPage->Create(havrin::IDD_CONTACT_ADD_PAGE, this)) return;
  m_pPage->ShowWindow(SW_SHOW);
  RECT client{};
  GetClientRect(&client);
  // The container's own WM_SIZE came before the form had a window and OnSize returned early, so
  // the first layout is started by hand.
  OnSize(0, client.right - client.left, client.bottom - client.top);
}

int CContactAddContainer::MaxScroll() const {
  // A form 500 high in a window 200 high scrolls to 300 at most; a form that fits gives 0, not a
  // negative limit.
  return std::max(0, m_nScrollRange - m_nScrollPage);
}

void CContactAddContainer::PlacePage() {
  // The bar's range includes both ends, so a form 500 high is given as 0 to 499.
  if (m_pPage == nullptr || m_pPage->GetSafeHwnd() == nullptr) return;
  // The bar shows the part of the form in sight (hidden while all of it is).
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(m_nScrollRange - 1, 0),
                 static_cast<UINT>(std::max(m_nScrollPage, 0)), m_nScrollPos, 0};
  ::SetScrollInfo(m_hWnd, SB_VERT, &bar, TRUE);
  // The form takes the width left beside the bar.
  RECT page{};
  m_pPage->GetWindowRect(&page);
  RECT client{};
  // Read after SetScrollInfo, because showing or hiding the bar changes the client width.
  GetClientRect(&client);
  // Scroll position 120 puts the form's top edge at -120. The height is passed on unchanged, so it
  // still serves as the scroll range in OnSize.
  m_pPage->MoveWindow(m_nOffsetX, -m_nScrollPos, client.right - client.left - m_nOffsetX, page.bottom - page.top);
  // The form draws its icons itself: it repaints wherever it now stands.
  m_pPage->Invalidate();
}

BOOL CContactAddContainer::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr) return FALSE;
  RECT client{};
  GetClientRect(&client);
  const COLORREF colour = GetSysColor(COLOR_WINDOW);
  if (m_pPage == nullptr || m_pPage->GetSafeHwnd() == nullptr || !m_pPage->IsWindowVisible()) {
    dc->FillSolidRect(&client, colour);
    return TRUE;
  }
  RECT page{};
  m_pPage->GetWindowRect(&page);
  ScreenToClient(&page);
  // Only the area the form leaves free is filled. In a client area of 240 by 300 with the form's
  // right edge at 220 and bottom at 200, this strip covers y 200 to 300 at full width, and the one
  // beside it x 220 to 240 above that.
  const RECT below{client.left, std::max(page.bottom, client.top), client.right, client.bottom};
  const RECT beside{std::max(page.right, client.left), client.top, client.right,
                    std::min(page.bottom, client.bottom)};
  if (below.top < below.bottom) dc->FillSolidRect(&below, colour);
  if (beside.left < beside.right && beside.top < beside.bottom) dc->FillSolidRect(&beside, colour);
  // TRUE tells Windows that the background is done, so it does not erase with the class brush over
  // the form.
  return TRUE;
}

void CContactAddContainer::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_pPage == nullptr || m_pPage->GetSafeHwnd() == nullptr) return;
  RECT page{};
  m_pPage->GetWindowRect(&page);
  m_nScrollRange = page.bottom - page.top;
  m_nScrollPage = cy;
  if (m_nScrollRange <= m_nScrollPage) {
    m_nScrollPos = 0;
  } else {
    // Keep the control with the focus in sight.
    HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(m_pPage->m_hWnd, focus)) {
      RECT control{};
      ::GetWindowRect(focus, &control);
      // In the form's own coordinates a control stays put while the form scrolls, so its edges can
      // be compared with the scroll position directly.
      m_pPage->ScreenToClient(&control);
      if (control.top - kFocusMargin < m_nScrollPos) m_nScrollPos = control.top - kFocusMargin;
      // With a view 200 high at position 0, a control from 250 to 270 and a margin of 10, the
      // position becomes 270 + 10 - 200 = 80. This test runs last, so the bottom edge wins when a
      // control is taller than the view.
      if (control.bottom + kFocusMargin > m_nScrollPos + m_nScrollPage) {
        m_nScrollPos = control.bottom + kFocusMargin - m_nScrollPage;
      }
    }
    // The margin can push the position past either end, for example below 0 for a control at the
    // very top.
    m_nScrollPos = std::clamp(m_nScrollPos, 0, MaxScroll());
  }
  PlacePage();
}

void CContactAddContainer::OnVScroll(UINT code, UINT position, CScrollBar* /*bar*/) {
  int pos = m_nScrollPos;
  switch (code) {
    case kLineUp:
      pos -= kLineStep;
      break;
    case kLineDown:
      pos += kLineStep;
      break;
    case kPageUp:
      pos -= m_nScrollPage;
      break;
    case kPageDown:
      pos += m_nScrollPage;
      break;
    case kThumbTrack:
    case kThumbPosition:
      pos = static_cast<int>(position);
      break;
    case kTop:
      pos = 0;
      break;
    case kBottom:
      pos = MaxScroll();
      break;
    default:
      return;
  }
  // The steps above may overshoot: paging down by 200 from 250 gives 450, which becomes 300 when
  // that is the limit.
  m_nScrollPos = std::clamp(pos, 0, MaxScroll());
  PlacePage();
  DebugLog("Container::OnVScroll-x[%d],y[%d], pos[%d]", m_nOffsetX, -m_nScrollPos, m_nScrollPos);
}

BOOL CContactAddContainer::ClosePage(int mode) {
  if (m_pPage == nullptr) return TRUE;
  // Only mode 1 stores the contact; any other mode drops what was typed.
  if (mode == 1) {
    // The data is taken first, so that a form that stays open has stored nothing
    // and a second OK does not add the contact twice.
    if (m_pPage->GetSafeHwnd() != nullptr && !m_pPage->UpdateData(TRUE)) return FALSE;
    m_pPage->SaveContact();
  }
  // m_pPage stays set, so CreatePage can give the same page a new window later.
  if (m_pPage->GetSafeHwnd() != nullptr) m_pPage->DestroyWindow();
  return TRUE;
}
