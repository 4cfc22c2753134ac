// Fonts and DrawText: alignment and clipping through the text recorder, pixels
// inside and outside, and extents that agree with what DrawText lays out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/base/errors.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text_recorder.h"

namespace {

// Most tests here draw on a small white memory bitmap that the fixture builds and throws away
// around each of them. A test picks a font, which stays selected in the shared device context,
// draws, and then judges the result by reading pixels back, by asking a recorder what was laid
// out, or by comparing with the measured extent. Measurements depend on the font selected last, so
// expected sizes must be taken after the font is chosen. The two tests at the end need no canvas
// and look at how a face name leads to a font file.
constexpr COLORREF kPaper = RGB(255, 255, 255);
// Pixels are compared with this exact value, so one blended between ink and paper would not count
// as ink.
constexpr COLORREF kInk = RGB(0, 0, 160);

class TextCanvas : public ::testing::Test {
 protected:
  // The white fill matters because a new bitmap's pixels are not paper-coloured. Text is drawn
  // transparently by default, so what changes on the canvas is the glyphs and not their cells.
  void SetUp() override {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    // The bitmap the context came with is kept, because it has to go back in before ours can be
    // deleted.
    old_bitmap_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, kWidth, kHeight};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(dc_, &all, white);
    SetTextColor(dc_, kInk);
    SetBkMode(dc_, TRANSPARENT);
  }
  // The order matters: GDI objects should not be deleted while selected in a context. The first
  // font goes back before ours are deleted, and the first bitmap goes back before the context and
  // our bitmap go.
  void TearDown() override {
    if (old_font_ != nullptr) SelectObject(dc_, old_font_);
    for (HFONT f : fonts_) DeleteObject(f);
    SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }

  // Creates a font, selects it and leaves its deletion to TearDown, so a test may call this
  // several times. A positive height asks for the cell height, a negative one for the character
  // height.
  HFONT Use(const char16_t* face, int height, int weight = FW_NORMAL) {
    HFONT font = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    EXPECT_NE(font, nullptr);
    fonts_.push_back(font);
    HGDIOBJ old = SelectObject(dc_, font);
    // Kept on the first call only. Later calls get back one of our own fonts, and restoring that
    // would leave a font selected that TearDown is about to delete.
    if (old_font_ == nullptr) old_font_ = old;
    return font;
  }

  SIZE Extent(const char16_t* text) {
    SIZE size{};
    GetTextExtentPoint32(dc_, text, static_cast<int>(std::char_traits<char16_t>::length(text)), &size);
    return size;
  }

  // Counts ink pixels inside and outside a rectangle.
  void CountInk(const RECT& r, int* inside, int* outside) {
    *inside = 0;
    *outside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (GetPixel(dc_, x, y) != kInk) continue;
        // Right and bottom are exclusive: for {20, 20, 60, 30} the pixel (59, 29) is inside and
        // (60, 29) is outside. An empty rectangle has no inside, so all ink counts as outside.
        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        ++(in ? *inside : *outside);
      }
  }

  static constexpr int kWidth = 200;
  static constexpr int kHeight = 80;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
  std::vector<HFONT> fonts_;
};

TEST_F(TextCanvas, HeightFollowsTheWindowsRule) {
  Use(u"Tahoma", 16);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetrics(dc_, &tm));
  EXPECT_EQ(tm.tmHeight, 16);  // positive: the cell height
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 16);
  Use(u"Tahoma", -16);
  ASSERT_TRUE(GetTextMetrics(dc_, &tm));
  EXPECT_GT(tm.tmHeight, 16);  // negative: the character height; the cell is larger
  EXPECT_EQ(Extent(u"Hello").cy, tm.tmHeight);
  const int normal = Extent(u"Hello").cx;
  // Same height, heavier weight: the wider result shows that the weight reaches the measured
  // advances and not just the drawing.
  Use(u"Tahoma", -16, FW_BOLD);
  EXPECT_GT(Extent(u"Hello").cx, normal);
}

