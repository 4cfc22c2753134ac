// The walkthrough's programs, X server hand and eye, and logs.
#include "tools/walkthrough/desk.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/utf.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/install_folder.h"

// Starts programs in process groups of their own, works their windows on an X server and reads
// back the logs they write. The id and place that FindDeskWindow fills in are what a DeskWindow is
// built from; its input methods turn device points into xdotool command lines, while Shot and the
// key binding open X connections of their own. For logs, Mark comes before the step under test,
// LinesSinceMark after it, and ParseDrawnLines makes records of the result. WaitUntil is the
// polling loop beneath WaitForExit, Stop and FindDeskWindow.
extern char** environ;

namespace walkthrough {

std::vector<std::string> DesktopPhoneEnvironment(const std::string& phone_address,
                                                 const std::string& text_log_path) {
  // Each entry appended in place: g++ 12 at -O2 misreads the temporaries of
  // a + b + c as copies out of bounds (-Warray-bounds).
  std::vector<std::string> entries = {"SOFTPHONE_DISPLAY=1", "SOFTPHONE_AUDIO=null", "SDL_VIDEODRIVER=x11",
                                      "SDL_AUDIODRIVER=dummy", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"SOFTPHONE_LOCAL_ADDRESS", phone_address},
                                    {platform::kTextLogVariable, text_log_path}}) {
    std::string entry = name;
    entry += '=';
    entry += value;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool InstallPhoneCopy(const std::string& folder) {
  // The folder has to exist before the copy. copy_file without options fails on an existing
  // target, so a softphone file already there at that point gives false.
  if (!platform::testing::MakeInstallFolder(folder)) return false;
  std::error_code error;
  std::filesystem::copy_file(platform::ProgramFolder() + "/softphone", folder + "/softphone", error);
  return !error;
}

bool Program::Start(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const std::string& output_path, bool with_input) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& entry : env) environment.push_back(entry);
  // The pointers lead into the strings' own buffers, so the environment list must be complete
  // before this loop and must outlive posix_spawn; a later push_back could move the strings. The
  // argument list below follows the same order.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipe_fds[2] = {-1, -1};
  // O_CLOEXEC closes both pipe ends in the child at exec, leaving it the copy on descriptor 0. A
  // write end left open there would keep it from ever seeing the end of its input.
  if (with_input && pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_input) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  // File actions run in the order added: descriptor 1 must be open before it is copied to 2.
  // O_APPEND without truncation keeps what earlier runs wrote to the same path.
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id as well, which is why the kill calls can pass -pid_
  // to reach the whole group.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int failed = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (with_input) close(pipe_fds[0]);
  if (failed != 0) {
    pid_ = -1;
    if (with_input) close(pipe_fds[1]);
    return false;
  }
  input_ = with_input ? pipe_fds[1] : -1;
  return true;
}

