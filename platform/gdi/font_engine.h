// Fonts through FreeType: face names mapped to the font files of Debian's
// packages, the Windows height rule, and glyphs rendered without smoothing
// (the handset's screen had none), cached per font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/types.h"
#include "platform/gdi/gdi_types.h"

namespace platform {

class Painter;

// Where the font files are looked for: <root>/nanum/NanumGothic.ttf and
// <root>/dejavu/DejaVuSans.ttf (and their bold files). The default root is
// /usr/share/fonts/truetype. Tests point it elsewhere; fonts made before keep
// their files. Takes the drawing layer's lock.
void SetFontRoot(const std::string& root);
std::string FontRoot();

// Face names and their files (names compare case-blind):
//   "굴림"                       NanumGothic (bold: NanumGothicBold)
//   "굴림체"                     NanumGothicCoding (fixed pitch; bold: ...CodingBold)
//   "Tahoma", "System", ""     DejaVuSans (bold: DejaVuSans-Bold)
// Other names get the "Tahoma" files. Characters a face lacks (Hangul in
// DejaVuSans) are drawn from NanumGothic at the same size, as the handset's font
// linking did. Weights of 600 and more take the bold file.
struct FontFiles {
  std::string regular;  // file name inside its folder, with the folder: "nanum/NanumGothic.ttf"
  std::string bold;
};
FontFiles FontFilesForFace(std::u16string_view face_name);

// One realised font. Not thread-safe; used under the drawing layer's lock.
class FontInstance {
 public:
  // Opens the files for the logical font. Height rule: negative lfHeight is the
  // character (em) height in pixels, positive the cell height (ascent plus
  // descent), 0 a cell of 16 pixels. A positive lfWidth scales the font
  // horizontally, by the face: in "굴림" it is the full-width (Hangul) cell and
  // Latin letters and digits come out about half of it; in "System" it is the
  // width of the digits; elsewhere the average character width ("굴림체"'s average
  // is its half-width column, a full-width character two columns). Null when a font file is
  // missing or unreadable (the reason is logged to stderr).
  static std::unique_ptr<FontInstance> Create(const LOGFONTW& logfont);
  ~FontInstance();
  FontInstance(const FontInstance&) = delete;
  FontInstance& operator=(const FontInstance&) = delete;

  int ascent() const { return ascent_; }
  int descent() const { return descent_; }
  int height() const { return ascent_ + descent_; }
  int average_width() const { return average_width_; }
  int max_width() const { return max_width_; }
  bool underline() const { return underline_; }
  const LOGFONTW& logfont() const { return logfont_; }

  // Advance of one character in pixels (0 for control characters).
  int Advance(char32_t ch);
  // Width of a text: the sum of its characters' advances (no kerning), so a text
  // measured in pieces measures the same as whole.
  int Measure(std::u16string_view text);
  // Draws a text with its first character's origin at x and its baseline at
  // baseline_y; returns the advance drawn.
  int Draw(Painter& painter, int x, int baseline_y, std::u16string_view text, COLORREF colour);
  void FillTextMetrics(TEXTMETRICW* metrics);

 private:
  struct Glyph;
  struct FaceSize;
  FontInstance() = default;
  const Glyph* GlyphFor(char32_t ch);

  LOGFONTW logfont_{};
  std::unique_ptr<FaceSize> primary_;
  std::unique_ptr<FaceSize> fallback_;
  int ascent_ = 0;
  int descent_ = 0;
  int average_width_ = 0;
  int max_width_ = 0;
  bool underline_ = false;
  std::unordered_map<char32_t, std::unique_ptr<Glyph>> glyphs_;
};

// Decodes one character of UTF-16 at text[*index] (a surrogate pair as one
// character; a lone surrogate as U+FFFD) and moves *index past it.
char32_t NextCodePoint(std::u16string_view text, size_t* index);

}  // namespace platform
