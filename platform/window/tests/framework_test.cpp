// The framework: dialogs from the resource module's templates with message maps,
// data exchange, controls driven as a person would, timers, registered messages,
// menus with command-UI state, message boxes and property sheets.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text_recorder.h"
#include "platform/window/message_box.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/framework.h"
#include "platform/window/window_testing.h"

namespace {

using namespace platform;
using platform::window::ClickControl;
using platform::window::ControlText;
using platform::window::IsChecked;
using platform::window::RowCount;
using platform::window::RowText;
using platform::window::SelectedRow;
using platform::window::SelectRow;
using platform::window::SendCommand;
using platform::window::TypeText;
using platform::window::WaitForWindow;

constexpr UINT kHistoryDialog = 102;
constexpr UINT kPageOne = 1149;
constexpr UINT kPageTwo = 1151;
const char* const kFolders[] = {"수신메시지", "발신메시지", "문장보관함"};
const DialogItemTemplate kHistoryItems[] = {
    {.id = 1003, .class_name = kComboBoxClass, .x = 2, .y = 16, .cx = 119, .cy = 60,
     .style = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP, .items = kFolders},
    {.id = 1000, .class_name = kListViewClass, .text = "List1", .x = 2, .y = 32, .cx = 119, .cy = 100,
     .style = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL},
    {.id = 1180, .class_name = kEditClass, .x = 2, .y = 140, .cx = 80, .cy = 12,
     .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL},
    {.id = 1135, .class_name = kButtonClass, .text = "show", .x = 2, .y = 156, .cx = 80, .cy = 12,
     .style = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX},
    {.id = 1008, .class_name = kButtonClass, .text = "회신", .x = 84, .y = 156, .cx = 30, .cy = 12,
     .style = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON},
    {.id = 1019, .class_name = kStaticClass, .text = "메시지 이력", .cx = 119, .cy = 12},
};
const DialogItemTemplate kPageOneItems[] = {
    {.id = 1044, .class_name = kEditClass, .x = 4, .y = 4, .cx = 60, .cy = 12, .style = WS_CHILD | WS_VISIBLE}};
const DialogItemTemplate kPageTwoItems[] = {
    {.id = 1039, .class_name = kEditClass, .x = 4, .y = 4, .cx = 60, .cy = 12, .style = WS_CHILD | WS_VISIBLE}};
const DialogTemplate kDialogs[] = {
    {.id = kHistoryDialog, .caption = "history", .font_face = "굴림", .font_points = 9, .cx = 123, .cy = 181,
     .style = WS_POPUP | WS_CAPTION | WS_VISIBLE, .items = kHistoryItems},
    {.id = kPageOne, .cx = 120, .cy = 150, .style = WS_CHILD, .items = kPageOneItems},
    {.id = kPageTwo, .cx = 120, .cy = 150, .style = WS_CHILD, .items = kPageTwoItems},
};
const MenuItemTemplate kToolItems[] = {{.id = 32788, .text = "진동 설정"},
                                       {.id = 32789, .text = "진동 해제"},
                                       {.flags = MF_SEPARATOR},
                                       {.id = 32793, .text = "끝내기..."}};
const MenuItemTemplate kBar[] = {{.text = "도구", .flags = MF_POPUP, .children = kToolItems}};
const MenuTemplate kMenus[] = {{.id = 164, .items = kBar}};
const WORD kSendButtons[] = {32782, 32783};
const ToolbarResource kToolbars[] = {{.id = 137, .button_width = 58, .button_height = 16, .commands = kSendButtons}};
const StringEntry kStrings[] = {{.id = 104, .text = "일반"}, {.id = 105, .text = "전화기"},
                                {.id = 317, .text = "Softphone을 종료하시겠습니까?"}};

ResourceTable MakeTable() {
  ResourceTable table;
  table.dialogs = kDialogs;
  table.menus = kMenus;
  table.strings = kStrings;
  table.toolbars = kToolbars;
  return table;
}
const ResourceTable kTable = MakeTable();
HINSTANCE const kResources = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3FFFF000));

UINT g_status_message = 0;
constexpr UINT kDeleteAllCommand = 32799;  // asks "delete all?" in a real box
constexpr UINT kOpenNestedCommand = 32798;  // runs another history dialog without a parent
constexpr UINT kBoxOverListCommand = 32797;  // asks "delete all?" in a real box owned by the list
constexpr UINT kNestedOverListCommand = 32796;  // runs another history dialog with the list as parent

class CHistoryDlg : public CDialog {
 public:
  CHistoryDlg() : CDialog(kHistoryDialog) {}

