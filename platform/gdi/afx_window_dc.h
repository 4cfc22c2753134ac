// The framework's window contexts: CClientDC and CWindowDC (GetDC/GetWindowDC,
// freed with ReleaseDC) and CPaintDC (BeginPaint/EndPaint). Each takes the window
// as an HWND or as any framework window object with a public m_hWnd.
#pragma once

#include "platform/gdi/afx_gdi.h"
#include "platform/window/window_api.h"

class CClientDC : public CDC {
 public:
  explicit CClientDC(HWND hwnd) : m_hWnd(hwnd) { Attach(::GetDC(hwnd)); }
  template <typename Window>
  explicit CClientDC(Window* window) : CClientDC(window == nullptr ? HWND{} : window->m_hWnd) {}
  ~CClientDC() override {
    HDC dc = Detach();
    if (dc != nullptr) ::ReleaseDC(m_hWnd, dc);
  }

  HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(HWND hwnd) : m_hWnd(hwnd) { Attach(::GetWindowDC(hwnd)); }
  template <typename Window>
  explicit CWindowDC(Window* window) : CWindowDC(window == nullptr ? HWND{} : window->m_hWnd) {}
  ~CWindowDC() override {
    HDC dc = Detach();
    if (dc != nullptr) ::ReleaseDC(m_hWnd, dc);
  }

  HWND m_hWnd = nullptr;
};

class CPaintDC : public CDC {
 public:
  explicit CPaintDC(HWND hwnd) : m_hWnd(hwnd) { Attach(::BeginPaint(hwnd, &m_ps)); }
  template <typename Window>
  explicit CPaintDC(Window* window) : CPaintDC(window == nullptr ? HWND{} : window->m_hWnd) {}
  ~CPaintDC() override {
    // EndPaint gives the context back; the base must not delete it again.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
  }

  PAINTSTRUCT m_ps{};
  HWND m_hWnd = nullptr;
};
