// FreeType faces, sizes and the glyph cache of the drawing layer.
#include "platform/gdi/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_object_table.h"
#include "platform/gdi/painter.h"

namespace platform {

namespace {

constexpr int kDefaultCellHeight = 16;
constexpr int kMaxPixelSize = 1000;

std::string& RootStorage() {
  static std::string root = "/usr/share/fonts/truetype";
  return root;
}

// The FreeType library and the faces opened from it, one per file, kept for the
// life of the process. Guarded by the drawing layer's lock.
class FaceCache {
 public:
  static FaceCache& Get() {
    static FaceCache* cache = new FaceCache();
    return *cache;
  }

  FT_Face Open(const std::string& path) {
    if (library_ == nullptr) {
      if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        std::fprintf(stderr, "gdi: FreeType cannot start\n");
        return nullptr;
      }
    }
    auto it = faces_.find(path);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
      std::fprintf(stderr, "gdi: font file %s cannot be opened\n", path.c_str());
      return nullptr;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
      std::fprintf(stderr, "gdi: font file %s has no Unicode map\n", path.c_str());
      FT_Done_Face(face);
      return nullptr;
    }
    faces_.emplace(path, face);
    return face;
  }

 private:
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

bool EqualsAsciiCaseBlind(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// What an asked width (lfWidth) is the width of.
enum class WidthCell {
  kAverage,    // the face's average character width (its OS/2 table)
  kFullWidth,  // the full-width (Hangul) cell; half-width characters come out about half of it
  kDigit,      // the width of its characters, digits included (the digit "0")
};

struct FaceRow {
  std::u16string_view name;
  const char* regular;
  const char* bold;
  WidthCell width_cell;
};

// The proportional Korean face takes an asked width as its full-width cell, as the
// handset's did: the idle screen's 19 x 12 font puts a date and time line of 24
// bytes on the panel. The fixed-pitch Korean face's average is its half-width
// column (the full-width cell is two columns), so its 19 x 7 display font draws
// 7-pixel columns, as asked: 28 columns lie within the panel's 198 pixels of text,
// and the bold Latin letters stay readable (at 6 pixels "M" and "W" fill their
// cells). "System" is
// asked by the width of its characters, as the handset's was: the dialling font
// (23 x 12) draws 12-pixel digits, sixteen to a line, and the idle font (30 x 20)
// an eight-digit station number in 160 pixels.
constexpr FaceRow kFaces[] = {
    {u"\uad74\ub9bc", "nanum/NanumGothic.ttf", "nanum/NanumGothicBold.ttf",
     WidthCell::kFullWidth},  // 굴림
    {u"\uad74\ub9bc\uccb4", "nanum/NanumGothicCoding.ttf",
     "nanum/NanumGothicCodingBold.ttf",  // 굴림체
     WidthCell::kAverage},
    {u"Tahoma", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", WidthCell::kAverage},
    {u"System", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", WidthCell::kDigit},
    {u"", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", WidthCell::kAverage},
};
constexpr FaceRow kFallbackFace = kFaces[0];

// Win metrics of a face in font units: the ascent and descent Windows uses for
// the cell, with the hhea values when the face has no OS/2 table.
void WinMetrics(FT_Face face, int* ascent, int* descent) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *descent = os2->usWinDescent;
  } else {
    *ascent = face->ascender;
    *descent = -face->descender;
  }
  if (*ascent + *descent <= 0) {
    *ascent = face->units_per_EM;
    *descent = 0;
  }
}

// The advance of one character in font units; 0 when the face lacks it.
int AdvanceUnits(FT_Face face, char32_t ch) {
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0 && face->glyph->advance.x > 0) {
    return static_cast<int>(face->glyph->advance.x);
  }
  return 0;
}

// The width in font units that an asked width stands for.
int WidthCellUnits(FT_Face face, WidthCell cell) {
  const int units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const int average = (os2 != nullptr && os2->xAvgCharWidth > 0) ? os2->xAvgCharWidth : units / 2;
  switch (cell) {
    case WidthCell::kFullWidth: {
      const int hangul = AdvanceUnits(face, 0xAC00);
      return hangul > 0 ? hangul : units;
    }
    case WidthCell::kDigit: {
      const int digit = AdvanceUnits(face, U'0');
      return digit > 0 ? digit : average;
    }
    case WidthCell::kAverage:
      break;
  }
  return average;
}

const FaceRow& FaceRowFor(std::u16string_view face_name) {
  for (const FaceRow& row : kFaces) {
    if (EqualsAsciiCaseBlind(row.name, face_name)) return row;
  }
  return kFaces[2];
}

}  // namespace

struct FontInstance::Glyph {
  int left = 0;     // offset of the bitmap from the pen position
  int top = 0;      // rows of the bitmap above the baseline
  int width = 0;
  int rows = 0;
  int pitch = 0;
  int advance = 0;
  std::vector<uint8_t> bits;  // 1 bit a pixel, most significant first
};

struct FontInstance::FaceSize {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  ~FaceSize() {
    if (size != nullptr) FT_Done_Size(size);
  }
};

void SetFontRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  RootStorage() = root;
}