  CListCtrl m_list;
  CString m_number = u"0101";
  int m_show = 1;
  int m_folder = 0;
  std::atomic<int> edits{0};
  std::atomic<int> folder_changes{0};
  std::atomic<int> replies{0};
  std::atomic<int> ticks{0};
  std::atomic<DWORD> tick_thread{0};
  std::atomic<LPARAM> status{0};
  CString activated;
  std::atomic<int> shown_commands{0};
  std::atomic<int> sends{0};
  std::atomic<int> delete_answer{0};
  std::atomic<CHistoryDlg*> nested_dialog{nullptr};
  std::atomic<HWND> nested_window{nullptr};
  std::atomic<HWND> own_window{nullptr};  // for other threads, once initialised

 protected:
  void DoDataExchange(CDataExchange* exchange) override {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, 1000, m_list);
    DDX_Text(exchange, 1180, m_number);
    DDV_MaxChars(exchange, m_number, 15);
    DDX_Check(exchange, 1135, m_show);
    DDX_CBIndex(exchange, 1003, m_folder);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    own_window = m_hWnd;
    CCeCommandBar* bar = GetCommandBar();
    if (bar != nullptr) {
      bar->InsertMenuBar(164);
      bar->LoadToolBar(137);
      bar->SetSizes(CSize(65, 22), CSize(58, 16));
      bar->ShowWindow(SW_SHOW);
    }
    m_list.InsertColumn(0, u"", LVCFMT_LEFT, 17);
    m_list.InsertColumn(1, u"내용", LVCFMT_LEFT, 200);
    for (int i = 0; i < 3; ++i) {
      CString text;
      text.Format(u"row %d", i);
      int row = m_list.InsertItem(i, u"");
      m_list.SetItemText(row, 1, text);
      m_list.SetItemData(row, static_cast<DWORD_PTR>(100 + i));
    }
    return TRUE;
  }
  afx_msg void OnTimer(UINT_PTR id) {
    // The thread first: a reader that sees the tick then sees where it ran.
    tick_thread = GetWindowThreadProcessId(m_hWnd, nullptr);
    ++ticks;
    KillTimer(id);
  }
  afx_msg void OnReply() { ++replies; }
  afx_msg void OnNumberChange() { ++edits; }
  afx_msg void OnFolderChange() { ++folder_changes; }
  afx_msg LRESULT OnStatus(WPARAM, LPARAM lparam) {
    status = lparam;
    return 1;
  }
  afx_msg void OnListDblClk(NMHDR* header, LRESULT* result) {
    auto* item = reinterpret_cast<NMITEMACTIVATE*>(header);
    activated = m_list.GetItemText(item->iItem, 1);
    *result = 0;
  }
  afx_msg void OnShowCommand() { ++shown_commands; }
  afx_msg void OnSend() { ++sends; }
  afx_msg void OnDeleteAll() { delete_answer = MessageBox(u"모두 삭제하시겠습니까?", u"통화 내역", MB_YESNO); }
  afx_msg void OnOpenNested() { RunNested(nullptr); }
  afx_msg void OnBoxOverList() {
    delete_answer = ::MessageBoxW(m_list.m_hWnd, u"모두 삭제하시겠습니까?", u"통화 내역", MB_YESNO);
  }
  afx_msg void OnNestedOverList() { RunNested(&m_list); }
  void RunNested(CWnd* parent) {
    CHistoryDlg nested;
    nested.m_pParentWnd = parent;
    nested_window = nullptr;
    nested_dialog = &nested;
    nested.DoModal();
    nested_dialog = nullptr;
  }
  afx_msg void OnUpdateShow(CCmdUI* state) { state->Enable(IsDlgButtonChecked(1135) == BST_CHECKED); }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHistoryDlg, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(1008, &CHistoryDlg::OnReply)
  ON_EN_CHANGE(1180, &CHistoryDlg::OnNumberChange)
  ON_CBN_SELCHANGE(1003, &CHistoryDlg::OnFolderChange)
  ON_REGISTERED_MESSAGE(g_status_message, &CHistoryDlg::OnStatus)
  ON_NOTIFY(NM_DBLCLK, 1000, &CHistoryDlg::OnListDblClk)
  ON_COMMAND(32788, &CHistoryDlg::OnShowCommand)
  ON_COMMAND(32782, &CHistoryDlg::OnSend)
  ON_COMMAND(kDeleteAllCommand, &CHistoryDlg::OnDeleteAll)
  ON_COMMAND(kOpenNestedCommand, &CHistoryDlg::OnOpenNested)
  ON_COMMAND(kBoxOverListCommand, &CHistoryDlg::OnBoxOverList)
  ON_COMMAND(kNestedOverListCommand, &CHistoryDlg::OnNestedOverList)
  ON_UPDATE_COMMAND_UI(32788, &CHistoryDlg::OnUpdateShow)
END_MESSAGE_MAP()

class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterResourceTable(kResources, &kTable);
    AfxSetResourceHandle(kResources);
    g_status_message = RegisterWindowMessageW(u"QX Softphone Status Notification");
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    RegisterResourceTable(kResources, nullptr);
  }
  platform::testing::TempDeviceRoot root_;
};

