// DrawText's layout rules.
#include "platform/gdi/text_layout.h"

#include <algorithm>

#include "platform/gdi/gdi_types.h"

namespace platform {

namespace {

// Turns a string into measured, positioned lines for a rectangle without drawing anything.
// LayOutText splits the text at line ends, passes each line through StripPrefixes and, as the
// flags ask, ExpandTabs and WrapLine, then shortens, aligns and stacks the results. Prefix marks
// go before any measuring, so widths count just the characters that will be drawn. Vertical
// cutting comes before the final loop because that loop needs to know which line must end in dots.
struct Paragraph {
  std::u16string text;
  int underline = -1;
};

// Removes prefix marks: "&x" underlines x, "&&" is one '&', a last lone '&' goes.
Paragraph StripPrefixes(std::u16string_view in, UINT format) {
  Paragraph p;
  if (format & DT_NOPREFIX) {
    p.text.assign(in);
    return p;
  }
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'&') {
      p.text.push_back(in[i]);
      continue;
    }
    if (i + 1 >= in.size()) break;
    if (in[i + 1] == u'&') {
      p.text.push_back(u'&');
      ++i;
      continue;
    }
    // The marked character is pushed on the next round, so the current size is its index: "a&bc"
    // gives "abc" with underline 1. With several marks the last one wins.
    if (!(format & DT_HIDEPREFIX)) p.underline = static_cast<int>(p.text.size());
  }
  return p;
}

// Fills with blanks to the next multiple of 8, counted in UTF-16 units and not in measured width.
// A tab gives at least one blank: after "ab" it adds six, at column 8 it adds eight.
std::u16string ExpandTabs(std::u16string_view in) {
  std::u16string out;
  for (char16_t c : in) {
    if (c == u'\t') {
      do out.push_back(u' ');
      while (out.size() % 8 != 0);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> WrapLine(std::u16string_view text, int max_width,
                                                const MeasureFunction& measure) {
  std::vector<std::pair<size_t, size_t>> pieces;
  size_t start = 0;
  const size_t n = text.size();
  if (n == 0) {
    pieces.push_back({0, 0});
    return pieces;
  }
  while (start < n) {
    // The longest prefix that fits. Blanks at a line's end hang past the edge:
    // they never push the word before them onto the next line.
    size_t end = start;
    size_t last_break = std::string::npos;
    while (end < n) {
      const size_t next = end + 1;
      if (text[end] == u' ') {
        last_break = next;
      } else if (measure(text.substr(start, next - start)) > max_width && end > start) {
        // The test for end > start lets every piece take at least one unit, however narrow
        // max_width is; without it the outer loop would never advance.
        break;
      }
      end = next;
    }
    // Goes back to the last blank only if text remains. With width 5 and one unit per character,
    // "abc defg" stops at 5, returns to 4 and yields {0, 3}; the next piece starts at 4.
    if (end < n && last_break != std::string::npos && last_break > start) end = last_break;
    size_t shown_end = end;
    while (shown_end > start && text[shown_end - 1] == u' ') --shown_end;
    pieces.push_back({start, shown_end});
    start = end;
    while (start < n && text[start] == u' ') ++start;
  }
  return pieces;
}

TextLayout LayOutText(std::u16string_view text, const RECT& rect, UINT format, int line_height,
                      const MeasureFunction& measure) {
  TextLayout layout;
  layout.line_height = line_height;

  std::vector<std::u16string_view> raw;
  // The views in raw may point into this string, so it must outlive them and stay unchanged once
  // pushed.
  std::u16string single;
  if (format & DT_SINGLELINE) {
    for (char16_t c : text) {
      if (c != u'\r' && c != u'\n') single.push_back(c);
    }
    raw.push_back(single);
  } else {
    size_t begin = 0;
    // Runs one step past the end so that the text after the last line end is kept, even when
    // empty: "a\r\n" gives "a" and "".
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size()) {
        raw.push_back(text.substr(begin));
        break;
      }
      if (text[i] == u'\r' || text[i] == u'\n') {
        raw.push_back(text.substr(begin, i - begin));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        begin = i + 1;
      }
    }
  }

  const int rect_width = rect.right - rect.left;
  for (std::u16string_view r : raw) {
    Paragraph p = StripPrefixes(r, format);
    if (format & DT_EXPANDTABS) p.text = ExpandTabs(p.text);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      for (const auto& [start, end] : WrapLine(p.text, std::max(rect_width, 1), measure)) {
        LaidOutLine line;
        line.text = p.text.substr(start, end - start);
        // The underline index is rebased to the piece that holds it; the other pieces keep -1.
        if (p.underline >= static_cast<int>(start) && p.underline < static_cast<int>(end))
          line.underline = p.underline - static_cast<int>(start);
        layout.lines.push_back(std::move(line));
      }
    } else {
      LaidOutLine line;
      line.text = std::move(p.text);
      line.underline = p.underline;
      layout.lines.push_back(std::move(line));
    }
  }

  const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  // Wrapped lines below the rectangle's bottom are left out; the last line that
  // fits then ends in "..." as the sign that text follows.
  size_t cut_line = layout.lines.size();
  if (ellipsis && (format & DT_WORDBREAK) && !(format & (DT_SINGLELINE | DT_CALCRECT)) && line_height > 0) {
    // At least one line stays, even in a rectangle lower than a line. With height 50 and line
    // height 16, three lines fit and index 2 becomes cut_line.
    const size_t fitting = static_cast<size_t>(std::max(1, (rect.bottom - rect.top) / line_height));
    if (layout.lines.size() > fitting) {
      layout.lines.resize(fitting);
      cut_line = fitting - 1;
    }
  }
  layout.height = line_height * static_cast<int>(layout.lines.size());
  int top = rect.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      top = rect.top + (rect.bottom - rect.top - line_height) / 2;
    } else if (format & DT_BOTTOM) {
      top = rect.bottom - line_height;
    }
  }
  int y = top;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    LaidOutLine& line = layout.lines[i];
    line.width = measure(line.text);
    if (ellipsis && (line.width > rect_width || i == cut_line)) {
      // The line is cut at its end so that it and "..." fit; where not even "..."
      // fits, nothing is drawn rather than a part of a character.
      std::u16string cut = line.text;
      while (!cut.empty() && measure(cut + u"...") > rect_width) cut.pop_back();
      // Removing single units can split a surrogate pair, so a high half left at the end goes too.
      if (!cut.empty() && cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();
      while (!cut.empty() && cut.back() == u' ') cut.pop_back();
      if (line.underline >= static_cast<int>(cut.size())) line.underline = -1;
      line.text = measure(cut + u"...") <= rect_width ? cut + u"..." : std::u16string();
      line.width = measure(line.text);
    }
    layout.width = std::max(layout.width, line.width);
    if (format & DT_CENTER) {
      line.x = rect.left + (rect_width - line.width) / 2;
    } else if (format & DT_RIGHT) {
      line.x = rect.right - line.width;
    } else {
      line.x = rect.left;
    }
    line.y = y;
    y += line_height;
  }
  const bool offset_result = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM));
  // For these alignments the result runs from the rectangle's top to the text's bottom: height 40
  // and line height 16 give 12 + 16 = 28 when centred.
  layout.result = offset_result ? (top - rect.top) + layout.height : layout.height;
  return layout;
}

}  // namespace platform
