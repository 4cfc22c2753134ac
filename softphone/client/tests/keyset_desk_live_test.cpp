// The phone run whole on an X server of the test's own, against the telephone-system
// simulator run whole as a system that ignores a phone start from a station it
// holds logged in, driven only by pointer and keys through the desktop window.
// Behind each kind of dialog a person meets (a message box at start, the settings
// sheet, the call log, the message history, the exit question), what the system sends is handled at
// once: a call rings and a tone sounds on the null audio device (its recordings),
// a message arrives on the screen, and link tests keep the phone logged in; closing
// the dialog leaves the phone logged in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/own_loopback.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/xvfb_server.h"
#include "tools/walkthrough/desk.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using walkthrough::DeskWindow;
using walkthrough::DesktopPhoneEnvironment;
using walkthrough::DrawnLine;
using walkthrough::InstallPhoneCopy;
using walkthrough::LogFile;
using walkthrough::Program;
using walkthrough::WaitUntil;

// Waits are bounds, never the check: generous for a loaded machine.
constexpr milliseconds kBound = seconds(20);

// Places on the phone's screen (device pixels).
constexpr int kToolMenuX = 20;  // the command bar's tool menu
constexpr int kBarY = 307;      // the command bar's row
constexpr int kSettingsButtonX = 78;
constexpr int kCloseX = 130;   // the histories' close picture
constexpr int kCancelX = 75;   // a sheet's cancel picture
constexpr int kEndX = 205;  // the face's End key
constexpr int kEndY = 247;
// The password change's edits: the old password, the new one, its confirmation.
constexpr int kPasswordEditX = 175;
constexpr int kOldPasswordY = 38;
constexpr int kNewPasswordY = 67;
constexpr int kConfirmPasswordY = 96;

// What the simulator's "status" command tells of the link.
struct LinkStatus {
  bool logged_in = false;
  int phone_starts = -1;
  int link_tests = -1;
};

// The phone, the simulator and the X server of one test, ended when it goes.
class Desk {
 public:
  Desk() : text_(root_.path() + "/drawn.txt"), system_(root_.path() + "/system.txt") {
    system_address_ = platform::testing::OwnLoopback(2);
    phone_address_ = platform::testing::OwnLoopback(1);
    records_ = root_.path() + "/recordings";
    fs::create_directories(records_);
  }
  ~Desk() {
    phone_.Stop();
    simulator_.Stop();
    if (const char* keep = std::getenv("DESK_KEEP"); keep != nullptr && *keep != 0) {
      std::error_code error;
      fs::create_directories(fs::path(keep) / "recordings", error);
      for (const auto& entry : fs::directory_iterator(root_.path(), error)) {
        if (entry.is_regular_file(error)) {
          fs::copy_file(entry.path(), fs::path(keep) / entry.path().filename(),
                        fs::copy_options::overwrite_existing, error);
        }
      }
      fs::copy(records_, fs::path(keep) / "recordings", fs::copy_options::recursive, error);
    }
  }

