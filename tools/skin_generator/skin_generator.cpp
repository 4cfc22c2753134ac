// Makes the default skin and the client's sound files: the face pictures, the
// display panel, indicator strip, slider thumb and programmable-key background,
// drawn with the drawing layer, and every tone synthesised. Run by the build so
// that the skin is the same on every machine.
//
//   skin_generator <program folder>
// writes <folder>/skin/default/{skin.ini,*.bmp}, <folder>/ring/ring_Normal.wav,
// <folder>/sound/*.wav and the alarm sounds a person chooses from in
// <folder>/snd/*.wav. Exit status 0 on success, 1 on a file that cannot be written.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int kFaceWidth = 240;
constexpr int kFaceHeight = 320;

// One picture drawn through a memory context on a 24-bit section.
class Canvas {
 public:
  // The negative height asks for a top-down section. The bitmap that the new context held is kept
  // in old_, because the destructor has to put it back.
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_.Attach(CreateCompatibleDC(nullptr));
    old_ = SelectObject(dc_, bitmap_);
  }
  // The section is deselected first, since GDI does not delete a bitmap that is still selected
  // into a context. dc_ is a member, so it is still alive while this body runs.
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
  }
  // A copy would hold the same bitmap handle and delete it a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  CDC& dc() { return dc_; }
  // As with other GDI rectangles, right and bottom are exclusive: Fill(0, 16, w, 17) paints the
  // single row 16.
  void Fill(int left, int top, int right, int bottom, COLORREF colour) {
    RECT rect{left, top, right, bottom};
    dc_.FillSolidRect(&rect, colour);
  }
  void Frame(int left, int top, int right, int bottom, COLORREF colour) {
    CBrush brush(colour);
    RECT rect{left, top, right, bottom};
    dc_.FrameRect(&rect, &brush);
  }
  // A key: body, light upper edge, dark lower edge.
  void Key(const RECT& r, COLORREF body, COLORREF light, COLORREF dark) {
    if (r.right <= r.left) return;
    Fill(r.left, r.top, r.right, r.bottom, body);
    // Each edge is one pixel thick and stops short of the corners, which keep the body colour and
    // make the key look slightly rounded. For the "0" key, left 60 and right 105, the light line
    // covers x 61 to 103.
    Fill(r.left + 1, r.top, r.right - 1, r.top + 1, light);
    Fill(r.left, r.top + 1, r.left + 1, r.bottom - 1, light);
    Fill(r.left + 1, r.bottom - 1, r.right - 1, r.bottom, dark);
    Fill(r.right - 1, r.top + 1, r.right, r.bottom - 1, dark);
  }
  void Text(const std::u16string& text, const RECT& r, COLORREF colour, int height, int weight) {
    CFont font;
    font.CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
    CFont* old = dc_.SelectObject(&font);
    dc_.SetBkMode(TRANSPARENT);
    dc_.SetTextColor(colour);
    // DrawText takes a rectangle it may change, so it gets a copy of the caller's.
    RECT box = r;
    dc_.DrawText(text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The previous font goes back before the local font is destroyed, so the context is never left
    // with a deleted font.
    if (old != nullptr) dc_.SelectObject(old);
  }

  // Writes a 24-bit bottom-up BMP, byte by byte, rows padded to 4 bytes.
  bool Save(const std::filesystem::path& path) {
    // Rounds the row up to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The
    // pictures made here have widths divisible by 4, so their rows need no padding.
    const int stride = (width_ * 3 + 3) & ~3;
    const uint32_t image = static_cast<uint32_t>(stride * height_);
    // 54 is the 14-byte file header plus the 40-byte info header. Zero filling already gives the
    // right value to the header fields not set below, such as the reserved words and the
    // compression, and to any row padding.
    std::vector<uint8_t> out(54 + image, 0);
    // Stores the low byte first, as BMP requires, whatever the byte order of the build machine.
    // Bits above 16 are dropped, which lets put32 pass the two halves separately.
    auto put16 = [&](size_t at, uint32_t v) {
      out[at] = static_cast<uint8_t>(v);
      out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
      put16(at, v & 0xFFFF);
      put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    // Offset of the pixel data, which starts straight after both headers.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width_));
    put32(22, static_cast<uint32_t>(height_));
    put16(26, 1);
    put16(28, 24);
    put32(34, image);
    // Horizontal and vertical resolution in pixels per metre, about 72 per inch.
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < height_; ++y) {
      // A positive height in the header means the bottom row comes first, so y = 0 goes to the
      // last row of the file. In a picture 73 high, that is row 72.
      uint8_t* row = &out[54 + static_cast<size_t>(height_ - 1 - y) * stride];
      for (int x = 0; x < width_; ++x) {
        const COLORREF c = dc_.GetPixel(x, y);
        // BMP pixels are stored blue, green, red.
        row[3 * x] = GetBValue(c);
        row[3 * x + 1] = GetGValue(c);
        row[3 * x + 2] = GetRValue(c);
      }
    }
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file == nullptr) return false;
    // Closing can also fail, when buffered data is flushed, so both results count. fclose stands
    // first in the return expression so that the file is closed even after a short write.
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
  }

 private:
  int width_;
  int height_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  CDC dc_;
};

