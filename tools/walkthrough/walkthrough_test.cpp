// The walkthrough: the softphone, the telephone-system simulator and the Today
// screen run whole, each in a desktop window on an X server of the test's own,
// driven only by pointer and key events through those windows, through the
// secondary dialogs and every kind of control. Each step of the table is an action
// and what a person then sees (a text drawn whole on the screen, a region of the
// window changed) or what the telephone system receives (its report lines).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/base/device_root.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/own_loopback.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/xvfb_server.h"
#include "tools/walkthrough/desk.h"

namespace walkthrough {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Waits are bounds, never the check: generous for a loaded machine.
constexpr milliseconds kBound = seconds(20);

// A text without the spaces around it.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// How the walk's addresses begin on screen: "127.a." of the process's own block.
std::string OwnAddressStart() {
  return "127." + std::to_string(platform::testing::OwnLoopbackBlock().second) + ".";
}

// Everything the walk started, ended when it goes (also after a failed check).
class Walk {
 public:
  Walk()
      : text_(root_.path() + "/drawn.txt"),
        today_text_(root_.path() + "/today-drawn.txt"),
        system_(root_.path() + "/system.txt") {
    system_address_ = platform::testing::OwnLoopback(2);
    phone_address_ = platform::testing::OwnLoopback(1);
  }

  // WALKTHROUGH_KEEP=<folder> keeps the walk's logs and pictures there.
  ~Walk() {
    const char* keep = std::getenv("WALKTHROUGH_KEEP");
    if (keep == nullptr || *keep == 0) return;
    std::error_code error;
    std::filesystem::create_directories(keep, error);
    for (const auto& entry : std::filesystem::directory_iterator(root_.path(), error)) {
      if (entry.is_regular_file(error)) {
        std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
      }
    }
  }