  // The X server, the login record and the telephone system.
  bool StartSystem(std::string* why) {
    if (!x_.Start(1024, 700)) return Fail(why, "Xvfb did not start");
    Program setup;
    int status = -1;
    if (!setup.Start(Bin("login-setup"), {"--system", system_address_, "--station", "1001", "--password", "1234"}, {},
                     root_.path() + "/login-setup.txt", false) ||
        !setup.WaitForExit(kBound, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return Fail(why, "login-setup failed");
    }
    if (!simulator_.Start(Bin("keyset-simulator"),
                          {"--address", system_address_, "--station", "1001", "--password", "1234",
                           "--ignore-start-while-logged-in"},
                          {}, system_.path(), true)) {
      return Fail(why, "the simulator did not start");
    }
    if (!WaitUntil([&] { return SystemSaid("telephone system on"); }, kBound)) return Fail(why, "no simulator");
    return InstallPhone() ? true : Fail(why, "the phone could not be installed in the test's folder");
  }

  // Starts the phone and waits for its desktop window.
  bool StartPhone(std::string* why) {
    if (!phone_.Start(install_ + "/softphone", {}, Environment(), root_.path() + "/softphone.txt", false)) {
      return Fail(why, "the softphone did not start");
    }
    std::string id;
    int left = 0;
    int top = 0;
    if (!walkthrough::FindDeskWindow(x_, "softphone", kBound, &id, &left, &top)) {
      return Fail(why, "no softphone window");
    }
    window_.emplace(&x_, id, left, top, 2);
    return true;
  }

  const DeskWindow& phone() const { return *window_; }
  Program& simulator() { return simulator_; }
  // The phone's program folder, where its stores live.
  const std::string& install() const { return install_; }

  void Mark() {
    text_.Mark();
    system_.Mark();
  }
  bool SystemSaid(const std::string& text) const {
    for (const std::string& line : system_.LinesSinceMark()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Whether each text was drawn whole on the screen since the mark.
  bool Shows(const std::vector<std::string>& texts) const {
    const std::vector<DrawnLine> drawn = walkthrough::ParseDrawnLines(text_.LinesSinceMark());
    for (const std::string& text : texts) {
      bool found = false;
      for (const DrawnLine& line : drawn) {
        found = found || (line.on_screen && !line.cut && line.text.find(text) != std::string::npos);
      }
      if (!found) return false;
    }
    return true;
  }
  // Whether a line holding text was drawn since the mark, also where a dialog over
  // it hides it (the display behind a sheet that covers the screen).
  bool Drew(const std::string& text) const {
    for (const DrawnLine& line : walkthrough::ParseDrawnLines(text_.LinesSinceMark())) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Whether a line holding `then` was drawn on the screen after one holding
  // `first`, both since the mark (what a notice covered, drawn again once it went).
  bool DrewAfter(const std::string& first, const std::string& then) const {
    bool seen_first = false;
    for (const DrawnLine& line : walkthrough::ParseDrawnLines(text_.LinesSinceMark())) {
      if (seen_first && line.on_screen && line.text.find(then) != std::string::npos) return true;
      seen_first = seen_first || line.text.find(first) != std::string::npos;
    }
    return false;
  }
  bool DrewAnything() const {
    for (const DrawnLine& line : walkthrough::ParseDrawnLines(text_.LinesSinceMark())) {
      if (line.on_screen && !line.text.empty()) return true;
    }
    return false;
  }
  // Where a line of exactly `text` (spaces around it aside) was last drawn whole,
  // since the mark or (since_start) at any time.
  std::optional<RECT> Where(const std::string& text, bool since_start = true) const {
    std::optional<RECT> found;
    const std::vector<std::string> lines = since_start ? LogFile(text_.path()).LinesSinceMark() : text_.LinesSinceMark();
    for (const DrawnLine& line : walkthrough::ParseDrawnLines(lines)) {
      const size_t first = line.text.find_first_not_of(' ');
      const size_t last = line.text.find_last_not_of(' ');
      const std::string trimmed = first == std::string::npos ? "" : line.text.substr(first, last - first + 1);
      if (line.on_screen && !line.cut && trimmed == text) found = line.box;
    }
    return found;
  }
  bool TapOn(const std::string& text) const {
    const std::optional<RECT> box = Where(text);
    if (!box) return false;
    window_->Tap((box->left + box->right) / 2, (box->top + box->bottom) / 2);
    return true;
  }

  // The link as the simulator tells it now.
  std::optional<LinkStatus> Status() {
    system_.Mark();
    if (!simulator_.Send("status")) return std::nullopt;
    std::optional<LinkStatus> status;
    WaitUntil(
        [&] {
          for (const std::string& line : system_.LinesSinceMark()) {
            if (line.rfind("logged in: ", 0) != 0) continue;
            const size_t starts = line.find("phone starts: ");
            const size_t tests = line.find("link tests: ");
            if (starts == std::string::npos || tests == std::string::npos) continue;
            status = LinkStatus{line.rfind("logged in: yes", 0) == 0, std::atoi(line.c_str() + starts + 14),
                                std::atoi(line.c_str() + tests + 12)};
          }
          return status.has_value();
        },
        kBound);
    return status;
  }

  // The recordings the null device has made so far.
  std::set<std::string> Recordings() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(records_, error)) names.insert(entry.path().string());
    return names;
  }
  // Whether a recording not in `before` holds at least 200 ms of sound.
  bool SoundedSince(const std::set<std::string>& before) const {
    for (const std::string& name : Recordings()) {
      if (before.count(name) != 0) continue;
      std::ifstream in(name, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      int loud = 0;
      for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const int sample = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                                      (static_cast<uint8_t>(bytes[at + 1]) << 8)));
        loud += sample > 300 || sample < -300 ? 1 : 0;
      }
      if (loud >= 1600) return true;
    }
    return false;
  }
  // The signalling port the phone binds, taken by the test (the fd), or -1.
  int HoldPhonePort() const {
    // Close-on-exec: the phone started after must not inherit it.
    const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(6000);
    if (holder < 0 || inet_pton(AF_INET, phone_address_.c_str(), &address.sin_addr) != 1 ||
        bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      if (holder >= 0) close(holder);
      return -1;
    }
    return holder;
  }
  // On a failure: the screen as a PNG, and the link and the last frames in the
  // system's report.
  void KeepScreen(const std::string& name) {
    x_.Run("import -window root " + root_.path() + "/" + name);
    simulator_.Send("status");
    simulator_.Send("frames 40");
  }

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
    std::vector<std::string> entries = DesktopPhoneEnvironment(phone_address_, text_.path());
    std::string records = "SOFTPHONE_AUDIO_RECORD_DIR=";
    records += records_;
    entries.push_back(std::move(records));
    return entries;
  }

  platform::testing::TempDeviceRoot root_;
  platform::testing::XvfbServer x_;
  LogFile text_;
  LogFile system_;
  std::string system_address_;
  std::string phone_address_;
  std::string install_;
  std::string records_;
  // Ended in reverse order: the phone first, then the telephone system.
  Program simulator_;
  Program phone_;
  std::optional<DeskWindow> window_;
};