// Runs a dialog modally on its own thread and gives its window to the test.
class ModalRun {
 public:
  explicit ModalRun(CDialog& dialog) {
    thread_ = std::thread([this, &dialog] { result_ = dialog.DoModal(); });
  }
  ~ModalRun() {
    if (thread_.joinable()) thread_.join();
  }
  INT_PTR Wait() {
    thread_.join();
    return result_;
  }

 private:
  std::thread thread_;
  INT_PTR result_ = 0;
};

TEST_F(FrameworkTest, DialogFromTemplateIsDrivenAndExchangesDataOnOk) {
  CHistoryDlg dialog;
  ModalRun run(dialog);
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);

  EXPECT_EQ(ControlText(window, 1019), u"메시지 이력");
  std::u16string face;
  int points = 0;
  ASSERT_TRUE(platform::window::DialogFont(GetDlgItem(window, 1019), &face, &points));
  EXPECT_EQ(face, u"굴림");
  EXPECT_EQ(points, 9);
  EXPECT_EQ(ControlText(window, 1180), u"0101");  // members went in
  EXPECT_TRUE(IsChecked(window, 1135));
  ASSERT_EQ(RowCount(window, 1003), 3);  // pre-loaded from the template
  EXPECT_EQ(RowText(window, 1003, 2), u"문장보관함");
  EXPECT_EQ(RowCount(window, 1000), 3);
  EXPECT_EQ(RowText(window, 1000, 2, 1), u"row 2");

  int edits_before = dialog.edits;
  ASSERT_TRUE(TypeText(window, 1180, u"05069873"));
  EXPECT_EQ(dialog.edits, edits_before + 1);
  ASSERT_TRUE(ClickControl(window, 1135));
  EXPECT_FALSE(IsChecked(window, 1135));
  ASSERT_TRUE(SelectRow(window, 1003, 2));
  EXPECT_EQ(dialog.folder_changes, 1);
  EXPECT_EQ(ControlText(window, 1003), u"문장보관함");
  ASSERT_TRUE(SelectRow(window, 1000, 1, true));
  EXPECT_EQ(SelectedRow(window, 1000), 1);
  ASSERT_TRUE(ClickControl(window, 1008));
  EXPECT_EQ(dialog.replies, 1);

  SendCommand(window, IDOK);
  EXPECT_EQ(run.Wait(), IDOK);
  EXPECT_EQ(dialog.m_number, CString(u"05069873"));
  EXPECT_EQ(dialog.m_show, 0);
  EXPECT_EQ(dialog.m_folder, 2);
  EXPECT_EQ(dialog.activated, CString(u"row 1"));
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(FrameworkTest, ValidationFailureKeepsTheDialogOpen) {
  MessageBoxScript boxes;
  CHistoryDlg dialog;
  ModalRun run(dialog);
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  TypeText(window, 1180, u"0123456789012345678");  // typing stops at the limit DDV_MaxChars set
  EXPECT_EQ(ControlText(window, 1180), u"012345678901234");
  SetDlgItemTextW(window, 1180, u"0123456789012345678");  // the program's text is not cut
  SendCommand(window, IDOK);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(boxes.Asked().size(), 1u);
  SendCommand(window, IDCANCEL);
  EXPECT_EQ(run.Wait(), IDCANCEL);
}

TEST_F(FrameworkTest, TimerFromAnotherThreadAndRegisteredMessageArriveOnTheDialogThread) {
  ManualClock clock;
  SetClockForTesting(&clock);
  CHistoryDlg dialog;
  std::atomic<DWORD> dialog_thread{0};
  std::thread ui([&] {
    dialog_thread = static_cast<DWORD>(GetCurrentThreadId());
    dialog.DoModal();
  });
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(dialog.SetTimer(2275, 10000), 0u);  // this thread is not the dialog's
  clock.Advance(10000);
  for (int i = 0; i < 5000 && dialog.ticks == 0; ++i) platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.ticks, 1);
  EXPECT_EQ(dialog.tick_thread, dialog_thread);

  ASSERT_TRUE(PostMessageW(window, g_status_message, 0, 2));
  platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.status, 2);
  SendCommand(window, IDCANCEL);
  ui.join();
  SetClockForTesting(nullptr);
}

TEST_F(FrameworkTest, MenusFromTemplatesWithCommandUiAndScriptedChoices) {
  PopupMenuScript script;
  CHistoryDlg dialog;
  ModalRun run(dialog);
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(164));
  CMenu* tools = bar.GetSubMenu(0);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->GetMenuItemCount(), 4);

  script.PushChoice(32788);
  EXPECT_TRUE(::TrackPopupMenu(tools->m_hMenu, TPM_LEFTALIGN, 10, 20, 0, window, nullptr));
  platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.shown_commands, 1);

  ClickControl(window, 1135);  // the update handler now grays 32788
  script.PushChoice(32788);
  EXPECT_EQ(::TrackPopupMenu(tools->m_hMenu, TPM_RETURNCMD, 10, 20, 0, window, nullptr), 0);
  auto tracked = script.Tracked();
  ASSERT_EQ(tracked.size(), 2u);
  EXPECT_EQ(tracked[1].items[0].id, 32788u);
  EXPECT_NE(tracked[1].items[0].state & MF_GRAYED, 0u);
  EXPECT_EQ(tracked[1].items[2].text, u"끝내기...");
  SendCommand(window, IDCANCEL);
  run.Wait();
}

