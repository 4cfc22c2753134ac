// The skinned widgets' base window.
#include "softphone/client/skin_wnd.h"

// Gives the skinned widgets one window base, which creates them as children and destroys a window
// still open at destruction.
IMPLEMENT_DYNAMIC(CSkinWnd, CWnd)

CSkinWnd::CSkinWnd() = default;
CSkinWnd::~CSkinWnd() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

BOOL CSkinWnd::CreateChild(CWnd* parent, UINT id, const RECT& rect, DWORD style) {
  return Create(nullptr, u"", style, rect, parent, id);
}
