// CPoomContactAddPropertyPage: the form of a new contact (template 1242): last and
// first name, home, mobile, office and second home numbers, e-mail and a memo.
// Saving adds the contact to the handset's default contacts folder.
#pragma once

#include <array>

#include "platform/window/framework.h"
#include "platform/window/property_sheet.h"

// Window thread only; a stack object of its opener, hosted by a
// CContactAddContainer (which does not own it).
class CPoomContactAddPropertyPage : public CPropertyPage {
  DECLARE_DYNCREATE(CPoomContactAddPropertyPage)

 public:
  // Longest memo, in characters.
  static constexpr int kMaxMemoChars = 1023;
  // Shown in the last-name field of a new form.
  static constexpr char16_t kUnknownName[] = u"알수 없음";

  CPoomContactAddPropertyPage();

  // Keeps the number (trimmed on the right) for the office field.
  void SetNumber(LPCWSTR text);

  // Adds the contact of the seven single-line fields (each trimmed on the right) to
  // the default contacts folder. The saved flag tells whether it was stored: it is
  // cleared when the contacts cannot be opened or the store refuses the contact.
  void SaveContact();
  bool IsSaved() const { return m_bSaved; }

  // Notes each edit's margin to the form's right edge, which a resize keeps.
  BOOL OnInitDialog() override;
  // Controls to members: the memo; fails (with a box) when it is longer than
  // kMaxMemoChars.
  void DoDataExchange(CDataExchange* exchange) override;
  // Leaves the Talk and End keys to the frame; other keys are the form's.
  BOOL PreTranslateMessage(MSG* message) override;

  CString m_strMemo;

 protected:
  afx_msg void OnPaint();
  // The edits reach to their margin from the new right edge: the form fits any
  // width its container gives it.
  afx_msg void OnSize(UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr int kEditCount = 8;
  CString FieldText(int id) const;

  bool m_bMarginsKnown = false;
  std::array<int, kEditCount> m_editMargins{};

  bool m_bSaved = false;
  CString m_strNumber;
};