TEST_F(FrameworkTest, CommandBarCarriesTheMenuBarAndToolbarButtons) {
  PopupMenuScript script;
  CHistoryDlg dialog;
  ModalRun run(dialog);
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  CCeCommandBar* bar = dialog.GetCommandBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetButtonCount(), 2);
  EXPECT_EQ(bar->GetButtonCommand(1), 32783u);
  EXPECT_EQ(bar->GetButtonSize().cx, 65);
  // A tap on the first button (right of the one menu title) sends its command.
  EXPECT_NE(platform::window::Tap(POINT{CCeCommandBar::kMenuTitleWidth + 10, 310}), nullptr);
  platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.sends, 1);
  // A tap on the menu title opens the Tools pop-up for the dialog.
  script.PushChoice(32793);
  platform::window::Tap(POINT{10, 310});
  ASSERT_EQ(script.Tracked().size(), 1u);
  EXPECT_EQ(script.Tracked()[0].owner, window);
  SendCommand(window, IDCANCEL);
  run.Wait();
  EXPECT_EQ(dialog.GetCommandBar(), nullptr);
}

// While a box is open over a dialog, neither the dialog nor its command bar
// takes a tap; once the box is answered both do again.
TEST_F(FrameworkTest, ADialogAndItsCommandBarTakeNoTapWhileABoxIsOpenOverThem) {
  CHistoryDlg dialog;
  ModalRun run(dialog);
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  const POINT send_button{CCeCommandBar::kMenuTitleWidth + 10, 310};
  RECT reply{};
  GetWindowRect(GetDlgItem(window, 1008), &reply);
  const POINT reply_centre{(reply.left + reply.right) / 2, (reply.top + reply.bottom) / 2};

  PostMessageW(window, WM_COMMAND, kDeleteAllCommand, 0);
  HWND box = WaitForWindow(u"통화 내역", nullptr, 5000);
  ASSERT_NE(box, nullptr);
  RECT box_rect{};
  GetWindowRect(box, &box_rect);
  ASSERT_TRUE(reply_centre.y >= box_rect.bottom || reply_centre.y < box_rect.top)
      << "the reply button must show beside the box";
  EXPECT_EQ(platform::window::Tap(reply_centre), nullptr);
  EXPECT_EQ(platform::window::Tap(send_button), nullptr);  // the bar is disabled with its dialog
  platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.replies, 0);
  EXPECT_EQ(dialog.sends, 0) << "the command bar under the box sent its command";

  ClickControl(box, IDNO);
  platform::window::WaitForWindowGone(box, 5000);
  platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.delete_answer, IDNO);
  EXPECT_EQ(platform::window::Tap(reply_centre), GetDlgItem(window, 1008));
  platform::window::Tap(send_button);
  platform::window::FlushWindow(window);
  EXPECT_EQ(dialog.replies, 1);
  EXPECT_EQ(dialog.sends, 1);
  SendCommand(window, IDCANCEL);
  run.Wait();
}

