// CSkinDlg: the skinned base of the keyset window. It reads "skin.ini", cuts the
// face, the keys and the speaker slider out of the skin pictures, lays out the
// keypad and turns key taps and slider drags into WM_SKIN_BTN_CLICK and
// WM_SLIDER_VALUE for the derived window.
#pragma once

#include "platform/base/cstring.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"
#include "softphone/client/skin_button.h"
#include "softphone/client/skin_slider.h"

inline constexpr int kSkinKeyCount = 20;
inline constexpr int kSkinFirstKeyId = 2146;
inline constexpr int kSkinToggleKeyId = 2166;
inline constexpr int kSkinSliderCount = 4;
inline constexpr int kSkinFirstSliderId = 3000;
inline constexpr int kSpeakerSliderId = 3001;
// The result with which the dialog ends when the skin cannot be applied.
inline constexpr int kSkinInitFailed = -1;

// Window thread only.
class CSkinDlg : public CDialog {
 public:
  explicit CSkinDlg(UINT template_id, CWnd* parent = nullptr);
  ~CSkinDlg() override;

  // Reads "skin.ini" of m_strSkinPath: picture 1, 2 and 3 and the speaker slider's
  // thumb picture and rectangle. false (after a message box) when it cannot be
  // opened; the pictures then stay unnamed.
  bool ReadSkinIni();
  void SetDefaultKeypad();
  // Creates the keys and sliders, loads the skin and lays out. When the skin
  // cannot be loaded the dialog ends with kSkinInitFailed after its message.
  BOOL OnInitDialog() override;
  // Splits the path, loads the faces, keys and speaker slider. false after the
  // message of what failed.
  bool LoadSkin();
  void LayoutControls(int dx, int dy);
  void DestroyKeys();
  // The skin could not be applied: the dialog is ending with kSkinInitFailed after
  // its message, and the derived window starts nothing more.
  bool SkinFailed() const { return skin_failed_; }
  // The icon returned for the drag-icon query.
  void SetDragIcon(HICON icon) { icon_ = icon; }

  CSkinSlider& Slider(int id) { return sliders_[id - kSkinFirstSliderId]; }
  CSkinButton& Key(int index) { return keys_[index]; }
  int SliderValue(int id) const { return slider_values_[id - kSkinFirstSliderId]; }
  const CString& Picture(int line) const { return pictures_[line - 1]; }
  const CString& SkinFolder() const { return m_strSkinFolder; }
  const CString& SkinName() const { return m_strSkinName; }
  CBitmap& NormalFace() { return normal_face_; }
  CBitmap& PressedFace() { return pressed_face_; }

  // Full path of "skin.ini" and its file name; set by the derived window.
  CString m_strSkinPath;
  CString m_strSkinFile;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnSkinKey(UINT id);
  afx_msg LRESULT OnSliderTrack(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT OnRunQueued(WPARAM wparam, LPARAM lparam);
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  DECLARE_MESSAGE_MAP()

 private:
  void FailInit(LPCWSTR message);

  CString m_strSkinFolder;
  CString m_strSkinName;
  CString pictures_[3];
  CString thumb_picture_;
  CBitmap normal_face_;
  CBitmap pressed_face_;
  RECT face_rect_{0, 0, 240, 320};
  CSkinButton keys_[kSkinKeyCount];
  CSkinButton toggle_key_;
  int key_count_ = 19;
  RECT key_rects_[kSkinKeyCount] = {};
  CString key_captions_[kSkinKeyCount];
  CSkinSlider sliders_[kSkinSliderCount];
  BOOL speaker_present_ = FALSE;
  BOOL speaker_vertical_ = FALSE;
  RECT speaker_rect_{224, 8, 236, 88};
  RECT thumb_rect_{0, 0, 12, 12};
  RECT pressed_thumb_rect_{0, 0, 12, 12};
  int slider_values_[kSkinSliderCount] = {};
  HICON icon_ = nullptr;
  bool skin_failed_ = false;
};
