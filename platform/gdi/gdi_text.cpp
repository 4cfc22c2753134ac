// Text drawing and measuring on device contexts.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text_layout.h"
#include "platform/gdi/text_recorder.h"

using platform::DcObject;
using platform::FontInstance;
using platform::GdiMutex;
using platform::Painter;

namespace platform {

namespace {
TextRecorder* g_recorder = nullptr;  // guarded by GdiMutex()
}  // namespace

// The newest recorder takes over: constructing a second one redirects recording to it, and the
// first gets nothing more.
TextRecorder::TextRecorder() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  g_recorder = this;
}

// Unregisters only if this recorder is still the current one, so destroying an older recorder
// leaves a newer one in place.
TextRecorder::~TextRecorder() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  if (g_recorder == this) g_recorder = nullptr;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on drawing.
std::vector<TextRecord> TextRecorder::Records() const {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return records_;
}

void TextRecorder::Clear() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  records_.clear();
}

}  // namespace platform

namespace {

// A negative count means the text ends at a zero unit and is scanned for it. A count of zero or
// more is taken as given, so embedded zeros count as text. The caller must have ruled out a null
// pointer.
size_t LengthOf(LPCWSTR text, int count) {
  if (count >= 0) return static_cast<size_t>(count);
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Gets the font selected in the context, or sets the last error and returns null. Callers hold
// GdiMutex() and stop at null, before anything is drawn or written to their outputs.
FontInstance* FontOrFail(DcObject* dc) {
  FontInstance* font = platform::FontOfLocked(dc);
  if (font == nullptr) SetLastError(ERROR_FILE_NOT_FOUND);
  return font;
}

// Logical and device coordinates differ only by the context's offset here; there is no scaling.
RECT ToDevice(const RECT& r, const DcObject* dc) {
  return platform::OffsetRectClamped(r, dc->OffsetX(), dc->OffsetY());
}

// The file that SOFTPHONE_TEXT_LOG names, opened for appending at the first line
// drawn; -1 when the variable is unset or the file cannot be opened.
// REQUIRES: GdiMutex() held.
int TextLogFileLocked() {
  // -2 means not tried yet and -1 means no log. Both an unset variable and a failed open end as
  // -1, so neither is tried again while the process lives. O_CLOEXEC keeps the descriptor out of
  // programs started by exec.
  static int fd = -2;
  if (fd == -2) {
    const char* path = std::getenv(platform::kTextLogVariable);
    fd = path != nullptr && *path != 0 ? open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
  }
  return fd;
}

// Edges may touch: a rectangle is inside itself.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// One line per drawn text line: where it landed ("screen" for the screen or a
// window, "hidden" when no part of it lands where that window shows, "memory" for a
// memory bitmap), its device rectangle, 1 when part of it is cut off (else 0), then
// the text in UTF-8 with line breaks as spaces. A line is cut when its clip
// rectangle, the context's clip rectangle or the edge of where its window can show
// (its parents' client areas, the screen) cuts it; windows lying above it do not
// count. One write per line, so lines of several processes appending to one file
// never interleave.
void LogLine(DcObject* dc, std::u16string_view text, const RECT& box, const std::optional<RECT>& clip) {
  const int fd = TextLogFileLocked();
  if (fd < 0) return;
  const RECT d = ToDevice(box, dc);
  // These two tests compare logical rectangles with the logical box; the window test below uses
  // the device rectangle d against dc->shown. Mixing the two would give wrong answers whenever the
  // context has an offset.
  bool cut = (clip.has_value() && !Inside(box, *clip)) || (dc->has_clip && !Inside(box, dc->clip));
  // An empty device box, such as that of an empty line, has nothing for the window's edge to cut,
  // so it skips this test. Memory bitmaps skip it too.
  if (dc->kind != DcObject::Kind::kMemory && !platform::IsEmptyRect(d)) cut = cut || !Inside(d, dc->shown);
  bool shown = dc->kind == DcObject::Kind::kMemory;
  // One non-empty overlap is enough. A box spanning x 10 to 60 against a clip spanning 50 to 100
  // on the same rows overlaps in 50 to 60, so the line counts as shown.
  for (const RECT& r : dc->DeviceClips()) shown = shown || !platform::IsEmptyRect(platform::IntersectRects(r, d));
  std::string line = dc->kind == DcObject::Kind::kMemory ? "memory " : shown ? "screen " : "hidden ";
  // The text OK in a box at (10, 20), 50 wide and 16 high, uncut on the screen, gives "screen 10
  // 20 60 36 0 OK".
  line += std::to_string(d.left) + " " + std::to_string(d.top) + " " + std::to_string(d.right) + " " +
          std::to_string(d.bottom) + (cut ? " 1 " : " 0 ");
  std::string utf8 = platform::ToUtf8(text);
  std::replace(utf8.begin(), utf8.end(), '\n', ' ');
  line += utf8;
  line += '\n';
  if (write(fd, line.data(), line.size()) < 0) return;  // a test hook: a lost line is not an error
}

// Logs the line and, if a recorder is registered, hands it a record. Runs with GdiMutex() held by
// the public drawing call, which is what AddLocked relies on.
void Record(HDC hdc, DcObject* dc, FontInstance* font, std::u16string text, const RECT& box,
            const std::optional<RECT>& clip) {
  LogLine(dc, text, box, clip);
  if (platform::g_recorder == nullptr) return;
  platform::TextRecord record;
  record.hdc = hdc;
  record.hwnd = dc->hwnd;
  record.text = std::move(text);
  record.box = box;
  record.clipped = clip.has_value();
  // Without a clip the record carries the text box itself; the clipped field tells the two cases
  // apart.
  record.clip_rect = clip.value_or(box);
  record.colour = dc->text_colour;
  const LOGFONTW& lf = font->logfont();
  // The face name may fill its whole array without a terminating zero, so the scan is bounded by
  // LF_FACESIZE as well.
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n] != 0) ++n;
  record.face.assign(lf.lfFaceName, n);
  record.font_height = lf.lfHeight;
  platform::g_recorder->AddLocked(std::move(record));
}