// A dialog opened without a parent over another one is owned by that one, as
// the framework does it: the dialog under it and its command bar rest meanwhile.
TEST_F(FrameworkTest, AParentlessDialogOpenedOverAnotherIsOwnedByItAndItsBarRests) {
  CHistoryDlg main_dialog;
  CHistoryDlg sheet;
  std::atomic<HWND> sheet_window{nullptr};
  std::atomic<INT_PTR> sheet_result{0};
  std::thread runner([&] {
    CWinThread thread;
    AfxSetThread(&thread);
    ASSERT_TRUE(main_dialog.Create(kHistoryDialog));
    thread.m_pMainWnd = &main_dialog;
    sheet_result = sheet.DoModal();
    main_dialog.DestroyWindow();
    thread.m_pMainWnd = nullptr;
    AfxSetThread(nullptr);
  });
  auto wait_for = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  ASSERT_TRUE(wait_for([&] { return sheet.own_window != nullptr && ::IsWindowVisible(sheet.own_window); }));
  sheet_window = sheet.own_window.load();
  EXPECT_EQ(::GetWindow(sheet_window, GW_OWNER), main_dialog.own_window.load());
  PostMessageW(sheet_window, WM_COMMAND, kOpenNestedCommand, 0);
  ASSERT_TRUE(wait_for([&] {
    CHistoryDlg* nested = sheet.nested_dialog.load();
    return nested != nullptr && nested->own_window != nullptr && ::IsWindowVisible(nested->own_window);
  }));
  HWND nested = sheet.nested_dialog.load()->own_window.load();
  platform::window::FlushWindow(nested);
  EXPECT_EQ(::GetWindow(nested, GW_OWNER), sheet_window.load());
  EXPECT_FALSE(IsWindowEnabled(sheet_window));
  // The nested dialog's own bar lies over the sheet's; hide it to reach the one
  // under it, as a dialog without a bar of its own leaves it.
  sheet.nested_dialog.load()->GetCommandBar()->ShowWindow(SW_HIDE);
  platform::window::FlushWindow(nested);
  platform::window::Tap(POINT{CCeCommandBar::kMenuTitleWidth + 10, 310});
  platform::window::FlushWindow(sheet_window);
  EXPECT_EQ(sheet.sends, 0) << "the bar under the nested dialog sent its command";
  SendCommand(nested, IDCANCEL);
  ASSERT_TRUE(wait_for([&] { return sheet.nested_dialog.load() == nullptr; }));
  platform::window::FlushWindow(sheet_window);
  EXPECT_TRUE(IsWindowEnabled(sheet_window));
  SendCommand(sheet_window, IDCANCEL);
  runner.join();
  EXPECT_EQ(sheet_result, IDCANCEL);
}

// Every kind of box over a dialog (a message box it owns, one owned by one of its
// controls, a nested dialog without a bar of its own made over a control) leaves
// the dialog and its bar dead and the bar greyed as a person sees it; a tap on
// them meanwhile is dropped, not done once the box is gone; then both act again.
TEST_F(FrameworkTest, EveryKindOfBoxOverADialogLeavesItAndItsBarDeadAndGreyed) {
  struct Case {
    const char* name;
    UINT command;
    bool nested;
  };
  const Case cases[] = {
      {"a message box the dialog owns", kDeleteAllCommand, false},
      {"a message box one of its controls owns", kBoxOverListCommand, false},
      {"a nested dialog made over one of its controls", kNestedOverListCommand, true},
  };
  // The colour the bar's title "도구" was last drawn in.
  const auto title_colour = [](const TextRecorder& recorder, HWND bar) {
    COLORREF colour = CLR_INVALID;
    for (const TextRecord& record : recorder.Records()) {
      if (record.hwnd == bar && record.text == u"도구") colour = record.colour;
    }
    return colour;
  };
  const POINT send_button{CCeCommandBar::kMenuTitleWidth + 10, 310};
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    TextRecorder recorder;
    CHistoryDlg dialog;
    ModalRun run(dialog);
    HWND window = WaitForWindow(u"history", nullptr, 5000);
    ASSERT_NE(window, nullptr);
    HWND bar = dialog.GetCommandBar()->m_hWnd;
    platform::window::FlushWindow(bar);
    EXPECT_EQ(title_colour(recorder, bar), GetSysColor(COLOR_MENUTEXT));
    RECT reply{};
    GetWindowRect(GetDlgItem(window, 1008), &reply);

    PostMessageW(window, WM_COMMAND, test_case.command, 0);
    HWND box = nullptr;
    if (test_case.nested) {
      for (int i = 0; i < 2500 && box == nullptr; ++i) {
        CHistoryDlg* nested = dialog.nested_dialog.load();
        if (nested != nullptr && nested->own_window != nullptr && ::IsWindowVisible(nested->own_window)) {
          box = nested->own_window;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
      ASSERT_NE(box, nullptr);
      platform::window::FlushWindow(box);
      dialog.nested_dialog.load()->GetCommandBar()->ShowWindow(SW_HIDE);
    } else {
      box = WaitForWindow(u"통화 내역", nullptr, 5000);
      ASSERT_NE(box, nullptr);
    }
    EXPECT_EQ(::GetWindow(box, GW_OWNER), window);
    platform::window::FlushWindow(bar);
    EXPECT_EQ(title_colour(recorder, bar), GetSysColor(COLOR_GRAYTEXT)) << "the bar beneath the box looks live";
    platform::window::Tap(send_button);
    RECT box_rect{};
    GetWindowRect(box, &box_rect);
    const POINT reply_centre{(reply.left + reply.right) / 2, (reply.top + reply.bottom) / 2};
    if (reply_centre.y >= box_rect.bottom || reply_centre.y < box_rect.top) platform::window::Tap(reply_centre);
    platform::window::FlushWindow(window);
    EXPECT_EQ(dialog.sends, 0) << "the bar under the box sent its command";

    if (test_case.nested) {
      SendCommand(box, IDCANCEL);
    } else {
      ClickControl(box, IDNO);
    }
    platform::window::WaitForWindowGone(box, 5000);
    platform::window::FlushWindow(window);
    platform::window::FlushWindow(bar);
    EXPECT_EQ(dialog.sends, 0) << "a tap under the box acted once it was gone";
    EXPECT_EQ(dialog.replies, 0);
    EXPECT_EQ(title_colour(recorder, bar), GetSysColor(COLOR_MENUTEXT));
    platform::window::Tap(send_button);
    platform::window::FlushWindow(window);
    EXPECT_EQ(dialog.sends, 1);
    SendCommand(window, IDCANCEL);
    run.Wait();
  }
}

TEST_F(FrameworkTest, MessageBoxesAreRecordedAndAnsweredFromTheScript) {
  MessageBoxScript boxes;
  boxes.PushAnswer(IDOK);
  EXPECT_EQ(AfxMessageBox(317, MB_OKCANCEL | MB_ICONQUESTION), IDOK);
  EXPECT_EQ(::MessageBoxW(nullptr, u"Resource Load Bad", nullptr, MB_OK), IDOK);
  EXPECT_EQ(::MessageBoxW(nullptr, u"delete all?", u"알림", MB_YESNO | MB_DEFBUTTON2 | MB_ICONSTOP), IDNO);
  auto asked = boxes.Asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].text, u"Softphone을 종료하시겠습니까?");
  EXPECT_EQ(asked[0].flags, MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(asked[1].caption, u"Error");
  EXPECT_EQ(asked[2].caption, u"알림");
  EXPECT_EQ(asked[2].answer, IDNO);
}

