// The framework's control classes.
#include "platform/window/afx_controls.h"

// Supplies the runtime class data of the control classes and those wrappers that need more than
// one plain message: owner drawing, two-step text reads, and calls that pass a structure. The
// structures are zeroed locals; where a mask is set, it tells the control which fields count.
// SendMessage returns only after the control has handled the message, so a local structure lives
// long enough. The const_casts are there because the same structures also serve for reading text
// back.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Takes a WM_DRAWITEM handed back by the parent and passes its structure to the virtual DrawItem.
// TRUE means handled, and *result, when wanted, carries the reply; other messages are declined
// with FALSE.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
  if (message != WM_DRAWITEM) return FALSE;
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lparam));
  if (result != nullptr) *result = TRUE;
  return TRUE;
}

// Asks for the length first, then lets the pointer overload write straight into the string's own
// buffer. A negative length, the answer for a bad index, leaves the text empty.
void CListBox::GetText(int index, CString& text) const {
  int length = GetTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  LPWSTR buffer = text.GetBufferSetLength(length);
  GetText(index, buffer);
  text.ReleaseBuffer(length);
}

// Works as CListBox::GetText does, with the combo box's own length and text messages.
void CComboBox::GetLBText(int index, CString& text) const {
  int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  LPWSTR buffer = text.GetBufferSetLength(length);
  GetLBText(index, buffer);
  text.ReleaseBuffer(length);
}

int CListCtrl::InsertColumn(int column, LPCWSTR heading, int format, int width, int sub_item) {
  LVCOLUMNW entry{};
  entry.mask = LVCF_FMT | LVCF_TEXT;
  entry.fmt = format;
  entry.pszText = const_cast<LPWSTR>(heading);
  // -1 stands for not given: the mask bit stays clear, so the control ignores the field and
  // chooses for itself.
  if (width != -1) {
    entry.mask |= LVCF_WIDTH;
    entry.cx = width;
  }
  if (sub_item != -1) {
    entry.mask |= LVCF_SUBITEM;
    entry.iSubItem = sub_item;
  }
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&entry)));
}

int CListCtrl::InsertItem(int index, LPCWSTR text) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(&item);
}

int CListCtrl::InsertItem(int index, LPCWSTR text, int image) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text);
  item.iImage = image;
  return InsertItem(&item);
}

// The row travels in wparam and the message itself implies text, so neither iItem nor mask is
// filled in.
BOOL CListCtrl::SetItemText(int index, int sub_item, LPCWSTR text) {
  LVITEMW item{};
  item.iSubItem = sub_item;
  item.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::GetItemText(int index, int sub_item, LPWSTR buffer, int max_chars) const {
  LVITEMW item{};
  item.iSubItem = sub_item;
  item.pszText = buffer;
  item.cchTextMax = max_chars;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int index, int sub_item) const {
  // Text is cut to 1023 characters plus the terminator. The buffer starts zeroed, so a read that
  // writes nothing gives an empty string.
  WCHAR buffer[1024] = {0};
  GetItemText(index, sub_item, buffer, 1024);
  return CString(buffer);
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  item.lParam = static_cast<LPARAM>(data);
  return SetItem(&item);
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  // Starting from zero makes a failed GetItem return 0, which looks the same as stored data of 0.
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  GetItem(&item);
  return static_cast<DWORD_PTR>(item.lParam);
}

// Only the bits in mask change; state gives their new values.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int first = GetNextItem(-1, LVNI_SELECTED);
  // The added 1 keeps row 0 distinct from the null that means no selection.
  return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(first + 1));
}

// Returns the row that position names and moves position to the next selected one. With rows 2 and
// 5 selected, the walk starts at position 3; the first call returns 2 and sets 6, the second
// returns 5 and sets null.
int CListCtrl::GetNextSelectedItem(POSITION& position) const {
  int current = static_cast<int>(reinterpret_cast<uintptr_t>(position)) - 1;
  int next = GetNextItem(current, LVNI_SELECTED);
  position = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(next + 1));
  return current;
}

LONG CTabCtrl::InsertItem(int index, LPCWSTR text) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(text);
  return InsertItem(index, &item);
}