// Adds the line feed itself; a partial write counts as failure.
bool Program::Send(const std::string& line) {
  if (input_ < 0) return false;
  const std::string text = line + "\n";
  return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Closes the input first, so a program that reads until end of input can finish. On a timeout
// nothing is signalled and pid_ stays set, so Stop or Kill can still end the program, but Send
// fails from then on. The status is the raw waitpid value, to be taken apart with WIFEXITED and
// its kin.
bool Program::WaitForExit(std::chrono::milliseconds wait, int* status) {
  if (pid_ <= 0) return false;
  CloseInput();
  const bool ended = WaitUntil([&] { return waitpid(pid_, status, WNOHANG) == pid_; }, wait);
  if (ended) {
    kill(-pid_, SIGKILL);  // anything it left in its group
    pid_ = -1;
  }
  return ended;
}

void Program::CloseInput() {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
}

// Does nothing once pid_ is -1, so the destructor may follow an explicit Stop or Kill. The last
// SIGKILL is sent even when the leader obeyed SIGTERM, because other group members may have
// outlived it.
void Program::Stop() {
  if (pid_ <= 0) return;
  CloseInput();
  kill(-pid_, SIGTERM);
  int status = 0;
  if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  kill(-pid_, SIGKILL);  // the group's other members
  pid_ = -1;
}

void Program::Kill() {
  if (pid_ <= 0) return;
  CloseInput();
  kill(-pid_, SIGKILL);
  int status = 0;
  // This wait can block without a bound of its own because SIGKILL cannot be caught or ignored.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

void LogFile::Mark() {
  std::ifstream in(path_, std::ios::binary | std::ios::ate);
  // Opening at the end makes tellg the file's size. A file that does not exist yet gives 0, so
  // once created it is read from its start.
  mark_ = in ? static_cast<size_t>(in.tellg()) : 0;
}

// Leaves the mark where it is: a second call returns the same lines again plus those completed
// since.
std::vector<std::string> LogFile::LinesSinceMark() const {
  std::ifstream in(path_, std::ios::binary);
  std::vector<std::string> lines;
  if (!in) return lines;
  in.seekg(static_cast<std::streamoff>(mark_));
  std::string line;
  // A line still being written has no end yet: it is read next time.
  while (std::getline(in, line) && !in.eof()) lines.push_back(line);
  return lines;
}

// Reads a place word, four box numbers, a cut flag and the text. "screen 0 15 240 30 0 Hello
// there" gives on_screen true, top 15, bottom 30, cut false and the text "Hello there". A line
// without the word and five numbers is skipped.
std::vector<DrawnLine> ParseDrawnLines(const std::vector<std::string>& lines) {
  std::vector<DrawnLine> drawn;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string where;
    int cut = 0;
    DrawnLine d;
    if (!(in >> where >> d.box.left >> d.box.top >> d.box.right >> d.box.bottom >> cut)) continue;
    d.on_screen = where == "screen";
    d.cut = cut != 0;
    // Takes just the one separating space, so spaces that begin the drawn text survive.
    if (in.peek() == ' ') in.get();
    std::getline(in, d.text);
    drawn.push_back(std::move(d));
  }
  return drawn;
}

// Tests the condition before the clock, so even a zero bound gets one check. A slow condition is
// not interrupted and can overrun the bound.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

// Aims at the middle of the scaled pixel: with left_ 100, scale_ 2 and x 10 the result is 100 + 20
// + 1 = 121.
std::string DeskWindow::Point(int x, int y) const {
  return std::to_string(left_ + x * scale_ + scale_ / 2) + " " + std::to_string(top_ + y * scale_ + scale_ / 2);
}

void DeskWindow::Tap(int x, int y) const { x_->Run("xdotool mousemove " + Point(x, y) + " click 1"); }

void DeskWindow::DoubleTap(int x, int y) const {
  x_->Run("xdotool mousemove " + Point(x, y) + " click --repeat 2 --delay 80 1");
}

void DeskWindow::Drag(int x1, int y1, int x2, int y2) const {
  std::string command = "xdotool mousemove " + Point(x1, y1) + " mousedown 1";
  constexpr int kSteps = 6;
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing makes the last step land exactly on the end point: from 10 to 40
    // the stops are 15, 20, 25, 30, 35 and 40.
    command += " sleep 0.03 mousemove " + Point(x1 + (x2 - x1) * i / kSteps, y1 + (y2 - y1) * i / kSteps);
  }
  command += " sleep 0.03 mouseup 1";
  x_->Run(command);
}

void DeskWindow::Keys(const std::string& keys) const {
  x_->Run("xdotool mousemove " + Point(120, 10) + " key --delay 60 " + keys);
}

