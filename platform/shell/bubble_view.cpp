// The notification bubble as a person sees it: a box above the windows, just over
// the shell's bar, with the bubble's title in bold, its HTML body's text laid out
// (text runs, <b>, <font color>, <br>, <p align>, entities; other tags ignored) and
// its <input type=button name='cmd:N' value='...'> buttons in a row at the bottom.
#include "platform/shell/bubble_view.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_surface.h"
#include "platform/shell/shell_state.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace platform::shell {
namespace {

// Turns the newest notification that is not icon-only into a laid-out box, paints it on the screen
// and routes taps to its buttons. BodyParser splits the HTML into words, breaks and buttons,
// FlowLines wraps the words into lines, and LayOut moves text and buttons to screen positions. No
// layout is kept between calls: the queries, TapBubble and RefreshBubble each work out a fresh one
// from Notifications, and an empty box means that no bubble shows. RefreshBubble does the drawing,
// under g_draw_lock.
constexpr int kMargin = 4;         // between the screen's sides and the box
constexpr int kPadding = 4;        // inside the box's frame
constexpr int kLineHeight = 14;
constexpr int kButtonHeight = 20;
constexpr int kButtonGap = 4;
constexpr int kFontHeight = -12;
constexpr int kBoxBottom = kScreenHeight - kTrayBarHeight - 2;
// Margin and padding come off both sides, which leaves kScreenWidth - 16. FlowLines wraps at this
// width and Draw clips at the same right edge, so the two must change together.
constexpr int kTextWidth = kScreenWidth - 2 * kMargin - 2 * kPadding;
constexpr COLORREF kDefaultBackground = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(0, 0, 0);
const char16_t kFace[] = u"\uad74\ub9bc";

enum class Align { kLeft, kCenter, kRight };

struct Word {
  std::u16string text;  // with the space that follows it, if any
  bool bold = false;
  COLORREF colour = 0;
};

// A piece of the body: a word, or a line break that also sets the next line's
// alignment.
struct Piece {
  bool is_break = false;
  Align align = Align::kLeft;
  Word word;
};

struct Button {
  int command = 0;
  std::u16string caption;
};

struct Body {
  COLORREF background = kDefaultBackground;
  std::vector<Piece> pieces;
  std::vector<Button> buttons;
};

struct PlacedText {
  int x = 0;
  int y = 0;
  Word word;
};

// Positions are screen coordinates once LayOut returns. button_rects[i] belongs to buttons[i], so
// the two vectors must grow in step. The sink, clsid and id name the notification that a button
// press goes to.
struct Layout {
  RECT box{0, 0, 0, 0};
  COLORREF background = kDefaultBackground;
  std::vector<PlacedText> texts;
  std::vector<RECT> button_rects;
  std::vector<Button> buttons;
  HWND sink = nullptr;
  CLSID clsid{};
  DWORD id = 0;
};

// Changes ASCII letters only and keeps the length, so an index found in lowered text also fits the
// original; Attribute relies on this.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string LowerText(std::u16string text) {
  for (char16_t& c : text) c = Lower(c);
  return text;
}

bool Space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The value of attribute `name` in a tag's text (quoted or not); empty when absent.
std::u16string Attribute(const std::u16string& tag, const std::u16string& name) {
  const std::u16string lower = LowerText(tag);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::u16string::npos) {
    // A match counts only after white space, so a search for "color" skips the tail of "bgcolor".
    // The name passed in must be lower case.
    const bool starts = at > 0 && Space(lower[at - 1]);
    size_t value = at + name.size();
    while (value < lower.size() && Space(lower[value])) ++value;
    if (!starts || value >= lower.size() || lower[value] != u'=') {
      at += name.size();
      continue;
    }
    ++value;
    while (value < lower.size() && Space(lower[value])) ++value;
    if (value < tag.size() && (tag[value] == u'\'' || tag[value] == u'"')) {
      const char16_t quote = tag[value];
      const size_t end = tag.find(quote, value + 1);
      return tag.substr(value + 1, end == std::u16string::npos ? std::u16string::npos
                                                                : end - value - 1);
    }
    size_t end = value;
    while (end < tag.size() && !Space(tag[end])) ++end;
    return tag.substr(value, end - value);
  }
  return {};
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = Lower(c);
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// "#RRGGBB"; fallback for anything else.
COLORREF ParseColour(const std::u16string& text, COLORREF fallback) {
  if (text.size() != 7 || text[0] != u'#') return fallback;
  int value[6];
  for (int i = 0; i < 6; ++i) {
    value[i] = HexDigit(text[static_cast<size_t>(i) + 1]);
    if (value[i] < 0) return fallback;
  }
  // Two hex digits make one channel: "#FF8000" gives 15 * 16 + 15 = 255 red, 8 * 16 + 0 = 128
  // green and 0 blue.
  return RGB(value[0] * 16 + value[1], value[2] * 16 + value[3], value[4] * 16 + value[5]);
}