// An asked width: the full-width (Hangul) cell in "굴림", with digits about half of
// it; the half-width column in the fixed-pitch "굴림체"; the average elsewhere.
TEST_F(TextCanvas, AskedWidthIsTheCellTheFaceCountsIn) {
  struct Row {
    const char16_t* face;
    int height;
    int width;
    int weight;
    int hangul_min, hangul_max;  // the advance of "가"
    int digit_min, digit_max;    // the advance of "0"
  };
  // Equal bounds ask for an exact advance, and a range leaves room for the face's proportions. In
  // the first row Hangul must be exactly 12 wide while a digit may be 6 to 8.
  const Row rows[] = {
      {u"\uad74\ub9bc", 19, 12, FW_NORMAL, 12, 12, 6, 8},  // the idle screen's small font
      {u"\uad74\ub9bc", 19, 24, FW_NORMAL, 24, 24, 12, 16},
      // The display font: 7-pixel columns, a full-width character two of them.
      {u"\uad74\ub9bc\uccb4", 19, 7, FW_BOLD, 14, 14, 7, 7},
      {u"\uad74\ub9bc\uccb4", 16, 9, FW_NORMAL, 18, 18, 9, 9},
      // The dialling and idle fonts: the digits are as wide as asked; Hangul comes
      // from the Korean face at the size of the Latin face.
      {u"SYSTEM", 23, 12, 800, 14, 18, 12, 12},
      {u"SYSTEM", 30, 20, FW_NORMAL, 24, 32, 20, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "height " << row.height << " width " << row.width);
    HFONT font = CreateFontW(row.height, row.width, 0, 0, row.weight, 0, 0, 0, DEFAULT_CHARSET, 0,
                             0, 0, 0, row.face);
    ASSERT_NE(font, nullptr);
    fonts_.push_back(font);
    HGDIOBJ old = SelectObject(dc_, font);
    // The same rule as in Use, which can't serve here because it takes no width.
    if (old_font_ == nullptr) old_font_ = old;
    const int hangul = Extent(u"\uac00").cx;
    const int digit = Extent(u"0").cx;
    EXPECT_GE(hangul, row.hangul_min);
    EXPECT_LE(hangul, row.hangul_max);
    EXPECT_GE(digit, row.digit_min);
    EXPECT_LE(digit, row.digit_max);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetrics(dc_, &tm));
    EXPECT_EQ(tm.tmHeight, row.height) << "the width leaves the cell height alone";
  }
  // The idle screen's date and time line in its small font fits the panel's 198
  // pixels of text.
  HFONT idle_small = CreateFontW(19, 12, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 32, u"\uad74\ub9bc");
  fonts_.push_back(idle_small);
  SelectObject(dc_, idle_small);
  // Three Hangul at 12 pixels make 36 and twelve digits at 6 to 8 make 72 to 96, so 108 to 132
  // before spaces and punctuation. The lower bound below keeps a collapsed measurement from
  // passing as a fit.
  const int line = Extent(u"\ubaa9 17-12-2026 \uc624\ud6c4 02:37").cx;
  EXPECT_LE(line, 198);
  EXPECT_GT(line, 120);
}