TEST_F(FrameworkTest, ARealMessageBoxIsAModalWindowAPersonAnswers) {
  std::atomic<int> answer{0};
  std::thread asker([&] { answer = ::MessageBoxW(nullptr, u"정말 삭제하시겠습니까?", u"Softphone 알림창", MB_YESNO); });
  HWND box = WaitForWindow(u"Softphone 알림창", nullptr, 5000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ControlText(box, kMessageBoxTextId), u"정말 삭제하시겠습니까?");
  ClickControl(box, IDYES);
  asker.join();
  EXPECT_EQ(answer, IDYES);
}

// A box sizes itself to its text as its painter wraps it: every word is drawn, on
// lines that nothing cuts, also for a text as long as the screen is wide or a few
// lines of it.
TEST_F(FrameworkTest, AMessageBoxDrawsItsWholeText) {
  const char16_t* texts[] = {
      u"Failed CreateProcess Softphone.",
      u"비밀번호 변경을 적용하기 위해서는 반드시 Softphone 설정 창의 [확인] 버튼을 클릭하시기 바랍니다.",
      (u"착신전환 : 해제\n부재 메시지 : 해제\n통화거부 : 해제\n잠금상태 : 잠금해제\n\nSSID: lo\nMAC : "
       u"[00:00:00:00:00:00]\nLocal : 127.0.0.1\nSystem : 127.0.0.2\n\nVer : 1.0.0.0(2007-07-31)\nDevice Type: desk"),
  };
  for (const char16_t* text : texts) {
    SCOPED_TRACE(std::string(ToUtf8(text)));
    TextRecorder recorder;
    std::thread asker([&] { ::MessageBoxW(nullptr, text, u"Corvane Softphone", MB_OK | MB_ICONEXCLAMATION); });
    HWND box = WaitForWindow(u"Corvane Softphone", nullptr, 5000);
    ASSERT_NE(box, nullptr);
    HWND label = GetDlgItem(box, kMessageBoxTextId);
    platform::window::FlushWindow(box);
    std::u16string drawn;
    for (const TextRecord& record : recorder.Records()) {
      if (record.hwnd != label) continue;
      EXPECT_TRUE(record.box.left >= record.clip_rect.left && record.box.right <= record.clip_rect.right &&
                  record.box.top >= record.clip_rect.top && record.box.bottom <= record.clip_rect.bottom)
          << "cut: " << ToUtf8(record.text);
      drawn += record.text + u" ";
    }
    std::u16string words = text;
    std::replace(words.begin(), words.end(), u'\n', u' ');
    const auto squeeze = [](std::u16string s) {
      std::u16string out;
      for (char16_t c : s) {
        if (c != u' ' || (!out.empty() && out.back() != u' ')) out.push_back(c);
      }
      while (!out.empty() && out.back() == u' ') out.pop_back();
      return out;
    };
    EXPECT_EQ(ToUtf8(squeeze(drawn)), ToUtf8(squeeze(words)));
    ClickControl(box, IDOK);
    asker.join();
  }
}

class CValuePage : public CPropertyPage {
 public:
  CValuePage(UINT template_id, UINT caption_id, int edit_id) : CPropertyPage(template_id, caption_id), edit_id_(edit_id) {}
  CString m_value;
  int ok_calls = 0;

 protected:
  void DoDataExchange(CDataExchange* exchange) override { DDX_Text(exchange, edit_id_, m_value); }
  void OnOK() override {
    ++ok_calls;
    CPropertyPage::OnOK();
  }