  // The X server, the login record, the telephone system and the Today screen.
  bool StartDesk(std::string* why) {
    if (!x_.Start(1024, 700)) return Fail(why, "Xvfb did not start");
    Program setup;
    int status = -1;
    if (!setup.Start(Bin("login-setup"), {"--system", system_address_, "--station", "1001", "--password", "1234"}, {},
                     root_.path() + "/login-setup.txt", false) ||
        !setup.WaitForExit(kBound, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Fail(why, "login-setup failed");
    }
    if (!simulator_.Start(Bin("keyset-simulator"),
                          {"--address", system_address_, "--station", "1001", "--password", "1234"}, {},
                          system_.path(), true)) {
      return Fail(why, "the simulator did not start");
    }
    if (!InstallPhone()) return Fail(why, "the phone could not be installed in the walk's folder");
    std::vector<std::string> today_environment = Environment();
    today_environment.back() = std::string(platform::kTextLogVariable) + "=" + today_text_.path();
    if (!today_.Start(Bin("today_host"), {"--install", "--run"}, today_environment, root_.path() + "/today.txt",
                      false)) {
      return Fail(why, "the Today host did not start");
    }
    std::string id;
    int left = 0;
    int top = 0;
    if (!FindDeskWindow(x_, "today_host", kBound, &id, &left, &top)) return Fail(why, "no Today window");
    return true;
  }

  // The phone, until its window shows and the telephone system saw it log in.
  bool StartPhone(std::string* why) {
    system_.Mark();
    std::vector<std::string> environment = Environment();
    if (!record_dir_.empty()) {
      // Appended in place: g++ 12 misreads the temporaries of a + b + c (-Warray-bounds).
      std::string entry = platform::audio::kRecordDirVariable;
      entry += '=';
      entry += record_dir_;
      environment.insert(environment.begin(), std::move(entry));
    }
    if (!phone_.Start(install_ + "/softphone", {}, environment, root_.path() + "/softphone.txt", false)) {
      return Fail(why, "the softphone did not start");
    }
    std::string id;
    int left = 0;
    int top = 0;
    if (!FindDeskWindow(x_, "softphone", kBound, &id, &left, &top)) return Fail(why, "no softphone window");
    phone_window_.emplace(&x_, id, left, top, 2);
    if (!WaitUntil([&] { return SystemSaid("phone logged in"); }, kBound)) return Fail(why, "the phone never logged in");
    return true;
  }

  // The handset's contacts, as a person entered them before.
  static bool AddContacts() {
    namespace contacts = platform::contacts;
    contacts::PocketOutlookApp app;
    if (!app.Logon(nullptr)) return false;
    std::unique_ptr<contacts::ContactsFolder> folder = app.GetDefaultFolder(contacts::olFolderContacts);
    if (folder == nullptr) return false;
    contacts::ContactItem kim;
    kim.last_name = u"Kim";
    kim.first_name = u"Minsu";
    kim.business_telephone = u"31001";
    kim.mobile_telephone = u"31002";
    contacts::ContactItem lee;
    lee.last_name = u"Lee";
    lee.first_name = u"Jiwon";
    lee.home_telephone = u"31003";
    lee.business_telephone = u"42000";
    return folder->Save(&kim) && folder->Save(&lee);
  }

  // The Contacts application hands its first contact to the phone (its command
  // module run by the contacts host); true when it ran.
  bool ChooseFirstContact() {
    Program contacts;
    int status = -1;
    return contacts.Start(Bin("contacts_host"), {"--report", "\\contacts-report.txt", "--choose", "1"}, Environment(),
                          root_.path() + "/contacts.txt", false) &&
           contacts.WaitForExit(kBound, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Whether the telephone system's report ever held a line with `text`.
  bool SystemEverSaid(const std::string& text) const {
    for (const std::string& line : LogFile(system_.path()).LinesSinceMark()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Ends the phone as a crash or a pulled battery would (nothing saved at its exit),
  // then starts it again as StartPhone does.
  bool KillAndStartPhone(std::string* why) {
    phone_.Kill();
    return StartPhone(why);
  }

  // From the next start on, the phone's wave-out devices record what they play, a
  // WAV file each, in a folder of the walk's own.
  bool RecordPhoneAudio() {
    record_dir_ = root_.path() + "/played";
    std::error_code error;
    return std::filesystem::create_directory(record_dir_, error) && !error;
  }
  // Whether a recorded WAV file of this sample rate holds sound played.
  bool PlayedAtRate(uint32_t rate) const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(record_dir_, error)) {
      std::ifstream in(entry.path(), std::ios::binary);
      unsigned char header[44] = {};
      if (!in.read(reinterpret_cast<char*>(header), sizeof(header))) continue;
      const uint32_t file_rate = header[24] | (header[25] << 8) | (header[26] << 16) | (uint32_t{header[27]} << 24);
      if (file_rate == rate && entry.file_size(error) > sizeof(header)) return true;
    }
    return false;
  }

  // A second ring file beside the installed ones (a copy of the first, under `name`,
  // its header saying 11025 samples a second, so that where it plays shows): the
  // phone's ring folder becomes a folder of its own.
  bool AddRingFile(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path ring = fs::path(install_) / "ring";
    std::error_code error;
    const fs::path installed = fs::read_symlink(ring, error);
    if (error || !fs::remove(ring, error) || !fs::create_directory(ring, error)) return false;
    fs::path first;
    for (const auto& entry : fs::directory_iterator(installed, error)) {
      fs::copy_file(entry.path(), ring / entry.path().filename(), error);
      if (error) return false;
      if (first.empty()) first = entry.path();
    }
    if (first.empty() || !fs::copy_file(first, ring / name, error) || error) return false;
    std::fstream file(ring / name, std::ios::in | std::ios::out | std::ios::binary);
    const unsigned char rate[8] = {0x11, 0x2B, 0, 0, 0x22, 0x56, 0, 0};  // 11025 a second, 22050 bytes (16-bit mono)
    file.seekp(24);
    return static_cast<bool>(file.write(reinterpret_cast<const char*>(rate), sizeof(rate)));
  }

  // Whether the phone ended by itself (a person ended it), within the bound.
  bool WaitForPhoneExit() {
    int status = 0;
    return phone_.WaitForExit(kBound, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  const DeskWindow& phone() const { return *phone_window_; }
  const std::string& system_address() const { return system_address_; }
  // Whether the Today screen drew a line holding `text` since the desk started.
  bool TodayShowed(const std::string& text) const {
    for (const DrawnLine& line : ParseDrawnLines(today_text_.LinesSinceMark())) {
      if (line.on_screen && line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  Program& simulator() { return simulator_; }

  // The step's start: later checks see only what happens from here.
  void Mark() {
    text_.Mark();
    system_.Mark();
  }

  // Lines drawn on the phone's screen since the mark.
  std::vector<DrawnLine> Drawn() const {
    std::vector<DrawnLine> lines;
    for (DrawnLine& line : ParseDrawnLines(text_.LinesSinceMark())) {
      if (line.on_screen) lines.push_back(std::move(line));
    }
    return lines;
  }
  bool SystemSaid(const std::string& text) const {
    for (const std::string& line : system_.LinesSinceMark()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Where a line of exactly `text` (spaces around it aside) was last drawn whole where the screen shows it
  // (at any time).
  std::optional<RECT> Where(const std::string& text) const {
    std::optional<RECT> found;
    for (const DrawnLine& line : ParseDrawnLines(LogFile(text_.path()).LinesSinceMark())) {
      if (line.on_screen && !line.cut && Trimmed(line.text) == text) found = line.box;
    }
    return found;
  }
  platform::testing::Png Shot() const { return phone_window_->Shot(); }
  // The whole X screen as a PNG file in the walk's folder.
  void KeepScreen(const std::string& name) const { x_.Run("import -window root " + root_.path() + "/" + name); }
  std::string drawn_path() const { return text_.path(); }

 private:
  static bool Fail(std::string* why, const std::string& what) {
    *why = what;
    return false;
  }
  static std::string Bin(const std::string& name) { return platform::ProgramFolder() + "/" + name; }
  bool InstallPhone() {
    install_ = root_.path() + "/phone";
    return InstallPhoneCopy(install_);
  }
  std::vector<std::string> Environment() const {
    return DesktopPhoneEnvironment(phone_address_, text_.path());  // the text log last: the Today host's takes its place
  }

  platform::testing::TempDeviceRoot root_;
  platform::testing::XvfbServer x_;
  LogFile text_;
  LogFile today_text_;
  LogFile system_;
  std::string system_address_;
  std::string phone_address_;
  std::string install_;  // the phone's own folder
  std::string record_dir_;  // where the phone's played sound is recorded; empty: nowhere
  // Ended in reverse order: the phone first, the telephone system last.
  Program simulator_;
  Program today_;
  Program phone_;
  std::optional<DeskWindow> phone_window_;
};

// One step: what a person does, then what they see or the telephone system gets.
// With a region, the step also needs that part of the window to change.
struct Step {
  std::string name;
  std::function<bool(Walk&)> act;  // false: the thing to act on is not there
  std::function<bool(const Walk&)> seen;
  std::optional<RECT> changes;
};

// Actions.
std::function<bool(Walk&)> TapAt(int x, int y) {
  return [=](Walk& w) {
    w.phone().Tap(x, y);
    return true;
  };
}
// A tap on the middle of a text where the screen last showed it.
std::function<bool(Walk&)> TapOn(const std::string& text) {
  return [=](Walk& w) {
    const std::optional<RECT> box = w.Where(text);
    if (!box) return false;
    w.phone().Tap((box->left + box->right) / 2, (box->top + box->bottom) / 2);
    return true;
  };
}
// A tap on the first of the texts the screen shows (the words differ by language).
std::function<bool(Walk&)> TapOnAny(std::vector<std::string> texts) {
  return [=](Walk& w) {
    for (const std::string& text : texts) {
      if (w.Where(text)) return TapOn(text)(w);
    }
    return false;
  };
}
// Digits tapped on the face's dial pad.
std::function<bool(Walk&)> TapDigits(const std::string& digits) {
  return [=](Walk& w) {
    for (const char digit : digits) {
      if (digit < '0' || digit > '9') return false;
      // Key centres of the face: 1-9 in rows of three from (31, 145), 0 below 8.
      const int index = digit == '0' ? 10 : digit - '1';
      w.phone().Tap(31 + 51 * (index % 3), 145 + 33 * (index / 3));
    }
    return true;
  };
}
// Two actions, one after the other.
std::function<bool(Walk&)> Then(std::function<bool(Walk&)> first, std::function<bool(Walk&)> second) {
  return [=](Walk& w) { return first(w) && second(w); };
}
std::function<bool(Walk&)> Drag(int x1, int y1, int x2, int y2) {
  return [=](Walk& w) {
    w.phone().Drag(x1, y1, x2, y2);
    return true;
  };
}
std::function<bool(Walk&)> Keys(const std::string& keys) {
  return [=](Walk& w) {
    w.phone().Keys(keys);
    return true;
  };
}
std::function<bool(Walk&)> Type(const std::string& text) {
  return [=](Walk& w) {
    w.phone().Type(text);
    return true;
  };
}
// A command typed at the telephone system's terminal.
std::function<bool(Walk&)> System(const std::string& command) {
  return [=](Walk& w) { return w.simulator().Send(command); };
}

// What is seen: each text drawn whole on the phone's screen since the step began.
std::function<bool(const Walk&)> Shows(std::vector<std::string> texts) {
  return [=](const Walk& w) {
    const std::vector<DrawnLine> drawn = w.Drawn();
    for (const std::string& text : texts) {
      bool found = false;
      for (const DrawnLine& line : drawn) found = found || (!line.cut && line.text.find(text) != std::string::npos);
      if (!found) return false;
    }
    return true;
  };
}
// A line of exactly `text` (spaces around it aside) drawn whole since the step began.
std::function<bool(const Walk&)> ShowsLine(std::string text) {
  return [=](const Walk& w) {
    for (const DrawnLine& line : w.Drawn()) {
      if (!line.cut && Trimmed(line.text) == text) return true;
    }
    return false;
  };
}
// Each of `texts` drawn whole since the step began and none of `absent` drawn (in
// part or whole) from the first of `texts` on. Checked again once the picture
// stands still.
std::function<bool(const Walk&)> ShowsWithout(std::vector<std::string> texts, std::vector<std::string> absent) {
  // Only what is drawn from the first text's appearance on counts: before it the
  // screen still showed what the step replaced (and a face redrawn in between,
  // such as the idle screen at a minute's date, is no fault).
  return [=](const Walk& w) {
    if (!Shows(texts)(w)) return false;
    bool appeared = texts.empty();
    for (const DrawnLine& line : w.Drawn()) {
      if (!appeared) appeared = line.text.find(texts.front()) != std::string::npos;
      if (!appeared) continue;
      for (const std::string& text : absent) {
        if (line.text.find(text) != std::string::npos) return false;
      }
    }
    return true;
  };
}
// A line of the telephone system's report since the step began.
std::function<bool(const Walk&)> SystemReports(const std::string& text) {
  return [=](const Walk& w) { return w.SystemSaid(text); };
}
// Something that must not happen: seen once `quiet` has passed since the first
// look without it (a step that waits for it fails at the bound).
std::function<bool(const Walk&)> NeverWithin(std::function<bool(const Walk&)> happened, milliseconds quiet) {
  auto first_look = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  auto seen_once = std::make_shared<bool>(false);
  return [=](const Walk& w) {
    if (!*first_look) *first_look = std::chrono::steady_clock::now();
    *seen_once = *seen_once || happened(w);
    return !*seen_once && std::chrono::steady_clock::now() - **first_look >= quiet;
  };
}
// Each of `texts` drawn whole since the step began, and no line drawn on the screen
// since then cut without a sign: what does not fit ends in "...".
std::function<bool(const Walk&)> ShowsUncut(std::vector<std::string> texts) {
  return [=](const Walk& w) {
    if (!Shows(texts)(w)) return false;
    for (const DrawnLine& line : w.Drawn()) {
      if (line.cut) return false;
    }
    return true;
  };
}
constexpr RECT kUnreadIndicator{162, 12, 180, 28};  // the display's unread-message indicator
constexpr POINT kFirstLamp{162, 138};  // the first programmable key's lamp bar
// The face (`text` drawn) with the unread-message indicator out: as in `unlit`, a
// shot of the face before any message came.
std::function<bool(const Walk&)> ShowsIndicatorOut(std::shared_ptr<platform::testing::Png> unlit,
                                                   const std::string& text) {
  return [=](const Walk& w) { return Shows({text})(w) && DifferingPixels(*unlit, w.Shot(), kUnreadIndicator) == 0; };
}
std::function<bool(const Walk&)> ShowsIndicatorLit(std::shared_ptr<platform::testing::Png> unlit,
                                                   const std::string& text) {
  return [=](const Walk& w) { return Shows({text})(w) && DifferingPixels(*unlit, w.Shot(), kUnreadIndicator) > 0; };
}
// The first programmable key's lamp seen lit and seen dark, by turns, since the
// step began.
std::function<bool(const Walk&)> LampBlinks() {
  auto lit = std::make_shared<bool>(false);
  auto dark = std::make_shared<bool>(false);
  return [=](const Walk& w) {
    const platform::testing::Png shot = w.Shot();
    if (shot.width == 0) return false;
    const COLORREF colour = shot.At(kFirstLamp.x, kFirstLamp.y);
    *lit = *lit || colour == RGB(255, 0, 0);
    *dark = *dark || (*lit && colour != RGB(255, 0, 0));
    return *lit && *dark;
  };
}
// A tap right of a label, at x on its line (an edit beside its label).
std::function<bool(Walk&)> TapBeside(const std::string& label, int x) {
  return [=](Walk& w) {
    const std::optional<RECT> box = w.Where(label);
    if (!box) return false;
    w.phone().Tap(x, (box->top + box->bottom) / 2);
    return true;
  };
}
std::function<bool(const Walk&)> Nothing() {
  return [](const Walk&) { return true; };
}
// Both of two things seen.
std::function<bool(const Walk&)> And(std::function<bool(const Walk&)> first,
                                     std::function<bool(const Walk&)> second) {
  return [=](const Walk& w) { return first(w) && second(w); };
}
// The command bar's row at the screen's bottom, left of the shell's tray.
constexpr RECT kBarRow{0, 296, 200, 318};
// A bar beneath a box or a nested dialog, read as a person reads it: greyed, with
// no dark ink and no colour in its row (only the greys of disabled titles and
// pictures on its face). A live bar's black titles or coloured pictures fail it.
std::function<bool(const Walk&)> BarGreyed() {
  return [](const Walk& w) {
    const platform::testing::Png shot = w.Shot();
    if (shot.width < kBarRow.right || shot.height < kBarRow.bottom) return false;
    for (int y = kBarRow.top; y < kBarRow.bottom; ++y) {
      for (int x = kBarRow.left; x < kBarRow.right; ++x) {
        const COLORREF pixel = shot.At(x, y);
        const int r = GetRValue(pixel);
        const int g = GetGValue(pixel);
        const int b = GetBValue(pixel);
        if (std::max({r, g, b}) - std::min({r, g, b}) > 16 || std::min({r, g, b}) < 112) return false;
      }
    }
    return true;
  };
}

// The last lines drawn on the screen since the step began, for a failure's report.
std::string RecentlyDrawn(const Walk& walk) {
  const std::vector<DrawnLine> lines = walk.Drawn();
  std::string report = "drawn on the screen since the step began (last 40):\n";
  for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i) {
    const RECT& box = lines[i].box;
    report += "  (" + std::to_string(box.left) + "," + std::to_string(box.top) + ")-(" +
              std::to_string(box.right) + "," + std::to_string(box.bottom) + ")" +
              (lines[i].cut ? " cut " : " ") + lines[i].text + "\n";
  }
  return report;
}

// Runs the steps in order; stops at the first that is not seen.
void RunSteps(Walk& walk, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const auto began = std::chrono::steady_clock::now();
    walk.Mark();
    platform::testing::Png before;
    if (step.changes) before = walk.Shot();
    ASSERT_TRUE(step.act(walk)) << "nothing to act on in: " << step.name;
    const bool seen = WaitUntil(
        [&] {
          if (!step.seen(walk)) return false;
          return !step.changes || DifferingPixels(before, walk.Shot(), *step.changes) > 0;
        },
        kBound);
    if (!seen) walk.KeepScreen("failed.png");
    ASSERT_TRUE(seen) << "not seen after: " << step.name << "\n" << RecentlyDrawn(walk);
    // A person acts on what stands still: the next step begins once the window's
    // picture stops changing (the last of a dialog's controls drawn).
    platform::testing::Png last = walk.Shot();
    WaitUntil(
        [&] {
          platform::testing::Png now = walk.Shot();
          const bool still = DifferingPixels(last, now, RECT{0, 0, 240, 320}) == 0;
          last = std::move(now);
          return still;
        },
        seconds(5));
    // What was seen still holds once everything is drawn (a text that must not
    // show may be drawn last).
    ASSERT_TRUE(step.seen(walk)) << "no longer seen once still: " << step.name << "\n" << RecentlyDrawn(walk);
    std::printf("%6lld ms  %s\n",
                static_cast<long long>(
                    std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began).count()),
                step.name.c_str());
    std::fflush(stdout);
  }
}

// Places on the phone's screen (device pixels) where the thing to tap shows no text.
constexpr int kToolMenuX = 20;  // the command bar's "도구", also the dialogs' own
constexpr int kBarY = 307;      // the command bar's row
constexpr int kSettingsButtonX = 78;
constexpr int kWriteX = 60;  // the message history's write (send) and close pictures
constexpr int kCloseX = 130;
constexpr int kOkX = 25;  // the pictures of a dialog's OK and cancel commands
constexpr int kCancelX = 75;
constexpr RECT kFirstSlider{5, 65, 235, 86};
constexpr RECT kListRows{2, 60, 238, 100};
constexpr RECT kCallRows{2, 60, 238, 130};  // the call log's first rows
constexpr RECT kSpeedList{145, 64, 235, 114};  // the rows of the scroll speed box's list
constexpr RECT kBatteryCheck{14, 162, 30, 178};
constexpr RECT kFace{0, 0, 240, 290};
constexpr RECT kBubble{4, 190, 236, 290};  // the incoming-call bubble above the bar
constexpr RECT kConferenceCheck{142, 62, 160, 80};
constexpr RECT kToolMenuItems{2, 200, 120, 294};
constexpr RECT kRingRow{4, 94, 234, 110};
constexpr int kRingOkX = 67;  // the ring dialog's bar has its tool menu first
constexpr int kRingCancelX = 130;
// The display's search list (laid at (10, 15)): its picture chooses, its arrows page.
constexpr int kSearchChooseX = 25;
constexpr int kSearchChooseY = 30;
constexpr int kSearchNextX = 213;
constexpr int kSearchArrowY = 40;
// The absence dialog's clear button (its state text says the same word).
constexpr int kAbsenceClearX = 120;
constexpr int kAbsenceButtonY = 266;
// Its list's scroll bar (the thumb at the top) and its edit.
constexpr int kAbsenceBarX = 229;
constexpr int kAbsenceThumbY = 120;
constexpr int kAbsenceBarEndY = 200;
constexpr RECT kAbsenceEdit{4, 221, 175, 238};
constexpr RECT kAbsenceRows{4, 90, 220, 190};  // its list's rows
// The voice page's echo check box; the forwarding page's busy radio and its number.
constexpr uint32_t kSoftRingRate = 11025;  // the sample rate of the walk's second ring file
constexpr RECT kLockBox{135, 106, 235, 128};  // the system page's lock box
constexpr POINT kVoiceTab{200, 12};  // the last tab, cut at the screen's edge
constexpr RECT kVoiceEchoCheck{122, 70, 146, 86};
constexpr POINT kVoiceEcho{134, 78};
constexpr RECT kForwardBusyRadio{10, 95, 30, 113};
constexpr POINT kForwardBusyNumber{186, 104};
constexpr POINT kNotice{120, 150};  // inside a timed notice
constexpr int kPasswordEditX = 186;  // the password change's edits, right of their labels
constexpr POINT kTalk{205, 215};  // the face's Talk and End keys
constexpr POINT kEnd{205, 247};
constexpr POINT kTransferKey{121, 107};  // the face's 전환

TEST(WalkthroughTest, EveryScreenAsAPersonDrivesIt) {
  if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Walk walk;
  ASSERT_TRUE(Walk::AddContacts()) << "the contacts could not be written";
  std::string why;
  ASSERT_TRUE(walk.StartDesk(&why)) << why;
  ASSERT_TRUE(walk.StartPhone(&why)) << why;
  EXPECT_TRUE(WaitUntil([&] { return walk.TodayShowed("QX Softphone (Online)"); }, kBound))
      << "the Today item never showed the phone online";
  const auto tool_menu = TapAt(kToolMenuX, kBarY);
  // The face before any message came: the unread-message indicator out.
  auto unlit = std::make_shared<platform::testing::Png>(walk.Shot());
  // Typed through the desktop's keyboard as a person writes it: Hangul reaches the
  // edit and the system as readable text.
  const std::string typed = "hi 안녕";
  const std::vector<Step> steps = {
      // The keyset face: keys, the call the phone dials and the one it is called in.
      {"digits and Talk dial a call", [](Walk& w) {
         for (const POINT key : {POINT{85, 150}, POINT{85, 246}, POINT{85, 246}, POINT{85, 150}, kTalk}) {
           w.phone().Tap(key.x, key.y);
         }
         return true;
       },
       SystemReports("the phone dials 2002"), std::nullopt},
      {"End hangs the dialled call up", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      {"a mobile number is dialled", Then(TapDigits("01099998888"), TapAt(kTalk.x, kTalk.y)),
       SystemReports("the phone dials 01099998888"), std::nullopt},
      {"End hangs it up", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      // Four digits at idle list the contacts whose numbers begin with them, over the display.
      {"four digits list the contacts found", TapDigits("3100"), Shows({"KimMinsu [Office]", "1/3", "31001"}),
       std::nullopt},
      {"the list's next arrow shows the next", TapAt(kSearchNextX, kSearchArrowY), Shows({"KimMinsu [MOBILE]", "2/3"}),
       std::nullopt},
      {"Right shows the last", Keys("Right"), Shows({"LeeJiwon [HOME]", "3/3"}), std::nullopt},
      {"a tap on its picture dials the contact", TapAt(kSearchChooseX, kSearchChooseY),
       SystemReports("the phone dials 31003"), std::nullopt},
      {"End hangs that call up", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      // The Contacts application hands a contact over; its number is chosen and dialled.
      {"a contact handed over asks for its number", [](Walk& w) { return w.ChooseFirstContact(); },
       Shows({"전화번호 선택", "Minsu", "31001", "31002"}), std::nullopt},
      {"its mobile number is chosen", TapOn("휴대폰"), Shows({"휴대폰 : 31002"}), std::nullopt},
      {"the dial button dials it", TapOn("전화걸기"), SystemReports("the phone dials 31002"), std::nullopt},
      {"End hangs it up", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      {"the tool menu opens", tool_menu, Shows({"메시지 함", "통화 이력", "볼륨...", "끝내기..."}), std::nullopt},
      {"the message history opens", TapOn("메시지 함"), Shows({"메시지 이력", "새 메시지: 0개"}), std::nullopt},
      {"a message arrives and shows at once over a greyed bar", System("sms 1001 반가워요 walk"),
       And(Shows({"수신 메시지", "반가워요 walk"}), BarGreyed()), std::nullopt},
      {"its OK leaves it unread in the history, its date and every text uncut", TapOn("확인"),
       ShowsUncut({"새 메시지: 1개"}), std::nullopt},
      {"a double tap on its row opens it", [](Walk& w) {
         w.phone().DoubleTap(40, 74);
         return true;
       },
       And(Shows({"메시지 보기", "반가워요 walk"}), BarGreyed()), std::nullopt},
      {"closing it leaves it read", TapOn("닫기"), Shows({"새 메시지: 0개"}), std::nullopt},
      {"the folder box drops its list", TapOn("수신메시지"), Shows({"발신메시지", "문장보관함"}), std::nullopt},
      {"a tap on a row chooses the phrases", TapOn("문장보관함"), Shows({"문장보관함"}), kListRows},
      {"the write command opens the send dialog", TapAt(kWriteX, kBarY), Shows({"메시지 보내기"}), std::nullopt},
      {"the number is typed", Type("2002"), Shows({"2002"}), std::nullopt},
      {"a tap moves to the text, typed too", [typed](Walk& w) {
         w.phone().Tap(120, 150);
         w.phone().Type(typed);
         return true;
       },
       Shows({typed}), std::nullopt},
      {"the send dialog's tool menu opens", tool_menu, Shows({"문장 불러오기"}), std::nullopt},
      {"the phrase box opens", TapOn("문장 불러오기"), Shows({"문장 보관함", "선택"}), std::nullopt},
      {"its cancel keeps the text", TapOn("취소"), Shows({typed}), std::nullopt},
      {"a call behind the send dialog shows in a bubble", System("call 2005 Choi"), Shows({"전화 수신 알림", "2005"}),
       std::nullopt},
      {"the caller hangs up: the bubble goes", System("hangup"), Nothing(), kBubble},
      {"send: the system receives the message", TapAt(kWriteX, kBarY), SystemReports("message from the phone to 2002: " + typed),
       std::nullopt},
      {"the folder box drops again", TapOn("문장보관함"), Shows({"발신메시지"}), std::nullopt},
      {"Up and Enter in the open list choose the sent folder, which holds it", Keys("Up Return"),
       ShowsWithout({"2002"}, {"메시지 보내기"}), std::nullopt},
      {"a tap on the list's scroll bar shows its text", TapAt(205, 283), Shows({typed}), std::nullopt},
      {"close the history: the face shows the missed call", TapAt(kCloseX, kBarY), Shows({"부재중 통화", "1 통화"}),
       std::nullopt},
      // The volume dialog's sliders: a drag, then the arrow keys on the focused one.
      {"the tool menu once more", tool_menu, Shows({"볼륨..."}), std::nullopt},
      {"the volume dialog opens", TapOn("볼륨..."), Shows({"오디오 볼륨 설정", "벨소리 볼륨"}), std::nullopt},
      {"a drag moves the first slider", Drag(139, 75, 60, 75), Nothing(), kFirstSlider},
      {"Right moves it on", Keys("Right Right"), Nothing(), kFirstSlider},
      {"OK keeps it", TapAt(kOkX, kBarY), Shows({"1001"}), std::nullopt},
      // The call log: its filter box, and the "delete all?" box answered No.
      {"the tool menu for the call log", tool_menu, Shows({"통화 이력"}), std::nullopt},
      {"the call log opens, no text in it cut without a sign", TapOn("통화 이력"), ShowsUncut({"통화 내역", "전체"}),
       std::nullopt},
      {"its filter box drops its list", TapOn("전체"), Shows({"최근발신번호", "부재중 전화"}), std::nullopt},
      {"Down and Enter in the open list choose the dialled calls", Keys("Down Return"),
       Shows({"최근발신번호", "2002", "31002"}), std::nullopt},
      {"a tap chooses the newest call", TapOn("31002"), Nothing(), kCallRows},
      {"Down chooses the next call", Keys("Down"), Nothing(), kCallRows},
      {"End chooses the last call", Keys("End"), Nothing(), kCallRows},
      {"Home chooses the first again", Keys("Home"), Nothing(), kCallRows},
      {"the call log's tool menu", tool_menu, Shows({"전체 삭제"}), std::nullopt},
      {"delete all asks first", TapOn("전체 삭제"), Shows({"모두 삭제하시겠습니까?", "예", "아니오"}), std::nullopt},
      {"No keeps the calls", TapOn("아니오"), Shows({"2002"}), std::nullopt},
      // A call behind the call log: the bubble shows it; the face shows it once the log closes.
      {"a call behind the call log shows in a bubble", System("call 2004 Park"), Shows({"전화 수신 알림", "2004"}),
       std::nullopt},
      {"closing the log shows the call on the face", TapAt(kCloseX, kBarY), Shows({"CALL FROM 2004"}), std::nullopt},
      {"the bubble answers it", TapOnAny({"응답", "Call"}), SystemReports("the phone answers 2004"), std::nullopt},
      {"End hangs it up", Keys("F4"), SystemReports("the phone hangs up"), std::nullopt},
      // The conference dialog: an edit, a check box.
      {"the tool menu for the conference", tool_menu, Shows({"회의 통화"}), std::nullopt},
      {"the conference dialog opens", TapOn("회의 통화"), Shows({"[ 그룹 ]", "전체발신", "회의종료"}), std::nullopt},
      {"a number is typed in its first line", Type("2002"), Shows({"2002"}), std::nullopt},
      {"its check box is ticked", TapAt(150, 71), Nothing(), kConferenceCheck},
      {"ending the conference closes it", TapOn("회의종료"), Shows({"1001"}), std::nullopt},
      // Escape asks the exit question; its cancel keeps the phone.
      {"Escape asks to exit", Keys("Escape"), Shows({"Softphone을 종료하시겠습니까?", "취소"}), std::nullopt},
      {"cancel keeps the phone", TapOn("취소"), Shows({"1001"}), std::nullopt},
      // A lamp the telephone system sets blinking blinks.
      {"a blinking lamp blinks", System("lamp 0 7"), LampBlinks(), std::nullopt},
      {"the lamp goes out", System("lamp 0 0"), Nothing(), std::nullopt},
      // The settings sheet: tabs, a drop-down box, a check box, the tab scroll arrows.
      {"the settings sheet opens", TapAt(kSettingsButtonX, 311), Shows({"일반", "뉴스 스크롤 속도:", "배터리 경고창 팝업"}),
       std::nullopt},
      {"the scroll speed box drops its list", TapOn("보통"), Shows({"빠르게", "느리게"}), std::nullopt},
      {"a row of it is chosen", TapOn("빠르게"), Shows({"빠르게"}), std::nullopt},
      {"Alt+Down drops the box's list", Keys("alt+Down"), Shows({"느리게", "보통"}), std::nullopt},
      {"Up lights the row above", Keys("Up"), Shows({"보통"}), kSpeedList},
      {"Enter chooses it and closes the list", Keys("Return"), ShowsWithout({"보통"}, {"느리게"}), std::nullopt},
      {"a check box is cleared", TapOn("배터리 경고창 팝업"), Nothing(), kBatteryCheck},
      {"the alarm-sound chooser opens in the phone's sound folder, in Korean", TapOn("알림음 선택"),
       ShowsWithout({".\\snd", "cdmaAlarm.wav", "ring_Normal.wav", "확인", "취소"}, {"[run]", "[devices]", "OK"}),
       std::nullopt},
      {"a tap chooses a sound", TapOn("cdmaAlarm.wav"), Nothing(), std::nullopt},
      {"OK takes it", TapOn("확인"), Shows({"상태정보 보기"}), std::nullopt},
      {"the status information box over the sheet's greyed bar", TapOn("상태정보 보기"),
       And(Shows({"부재 메시지 : 해제", "SSID", "System : " + OwnAddressStart()}), BarGreyed()), std::nullopt},
      {"a tap on the sheet's OK beneath the box does nothing", TapAt(kOkX, kBarY),
       NeverWithin(SystemReports("absence message"), milliseconds(500)), std::nullopt},
      {"its OK puts it away; the sheet stays and sent nothing", TapOn("확인"),
       And(Shows({"상태정보 보기"}), NeverWithin(SystemReports("absence message"), milliseconds(500))),
       std::nullopt},
      // Behind the open sheet the phone still takes a message and a call.
      {"a message arrives behind the sheet", System("sms 1001 behind the sheet"),
       Shows({"수신 메시지", "behind the sheet"}), std::nullopt},
      {"its OK goes back to the sheet", TapOn("확인"), Shows({"상태정보 보기"}), std::nullopt},
      {"the phone tab", TapOn("전화기"), Shows({"비밀번호 변경", "벨소리선택"}), std::nullopt},
      {"the password change opens over a greyed bar", TapOn("비밀번호 변경"),
       And(Shows({"기존 비밀번호", "새 비밀번호 확인"}), BarGreyed()), std::nullopt},
      {"a typed password shows as stars", Type("12"), Shows({"**"}), std::nullopt},
      {"the current password is typed", Then(Keys("BackSpace BackSpace"), Type("0000")), Shows({"****"}),
       std::nullopt},
      {"the new password twice",
       Then(Then(TapBeside("새 비밀번호", kPasswordEditX), Type("0000")),
            Then(TapBeside("새 비밀번호 확인", kPasswordEditX), Type("0000"))),
       Nothing(), std::nullopt},
      {"save tells how the change takes effect, read whole", TapOn("저장"),
       ShowsUncut({"반드시", "[확인] 버튼을", "바랍니다."}), std::nullopt},
      {"a tap puts the notice away", TapAt(kNotice.x, kNotice.y), Shows({"벨소리선택"}), std::nullopt},
      {"the ring dialog opens", TapOn("벨소리선택"), Shows({"벨소리 설정", "ring_Normal.wav"}), std::nullopt},
      {"the ring dialog's tool menu", tool_menu, Shows({"재생 하기", "중지 하기"}), std::nullopt},
      {"play with no ring chosen asks for one", TapOn("재생 하기"), Shows({"항목을 선택해 주세요"}), std::nullopt},
      {"a tap puts the notice away", TapOn("항목을 선택해 주세요"), Shows({"벨소리 설정"}), std::nullopt},
      {"a tap on the ring chooses it", TapOn("ring_Normal"), Nothing(), kRingRow},
      {"the ring dialog's tool menu once more", tool_menu, Shows({"재생 하기"}), std::nullopt},
      {"play closes the menu", TapOn("재생 하기"), Nothing(), kToolMenuItems},
      {"its cancel goes back to the sheet", TapAt(kRingCancelX, kBarY), Shows({"비밀번호 변경"}), std::nullopt},
      {"the system tab", TapOn("시스템"), Shows({"언어 선택:", "로그인 정보"}), std::nullopt},
      {"the login settings open over a greyed bar", TapOn("로그인 정보"),
       And(Shows({"로그인 설정", OwnAddressStart(), "****"}), BarGreyed()), std::nullopt},
      {"the login settings close unchanged", TapOn("취소"), Shows({"로그인 정보"}), std::nullopt},
      // The absence message: a fixed one cannot be modified; one is set, sent, shown, cleared.
      {"the absence message dialog opens over a greyed bar", TapOn("부재메시지"),
       And(Shows({"부재 메시지 설정", "2: Lunch"}), BarGreyed()), std::nullopt},
      {"a tap on a message shows it in the edit", TapOn("2: Lunch"), ShowsLine("Lunch"), std::nullopt},
      {"End chooses the last message, scrolled into sight", Keys("End"), Shows({"20:"}), std::nullopt},
      {"Home and Down choose the second again", Keys("Home Down"), ShowsLine("Lunch"), std::nullopt},
      {"a fixed message is not modified", TapOn("수정"), Shows({"부재메시지는"}), std::nullopt},
      {"the box's OK goes back", TapOn("확인"), Shows({"부재 메시지 설정"}), std::nullopt},
      {"a drag of the list's bar shows its end", Drag(kAbsenceBarX, kAbsenceThumbY, kAbsenceBarX, kAbsenceBarEndY),
       Shows({"20:"}), std::nullopt},
      {"a tap chooses an editable message", TapOn("16:"), Nothing(), kAbsenceEdit},
      {"its text is typed in the edit and corrected",
       Then(TapAt((kAbsenceEdit.left + kAbsenceEdit.right) / 2, (kAbsenceEdit.top + kAbsenceEdit.bottom) / 2),
            Then(Type("Back at 3x"), Keys("BackSpace"))),
       ShowsLine("Back at 3"), std::nullopt},
      {"modify puts it in the list", TapOn("수정"), Shows({"16: Back at 3"}), std::nullopt},
      {"set takes it", TapOn("설정"), Shows({"로그인 정보"}), std::nullopt},
      {"the sheet's OK sends it to the system", TapAt(kOkX, kBarY), SystemReports("absence message 16"),
       std::nullopt},
      {"the sheet once more", TapAt(kSettingsButtonX, 311), Shows({"상태정보 보기"}), std::nullopt},
      {"the status box shows the absence message", TapOn("상태정보 보기"), Shows({"부재 메시지 : Back at 3"}),
       std::nullopt},
      {"its OK", TapOn("확인"), Shows({"상태정보 보기"}), std::nullopt},
      {"the system tab again", TapOn("시스템"), Shows({"부재메시지"}), std::nullopt},
      {"the absence dialog shows it chosen", TapOn("부재메시지"), ShowsLine("Back at 3"), std::nullopt},
      {"clear ends it", TapAt(kAbsenceClearX, kAbsenceButtonY), Shows({"로그인 정보"}), std::nullopt},
      {"OK sends no absence message", TapAt(kOkX, kBarY), SystemReports("absence message 0"), std::nullopt},
      // A call from the telephone system, answered and ended on the face.
      {"a call rings", System("call 2002 Kim"), Shows({"CALL FROM 2002", "Kim"}), std::nullopt},
      {"Talk answers it", TapAt(kTalk.x, kTalk.y), SystemReports("the phone answers 2002"), std::nullopt},
      {"End hangs up", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      // A transfer through the telephone system: the caller held, a new party
      // dialled, and the caller handed to it.
      {"a call to transfer rings", System("call 2005 Choi"), Shows({"CALL FROM 2005"}), std::nullopt},
      {"Talk answers the call to transfer", TapAt(kTalk.x, kTalk.y), SystemReports("the phone answers 2005"),
       std::nullopt},
      {"the transfer key holds the caller and asks for the new party", TapAt(kTransferKey.x, kTransferKey.y),
       And(Shows({"TRANSFER 2005"}), SystemReports("the phone transfers 2005")), std::nullopt},
      {"the new party's digits and Talk ring it, and it answers", Then(TapDigits("2006"), TapAt(kTalk.x, kTalk.y)),
       And(Shows({"RINGING", "CONNECTED"}), SystemReports("2006 answers the transfer")), std::nullopt},
      {"End hands the caller to it", TapAt(kEnd.x, kEnd.y),
       And(SystemReports("the phone hangs up: 2005 is transferred to 2006"), Shows({"1001"})), std::nullopt},
      // A conference through the telephone system, from the conference dialog.
      {"the tool menu for a conference call", tool_menu, Shows({"회의 통화"}), std::nullopt},
      {"the conference dialog for the call", TapOn("회의 통화"), Shows({"전체발신"}), std::nullopt},
      {"the party's number in its first line", Type("2007"), Shows({"2007"}), std::nullopt},
      {"the party's check box is ticked", TapAt(150, 71), Nothing(), kConferenceCheck},
      {"call-all calls the party, who joins", TapOn("전체발신"),
       And(SystemReports("2007 joins the conference"), Shows({"끊기"})), std::nullopt},
      {"its hang-up button hangs the party up", TapOn("끊기"),
       And(SystemReports("the phone hangs up 2007 in the conference"), Shows({"발신"})), std::nullopt},
      {"ending the conference ends it at the system", TapOn("회의종료"), SystemReports("the conference ends"),
       std::nullopt},
      // Put away, the phone shows a call in a bubble; the Today item brings it back.
      {"Backspace at idle puts the face away", Keys("BackSpace"), Nothing(), kFace},
      {"digits and Enter typed to the hidden phone dial nothing", Keys("5 4 2 Return"),
       NeverWithin(SystemReports("the phone dials"), milliseconds(1500)), std::nullopt},
      {"a call shows the incoming-call bubble", System("call 2003 Lee"), Shows({"2003"}), std::nullopt},
      {"the bubble's answer button answers", TapOnAny({"응답", "Call"}), SystemReports("the phone answers 2003"),
       std::nullopt},
      {"the End key hangs up", Keys("F4"), SystemReports("the phone hangs up"), std::nullopt},
      {"the tray icon opens its menu", TapAt(229, 311), Shows({"QX Softphone", "종료"}), std::nullopt},
      {"its first item brings the face back", TapOn("QX Softphone"), Shows({"1001"}), kFace},
  };
  RunSteps(walk, steps);
  if (HasFatalFailure()) return;

  // The message read by the double tap stays read after the phone is ended from its
  // menu (its exit question's OK) and started again: only the one that came behind
  // the settings sheet (put away with its OK) is new.
  const std::vector<Step> restart = {
      {"the tool menu", tool_menu, Shows({"끝내기..."}), std::nullopt},
      {"the exit question", TapOn("끝내기..."), Shows({"Softphone을 종료하시겠습니까?"}), std::nullopt},
  };
  RunSteps(walk, restart);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(TapOn("확인")(walk));
  ASSERT_TRUE(walk.WaitForPhoneExit()) << "the phone did not end after its exit question";
  ASSERT_TRUE(walk.StartPhone(&why)) << why;
  const std::vector<Step> after = {
      {"the tool menu again", tool_menu, Shows({"메시지 함"}), std::nullopt},
      {"the history shows the message read", TapOn("메시지 함"), Shows({"1001", "새 메시지: 1개"}), std::nullopt},
      {"close the history: the unread indicator is lit", TapAt(kCloseX, kBarY), ShowsIndicatorLit(unlit, "1001"),
       std::nullopt},
  };
  RunSteps(walk, after);
  if (HasFatalFailure()) return;

  // The phone reset: the password asked (a wrong one refused), then a confirm box;
  // the call log and the messages are empty after it, and the phone stays logged in.
  const std::vector<Step> reset = {
      {"the settings sheet for the reset", TapAt(kSettingsButtonX, 311), Shows({"상태정보 보기"}), std::nullopt},
      {"its system tab", TapOn("시스템"), Shows({"전화기초기화"}), std::nullopt},
      {"the reset asks for the password", TapOn("전화기초기화"), Shows({"비밀번호 입력"}), std::nullopt},
      {"a wrong password is refused", Then(Type("1111"), TapOn("확인")), Shows({"비밀번호가"}), std::nullopt},
      {"a tap puts the notice away", TapOn("비밀번호가"), Shows({"전화기초기화"}), std::nullopt},
      {"the reset asks again", TapOn("전화기초기화"), Shows({"비밀번호 입력"}), std::nullopt},
      {"the password asks to confirm", Then(Type("0000"), TapOn("확인")), Shows({"전화기를", "예", "아니오"}),
       std::nullopt},
      {"Yes resets the phone", TapOn("예"), Shows({"초기화 되었습니다."}), std::nullopt},
      {"a tap puts that notice away", TapOn("초기화 되었습니다."), Shows({"전화기초기화"}), std::nullopt},
      {"cancel closes the sheet: the unread indicator is out", TapAt(kCancelX, kBarY),
       ShowsIndicatorOut(unlit, "1001"), std::nullopt},
      {"the tool menu for the log", tool_menu, Shows({"통화 이력"}), std::nullopt},
      {"the call log is empty", TapOn("통화 이력"), ShowsWithout({"통화 내역"}, {"2002", "2003", "2004", "3100"}),
       std::nullopt},
      {"close the empty log", TapAt(kCloseX, kBarY), Shows({"1001"}), std::nullopt},
      {"the tool menu for the messages", tool_menu, Shows({"메시지 함"}), std::nullopt},
      {"the message history is empty", TapOn("메시지 함"), ShowsWithout({"메시지 이력", "새 메시지: 0개"}, {"1001"}),
       std::nullopt},
      {"close the empty history", TapAt(kCloseX, kBarY), Shows({"1001"}), std::nullopt},
      {"the phone is still logged in", System("status"), SystemReports("logged in: yes, logins: 2"), std::nullopt},
  };
  RunSteps(walk, reset);
  if (HasFatalFailure()) return;
  // Behind every dialog the phone kept its link: no pause between its link tests.
  EXPECT_FALSE(walk.SystemEverSaid("the phone's link test came")) << "the phone's link tests paused (see the report)";
}

// What a person sets stays set: deleted calls and messages, volumes, the ring file
// and the voice settings taken at once, the station data and the absence texts
// sent to the telephone system; each is changed through the screens, the
// phone is killed (nothing saved at an orderly exit) and started again, and each
// screen shows what the person left.
TEST(WalkthroughTest, WhatAPersonSetsSurvivesAKill) {
  if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Walk walk;
  std::string why;
  ASSERT_TRUE(walk.StartDesk(&why)) << why;
  ASSERT_TRUE(walk.AddRingFile("ring_Soft.wav")) << "the ring folder could not be made";
  ASSERT_TRUE(walk.RecordPhoneAudio()) << "no folder for the played sound";
  ASSERT_TRUE(walk.StartPhone(&why)) << why;
  const auto tool_menu = TapAt(kToolMenuX, kBarY);
  auto unlit = std::make_shared<platform::testing::Png>(walk.Shot());
  // The volume dialog's first slider as the person left it.
  auto slider = std::make_shared<platform::testing::Png>();
  // The window as the person left it, to compare a control with once it opens again.
  const auto keep = [](std::shared_ptr<platform::testing::Png> shot) {
    return [shot](Walk& w) {
      *shot = w.Shot();
      return true;
    };
  };
  const auto looks_as_left = [](std::shared_ptr<platform::testing::Png> shot, std::vector<std::string> texts,
                                RECT control) {
    return [=](const Walk& w) { return Shows(texts)(w) && DifferingPixels(*shot, w.Shot(), control) == 0; };
  };
  auto voice = std::make_shared<platform::testing::Png>();
  auto battery = std::make_shared<platform::testing::Png>();
  // Taken at once, with no OK of the settings sheet after them.
  const std::vector<Step> at_once = {
      // Two calls dialled, the first deleted from the call log.
      {"a call is dialled", Then(TapDigits("2002"), TapAt(kTalk.x, kTalk.y)), SystemReports("the phone dials 2002"),
       std::nullopt},
      {"it is hung up", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      {"another call is dialled", Then(TapDigits("2003"), TapAt(kTalk.x, kTalk.y)),
       SystemReports("the phone dials 2003"), std::nullopt},
      {"it is hung up too", TapAt(kEnd.x, kEnd.y), SystemReports("the phone hangs up"), std::nullopt},
      {"the tool menu for the call log", tool_menu, Shows({"통화 이력"}), std::nullopt},
      {"the call log shows both", TapOn("통화 이력"), Shows({"통화 내역", "2002", "2003"}), std::nullopt},
      {"a tap chooses the first call", TapOn("2002"), Nothing(), kListRows},
      {"the call log's tool menu", tool_menu, Shows({"삭제", "전체 삭제"}), std::nullopt},
      {"delete takes it out", TapOn("삭제"), ShowsWithout({"2003"}, {"2002"}), std::nullopt},
      {"close the call log", TapAt(kCloseX, kBarY), Shows({"1001"}), std::nullopt},
      // Two messages received, one deleted from the history.
      {"a message arrives", System("sms 1001 first note"), Shows({"수신 메시지", "first note"}), std::nullopt},
      {"its OK", TapOn("확인"), Shows({"1001"}), std::nullopt},
      {"another arrives", System("sms 1001 second note"), Shows({"수신 메시지", "second note"}), std::nullopt},
      {"its OK too", TapOn("확인"), Shows({"1001"}), std::nullopt},
      {"the tool menu for the messages", tool_menu, Shows({"메시지 함"}), std::nullopt},
      {"the history holds both", TapOn("메시지 함"), Shows({"메시지 이력", "새 메시지: 2개"}), std::nullopt},
      {"a tap chooses the first row", TapAt(40, 74), Nothing(), kListRows},
      {"the history's tool menu", tool_menu, Shows({"삭제", "전체 삭제"}), std::nullopt},
      {"delete asks first", TapOn("삭제"), Shows({"예", "아니오"}), std::nullopt},
      {"Yes deletes it", TapOn("예"), Shows({"새 메시지: 1개"}), std::nullopt},
      {"close the history", TapAt(kCloseX, kBarY), Shows({"1001"}), std::nullopt},
      {"the tool menu", tool_menu, Shows({"볼륨..."}), std::nullopt},
      {"the volume dialog opens", TapOn("볼륨..."), Shows({"오디오 볼륨 설정", "벨소리 볼륨"}), std::nullopt},
      {"a drag moves the first slider", Drag(139, 75, 60, 75), Nothing(), kFirstSlider},
      {"OK keeps it", Then(keep(slider), TapAt(kOkX, kBarY)), Shows({"1001"}), std::nullopt},
      {"the settings sheet opens", TapAt(kSettingsButtonX, 311), Shows({"상태정보 보기"}), std::nullopt},
      {"the phone tab", TapOn("전화기"), Shows({"벨소리선택"}), std::nullopt},
      {"the ring dialog opens", TapOn("벨소리선택"), Shows({"벨소리 설정", "ring_Soft"}), std::nullopt},
      {"a tap on the other ring chooses it", TapOn("ring_Soft"), Shows({"ring_Soft.wav"}), std::nullopt},
      {"Up chooses the ring above", Keys("Up"), Shows({"ring_Normal.wav"}), std::nullopt},
      {"Down chooses the other again", Keys("Down"), Shows({"ring_Soft.wav"}), std::nullopt},
      {"its OK takes it", TapAt(kRingOkX, kBarY), Shows({"비밀번호 변경"}), std::nullopt},
      {"the voice tab", TapAt(kVoiceTab.x, kVoiceTab.y), Shows({"AES (에코 감소)"}), std::nullopt},
      {"its echo suppression is switched", TapAt(kVoiceEcho.x, kVoiceEcho.y), Nothing(), kVoiceEchoCheck},
      {"cancel closes the sheet", Then(keep(voice), TapAt(kCancelX, kBarY)), Shows({"1001"}), std::nullopt},
  };
  RunSteps(walk, at_once);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(walk.KillAndStartPhone(&why)) << why;
  const std::vector<Step> at_once_kept = {
      {"the tool menu after the restart", tool_menu, Shows({"통화 이력"}), std::nullopt},
      {"the call log shows only the call kept", TapOn("통화 이력"), ShowsWithout({"통화 내역", "2003"}, {"2002"}),
       std::nullopt},
      {"close the call log again", TapAt(kCloseX, kBarY), Shows({"1001"}), std::nullopt},
      {"a call rings with the ring chosen", System("call 2009 Ring"),
       [](const Walk& w) { return Shows({"CALL FROM 2009"})(w) && w.PlayedAtRate(kSoftRingRate); }, std::nullopt},
      {"the caller hangs up", System("hangup"), Shows({"부재중 통화"}), std::nullopt},
      {"the tool menu for the messages", tool_menu, Shows({"메시지 함"}), std::nullopt},
      {"the history holds only the message kept", TapOn("메시지 함"), Shows({"메시지 이력", "새 메시지: 1개"}),
       std::nullopt},
      {"close the history again: the unread indicator is lit", TapAt(kCloseX, kBarY),
       ShowsIndicatorLit(unlit, "1001"), std::nullopt},
      {"the tool menu for the history once more", tool_menu, Shows({"메시지 함"}), std::nullopt},
      {"the history once more", TapOn("메시지 함"), Shows({"새 메시지: 1개"}), std::nullopt},
      {"its tool menu", tool_menu, Shows({"전체 삭제"}), std::nullopt},
      {"delete all asks first", TapOn("전체 삭제"), Shows({"모두 삭제하시겠습니까?"}), std::nullopt},
      {"Yes empties it", TapOn("예"), Shows({"새 메시지: 0개"}), std::nullopt},
      {"close the emptied history: the unread indicator is out", TapAt(kCloseX, kBarY),
       ShowsIndicatorOut(unlit, "1001"), std::nullopt},
      {"the tool menu for the volume", tool_menu, Shows({"볼륨..."}), std::nullopt},
      {"the volume dialog shows the slider where it was left", TapOn("볼륨..."),
       looks_as_left(slider, {"벨소리 볼륨"}, kFirstSlider), std::nullopt},
      {"a drag moves it again", Drag(60, 75, 200, 75), Nothing(), kFirstSlider},
      {"cancel drops that", TapAt(kCancelX, kBarY), Shows({"1001"}), std::nullopt},
      {"the settings sheet after the restart", TapAt(kSettingsButtonX, 311), Shows({"상태정보 보기"}), std::nullopt},
      {"the battery warning is cleared", TapOn("배터리 경고창 팝업"), Nothing(), kBatteryCheck},
      {"the phone tab", Then(keep(battery), TapOn("전화기")), Shows({"SIM 1001"}), std::nullopt},
      {"the ring dialog shows the ring chosen", TapOn("벨소리선택"), Shows({"벨소리 설정", "ring_Soft.wav"}),
       std::nullopt},
      {"its cancel", TapAt(kRingCancelX, kBarY), Shows({"비밀번호 변경"}), std::nullopt},
      // The station data and the absence texts go to the telephone system with the
      // sheet's OK; it downloads them at the next login.
      {"a letter is typed at the name's end", Then(TapOn("SIM 1001"), Then(Keys("End"), Type("X"))),
       Shows({"SIM 1001X"}), std::nullopt},
      // The last tab scrolls the tabs: the system tab comes first.
      {"the voice tab shows the echo suppression as left", TapAt(kVoiceTab.x, kVoiceTab.y),
       looks_as_left(voice, {"AES (에코 감소)"}, kVoiceEchoCheck), std::nullopt},
      {"the system tab", TapOn("시스템"), Shows({"부재메시지"}), std::nullopt},
      // An address out of range is refused; the phone runs on with its login.
      {"the login settings open", TapOn("로그인 정보"), Shows({"로그인 설정"}), std::nullopt},
      {"digits too many are typed at the address's end",
       [](Walk& w) {
         if (!TapOn(w.system_address())(w)) return false;
         w.phone().Keys("End");
         w.phone().Type("000");
         return true;
       },
       [](const Walk& w) { return Shows({w.system_address() + "000"})(w); }, std::nullopt},
      {"OK refuses it", TapOn("확인"), Shows({"Invalid IP Address!"}), std::nullopt},
      {"the notice goes by itself", [](Walk&) { return true; }, Shows({"로그인 정보"}), std::nullopt},
      {"the absence message dialog opens", TapOn("부재메시지"), Shows({"부재 메시지 설정"}), std::nullopt},
      {"a drag of the list's bar shows its end", Drag(kAbsenceBarX, kAbsenceThumbY, kAbsenceBarX, kAbsenceBarEndY),
       Shows({"20:"}), std::nullopt},
      {"a tap chooses an editable message", TapOn("16:"), Nothing(), kAbsenceRows},
      {"its text is typed",
       Then(TapAt((kAbsenceEdit.left + kAbsenceEdit.right) / 2, (kAbsenceEdit.top + kAbsenceEdit.bottom) / 2),
            Type("Back at 3")),
       ShowsLine("Back at 3"), std::nullopt},
      {"modify puts it in the list", TapOn("수정"), Shows({"16: Back at 3"}), std::nullopt},
      {"set takes it", TapOn("설정"), Shows({"로그인 정보"}), std::nullopt},
      {"the lock box drops its list", TapOn("사용안함"), Shows({"발신잠금", "모두잠금"}), std::nullopt},
      {"the outgoing lock is chosen", TapOn("발신잠금"), Nothing(), kLockBox},
      {"the forwarding tab", TapOn("착신전환"), Shows({"무조건전환", "통화중/무응답"}), std::nullopt},
      {"a busy number is typed", Then(TapAt(kForwardBusyNumber.x, kForwardBusyNumber.y), Type("2345")),
       Shows({"2345"}), std::nullopt},
      {"busy forwarding is chosen", TapOn("통화중"), Nothing(), kForwardBusyRadio},
      {"OK sends the station data", TapAt(kOkX, kBarY), SystemReports("absence message 16"), std::nullopt},
  };
  RunSteps(walk, at_once_kept);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(walk.KillAndStartPhone(&why)) << why;
  const std::vector<Step> sent_kept = {
      {"the tool menu after the second restart", tool_menu, Shows({"볼륨..."}), std::nullopt},
      {"the volume dialog shows the slider as OK left it", TapOn("볼륨..."),
       looks_as_left(slider, {"벨소리 볼륨"}, kFirstSlider), std::nullopt},
      {"its cancel", TapAt(kCancelX, kBarY), Shows({"1001"}), std::nullopt},
      {"the settings sheet after the second restart shows the battery warning as left", TapAt(kSettingsButtonX, 311),
       looks_as_left(battery, {"상태정보 보기"}, kBatteryCheck), std::nullopt},
      {"the status box shows the absence message, the lock and the forwarding", TapOn("상태정보 보기"),
       Shows({"부재 메시지 : Back at 3", "잠금상태 : 발신잠금", "착신전환 : 설정"}), std::nullopt},
      {"its OK", TapOn("확인"), Shows({"상태정보 보기"}), std::nullopt},
      {"the phone tab shows the name", TapOn("전화기"), Shows({"SIM 1001X"}), std::nullopt},
      {"the forwarding tab shows the busy number", TapOn("착신전환"), Shows({"2345"}), std::nullopt},
      {"the system tab once more", TapOn("시스템"), Shows({"로그인 정보"}), std::nullopt},
      {"the login settings show the address kept", TapOn("로그인 정보"),
       [](const Walk& w) { return Shows({"로그인 설정"})(w) && ShowsLine(w.system_address())(w); }, std::nullopt},
      {"their cancel", TapOn("취소"), Shows({"로그인 정보"}), std::nullopt},
      {"the sheet's cancel", TapAt(kCancelX, kBarY), Shows({"1001"}), std::nullopt},
  };
  RunSteps(walk, sent_kept);
}

}  // namespace
}  // namespace walkthrough
