// Lays out a text in a rectangle as DrawText does: lines, word wrap, prefix
// marks, alignment. Pure arithmetic over a measuring function, so it is tested
// without fonts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace platform {

struct LaidOutLine {
  std::u16string text;  // as drawn: prefix marks removed, tabs expanded
  int underline = -1;   // index in text of the character a prefix mark underlines
  int x = 0;            // left of the line
  int y = 0;            // top of the line
  int width = 0;
};

struct TextLayout {
  std::vector<LaidOutLine> lines;
  int line_height = 0;
  int width = 0;         // the widest line
  int height = 0;        // line_height * number of lines
  int result = 0;        // what DrawText returns
};

using MeasureFunction = std::function<int(std::u16string_view)>;

// Splits one line of text (no line ends) into pieces no wider than max_width,
// breaking after blanks, or inside a word that alone is wider, as DT_WORDBREAK does.
// Each piece is [first, second) of text; the blanks at a break belong to no piece.
// An empty text gives one empty piece.
std::vector<std::pair<size_t, size_t>> WrapLine(std::u16string_view text, int max_width,
                                                const MeasureFunction& measure);

// format is a set of DT_ flags; rect the layout rectangle.
TextLayout LayOutText(std::u16string_view text, const RECT& rect, UINT format, int line_height,
                      const MeasureFunction& measure);

}  // namespace platform