// Draws one line with its cell's top-left at (x, y) in logical coordinates;
// clip (logical) cuts it when given. underline is a character index or -1.
void DrawLine(HDC hdc, DcObject* dc, FontInstance* font, std::u16string_view text, int x, int y,
              int width, int underline, const std::optional<RECT>& clip) {
  x = platform::ClampCoordinate(x);
  y = platform::ClampCoordinate(y);
  // x + width is added in 64 bits because an int sum could overflow before the clamp sees it.
  const RECT box{x, y, platform::ClampCoordinate(int64_t{x} + width), y + font->height()};
  // Recording comes before painting and does not depend on it, so a line that is clipped away
  // entirely is still logged and recorded.
  Record(hdc, dc, font, std::u16string(text), box, clip);
  const int dx = platform::ClampCoordinate(int64_t{x} + dc->OffsetX());
  const int dy = platform::ClampCoordinate(int64_t{y} + dc->OffsetY());
  const RECT device_box = ToDevice(box, dc);
  const std::optional<RECT> device_clip =
      clip.has_value() ? std::optional<RECT>(ToDevice(*clip, dc)) : std::nullopt;
  const bool opaque = dc->bk_mode == OPAQUE;
  const COLORREF colour = dc->text_colour;
  const COLORREF background = dc->bk_colour;
  int underline_x = 0;
  int underline_width = 0;
  // The underline's place comes from measuring: its start is the width of the text before the
  // character, its length the width of that character. For "Exit" with index 1 it starts after "E"
  // and is as wide as "x". NextCodePoint moves next past a surrogate pair, so the pair is
  // underlined whole.
  if (underline >= 0 && static_cast<size_t>(underline) < text.size()) {
    underline_x = font->Measure(text.substr(0, static_cast<size_t>(underline)));
    size_t next = static_cast<size_t>(underline);
    platform::NextCodePoint(text, &next);
    underline_width = font->Measure(text.substr(static_cast<size_t>(underline), next - underline));
  }
  platform::Bitmap* target = dc->Target();
  dc->Paint([&](Painter& p) {
    // The line's own clip can only narrow the area the painter already allows, never widen it.
    const RECT c = device_clip ? platform::IntersectRects(p.clip(), *device_clip) : p.clip();
    if (platform::IsEmptyRect(c)) return;
    Painter sub(target, c);
    // The background goes in before the glyphs; the other order would cover them.
    if (opaque) sub.FillRect(device_box, background);
    // The font draws from the baseline, so the ascent is added to the cell's top. With dy 20 and
    // an ascent of 12 the baseline is at 32 and the underline at 33.
    font->Draw(sub, dx, dy + font->ascent(), text, colour);
    if (underline_width > 0) {
      const int uy = dy + font->ascent() + 1;
      sub.Line(dx + underline_x, uy, dx + underline_x + underline_width, uy, colour);
    }
  });
}

}  // namespace

