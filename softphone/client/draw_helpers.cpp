// Cell and centred-line text drawing over the drawing layer's DrawText.
#include "softphone/client/draw_helpers.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wide_string.h"
#include "platform/gdi/gdi.h"
#include "softphone/client/service_helpers.h"

const COLORREF kRainbowColours[kRainbowColourCount] = {
    0xB1A6F7, 0xECA4F9, 0xF9A4DF, 0xFAA3B4, 0xFBB4A2, 0xFCE0A0, 0xA8F4B9, 0xA8F4DC,
    0xF2AA0A, 0xF2B414, 0xB4AA1E, 0xF2B428, 0xB4AA32, 0xF2B43C, 0xB4AA46};

namespace {

constexpr int kCenteredLineStep = 23;  // pixels from one centred line to the next, whatever the font

int TextLength(const WCHAR* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void DrawCell(HDC hdc, const WCHAR* ch, int x, int y, int w, int h, UINT align) {
  RECT cell{x, y, x + w, y + h};
  DrawTextW(hdc, ch, 1, &cell, align | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_TOP);
}

}  // namespace

void DrawTextCells(HDC hdc, const WCHAR* text, const RECT* rect, BOOL rainbow, BOOL topDown,
                   int startLine) {
  if (hdc == nullptr || text == nullptr || rect == nullptr) return;
  SIZE cell{};
  if (!GetTextExtentPoint32W(hdc, u"0", 1, &cell) || cell.cx <= 0 || cell.cy <= 0) return;
  const int w = cell.cx;
  const int h = cell.cy;
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  const int per = width / w;
  if (per <= 0) return;  // not even one cell fits; the division below needs a count
  int n = TextLength(text);
  if (n == 0) return;
  int colour_index = 0;
  auto next_colour = [&]() {
    if (rainbow) {
      SetTextColor(hdc, kRainbowColours[colour_index]);
      colour_index = (colour_index + 1) % kRainbowColourCount;
    } else {
      SetTextColor(hdc, kCellTextColour);
    }
  };
  if (topDown) {
    for (int i = 0; i * per < n; ++i) {
      const int top = rect->top + h * (startLine + i);
      for (int k = 0; k < per && i * per + k < n; ++k) {
        next_colour();
        DrawCell(hdc, text + i * per + k, rect->left + k * w, top, w, h, DT_LEFT);
      }
    }
    return;
  }
  const int lines = (n + per - 1) / per;
  if (lines * h > height + 2) n = std::min(n, ((height + 2) / h) * per);
  if (n == 0) return;
  // Lines from the end of the shown text backwards; drawing order stays the
  // text's order so that the colours run from the first character shown.
  const int shown_lines = (n + per - 1) / per;
  const int first_line_count = n - (shown_lines - 1) * per;
  int index = 0;
  for (int line = 0; line < shown_lines; ++line) {
    const int count = line == 0 ? first_line_count : per;
    const int from_bottom = shown_lines - 1 - line;
    const int top = rect->bottom - h - from_bottom * (h - 2);
    for (int k = 0; k < count; ++k, ++index) {
      next_colour();
      const int x = rect->right - (count - k) * w;
      DrawCell(hdc, text + index, x, top, w, h, DT_RIGHT);
    }
  }
}

namespace {

// The pieces of text[start, end) that fit width: broken after the last blank that
// fits, or inside a word wider than width alone; the blanks at a break are left
// out. An empty line is one empty piece.
void WrapPiece(HDC hdc, const WCHAR* text, int start, int end, int width, std::vector<std::pair<int, int>>* pieces) {
  if (start >= end) {
    pieces->emplace_back(start, start);
    return;
  }
  while (start < end) {
    int fit = 0;
    SIZE size{};
    GetTextExtentExPointW(hdc, text + start, end - start, width, &fit, nullptr, &size);
    int stop = start + std::max(fit, 1);
    if (stop < end && text[stop] != u' ') {
      int blank = stop;
      while (blank > start && text[blank - 1] != u' ') --blank;
      if (blank > start) stop = blank;
    }
    int shown = stop;
    while (shown > start && text[shown - 1] == u' ') --shown;
    pieces->emplace_back(start, shown);
    start = stop;
    while (start < end && text[start] == u' ') ++start;
  }
}

}  // namespace

BOOL DrawCenteredLines(HDC hdc, const WCHAR* text, const RECT* rect) {
  if (hdc == nullptr || text == nullptr || rect == nullptr || text[0] == 0) return 0;
  SIZE cell{};
  GetTextExtentPoint32W(hdc, u"0", 1, &cell);
  const int h = cell.cy;
  RECT area{rect->left + 2, rect->top, rect->right - 2, rect->bottom};
  int breaks[256];
  const int paragraphs = FindLineBreaks(text, breaks);
  if (paragraphs <= 0) return 0;
  const int length = TextLength(text);
  std::vector<std::pair<int, int>> lines;
  for (int i = 0, start = 0; i < paragraphs; ++i) {
    const int end = i < paragraphs - 1 ? breaks[i] : length;
    WrapPiece(hdc, text, start, end, std::max<int>(area.right - area.left, 1), &lines);
    start = end + 1;
  }
  const int count = static_cast<int>(lines.size());
  const int height = area.bottom - area.top;
  // Lines close up to the font's height where the usual step would leave some out.
  int step = kCenteredLineStep;
  if (count > 1 && h > 0 && h < step && (count - 1) * step + h > height) {
    step = std::max(h, std::min(step, (height - h) / (count - 1)));
  }
  // Centred as the handset centres it, moved up where that would push the last
  // line below the rectangle.
  const int block = (count - 1) * step + h;
  int top = std::max<int>(area.top, std::min<int>(area.top + height / 2 - (h / 2) * count, area.bottom - block));
  for (int i = 0; i < count; ++i) {
    const bool last_shown = i + 1 < count && top + step + h > area.bottom;
    const auto [start, end] = lines[static_cast<size_t>(i)];
    RECT line{area.left, top, area.right, top + step};
    std::u16string piece(text + start, text + end);
    // Lines that follow below the rectangle are left out: the last one shown says so.
    if (last_shown) piece += u"...";
    if (!piece.empty()) {
      DrawTextW(hdc, piece.c_str(), static_cast<int>(piece.size()), &line,
                DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_TOP | DT_END_ELLIPSIS);
    }
    if (last_shown) break;
    top += step;
  }
  return 1;
}
