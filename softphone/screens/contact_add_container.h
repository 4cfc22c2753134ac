// CContactAddContainer: the scrolling child window of the contact frame that hosts
// the contact form. The form is usually taller than the frame: the container keeps
// a vertical scroll position and moves the form by it, and gives the form the width
// beside its bar.
#pragma once

#include "platform/window/framework.h"

class CPoomContactAddPropertyPage;

// Window thread only; a member of its frame. It does not own the page.
class CContactAddContainer : public CWnd {
 public:
  static constexpr char16_t kClassName[] = u"PoomContactAddPageContainer";
  // Scroll codes of WM_VSCROLL (low word of wParam).
  static constexpr UINT kLineUp = 0;
  static constexpr UINT kLineDown = 1;
  static constexpr UINT kPageUp = 2;
  static constexpr UINT kPageDown = 3;
  static constexpr UINT kThumbPosition = 4;
  static constexpr UINT kThumbTrack = 5;
  static constexpr UINT kTop = 6;
  static constexpr UINT kBottom = 7;
  static constexpr int kLineStep = 8;
  static constexpr int kFocusMargin = 4;

  // Registers the window class the first time (double clicks, the window colour).
  CContactAddContainer();

  // Keeps the page and, when the container window exists, creates the page in it.
  void SetPage(CPoomContactAddPropertyPage* page);
  CPoomContactAddPropertyPage* GetPage() const { return m_pPage; }

  // Creates the container as a visible child with a vertical scroll bar; when a
  // page was set, creates it too. FALSE when the window cannot be created.
  BOOL CreateContainer(CWnd* parent, const RECT& rect, UINT id);

  // Ends the page: mode 1 takes the page's data from its controls (the frame stays
  // open, FALSE, when that fails), saves the contact and destroys the page; mode 2
  // destroys the page. TRUE when the frame may close (also without a page).
  BOOL ClosePage(int mode);

  // The scroll state (pixels): position, range (the page's height) and page size
  // (the container's height).
  int ScrollPosition() const { return m_nScrollPos; }
  int ScrollRange() const { return m_nScrollRange; }
  int ScrollPage() const { return m_nScrollPage; }

 protected:
  afx_msg void OnSize(UINT type, int cx, int cy);
  // Fills only what the page leaves uncovered, so that the container never paints
  // over the form.
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()

 private:
  void CreatePage();
  void PlacePage();
  int MaxScroll() const;

  CPoomContactAddPropertyPage* m_pPage = nullptr;
  int m_nOffsetX = 0;
  int m_nScrollPos = 0;
  int m_nScrollRange = 0;
  int m_nScrollPage = 0;
};