// Lays the text out in the rectangle, then draws the resulting lines one by one. The lock is held
// throughout, so the context and its font stay the same for all lines.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return 0;
  if (text == nullptr || rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FontInstance* font = FontOrFail(dc);
  if (font == nullptr) return 0;
  const std::u16string_view view(text, LengthOf(text, count));
  const RECT area = platform::OffsetRectClamped(*rect, 0, 0);
  const platform::TextLayout layout = platform::LayOutText(
      view, area, format, font->height(),
      [font](std::u16string_view piece) { return font->Measure(piece); });
  // Measuring only: right and bottom are rewritten from the clamped left and top, and the call
  // returns before any line is drawn, logged or recorded.
  if (format & DT_CALCRECT) {
    rect->right = platform::ClampCoordinate(int64_t{area.left} + layout.width);
    rect->bottom = platform::ClampCoordinate(int64_t{area.top} + layout.height);
    return layout.height;
  }
  // The rectangle clips by default; DT_NOCLIP lifts that.
  const std::optional<RECT> clip =
      (format & DT_NOCLIP) ? std::nullopt : std::optional<RECT>(area);
  for (const platform::LaidOutLine& line : layout.lines) {
    DrawLine(hdc, dc, font, line.text, line.x, line.y, line.width, line.underline, clip);
  }
  return layout.result;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if (text == nullptr && count > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontInstance* font = FontOrFail(dc);
  if (font == nullptr) return FALSE;
  // The fill comes before the check for an empty text, so a call with count 0 can be used just to
  // paint a rectangle in the background colour.
  if (rect != nullptr && (options & ETO_OPAQUE)) {
    const RECT r = ToDevice(*rect, dc);
    const COLORREF background = dc->bk_colour;
    dc->Paint([&](Painter& p) { p.FillRect(r, background); });
  }
  if (count == 0) return TRUE;
  const std::u16string_view view(text, count);
  int width = 0;
  if (dx != nullptr) {
    // Summed in 64 bits, then clamped, so large advances cannot overflow the total.
    int64_t total = 0;
    for (UINT i = 0; i < count; ++i) total += dx[i];
    width = platform::ClampCoordinate(total);
  } else {
    width = font->Measure(view);
  }
  // With TA_UPDATECP the x and y arguments are ignored and the text starts at the context's
  // current position.
  if (dc->text_align & TA_UPDATECP) {
    x = dc->current.x;
    y = dc->current.y;
  }
  x = platform::ClampCoordinate(x);
  y = platform::ClampCoordinate(y);
  width = platform::ClampCoordinate(width);
  // TA_CENTER (6) contains the TA_RIGHT bit (2), so the masked value is compared as a whole;
  // testing the TA_RIGHT bit alone would also match centred text. The vertical flags below work
  // the same way.
  const UINT horizontal = dc->text_align & TA_CENTER;
  if (horizontal == TA_CENTER) {
    // Integer halves: x 100 with a width of 31 starts at 85.
    x -= width / 2;
  } else if (horizontal == TA_RIGHT) {
    x -= width;
  }
  const UINT vertical = dc->text_align & TA_BASELINE;
  if (vertical == TA_BASELINE) {
    y -= font->ascent();
  } else if (vertical == TA_BOTTOM) {
    y -= font->height();
  }
  // A rectangle without ETO_CLIPPED does not limit the text; it serves only the opaque fill above.
  const std::optional<RECT> clip =
      (rect != nullptr && (options & ETO_CLIPPED)) ? std::optional<RECT>(*rect) : std::nullopt;
  if (dx == nullptr) {
    DrawLine(hdc, dc, font, view, x, y, width, -1, clip);
  } else {
    // Given advances: each character at its own place.
    int pen = x;
    for (UINT i = 0; i < count; ++i) {
      DrawLine(hdc, dc, font, view.substr(i, 1), pen, y, dx[i], -1, clip);
      pen = platform::ClampCoordinate(int64_t{pen} + dx[i]);
    }
  }
  // Only x moves on; y keeps its value. Left-aligned text 30 wide drawn from 10 leaves the
  // position at 40.
  if (dc->text_align & TA_UPDATECP) dc->current.x = x + width;
  return TRUE;
}

// Takes no lock itself: ExtTextOutW locks the same std::mutex, which a thread must not lock twice.
// A negative count is refused first because the cast to UINT would make it huge.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

// An empty text has width 0 but still the font's full height.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if ((text == nullptr && count > 0) || count < 0 || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontInstance* font = FontOrFail(dc);
  if (font == nullptr) return FALSE;
  size->cx = count == 0 ? 0 : font->Measure(std::u16string_view(text, static_cast<size_t>(count)));
  size->cy = font->height();
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int max_extent, int* fit, int* dx,
                           SIZE* size) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if ((text == nullptr && count > 0) || count < 0 || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontInstance* font = FontOrFail(dc);
  if (font == nullptr) return FALSE;
  const std::u16string_view view(text, static_cast<size_t>(count));
  int total = 0;
  int fitted = 0;
  bool fits = true;
  // Steps by code point. Both halves of a surrogate pair get the same running total in dx, and
  // fitted counts UTF-16 units, so it never ends inside a pair.
  for (size_t i = 0; i < view.size();) {
    const size_t begin = i;
    total += font->Advance(platform::NextCodePoint(view, &i));
    for (size_t k = begin; k < i; ++k) {
      if (dx != nullptr) dx[k] = total;
    }
    // Once one character goes over the limit, fitted stays put, but the loop runs on to fill dx
    // and the full width. Advances 8, 8, 8 with a limit of 20 give fit 2, dx 8, 16, 24 and a cx of
    // 24.
    if (fits && total <= max_extent) {
      fitted = static_cast<int>(i);
    } else {
      fits = false;
    }
  }
  if (fit != nullptr) *fit = fitted;
  size->cx = total;
  size->cy = font->height();
  return TRUE;
}

// The figures come from the selected font; on failure the structure is left untouched.
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if (metrics == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FontInstance* font = FontOrFail(dc);
  if (font == nullptr) return FALSE;
  font->FillTextMetrics(metrics);
  return TRUE;
}