// The keypad of the face, in face coordinates, with the digit captions drawn on
// the picture (the function keys draw their own captions).
struct FaceKey {
  RECT rect;
  const char16_t* label;
  // Selects the body colours in DrawFace. The keys that set it have an empty label, so no caption
  // is drawn for them.
  bool function;
};
constexpr FaceKey kFaceKeys[] = {
    {{60, 230, 105, 258}, u"0", false},  {{9, 131, 54, 159}, u"1", false},
    {{60, 131, 105, 159}, u"2", false},  {{111, 131, 156, 159}, u"3", false},
    {{9, 164, 54, 192}, u"4", false},    {{60, 164, 105, 192}, u"5", false},
    {{111, 164, 156, 192}, u"6", false}, {{9, 197, 54, 225}, u"7", false},
    {{60, 197, 105, 225}, u"8", false},  {{111, 197, 156, 225}, u"9", false},
    {{9, 230, 54, 258}, u"*", false},    {{111, 230, 156, 258}, u"#", false},
    {{87, 94, 155, 120}, u"", true},     {{160, 94, 228, 120}, u"", true},
    {{163, 198, 230, 225}, u"", true},   {{163, 230, 230, 257}, u"", true},
    {{14, 94, 82, 120}, u"", true}};

constexpr COLORREF kBody = RGB(38, 44, 58);
constexpr COLORREF kBezel = RGB(22, 26, 36);

// Both faces share one geometry, and pressed changes colours only, so the pictures match pixel for
// pixel in layout. Later fills cover earlier ones, which makes the drawing order matter.
void DrawFace(Canvas& face, bool pressed) {
  face.Fill(0, 0, kFaceWidth, kFaceHeight, kBody);
  // Bezel of the display panel (the panel itself lies over it at (10, 12)).
  face.Fill(6, 8, 222, 89, kBezel);
  face.Fill(10, 12, 218, 85, RGB(6, 75, 200));
  // Speaker volume channel: a groove; the pressed face shows it filled.
  face.Fill(224, 8, 236, 88, kBezel);
  face.Fill(229, 10, 231, 86, pressed ? RGB(90, 200, 255) : RGB(70, 76, 92));
  // Programmable-key column backdrop.
  face.Fill(159, 130, 231, 194, RGB(30, 34, 46));
  for (const FaceKey& key : kFaceKeys) {
    const COLORREF body = key.function ? (pressed ? RGB(250, 170, 60) : RGB(96, 104, 124))
                                       : (pressed ? RGB(120, 200, 255) : RGB(200, 204, 214));
    // Light and dark trade places on the pressed face, so the keys look pushed in.
    const COLORREF light = pressed ? RGB(40, 40, 40) : RGB(240, 240, 244);
    const COLORREF dark = pressed ? RGB(240, 240, 244) : RGB(40, 40, 48);
    face.Key(key.rect, body, light, dark);
    if (key.label[0] != 0) face.Text(key.label, key.rect, pressed ? RGB(255, 255, 255) : RGB(20, 24, 36), 20, 700);
  }
  // Talk and End keys get their colours as a bar.
  face.Fill(166, 221, 227, 223, pressed ? RGB(255, 255, 255) : RGB(40, 190, 70));
  face.Fill(166, 253, 227, 255, pressed ? RGB(255, 255, 255) : RGB(220, 50, 50));
}

void DrawLcdBackground(Canvas& lcd) {
  const int w = 208;
  const int h = 73;
  for (int y = 0; y < h; ++y) {
    // Blue deepens to brighter down the panel: 180 in the top row, 209 in row 72, where 72 * 30 /
    // 73 gives 29.
    const int shade = 180 + y * 30 / h;
    lcd.Fill(0, y, w, y + 1, RGB(6, 75, std::min(shade, 230)));
  }
  lcd.Fill(0, 16, w, 17, RGB(20, 110, 235));
}

