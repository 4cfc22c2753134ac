// CAbsenceMsgDlg: the absence-message dialog (template 1233): chooses which of the
// twenty absence messages is set and edits the texts of messages 16 to 20.
// Messages 1 to 15 come from the telephone system and are only shown.
#pragma once

#include "platform/window/afx_controls.h"
#include "platform/window/framework.h"
#include "softphone/screens/secondary_dlg.h"

// Window thread only; a stack object of its opener, run modally.
class CAbsenceMsgDlg : public CSecondaryDlg {
 public:
  static constexpr int kMessageCount = 20;
  static constexpr int kFixedCount = 15;
  static constexpr int kEditableCount = 5;
  static constexpr int kFixedSize = 16;     // bytes of a ProgramMsgTable entry
  static constexpr int kEditableSize = 20;  // bytes of an editable buffer
  // Characters an edited text keeps: as many as a ProgramMsgTable entry holds,
  // so the list shows what the opener stores.
  static constexpr int kEditableChars = kFixedSize;
  // The result code after the clear button.
  static constexpr int kResultCleared = -1;

  explicit CAbsenceMsgDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  // Set (1): the selected line becomes the index (-1 when none); ends with IDOK.
  void OnOK() override;
  // Cancel (2): result code 0, ends with IDCANCEL.
  void OnCancel() override;

  // Set by the opener.
  int m_nSelected = -1;  // 0-19 for messages 1-20, -1 none
  // The twenty entries of the ProgramMsgTable (16 bytes each, read bounded, never
  // written); null entries show empty.
  const BYTE* m_pFixedText[kMessageCount] = {};
  // Messages 16 to 20; read and written by the opener.
  char m_szEditText[kEditableCount][kEditableSize] = {};
  // 0, or kResultCleared after the clear button.
  int m_nResult = 0;

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSelChange();
  afx_msg void OnModify();
  afx_msg void OnClear();
  DECLARE_MESSAGE_MAP()

 private:
  // The message's text as wide text (bounded by its buffer).
  CString MessageText(int index) const;
  CListBox m_ctrlList;
};

// The system page's absence-message dialog. program_msg: the 20 entries of the
// ProgramMsgTable; *selected: 0-19 or -1 in and out; editable: messages 16 to 20,
// written back after IDOK. *result receives the dialog's result code (-1 after the
// clear button). Returns IDOK or IDCANCEL. Window thread.
int RunAbsenceMessageDialog(const BYTE (*program_msg)[16], int* selected, char (*editable)[20],
                            int* result);
