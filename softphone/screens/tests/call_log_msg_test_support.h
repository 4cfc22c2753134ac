// Shared pieces of the call-log and message tests: the device root's folder as the
// program's folder, and screen services that record notices, answer contact
// lookups from a table and script the contact-add dialog. The dialogs' fixture is
// dialogs_test_support.h's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/png_reader.h"
#include "platform/window/win_app.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/styles.h"
#include "softphone/screens/log_screen_services.h"

namespace log_test {

// The ANSI handset path of the test's device root, used as the program's folder.
inline std::string FolderOf(const platform::testing::TempDeviceRoot& root) {
  return platform::WideToAnsi(platform::HandsetPath(root.path()));
}

struct Notice {
  std::u16string text;
  int timeout_ms = 0;
  HWND owner = nullptr;
};

struct Contact {
  std::string name;
  int kind = 4;
};

class RecordingServices : public LogScreenServices {
 public:
  RecordingServices() { SetLogScreenServices(this); }
  ~RecordingServices() override { SetLogScreenServices(nullptr); }

  bool FindByNum(const char* number, std::string* name, int* kind) override {
    ++(lookup_depth > 0 ? finds_in_batch : finds_alone);
    auto found = contacts.find(number);
    if (found == contacts.end()) {
      *kind = 4;
      return true;
    }
    *name = found->second.name;
    *kind = found->second.kind;
    return true;
  }
  int AddContact(const std::u16string& title, const std::string& number, bool* saved) override {
    add_titles.push_back(title);
    added_numbers.push_back(number);
    *saved = add_saves;
    return add_answer;
  }
  int ShowNotice(HWND owner, CWnd*, const WCHAR* text, int timeout_ms, int, BYTE) override {
    notices.push_back(Notice{text != nullptr ? std::u16string(text) : std::u16string(), timeout_ms, owner});
    return text != nullptr ? 1 : 0;
  }
  void RaiseInputPanel(HWND window) override { input_panel_raised.push_back(window); }
  void KeyBeep() override { ++beeps; }
  // A fill's lookups share one opening of the contacts.
  void BeginLookups() override {
    if (lookup_depth++ == 0) ++batches;
  }
  void EndLookups() override { --lookup_depth; }

  std::map<std::string, Contact> contacts;
  std::vector<std::u16string> add_titles;
  std::vector<std::string> added_numbers;
  int add_answer = IDOK;
  bool add_saves = true;
  std::vector<Notice> notices;
  std::vector<HWND> input_panel_raised;
  int beeps = 0;
  int lookup_depth = 0;
  int batches = 0;
  int finds_in_batch = 0;
  int finds_alone = 0;
};

// Whether the list row shows image `image` of the 16-pixel kinds' bitmap
// `bitmap_id` of the resource library: its first column of the PNG (`list`, the
// list's place in the PNG, header above the rows) holds every pixel the image
// shows (all but its white).
inline bool RowShowsImage(const platform::testing::Png& shot, const RECT& list, int row, WORD bitmap_id,
                          int image) {
  HBITMAP bitmap = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCE(bitmap_id));
  if (bitmap == nullptr) return false;
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const int top = list.top + 16 * (row + 1);
  int shown = 0;
  int matched = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const COLORREF pixel = GetPixel(memory, image * 16 + x, y) & 0xFFFFFF;
      if (pixel == RGB(255, 255, 255)) continue;
      ++shown;
      if (shot.At(list.left + 1 + x, top + y) == pixel) ++matched;
    }
  }
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return shown > 0 && matched == shown;
}

// count blocks of record_size random bytes (fixed seed), each led by a kind digit
// "0" to "0" + kinds - 1 in turn, as a file would hold them.
inline std::vector<BYTE> RandomDigitLedBlocks(int count, int record_size, int kinds, uint32_t seed) {
  std::vector<BYTE> file;
  for (int i = 0; i < count; ++i) {
    const size_t at = file.size();
    for (int b = 0; b < record_size; ++b) {
      seed = seed * 1103515245u + 12345u;
      file.push_back(static_cast<BYTE>(seed >> 16));
    }
    file[at] = static_cast<BYTE>('0' + i % kinds);
  }
  return file;
}

}  // namespace log_test
