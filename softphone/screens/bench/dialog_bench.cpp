// dialog_bench: one full repaint of each secondary dialog the keyset window opens
// (the dialog, its controls and its command bar, as the face bench repaints the
// face). Each dialog is opened as the window opens it, modally on the bench's
// thread with the resource library loaded; once its queue has settled the
// repaints are timed inside its own loop, then it is closed. Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/cdialog.h"
#include "platform/window/command_bar.h"
#include "platform/window/framework.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/option_records.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/absence_msg_dlg.h"
#include "softphone/screens/call_log_dlg.h"
#include "softphone/screens/call_log_store.h"
#include "softphone/screens/conference_dlg.h"
#include "softphone/screens/contact_add_dlg.h"
#include "softphone/screens/login_dlg.h"
#include "softphone/screens/msg_log_store.h"
#include "softphone/screens/msg_recv_dlg.h"
#include "softphone/screens/msg_view_dlg.h"
#include "softphone/screens/password_dlg.h"
#include "softphone/screens/ring_dlg.h"
#include "softphone/screens/select_phone_dlg.h"
#include "softphone/screens/settings_dlg.h"
#include "softphone/screens/volume_dlg.h"

namespace {

using namespace havrin;

// Paints a window and then each of its children, as the screen shows them.
void PaintAll(HWND window) {
  // The TRUE asks for the background to be erased as well, and UpdateWindow sends the paint at
  // once instead of leaving it in the queue, so the whole cost falls inside the iteration that
  // asked for it.
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  // GW_CHILD gives the first child and GW_HWNDNEXT its siblings; the recursion carries the same
  // forced paint down to controls nested in other controls.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    PaintAll(child);
  }
}

// The dialog with its command bar when one is shown.
void RepaintDialog(HWND dialog) {
  PaintAll(dialog);
  // FromHandlePermanent finds only a window object already attached to the handle. When there is
  // none, or it is not a CDialog, owner is null and the dialog is painted without a bar.
  auto* owner = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dialog));
  CCeCommandBar* bar = owner != nullptr ? owner->GetCommandBar() : nullptr;
  if (bar != nullptr && bar->m_hWnd != nullptr && IsWindowVisible(bar->m_hWnd)) PaintAll(bar->m_hWnd);
}

// Carries the question into EnumWindows and the answer out of it through the LPARAM: thread and
// control_id are what to look for, and found stays null when no window fits.
struct Search {
  DWORD thread;
  int control_id;
  HWND found;
};

// EnumWindows callback: TRUE goes on to the next top-level window, FALSE stops at the first match.
// The thread test passes over other threads' windows, the visibility test waits until the dialog
// is shown, and the control id tells the wanted dialog from other windows of this thread.
BOOL FindDialog(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window) || GetWindowThreadProcessId(window, nullptr) != search->thread ||
      GetDlgItem(window, search->control_id) == nullptr) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

// The timed part, run from a timer of the bench's thread while the dialog's modal
// loop serves that thread.
struct Pending {
  // The object lives on RepaintModal's stack and only borrows state. ticks counts the timer ticks
  // that found no dialog; done is set both when the timing starts and when the wait is given up.
  benchmark::State* state = nullptr;
  int control_id = 0;
  int ticks = 0;
  bool done = false;
};
// Set only while RepaintModal's open() runs. HelperProc has no other way to reach the running
// benchmark, and null makes it pass a late timer message to the default handling.
Pending* g_pending = nullptr;

constexpr UINT_PTR kSettleTimer = 1;
// The first look comes about 30 ms after the timer is set, and each failed look waits for another
// tick. The limit of 300 ticks in HelperProc therefore comes to roughly nine seconds.
constexpr UINT kSettleMs = 30;

