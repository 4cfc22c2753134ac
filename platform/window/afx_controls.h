// The framework's control classes: thin objects over the built-in controls that
// send them their messages. Create them as members and attach them with DDX_Control
// or SubclassDlgItem, or create them with Create.
#pragma once

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/resource/resource_table.h"
#include "platform/window/cwnd.h"

// Wraps the built-in controls as CWnd subclasses whose methods turn typed arguments into a window
// message and cast the reply back. Apart from the window itself the objects keep no state: text,
// items, selection and ranges live in the control, so a window must be created or attached before
// the other calls mean anything. Each Create fixes the window class name and passes the rest to
// CWnd::Create. Failures come back as the control's own reply, often -1 or FALSE. Strings and
// structures cross as pointers in lparam and must stay valid during the call.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  using CWnd::Create;
  // Declaring this overload would hide the base class's Create, which the using line above keeps
  // callable. The default id is the 16-bit form of -1, the usual id of a static control that is
  // never looked up.
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
    return CWnd::Create(u"STATIC", text, style, rect, parent, id);
  }
  // Returns the icon shown before, as STM_SETICON does, so the caller can decide what happens to
  // the old handle.
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
  // The 0 in wparam is IMAGE_BITMAP, the kind of image being set. The reply is the previous
  // image's handle.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE)); }
};

// Push buttons, check boxes and radio buttons are all this one window class; the BS_ style bits
// tell them apart. A subclass that draws itself overrides DrawItem, which does nothing here.
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  using CWnd::Create;
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"BUTTON", text, style, rect, parent, id);
  }
  // 0 is unchecked, 1 checked and 2 the indeterminate state of a three-state box.
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pressed look; it neither clicks the button nor alters its check mark.
  void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }
  // The low 16 bits of a window style belong to the control class (BS_ values here); the high half
  // holds the general WS_ bits and is masked off.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  // Owner-drawn buttons draw here when their parent reflects WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT item);
  // Reached through the parent, which receives WM_DRAWITEM for its child and offers it back to the
  // button.
  BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
};

// A text field. Positions are character offsets from 0, and a selection runs from start up to, but
// not including, end.
class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"EDIT", u"", style, rect, parent, id);
  }
  // In Win32 a limit of 0 asks for the control's largest size, not for a field that accepts
  // nothing. The limit holds for what the user enters, not for text set by the program.
  void LimitText(int max_chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(max_chars)); }
  void SetLimitText(UINT max_chars) { SendMessage(EM_LIMITTEXT, max_chars); }
  // Uses a message separate from EM_LIMITTEXT, with the limit given in bytes instead of
  // characters.
  void LimitAnsiBytes(UINT max_bytes) { SendMessage(kEditLimitAnsiBytes, max_bytes); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  // Offsets 0 and -1 select everything, and a start of -1 removes the selection. The no_scroll
  // argument has no effect.
  void SetSel(int start, int end, BOOL no_scroll = FALSE) {
    (void)no_scroll;
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
  }
  // The bounds are fetched through pointers because the message's return value packs each into 16
  // bits, too few for offsets above 65535. Equal bounds mean a bare caret.
  void GetSel(int& start, int& end) const {
    DWORD s = 0;
    DWORD e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
  }
  // With nothing selected the text is inserted at the caret. can_undo decides whether the user can
  // undo the change.
  void ReplaceSel(LPCWSTR text, BOOL can_undo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(can_undo), reinterpret_cast<LPARAM>(text));
  }
  BOOL SetReadOnly(BOOL read_only = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, read_only)); }
  // A character of 0 turns masking off and shows the text itself.
  void SetPasswordChar(WCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
  WCHAR GetPasswordChar() const { return static_cast<WCHAR>(SendMessage(EM_GETPASSWORDCHAR)); }
  // An empty multi-line field still counts as one line.
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  // The flag is set by the user's edits; passing FALSE after loading or saving lets GetModify
  // report later changes only.
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
};