// A dialog a person opens and closes; open returns once its texts show.
struct Dialog {
  std::string name;
  std::function<bool(Desk&)> open;
  std::function<bool(Desk&)> close;
};

// Something the telephone system sends, and what then shows that it was handled.
struct Arrival {
  std::string name;
  // row: the dialog's row, so each arrival is told apart from the last.
  std::function<bool(Desk&, int row)> arrive_and_check;
};

bool SeenWithin(const std::function<bool()>& seen) { return WaitUntil(seen, kBound); }

bool OpenFromToolMenu(Desk& desk, const std::string& item, const std::vector<std::string>& shows) {
  desk.Mark();
  desk.phone().Tap(kToolMenuX, kBarY);
  if (!SeenWithin([&] { return desk.Shows({item}); })) return false;
  desk.Mark();
  if (!desk.TapOn(item)) return false;
  return SeenWithin([&] { return desk.Shows(shows); });
}

// The idle screen drawn again: the station, or the missed calls once a call was missed.
bool IdleShown(const Desk& desk) { return desk.Shows({"1001"}) || desk.Shows({"부재중 통화"}); }

bool CloseToIdle(Desk& desk, int x) {
  desk.Mark();
  desk.phone().Tap(x, kBarY);
  return SeenWithin([&] { return IdleShown(desk); });
}

// The link stays up: the system receives `more` link tests beyond `from` and no
// phone start beyond the first.
bool LinkHeldFrom(Desk& desk, int from, int more) {
  std::optional<LinkStatus> status;
  const bool held = WaitUntil(
      [&] {
        status = desk.Status();
        return status && status->link_tests >= from + more;
      },
      seconds(40));
  return held && status->logged_in && status->phone_starts == 1;
}