LRESULT HelperProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // KillTimer does not take back a WM_TIMER already in the queue, so done is tested too: a
  // benchmark::State may be iterated only once, and a second tick must not reach the loop again.
  if (message != WM_TIMER || wparam != kSettleTimer || g_pending == nullptr || g_pending->done) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  Pending& pending = *g_pending;
  // The search starts afresh on every tick, since the dialog's window may not exist yet or may
  // still be hidden.
  Search search{GetCurrentThreadId(), pending.control_id, nullptr};
  EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    // A dialog that never opens ends its run with a quit.
    if (++pending.ticks > 300) {
      pending.done = true;
      KillTimer(window, kSettleTimer);
      pending.state->SkipWithError("the dialog did not open");
      // With no dialog found there is nothing to call EndDialog on, so WM_QUIT is what breaks a
      // modal loop that may still be running on this thread.
      PostQuitMessage(0);
    }
    return 0;
  }
  // Both steps come before the timed loop, so no further tick can start a second one or disturb
  // the measurement.
  pending.done = true;
  KillTimer(window, kSettleTimer);
  // Iterating the state starts the clock at the first pass and stops it after the last, so
  // opening, settling and closing the dialog stay out of the result.
  for (auto _ : *pending.state) RepaintDialog(search.found);
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(search.found));
  if (dialog != nullptr) {
    // EndDialog only marks the modal loop as finished; DoModal returns to open() after this
    // message has been handled. IDCANCEL closes the dialog as a cancel, so no choice is reported
    // to the opener.
    dialog->EndDialog(IDCANCEL);
  } else {
    PostQuitMessage(0);
  }
  return 0;
}

// Registers the class and creates the window on the first call, and returns the same handle
// afterwards. The window belongs to the bench's thread, so whichever modal loop runs there also
// dispatches its timer. It is created without WS_VISIBLE, so FindDialog passes over it.
HWND Helper() {
  static const HWND helper = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &HelperProc;
    window_class.lpszClassName = u"DialogBenchHelper";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, u"DialogBenchHelper", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return helper;
}

// Runs `open` (which runs one modal dialog on this thread) and times the full
// repaint of the dialog that holds control_id.
void RepaintModal(benchmark::State& state, int control_id, const std::function<void()>& open) {
  Pending pending;
  pending.state = &state;
  pending.control_id = control_id;
  g_pending = &pending;
  // The timer must run before open() is called, because open() does not return until its dialog
  // has closed and the tick is what closes it.
  SetTimer(Helper(), kSettleTimer, kSettleMs, nullptr);
  open();
  // Cleared before pending leaves scope, so that a timer message still queued cannot reach a dead
  // object.
  g_pending = nullptr;
  KillTimer(Helper(), kSettleTimer);
  MSG message;
  // A WM_QUIT left behind would end the next benchmark's modal loop as soon as it started. The
  // filter takes only that message and leaves the others in the queue.
  while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  // Reached with done still false only when the dialog closed, or failed to open, before a tick
  // found it. A wait that ran out has set done and reported its own error.
  if (!pending.done) state.SkipWithError("the dialog ended before it was timed");
}

