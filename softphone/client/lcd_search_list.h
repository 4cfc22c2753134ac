// CLcdSearchList: a one-item-at-a-time list over the display panel; the user pages
// with the arrows and chooses one, whose detail goes to the keyset window.
#pragma once

#include <vector>

#include "platform/gdi/afx_gdi.h"
#include "softphone/client/skin_wnd.h"

// Window thread only.
class CLcdSearchList : public CSkinWnd {
  DECLARE_DYNAMIC(CLcdSearchList)

 public:
  static constexpr int kTextChars = 256;
  static constexpr int kDetailChars = 56;
  static constexpr int kChosenBytes = 100;

  CLcdSearchList();
  ~CLcdSearchList() override;

  // Appends copies of text and detail (cut to 255 and 55 characters).
  void AddItem(const WCHAR* text, const WCHAR* detail);
  // Index 0; on with items shows the list, on without items or off hides it (off
  // also removes the items).
  void Show(BOOL on);
  void RemoveAll() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  int Current() const { return current_; }
  // The chosen text buffer posted with WM_LCD_SEARCH_DRAG; valid until the next choice.
  const char* ChosenText() const { return chosen_; }

  BOOL PreTranslateMessage(MSG* message) override;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  struct Item {
    WCHAR text[kTextChars];
    WCHAR detail[kDetailChars];
  };
  void Choose();
  void Move(int step);
  void LoadPictures();

  std::vector<Item> items_;
  int current_ = 0;
  WCHAR detail_[kDetailChars] = {};
  char chosen_[kChosenBytes] = {};
  CFont font_;
  // Pictures 1206 (icon), 1207 (back) and 1208 (next) of the resource library.
  bool pictures_loaded_ = false;
  CBitmap icon_;
  CBitmap back_arrow_;
  CBitmap next_arrow_;
};
