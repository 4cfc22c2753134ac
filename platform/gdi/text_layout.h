// Lays out a text in a rectangle as DrawText does: lines, word wrap, prefix
// marks, alignment. Pure arithmetic over a measuring function, so it is tested
// without fonts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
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

// format is a set of DT_ flags; rect the layout rectangle.
TextLayout LayOutText(std::u16string_view text, const RECT& rect, UINT format, int line_height,
                      const MeasureFunction& measure);

}  // namespace platform
