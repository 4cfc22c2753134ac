// The dialog templates: each one builds into a dialog through the window system
// with the controls the program drives, of the kind its code expects (check box,
// radio button, group box, password edit...), with their texts and pre-loaded
// items in order; and every control lies on the handset's screen.
#include <set>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/window_testing.h"
#include "resources/havrin/resource_ids.h"
#include "resources/havrin/tests/havrin_fixture.h"

namespace havrin {
namespace {

using testing::HavrinTest;

// Checks the dialog templates in two ways. One builds real dialogs: expected contents are kept as
// plain records, a dialog is created for each record, and its children are walked in order and
// compared by id, kind, text and rows; further tests then click, select and hit-test controls in
// live pages. The other reads the template table directly and checks geometry and list styles
// without creating a dialog itself. Tests that open pages share a fixture whose settings sheet has
// to exist first, because the pages are created as its children.
enum class Kind {
  kStatic,
  kButton,
  kCheck,
  kRadio,
  kGroup,
  kEdit,
  kPassword,
  kCombo,
  kList,
  kListView,
  kSlider,
  kTab
};

// The id -1 cut to 16 bits, shared by controls that are not addressed by id. The table test
// compares it with the int from GetDlgCtrlID, so that call has to return 65535 for such a control,
// not -1. Several controls of one dialog may carry it, so it cannot be used to look one up.
constexpr WORD kNoId = 0xFFFF;

// One expected child control. Text and items have defaults, so an entry may stop after its kind,
// as {1004, K::kStatic} does. Items follow text, so a combo box entry has to give a text to reach
// its rows, although the table test does not compare that text for kCombo and kList.
struct Control {
  WORD id;
  Kind kind;
  std::u16string text = u"";
  // Expected rows in index order. A combo box or list entry that gives none, such as 1036 in
  // dialog 1157, must have zero rows. For the other kinds the table test does not read this field.
  std::vector<std::u16string> items = {};
};

// One expected dialog, filled by position in Cases(), so the member order is part of the table's
// format: swapping cx and cy here would still compile and silently change what each number means.
// Both are in dialog units, as in the template, not in pixels.
struct DialogCase {
  WORD id;
  short cx;
  short cy;
  WORD font_points;
  std::u16string caption;
  // Decides two things in the table test: whether the sheet is passed as the parent, and whether
  // the template must have WS_CHILD. With false, the parent is null and the style must be absent.
  bool page;  // a child page of the settings sheet or the contact frame
  std::vector<Control> controls;
};

const std::u16string kLine = u"";

// The controls in template order, as the program's dialogs use them.
std::vector<DialogCase> Cases() {
  using K = Kind;
  // Control ids have a meaning only together with their dialog: 1000 is a list view in dialog 102
  // and an edit in 104. The controls are compared by position, so moving one in a template means
  // moving it here too. An empty control list, as for 154 and 1243, expects a dialog without
  // children. Adding or removing an entry also changes the count of 27 that the table test
  // asserts.
  return {
      {102,
       123,
       181,
       9,
       u"",
       false,
       {{1003, K::kCombo, u"", {u"수신메시지", u"발신메시지", u"문장보관함"}},
        {1004, K::kStatic},
        {1000, K::kListView, u"List1"},
        {1019, K::kStatic, u"메시지 이력"},
        {kNoId, K::kStatic}}},
      {104,
       123,
       153,
       9,
       u"",
       false,
       {{1180, K::kEdit},
        {1000, K::kEdit},
        {1004, K::kStatic, u"수신 :"},
        {1005, K::kStatic, u"내용 :"},
        {1019, K::kStatic, u"메시지 보내기"},
        {kNoId, K::kStatic}}},
      {105,
       123,
       181,
       9,
       u"문장보관함",
       false,
       {{1000, K::kListView, u"List1"},
        {1008, K::kButton, u"선택"},
        {2, K::kButton, u"취소"},
        {1019, K::kStatic, u"문장 보관함"},
        {kNoId, K::kStatic}}},
      {106,
       123,
       131,
       9,
       u"문장편집",
       false,
       {{1000, K::kEdit},
        {1009, K::kButton, u"저장"},
        {2, K::kButton, u"취소"},
        {kNoId, K::kStatic, u"내 용"},
        {1019, K::kStatic, u"문장 편집"},
        {kNoId, K::kStatic}}},
      {140, 157, 320, 9, u"", false, {{1028, K::kTab, u"Tab1"}}},
      {145,
       127,
       130,
       9,
       u"",
       false,
       {{kNoId, K::kStatic, u"기존 비밀번호"},
        {kNoId, K::kStatic, u"새 비밀번호"},
        {kNoId, K::kStatic, u"새 비밀번호 확인"},
        {1036, K::kPassword},
        {1037, K::kPassword},
        {1038, K::kPassword},
        {1039, K::kButton, u"저장"},
        {2, K::kButton, u"취소"},
        {1019, K::kStatic, u"비밀번호 변경"},
        {kNoId, K::kStatic}}},
      {150,
       124,
       150,
       9,
       u"",
       false,
       {{1051, K::kEdit},
        {1053, K::kButton, u"저장"},
        {2, K::kButton, u"취소"},
        {1019, K::kStatic, u"메시지 저장"},
        {kNoId, K::kStatic},
        {kNoId, K::kStatic, u"내 용"}}},
      {153,
       119,
       159,
       9,
       u"",
       false,
       {{1066, K::kEdit},
        {1004, K::kButton, u"확인"},
        {1005, K::kStatic},
        {1006, K::kStatic},
        {1008, K::kButton, u"회신"},
        {kNoId, K::kStatic, u"발 신 :"},
        {kNoId, K::kStatic, u"시 각 :"},
        {kNoId, K::kStatic, u"내 용 :"},
        {kNoId, K::kStatic},
        {1019, K::kStatic, u"수신 메시지"}}},
      {154, 159, 60, 10, u"", false, {}},
      {158,
       127,
       102,
       9,
       u"",
       false,
       {{1, K::kButton, u"확인"},
        {2, K::kButton, u"취소"},
        {1036, K::kPassword},
        {999, K::kStatic, u"비밀번호를 입력해주십시오."},
        {1019, K::kStatic, u"비밀번호 입력"},
        {kNoId, K::kStatic}}},
      {181, 179, 260, 9, u"", false, {{1000, K::kStatic}, {1002, K::kStatic}, {1003, K::kStatic}}},
      {1145,
       123,
       156,
       9,
       u"",
       false,
       {{kNoId, K::kStatic,
         u"전화벨을 설정하실수 있습니다.\n\n미리 들어 보시려면 [도구]메뉴에서 [재생하기]를  "
         u"실행하세요."},
        {1184, K::kList},
        {1183, K::kEdit},
        {1019, K::kStatic, u"벨소리 설정"},
        {kNoId, K::kStatic},
        {kNoId, K::kStatic, u"저장 값"}}},
      {1148,
       126,
       178,
       9,
       u"",
       false,
       {{1033, K::kStatic, u"마이크 볼륨"},
        {1028, K::kCombo, u"", {u"9", u"8", u"7", u"6", u"5", u"4", u"3", u"2", u"1", u"0"}},
        {1097, K::kButton, u"기본값"},
        {1019, K::kStatic, u"오디오 볼륨 설정"},
        {kNoId, K::kStatic},
        {kNoId, K::kStatic, u"작게"},
        {kNoId, K::kStatic, u"크게"},
        {1094, K::kSlider, u"Slider2"},
        {1096, K::kSlider, u"Slider2"},
        {1095, K::kSlider, u"Slider2"},
        {kNoId, K::kStatic, u"벨소리 볼륨"},
        {kNoId, K::kStatic, u"Tone 볼륨"},
        {kNoId, K::kStatic, u"통화중 볼륨"},
        {1032, K::kGroup, u"녹음 설정"}}},
      {1149,
       126,
       202,
       9,
       u"",
       true,
       {{1189, K::kCombo, u"", {u"느리게", u"보통", u"빠르게"}},
        {1057, K::kCombo, u"", {u"한번만", u"2분 마다", u"알림없음"}},
        {1059, K::kButton, u"알림음 선택"},
        {1074, K::kButton, u"상태정보 보기"},
        {1186, K::kStatic, u"기본"},
        {1135, K::kCheck, u"메시지를 받으면 바로 내용표시"},
        {kNoId, K::kStatic, u"메시지 알림주기:"},
        {1187, K::kStatic, u"메시지"},
        {kNoId, K::kStatic, u"뉴스 스크롤 속도:"},
        {kNoId, K::kStatic},
        {kNoId, K::kStatic},
        {1136, K::kCheck, u"배터리 경고창 팝업"},
        {1045, K::kStatic, u"경고 레벨(-60 ~ -110):"},
        {1137, K::kCheck, u"무선랜 경고창 팝업"},
        {1046, K::kStatic, u"dbm"},
        {1044, K::kEdit}}},
      {1150,
       123,
       173,
       9,
       u"",
       true,
       {{1063, K::kCombo, u"", {u"일괄모드", u"순차모드"}},
        {1056, K::kCombo, u"", {u"영어", u"한국어", u"이태리어", u"독일어"}},
        {1043, K::kButton, u"부재메시지"},
        {1073, K::kButton, u"로그인 정보"},
        {1051, K::kButton, u"전화기초기화"},
        {1189, K::kStatic, u"동작 선택"},
        {kNoId, K::kStatic, u"다이얼 모드:"},
        {kNoId, K::kStatic, u"언어 선택:"},
        {kNoId, K::kStatic},
        {1057, K::kCombo, u"", {u"번호", u"번호 + 이름"}},
        {kNoId, K::kStatic, u"내선번호 표시:"},
        {1058, K::kCombo, u"", {u"사용안함", u"발신잠금", u"모두잠금"}},
        {kNoId, K::kStatic, u"전화기 잠금설정:"},
        {1060, K::kCombo, u"", {u"Ringing", u"자동응답", u"방송응답"}},
        {kNoId, K::kStatic, u"일반 응답모드:"}}},
      {1151,
       121,
       120,
       9,
       u"",
       true,
       {{1039, K::kEdit},
        {1041, K::kButton, u"비밀번호 변경"},
        {1042, K::kButton, u"사생활 보호기능"},
        {1075, K::kButton, u"벨소리선택"},
        {kNoId, K::kStatic, u"전화기 이름:"},
        {1194, K::kStatic, u"벨소리"}}},
      {1152,
       124,
       174,
       9,
       u"",
       false,
       {{1121, K::kEdit},
        {1122, K::kEdit},
        {1123, K::kPassword},
        {1, K::kButton, u"확인"},
        {2, K::kButton, u"취소"},
        {kNoId, K::kStatic, u"시스템 MCP IP :  "},
        {kNoId, K::kStatic, u"Station ID"},
        {kNoId, K::kStatic, u"ID 비밀번호 : "},
        {1019, K::kStatic, u"로그인 설정"},
        {kNoId, K::kStatic}}},
      {1155,
       126,
       159,
       9,
       u"",
       true,
       {{kNoId, K::kStatic},
        {kNoId, K::kStatic, u"착신전환 설정"},
        {1172, K::kRadio, u"착신 전환 해제"},
        {1173, K::kRadio, u"무조건전환"},
        {1174, K::kRadio, u"통화중"},
        {1175, K::kRadio, u"무응답"},
        {1176, K::kRadio, u"통화중/무응답"},
        {1177, K::kRadio, u"통화거부시"},
        {1041, K::kEdit},
        {1042, K::kEdit},
        {1043, K::kEdit},
        {1039, K::kEdit},
        {1040, K::kEdit},
        {kNoId, K::kStatic, u"나에게"}}},
      {1157,
       123,
       180,
       10,
       u"",
       false,
       {{1019, K::kStatic, u"회의 통화"},
        {kNoId, K::kStatic},
        {1170, K::kEdit},
        {kNoId, K::kStatic, u"1."},
        {1171, K::kEdit},
        {kNoId, K::kStatic, u"2."},
        {1172, K::kEdit},
        {kNoId, K::kStatic, u"3."},
        {1173, K::kEdit},
        {kNoId, K::kStatic, u"4."},
        {1175, K::kButton, u"전체발신"},
        {1008, K::kButton, u"회의종료"},
        {1186, K::kCheck, u"선택"},
        {1187, K::kCheck, u"선택"},
        {1188, K::kCheck, u"선택"},
        {1189, K::kCheck, u"선택"},
        {1096, K::kButton, u"발신"},
        {1097, K::kButton, u"발신"},
        {1098, K::kButton, u"발신"},
        {1099, K::kButton, u"발신"},
        {kNoId, K::kStatic},
        {kNoId, K::kStatic},
        {1176, K::kButton, u"저장"},
        {kNoId, K::kStatic, u"[ 그룹 ]"},
        {kNoId, K::kStatic},
        {1036, K::kCombo},
        {1177, K::kButton, u"주재자로"}}},
      {1160,
       122,
       181,
       9,
       u"",
       false,
       {{1178, K::kRadio, u"사무실"},
        {1176, K::kRadio, u"휴대폰"},
        {1177, K::kRadio, u"집전화"},
        {1179, K::kRadio, u"기   타"},
        {1024, K::kStatic},
        {1025, K::kStatic},
        {1026, K::kStatic},
        {1027, K::kStatic},
        {kNoId, K::kGroup},
        {1180, K::kCheck, u"외부 회선 연결 번호 자동 설정 \n(시스템 설정)"},
        {1022, K::kEdit},
        {1031, K::kStatic},
        {kNoId, K::kStatic, u"이름 :"},
        {kNoId, K::kStatic, u"걸고자 하는 전화번호를 선택하신 후 [전화걸기]를 눌러주세요."},
        {1184, K::kButton, u"전화걸기"},
        {1185, K::kButton, u"취소"},
        {1019, K::kStatic, u"전화번호 선택"},
        {kNoId, K::kStatic}}},
      {1233,
       123,
       180,
       9,
       u"",
       false,
       {{1099, K::kList},
        {1035, K::kStatic, u"해제"},
        {1, K::kButton, u"설정"},
        {3, K::kButton, u"해제"},
        {2, K::kButton, u"취소"},
        {kNoId, K::kStatic,
         u"일정 시간 자리를 비우는 경우에 자신의 내선에 부재 메시지를 남겨두는 기능입니다."},
        {1019, K::kStatic, u"부재 메시지 설정"},
        {kNoId, K::kStatic},
        {kNoId, K::kStatic, u"설정 상태: "},
        {1177, K::kButton, u"수정"},
        {1036, K::kEdit}}},
      {1236,
       123,
       181,
       9,
       u"",
       false,
       {{1003, K::kButton, u"닫기"},
        {1007, K::kButton, u"회신"},
        {1000, K::kEdit},
        {1004, K::kStatic, u"발신 :"},
        {1180, K::kEdit},
        {1005, K::kStatic},
        {1006, K::kStatic, u"시간 :"},
        {1008, K::kStatic, u"내용 :"},
        {1019, K::kStatic, u"메시지 보기"},
        {kNoId, K::kStatic}}},
      {1237,
       123,
       181,
       9,
       u"",
       false,
       {{1009, K::kListView, u"List1"},
        {1019, K::kStatic, u"최근 통화 이력"},
        {kNoId, K::kStatic}}},
      {1238,
       123,
       182,
       9,
       u"",
       false,
       {{1009, K::kListView, u"List1"},
        {1004, K::kCombo, u"", {u"전체", u"최근발신번호", u"최근수신번호", u"부재중 전화"}},
        {1019, K::kStatic, u"통화 내역"},
        {kNoId, K::kStatic}}},
      {1240,
       120,
       159,
       9,
       u"",
       true,
       {{kNoId, K::kStatic, u"제거 레벨"},
        {1040, K::kCombo, u"", {u"AES 보통", u"AES 높음", u"AES 약함"}},
        {kNoId, K::kStatic, u"기능 설정"},
        {1178, K::kCheck},
        {kNoId, K::kStatic, u"제거 레벨"},
        {1058, K::kCombo, u"", {u"낮음", u"보통", u"높음"}},
        {kNoId, K::kStatic, u"기능 설정"},
        {1179, K::kCheck},
        {kNoId, K::kStatic, u"기능 설정"},
        {1181, K::kCheck},
        {kNoId, K::kGroup, u"AES (에코 감소)"},
        {kNoId, K::kGroup, u"NR (노이즈 제거)"},
        {kNoId, K::kStatic, u"음성 설정"},
        {kNoId, K::kStatic},
        {kNoId, K::kGroup, u"AGC (마이크 게인 자동 조절)"}}},
      {1242,
       123,
       162,
       9,
       u"",
       true,
       {{1062, K::kEdit},
        {1063, K::kEdit},
        {1064, K::kEdit},
        {1039, K::kEdit},
        {1040, K::kEdit},
        {1041, K::kEdit},
        {1018, K::kEdit},
        {1043, K::kEdit},
        {1056, K::kStatic, u"성"},
        {1057, K::kStatic, u"이름"},
        {1026, K::kStatic, u"집 전화"},
        {1058, K::kStatic, u"휴대폰"},
        {1024, K::kStatic, u"사무실"},
        {1059, K::kStatic, u"집 전화2"},
        {1060, K::kStatic, u"E-mail"},
        {1061, K::kStatic, u"메모"}}},
      {1243, 123, 183, 9, u"", false, {}},
  };
}

// Returns the window's class name in lower case, because class names are matched without regard to
// case and may be reported as "Button" or "BUTTON". KindOf can then compare against one spelling.
std::u16string ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  std::u16string lower(name);
  for (char16_t& c : lower) {
    // Shifts the letters A to Z only, so digits stay as they are: "SysListView32" becomes
    // "syslistview32".
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

// Sorts a live window into a Kind, by class first and then, for buttons and edits, by style, since
// check boxes, radio buttons and group boxes all have the class "button". The style is read from
// the created window, so the result shows what the window system built and not just what the
// template says.
Kind KindOf(HWND window) {
  const std::u16string name = ClassOf(window);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  if (name == u"button") {
    // The button type is a number in the low bits, not a set of flags, so it has to be masked and
    // compared whole. BS_AUTOCHECKBOX is 3 and BS_GROUPBOX is 7, for instance, so testing for the
    // bits of 3 would also match a group box.
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
        return Kind::kCheck;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return Kind::kRadio;
      case BS_GROUPBOX:
        return Kind::kGroup;
      // Push buttons and default push buttons both end here, so the table does not tell them
      // apart.
      default:
        return Kind::kButton;
    }
  }
  // ES_PASSWORD is a single flag, so a bit test is enough here, unlike the button types above.
  if (name == u"edit") return (style & ES_PASSWORD) != 0 ? Kind::kPassword : Kind::kEdit;
  if (name == u"combobox") return Kind::kCombo;
  if (name == u"listbox") return Kind::kList;
  if (name == u"syslistview32") return Kind::kListView;
  if (name == u"msctls_trackbar32") return Kind::kSlider;
  if (name == u"systabcontrol32") return Kind::kTab;
  // Classes not named above count as kStatic. A control of a new class needs its own Kind and its
  // own branch before this line to be told apart from a label.
  return Kind::kStatic;
}

// Keeps one settings sheet open for the length of each test, as the parent for the pages the test
// creates. Tests that read only the template table use HavrinTest directly and do without the
// sheet.
class DialogTableTest : public HavrinTest {
 protected:
  void SetUp() override {
    HavrinTest::SetUp();
    // Pages are children: they open inside the settings sheet, as in the program.
    sheet_ = CreateDialogParamW(module_, MAKEINTRESOURCE(IDD_SETTINGS), nullptr, nullptr, 0);
    // A fatal failure here makes the test framework skip the test body but still run TearDown,
    // which is why TearDown checks sheet_ for null.
    ASSERT_NE(sheet_, nullptr);
  }
  void TearDown() override {
    // The sheet goes before the base fixture is torn down. Destroying it also destroys its child
    // windows, so a page left open by a test that stopped at a failed ASSERT goes with it.
    if (sheet_ != nullptr) DestroyWindow(sheet_);
    HavrinTest::TearDown();
  }
  HWND sheet_ = nullptr;
};

TEST_F(DialogTableTest, EveryTemplateBuildsWithTheControlsTheProgramDrives) {
  const std::vector<DialogCase> cases = Cases();
  // Guards the expectation list itself: an entry lost from Cases() would otherwise just mean one
  // dialog fewer is checked.
  ASSERT_EQ(cases.size(), 27u);
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dialog " << c.id);
    // The template is checked before the window is built, so a wrong size, font or style is
    // reported as a fault of the data. ASSERT is needed because the pointer is read right below.
    const platform::DialogTemplate* source = platform::FindDialogTemplate(module_, c.id);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->cx, c.cx);
    EXPECT_EQ(source->cy, c.cy);
    EXPECT_EQ(source->font_points, c.font_points);
    EXPECT_EQ(platform::FromUtf8(source->font_face), c.id == IDD_POPUP_MSG ? u"System" : u"굴림");
    EXPECT_EQ(platform::FromUtf8(source->caption), c.caption);
    EXPECT_EQ((source->style & WS_CHILD) != 0, c.page);