std::string FontRoot() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return RootStorage();
}

FontFiles FontFilesForFace(std::u16string_view face_name) {
  const FaceRow& row = FaceRowFor(face_name);
  return FontFiles{row.regular, row.bold};
}

char32_t NextCodePoint(std::u16string_view text, size_t* index) {
  const char16_t unit = text[*index];
  ++*index;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    if (*index < text.size() && text[*index] >= 0xDC00 && text[*index] <= 0xDFFF) {
      const char32_t low = text[*index];
      ++*index;
      return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return 0xFFFD;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) return 0xFFFD;
  return unit;
}

std::unique_ptr<FontInstance> FontInstance::Create(const LOGFONTW& logfont) {
  size_t name_length = 0;
  while (name_length < LF_FACESIZE && logfont.lfFaceName[name_length] != 0) ++name_length;
  const std::u16string_view name(logfont.lfFaceName, name_length);
  const FaceRow& row = FaceRowFor(name);
  const FontFiles files{row.regular, row.bold};
  const bool bold = logfont.lfWeight >= FW_SEMIBOLD;
  const std::string& root = RootStorage();
  const std::string primary_path = root + "/" + (bold ? files.bold : files.regular);
  const std::string fallback_path =
      root + "/" + (bold ? kFallbackFace.bold : kFallbackFace.regular);

  std::unique_ptr<FontInstance> font(new FontInstance());
  font->logfont_ = logfont;
  font->underline_ = logfont.lfUnderline != 0;

  FT_Face face = FaceCache::Get().Open(primary_path);
  if (face == nullptr) {
    std::fprintf(stderr, "gdi: font cannot be made: %s is missing or unreadable\n",
                 primary_path.c_str());
    return nullptr;
  }
  int win_ascent = 0;
  int win_descent = 0;
  WinMetrics(face, &win_ascent, &win_descent);
  const int units = face->units_per_EM > 0 ? face->units_per_EM : 2048;

  // Pixel sizes by the Windows height rule.
  int ppem_y;
  if (logfont.lfHeight < 0) {
    ppem_y = -logfont.lfHeight;
  } else {
    const int cell = logfont.lfHeight == 0 ? kDefaultCellHeight : logfont.lfHeight;
    ppem_y = static_cast<int>(std::lround(static_cast<double>(cell) * units / (win_ascent + win_descent)));
  }
  ppem_y = std::clamp(ppem_y, 1, kMaxPixelSize);
  int ppem_x = ppem_y;
  if (logfont.lfWidth > 0) {
    const int cell_units = WidthCellUnits(face, row.width_cell);
    ppem_x =
        static_cast<int>(std::lround(static_cast<double>(logfont.lfWidth) * units / cell_units));
    ppem_x = std::clamp(ppem_x, 1, kMaxPixelSize);
  }

  auto make_size = [&](FT_Face f) -> std::unique_ptr<FaceSize> {
    auto fs = std::make_unique<FaceSize>();
    fs->face = f;
    if (FT_New_Size(f, &fs->size) != 0) {
      fs->size = nullptr;
      return nullptr;
    }
    FT_Activate_Size(fs->size);
    if (FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(ppem_x), static_cast<FT_UInt>(ppem_y)) != 0) return nullptr;
    return fs;
  };
  font->primary_ = make_size(face);
  if (font->primary_ == nullptr) {
    std::fprintf(stderr, "gdi: font file %s refuses the size %d\n", primary_path.c_str(), ppem_y);
    return nullptr;
  }
  if (fallback_path != primary_path) {
    FT_Face fallback_face = FaceCache::Get().Open(fallback_path);
    // Without the fallback file the font still works for the characters it has.
    if (fallback_face != nullptr) font->fallback_ = make_size(fallback_face);
  }

  if (logfont.lfHeight > 0) {
    const int cell = logfont.lfHeight;
    font->ascent_ = static_cast<int>(std::lround(static_cast<double>(cell) * win_ascent / (win_ascent + win_descent)));
    font->descent_ = cell - font->ascent_;
  } else {
    font->ascent_ = static_cast<int>(std::lround(static_cast<double>(ppem_y) * win_ascent / units));
    font->descent_ = static_cast<int>(std::lround(static_cast<double>(ppem_y) * win_descent / units));
    if (logfont.lfHeight == 0) font->descent_ = kDefaultCellHeight - font->ascent_;
  }
  font->average_width_ = std::max(1, font->Advance(U'x'));
  font->max_width_ = std::max({font->Advance(U'W'), font->Advance(U'M'), font->Advance(0xAC00), 1});
  return font;
}

