// CSkinWnd: the common base window of the skinned widgets of the keyset face.
#pragma once

#include "platform/window/framework.h"

// Window thread only, as every framework window.
class CSkinWnd : public CWnd {
  DECLARE_DYNAMIC(CSkinWnd)

 public:
  CSkinWnd();
  ~CSkinWnd() override;

  // Creates the window as a child of parent with the framework's window class.
  BOOL CreateChild(CWnd* parent, UINT id, const RECT& rect, DWORD style = WS_CHILD | WS_VISIBLE);
};
