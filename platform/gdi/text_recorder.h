// Records the text lines the drawing layer draws, so tests can check where a text
// went (alignment, clipping, colour, font) without reading glyph pixels.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

// A test hook for programs run whole: where this environment variable names a
// file, every process that draws text appends each drawn line to it (see LogLine
// in gdi_text.cpp for the line's form). Unset in normal runs.
inline constexpr const char* kTextLogVariable = "SOFTPHONE_TEXT_LOG";

struct TextRecord {
  HDC hdc = nullptr;
  HWND hwnd = nullptr;        // the context's window, or null
  std::u16string text;        // one line as drawn: prefix marks removed
  RECT box{0, 0, 0, 0};       // the line's cell in logical coordinates
  bool clipped = false;       // drawn cut to clip_rect
  RECT clip_rect{0, 0, 0, 0}; // logical rectangle the line was cut to
  COLORREF colour = 0;
  std::u16string face;        // the font's face name
  LONG font_height = 0;       // the font's lfHeight
};

// While a recorder lives, every line drawn by DrawText, ExtTextOut and TextOut is
// recorded (also when nothing of it shows). One recorder at a time; any thread.
class TextRecorder {
 public:
  TextRecorder();
  ~TextRecorder();
  TextRecorder(const TextRecorder&) = delete;
  TextRecorder& operator=(const TextRecorder&) = delete;

  std::vector<TextRecord> Records() const;
  void Clear();

  // Called by the drawing layer under its lock.
  void AddLocked(TextRecord record) { records_.push_back(std::move(record)); }

 private:
  std::vector<TextRecord> records_;
};

}  // namespace platform
