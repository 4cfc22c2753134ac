// The absence-message dialog: the list of twenty messages and editing of 16 to 20.
#include "softphone/screens/absence_msg_dlg.h"

#include <cstring>

#include "platform/gdi/afx_gdi.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/softphone_app.h"
#include "softphone/screens/dialogs_common.h"

using namespace havrin;

namespace {
constexpr int kEditReadChars = 255;
}  // namespace

BEGIN_MESSAGE_MAP(CAbsenceMsgDlg, CSecondaryDlg)
ON_WM_CTLCOLOR()
ON_LBN_SELCHANGE(IDC_ABSENCE_LIST, &CAbsenceMsgDlg::OnSelChange)
ON_BN_CLICKED(IDC_ABSENCE_MODIFY, &CAbsenceMsgDlg::OnModify)
ON_BN_CLICKED(IDC_ABSENCE_CLEAR, &CAbsenceMsgDlg::OnClear)
END_MESSAGE_MAP()

CAbsenceMsgDlg::CAbsenceMsgDlg(CWnd* parent) : CSecondaryDlg(IDD_ABSENCE_MSG, parent) {}

// Both copies go into a zeroed buffer one byte longer than the largest entry, so a text that fills
// its 16 or 20 bytes still ends in a zero. Index 15 reads m_szEditText[0] and 19 reads
// m_szEditText[4]; an index outside 0 to 19 gives empty text.
CString CAbsenceMsgDlg::MessageText(int index) const {
  char ansi[kEditableSize + 1] = {};
  if (index >= 0 && index < kFixedCount) {
    if (m_pFixedText[index] != nullptr) std::memcpy(ansi, m_pFixedText[index], kFixedSize);
  } else if (index >= kFixedCount && index < kMessageCount) {
    std::memcpy(ansi, m_szEditText[index - kFixedCount], kEditableSize);
  }
  WCHAR wide[kEditableSize + 1] = {};
  AnsiToWide(ansi, wide, kEditableSize + 1);
  return CString(wide);
}

BOOL CAbsenceMsgDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  m_ctrlList.SubclassDlgItem(IDC_ABSENCE_LIST, this);
  screens::LimitEditToField(this, IDC_ABSENCE_TEXT, kEditableChars);
  for (int i = 0; i < kMessageCount; ++i) {
    CString line;
    line.Format(u"%2d: %s", i + 1, static_cast<LPCWSTR>(MessageText(i)));
    m_ctrlList.AddString(line);
  }
  m_ctrlList.SetCurSel(m_nSelected >= 0 && m_nSelected < kMessageCount ? m_nSelected : -1);
  // SetCurSel sends no selection notice, so the edit field is filled by calling the handler
  // directly.
  OnSelChange();
  return TRUE;
}

HBRUSH CAbsenceMsgDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  // The base class runs first to supply the brush; the title line's colouring then works on the
  // same device context.
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window, IDC_ABSENCE_STATE);
  return brush;
}

void CAbsenceMsgDlg::OnSelChange() {
  m_nSelected = m_ctrlList.GetCurSel();
  SetDlgItemText(IDC_ABSENCE_TEXT,
                 m_nSelected >= 0 ? static_cast<LPCWSTR>(MessageText(m_nSelected)) : u"");
}

void CAbsenceMsgDlg::OnModify() {
  const int index = m_ctrlList.GetCurSel();
  if (index < 0 || index >= kMessageCount) return;
  // Indexes 0 to 14 are read-only, and leaving here also keeps the subtraction below from going
  // negative.
  if (index < kFixedCount) {
    MessageBox(screens::ScreenText(IDS_ABSENCE_FIXED),
               screens::ScreenText(IDS_NOTICE_WINDOW), MB_OK);
    m_ctrlList.SetCurSel(index);
    return;
  }
  char* buffer = m_szEditText[index - kFixedCount];
  // All 20 bytes are later copied to the opener, so the rest of a longer old text must not remain
  // behind a shorter new one.
  std::memset(buffer, 0, kEditableSize);
  // Room for 16 characters and the terminator, 17 of the buffer's 20 bytes.
  screens::ReadEditAnsi(this, IDC_ABSENCE_TEXT, kEditReadChars, buffer, kEditableChars + 1);
  CString line;
  line.Format(u"%d: %s", index + 1, static_cast<LPCWSTR>(MessageText(index)));
  // A list box cannot change a line's text in place, so the line is removed and inserted at the
  // same index. Removal drops the selection, which is then set again.
  m_ctrlList.DeleteString(static_cast<UINT>(index));
  m_ctrlList.InsertString(index, line);
  m_ctrlList.SetCurSel(index);
}

// The edit field is not read here: text typed but not taken over by OnModify is not stored.
void CAbsenceMsgDlg::OnOK() {
  m_nSelected = m_ctrlList.GetCurSel();
  EndDialog(IDOK);
}

void CAbsenceMsgDlg::OnCancel() {
  m_nResult = 0;
  EndDialog(IDCANCEL);
}

// Ends with IDCANCEL like OnCancel, so only m_nResult tells the two apart.
void CAbsenceMsgDlg::OnClear() {
  m_nResult = kResultCleared;
  EndDialog(IDCANCEL);
}

int RunAbsenceMessageDialog(const BYTE (*program_msg)[16], int* selected, char (*editable)[20],
                            int* result) {
  CAbsenceMsgDlg dialog;
  for (int i = 0; i < CAbsenceMsgDlg::kMessageCount; ++i) {
    dialog.m_pFixedText[i] = program_msg != nullptr ? program_msg[i] : nullptr;
  }
  if (editable != nullptr) {
    for (int i = 0; i < CAbsenceMsgDlg::kEditableCount; ++i) {
      // The opener's texts are cut to what an entry holds and always terminated.
      char text[CAbsenceMsgDlg::kEditableSize + 1] = {};
      std::memcpy(text, editable[i], CAbsenceMsgDlg::kEditableSize);
      screens::CopyAnsiField(text, dialog.m_szEditText[i], CAbsenceMsgDlg::kEditableChars + 1);
    }
  }
  dialog.m_nSelected = selected != nullptr ? *selected : -1;
  const INT_PTR answer = dialog.DoModal();
  // Handed over before the early return, because the clear button's -1 arrives with an answer
  // other than IDOK.
  if (result != nullptr) *result = dialog.m_nResult;
  if (answer != IDOK) return IDCANCEL;
  if (selected != nullptr) *selected = dialog.m_nSelected;
  // Reached only after IDOK, so changes made with OnModify are discarded on cancel or clear.
  if (editable != nullptr) {
    for (int i = 0; i < CAbsenceMsgDlg::kEditableCount; ++i) {
      std::memcpy(editable[i], dialog.m_szEditText[i], CAbsenceMsgDlg::kEditableSize);
    }
  }
  return IDOK;
}