FontInstance::~FontInstance() = default;

const FontInstance::Glyph* FontInstance::GlyphFor(char32_t ch) {
  auto it = glyphs_.find(ch);
  if (it != glyphs_.end()) return it->second.get();
  auto glyph = std::make_unique<Glyph>();
  if (ch >= 0x20 && ch != 0x7F) {
    FaceSize* fs = primary_.get();
    FT_UInt index = FT_Get_Char_Index(fs->face, ch);
    if (index == 0 && fallback_ != nullptr) {
      const FT_UInt other = FT_Get_Char_Index(fallback_->face, ch);
      if (other != 0) {
        fs = fallback_.get();
        index = other;
      }
    }
    FT_Activate_Size(fs->size);
    if (FT_Load_Glyph(fs->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
      const FT_GlyphSlot slot = fs->face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
      glyph->left = slot->bitmap_left;
      glyph->top = slot->bitmap_top;
      glyph->width = static_cast<int>(bm.width);
      glyph->rows = static_cast<int>(bm.rows);
      glyph->pitch = (glyph->width + 7) / 8;
      glyph->bits.assign(static_cast<size_t>(glyph->pitch) * glyph->rows, 0);
      for (int y = 0; y < glyph->rows; ++y) {
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        uint8_t* dst = glyph->bits.data() + static_cast<size_t>(y) * glyph->pitch;
        for (int x = 0; x < glyph->width; ++x) {
          bool on;
          if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            on = (src[x >> 3] >> (7 - (x & 7))) & 1;
          } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            on = src[x] >= 128;
          } else {
            on = false;
          }
          if (on) dst[x >> 3] = static_cast<uint8_t>(dst[x >> 3] | (0x80 >> (x & 7)));
        }
      }
    }
  }
  const Glyph* result = glyph.get();
  glyphs_.emplace(ch, std::move(glyph));
  return result;
}

int FontInstance::Advance(char32_t ch) { return GlyphFor(ch)->advance; }

int FontInstance::Measure(std::u16string_view text) {
  // Kept below 2^28 however long the text, like every coordinate of the layer.
  int64_t width = 0;
  size_t i = 0;
  while (i < text.size() && width < (int64_t{1} << 28)) width += Advance(NextCodePoint(text, &i));
  return static_cast<int>(std::min<int64_t>(width, int64_t{1} << 28));
}

int FontInstance::Draw(Painter& painter, int x, int baseline_y, std::u16string_view text,
                       COLORREF colour) {
  int pen = x;
  size_t i = 0;
  // Characters past the clip (with room for a glyph reaching back) are not drawn.
  while (i < text.size() && pen < painter.clip().right + max_width_) {
    const Glyph* g = GlyphFor(NextCodePoint(text, &i));
    if (g->rows > 0 && g->width > 0) {
      painter.DrawMask(pen + g->left, baseline_y - g->top, g->width, g->rows, g->bits.data(),
                       g->pitch, colour);
    }
    pen += g->advance;
  }
  if (underline_) {
    const int y = baseline_y + 1;
    painter.Line(x, y, pen, y, colour);
  }
  return pen - x;
}

void FontInstance::FillTextMetrics(TEXTMETRICW* m) {
  *m = TEXTMETRICW{};
  m->tmHeight = height();
  m->tmAscent = ascent_;
  m->tmDescent = descent_;
  m->tmInternalLeading = logfont_.lfHeight < 0 ? std::max(0, height() + logfont_.lfHeight) : 0;
  m->tmAveCharWidth = average_width_;
  m->tmMaxCharWidth = max_width_;
  m->tmWeight = logfont_.lfWeight == 0 ? FW_NORMAL : logfont_.lfWeight;
  m->tmDigitizedAspectX = 96;
  m->tmDigitizedAspectY = 96;
  m->tmFirstChar = 0x20;
  m->tmLastChar = 0xFFFC;
  m->tmDefaultChar = u'?';
  m->tmBreakChar = u' ';
  m->tmItalic = logfont_.lfItalic;
  m->tmUnderlined = logfont_.lfUnderline;
  m->tmStruckOut = logfont_.lfStrikeOut;
  m->tmPitchAndFamily = logfont_.lfPitchAndFamily;
  m->tmCharSet = logfont_.lfCharSet;
}

}  // namespace platform
