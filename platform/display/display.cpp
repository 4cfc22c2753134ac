// The display window: an SDL2 window and renderer on one thread that polls the
// screen's change count, shows the framebuffer, and turns mouse and keyboard
// events into stylus taps and hardware keys.
#include "platform/display/display.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/utf.h"
#include "platform/devices/game_input.h"
#include "platform/gdi/bmp_decoder.h"
#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/window/window_api.h"
#include "platform/window/double_tap.h"

namespace platform::display {
namespace {

// One display at a time; guarded by g_mutex.
std::mutex g_mutex;
std::thread g_thread;
std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};
// The platform cursor the window shows; null while it shows the desktop's pointer.
std::atomic<HCURSOR> g_cursor_shown{nullptr};

LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

// Stylus: the window under the pen at pen-down gets the move and pen-up as well,
// as the handset's touch screen does.
struct Stylus {
  HWND target = nullptr;

  void Post(UINT message, WPARAM flags, POINT screen) {
    POINT client = screen;
    ScreenToClient(target, &client);
    PostMessageW(target, message, flags, PointParam(client));
  }
  void Down(POINT screen) {
    // A tap on the shell's tray is the shell's; the pen's moves go nowhere.
    HWND reached = nullptr;
    if (platform::window::ShellTakesTap(screen, &reached)) {
      target = nullptr;
      return;
    }
    target = WindowFromPoint(screen);
    if (target != nullptr) platform::window::PostStylusDown(target, screen);
  }
  void Move(POINT screen) {
    if (target != nullptr) Post(WM_MOUSEMOVE, MK_LBUTTON, screen);
  }
  void Up(POINT screen) {
    if (target != nullptr) Post(WM_LBUTTONUP, 0, screen);
    target = nullptr;
  }
};

void Present(SDL_Renderer* renderer, SDL_Texture* texture) {
  const std::vector<uint8_t> rgb = CopyScreenRgb();
  SDL_UpdateTexture(texture, nullptr, rgb.data(), kScreenWidth * 3);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

// Shows `cursor` over the window (the desktop's pointer when it has no picture);
// *shown is the SDL cursor in use, freed when replaced.
void ShowCursorPicture(HCURSOR cursor, int scale, SDL_Cursor** shown) {
  SDL_Cursor* next = nullptr;
  if (std::optional<CursorPicture> picture = CursorPictureFor(cursor, scale)) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture->argb.data(), picture->width, picture->height,
                                                              32, picture->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) {
      next = SDL_CreateColorCursor(surface, picture->hotspot_x, picture->hotspot_y);
      SDL_FreeSurface(surface);
    }
  }
  SDL_SetCursor(next != nullptr ? next : SDL_GetDefaultCursor());
  if (*shown != nullptr) SDL_FreeCursor(*shown);
  *shown = next;
  g_cursor_shown = next != nullptr ? cursor : nullptr;
}

// The program's own name, so that each program's desktop window can be told apart.
std::string WindowTitle() {
  const std::string name = program_invocation_short_name != nullptr ? program_invocation_short_name : "";
  return name.empty() ? "QX Softphone" : name;
}

// Places on the desktop, left to right: each program's window takes the first
// free one, held by an exclusive lock on "run/display-place-<n>" of the device
// root while the window is open, so that two programs' windows stand side by side.
constexpr int kPlaces = 8;
constexpr int kPlaceGap = 8;

// The place taken (its lock's descriptor in *lock, -1 when none could be taken: 0).
int TakePlace(int* lock) {
  *lock = -1;
  const std::string folder = platform::DeviceRoot() + "/run";
  mkdir(folder.c_str(), 0700);
  for (int place = 0; place < kPlaces; ++place) {
    const std::string path = folder + "/display-place-" + std::to_string(place);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *lock = fd;
      return place;
    }
    close(fd);
  }
  return 0;
}

// The window's left edge at a place; centred where the place is off the desktop.
int PlaceLeft(int place, int width, const SDL_Rect& usable) {
  const int left = usable.x + kPlaceGap + place * (width + kPlaceGap);
  return left + width <= usable.x + usable.w ? left : static_cast<int>(SDL_WINDOWPOS_CENTERED);
}