// Walks the HTML once, carrying the open word, the bold depth, a stack of font colours and the
// alignment. It holds only a reference to the HTML, which must outlive it, and Parse moves the
// result out, so a parser serves one call.
class BodyParser {
 public:
  explicit BodyParser(const std::u16string& html) : html_(html) {}

  Body Parse() {
    size_t at = 0;
    while (at < html_.size()) {
      if (html_[at] == u'<') {
        const size_t end = html_.find(u'>', at);
        if (end == std::u16string::npos) break;
        Tag(html_.substr(at + 1, end - at - 1));
        at = end + 1;
      } else if (html_[at] == u'&') {
        const size_t end = html_.find(u';', at);
        // Names of up to five characters count as entities: in "&nbsp;" the semicolon is 5 places
        // on. With the semicolon farther off, or none, the ampersand is plain text; a short name
        // unknown to Entity adds nothing.
        if (end != std::u16string::npos && end - at <= 6) {
          Entity(LowerText(html_.substr(at + 1, end - at - 1)));
          at = end + 1;
        } else {
          Char(u'&', false);
          ++at;
        }
      } else {
        Char(html_[at], Space(html_[at]));
        ++at;
      }
    }
    EndWord();
    return std::move(body_);
  }

 private:
  void Tag(const std::u16string& tag) {
    size_t name_end = 0;
    while (name_end < tag.size() && !Space(tag[name_end])) ++name_end;
    const std::u16string name = LowerText(tag.substr(0, name_end));
    if (name == u"b") {
      // The open word is closed before the state changes, because EndWord stamps it with the bold
      // and colour in force at that moment.
      EndWord();
      ++bold_;
    } else if (name == u"/b") {
      EndWord();
      if (bold_ > 0) --bold_;
    } else if (name == u"font") {
      EndWord();
      // A font tag without a usable colour pushes the current one again, so that its closing tag
      // pops its own entry and not an outer one.
      colours_.push_back(ParseColour(Attribute(tag, u"color"), Colour()));
    } else if (name == u"/font") {
      EndWord();
      if (!colours_.empty()) colours_.pop_back();
    } else if (name == u"br") {
      Break(align_);
    } else if (name == u"p") {
      const std::u16string align = LowerText(Attribute(tag, u"align"));
      align_ = align == u"center" ? Align::kCenter : align == u"right" ? Align::kRight : Align::kLeft;
      Paragraph();
    } else if (name == u"/p") {
      align_ = Align::kLeft;
      Paragraph();
    } else if (name == u"body") {
      body_.background = ParseColour(Attribute(tag, u"bgcolor"), kDefaultBackground);
    } else if (name == u"input" && LowerText(Attribute(tag, u"type")) == u"button") {
      const std::u16string command = Attribute(tag, u"name");
      const std::vector<int> numbers = NotificationButtons(u"name='" + command + u"'");
      if (numbers.size() == 1) body_.buttons.push_back({numbers[0], Attribute(tag, u"value")});
    }
  }

  void Entity(const std::u16string& name) {
    // Not collapsible, so it does not end the word: "a&nbsp;b" stays one word and cannot be
    // wrapped in the middle.
    if (name == u"nbsp") Char(u' ', false);
    else if (name == u"amp") Char(u'&', false);
    else if (name == u"lt") Char(u'<', false);
    else if (name == u"gt") Char(u'>', false);
    else if (name == u"quot") Char(u'"', false);
  }

  // White space collapses to one space, none at a line's start; a word ends after
  // its space.
  void Char(char16_t c, bool collapsible) {
    if (!collapsible) {
      word_.text.push_back(c);
      return;
    }
    // After "<b>hi</b>" no word is open and the last piece ends in a letter, so a following space
    // becomes a piece of its own. Calling back() on the text is valid because EndWord stores no
    // empty words.
    if (word_.text.empty() &&
        (LineEmpty() || body_.pieces.back().word.text.back() == u' ')) {
      return;
    }
    word_.text.push_back(u' ');
    EndWord();
  }

  bool LineEmpty() const {
    return body_.pieces.empty() || body_.pieces.back().is_break;
  }

  void EndWord() {
    if (word_.text.empty()) return;
    word_.bold = bold_ > 0;
    word_.colour = Colour();
    body_.pieces.push_back(Piece{.is_break = false, .align = align_, .word = word_});
    word_.text.clear();
  }

