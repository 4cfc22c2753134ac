// The screen in a real window on a desktop: the device's 240 x 320 framebuffer
// scaled up in an SDL2 window, the mouse as the stylus and the keyboard as the
// handset's hardware keys. Never opened in headless runs or tests: only a call
// from the program's start-up (or SOFTPHONE_DISPLAY=1 with ShowIfRequested)
// opens it.
#pragma once

#include <cstdint>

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
// Enter, Backspace, Delete, Escape, Talk (F3) and End (F4); 0 for keys the handset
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

}  // namespace platform::display