void Run(int scale, std::atomic<bool>* started, std::atomic<bool>* failed) {
  // The small screen is scaled on the processor: no GL driver is loaded for it
  // (the environment may still choose otherwise).
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failed->store(true);
    started->store(true);
    return;
  }
  SDL_Rect usable{};
  int left = SDL_WINDOWPOS_CENTERED;
  int place_lock = -1;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = FittingScale(scale, usable.w, usable.h);
    left = PlaceLeft(TakePlace(&place_lock), kScreenWidth * scale, usable);
  }
  SDL_Window* window = SDL_CreateWindow(WindowTitle().c_str(), left, SDL_WINDOWPOS_CENTERED,
                                        kScreenWidth * scale, kScreenHeight * scale, 0);
  SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                                                 SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                                                 kScreenHeight)
                                             : nullptr;
  if (texture == nullptr) {
    if (place_lock >= 0) close(place_lock);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    failed->store(true);
    started->store(true);
    return;
  }
  SDL_StartTextInput();
  g_running = true;
  started->store(true);
  Stylus stylus;
  uint64_t shown = ScreenChangeCount() + 1;
  HCURSOR cursor_shown = nullptr;
  SDL_Cursor* sdl_cursor = nullptr;
  uint64_t brought_forward = platform::window::ForegroundRequests();
  while (!g_stop.load()) {
    SDL_Event event;
    while (SDL_WaitEventTimeout(&event, 16) != 0) {
      switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
          // A click on the window gives it the desktop's keys again, as a window
          // manager would (another program's window may have taken them).
          SDL_SetWindowInputFocus(window);
          if (event.button.button == SDL_BUTTON_LEFT) stylus.Down(ScreenPointFor(event.button.x, event.button.y, scale));
          break;
        case SDL_MOUSEMOTION:
          if ((event.motion.state & SDL_BUTTON_LMASK) != 0) {
            stylus.Move(ScreenPointFor(event.motion.x, event.motion.y, scale));
          }
          break;
        case SDL_MOUSEBUTTONUP:
          if (event.button.button == SDL_BUTTON_LEFT) stylus.Up(ScreenPointFor(event.button.x, event.button.y, scale));
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
          const UINT key = HardwareKeyFor(event.key.keysym.sym, shift);
          if (key != 0) platform::devices::HardwareKey(key, event.type == SDL_KEYDOWN);
          break;
        }
        case SDL_TEXTINPUT:
          for (char16_t character : FromUtf8(event.text.text)) {
            if (!TypedAsHardwareKey(character)) PostTypedCharacter(character);
          }
          break;
        case SDL_QUIT:
          // Closing the desktop window closes the program's front window.
          if (HWND front = GetForegroundWindow()) PostMessageW(front, WM_CLOSE, 0, 0);
          break;
        default:
          break;
      }
      if (g_stop.load()) break;
    }
    // The program brought a window forward: its desktop window comes to the front
    // and takes the desktop's keys.
    if (const uint64_t requests = platform::window::ForegroundRequests(); requests != brought_forward) {
      brought_forward = requests;
      SDL_RaiseWindow(window);
      SDL_SetWindowInputFocus(window);
    }
    const uint64_t changes = ScreenChangeCount();
    if (changes != shown) {
      shown = changes;
      Present(renderer, texture);
    }
    if (const HCURSOR wanted = GetCursor(); wanted != cursor_shown) {
      cursor_shown = wanted;
      ShowCursorPicture(wanted, scale, &sdl_cursor);
    }
  }
  if (sdl_cursor != nullptr) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(sdl_cursor);
  }
  g_cursor_shown = nullptr;
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  if (place_lock >= 0) close(place_lock);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last SDL user frees SDL's own state (its desktop-bus connection among it).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  g_running = false;
}

}  // namespace