// The resource library and a device root of the bench's own, for the run.
class Environment {
 public:
  // A library that cannot be loaded leaves module_ null; construction still finishes, and Ready()
  // then skips each benchmark with an error instead of opening dialogs without resources.
  Environment() {
    module_ = LoadLibraryW(u"Havrin.dll");
    if (module_ != nullptr) AfxSetResourceHandle(module_);
    folder_ = platform::WideToAnsi(platform::HandsetPath(root_.path()));
    // sizeof works here only while g_szInstallDir is an array. At most its size less one is
    // copied, and the last byte is left as it was, for the terminator.
    std::strncpy(g_szInstallDir, folder_.c_str(), sizeof(g_szInstallDir) - 1);
    window_ = std::make_unique<CSoftphoneDlg>();
    BYTE* register_option = window_->m_tagRegisterOption.bytes;
    const BYTE login[16] = {10, 0, 0, 5, 0, 0, 0x70, 0x17, 0x20, 0x01, 0xFF, 0xFF, '4', '3', '2', '1'};
    std::memcpy(register_option, login, sizeof(login));
    // Copies four letters without a terminator; the bytes after them stay as the window's
    // constructor left them.
    std::memcpy(window_->m_tagPhoneDB + phone_db::kName, "Desk", 4);
  }
  // The window is released by hand because members are destroyed only after this body has run,
  // when the library would already be unloaded. The resource handle is cleared before the module
  // it names is freed.
  ~Environment() {
    window_.reset();
    AfxSetResourceHandle(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool Loaded() const { return module_ != nullptr; }
  const std::string& Folder() const { return folder_; }
  CSoftphoneDlg* Window() { return window_.get(); }

 private:
  // Declared first, so the directory exists before the constructor's body asks for its path and is
  // destroyed after all the other members.
  platform::testing::TempDeviceRoot root_;
  platform::MessageBoxScript boxes_;
  HMODULE module_ = nullptr;
  std::string folder_;
  std::unique_ptr<CSoftphoneDlg> window_;
};

Environment* g_environment = nullptr;

// Each benchmark calls this first and returns on false. g_environment is set only while main runs
// the benchmarks.
bool Ready(benchmark::State& state) {
  if (g_environment == nullptr || !g_environment->Loaded()) {
    state.SkipWithError("Havrin.so is not beside the program");
    return false;
  }
  return true;
}

// Builds the record by encoding the fields to the file form and reading them back, so the list
// gets the same kind of record as one loaded from a log file. In SYSTEMTIME order the third value
// is the weekday (4, Thursday) and the fourth the day of the month, so the time is 09:30.
CallLogRecord Call(int kind, const std::string& number, int seconds) {
  CallLogFields fields;
  fields.kind = kind;
  fields.number = number;
  fields.duration_seconds = seconds;
  fields.date = SYSTEMTIME{2026, 12, 4, 17, 9, 30, 0, 0};
  const CallLogBytes bytes = EncodeCallLogRecord(fields);
  CallLogRecord record;
  CallLogRecordFromFile(bytes.data(), &record);
  return record;
}

// The number and the date are copied over their fields with neither a length check nor a
// terminator, so callers must pass strings that fit. The bytes after them stay as MakeMsgLogRecord
// set them.
MsgLogRecord Message(int kind, const std::string& number, const std::string& text,
                     const std::string& date) {
  MsgLogRecord record = MakeMsgLogRecord(kind, text);
  std::memcpy(record.bytes + msg_log_record::kNumber, number.data(), number.size());
  std::memcpy(record.bytes + msg_log_record::kDate, date.data(), date.size());
  return record;
}

void BM_SettingsPage(benchmark::State& state) {
  if (!Ready(state)) return;
  // The registration below passes 0 to 4, so each of five pages is timed as a run of its own. The
  // lambda takes the page by value.
  const int page = static_cast<int>(state.range(0));
  RepaintModal(state, IDC_SETTINGS_TAB,
               [page] { RunSettingsDialog(g_environment->Window(), page); });
}
BENCHMARK(BM_SettingsPage)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_CallLog(benchmark::State& state) {
  if (!Ready(state)) return;
  // A list of twenty calls of the three kinds, as a day's log shows.
  CCallLogStore store(g_environment->Folder());
  const int kinds[3] = {kCallKindReceived, kCallKindDialled, kCallKindMissed};
  // The kinds take turns by i % 3: call 0 is received, from 01012345000, lasting 30 seconds; call
  // 19 is dialled (19 % 3 = 1), to 01012345019, lasting 49. That makes seven received, seven
  // dialled and six missed.
  for (int i = 0; i < 20; ++i) store.Add(Call(kinds[i % 3], "0101234" + std::to_string(5000 + i), 30 + i));
  std::string number;
  int call_type = 0;
  RepaintModal(state, kCallLogListControl, [&] {
    // false picks the call history with its filter. The dialog is closed by IDCANCEL, so number
    // and call_type are never written.
    RunCallLogDialog(g_environment->Window(), &store, false, &number, &call_type);
  });
}
BENCHMARK(BM_CallLog)->Unit(benchmark::kMicrosecond);

void BM_MessageHistory(benchmark::State& state) {
  if (!Ready(state)) return;
  CMsgLogStore store(g_environment->Folder());
  for (int i = 0; i < 10; ++i) {
    // Even messages are read and odd ones unread. Adding 10 to i keeps the endings at two digits:
    // message 0 comes from 2010 at minute 10, message 9 from 2019 at minute 19, and each date
    // stays twelve digits long.
    store.AddRecvMsg(Message(i % 2 == 0 ? kMsgKindRead : kMsgKindUnread, "20" + std::to_string(10 + i),
                             "lunch at noon? " + std::to_string(i), "2026121710" + std::to_string(10 + i)));
  }
  RepaintModal(state, kMsgViewList,
               [&] { RunMessageHistoryDialog(g_environment->Window(), &store); });
}
BENCHMARK(BM_MessageHistory)->Unit(benchmark::kMicrosecond);

void BM_ReceivedMessage(benchmark::State& state) {
  if (!Ready(state)) return;
  RepaintModal(state, kRecvMsgReply, [] {
    RunReceivedMessageDialog(g_environment->Window(), "lunch at noon?", "3005", "Park",
                             "2026-12-17 11:58");
  });
}
BENCHMARK(BM_ReceivedMessage)->Unit(benchmark::kMicrosecond);

void BM_Volume(benchmark::State& state) {
  if (!Ready(state)) return;
  // The lambda holds this local by reference, which is sound because RepaintModal calls it before
  // returning and keeps no copy for later.
  VolumeDialogValues values;
  values.speaker = 10;
  values.handset = 20;
  values.ring = 30;
  values.mic_step = 4;
  RepaintModal(state, IDC_VOLUME_CALL, [&] { RunVolumeDialog(g_environment->Window(), &values); });
}
BENCHMARK(BM_Volume)->Unit(benchmark::kMicrosecond);

void BM_Ring(benchmark::State& state) {
  if (!Ready(state)) return;
  char path[260] = {};
  RepaintModal(state, IDC_RING_LIST, [&] { RunRingDialog(g_environment->Window(), path, sizeof(path)); });
}
BENCHMARK(BM_Ring)->Unit(benchmark::kMicrosecond);

void BM_Login(benchmark::State& state) {
  if (!Ready(state)) return;
  LoginDialogValues values{"10.0.0.5", "2001", "4321"};
  RepaintModal(state, IDC_LOGIN_ADDRESS, [&] { RunLoginDialog(g_environment->Window(), &values); });
}
BENCHMARK(BM_Login)->Unit(benchmark::kMicrosecond);

void BM_PasswordInput(benchmark::State& state) {
  if (!Ready(state)) return;
  std::string entered;
  RepaintModal(state, IDC_PWINPUT_PASSWORD,
               [&] { RunPasswordInputDialog(g_environment->Window(), &entered); });
}
BENCHMARK(BM_PasswordInput)->Unit(benchmark::kMicrosecond);

void BM_PasswordChange(benchmark::State& state) {
  if (!Ready(state)) return;
  char fresh[16] = {};
  RepaintModal(state, IDC_PWCHANGE_SAVE, [&] { RunPasswordChangeDialog("1234", fresh); });
}
BENCHMARK(BM_PasswordChange)->Unit(benchmark::kMicrosecond);

void BM_AbsenceMessage(benchmark::State& state) {
  if (!Ready(state)) return;
  // Each entry has 16 bytes, zeroed first. The longest text, "AWAY 20", takes 7, so every entry
  // keeps zeros after its text although memcpy adds none.
  BYTE program_msg[20][16] = {};
  for (int i = 0; i < 20; ++i) {
    const std::string text = "AWAY " + std::to_string(i + 1);
    std::memcpy(program_msg[i], text.data(), text.size());
  }
  int selected = 2;
  char editable[5][20] = {};
  int result = 0;
  RepaintModal(state, IDC_ABSENCE_LIST,
               [&] { RunAbsenceMessageDialog(program_msg, &selected, editable, &result); });
}
BENCHMARK(BM_AbsenceMessage)->Unit(benchmark::kMicrosecond);

void BM_SelectPhone(benchmark::State& state) {
  if (!Ready(state)) return;
  ContactRecord contact;
  contact.name = u"김민수";
  contact.office = u"0212345678";
  contact.home = u"0311234567";
  contact.mobile = u"01012345678";
  std::u16string chosen;
  RepaintModal(state, IDC_SELPHONE_DIAL_NUMBER,
               [&] { RunSelectPhoneDialog(g_environment->Window(), contact, &chosen); });
}
BENCHMARK(BM_SelectPhone)->Unit(benchmark::kMicrosecond);

void BM_ContactAdd(benchmark::State& state) {
  if (!Ready(state)) return;
  bool saved = false;
  // The container's id comes from the dialog class itself and is cast because GetDlgItem, and so
  // RepaintModal, takes a signed id.
  RepaintModal(state, static_cast<int>(CContactAddDlg::kContainerId),
               [&] { RunContactAddDialog(u"연락처 추가", "01012345678", &saved); });
}
BENCHMARK(BM_ContactAdd)->Unit(benchmark::kMicrosecond);

// The conference dialog is modeless: shown in set-up mode with five groups.
void BM_Conference(benchmark::State& state) {
  if (!Ready(state)) return;
  // Five groups of 60 bytes. The name takes the last 16 bytes of a group, from offset 44, so the
  // second group's name starts at 60 + 44 = 104. Everything not written below stays 0xFF.
  BYTE groups[300];
  std::memset(groups, 0xFF, sizeof(groups));
  const char* names[5] = {"Sales", "Support", "Board", "", "Night"};
  for (int g = 0; g < 5; ++g) {
    // The name field is zeroed before the copy, so a short name ends in zeros and the empty fourth
    // name leaves 16 zeros rather than 0xFF bytes.
    std::memset(groups + g * 60 + 44, 0, 16);
    std::memcpy(groups + g * 60 + 44, names[g], std::strlen(names[g]));
  }
  // Both numbers go into the second group, one at its start and one 11 bytes on; the other groups
  // have names only.
  StringToBcd("1001", groups + 60, 11);
  StringToBcd("01012345678", groups + 60 + 11, 11);
  // A bare window stands in for the keyset window, so the dialog has a valid handle as its main
  // window. It has to outlive the dialog, hence the order of the two DestroyWindow calls at the
  // end.
  CWnd receiver;
  receiver.CreateEx(0, nullptr, u"keyset", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0);
  CConferenceDlg dialog;
  dialog.SetMainWindow(receiver.m_hWnd);
  dialog.SetGroupData(groups);
  if (!dialog.Create(IDD_CONFERENCE)) {
    state.SkipWithError("the conference dialog did not open");
    // The early return must destroy the receiver itself, as the clean-up at the end is not
    // reached.
    receiver.DestroyWindow();
    return;
  }
  dialog.SetConfState(0);
  dialog.ShowInFront();
  // Handles what creating and showing the dialog left in the queue, so that this work is not
  // counted in the first timed repaints.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  for (auto _ : state) RepaintDialog(dialog.m_hWnd);
  dialog.DestroyWindow();
  receiver.DestroyWindow();
}
BENCHMARK(BM_Conference)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the benchmark flags out of argv. Whatever remains is unknown and ends the
  // program with 1 before the library is loaded or the device root made.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Environment environment;
  g_environment = &environment;
  benchmark::RunSpecifiedBenchmarks();
  // Cleared while environment is still alive; the object itself goes at the end of main, after
  // Shutdown.
  g_environment = nullptr;
  benchmark::Shutdown();
  return 0;
}
