// The walkthrough's hands and eyes: programs started whole in process groups of
// their own, an X server of the walk's own with xdotool as the hand and XGetImage
// as the eye, and the logs the programs write (drawn text lines, the telephone
// system's report). Test-only; main thread of the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/xvfb_server.h"

namespace walkthrough {

// A program run whole, leading a process group of its own; standard output and
// error go to a file. The group is ended (TERM, then KILL after 5 s) when the
// object goes, also when a check failed.
class Program {
 public:
  Program() = default;
  ~Program() { Stop(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // False when it cannot be started. with_input keeps a pipe to its standard
  // input (else /dev/null); env entries ("NAME=value") are added to this
  // process's environment.
  bool Start(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const std::string& output_path, bool with_input);
  // Writes one line to its standard input; false when it is closed.
  bool Send(const std::string& line);
  // Ends the group and reaps the leader; true when it ended by itself within
  // wait (exit status in *status) rather than by the signals.
  bool WaitForExit(std::chrono::milliseconds wait, int* status);
  void Stop();
  // Ends the group at once with SIGKILL (nothing it would do at an orderly end is
  // done) and reaps the leader.
  void Kill();
  bool running() const { return pid_ > 0; }

 private:
  void CloseInput();
  pid_t pid_ = -1;
  int input_ = -1;
};

// The lines appended to a file from a remembered place on: each check looks only
// at what came after its step began.
class LogFile {
 public:
  explicit LogFile(std::string path) : path_(std::move(path)) {}
  // Remembers the current end; later reads start there.
  void Mark();
  // The lines after the mark.
  std::vector<std::string> LinesSinceMark() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  size_t mark_ = 0;
};

// One text line a program drew (see the platform's SOFTPHONE_TEXT_LOG hook).
struct DrawnLine {
  bool on_screen = false;  // drawn on the screen or a window, not into a memory bitmap
  RECT box{0, 0, 0, 0};    // device pixels (screen pixels when on_screen)
  bool cut = false;        // its clip rectangle cut part of it off
  std::string text;        // UTF-8
};
std::vector<DrawnLine> ParseDrawnLines(const std::vector<std::string>& lines);

// Installs a copy of the softphone program in `folder` (made here) beside links to
// what it loads (modules, skin, sounds). The phone keeps its call log and messages
// beside the program, so a run from the copy shares its stores with no other.
bool InstallPhoneCopy(const std::string& folder);

// The environment of a phone shown in a desktop window on the null audio device,
// on its own local address, writing its drawn text to `text_log_path` (the last
// entry, so a caller may replace it).
std::vector<std::string> DesktopPhoneEnvironment(const std::string& phone_address,
                                                 const std::string& text_log_path);

// Waits for a condition, checking every 40 ms, at most `bound`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

// A desktop window of a program on the walk's X server, showing the device's
// 240 x 320 screen at `scale` screen pixels per device pixel. Points are device
// pixels; the hand moves the pointer to them through XTest (xdotool).
class DeskWindow {
 public:
  DeskWindow(const platform::testing::XvfbServer* x, std::string id, int left, int top, int scale)
      : x_(x), id_(std::move(id)), left_(left), top_(top), scale_(scale) {}
  void Tap(int x, int y) const;
  // Two taps 80 ms apart at one point.
  void DoubleTap(int x, int y) const;
  // Press at the first point, move in steps to the second, release there.
  void Drag(int x1, int y1, int x2, int y2) const;
  // Keys by X keysym names ("Return", "BackSpace", "Down", "alt+Down"), with the
  // pointer over the window (the server's focus follows the pointer).
  void Keys(const std::string& keys) const;
  // Typed text (UTF-8; Hangul included).
  void Type(const std::string& text) const;
  // The window's device screen as the X server shows it now (one device pixel
  // read at each scaled pixel's top-left, through XGetImage); empty on failure.
  // REQUIRES: a TrueColor visual of 24 bits (the walk's Xvfb screen).
  platform::testing::Png Shot() const;
  const std::string& id() const { return id_; }

 private:
  std::string Point(int x, int y) const;
  const platform::testing::XvfbServer* x_;
  std::string id_;
  int left_;
  int top_;
  int scale_;
};

// The desktop window titled `name` once it is mapped (at most `bound`): its id and
// its place on the X screen; false when it never shows.
bool FindDeskWindow(const platform::testing::XvfbServer& x, const std::string& name,
                    std::chrono::milliseconds bound, std::string* id, int* left, int* top);

// How many pixels of the rectangle differ between two shots of the same size.
int DifferingPixels(const platform::testing::Png& a, const platform::testing::Png& b, const RECT& r);

}  // namespace walkthrough
