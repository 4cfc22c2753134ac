// Message boxes: scripted in tests, a modal dialog otherwise.
#include "platform/window/message_box.h"

#include <algorithm>
#include <atomic>

#include "platform/base/utf.h"
#include "platform/gdi/gdi.h"
#include "platform/shell/locale.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// Answers a message box either from an installed script or through a modal dialog built in memory.
// MessageBoxW looks at g_script first; when it is set, the script records the box and returns an
// answer at once, and no window is created. Otherwise MessageBoxW builds a template and passes the
// box's flags as the dialog's init parameter. At WM_INITDIALOG the dialog procedure stores those
// flags in DWL_USER and sizes the box to its text; WM_PAINT later reads them back to pick the
// icon. The id of the clicked button ends the dialog and becomes the result.
std::atomic<MessageBoxScript*> g_script{nullptr};

// Button ids in display order, left to right. Only the first `count` entries are real; the rest
// are 0 and must not be read as buttons.
struct ButtonSet {
  int ids[3];
  int count;
};

// The type bits are one number, not separate flags, so they are masked and compared whole. MB_OK
// and any unlisted type give a single OK button, so count is at least 1.
ButtonSet ButtonsFor(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL, 0}, 2};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, 3};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, 3};
    case MB_YESNO: return {{IDYES, IDNO, 0}, 2};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL, 0}, 2};
    default: return {{IDOK, 0, 0}, 1};
  }
}

}  // namespace

std::u16string StandardButtonWord(int id) {
  const bool korean = GetSystemDefaultLangID() == kLangKorean;
  switch (id) {
    case IDOK: return korean ? u"확인" : u"OK";
    case IDCANCEL: return korean ? u"취소" : u"Cancel";
    case IDABORT: return korean ? u"중단" : u"Abort";
    case IDRETRY: return korean ? u"다시 시도" : u"Retry";
    case IDIGNORE: return korean ? u"무시" : u"Ignore";
    case IDYES: return korean ? u"예" : u"Yes";
    case IDNO: return korean ? u"아니오" : u"No";
    default: return u"";
  }
}

