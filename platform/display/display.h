// The screen in a real window on a desktop: the device's 240 x 320 framebuffer
// scaled up in an SDL2 window, the mouse as the stylus and the keyboard as the
// handset's hardware keys. Never opened in headless runs or tests: only a call
// from the program's start-up (or SOFTPHONE_DISPLAY=1 with ShowIfRequested)
// opens it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/types.h"

namespace platform::display {

// The environment variable that asks for the window ("1").
inline constexpr const char* kDisplayVariable = "SOFTPHONE_DISPLAY";

// Opens the window on a display thread of its own, scale pixels per screen pixel
// (1 to 4). False when SDL video cannot start (no desktop) or it already runs.
// Any thread; the display owns its thread until StopDisplay.
bool StartDisplay(int scale = 2);
// Opens it when SOFTPHONE_DISPLAY is "1"; false otherwise.
bool ShowIfRequested();
// Closes the window and joins its thread. Safe to call when not running.
void StopDisplay();
bool DisplayRunning();

// The hardware key a desktop key stands for: digits, "*" (42), "#" (32), arrows,
// Enter, Backspace, Delete, Home, End, Page Up, Page Down, Alt, Escape, Talk (F3)
// and End (F4, the handset's); 0 for keys the handset
// lacks. Other typed characters (letters) reach the focus window as WM_CHAR.
// sdl_keycode is an SDL_Keycode, shift whether a Shift key is held ("*" and "#"
// are Shift+8 and Shift+3 on most keyboards).
UINT HardwareKeyFor(int32_t sdl_keycode, bool shift);

// Whether a typed character already arrives as a hardware key (digits, "*", "#"),
// so its text is not posted a second time.
bool TypedAsHardwareKey(char16_t character);

// The scale (1 to 4, at most `scale`) at which the face fits a desktop of the
// given usable size; 1 where even that does not fit.
int FittingScale(int scale, int desktop_width, int desktop_height);

// A stylus position on the screen for a window point: divided by the scale and
// kept inside the screen.
POINT ScreenPointFor(int window_x, int window_y, int scale);

// A cursor as the desktop window shows it: ARGB8888 pixels row by row, scaled
// `scale` times (1 to 4), with its hot spot scaled alike. A 1-bit cursor (AND mask
// over its XOR picture) is transparent where the mask is set over black, its
// picture where the mask is clear, and black where the handset would invert.
struct CursorPicture {
  int width = 0;
  int height = 0;
  int hotspot_x = 0;
  int hotspot_y = 0;
  std::vector<uint32_t> argb;
};
// nullopt for a handle that is no cursor or icon image, or whose picture cannot be
// read. The display shows the platform's cursor (GetCursor) this way, and the
// desktop's own pointer while none is set.
std::optional<CursorPicture> CursorPictureFor(HCURSOR cursor, int scale);
// The platform cursor the open window shows over its screen (it follows GetCursor
// within one frame); null while it shows the desktop's pointer or is not open.
HCURSOR ShownCursor();

}  // namespace platform::display