    HWND dialog =
        CreateDialogParamW(module_, MAKEINTRESOURCE(c.id), c.page ? sheet_ : nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(platform::window::WindowText(dialog), c.caption);
    std::vector<HWND> children;
    // GetWindow walks the siblings in Z order from the top, which for a new dialog is the order in
    // which the template lists its controls. That order is also the tab order, so the comparison
    // by index below covers it too.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      children.push_back(child);
    }
    // Has to be fatal: the loop below uses the child's index to read c.controls, and a surplus
    // child would read past its end.
    ASSERT_EQ(children.size(), c.controls.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const Control& expected = c.controls[i];
      SCOPED_TRACE(::testing::Message() << "control " << i << " id " << expected.id);
      HWND child = children[i];
      EXPECT_EQ(GetDlgCtrlID(child), expected.id);
      EXPECT_EQ(KindOf(child), expected.kind);
      // Combo boxes and list boxes are left out here because their content is their rows, which
      // are compared next.
      if (expected.kind != Kind::kCombo && expected.kind != Kind::kList) {
        EXPECT_EQ(platform::window::WindowText(child), expected.text);
      }
      if (expected.kind == Kind::kCombo || expected.kind == Kind::kList) {
        // The rows are reached through the dialog and the control id, not through the child
        // handle, so a combo box or list box needs an id that is unique in its dialog. The count
        // is fatal so that the loop does not ask for rows that are not there.
        ASSERT_EQ(platform::window::RowCount(dialog, expected.id),
                  static_cast<int>(expected.items.size()));
        for (size_t row = 0; row < expected.items.size(); ++row) {
          EXPECT_EQ(platform::window::RowText(dialog, expected.id, static_cast<int>(row)),
                    expected.items[row]);
        }
      }
    }
    // Closed before the next case, so pages do not pile up as children of the shared sheet.
    DestroyWindow(dialog);
  }
}

