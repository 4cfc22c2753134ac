// Data exchange between dialog controls and members (DoDataExchange / UpdateData):
// DDX_ moves values, DDV_ validates them.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CWnd;

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save_and_validate)
      : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}

  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
  BOOL m_bFail = FALSE;
  HWND m_hWndLastControl = nullptr;
  BOOL m_bEditLastControl = FALSE;

  // The control's handle (null when missing: the exchange fails).
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Marks the exchange failed; the focus goes back to the last control.
  void Fail();
};

void DDX_Text(CDataExchange* exchange, int id, CString& value);
void DDX_Text(CDataExchange* exchange, int id, int& value);
void DDX_Text(CDataExchange* exchange, int id, UINT& value);
void DDX_Text(CDataExchange* exchange, int id, long& value);
void DDX_Text(CDataExchange* exchange, int id, BYTE& value);
void DDX_Text(CDataExchange* exchange, int id, short& value);
void DDX_Check(CDataExchange* exchange, int id, int& value);
// The index of the checked radio button of the group that starts at `id` (-1 none).
void DDX_Radio(CDataExchange* exchange, int id, int& value);
void DDX_CBIndex(CDataExchange* exchange, int id, int& index);
void DDX_CBString(CDataExchange* exchange, int id, CString& value);
void DDX_LBIndex(CDataExchange* exchange, int id, int& index);
void DDX_LBString(CDataExchange* exchange, int id, CString& value);
void DDX_Slider(CDataExchange* exchange, int id, int& value);
// Attaches `control` to the dialog's control `id` (once) and routes its messages.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
// Limits the edit (when loading) or checks the length (when saving).
void DDV_MaxChars(CDataExchange* exchange, const CString& value, int max_chars);
void DDV_MinMaxInt(CDataExchange* exchange, int value, int minimum, int maximum);