 private:
  int edit_id_;
};

TEST_F(FrameworkTest, PropertySheetSwitchesPagesAndAsksEveryCreatedPageOnOk) {
  CValuePage general(kPageOne, 104, 1044);
  CValuePage phone(kPageTwo, 105, 1039);
  general.m_value = u"-85";
  CPropertySheet sheet(u"Softphone 설정창");
  sheet.AddPage(&general);
  sheet.AddPage(&phone);
  std::atomic<INT_PTR> result{0};
  std::thread ui([&] { result = sheet.DoModal(); });
  HWND window = WaitForWindow(u"Softphone 설정창", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(RowText(window, CPropertySheet::kTabId, 1), u"전화기");
  HWND first = general.m_hWnd;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ControlText(first, 1044), u"-85");
  TypeText(first, 1044, u"-90");
  ASSERT_TRUE(SelectRow(window, CPropertySheet::kTabId, 1));
  HWND second = phone.m_hWnd;
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(IsWindowVisible(second));
  EXPECT_FALSE(IsWindowVisible(first));
  TypeText(second, 1039, u"office");
  ClickControl(window, IDOK);
  ui.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(general.m_value, CString(u"-90"));
  EXPECT_EQ(phone.m_value, CString(u"office"));
  EXPECT_EQ(general.ok_calls, 1);
  EXPECT_EQ(phone.ok_calls, 1);
}

TEST_F(FrameworkTest, StringsComeFromTheResourceModule) {
  CString text;
  EXPECT_TRUE(LoadStringInto(text, 105));
  EXPECT_EQ(text, CString(u"전화기"));
  CString same;
  EXPECT_TRUE(same.LoadString(105));
  EXPECT_EQ(same, text);
  EXPECT_FALSE(LoadStringInto(text, 9999));
}

}  // namespace

namespace {

class CKeyButton : public CButton {
 public:
  int draws = 0;
  DWORD type_at_subclass = 0;

 protected:
  void PreSubclassWindow() override { type_at_subclass = GetButtonStyle() & BS_TYPEMASK; }
  void DrawItem(LPDRAWITEMSTRUCT item) override {
    if (item->CtlID == 2147) ++draws;
  }
};

class CKeypad : public CWnd {
 public:
  std::vector<UINT> clicked;
  bool created = false;
  bool destroyed = false;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT create) {
    created = true;
    return CWnd::OnCreate(create);
  }
  afx_msg void OnDestroy() {
    destroyed = true;
    CWnd::OnDestroy();
  }
  afx_msg void OnKey(UINT id) { clicked.push_back(id); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CKeypad, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_CONTROL_RANGE(BN_CLICKED, 2146, 2166, &CKeypad::OnKey)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, OwnerDrawnButtonsDrawThroughTheirParentAndClicksReachTheParentsMap) {
  CKeypad keypad;
  ASSERT_TRUE(keypad.CreateEx(0, nullptr, u"keypad", WS_POPUP | WS_VISIBLE, CRect(0, 0, 240, 320), nullptr, 0));
  EXPECT_TRUE(keypad.created);
  CKeyButton key;
  ASSERT_TRUE(key.Create(u"1", WS_VISIBLE | BS_OWNERDRAW, CRect(9, 131, 54, 159), &keypad, 2147));
  EXPECT_EQ(key.type_at_subclass, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_EQ(CWnd::FromHandlePermanent(key.m_hWnd), &key);
  EXPECT_EQ(keypad.GetDlgItem(2147), &key);
  key.Invalidate();
  key.UpdateWindow();
  EXPECT_EQ(key.draws, 1);
  EXPECT_TRUE(ClickControl(keypad.m_hWnd, 2147));
  EXPECT_EQ(keypad.clicked, std::vector<UINT>{2147});
  HWND handle = keypad.m_hWnd;
  keypad.DestroyWindow();
  EXPECT_TRUE(keypad.destroyed);
  EXPECT_EQ(keypad.m_hWnd, nullptr);
  EXPECT_EQ(key.m_hWnd, nullptr);  // children go with their parent and leave their objects
  EXPECT_FALSE(IsWindow(handle));
}

class CTestApp : public CWinApp {
 public:
  CTestApp() : CWinApp(u"Softphone") {}
  std::atomic<CWnd*> seen_from_worker{nullptr};
  INT_PTR result = 0;

  BOOL InitInstance() override {
    CHistoryDlg dialog;
    m_pMainWnd = &dialog;
    std::thread worker([this] {
      HWND window = WaitForWindow(u"history", nullptr, 5000);
      seen_from_worker = AfxGetMainWnd();  // a thread without a thread object gets the app's
      SendCommand(window, IDCANCEL);
    });
    result = dialog.DoModal();
    worker.join();
    m_pMainWnd = nullptr;
    return FALSE;  // the program ends when its window has closed
  }
  int ExitInstance() override { return 18; }
};

TEST_F(FrameworkTest, TheApplicationRunsItsMainDialogAndEveryThreadReachesIt) {
  CTestApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  char name[] = "softphone";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(AfxWinMain(1, argv), 18);
  EXPECT_EQ(app.result, IDCANCEL);
  EXPECT_NE(app.seen_from_worker.load(), nullptr);
  EXPECT_EQ(std::u16string(AfxGetAppName()), u"Softphone");
}

}  // namespace

namespace {

class CKeysDlg : public CHistoryDlg {
 public:
  std::vector<UINT> keys_seen;

