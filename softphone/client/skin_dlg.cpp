// The skinned dialog: "skin.ini", the keypad table, cutting the faces and laying
// out keys and sliders, and the two messages for the derived keyset window.
#include "softphone/client/skin_dlg.h"

#include <cstdio>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "softphone/client/bmp_loader.h"
#include "softphone/client/face_messages.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/skin_bitmaps.h"
#include "softphone/client/window_thread_queue.h"

BEGIN_MESSAGE_MAP(CSkinDlg, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_QUERYDRAGICON()
  ON_WM_MOUSEMOVE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_SLIDER_TRACK, &CSkinDlg::OnSliderTrack)
  ON_MESSAGE(WM_FACE_RUN_QUEUED, &CSkinDlg::OnRunQueued)
END_MESSAGE_MAP()

namespace {

constexpr const char16_t* kMissingImages =
    u"프로그램 실행에 필요한 이미지파일이 제대로 설치되지 않았습니다.\n프로그램 재 설치바랍니다.\n프로그램을 종료합니다.";
constexpr const char16_t* kMissingThumb = u"image load failed(SPK). Program will be terminated";
constexpr const char16_t* kMissingSkinIni = u"The skin file \"skin.ini\" cannot be read.";
// skin.ini is three short lines; anything far longer is not a skin file.
constexpr size_t kMaxSkinIni = 16 * 1024;

struct KeyLayout {
  UINT caption_string;  // 0: digit caption or empty
  RECT rect;
};

// Captions: digits for 0 to 11 ("*" and "#" for 10 and 11), resource strings after.
constexpr KeyLayout kKeypad[kSkinKeyCount] = {
    {0, {60, 230, 105, 258}},   {0, {9, 131, 54, 159}},     {0, {60, 131, 105, 159}},
    {0, {111, 131, 156, 159}},  {0, {9, 164, 54, 192}},     {0, {60, 164, 105, 192}},
    {0, {111, 164, 156, 192}},  {0, {9, 197, 54, 225}},     {0, {60, 197, 105, 225}},
    {0, {111, 197, 156, 225}},  {0, {9, 230, 54, 258}},     {0, {111, 230, 156, 258}},
    {347, {87, 94, 155, 120}},  {0, {0, 0, 0, 0}},          {345, {0, 0, 0, 0}},
    {346, {160, 94, 228, 120}}, {342, {163, 198, 230, 225}}, {343, {163, 230, 230, 257}},
    {344, {14, 94, 82, 120}},   {0, {0, 0, 0, 0}}};

RECT Offset(const RECT& rect, int dx, int dy) {
  return RECT{rect.left - dx, rect.top - dy, rect.right - dx, rect.bottom - dy};
}

}  // namespace