// Indicator pictures on pure green (the panel's transparent colour).
void DrawIcons(Canvas& icons) {
  const COLORREF key = RGB(0, 255, 0);
  // The key colour goes down first, so whatever the icons leave uncovered stays transparent.
  icons.Fill(0, 0, 456, 16, key);
  const COLORREF ink = RGB(250, 250, 250);
  // 0 to 6: WLAN level bars, 24 wide.
  for (int level = 0; level <= 6; ++level) {
    const int x0 = 24 * level;
    icons.Fill(x0 + 1, 2, x0 + 4, 14, ink);  // antenna mast
    // Bars share the baseline at y 14 and each is 2 pixels taller than the last. Level 3 starts at
    // x 72 and has bars at 78, 81 and 84, with heights 2, 4 and 6. At level 6 the last bar ends at
    // 23, still inside the 24-pixel cell.
    for (int bar = 0; bar < level; ++bar) {
      const int bx = x0 + 6 + bar * 3;
      icons.Fill(bx, 14 - 2 * (bar + 1), bx + 2, 14, ink);
    }
  }
  // 7 to 22: 18 wide each, at 18 * index + 42.
  const COLORREF colours[] = {RGB(255, 255, 255), RGB(255, 220, 60), RGB(120, 220, 255),
                              RGB(255, 140, 60),  RGB(255, 80, 80),  RGB(255, 120, 200),
                              RGB(160, 255, 160), RGB(200, 160, 255), RGB(255, 255, 140),
                              RGB(180, 180, 180), RGB(255, 60, 60),  RGB(255, 200, 60),
                              RGB(200, 255, 60),  RGB(60, 255, 120), RGB(60, 200, 255),
                              RGB(255, 255, 255)};
  for (int index = 7; index <= 22; ++index) {
    // The offset 42 joins the two cell widths: index 7 starts at 168, where the seven 24-pixel
    // cells end, and index 22 starts at 438 and ends at 456, the strip's full width.
    const int x0 = 18 * index + 42;
    // The table needs one colour for each index from 7 to 22, 16 in all.
    const COLORREF c = colours[index - 7];
    if (index >= 18) {
      // Battery: outline and a charge that grows with the index; 22 on mains.
      icons.Frame(x0 + 1, 4, x0 + 15, 12, ink);
      icons.Fill(x0 + 15, 6, x0 + 17, 10, ink);
      // Indexes 18 to 21 give widths 3, 6, 9 and 12, and 12 fills the inside of the outline. Index
      // 22 is also full and differs from 21 by its colour.
      const int charge = index == 22 ? 12 : (index - 17) * 3;
      icons.Fill(x0 + 2, 5, x0 + 2 + charge, 11, c);
    } else {
      icons.Fill(x0 + 3, 3, x0 + 15, 13, c);
      icons.Frame(x0 + 2, 2, x0 + 16, 14, ink);
      // The dark mark is 2 to 5 pixels wide and repeats every four indexes: 7 gives 5, 8 gives 2.
      icons.Fill(x0 + 6, 6, x0 + 6 + (index % 4) + 2, 10, RGB(20, 20, 20));
    }
  }
}

void DrawThumb(Canvas& thumb) {
  thumb.Fill(0, 0, 12, 12, RGB(255, 0, 255));  // transparent colour at (0, 0)
  // This rectangle and the next overlap into a shape with cut corners, so the corner pixels keep
  // the transparent colour.
  thumb.Fill(2, 1, 10, 11, RGB(230, 232, 240));
  thumb.Fill(1, 2, 11, 10, RGB(230, 232, 240));
  thumb.Fill(3, 5, 9, 7, RGB(60, 70, 90));
}

void DrawProgKeyBackground(Canvas& keys) {
  keys.Fill(0, 0, 72, 64, RGB(226, 230, 238));
  // Draws a separator on the last line of each 16-pixel row, at y 15, 31, 47 and 63.
  for (int row = 0; row < 4; ++row) keys.Fill(0, row * 16 + 15, 72, row * 16 + 16, RGB(200, 204, 214));
}

// ---- Sounds: 8 kHz mono 16-bit PCM. -------------------------------------------