namespace {

// Gives every character of `text` beyond Latin-1 a keycode of its own in the
// server's keymap, on keycodes that carry no keysym. Without it xdotool binds a
// scratch keycode per character and rebinds it for the next, and a client that
// reads the keymap after the rebinding loses or changes the character.
void BindKeysymsFor(const std::string& display_name, const std::string& text) {
  std::vector<KeySym> wanted;
  for (const char16_t character : platform::FromUtf8(text)) {
    // X gives a Unicode character the keysym 0x01000000 plus its code point, so U+AC00 becomes
    // 0x0100AC00.
    const KeySym keysym = 0x01000000 | static_cast<KeySym>(character);
    if (character > 0xFF && std::find(wanted.begin(), wanted.end(), keysym) == wanted.end()) {
      wanted.push_back(keysym);
    }
  }
  if (wanted.empty()) return;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return;
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per_code);
  if (map != nullptr) {
    const int entries = (max_code - min_code + 1) * per_code;
    // Characters already in the keymap are dropped, so typing them again uses up no further
    // keycode.
    std::erase_if(wanted, [&](KeySym keysym) { return std::find(map, map + entries, keysym) != map + entries; });
    auto next = wanted.begin();
    for (int code = min_code; code <= max_code && next != wanted.end(); ++code) {
      const KeySym* row = &map[(code - min_code) * per_code];
      if (std::any_of(row, row + per_code, [](KeySym k) { return k != NoSymbol; })) continue;
      // Every column of the row gets the same keysym, so the character does not depend on Shift or
      // another modifier. If free keycodes run out, the remaining characters stay unbound.
      std::vector<KeySym> keysyms(static_cast<size_t>(per_code), *next++);
      XChangeKeyboardMapping(display, code, per_code, keysyms.data(), 1);
    }
    XFree(map);
  }
  // Waits until the server has handled the changes, so the xdotool started next finds the new
  // keymap.
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace

// The text is placed between single quotes in the command, so it must not contain one.
void DeskWindow::Type(const std::string& text) const {
  BindKeysymsFor(x_->display(), text);
  // xdotool reads its text in the locale's encoding: UTF-8 whatever the test's locale.
  x_->Run("LC_ALL=C.UTF-8 xdotool mousemove " + Point(120, 10) + " type --delay 60 '" + text + "'");
}

platform::testing::Png DeskWindow::Shot() const {
  platform::testing::Png device;
  Display* display = XOpenDisplay(x_->display().c_str());
  if (display == nullptr) return device;
  const Window window = static_cast<Window>(std::strtoul(id_.c_str(), nullptr, 10));
  // XGetImage needs the window to be viewable and the requested rectangle to lie wholly within the
  // screen.
  XImage* image =
      XGetImage(display, window, 0, 0, 240 * scale_, 320 * scale_, AllPlanes, ZPixmap);
  if (image != nullptr) {
    device.width = 240;
    device.height = 320;
    device.rgb.resize(static_cast<size_t>(device.width) * device.height * 3);
    for (int y = 0; y < device.height; ++y) {
      for (int x = 0; x < device.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x * scale_, y * scale_);
        uint8_t* to = &device.rgb[(static_cast<size_t>(y) * device.width + x) * 3];
        // The fixed shifts assume red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: pixel
        // 0x123456 becomes 0x12, 0x34, 0x56.
        to[0] = static_cast<uint8_t>((pixel & image->red_mask) >> 16);
        to[1] = static_cast<uint8_t>((pixel & image->green_mask) >> 8);
        to[2] = static_cast<uint8_t>(pixel & image->blue_mask);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return device;
}

// The name sits inside an anchored regular expression, so special characters in it act as a
// pattern. With several matches the first is taken. The outputs may have been written even when
// the result is false.
bool FindDeskWindow(const platform::testing::XvfbServer& x, const std::string& name,
                    std::chrono::milliseconds bound, std::string* id, int* left, int* top) {
  auto field = [](const std::string& shell, const std::string& key) {
    const size_t at = shell.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + key.size() + 1);
  };
  return WaitUntil(
      [&] {
        *id = x.Run("xdotool search --onlyvisible --name '^" + name + "$' | head -1");
        if (id->empty()) return false;
        const std::string geometry = x.Run("xdotool getwindowgeometry --shell " + *id);
        *left = field(geometry, "X");
        *top = field(geometry, "Y");
        // A missing coordinate reads as -1 and keeps the wait going, as does a window placed left
        // of or above the screen's origin.
        return *left >= 0 && *top >= 0;
      },
      bound);
}

// Returns -1 when the sizes differ or the shots are empty, so a failed Shot is not mistaken for
// equality. Right and bottom are exclusive and clipped to the image; left and top must not be
// negative. The rectangle {0, 0, 240, 26} compares 6240 pixels.
int DifferingPixels(const platform::testing::Png& a, const platform::testing::Png& b, const RECT& r) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return -1;
  int differing = 0;
  for (int y = r.top; y < r.bottom && y < a.height; ++y) {
    for (int x = r.left; x < r.right && x < a.width; ++x) differing += a.At(x, y) != b.At(x, y) ? 1 : 0;
  }
  return differing;
}

}  // namespace walkthrough