CSkinDlg::CSkinDlg(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {
  m_strSkinFile = u"skin.ini";
}

CSkinDlg::~CSkinDlg() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

bool CSkinDlg::ReadSkinIni() {
  const std::u16string path(static_cast<LPCWSTR>(m_strSkinPath), static_cast<size_t>(m_strSkinPath.GetLength()));
  const size_t slash = path.rfind(u'\\');
  m_strSkinFolder = slash == std::u16string::npos ? CString() : CString(path.substr(0, slash + 1).c_str());
  FILE* file = _wfopen(m_strSkinPath, u"rb");
  if (file == nullptr) {
    ::MessageBoxW(m_hWnd, kMissingSkinIni, nullptr, MB_OK);
    return false;
  }
  std::string bytes;
  char chunk[1024];
  size_t got = 0;
  while (bytes.size() < kMaxSkinIni && (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    bytes.append(chunk, got);
  }
  std::fclose(file);
  // Whole lines, each cut at its first control character (the line end).
  size_t start = 0;
  for (int line = 0; line < 3; ++line) {
    if (start > bytes.size()) start = bytes.size();
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(start, end - start);
    for (size_t i = 0; i < text.size(); ++i) {
      if (static_cast<unsigned char>(text[i]) < 0x20) {
        text.resize(i);
        break;
      }
    }
    pictures_[line] = m_strSkinFolder + CString(platform::AnsiToWide(text).c_str());
    start = end + 1;
  }
  speaker_present_ = TRUE;
  speaker_vertical_ = TRUE;
  thumb_picture_ = m_strSkinFolder + CString(u"scroll_bar.bmp");
  speaker_rect_ = RECT{224, 8, 236, 88};
  return true;
}

void CSkinDlg::SetDefaultKeypad() {
  key_count_ = 19;
  for (int i = 0; i < kSkinKeyCount; ++i) {
    key_rects_[i] = kKeypad[i].rect;
    if (i < 10) {
      key_captions_[i].Format(u"%d", i);
    } else if (i == 10) {
      key_captions_[i] = u"*";
    } else if (i == 11) {
      key_captions_[i] = u"#";
    } else if (kKeypad[i].caption_string != 0) {
      key_captions_[i].Empty();
      LoadStringInto(key_captions_[i], kKeypad[i].caption_string);
    } else {
      key_captions_[i].Empty();
    }
  }
  thumb_rect_ = RECT{0, 0, 12, 12};
  pressed_thumb_rect_ = RECT{0, 0, 12, 12};
}

BOOL CSkinDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetPopupMessageHost(m_hWnd);
  const RECT empty{0, 0, 0, 0};
  for (int i = 0; i < kSkinKeyCount; ++i) {
    keys_[i].Create(key_captions_[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, empty, this,
                    static_cast<UINT>(kSkinFirstKeyId + i));
  }
  toggle_key_.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, empty, this, kSkinToggleKeyId);
  for (int index : {12, 14, 15, 18}) keys_[index].SetCaptionCentred(TRUE);
  for (int id : {3001, 3000, 3003, 3002}) Slider(id).CreateChild(this, static_cast<UINT>(id), empty);
  if (!LoadSkin()) return TRUE;
  LayoutControls(0, 0);
  return TRUE;
}

void CSkinDlg::FailInit(LPCWSTR message) {
  // The dialog ends with an error result; the caller's closing sequence runs as
  // after any other end of the dialog.
  skin_failed_ = true;
  ::MessageBoxW(m_hWnd, message, nullptr, MB_OK);
  EndDialog(kSkinInitFailed);
}

bool CSkinDlg::LoadSkin() {
  std::u16string folder(static_cast<LPCWSTR>(m_strSkinFolder), static_cast<size_t>(m_strSkinFolder.GetLength()));
  if (folder.empty()) {
    const std::u16string path(static_cast<LPCWSTR>(m_strSkinPath), static_cast<size_t>(m_strSkinPath.GetLength()));
    const size_t slash = path.rfind(u'\\');
    if (slash != std::u16string::npos) folder = path.substr(0, slash + 1);
    m_strSkinFolder = folder.c_str();
  }
  std::u16string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == u'\\') trimmed.pop_back();
  const size_t name_start = trimmed.rfind(u'\\');
  m_strSkinName = (name_start == std::u16string::npos ? trimmed : trimmed.substr(name_start + 1)).c_str();

  normal_face_.DeleteObject();
  pressed_face_.DeleteObject();
  for (CSkinSlider& slider : sliders_) slider.ResetBackground();
  HBITMAP pressed = pictures_[2].IsEmpty() ? nullptr : LoadBmpFile(pictures_[2]);
  HBITMAP normal = pictures_[0].IsEmpty() ? nullptr : LoadBmpFile(pictures_[0]);
  if (pressed == nullptr || normal == nullptr) {
    if (pressed != nullptr) ::DeleteObject(pressed);
    if (normal != nullptr) ::DeleteObject(normal);
    FailInit(kMissingImages);
    return false;
  }
  // A face larger than the screen is cut to its top-left corner.
  const SIZE normal_size = BitmapSize(normal);
  const SIZE pressed_size = BitmapSize(pressed);
  const RECT normal_cut{face_rect_.left, face_rect_.top, std::min<LONG>(face_rect_.right, normal_size.cx),
                        std::min<LONG>(face_rect_.bottom, normal_size.cy)};
  const RECT pressed_cut{face_rect_.left, face_rect_.top, std::min<LONG>(face_rect_.right, pressed_size.cx),
                         std::min<LONG>(face_rect_.bottom, pressed_size.cy)};
  CutBitmap(pressed, pressed_cut, &pressed_face_);
  CutBitmap(normal, normal_cut, &normal_face_);
  ::DeleteObject(pressed);
  ::DeleteObject(normal);
  const SIZE face = BitmapSize(normal_face_);
  SetWindowPos(nullptr, 0, 0, face.cx, face.cy, SWP_NOMOVE | SWP_NOZORDER);
  Invalidate(TRUE);

  for (int i = 0; i < kSkinKeyCount; ++i) {
    CSkinButton& key = keys_[i];
    if (key.m_hWnd == nullptr) continue;
    if (i < key_count_) {
      const RECT r = Offset(key_rects_[i], face_rect_.left, face_rect_.top);
      key.SetFaceBitmaps(&normal_face_, &pressed_face_, r.left, r.top, r.right, r.bottom,
                         CSkinButton::kModeCopy, 0, 0);
      key.ShowWindow(SW_SHOW);
      key.EnableWindow(TRUE);
      if (i >= 12) key.SetShowCaption(TRUE);
    } else {
      key.ShowWindow(SW_HIDE);
      key.EnableWindow(FALSE);
    }
  }
  if (toggle_key_.m_hWnd != nullptr) {
    toggle_key_.ShowWindow(SW_HIDE);
    toggle_key_.EnableWindow(FALSE);
  }

  CSkinSlider& speaker = Slider(kSpeakerSliderId);
  if (speaker.m_hWnd != nullptr && speaker_present_) {
    speaker.MoveWindow(&speaker_rect_);
    speaker.ResetBackground();
    if (!speaker.SetThumbBitmap(thumb_picture_, thumb_rect_.left, thumb_rect_.top, thumb_rect_.right,
                                thumb_rect_.bottom, pressed_thumb_rect_.left, pressed_thumb_rect_.top,
                                pressed_thumb_rect_.right, pressed_thumb_rect_.bottom, TRUE,
                                kColourFromPixel, 0, 0)) {
      FailInit(kMissingThumb);
      return false;
    }
    speaker.SetChannelBitmaps(pictures_[2], pictures_[0], speaker_rect_.left, speaker_rect_.top,
                              speaker_rect_.right, speaker_rect_.bottom, FALSE, 0, 0, 0);
    speaker.SetRange(0, 255);
    speaker.SetVertical(speaker_vertical_);
    speaker.SetPos(0);
    slider_values_[kSpeakerSliderId - kSkinFirstSliderId] = 0;
  }
  return true;
}