// Rows are numbered from 0, and a negative reply (LB_ERR, or LB_ERRSPACE when adding) reports
// failure. Each row can carry one pointer-sized value beside its text.
class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"LISTBOX", u"", style, rect, parent, id);
  }
  // Returns the row where the text landed. In a sorted list that need not be the last one, so use
  // this index for SetItemData.
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // An index of -1 appends. Unlike AddString this does not sort, even in a sorted list.
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  // Returns the number of rows left. The rows after the deleted one move up, so delete several
  // from the highest index down.
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // -1 clears the selection, and LB_ERR is then the normal reply. The parent gets no
  // selection-change notice for a change made this way.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
  // The buffer needs room for GetTextLen(index) + 1 characters, since the length leaves out the
  // terminator; the CString overload handles this itself.
  int GetText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetText(int index, CString& text) const;
  // A failed read gives LB_ERR, which cannot be told from a stored value of -1.
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // Matches the beginning of a row's text, ignoring case. The search begins after start and wraps
  // round to it; -1 searches from the first row.
  int FindString(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  // Finds by prefix as FindString does and also selects the row; without a match the selection
  // stays as it was.
  int SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
};

// The list-box operations again with CB_ messages, since a combo box answers to its own message
// numbers. The edit part's text is reached through the ordinary window text calls.
class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"COMBOBOX", u"", style, rect, parent, id);
  }
  // The returned index is the sorted place in a sorted combo box, so it is the one to give to
  // SetItemData.
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
  }
  int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // -1 selects nothing and clears the edit part. As with the list box, no change notice is sent.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
  // The caller provides GetLBTextLen(index) + 1 characters.
  int GetLBText(int index, LPWSTR buffer) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
  }
  void GetLBText(int index, CString& text) const;
  // CB_ERR on failure looks the same as stored data of -1.
  DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
  int SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
  }
  // A prefix search that ignores case, starts after start and wraps round; pass -1 to cover the
  // whole list from the top.
  int FindString(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int FindStringExact(int start, LPCWSTR text) const {
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int start, LPCWSTR text) {
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
  }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  BOOL LimitText(int max_chars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(max_chars))); }
};

// A list view: rows are items and columns are sub-items, with sub-item 0 being the row's own
// label. Most item calls go through LVITEMW, whose mask says which fields are valid. Columns have
// to be inserted before the report view can show any sub-item.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"SysListView32", u"", style, rect, parent, id);
  }
  // A width or sub_item of -1 is not passed on to the control.
  int InsertColumn(int column, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int sub_item = -1);
  BOOL DeleteColumn(int column) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(column))); }
  int GetColumnWidth(int column) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column))); }
  BOOL SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
  }
  // wparam is unused because item->iItem holds the wanted row. The reply is the row actually
  // given, which can differ in a sorted list; use it for the later SetItemText and SetItemData
  // calls.
  int InsertItem(const LVITEMW* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int index, LPCWSTR text);
  int InsertItem(int index, LPCWSTR text, int image);
  BOOL SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  // The caller sets mask, iItem and iSubItem first, and for text also a buffer and its size.
  BOOL GetItem(LVITEMW* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
  BOOL SetItemText(int index, int sub_item, LPCWSTR text);
  CString GetItemText(int index, int sub_item) const;
  int GetItemText(int index, int sub_item, LPWSTR buffer, int max_chars) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemState(int index, UINT state, UINT mask);
  // Bits outside mask come back as 0, so ask for each state that matters, such as LVIS_SELECTED.
  UINT GetItemState(int index, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // The search begins after start, which is itself left out; -1 therefore includes row 0. It
  // returns -1 when no later row matches.
  int GetNextItem(int start, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
  }
  // Selected rows in order: POSITION is the row index + 1 (null at the end).
  POSITION GetFirstSelectedItemPosition() const;
  // position must not be null: read the first one from GetFirstSelectedItemPosition and stop once
  // it becomes null.
  int GetNextSelectedItem(POSITION& position) const;
  // The row with the keyboard focus serves as the mark; -1 means no row has it.
  int GetSelectionMark() const { return GetNextItem(-1, LVNI_FOCUSED); }
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  // With a mask of 0 in wparam the whole extended style is replaced, so include the current bits
  // to keep them. Returns the previous style.
  DWORD SetExtendedStyle(DWORD style) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
  // With partial_ok set, a row that is partly in view counts as visible and nothing scrolls.
  BOOL EnsureVisible(int index, BOOL partial_ok) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partial_ok));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  BOOL SetBkColor(COLORREF colour) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colour))); }
  BOOL SetTextColor(COLORREF colour) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(colour))); }
  BOOL SetTextBkColor(COLORREF colour) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(colour)));
  }
  // Any image-list object with GetSafeHandle() (the drawing layer's CImageList).
  HIMAGELIST SetImageList(HIMAGELIST images, int kind) {
    // kind tells which set is replaced, for example LVSIL_SMALL for the small icons. The reply is
    // the list used before.
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(images)));
  }
  template <typename ImageList>
  HIMAGELIST SetImageList(ImageList* images, int kind) {
    // A null object becomes a null handle, which takes the image list away instead of being
    // dereferenced.
    return SetImageList(images != nullptr ? images->GetSafeHandle() : HIMAGELIST{}, kind);
  }
  HIMAGELIST GetImageListHandle(int kind) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(kind)));
  }
};