constexpr int kRate = 8000;
// The player leaves the last 200 bytes of a file unplayed; they are silence.
constexpr int kTailSamples = 100;

using Samples = std::vector<int16_t>;

// Appends to out, so successive calls build a sequence. Time restarts at 0 in each call, and the
// ramps bring both ends of a tone to zero, so neighbouring tones join without a jump.
void Tone(Samples& out, double seconds, double f1, double f2 = 0, double level = 0.35) {
  const int n = static_cast<int>(seconds * kRate);
  const size_t base = out.size();
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = std::sin(2 * M_PI * f1 * t);
    // Halving the sum keeps two frequencies within -1 to 1, so level sets the upper limit of the
    // amplitude either way. An f2 of 0 means a single frequency.
    if (f2 > 0) v = (v + std::sin(2 * M_PI * f2 * t)) / 2;
    // 5 ms ramps keep the edges from clicking.
    const double ramp = std::min({1.0, i / 40.0, (n - 1 - i) / 40.0});
    // The default level peaks near 0.35 * 32767, about 11468. A level above 1 could exceed the
    // 16-bit range.
    out.push_back(static_cast<int16_t>(v * level * ramp * 32767));
  }
  (void)base;
}

void Silence(Samples& out, double seconds) { out.insert(out.end(), static_cast<size_t>(seconds * kRate), 0); }

// The samples are taken by value, so the silent tail is added to a copy. That lets MakeSounds
// write the same buffer to two files without the tail building up.
bool WriteSound(const std::filesystem::path& path, Samples samples) {
  samples.insert(samples.end(), kTailSamples, 0);
  return platform::audio::WriteWavFile(path.string(), kRate, samples);
}

bool MakeSounds(const std::filesystem::path& root) {
  const std::filesystem::path sound = root / "sound";
  bool ok = true;
  // A failed file is reported and remembered but does not stop the run, so one run names each
  // sound that could not be written.
  auto make = [&](const std::filesystem::path& path, const Samples& samples) {
    if (!WriteSound(path, samples)) {
      std::fprintf(stderr, "skin_generator: cannot write %s\n", path.string().c_str());
      ok = false;
    }
  };
  // One buffer serves all the sounds. It has to be cleared before each new one, or the previous
  // sound would be played in front of it.
  Samples s;
  // Ring: two warbled bursts and a pause, played looped.
  for (int burst = 0; burst < 2; ++burst) {
    // Ten 40 ms tones make a 0.4 s burst. With the gaps and the final pause, one loop lasts 2 *
    // (0.4 + 0.2) + 1.2 = 2.4 s.
    for (int i = 0; i < 10; ++i) Tone(s, 0.04, i % 2 == 0 ? 1300 : 1100, 0, 0.4);
    Silence(s, 0.2);
  }
  Silence(s, 1.2);
  make(root / "ring" / "ring_Normal.wav", s);
  make(root / "snd" / "ring_Normal.wav", s);
  s.clear();
  // An odd count makes this 0.6 s burst begin and end on 1300 Hz.
  for (int i = 0; i < 15; ++i) Tone(s, 0.04, i % 2 == 0 ? 1300 : 1100, 0, 0.4);
  make(sound / "ringing2.wav", s);
  s.clear();
  Tone(s, 0.12, 1400);
  Silence(s, 0.05);
  Tone(s, 0.12, 1000);
  make(sound / "sound9.wav", s);
  // Keyset tones.
  s.clear();
  Tone(s, 1.0, 350, 440);
  make(sound / "dialtone.wav", s);
  s.clear();
  for (int i = 0; i < 3; ++i) {
    Tone(s, 0.1, 350, 440);
    Silence(s, 0.1);
  }
  Tone(s, 0.4, 350, 440);
  make(sound / "transfer.wav", s);
  s.clear();
  Tone(s, 0.5, 480, 620);
  Silence(s, 0.5);
  make(sound / "busy.wav", s);
  s.clear();
  Tone(s, 0.2, 425);
  Silence(s, 0.2);
  make(sound / "dnd.wav", s);
  s.clear();
  for (int i = 0; i < 3; ++i) {
    Tone(s, 0.1, 600);
    Silence(s, 0.1);
  }
  Silence(s, 0.6);
  make(sound / "cfm.wav", s);
  s.clear();
  Tone(s, 0.33, 950);
  Tone(s, 0.33, 1400);
  Tone(s, 0.33, 1800);
  Silence(s, 1.0);
  make(sound / "error.wav", s);
  s.clear();
  Tone(s, 1.0, 440, 480);
  Silence(s, 2.0);
  make(sound / "ringback.wav", s);
  s.clear();
  Tone(s, 0.15, 440);
  Silence(s, 0.15);
  Tone(s, 0.15, 440);
  Silence(s, 1.5);
  make(sound / "hold.wav", s);
  s.clear();
  Tone(s, 0.25, 660);
  Silence(s, 0.25);
  Tone(s, 0.25, 660);
  Silence(s, 1.0);
  make(sound / "callback.wav", s);
  s.clear();
  // Four pairs of 0.125 s tones last one second.
  for (int i = 0; i < 4; ++i) {
    Tone(s, 0.125, 1000, 0, 0.45);
    Tone(s, 0.125, 800, 0, 0.45);
  }
  make(sound / "cdmaAlarm.wav", s);
  make(root / "snd" / "cdmaAlarm.wav", s);
  s.clear();
  Tone(s, 0.1, 784);
  Tone(s, 0.1, 988);
  Tone(s, 0.18, 1175);
  make(sound / "registernotify.wav", s);
  s.clear();
  Tone(s, 0.15, 880);
  Tone(s, 0.25, 587);
  make(sound / "disconnecttone.wav", s);
  // Key tones "sound%d.wav": the dial pad's DTMF pairs for 0-9, "*" (10), "#" (11).
  static constexpr double kLow[12] = {941, 697, 697, 697, 770, 770, 770, 852, 852, 852, 941, 941};
  // Both tables are indexed by key code: 5 gives 770 and 1336 Hz, 10 gives 941 and 1209 Hz.
  static constexpr double kHigh[12] = {1336, 1209, 1336, 1477, 1209, 1336, 1477, 1209, 1336, 1477, 1209, 1477};
  for (int code = 0; code < 12; ++code) {
    // Without the skip, the digit's tone would overwrite that file.
    if (code == 9) continue;  // sound9.wav is the paging tone above
    s.clear();
    Tone(s, 0.15, kLow[code], kHigh[code]);
    make(sound / ("sound" + std::to_string(code) + ".wav"), s);
  }
  return ok;
}

