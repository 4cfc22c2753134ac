// Shared pieces of the keyset face's tests: a device root per test, the program
// folder's default skin, a test dialog on the skinned base, painting every window
// and reading a screenshot back through libpng.
#pragma once


#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/resource/resource_table.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/skin_dlg.h"

namespace face_test {

// The skin the generator made beside the test program.
inline std::u16string SkinFolder() {
  return platform::HandsetPath(platform::ProgramFolder() + "/skin/default") + u"\\";
}
inline std::u16string SkinFile(const char16_t* name) { return SkinFolder() + name; }

inline const platform::DialogTemplate* FaceTemplate() {
  static const platform::DialogTemplate kTemplate{.id = 0, .caption = "QX Softphone", .x = 0, .y = 0,
                                                  .cx = 160, .cy = 200,
                                                  .style = WS_POPUP | WS_VISIBLE};
  return &kTemplate;
}

// A keyset-like window on the skinned base that records what it is sent.
class TestFaceDlg : public CSkinDlg {
 public:
  TestFaceDlg() : CSkinDlg(0) {
    m_strSkinPath = CString(SkinFile(u"skin.ini").c_str());
    m_lpDialogTemplate = FaceTemplate();
  }
  BOOL OnInitDialog() override {
    ReadSkinIni();
    SetDefaultKeypad();
    return CSkinDlg::OnInitDialog();
  }
  std::vector<WPARAM> clicks;
  // Each WM_SLIDER_VALUE: the slider id, and the slider's position as the keyset
  // window reads it when the message arrives.
  std::vector<WPARAM> slider_values;
  std::vector<int> slider_positions;

 protected:
  afx_msg LRESULT OnSkinClick(WPARAM wparam, LPARAM) {
    clicks.push_back(wparam);
    return 0;
  }
  afx_msg LRESULT OnSliderValue(WPARAM wparam, LPARAM) {
    slider_values.push_back(wparam);
    const int id = static_cast<int>(wparam);
    const bool known = id >= kSkinFirstSliderId && id < kSkinFirstSliderId + kSkinSliderCount;
    slider_positions.push_back(known ? Slider(id).GetPos() : -1);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// Paints a window and then each of its children, as the screen shows them.
inline void PaintAll(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    PaintAll(child);
  }
}

// Runs every message queued for the calling thread.
inline void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

using platform::testing::Png;
using platform::testing::ReadPng;

}  // namespace face_test

// Exactly one source file of a program defines the test dialog's message map.
#ifdef FACE_TEST_DEFINE_MESSAGE_MAP
BEGIN_MESSAGE_MAP(face_test::TestFaceDlg, CSkinDlg)
  ON_MESSAGE(WM_SKIN_BTN_CLICK, &face_test::TestFaceDlg::OnSkinClick)
  ON_MESSAGE(WM_SLIDER_VALUE, &face_test::TestFaceDlg::OnSliderValue)
END_MESSAGE_MAP()
#endif