namespace {

// Pictures of the icons: a blue disc with a question mark or an "i", a yellow
// triangle with "!", a red disc with a cross.
constexpr const char* kQuestion[] = {
    "     ......     ", "   ..######..   ", "  .####oooo##.  ", " .####oo##oo##. ",
    " .####oo##oo##. ", ".#########oo###.", ".########oo####.", ".#######oo#####.",
    ".#######oo#####.", ".#######oo#####.", ".##############.", " .######oo####. ",
    " .######oo####. ", "  .##########.  ", "   ..######..   ", "     ......     "};
constexpr const char* kInformation[] = {
    "     ......     ", "   ..######..   ", "  .#####oo###.  ", " .######oo####. ",
    " .############. ", ".######ooo#####.", ".#######oo#####.", ".#######oo#####.",
    ".#######oo#####.", ".#######oo#####.", ".#######oo#####.", " .#####oooo###. ",
    " .############. ", "  .##########.  ", "   ..######..   ", "     ......     "};
constexpr const char* kStop[] = {
    "     ......     ", "   ..######..   ", "  .##########.  ", " .###oo##oo###. ",
    " .####oooo####. ", ".######oo######.", ".#####oooo#####.", ".####oo##oo####.",
    ".###oo####oo###.", ".##############.", ".##############.", " .############. ",
    " .############. ", "  .##########.  ", "   ..######..   ", "     ......     "};
constexpr const char* kWarning[] = {
    "       ..       ", "      .##.      ", "      .##.      ", "     .####.     ",
    "     .#..#.     ", "    .##..##.    ", "    .##..##.    ", "   .###..###.   ",
    "   .###..###.   ", "  .####..####.  ", "  .##########.  ", " .#####..#####. ",
    " .#####..#####. ", ".##############.", ".##############.", "................"};
// PaintBox indexes kMessageBoxIconSize rows and as many characters in each, so a picture must keep
// exactly that size.
static_assert(sizeof(kQuestion) / sizeof(kQuestion[0]) == kMessageBoxIconSize);

// Layout in dialog units: the caption bar across the top, the icon and the text
// under it, the buttons at the bottom.
constexpr short kCaptionUnits = 12;
// The text control's template position, its final layout and the icon all start from this height,
// which keeps icon and text level.
constexpr short kBodyTop = kCaptionUnits + 4;

// The box in pixels: within the screen above the shell's bar, a margin inside its
// edge and between its parts.
constexpr int kWorkWidth = 240;
// Leaves 294 pixels; the box is centred in this height, not in the full 320.
constexpr int kWorkHeight = 320 - 26;
constexpr int kEdge = 2;         // between the box and the screen's sides
constexpr int kMargin = 6;
constexpr int kMinButtonWidth = 56;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;
// DT_NOPREFIX keeps an ampersand in the message as a plain character, matching SS_NOPREFIX on the
// text control.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT;

// DT_CALCRECT only grows the rectangle and draws nothing. The caller must have selected the font
// into dc, or the width belongs to another font.
int TextWidth(HDC dc, const std::u16string& text) {
  RECT measure{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure,
            DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  return measure.right - measure.left;
}

// Sizes the box to its text: the text wrapped within the screen's width (at its
// natural width when shorter), the icon left of it, the buttons in a row centred
// below it; the whole box centred in the screen above the shell's bar. The text is
// measured as the static control wraps it, so each line it measured is drawn whole;
// a text too tall for the screen ends in "..." on the last line the box shows.
void LayOutBox(HWND dialog, UINT flags) {
  HWND text = GetDlgItem(dialog, kMessageBoxTextId);
  if (text == nullptr) return;
  // Layout measures at most 2047 characters, since one place goes to the terminator.
  WCHAR buffer[2048] = {0};
  GetWindowTextW(text, buffer, 2048);
  const std::u16string body = buffer;
  auto font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
  // A control that was never given a font answers WM_GETFONT with null, so the stock GUI font
  // stands in.
  if (font == nullptr || GetObjectType(font) != OBJ_FONT) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old_font = SelectObject(dc, font);

  const ButtonSet buttons = ButtonsFor(flags);
  int button_width = kMinButtonWidth;
  // All buttons share the width of the widest word plus a margin on both sides, but never less
  // than 56. A 50-pixel word gives 62; a 30-pixel word gives 42, so 56 is kept.
  for (int i = 0; i < buttons.count; ++i) {
    button_width = std::max(button_width, TextWidth(dc, StandardButtonWord(buttons.ids[i])) + 2 * kMargin);
  }
  // Gaps lie only between buttons: three at 56 pixels take 3 * 56 + 2 * 6 = 180.
  const int row_width = buttons.count * button_width + (buttons.count - 1) * kButtonGap;

  RECT caption{0, 0, 4, kCaptionUnits};
  MapDialogRect(dialog, &caption);
  RECT body_top{0, kBodyTop, 0, kBodyTop};
  MapDialogRect(dialog, &body_top);
  const bool icon = MessageBoxIconFor(flags).rows != nullptr;
  RECT icon_left{4, 0, 4, 0};
  MapDialogRect(dialog, &icon_left);
  const int text_left = icon ? icon_left.left + kMessageBoxIconSize + kMargin : kMargin;
  const int widest = kWorkWidth - 2 * kEdge;
  // Without an icon this is 236 - 6 - 6 = 224 pixels; an icon takes its own width and offset out
  // of that.
  const int text_room = widest - text_left - kMargin;

  RECT measure{0, 0, text_room, 0};
  DrawTextW(dc, body.c_str(), static_cast<int>(body.size()), &measure, kTextFormat | DT_CALCRECT);
  // The old font goes back before the DC is deleted. The measuring font is the control's or a
  // stock one, so it is not deleted here.
  SelectObject(dc, old_font);
  DeleteDC(dc);
  // A single word too long to wrap can push the measured rectangle past the room given, hence the
  // cap.
  const int text_width = std::min(text_room, static_cast<int>(measure.right - measure.left));
  // With an icon the text area is at least as tall as the picture, so a one-line message does not
  // let the buttons overlap it.
  const int text_height = std::max(static_cast<int>(measure.bottom - measure.top), icon ? kMessageBoxIconSize : 0);

  // The wider of the text and the button row decides. For 100-pixel text without an icon and a
  // 180-pixel row: max(112, 192) = 192, placed at x = (240 - 192) / 2 = 24.
  const int width = std::min(widest, std::max(text_left + text_width + kMargin, row_width + 2 * kMargin));
  const int fixed = body_top.top + kMargin + kButtonHeight + kMargin;
  const int height = std::min(kWorkHeight - 2 * kEdge, fixed + text_height);
  // Equals text_height unless the screen limit cut the box; then the text gives up the height and
  // the buttons keep theirs.
  const int shown_text_height = height - fixed;
  SetWindowPos(dialog, nullptr, (kWorkWidth - width) / 2, (kWorkHeight - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(text, nullptr, text_left, body_top.top, width - text_left - kMargin, shown_text_height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  int x = (width - row_width) / 2;
  const int y = height - kMargin - kButtonHeight;
  for (int i = 0; i < buttons.count; ++i) {
    if (HWND button = GetDlgItem(dialog, buttons.ids[i])) {
      SetWindowPos(button, nullptr, x, y, button_width, kButtonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    x += button_width + kButtonGap;
  }
}

// BeginPaint and EndPaint must pair on every path; BeginPaint also clears the update region,
// without which WM_PAINT would keep coming.
void PaintBox(HWND dialog) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  if (dc == nullptr) {
    EndPaint(dialog, &paint);
    return;
  }
  RECT client{};
  GetClientRect(dialog, &client);
  RECT bar{0, 0, 4, kCaptionUnits};
  MapDialogRect(dialog, &bar);
  // Only the mapped height of the bar is used; its width comes from the client area.
  bar.left = 0;
  bar.right = client.right;
  FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
  WCHAR caption[256] = {0};
  GetWindowTextW(dialog, caption, 256);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old_font = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  RECT text_box{bar.left + 3, bar.top, bar.right - 3, bar.bottom};
  DrawTextW(dc, caption, -1, &text_box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old_font);

  const MessageBoxIcon icon = MessageBoxIconFor(static_cast<UINT>(GetWindowLongPtrW(dialog, DWL_USER)));
  if (icon.rows != nullptr) {
    // Uses the same 4-unit left offset from which LayOutBox reserves the icon's room, so the two
    // must change together.
    RECT place{4, kBodyTop, 4, kBodyTop};
    MapDialogRect(dialog, &place);
    for (int y = 0; y < kMessageBoxIconSize; ++y) {
      for (int x = 0; x < kMessageBoxIconSize; ++x) {
        const char pixel = icon.rows[y][x];
        if (pixel == ' ') continue;
        const COLORREF colour = pixel == '#' ? icon.colour : pixel == 'o' ? RGB(255, 255, 255) : RGB(0, 0, 0);
        SetPixel(dc, place.left + x, place.top + y, colour);
      }
    }
  }
  EndPaint(dialog, &paint);
}

// TRUE marks a message as handled and FALSE leaves it to the dialog manager. For WM_INITDIALOG,
// TRUE also lets the system set the initial focus.
INT_PTR CALLBACK_BoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWL_USER, lparam);  // the box's flags, for its icon
    LayOutBox(dialog, static_cast<UINT>(lparam));
    return TRUE;
  }
  if (message == WM_PAINT) {
    PaintBox(dialog);
    return TRUE;
  }
  // BN_CLICKED is 0, so the IDCANCEL command the dialog manager sends for Escape passes this test
  // as well as a real click.
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    int id = LOWORD(wparam);
    // Escape therefore returns IDOK from a box with only OK, while Yes/No and Abort/Retry/Ignore
    // boxes stay open.
    if (id == IDCANCEL && GetDlgItem(dialog, IDCANCEL) == nullptr) {
      // A box without Cancel cannot be cancelled, except one with only OK.
      if (GetDlgItem(dialog, IDOK) != nullptr && GetDlgItem(dialog, IDNO) == nullptr) EndDialog(dialog, IDOK);
      return TRUE;
    }
    EndDialog(dialog, id);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Without an icon the rows stay null, which makes LayOutBox reserve no room and PaintBox draw no
// picture.
MessageBoxIcon MessageBoxIconFor(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return {kStop, RGB(200, 0, 0)};
    case MB_ICONQUESTION: return {kQuestion, RGB(0, 64, 200)};
    case MB_ICONEXCLAMATION: return {kWarning, RGB(250, 210, 0)};
    case MB_ICONASTERISK: return {kInformation, RGB(0, 64, 200)};
    default: return {};
  }
}

// The default-button field starts at bit 8, so the shift gives a zero-based index. MB_YESNO with
// MB_DEFBUTTON2 gives index 1, IDNO; MB_OKCANCEL with MB_DEFBUTTON3 gives 2, which is out of range
// and falls back to IDOK.
int DefaultMessageBoxAnswer(UINT flags) {
  ButtonSet buttons = ButtonsFor(flags);
  int index = static_cast<int>((flags & MB_DEFMASK) >> 8);
  if (index >= buttons.count) index = 0;
  return buttons.ids[index];
}

MessageBoxScript::MessageBoxScript() { g_script.store(this); }
// Clears the pointer whichever script is installed, so script lifetimes must not overlap. The
// object must also outlive any MessageBoxW call still using it.
MessageBoxScript::~MessageBoxScript() { g_script.store(nullptr); }

void MessageBoxScript::PushAnswer(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

// Returns a copy taken under the lock, so the caller can read it while further boxes are recorded.
std::vector<MessageBoxRecord> MessageBoxScript::Asked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asked_;
}

// Taking the answer and recording the box happen under one lock, so records stay in the order
// answers were used. A queued answer is returned as pushed, without a check that the box has such
// a button.
int MessageBoxScript::Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  int answer = DefaultMessageBoxAnswer(flags);
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  asked_.push_back(MessageBoxRecord{owner, text, caption, flags, answer});
  return answer;
}

}  // namespace platform

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::u16string body = text != nullptr ? text : u"";
  // Only a null caption becomes "Error"; an empty one stays empty.
  std::u16string title = caption != nullptr ? caption : u"Error";
  if (platform::MessageBoxScript* script = platform::g_script.load()) {
    return script->Answer(owner, body, title, type);
  }
  platform::ButtonSet buttons = platform::ButtonsFor(type);
  // The template keeps bare pointers into these strings, so they must live until the modal call
  // returns.
  std::string text_utf8 = platform::ToUtf8(body);
  std::string caption_utf8 = platform::ToUtf8(title);
  std::string button_utf8[3];
  for (int i = 0; i < buttons.count; ++i) button_utf8[i] = platform::ToUtf8(platform::StandardButtonWord(buttons.ids[i]));
  // Places and sizes here are the template's; the box lays itself out for its
  // text when it opens.
  platform::DialogItemTemplate items[4];
  items[0] = {.id = static_cast<WORD>(platform::kMessageBoxTextId), .class_name = platform::kStaticClass,
              .text = text_utf8.c_str(), .x = 4, .y = platform::kBodyTop, .cx = 112, .cy = 36,
              .style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX};
  // Same fallback as DefaultMessageBoxAnswer, so a real box highlights the button an empty script
  // would answer.
  int default_index = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (default_index >= buttons.count) default_index = 0;
  for (int i = 0; i < buttons.count; ++i) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    // Slot 0 holds the text, so button i goes to slot i + 1. The button's id is its answer, which
    // the dialog procedure passes on unchanged.
    items[i + 1] = {.id = static_cast<WORD>(buttons.ids[i]), .class_name = platform::kButtonClass,
                    .text = button_utf8[i].c_str(), .x = static_cast<short>(4 + 38 * i), .y = 56, .cx = 34,
                    .cy = 14, .style = style};
  }
  // The span covers only the filled items: a Yes/No box passes 3 of the 4.
  platform::DialogTemplate box{.caption = caption_utf8.c_str(), .cx = 120, .cy = 76,
                               .style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME,
                               .ex_style = (type & MB_TOPMOST) != 0 ? WS_EX_TOPMOST : 0,
                               .items = platform::ResourceSpan<platform::DialogItemTemplate>(
                                   items, static_cast<size_t>(buttons.count + 1))};
  INT_PTR answer =
      DialogBoxIndirectParamW(nullptr, &box, owner, platform::CALLBACK_BoxProc, static_cast<LPARAM>(type));
  // A negative result means the dialog could not be run; callers get 0, which no button uses.
  return answer < 0 ? 0 : static_cast<int>(answer);
}