bool MakeSkin(const std::filesystem::path& folder) {
  bool ok = true;
  auto save = [&](Canvas& canvas, const char* name) {
    if (!canvas.Save(folder / name)) {
      std::fprintf(stderr, "skin_generator: cannot write %s\n", (folder / name).string().c_str());
      ok = false;
    }
  };
  {
    // Each picture has its own block, so its bitmap and context are released before the next
    // canvas is made.
    Canvas face(kFaceWidth, kFaceHeight);
    DrawFace(face, false);
    save(face, "face_normal.bmp");
    // Saving only reads the pixels, so one canvas can supply both files.
    save(face, "face_spare.bmp");
  }
  {
    Canvas face(kFaceWidth, kFaceHeight);
    DrawFace(face, true);
    save(face, "face_pressed.bmp");
  }
  {
    Canvas lcd(208, 73);
    DrawLcdBackground(lcd);
    save(lcd, "LcdBg.bmp");
  }
  {
    Canvas icons(456, 16);
    DrawIcons(icons);
    save(icons, "Icons.bmp");
  }
  {
    Canvas thumb(12, 12);
    DrawThumb(thumb);
    save(thumb, "scroll_bar.bmp");
  }
  {
    Canvas keys(72, 64);
    DrawProgKeyBackground(keys);
    save(keys, "progkey.bmp");
  }
  // Binary mode writes the CR LF line ends exactly as given on every platform.
  std::FILE* ini = std::fopen((folder / "skin.ini").string().c_str(), "wb");
  if (ini == nullptr) return false;
  std::fputs("face_normal.bmp\r\nface_spare.bmp\r\nface_pressed.bmp\r\n", ini);
  // The close comes first so that it happens even when a picture has already failed.
  return std::fclose(ini) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skin_generator <program folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  std::error_code error;
  // With the error_code overload a failure does not throw. A folder that could not be made shows
  // up later, when a file in it cannot be opened.
  for (const char* sub : {"skin/default", "ring", "sound", "snd"}) std::filesystem::create_directories(root / sub, error);
  // Both results are stored before they are combined, so the sounds are still attempted after a
  // picture fails.
  const bool skin = MakeSkin(root / "skin" / "default");
  const bool sounds = MakeSounds(root);
  return skin && sounds ? 0 : 1;
}