TEST_F(TextCanvas, SingleLineAlignmentsPlaceTheTextAsMeasured) {
  Use(u"Tahoma", 14, 600);
  const SIZE size = Extent(u"Call");
  ASSERT_GT(size.cx, 0);
  const RECT rect{10, 10, 110, 40};
  // The expected corners come from the measured size. With a text 14 high in the 30-high
  // rectangle, centring gives top 10 + (30 - 14) / 2 = 18 and bottom alignment gives 40 - 14 = 26.
  struct Row {
    UINT format;
    LONG left;
    LONG top;
  } rows[] = {
      {DT_LEFT | DT_TOP | DT_SINGLELINE, 10, 10},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 10 + (100 - size.cx) / 2, 10 + (30 - size.cy) / 2},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 110 - size.cx, 40 - size.cy},
  };
  for (const Row& row : rows) {
    platform::TextRecorder recorder;
    RECT r = rect;
    // The result counts from the rectangle's top, not from the top of the canvas. For a 14-high
    // text at the bottom it is 26 - 10 + 14 = 30, the rectangle's full height.
    const int result = DrawText(dc_, u"Call", -1, &r, row.format);
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, u"Call");
    EXPECT_EQ(records[0].box.left, row.left) << row.format;
    EXPECT_EQ(records[0].box.top, row.top) << row.format;
    EXPECT_EQ(records[0].box.right - records[0].box.left, size.cx);
    EXPECT_EQ(records[0].colour, kInk);
    EXPECT_EQ(records[0].face, u"Tahoma");
    // True although the recorded box has the text's full width: it tells that a clip applied, not
    // that something was cut off.
    EXPECT_TRUE(records[0].clipped);
    // With DT_VCENTER or DT_BOTTOM the result is the bottom of the text.
    EXPECT_EQ(result, row.top - 10 + size.cy);
  }
}