// A trackbar. User moves reach the parent as WM_HSCROLL or WM_VSCROLL, and the handler reads the
// position with GetPos.
class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"msctls_trackbar32", u"", style, rect, parent, id);
  }
  // The lower end is set without a repaint, so the control redraws at most once, after both ends
  // are in place.
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE) {
    SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
  }
  void GetRange(int& minimum, int& maximum) const {
    minimum = GetRangeMin();
    maximum = GetRangeMax();
  }
  void SetRangeMin(int minimum, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minimum); }
  void SetRangeMax(int maximum, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum); }
  int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
  // The TRUE repaints the thumb at its new place. Setting the position from code sends the parent
  // no scroll message.
  void SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }
  int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
  // The page is the step for Page Up, Page Down and clicks beside the thumb; the line size is the
  // step for the arrow keys. Both setters return the old size.
  int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
  int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
  int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
};

// Only the row of tabs: the control doesn't manage the pages, so the owner shows and hides them.
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"SysTabControl32", u"", style, rect, parent, id);
  }
  LONG InsertItem(int index, LPCWSTR text);
  // An index past the last tab appends. Returns the new tab's index or -1.
  LONG InsertItem(int index, const TCITEMW* item) {
    return static_cast<LONG>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  // item->mask must name the wanted fields before the call; for text, the caller's buffer and its
  // size go in too.
  BOOL GetItem(int index, TCITEMW* item) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int index, TCITEMW* item) {
    return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Returns the previously selected tab. No TCN_SELCHANGE follows, so the caller has to switch the
  // page itself.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
};

// A progress bar whose range, position and step are all held by the control.
class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)

 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"msctls_progress32", u"", style, rect, parent, id);
  }
  // Both ends are packed into one lparam as 16-bit halves; limits that do not fit need SetRange32.
  void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
  void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
  // One message serves for both ends: TRUE in wparam asks for the lower limit, FALSE for the
  // upper.
  void GetRange(int& lower, int& upper) const {
    lower = static_cast<int>(SendMessage(PBM_GETRANGE, TRUE));
    upper = static_cast<int>(SendMessage(PBM_GETRANGE, FALSE));
  }
  // Returns the position before the change, as OffsetPos and StepIt do.
  int SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position))); }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
  // Sets the amount that each StepIt adds and returns the old one; the position does not move.
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
  // In Win32, stepping past the upper limit starts the bar again from the lower end instead of
  // stopping at full.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};