  void Break(Align next) {
    EndWord();
    body_.pieces.push_back(Piece{.is_break = true, .align = next, .word = {}});
  }

  // A paragraph starts on a line of its own.
  void Paragraph() {
    EndWord();
    // On a line that is still empty only the alignment changes, so "</p><p align=center>" after a
    // word yields one break, not two.
    if (LineEmpty() && !body_.pieces.empty()) {
      body_.pieces.back().align = align_;
      return;
    }
    if (!body_.pieces.empty()) Break(align_);
  }

  COLORREF Colour() const { return colours_.empty() ? RGB(0, 0, 0) : colours_.back(); }

  const std::u16string& html_;
  Body body_;
  Word word_;
  int bold_ = 0;
  std::vector<COLORREF> colours_;
  Align align_ = Align::kLeft;
};

HFONT MakeFont(bool bold) {
  return CreateFontW(kFontHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, 0, 0, 0, 0, kFace);
}

int Width(HDC dc, HFONT regular, HFONT bold, const Word& word) {
  SelectObject(dc, word.bold ? bold : regular);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, word.text.c_str(), static_cast<int>(word.text.size()), &size);
  return size.cx;
}

// Places the words in lines of the text width; y counts from the text's top.
void FlowLines(HDC dc, HFONT regular, HFONT bold, const std::vector<Piece>& pieces, int top,
               std::vector<PlacedText>* placed, int* bottom) {
  std::vector<PlacedText> line;
  int line_width = 0;
  int y = top;
  Align align = Align::kLeft;
  auto finish = [&] {
    const int shift = align == Align::kCenter  ? (kTextWidth - line_width) / 2
                      : align == Align::kRight ? kTextWidth - line_width
                                               : 0;
    for (PlacedText& text : line) {
      text.x += std::max(0, shift);
      placed->push_back(text);
    }
    line.clear();
    line_width = 0;
    y += kLineHeight;
  };
  bool started = false;
  for (const Piece& piece : pieces) {
    if (piece.is_break) {
      // A break also closes an empty line, so "a<br><br>b" takes three lines; a break before
      // everything else adds none.
      if (started) finish();
      started = true;
      align = piece.align;
      continue;
    }
    started = true;
    if (line.empty()) align = piece.align;
    const int width = Width(dc, regular, bold, piece.word);
    // Words are not split: one that does not fit starts a new line, and one wider than a whole
    // line stands alone and is clipped in Draw.
    if (!line.empty() && line_width + width > kTextWidth) finish();
    if (line.empty() && piece.word.text == u" ") continue;
    line.push_back(PlacedText{line_width, y, piece.word});
    line_width += width;
  }
  if (!line.empty()) finish();
  *bottom = y;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The newest bubble shown as a bubble (not only as an icon), laid out.
Layout LayOut() {
  Layout layout;
  const std::vector<NotificationState> shown = Notifications();
  auto newest = std::find_if(shown.rbegin(), shown.rend(), [](const NotificationState& n) {
    return n.priority != SHNP_ICONIC;
  });
  if (newest == shown.rend()) return layout;
  const Body body = BodyParser(newest->html).Parse();
  layout.background = body.background;
  layout.buttons = body.buttons;
  layout.sink = newest->sink;
  layout.clsid = newest->clsid;
  layout.id = newest->id;

  HDC dc = CreateCompatibleDC(nullptr);
  HFONT regular = MakeFont(false);
  HFONT bold = MakeFont(true);
  HGDIOBJ old = SelectObject(dc, regular);
  std::vector<Piece> pieces;
  if (!newest->title.empty()) {
    // The whole title is a single word to FlowLines, so it is not wrapped at its spaces.
    pieces.push_back(Piece{.is_break = false, .align = Align::kLeft,
                           .word = Word{newest->title, true, RGB(0, 0, 0)}});
    pieces.push_back(Piece{.is_break = true, .align = Align::kLeft, .word = {}});
  }
  pieces.insert(pieces.end(), body.pieces.begin(), body.pieces.end());
  int text_bottom = 0;
  FlowLines(dc, regular, bold, pieces, 0, &layout.texts, &text_bottom);
  std::vector<int> widths;
  int row_width = 0;
  for (const Button& button : body.buttons) {
    SelectObject(dc, regular);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, button.caption.c_str(), static_cast<int>(button.caption.size()),
                          &size);
    widths.push_back(size.cx + 2 * kPadding);
    // Gaps lie only between buttons: captions 30 and 20 wide give buttons of 38 and 28 and a row
    // of 38 + 4 + 28 = 70.
    row_width += widths.back() + (widths.size() > 1 ? kButtonGap : 0);
  }
  // A font must not be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(regular);
  DeleteObject(bold);
  DeleteDC(dc);

  const int buttons_height = body.buttons.empty() ? 0 : kButtonGap + kButtonHeight;
  // The last 2 is the frame's top and bottom line. A title, one body line and a button row give 8
  // + 28 + 24 + 2 = 62. The limit keeps the box's top from going above the screen.
  const int height = std::min(kBoxBottom, 2 * kPadding + text_bottom + buttons_height + 2);
  layout.box = RECT{kMargin, kBoxBottom - height, kScreenWidth - kMargin, kBoxBottom};
  const int text_left = layout.box.left + kPadding;
  const int text_top = layout.box.top + kPadding + 1;
  for (PlacedText& text : layout.texts) {
    text.x += text_left;
    text.y += text_top;
  }
  // The buttons' row at the box's bottom, right-aligned.
  int x = layout.box.right - kPadding - row_width;
  const int y = layout.box.bottom - kPadding - 1 - kButtonHeight;
  for (int width : widths) {
    layout.button_rects.push_back(RECT{x, y, x + width, y + kButtonHeight});
    x += width + kButtonGap;
  }
  return layout;
}