 protected:
  BOOL PreTranslateMessage(MSG* message) override {
    if (message->message == WM_KEYDOWN) {
      keys_seen.push_back(static_cast<UINT>(message->wParam));
      if (message->wParam == VK_RETURN) return TRUE;  // the keyset's Enter never closes it
    }
    return CHistoryDlg::PreTranslateMessage(message);
  }
};

// A dialog that takes Enter, Left and Backspace for itself before the dialog
// manager, as the call log and the message history do (Backspace and the End key
// close it, also under an open list).
class CListKeysDlg : public CHistoryDlg {
 public:
  std::atomic<int> dialled{0};

 protected:
  BOOL PreTranslateMessage(MSG* message) override {
    if (message->message == WM_KEYDOWN) {
      switch (message->wParam) {
        case VK_RETURN:
          ++dialled;
          return TRUE;
        case VK_LEFT:
        case VK_BACK:
          EndDialog(IDCANCEL);
          return TRUE;
        default:
          break;
      }
    }
    return CHistoryDlg::PreTranslateMessage(message);
  }
};

// While the folder box's list is dropped, its keys are the list's, whatever the
// dialog does with them otherwise; once it is closed they are the dialog's again.
// Other keys still reach the dialog's handling.
TEST_F(FrameworkTest, AnOpenDropDownListTakesItsKeysBeforeTheDialog) {
  struct Case {
    const char* name;
    std::vector<UINT> keys;
    int folder;
    bool dropped;
    int dialled;
    bool closed = false;
  };
  const Case cases[] = {
      {"Down and Enter choose in the list", {VK_DOWN, VK_RETURN}, 1, false, 0},
      {"Escape closes the list unchanged", {VK_DOWN, VK_ESCAPE}, 0, false, 0},
      {"Left and Right stay in the list", {VK_DOWN, VK_LEFT, VK_RIGHT}, 0, true, 0},
      {"End and Enter choose the last folder", {VK_END, VK_RETURN}, 2, false, 0},
      {"Enter once the list is closed is the dialog's", {VK_DOWN, VK_RETURN, VK_RETURN}, 1, false, 1},
      {"Backspace under the open list closes the dialog", {VK_DOWN, VK_BACK}, 0, false, 0, true},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    CListKeysDlg dialog;
    ModalRun run(dialog);
    HWND window = WaitForWindow(u"history", nullptr, 5000);
    ASSERT_NE(window, nullptr);
    HWND combo = GetDlgItem(window, 1003);
    RECT box{};
    GetWindowRect(combo, &box);
    platform::window::Tap(POINT{box.left + 20, box.top + 5});
    ASSERT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    for (UINT key : test_case.keys) platform::window::TapKey(key);
    if (test_case.closed) {
      EXPECT_EQ(run.Wait(), IDCANCEL);
      EXPECT_EQ(dialog.dialled, 0);
      continue;
    }
    platform::window::FlushWindow(window);
    EXPECT_TRUE(IsWindowVisible(window)) << "the dialog acted on the list's key";
    EXPECT_EQ(SelectedRow(window, 1003), test_case.folder);
    const char16_t* const shown[] = {u"수신메시지", u"발신메시지", u"문장보관함"};
    EXPECT_EQ(ControlText(window, 1003), shown[test_case.folder]);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), test_case.dropped ? TRUE : FALSE);
    EXPECT_EQ(dialog.dialled, test_case.dialled);
    if (test_case.dropped) platform::window::TapKey(VK_ESCAPE);
    SendCommand(window, IDCANCEL);
    run.Wait();
  }
}

TEST_F(FrameworkTest, HardwareKeysPassPreTranslateMessageBeforeTheDialogManager) {
  CKeysDlg dialog;
  ModalRun run(dialog);
  HWND window = WaitForWindow(u"history", nullptr, 5000);
  ASSERT_NE(window, nullptr);
  platform::window::TapKey(VK_RETURN);
  EXPECT_TRUE(IsWindow(window));
  platform::window::TapKey(VK_ESCAPE);  // the dialog manager turns it into IDCANCEL
  EXPECT_EQ(run.Wait(), IDCANCEL);
  EXPECT_EQ(dialog.keys_seen, (std::vector<UINT>{VK_RETURN, VK_ESCAPE}));
}

}  // namespace