// No dialog procedure is passed to these pages, so the checks, selections and disabled states seen
// here come from the templates and the window system, not from program code.
TEST_F(DialogTableTest, DialogManagerFindsTheControlsTheCodeAddresses) {
  // A few controls the program drives by id, through the window system's own calls.
  HWND forward = CreateDialogParamW(module_, MAKEINTRESOURCE(IDD_FORWARD_PAGE), sheet_, nullptr, 0);
  ASSERT_NE(forward, nullptr);
  // CheckRadioButton checks the last id given and clears the others between the first and the
  // second, so the radio buttons need consecutive ids from IDC_FORWARD_OFF to IDC_FORWARD_REJECT.
  EXPECT_TRUE(CheckRadioButton(forward, IDC_FORWARD_OFF, IDC_FORWARD_REJECT, IDC_FORWARD_BUSY));
  EXPECT_EQ(IsDlgButtonChecked(forward, IDC_FORWARD_BUSY), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(forward, IDC_FORWARD_OFF), static_cast<UINT>(BST_UNCHECKED));
  // Clicking one radio button has to clear the one set before, which depends on both being in the
  // same group.
  EXPECT_TRUE(platform::window::ClickControl(forward, IDC_FORWARD_REJECT));
  EXPECT_TRUE(platform::window::IsChecked(forward, IDC_FORWARD_REJECT));
  EXPECT_FALSE(platform::window::IsChecked(forward, IDC_FORWARD_BUSY));
  DestroyWindow(forward);

  HWND general = CreateDialogParamW(module_, MAKEINTRESOURCE(IDD_GENERAL_PAGE), sheet_, nullptr, 0);
  ASSERT_NE(general, nullptr);
  EXPECT_FALSE(platform::window::IsChecked(general, IDC_GENERAL_SHOW_MSG));
  EXPECT_TRUE(platform::window::ClickControl(general, IDC_GENERAL_SHOW_MSG));
  EXPECT_TRUE(platform::window::IsChecked(general, IDC_GENERAL_SHOW_MSG));
  // Rows count from zero, so row 2 of "한번만", "2분 마다", "알림없음" is the third one, and the closed box
  // must then show its text.
  EXPECT_TRUE(platform::window::SelectRow(general, IDC_GENERAL_MSG_ALARM, 2));
  EXPECT_EQ(platform::window::ControlText(general, IDC_GENERAL_MSG_ALARM), u"알림없음");
  DestroyWindow(general);

  HWND system = CreateDialogParamW(module_, MAKEINTRESOURCE(IDD_SYSTEM_PAGE), sheet_, nullptr, 0);
  ASSERT_NE(system, nullptr);
  // Nothing has run that could disable this combo box, so it must start out disabled from its
  // template, while the language box beside it stays usable.
  EXPECT_FALSE(platform::window::IsEnabled(system, IDC_SYSTEM_DIAL_MODE));
  EXPECT_TRUE(platform::window::IsEnabled(system, IDC_SYSTEM_LANGUAGE));
  DestroyWindow(system);
}