void Draw(const Layout& layout) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return;
  HBRUSH background = CreateSolidBrush(layout.background);
  HBRUSH frame = CreateSolidBrush(kFrame);
  // The whole box is filled with the frame's colour, then all but a one-pixel rim with the
  // background.
  FillRect(screen, &layout.box, frame);
  const RECT inner{layout.box.left + 1, layout.box.top + 1, layout.box.right - 1,
                   layout.box.bottom - 1};
  FillRect(screen, &inner, background);
  DeleteObject(background);
  DeleteObject(frame);
  HFONT regular = MakeFont(false);
  HFONT bold = MakeFont(true);
  HGDIOBJ old = SelectObject(screen, regular);
  SetBkMode(screen, TRANSPARENT);
  for (const PlacedText& text : layout.texts) {
    SelectObject(screen, text.word.bold ? bold : regular);
    SetTextColor(screen, text.word.colour);
    RECT clip{text.x, text.y, inner.right - kPadding + 1, text.y + kLineHeight};
    ExtTextOutW(screen, text.x, text.y, ETO_CLIPPED, &clip, text.word.text.c_str(),
                static_cast<UINT>(text.word.text.size()), nullptr);
  }
  SelectObject(screen, regular);
  SetTextColor(screen, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    RECT face = layout.button_rects[i];
    FillRect(screen, &face, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(screen, &face, EDGE_RAISED, BF_RECT);
    RECT text = layout.button_rects[i];
    DrawTextW(screen, layout.buttons[i].caption.c_str(),
              static_cast<int>(layout.buttons[i].caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(screen, old);
  DeleteObject(regular);
  DeleteObject(bold);
  ReleaseDC(nullptr, screen);
}

// Serialises drawing and the overlay's changes; taken before the drawing layer's
// lock, never under the state lock.
std::mutex g_draw_lock;

}  // namespace

RECT BubbleArea() { return LayOut().box; }

std::optional<RECT> BubbleButtonRect(int command) {
  const Layout layout = LayOut();
  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    if (layout.buttons[i].command == command) return layout.button_rects[i];
  }
  return std::nullopt;
}

// Returns true for a tap anywhere in the box, even beside the buttons; reached is set only when
// PressNotificationButton reports success. One layout serves both the hit test and the press, so
// the command belongs to the bubble that was tested.
bool TapBubble(POINT screen_point, HWND* reached) {
  *reached = nullptr;
  const Layout layout = LayOut();
  if (Empty(layout.box) || !Inside(layout.box, screen_point)) return false;
  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    if (!Inside(layout.button_rects[i], screen_point)) continue;
    if (PressNotificationButton(layout.clsid, layout.id, layout.buttons[i].command)) *reached = layout.sink;
    break;
  }
  return true;
}

void RefreshBubble() {
  std::lock_guard<std::mutex> guard(g_draw_lock);
  // Worked out under the lock, so that of two refreshes at once the later one cannot put back an
  // older state.
  const Layout layout = LayOut();
  const RECT before = ShellOverlay(ShellLayer::kBubble);
  // Set even when the box is empty, which clears the overlay. The previous box must be read first,
  // or the area to repaint would be lost.
  SetShellOverlay(layout.box, ShellLayer::kBubble);
  if (!Empty(layout.box)) Draw(layout);
  // The windows paint themselves again where the previous box was, the desktop
  // where none lies; the new box stays above them.
  if (!Empty(before)) {
    RedrawWindow(nullptr, &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    platform::window::PaintDesktop(before);
  }
}

}  // namespace platform::shell