void CSkinDlg::LayoutControls(int dx, int dy) {
  const int ox = face_rect_.left + dx;
  const int oy = face_rect_.top + dy;
  for (int i = 0; i < kSkinKeyCount; ++i) {
    if (keys_[i].m_hWnd == nullptr) continue;
    const RECT r = Offset(key_rects_[i], ox, oy);
    keys_[i].MoveWindow(r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top));
  }
  if (toggle_key_.m_hWnd != nullptr) toggle_key_.MoveWindow(-ox, -oy, 0, 0);
  // Every created slider goes to its rectangle: the speaker slider's from the skin,
  // the others' empty. A slider keeps the size its channel picture gave it.
  for (int i = 0; i < kSkinSliderCount; ++i) {
    CSkinSlider& slider = sliders_[i];
    if (slider.m_hWnd == nullptr) continue;
    const bool speaker = kSkinFirstSliderId + i == kSpeakerSliderId && speaker_present_;
    const RECT rect = speaker ? speaker_rect_ : RECT{0, 0, 0, 0};
    const RECT r = Offset(rect, ox, oy);
    RECT current;
    slider.GetClientRect(&current);
    slider.MoveWindow(r.left, r.top, current.right > 0 ? current.right : r.right - r.left,
                      current.bottom > 0 ? current.bottom : r.bottom - r.top);
  }
}

void CSkinDlg::DestroyKeys() {
  for (int i = 0; i < key_count_ && i < kSkinKeyCount; ++i) {
    if (keys_[i].m_hWnd != nullptr && ::IsWindow(keys_[i].m_hWnd)) keys_[i].DestroyWindow();
  }
}

BOOL CSkinDlg::OnEraseBkgnd(CDC* dc) {
  if (dc == nullptr || normal_face_.GetSafeHandle() == nullptr) return TRUE;
  RECT client;
  GetClientRect(&client);
  DrawPicture(dc, 0, 0, client.right, client.bottom, &normal_face_, nullptr);
  return TRUE;
}

HCURSOR CSkinDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(icon_); }

void CSkinDlg::OnMouseMove(UINT, CPoint) {}

void CSkinDlg::OnDestroy() {
  SetPopupMessageHost(nullptr);
  CDialog::OnDestroy();
}

BOOL CSkinDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
  const UINT id = LOWORD(wparam);
  if (id >= static_cast<UINT>(kSkinFirstKeyId) && id <= static_cast<UINT>(kSkinToggleKeyId)) {
    // Only a click is a key press; focus and other notifications of a key are not.
    if (HIWORD(wparam) == BN_CLICKED) OnSkinKey(id);
    return TRUE;
  }
  return CDialog::OnCommand(wparam, lparam);
}

void CSkinDlg::OnSkinKey(UINT id) { SendMessage(WM_SKIN_BTN_CLICK, id, 0); }

LRESULT CSkinDlg::OnSliderTrack(WPARAM wparam, LPARAM) {
  const int id = static_cast<int>(wparam);
  if (id < kSkinFirstSliderId || id >= kSkinFirstSliderId + kSkinSliderCount) return 0;
  slider_values_[id - kSkinFirstSliderId] = 255 - Slider(id).GetPos();
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main->m_hWnd != nullptr) main->SendMessage(WM_SLIDER_VALUE, static_cast<WPARAM>(id), 0);
  return 0;
}

LRESULT CSkinDlg::OnRunQueued(WPARAM, LPARAM) {
  RunQueuedPopupMessages();
  return 0;
}