TEST_F(TextCanvas, TextIsClippedToItsRectangleUnlessNoClip) {
  Use(u"Tahoma", -20);
  // Only 10 pixels high for a 20-pixel font, so the centred text runs over the top and bottom as
  // well as the right edge.
  const RECT rect{20, 20, 60, 30};
  RECT r = rect;
  DrawText(dc_, u"Wide text that overflows", -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  int inside = 0;
  int outside = 0;
  CountInk(rect, &inside, &outside);
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
  // The canvas is not cleared in between, so the first drawing's ink is still inside. That is why
  // just the outside count is checked after the second call.
  r = rect;
  DrawText(dc_, u"Wide text that overflows", -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
  CountInk(rect, &inside, &outside);
  EXPECT_GT(outside, 10);
}

TEST_F(TextCanvas, HangulDrawsInTheKoreanFacesAndThroughTahoma) {
  for (const char16_t* face : {u"\uad74\ub9bc", u"\uad74\ub9bc\uccb4", u"Tahoma"}) {
    Use(face, -14);
    RECT all{0, 0, kWidth, kHeight};
    // Each face draws at the same place, so without this fill the ink of the face before could
    // satisfy the count.
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const RECT rect{0, 0, 100, 30};
    RECT r = rect;
    // "통화" (call)
    DrawText(dc_, u"\ud1b5\ud654", -1, &r, DT_LEFT | DT_SINGLELINE);
    int inside = 0;
    int outside = 0;
    CountInk(rect, &inside, &outside);
    EXPECT_GT(inside, 20) << std::u16string(face).size();
    EXPECT_GT(Extent(u"\ud1b5\ud654").cx, 14);
  }
}

TEST_F(TextCanvas, CalcRectMeasuresWhatDrawTextLaysOut) {
  Use(u"\uad74\ub9bc\uccb4", 19, 700);
  // Starts empty and away from the origin, so the measurement has to widen it from its own corner;
  // the checks compare differences, not coordinates.
  RECT r{5, 5, 5, 5};
  const int height = DrawText(dc_, u"12:30 Lobby", -1, &r, DT_CALCRECT | DT_SINGLELINE);
  const SIZE size = Extent(u"12:30 Lobby");
  EXPECT_EQ(r.right - r.left, size.cx);
  EXPECT_EQ(r.bottom - r.top, size.cy);
  EXPECT_EQ(height, size.cy);
  // Nothing is drawn while measuring.
  int inside = 0;
  int outside = 0;
  // With an empty rectangle the outside count covers the whole canvas.
  CountInk(RECT{0, 0, 0, 0}, &inside, &outside);
  EXPECT_EQ(outside, 0);
  // The fixed-pitch face gives every digit the same advance.
  EXPECT_EQ(Extent(u"1111").cx, Extent(u"8888").cx);
}

TEST_F(TextCanvas, PrefixMarksUnderlineUnlessNoPrefix) {
  Use(u"Tahoma", -14);
  {
    platform::TextRecorder recorder;
    RECT r{0, 0, 150, 30};
    DrawText(dc_, u"&Save && exit", -1, &r, DT_SINGLELINE);
    ASSERT_EQ(recorder.Records().size(), 1u);
    EXPECT_EQ(recorder.Records()[0].text, u"Save & exit");
  }
  {
    platform::TextRecorder recorder;
    // Placed lower than the first text, so that its letters don't disturb the pixels read for the
    // underline below.
    RECT r{0, 30, 150, 60};
    DrawText(dc_, u"&Save", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(recorder.Records()[0].text, u"&Save");
  }
  // The underline sits below the baseline of the first character only.
  TEXTMETRICW tm{};
  GetTextMetrics(dc_, &tm);
  // The first text has its top at 0, so the ascent is also the row where the baseline ends. The
  // letters S and a don't reach below it, which leaves the underline as the ink to be found there.
  const int underline_y = tm.tmAscent + 1;
  const int s_width = Extent(u"S").cx;
  int under_s = 0;
  for (int x = 0; x < s_width; ++x) under_s += GetPixel(dc_, x, underline_y) == kInk;
  EXPECT_EQ(under_s, s_width);
  EXPECT_NE(GetPixel(dc_, s_width + 2, underline_y), kInk);
}

TEST_F(TextCanvas, WordBreakAndLineFeedsMakeLines) {
  Use(u"Tahoma", 16);
  platform::TextRecorder recorder;
  const int word = std::max(Extent(u"alpha").cx, Extent(u"gamma").cx);
  ASSERT_LT(Extent(u"alpha beta").cx, 2 * word);
  // Wide enough for the longer word with 4 pixels to spare, but not for "alpha beta", so the first
  // break comes from wrapping and the second from the line feed.
  RECT r{0, 0, word + 4, 80};
  const int height = DrawText(dc_, u"alpha beta\ngamma", -1, &r, DT_WORDBREAK | DT_CENTER);
  // A copy, so the box of "beta" can still be compared after the recorder is cleared.
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, u"alpha");
  EXPECT_EQ(records[1].text, u"beta");
  EXPECT_EQ(records[2].text, u"gamma");
  EXPECT_EQ(records[1].box.top, 16);
  EXPECT_EQ(records[2].box.top, 32);
  EXPECT_EQ(height, 48);
  // A word wider than the rectangle is broken inside.
  recorder.Clear();
  // Exactly three letters wide: "gam" fills the first line and "ma" goes to the second.
  RECT narrow{0, 0, Extent(u"gam").cx, 80};
  DrawText(dc_, u"gamma", -1, &narrow, DT_WORDBREAK);
  ASSERT_EQ(recorder.Records().size(), 2u);
  EXPECT_EQ(recorder.Records()[0].text, u"gam");
  // Centred, each line by its own width.
  EXPECT_EQ(records[1].box.left, (word + 4 - Extent(u"beta").cx) / 2);
}

TEST_F(TextCanvas, EndEllipsisCutsALineThatDoesNotFit) {
  Use(u"Tahoma", 16);
  platform::TextRecorder recorder;
  // Measured with the dots included, so "Conference" plus "..." just fits and a cut any earlier
  // would be too short.
  const int width = Extent(u"Conference...").cx;
  RECT r{0, 0, width, 20};
  DrawText(dc_, u"Conference group one", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  ASSERT_EQ(recorder.Records().size(), 1u);
  const std::u16string shown = recorder.Records()[0].text;
  EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
  EXPECT_LE(Extent(shown.c_str()).cx, width);
  EXPECT_EQ(shown.substr(0, 10), u"Conference");
  recorder.Clear();
  // Wider than the canvas on purpose or not, it is the rectangle that decides whether the text is
  // shortened.
  RECT wide{0, 0, 400, 20};
  DrawText(dc_, u"Short", -1, &wide, DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(recorder.Records()[0].text, u"Short");
}

TEST_F(TextCanvas, OpaqueModeFillsTheTextCellWithTheBackground) {
  Use(u"Tahoma", 16);
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, RGB(200, 0, 0));
  RECT r{0, 0, 100, 16};
  DrawText(dc_, u"ab", -1, &r, DT_SINGLELINE);
  const SIZE size = Extent(u"ab");
  int filled = 0;
  // The top row of the cell is read because these letters leave it free of ink, so each column
  // should show the background colour.
  for (int x = 0; x < size.cx; ++x) filled += GetPixel(dc_, x, 0) == RGB(200, 0, 0);
  EXPECT_EQ(filled, size.cx);
  // The rectangle is 100 wide, yet the pixel just past the text stays paper: the fill follows the
  // text's cell, not the rectangle.
  EXPECT_EQ(GetPixel(dc_, size.cx + 1, 0), kPaper);
}

TEST_F(TextCanvas, ExtTextOutAlignsToTheGivenPoint) {
  Use(u"Tahoma", 16);
  platform::TextRecorder recorder;
  // From here the point given is the right end of the text on its baseline, so the box ends at x
  // 100 and starts one ascent above y 40.
  SetTextAlign(dc_, TA_RIGHT | TA_BASELINE);
  ExtTextOut(dc_, 100, 40, 0, nullptr, u"42", 2, nullptr);
  TEXTMETRICW tm{};
  GetTextMetrics(dc_, &tm);
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].box.right, 100);
  EXPECT_EQ(records[0].box.top, 40 - tm.tmAscent);
  int fit = 0;
  SIZE size{};
  int dx[3] = {};
  // The limit is exactly the width of "ab", so two characters fit. The array holds running widths,
  // and its last entry equals the size, which covers the whole string and not just the part that
  // fits.
  ASSERT_TRUE(GetTextExtentExPointW(dc_, u"abc", 3, Extent(u"ab").cx, &fit, dx, &size));
  EXPECT_EQ(fit, 2);
  EXPECT_EQ(dx[2], size.cx);
  EXPECT_EQ(size.cx, Extent(u"abc").cx);
}

TEST(Fonts, MissingFontFileFailsAtCreation) {
  const std::string saved = platform::FontRoot();
  const auto empty = std::filesystem::temp_directory_path() / "gdi_no_fonts";
  std::filesystem::create_directories(empty);
  platform::SetFontRoot(empty.string());
  // Cleared first so that an error left by an earlier call can't pass for this one.
  SetLastError(0);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  // Read at once, before another call can replace it. The font root is shared by the process, so
  // it is restored before anything is checked.
  const DWORD error = GetLastError();
  platform::SetFontRoot(saved);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  // The same request succeeds once the root is back, so the failure was not remembered.
  font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  EXPECT_NE(font, nullptr);
  DeleteObject(font);
}

// The lower-case "tahoma" must find its entry too, and a face the table doesn't know falls back to
// the regular sans file instead of failing.
TEST(Fonts, FaceTableMapsTheNamesTheCodeUses) {
  EXPECT_EQ(platform::FontFilesForFace(u"\uad74\ub9bc").regular, "nanum/NanumGothic.ttf");
  EXPECT_EQ(platform::FontFilesForFace(u"\uad74\ub9bc\uccb4").regular, "nanum/NanumGothicCoding.ttf");
  EXPECT_EQ(platform::FontFilesForFace(u"tahoma").bold, "dejavu/DejaVuSans-Bold.ttf");
  EXPECT_EQ(platform::FontFilesForFace(u"SYSTEM").regular, "dejavu/DejaVuSans.ttf");
  EXPECT_EQ(platform::FontFilesForFace(u"Unknown Face").regular, "dejavu/DejaVuSans.ttf");
}

}  // namespace