TEST_F(DialogTableTest, ClosedComboBoxesLeaveTheControlsBelowThemReachable) {
  // The system page stacks its combo boxes; each one's opened list would reach
  // over the next ones.
  HWND system = CreateDialogParamW(module_, MAKEINTRESOURCE(IDD_SYSTEM_PAGE), sheet_, nullptr, 0);
  ASSERT_NE(system, nullptr);
  for (int id :
       {IDC_SYSTEM_LANGUAGE, IDC_SYSTEM_EXT_DISPLAY, IDC_SYSTEM_LOCK, IDC_SYSTEM_ANSWER_MODE}) {
    HWND combo = GetDlgItem(system, id);
    ASSERT_NE(combo, nullptr);
    RECT box{};
    GetWindowRect(combo, &box);
    // The template height of a combo box includes its opened list, so a window created at that
    // full height would fail here. The limit is converted to pixels because GetWindowRect reports
    // pixels.
    EXPECT_LE(box.bottom - box.top,
              platform::window::DialogUnitsToPixelsY(platform::window::kComboClosedUnits));
    POINT middle{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    // GetWindowRect gives screen coordinates while ChildWindowFromPoint expects those of the
    // parent's client area, so the point has to be converted between the two calls.
    ScreenToClient(system, &middle);
    // When children overlap, the topmost one at the point is returned. A combo box listed earlier
    // that kept its opened height would be found here in place of the one below it.
    EXPECT_EQ(ChildWindowFromPoint(system, middle), combo) << id;
  }
  DestroyWindow(system);
}

// Edges in dialog units, with right and bottom lying just past the control: x 10 and cx 50 give
// left 10 and right 60.
struct Rect {
  int left, top, right, bottom;
};

// The closed size of a control: a combo box's template height includes its list.
Rect ClosedRect(const platform::DialogItemTemplate& item) {
  int height = item.cy;
  if (std::string(item.class_name) == platform::kComboBoxClass) {
    height = platform::window::kComboClosedUnits;
  }
  return {item.x, item.y, item.x + item.cx, item.y + height};
}

// Tells whether a control is a group box, which surrounds other controls, or a line at most one
// unit high. The overlap test leaves both out, since they may share their place with other
// controls.
bool IsFrame(const platform::DialogItemTemplate& item) {
  const bool group = std::string(item.class_name) == platform::kButtonClass &&
                     (item.style & BS_TYPEMASK) == BS_GROUPBOX;
  const bool rule = item.cy <= 1;
  return group || rule;
}

// Works on template numbers alone, in dialog units. Each control is first held against the visible
// area and its dialog's own size; then the controls of a dialog are compared in pairs.
TEST_F(HavrinTest, ControlsLieOnTheScreenWithoutCoveringEachOther) {
  // The screen is 240 pixels (120 units) wide; a settings page has the sheet's
  // 236 x 235-pixel page area (118 x 144 units). The contact form scrolls.
  constexpr int kScreenUnits = 120;
  const std::set<WORD> settings_pages = {IDD_GENERAL_PAGE, IDD_PHONE_PAGE, IDD_SYSTEM_PAGE,
                                         IDD_FORWARD_PAGE, IDD_VOICE_PAGE};
  for (const platform::DialogTemplate& dialog : table_->dialogs) {
    SCOPED_TRACE(::testing::Message() << "dialog " << dialog.id);
    const bool page = settings_pages.count(dialog.id) != 0;
    // A settings page is measured against the sheet's page area even when its template is larger:
    // dialog 1149 is 126 by 202 units, yet its controls have to end by 118 and 144. Other dialogs
    // use their own height.
    const int width = page ? 118 : kScreenUnits;
    const int height = page ? 144 : dialog.cy;
    for (const platform::DialogItemTemplate& item : dialog.items) {
      SCOPED_TRACE(::testing::Message()
                   << "control " << item.id << " at " << item.x << "," << item.y);
      Rect r = ClosedRect(item);
      EXPECT_GE(r.left, 0);
      EXPECT_GE(r.top, 0);
      EXPECT_LE(r.right, width);
      EXPECT_LE(r.bottom, height);
      EXPECT_LE(item.x + item.cx, dialog.cx);
      // Uses the full template height, so an opened combo box list may pass the visible limit
      // above but not the dialog's own height. In dialog 1149 a closed box has to end by 144 and
      // its list by 202.
      EXPECT_LE(item.y + item.cy, dialog.cy);
      EXPECT_GT(item.cx, 0);
      EXPECT_GT(item.cy, 0);
    }
    // The keyset window's widgets share the display's place on purpose.
    if (dialog.id == IDD_SOFTPHONE) continue;
    for (size_t i = 0; i < dialog.items.size; ++i) {
      // Starting at i + 1 visits each pair once and never compares a control with itself; four
      // controls make six pairs.
      for (size_t j = i + 1; j < dialog.items.size; ++j) {
        const auto& a = dialog.items.data[i];
        const auto& b = dialog.items.data[j];
        if (IsFrame(a) || IsFrame(b)) continue;
        Rect ra = ClosedRect(a);
        Rect rb = ClosedRect(b);
        // Strict comparisons let neighbours touch: a control ending at 60 and one starting at 60
        // do not overlap, since 60 < 60 is false. Closed sizes are used, so a list that would drop
        // over the controls below does not count.
        const bool overlap =
            ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
        EXPECT_FALSE(overlap) << "controls " << i << " (" << a.id << ") and " << j << " (" << b.id
                              << ")";
      }
    }
  }
}

TEST_F(HavrinTest, ChoiceListsKeepTheirOrder) {
  // The program reads combo-box and list-box choices by index.
  for (const platform::DialogTemplate& dialog : table_->dialogs) {
    for (const platform::DialogItemTemplate& item : dialog.items) {
      const std::string name = item.class_name;
      if (name == platform::kComboBoxClass) {
        // Sorting would change what an index means. The microphone volume list runs from "9" down
        // to "0", so index 0 means "9"; sorted, index 0 would be "0".
        EXPECT_EQ(item.style & CBS_SORT, 0u) << dialog.id << "/" << item.id;
        // The low two bits hold the combo box type. CBS_DROPDOWNLIST has no edit field, so a user
        // can pick a row but not type a text that has no index.
        EXPECT_EQ(item.style & 3u, CBS_DROPDOWNLIST) << dialog.id << "/" << item.id;
      }
      if (name == platform::kListBoxClass) {
        // LBS_STANDARD includes LBS_SORT, so a list box template cannot use that combined style
        // unchanged.
        EXPECT_EQ(item.style & LBS_SORT, 0u) << dialog.id << "/" << item.id;
      }
    }
  }
}

}  // namespace
}  // namespace havrin