TEST(KeysetDeskLiveTest, BehindEveryDialogTheSystemIsHeardAndThePhoneStaysLoggedIn) {
  if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.StartSystem(&why)) << why;

  int held_port = -1;
  const std::vector<Dialog> dialogs = {
      // The phone starts while its signalling port is taken: the "createSocket
      // error" box comes up, the port comes free, and the phone logs in behind it.
      {"the createSocket error box",
       [&](Desk& d) {
         held_port = d.HoldPhonePort();
         if (held_port < 0) return false;
         d.Mark();
         std::string failed;
         if (!d.StartPhone(&failed)) return false;
         const bool shown = SeenWithin([&] { return d.Shows({"createSocket error"}); });
         close(held_port);
         held_port = -1;
         // Logged in: the idle screen's station line, drawn behind the box.
         return shown && SeenWithin([&] { return d.Where("1001", false).has_value(); });
       },
       [](Desk& d) {
         d.Mark();
         d.phone().Keys("Return");
         return SeenWithin([&] { return IdleShown(d); });
       }},
      {"the settings sheet",
       [](Desk& d) {
         d.Mark();
         d.phone().Tap(kSettingsButtonX, 311);
         return SeenWithin([&] { return d.Shows({"뉴스 스크롤 속도:"}); });
       },
       [](Desk& d) { return CloseToIdle(d, kCancelX); }},
      {"the call log", [](Desk& d) { return OpenFromToolMenu(d, "통화 이력", {"통화 내역"}); },
       [](Desk& d) { return CloseToIdle(d, kCloseX); }},
      {"the message history", [](Desk& d) { return OpenFromToolMenu(d, "메시지 함", {"메시지 이력"}); },
       [](Desk& d) { return CloseToIdle(d, kCloseX); }},
      // A message box a person opens: Escape's exit question, answered cancel.
      {"the exit question",
       [](Desk& d) {
         d.Mark();
         d.phone().Keys("Escape");
         return SeenWithin([&] { return d.Shows({"Softphone을 종료하시겠습니까?"}); });
       },
       [](Desk& d) {
         d.Mark();
         if (!d.TapOn("취소")) return false;
         return SeenWithin([&] { return IdleShown(d); });
       }},
  };
  const std::vector<Arrival> arrivals = {
      {"a call rings on the audio device",
       [](Desk& d, int) {
         const std::set<std::string> before = d.Recordings();
         d.Mark();
         if (!d.simulator().Send("call 2002 Kim")) return false;
         return SeenWithin([&] { return d.Drew("CALL FROM 2002") && d.SoundedSince(before); });
       }},
      // In the ringing call, as an idle phone stops any sound when the minute's
      // date redraws its idle screen.
      {"a tone in the call sounds on the audio device, then the caller gives up",
       [](Desk& d, int) {
         const std::set<std::string> before = d.Recordings();
         if (!d.simulator().Send("tone 17")) return false;
         const bool sounded = SeenWithin([&] { return d.SoundedSince(before); });
         d.Mark();
         d.simulator().Send("hangup");
         // The idle screen counts a missed call.
         return sounded && SeenWithin([&] { return d.Drew("부재중 통화"); });
       }},
      {"a message arrives on the screen",
       [](Desk& d, int row) {
         const std::string text = "hello " + std::to_string(row);
         d.Mark();
         if (!d.simulator().Send("sms 1001 " + text)) return false;
         const bool shown = SeenWithin([&] { return d.Shows({"수신 메시지", text}); });
         // Its OK puts the message away: what lay under it is drawn again.
         if (!shown || !d.Where("확인", false)) return false;
         const RECT ok = *d.Where("확인", false);
         d.Mark();
         d.phone().Tap((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
         return SeenWithin([&] { return d.DrewAnything(); });
       }},
  };

  for (size_t row = 0; row < dialogs.size(); ++row) {
    const Dialog& dialog = dialogs[row];
    SCOPED_TRACE(dialog.name);
    std::optional<LinkStatus> at_open;
    const bool opened = dialog.open(desk);
    if (!opened) desk.KeepScreen("failed-open.png");
    ASSERT_TRUE(opened) << "could not open " << dialog.name;
    at_open = desk.Status();
    ASSERT_TRUE(at_open.has_value());
    for (const Arrival& arrival : arrivals) {
      SCOPED_TRACE(arrival.name);
      const bool handled = arrival.arrive_and_check(desk, static_cast<int>(row));
      if (!handled) desk.KeepScreen("failed-arrival.png");
      ASSERT_TRUE(handled) << arrival.name << " behind " << dialog.name;
    }
    EXPECT_TRUE(LinkHeldFrom(desk, at_open->link_tests, 1)) << "link tests behind " << dialog.name;
    const bool closed = dialog.close(desk);
    if (!closed) desk.KeepScreen("failed-close.png");
    ASSERT_TRUE(closed) << "could not close " << dialog.name;
    // Closed, the phone is still logged in: link tests go on, no phone start.
    const std::optional<LinkStatus> at_close = desk.Status();
    ASSERT_TRUE(at_close.has_value());
    EXPECT_TRUE(LinkHeldFrom(desk, at_close->link_tests, 1)) << "the link after closing " << dialog.name;
  }
  if (held_port >= 0) close(held_port);
}

// A call answered from its bubble closes the settings sheet. The privacy lock,
// switched on in the sheet with a password the person had just changed, holds
// that password (and the system has it); the person is told which page's edit
// was not saved.
TEST(KeysetDeskLiveTest, ACallAnsweredFromItsBubbleClosesTheSheetAndTheLockKeepsItsNewPassword) {
  if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.StartSystem(&why)) << why;
  desk.Mark();
  ASSERT_TRUE(desk.StartPhone(&why)) << why;
  ASSERT_TRUE(SeenWithin([&] { return desk.Where("1001", false).has_value(); })) << "not logged in";

  auto tap_on = [](const std::string& text) { return [=](Desk& d) { return d.TapOn(text); }; };
  auto keys = [](const std::string& keys) {
    return [=](Desk& d) {
      d.phone().Keys(keys);
      return true;
    };
  };
  auto type = [](const std::string& text) {
    return [=](Desk& d) {
      d.phone().Type(text);
      return true;
    };
  };
  auto shows = [](std::vector<std::string> texts) { return [=](Desk& d) { return d.Shows(texts); }; };
  struct Step {
    std::string name;
    std::function<bool(Desk&)> act;
    std::function<bool(Desk&)> seen;
  };
  // Four stars (a password typed whole) drawn in the row of an edit at y.
  auto stars_in_row = [](int y) {
    return [=](Desk& d) {
      const std::optional<RECT> box = d.Where("****", false);
      return box.has_value() && box->top <= y && box->bottom >= y;
    };
  };
  auto tap_and_type = [](int y, const std::string& text) {
    return [=](Desk& d) {
      d.phone().Tap(kPasswordEditX, y);
      d.phone().Type(text);
      return true;
    };
  };
  const std::vector<Step> steps = {
      {"the settings sheet opens",
       [](Desk& d) {
         d.phone().Tap(kSettingsButtonX, 311);
         return true;
       },
       shows({"배터리 경고창 팝업"})},
      {"an edit on the general page: a check box cleared", tap_on("배터리 경고창 팝업"), [](Desk&) { return true; }},
      {"the phone tab", tap_on("전화기"), shows({"비밀번호 변경", "사생활 보호기능"})},
      {"the password change opens", tap_on("비밀번호 변경"), shows({"기존 비밀번호", "새 비밀번호 확인"})},
      // Each typed whole (its four stars in its row) before the next edit is tapped.
      {"the old password in the first edit, which has the focus", type("0000"), stars_in_row(kOldPasswordY)},
      {"the new password", tap_and_type(kNewPasswordY, "5678"), stars_in_row(kNewPasswordY)},
      {"the new password again", tap_and_type(kConfirmPasswordY, "5678"), stars_in_row(kConfirmPasswordY)},
      // Each notice goes by itself: what it covered is drawn again. This one runs
      // past the screen's edges (drawn cut).
      {"saved, it asks for the sheet's OK", tap_on("저장"),
       [](Desk& d) { return d.DrewAfter("비밀번호 변경을 적용하기", "사생활 보호기능"); }},
      {"the privacy switch asks for the password", tap_on("사생활 보호기능"), shows({"비밀번호를 입력해주십시오."})},
      {"the new password", type("5678"), shows({"****"})},
      {"its OK asks whether to lock", tap_on("확인"), shows({"사생활 보호 기능을 설정할까요?"})},
      // The lock holds at once, and with it its password: the system gets both.
      {"yes locks at once", tap_on("예"),
       [](Desk& d) {
         return d.DrewAfter("설정 되었습니다.", "사생활 보호기능") && d.SystemSaid("the phone's station data");
       }},
      {"a call rings behind the sheet", [](Desk& d) { return d.simulator().Send("call 2002 Kim"); },
       shows({"전화 수신 알림", "2002"})},
      {"the bubble answers it; the sheet closes and tells what was not saved",
       [](Desk& d) { return d.TapOn("응답") || d.TapOn("Call"); },
       [](Desk& d) {
         return d.SystemSaid("the phone answers 2002") && d.Shows({"설정 창이 닫혀", "저장되지 않은 설정:", "일반"}) &&
                d.DrewAfter("저장되지 않은 설정:", "통화");
       }},
      {"End hangs up",
       [](Desk& d) {
         d.phone().Tap(kEndX, kEndY);
         return true;
       },
       [](Desk& d) { return d.SystemSaid("the phone hangs up") && d.Shows({"1001"}); }},
      // The lock asks for a password before the recent calls: the old one is
      // refused, the one the person set opens them.
      {"Talk at idle asks for the password", keys("Return"), shows({"비밀번호를 입력해주십시오."})},
      {"the old password", type("0000"), shows({"****"})},
      {"is refused", tap_on("확인"), [](Desk& d) { return d.DrewAfter("틀렸습니다.", "통화"); }},
      {"Talk asks again", keys("Return"), shows({"비밀번호를 입력해주십시오."})},
      {"the new password", type("5678"), shows({"****"})},
      {"opens the recent calls", tap_on("확인"), shows({"최근 통화 이력"})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    desk.Mark();
    ASSERT_TRUE(step.act(desk)) << "nothing to act on";
    const bool seen = SeenWithin([&] { return step.seen(desk); });
    if (!seen) desk.KeepScreen("failed-step.png");
    ASSERT_TRUE(seen) << "not seen after: " << step.name;
  }
}

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The real phone against the real simulator: a call log damaged by one stray byte
// is told on the screen as the phone starts (and kept aside), and a burst of 60
// texts from the system is stored whole: the message file holds the newest 30.
TEST(KeysetDeskLiveTest, ADamagedStoreIsToldOnScreenAndABurstOfTextsIsStored) {
  if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v xdotool > /dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  Desk desk;
  std::string why;
  ASSERT_TRUE(desk.StartSystem(&why)) << why;
  std::string record(99, '\0');  // a dialled call to 2002, 1:15 long
  record[0] = '1';
  record.replace(1, 4, "2002");
  record.replace(81, 4, "0115");
  record.replace(85, 12, "202612181200");
  const std::string damaged = "x" + record;
  {
    std::ofstream out(desk.install() + "/CallLog.txt", std::ios::binary);
    out << damaged;
  }
  desk.Mark();
  ASSERT_TRUE(desk.StartPhone(&why)) << why;
  const bool told = SeenWithin([&] { return desk.Drew("CallLog.txt damaged!") && desk.Drew("Kept as CallLog.txt.bad"); });
  if (!told) desk.KeepScreen("failed-notice.png");
  EXPECT_TRUE(told);
  const std::vector<char> kept = FileBytes(desk.install() + "/CallLog.txt.bad");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), damaged);
  ASSERT_TRUE(SeenWithin([&] {
    const std::optional<LinkStatus> status = desk.Status();
    return status && status->logged_in;
  }));

  auto text_of = [](int i) { return std::string("BURST-") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10); };
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(desk.simulator().Send("sms 2002 " + text_of(i)));
  auto received = [&] {
    const std::vector<char> file = FileBytes(desk.install() + "/MsgLog.txt");
    std::vector<std::string> texts;
    for (size_t at = 0; at + 173 <= file.size(); at += 173) {
      if (file[at] != '0' && file[at] != '1') continue;
      const char* text = file.data() + at + 81;
      texts.emplace_back(text, strnlen(text, 80));
    }
    return texts;
  };
  const bool stored = SeenWithin([&] {
    const std::vector<std::string> texts = received();
    return !texts.empty() && texts.back() == text_of(59);
  });
  if (!stored) desk.KeepScreen("failed-burst.png");
  ASSERT_TRUE(stored);
  std::vector<std::string> expected;
  for (int i = 30; i < 60; ++i) expected.push_back(text_of(i));
  EXPECT_EQ(received(), expected);
}

}  // namespace