UINT HardwareKeyFor(int32_t sdl_keycode, bool shift) {
  if (shift && sdl_keycode == SDLK_8) return 42;
  if (shift && sdl_keycode == SDLK_3) return 32;
  if (shift && sdl_keycode >= SDLK_0 && sdl_keycode <= SDLK_9) return 0;  // punctuation, typed as text
  if (sdl_keycode >= SDLK_0 && sdl_keycode <= SDLK_9) return static_cast<UINT>('0' + (sdl_keycode - SDLK_0));
  if (sdl_keycode >= SDLK_KP_1 && sdl_keycode <= SDLK_KP_9) return static_cast<UINT>('1' + (sdl_keycode - SDLK_KP_1));
  switch (sdl_keycode) {
    case SDLK_KP_0: return '0';
    case SDLK_ASTERISK:
    case SDLK_KP_MULTIPLY: return 42;
    case SDLK_HASH:
    case SDLK_KP_HASH: return 32;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_F3: return VK_F3;
    case SDLK_F4: return VK_F4;
    default: return 0;
  }
}

bool TypedAsHardwareKey(char16_t character) {
  return (character >= u'0' && character <= u'9') || character == u'*' || character == u'#';
}

int FittingScale(int scale, int desktop_width, int desktop_height) {
  const int fits = std::min(desktop_width / kScreenWidth, desktop_height / kScreenHeight);
  return std::clamp(std::min(scale, fits), 1, 4);
}

POINT ScreenPointFor(int window_x, int window_y, int scale) {
  if (scale < 1) scale = 1;
  return POINT{std::clamp(window_x / scale, 0, kScreenWidth - 1), std::clamp(window_y / scale, 0, kScreenHeight - 1)};
}

std::optional<CursorPicture> CursorPictureFor(HCURSOR cursor, int scale) {
  const IconImage* image = IconImageOf(cursor);
  if (image == nullptr) return std::nullopt;
  const std::optional<DecodedBmp> decoded = DecodeBmp(image->bmp.data, image->bmp.size);
  if (!decoded.has_value() || decoded->width <= 0 || decoded->height <= 0) return std::nullopt;
  scale = std::clamp(scale, 1, 4);
  // A 1-bit image holds its AND mask (upper rows) over its XOR picture.
  const bool masked = image->bits_per_pixel == 1 && decoded->height % 2 == 0;
  const int rows = masked ? decoded->height / 2 : decoded->height;
  CursorPicture picture;
  picture.width = decoded->width * scale;
  picture.height = rows * scale;
  picture.hotspot_x = std::min<int>(image->hotspot_x, decoded->width - 1) * scale;
  picture.hotspot_y = std::min<int>(image->hotspot_y, rows - 1) * scale;
  picture.argb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int sx = x / scale;
      const int sy = y / scale;
      const COLORREF colour = decoded->At(sx, masked ? rows + sy : sy);
      const bool mask_set = masked && (decoded->At(sx, sy) & 0xFFFFFF) != 0;
      const bool black = (colour & 0xFFFFFF) == 0;
      uint32_t argb = 0xFF000000u | (static_cast<uint32_t>(GetRValue(colour)) << 16) |
                      (static_cast<uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
      if (mask_set) argb = black ? 0u : 0xFF000000u;
      picture.argb[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)] = argb;
    }
  }
  return picture;
}

bool StartDisplay(int scale) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_thread.joinable()) return false;
  scale = std::clamp(scale, 1, 4);
  g_stop = false;
  std::atomic<bool> started{false};
  std::atomic<bool> failed{false};
  g_thread = std::thread(Run, scale, &started, &failed);
  while (!started.load()) std::this_thread::yield();
  if (failed.load()) {
    g_thread.join();
    return false;
  }
  return true;
}

bool ShowIfRequested() {
  const char* value = std::getenv(kDisplayVariable);
  if (value == nullptr || std::strcmp(value, "1") != 0) return false;
  return StartDisplay();
}

void StopDisplay() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_thread.joinable()) return;
  g_stop = true;
  g_thread.join();
}

bool DisplayRunning() { return g_running.load(); }

HCURSOR ShownCursor() { return g_cursor_shown.load(); }

}  // namespace platform::display
