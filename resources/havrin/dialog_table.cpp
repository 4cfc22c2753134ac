// Dialog templates of the Korean user interface. Rectangles are in dialog units
// and keep every control inside the 240-pixel-wide handset screen (120 units);
// the settings pages keep theirs inside the 236 x 235-pixel page area the sheet
// gives them. Combo and list boxes stay unsorted: the code reads choices by index.
#include "platform/window/styles.h"
#include "resources/havrin/havrin_tables.h"
#include "resources/havrin/resource_ids.h"

namespace havrin {
namespace {

using platform::DialogItemTemplate;
using platform::DialogTemplate;
using platform::ResourceSpan;

// Builds the dialogs as constant data. Small constexpr helpers, which all end in Item, turn a
// position and a text into one control record; arrays of those records make up the dialogs; Dialog
// joins an array to its size, font and window style. kDialogs gathers the results and DialogTable
// hands them out. Order carries meaning throughout: the order of controls sets the Tab order and
// bounds the radio groups, and the order of a combo's strings gives each choice its index.
constexpr WORD kNoId = 0xFFFF;  // text no code addresses
// The strings in these tables are narrow, while the window layer keeps titles and a dialog's font
// face as UTF-16, so they need converting on the way to a window.
constexpr const char* kFont = "굴림";
// Item adds these bits to every control, so a control that should start hidden has to be hidden by
// code after the dialog is created.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The style Dialog uses when none is given. WS_VISIBLE shows the window as part of its creation,
// so a dialog that must start hidden needs its own style, as IDD_CONFERENCE has.
constexpr DWORD kPopup = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME;
// Leaves out WS_VISIBLE, so a page stays hidden until it is shown explicitly; otherwise all the
// settings pages would appear on top of each other. DS_CONTROL lets Tab move between the page's
// controls and those of the dialog around it.
constexpr DWORD kPage = WS_CHILD | DS_CONTROL;

// One control; the helpers below name its kind.
constexpr DialogItemTemplate Item(WORD id, const char* class_name, const char* text, short x,
                                  short y, short cx, short cy, DWORD style,
                                  ResourceSpan<const char*> items = {}) {
  DialogItemTemplate item;
  item.id = id;
  item.class_name = class_name;
  item.text = text;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  // The caller's bits are added to kChild and can't take any of it away. WS_DISABLED therefore
  // works as an extra style, giving a visible but dimmed control, while hiding one this way is
  // impossible.
  item.style = kChild | style;
  // Empty for controls other than combo boxes, since Combo is the one helper that passes a list.
  item.items = items;
  return item;
}

// Many labels in one dialog may share kNoId, so a lookup by that id can't tell them apart. A label
// whose text, visibility or state code must change needs an id of its own.
constexpr DialogItemTemplate Text(WORD id, const char* text, short x, short y, short cx, short cy,
                                  DWORD extra = 0) {
  // SS_LEFT is zero, so an alignment in `extra` simply takes its place. The right-hand volume
  // caption passes SS_RIGHT with x 96 and cx 22, which makes its text end at 118, level with the
  // right edge of the sliders (2 + 116).
  return Item(id, platform::kStaticClass, text, x, y, cx, cy, SS_LEFT | extra);
}
// A one-unit rule under a title or between sections.
constexpr DialogItemTemplate Rule(short x, short y, short cx) {
  // The border of a static control one unit high is what draws the line; the control has no text
  // and no id to address it by.
  return Item(kNoId, platform::kStaticClass, "", x, y, cx, 1, WS_BORDER);
}
// Reaches from y 2 to 12, just above the rule that the titled dialogs place at y 13. The same id
// serves in many dialogs because control ids need to be unique only within one dialog.
constexpr DialogItemTemplate Title(const char* text) {
  return Text(IDC_TITLE, text, 4, 2, 110, 10);
}
// A plain button with a tab stop. Those with IDCANCEL also answer the Escape key and the dialog's
// standard cancel path, which buttons with their own cancel id, such as IDC_SELPHONE_CANCEL, don't
// get from the id alone.
constexpr DialogItemTemplate Push(WORD id, const char* text, short x, short y, short cx, short cy) {
  return Item(id, platform::kButtonClass, text, x, y, cx, cy, WS_TABSTOP | BS_PUSHBUTTON);
}
// The button that Enter presses when the focus is on a control that doesn't take the key itself.
// Keep at most one in a dialog, as the tables here do; with two, which one Enter means would
// depend on their order.
constexpr DialogItemTemplate DefPush(WORD id, const char* text, short x, short y, short cx,
                                     short cy) {
  return Item(id, platform::kButtonClass, text, x, y, cx, cy, WS_TABSTOP | BS_DEFPUSHBUTTON);
}
constexpr DialogItemTemplate Check(WORD id, const char* text, short x, short y, short cx, short cy,
                                   DWORD extra = 0) {
  // BS_AUTOCHECKBOX flips the mark by itself on a tap, so a handler should read the new state and
  // not toggle it again. `extra` can also end a radio group: the prefix box in kSelectPhone
  // carries WS_GROUP, which closes the group opened by the office number.
  return Item(id, platform::kButtonClass, text, x, y, cx, cy, WS_TABSTOP | BS_AUTOCHECKBOX | extra);
}
// Radio buttons of one choice follow each other; the first one carries WS_GROUP.
constexpr DialogItemTemplate Radio(WORD id, const char* text, short x, short y, short cx, short cy,
                                   DWORD extra = 0) {
  // The automatic style clears the other radio buttons of the group, which runs from one WS_GROUP
  // control to the next. WS_TABSTOP is left to the caller, so that Tab enters the group at one
  // button and the arrow keys move inside it. In kForwardPage the first number edit carries
  // WS_GROUP to end the six modes.
  return Item(id, platform::kButtonClass, text, x, y, cx, cy, BS_AUTORADIOBUTTON | extra);
}
// Just a frame with a caption, without a tab stop. It doesn't own what it surrounds: the controls
// inside are siblings, so hiding or disabling the frame leaves them as they were.
constexpr DialogItemTemplate Group(WORD id, const char* text, short x, short y, short cx,
                                   short cy) {
  return Item(id, platform::kButtonClass, text, x, y, cx, cy, BS_GROUPBOX);
}
// One line of text, empty at first. `extra` adds masking (ES_PASSWORD), read-only display or the
// start of a new group.
constexpr DialogItemTemplate Edit(WORD id, short x, short y, short cx, short cy, DWORD extra = 0) {
  // Without ES_AUTOHSCROLL typing would stop at the box's right edge; with it, a number longer
  // than a 50-unit box scrolls instead. It sets no limit on length, so a maximum has to come from
  // code.
  return Item(id, platform::kEditClass, "", x, y, cx, cy,
              WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | extra);
}
// ES_WANTRETURN keeps Enter inside the text as a new line. Without it, Enter in the phrase editor
// would press the default button and save half-written text.
constexpr DialogItemTemplate Memo(WORD id, short x, short y, short cx, short cy, DWORD extra = 0) {
  // ES_AUTOHSCROLL is left out on purpose of layout: a multi-line edit without it wraps long lines
  // at its width, so the vertical scroll bar is enough.
  return Item(
      id, platform::kEditClass, "", x, y, cx, cy,
      WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | extra);
}
// A drop-down list; `cy` is the height of the opened list.
constexpr DialogItemTemplate Combo(WORD id, short x, short y, short cx, short cy,
                                   ResourceSpan<const char*> items = {}, DWORD extra = 0) {
  // CBS_DROPDOWNLIST allows no typing, so the result is one of the rows or none. As CBS_SORT is
  // absent, row n is string n of `items`; adding it would silently change what every stored index
  // means.
  return Item(id, platform::kComboBoxClass, "", x, y, cx, cy,
              WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | extra, items);
}
// Has no parameter for rows, so a list starts empty and is filled at run time.
constexpr DialogItemTemplate List(WORD id, short x, short y, short cx, short cy) {
  // LBS_NOTIFY makes the list tell its parent about selections and double taps.
  // LBS_NOINTEGRALHEIGHT keeps the exact height given here; otherwise the box would shrink to a
  // whole number of rows. The styles are spelled out because LBS_STANDARD would bring in sorting.
  return Item(id, platform::kListBoxClass, "", x, y, cx, cy,
              WS_BORDER | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
}
// The template fixes only place and style. Columns and rows have to be added after creation, and a
// report view without columns shows no rows.
constexpr DialogItemTemplate Report(WORD id, short x, short y, short cx, short cy) {
  // LVS_SHOWSELALWAYS keeps the chosen row marked when the focus moves on, for example to the
  // choose button of kPhraseBox. LVS_SINGLESEL means code may take the first selected row as the
  // whole selection.
  return Item(id, platform::kListViewClass, "List1", x, y, cx, cy,
              WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
}
// Range and position aren't part of the template and must be set at run time. Movement reaches the
// parent as WM_HSCROLL, not as WM_COMMAND, so a handler tells sliders apart by their window.
constexpr DialogItemTemplate Slider(WORD id, short x, short y, short cx, short cy) {
  return Item(id, platform::kTrackbarClass, "Slider2", x, y, cx, cy,
              WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTH);
}
// Creates the strip without any tabs; they are inserted at run time.
constexpr DialogItemTemplate Tabs(WORD id, short x, short y, short cx, short cy) {
  return Item(id, platform::kTabControlClass, "Tab1", x, y, cx, cy, WS_TABSTOP);
}

// 102, message history.
const char* const kFolderItems[] = {"수신메시지", "발신메시지", "문장보관함"};
// The folder list opens over the report: closed it sits above y 31, opened it reaches 16 + 60 =
// 76. The report ends at 31 + 148 = 179, inside the dialog's height of 181, so a taller row above
// must be taken from the report.
const DialogItemTemplate kMsgView[] = {
    Combo(IDC_MSGVIEW_FOLDER, 2, 16, 60, 60, kFolderItems),
    Text(IDC_MSGVIEW_COUNT, "", 64, 18, 54, 10),
    Report(IDC_MSGVIEW_LIST, 2, 31, 116, 148),
    Title("메시지 이력"),
    Rule(0, 13, 120),
};

// 104, send message.
const DialogItemTemplate kMsgSend[] = {
    Edit(IDC_MSGSEND_NUMBER, 32, 16, 86, 12),
    Memo(IDC_MSGSEND_TEXT, 2, 44, 116, 106),
    Text(IDC_MSGSEND_NUMBER_LABEL, "수신 :", 4, 18, 27, 10),
    Text(IDC_MSGSEND_TEXT_LABEL, "내용 :", 4, 32, 40, 10),
    Title("메시지 보내기"),
    Rule(0, 13, 120),
};

// 105, choose a phrase.
const DialogItemTemplate kPhraseBox[] = {
    Report(IDC_PHRASEBOX_LIST, 2, 16, 116, 142),
    DefPush(IDC_PHRASEBOX_CHOOSE, "선택", 18, 162, 42, 15),
    Push(IDCANCEL, "취소", 63, 162, 42, 15),
    Title("문장 보관함"),
    Rule(0, 13, 120),
};

// 106, edit a phrase.
const DialogItemTemplate kPhraseEdit[] = {
    Memo(IDC_PHRASEEDIT_TEXT, 2, 28, 116, 80),
    DefPush(IDC_PHRASEEDIT_SAVE, "저장", 18, 112, 42, 15),
    Push(IDCANCEL, "취소", 63, 112, 42, 15),
    Text(kNoId, "내 용", 4, 17, 40, 10),
    Title("문장 편집"),
    Rule(0, 13, 120),
};

// 140, settings sheet: the tab control over the screen's width; the sheet
// places it and its pages itself.
const DialogItemTemplate kSettings[] = {
    Tabs(IDC_SETTINGS_TAB, 0, 1, 120, 172),
};

// 145, change the privacy password.
const DialogItemTemplate kPasswordChange[] = {
    Text(kNoId, "기존 비밀번호", 4, 20, 62, 10),
    Text(kNoId, "새 비밀번호", 4, 38, 62, 10),
    Text(kNoId, "새 비밀번호 확인", 4, 56, 62, 10),
    Edit(IDC_PWCHANGE_CURRENT, 68, 18, 50, 12, ES_PASSWORD),
    Edit(IDC_PWCHANGE_NEW, 68, 36, 50, 12, ES_PASSWORD),
    Edit(IDC_PWCHANGE_CONFIRM, 68, 54, 50, 12, ES_PASSWORD),
    DefPush(IDC_PWCHANGE_SAVE, "저장", 20, 76, 42, 15),
    Push(IDCANCEL, "취소", 65, 76, 42, 15),
    Title("비밀번호 변경"),
    Rule(0, 13, 120),
};

// 150, save a message.
const DialogItemTemplate kMsgSave[] = {
    Memo(IDC_MSGSAVE_TEXT, 2, 28, 116, 96),
    DefPush(IDC_MSGSAVE_SAVE, "저장", 18, 130, 42, 15),
    Push(IDCANCEL, "취소", 64, 130, 42, 15),
    Title("메시지 저장"),
    Rule(0, 13, 120),
    Text(kNoId, "내 용", 4, 17, 40, 10),
};

// 153, received message.
const DialogItemTemplate kRecvMsg[] = {
    Memo(IDC_RECVMSG_TEXT, 2, 56, 115, 80, ES_READONLY),
    DefPush(IDC_RECVMSG_OK, "확인", 14, 141, 42, 15),
    Text(IDC_RECVMSG_SENDER, "", 34, 18, 83, 10),
    Text(IDC_RECVMSG_TIME, "", 34, 30, 83, 10),
    Push(IDC_RECVMSG_REPLY, "회신", 62, 141, 42, 15),
    Text(kNoId, "발 신 :", 4, 18, 29, 10),
    Text(kNoId, "시 각 :", 4, 30, 29, 10),
    Text(kNoId, "내 용 :", 4, 44, 29, 10),
    Rule(0, 13, 119),
    Title("수신 메시지"),
};

// 158, enter the privacy password.
const DialogItemTemplate kPasswordInput[] = {
    DefPush(IDOK, "확인", 20, 70, 42, 15),
    Push(IDCANCEL, "취소", 65, 70, 42, 15),
    Edit(IDC_PWINPUT_PASSWORD, 4, 48, 114, 12, ES_PASSWORD),
    Text(IDC_PWINPUT_PROMPT, "비밀번호를 입력해주십시오.", 4, 22, 114, 20),
    Title("비밀번호 입력"),
    Rule(0, 13, 120),
};

// 181, keyset window: three places the window's widgets take over (the
// programmable-key list, the display panel and the display's search list).
const DialogItemTemplate kSoftphone[] = {
    Text(IDC_SOFTPHONE_STATIC1, "", 2, 52, 116, 100),
    Text(IDC_SOFTPHONE_STATIC2, "", 2, 2, 116, 46),
    Text(IDC_SOFTPHONE_STATIC3, "", 2, 2, 116, 46),
};

// 1145, ring tone.
const DialogItemTemplate kRing[] = {
    Text(kNoId,
         "전화벨을 설정하실수 있습니다.\n\n미리 들어 보시려면 [도구]메뉴에서 [재생하기]를  "
         "실행하세요.",
         4, 16, 114, 40),
    List(IDC_RING_LIST, 2, 58, 116, 64),
    Edit(IDC_RING_SAVED, 40, 126, 78, 12, ES_READONLY),
    Title("벨소리 설정"),
    Rule(0, 13, 120),
    Text(kNoId, "저장 값", 4, 128, 34, 10),
};

// 1148, volumes. The microphone setting sits in its own group at the bottom,
// so that hiding it on models without one leaves no gap above.
const char* const kMicSteps[] = {"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"};
// The microphone steps run downwards, so the row is 9 minus the number shown: "9" is row 0, "3" is
// row 6 and "0" is row 9. Code that loads or stores the level has to convert. Labels and sliders
// pair by position, each label 10 units above its slider: 30 and 40 for calls, 56 and 66 for
// tones, 82 and 92 for the ring.
const DialogItemTemplate kVolume[] = {
    Text(IDC_VOLUME_MIC_LABEL, "마이크 볼륨", 8, 128, 44, 10),
    Combo(IDC_VOLUME_MIC, 54, 126, 30, 50, kMicSteps),
    Push(IDC_VOLUME_DEFAULT, "기본값", 87, 125, 31, 14),
    Title("오디오 볼륨 설정"),
    Rule(0, 13, 120),
    Text(kNoId, "작게", 4, 18, 24, 10),
    Text(kNoId, "크게", 96, 18, 22, 10, SS_RIGHT),
    Slider(IDC_VOLUME_CALL, 2, 40, 116, 14),
    Slider(IDC_VOLUME_RING, 2, 92, 116, 14),
    Slider(IDC_VOLUME_TONE, 2, 66, 116, 14),
    Text(kNoId, "벨소리 볼륨", 4, 82, 60, 10),
    Text(kNoId, "Tone 볼륨", 4, 56, 60, 10),
    Text(kNoId, "통화중 볼륨", 4, 30, 60, 10),
    Group(IDC_VOLUME_MIC_GROUP, "녹음 설정", 2, 112, 116, 34),
};

// 1149, settings: general.
const char* const kNewsSpeeds[] = {"느리게", "보통", "빠르게"};
// Row 0 alerts once, row 1 every two minutes and row 2 not at all. "Off" is the last row here,
// unlike kLocks, where it is row 0.
const char* const kAlarmRepeats[] = {"한번만", "2분 마다", "알림없음"};
// The warning level's range stands only in the label's text; the edit accepts anything, so whoever
// reads it must check the value. ES_NUMBER wouldn't suit this field, because it refuses the minus
// sign that values from -60 to -110 need.
const DialogItemTemplate kGeneralPage[] = {
    Combo(IDC_GENERAL_NEWS_SPEED, 72, 12, 46, 60, kNewsSpeeds),
    Combo(IDC_GENERAL_MSG_ALARM, 72, 48, 46, 60, kAlarmRepeats),
    Push(IDC_GENERAL_ALARM_SOUND, "알림음 선택", 8, 63, 54, 14),
    Push(IDC_GENERAL_STATUS, "상태정보 보기", 64, 63, 54, 14),
    Text(IDC_GENERAL_BASIC_GROUP, "기본", 4, 2, 60, 10),
    Check(IDC_GENERAL_SHOW_MSG, "메시지를 받으면 바로 내용표시", 8, 37, 110, 10),
    Text(kNoId, "메시지 알림주기:", 8, 50, 62, 10),
    Text(IDC_GENERAL_MSG_GROUP, "메시지", 4, 26, 60, 10),
    Text(kNoId, "뉴스 스크롤 속도:", 8, 14, 62, 10),
    Rule(4, 24, 114),
    Rule(4, 80, 114),
    Check(IDC_GENERAL_BATTERY_WARN, "배터리 경고창 팝업", 8, 84, 110, 10),
    Text(IDC_GENERAL_LEVEL_LABEL, "경고 레벨(-60 ~ -110):", 6, 110, 68, 10),
    Check(IDC_GENERAL_WLAN_WARN, "무선랜 경고창 팝업", 8, 96, 110, 10),
    Text(IDC_GENERAL_LEVEL_UNIT, "dbm", 100, 110, 18, 10),
    Edit(IDC_GENERAL_LEVEL, 76, 108, 22, 12),
};

// 1150, settings: system. The dial mode is shown but not offered.
const char* const kDialModes[] = {"일괄모드", "순차모드"};
// Rows 0 to 3 are English, Korean, Italian and German. Add a language at the end, so that the
// existing indices keep their meaning.
const char* const kLanguages[] = {"영어", "한국어", "이태리어", "독일어"};
// Row 0 shows the number alone, row 1 the number with the name.
const char* const kExtensionDisplays[] = {"번호", "번호 + 이름"};
// The rows grow stricter: 0 no lock, 1 outgoing calls locked, 2 everything locked.
const char* const kLocks[] = {"사용안함", "발신잠금", "모두잠금"};
// Row 0 rings as usual, row 1 answers automatically and row 2 answers as a broadcast.
const char* const kAnswerModes[] = {"Ringing", "자동응답", "방송응답"};
// WS_DISABLED on the dial mode goes through the combo's `extra`, so the box is drawn dimmed and
// takes neither taps nor the focus. Code can still select a row in it to show the current mode.
const DialogItemTemplate kSystemPage[] = {
    Combo(IDC_SYSTEM_DIAL_MODE, 66, 2, 52, 50, kDialModes, WS_DISABLED),
    Combo(IDC_SYSTEM_LANGUAGE, 66, 18, 52, 70, kLanguages),
    Push(IDC_SYSTEM_ABSENCE, "부재메시지", 4, 100, 56, 14),
    Push(IDC_SYSTEM_LOGIN, "로그인 정보", 62, 100, 56, 14),
    Push(IDC_SYSTEM_RESET, "전화기초기화", 4, 116, 56, 14),
    Text(IDC_SYSTEM_ACTION_LABEL, "동작 선택", 4, 88, 60, 10),
    Text(kNoId, "다이얼 모드:", 4, 4, 60, 10),
    Text(kNoId, "언어 선택:", 4, 20, 60, 10),
    Rule(4, 84, 114),
    Combo(IDC_SYSTEM_EXT_DISPLAY, 66, 34, 52, 50, kExtensionDisplays),
    Text(kNoId, "내선번호 표시:", 4, 36, 60, 10),
    Combo(IDC_SYSTEM_LOCK, 66, 50, 52, 60, kLocks),
    Text(kNoId, "전화기 잠금설정:", 4, 52, 60, 10),
    Combo(IDC_SYSTEM_ANSWER_MODE, 66, 66, 52, 60, kAnswerModes),
    Text(kNoId, "일반 응답모드:", 4, 68, 60, 10),
};

// 1151, settings: phone.
const DialogItemTemplate kPhonePage[] = {
    Edit(IDC_PHONE_NAME, 56, 4, 62, 12),
    Push(IDC_PHONE_PASSWORD, "비밀번호 변경", 4, 22, 56, 14),
    Push(IDC_PHONE_PRIVACY, "사생활 보호기능", 62, 22, 56, 14),
    Push(IDC_PHONE_RING, "벨소리선택", 62, 42, 56, 14),
    Text(kNoId, "전화기 이름:", 4, 6, 50, 10),
    Text(IDC_PHONE_RING_LABEL, "벨소리", 4, 44, 56, 10),
};

// 1152, login data; the password is shown masked.
const DialogItemTemplate kLogin[] = {
    Edit(IDC_LOGIN_ADDRESS, 4, 30, 114, 12),
    Edit(IDC_LOGIN_STATION, 4, 56, 114, 12),
    Edit(IDC_LOGIN_PASSWORD, 4, 82, 114, 12, ES_PASSWORD),
    DefPush(IDOK, "확인", 18, 102, 42, 15),
    Push(IDCANCEL, "취소", 64, 102, 42, 15),
    Text(kNoId, "시스템 MCP IP :  ", 4, 20, 114, 10),
    Text(kNoId, "Station ID", 4, 46, 114, 10),
    Text(kNoId, "ID 비밀번호 : ", 4, 72, 114, 10),
    Title("로그인 설정"),
    Rule(0, 13, 120),
};

// 1155, settings: call forwarding. One radio group for the six modes; the
// number edits open the next tab group.
const DialogItemTemplate kForwardPage[] = {
    Rule(4, 14, 114),
    Text(kNoId, "착신전환 설정", 4, 3, 100, 10),
    Radio(IDC_FORWARD_OFF, "착신 전환 해제", 4, 18, 60, 12, WS_GROUP | WS_TABSTOP),
    Radio(IDC_FORWARD_ALWAYS, "무조건전환", 4, 32, 60, 12),
    Radio(IDC_FORWARD_BUSY, "통화중", 4, 46, 60, 12),
    Radio(IDC_FORWARD_NO_ANSWER, "무응답", 4, 60, 60, 12),
    Radio(IDC_FORWARD_BUSY_NO_ANSWER, "통화중/무응답", 4, 74, 60, 12),
    Radio(IDC_FORWARD_REJECT, "통화거부시", 4, 88, 60, 12),
    Edit(IDC_FORWARD_ALWAYS_NUMBER, 66, 32, 52, 12, WS_GROUP),
    Edit(IDC_FORWARD_BUSY_NUMBER, 66, 46, 52, 12),
    Edit(IDC_FORWARD_NO_ANSWER_NUMBER, 66, 60, 52, 12),
    Edit(IDC_FORWARD_REJECT_NUMBER, 66, 88, 52, 12),
    Edit(IDC_FORWARD_TO_ME_NUMBER, 66, 104, 52, 12, ES_READONLY),
    Text(kNoId, "나에게", 16, 106, 46, 10),
};

// 1157, conference: four rows of number, select box (set-up) and party button
// (running conference), the group choice above and the actions below.
const DialogItemTemplate kConference[] = {
    Title("회의 통화"),
    Rule(0, 13, 120),
    Edit(IDC_CONF_NUMBER1, 14, 38, 56, 12),
    Text(kNoId, "1.", 4, 40, 9, 10),
    Edit(IDC_CONF_NUMBER2, 14, 54, 56, 12),
    Text(kNoId, "2.", 4, 56, 9, 10),
    Edit(IDC_CONF_NUMBER3, 14, 70, 56, 12),
    Text(kNoId, "3.", 4, 72, 9, 10),
    Edit(IDC_CONF_NUMBER4, 14, 86, 56, 12),
    Text(kNoId, "4.", 4, 88, 9, 10),
    DefPush(IDC_CONF_CALL_ALL, "전체발신", 4, 108, 56, 16),
    Push(IDC_CONF_END, "회의종료", 63, 108, 55, 16),
    Check(IDC_CONF_SELECT1, "선택", 72, 39, 25, 10),
    Check(IDC_CONF_SELECT2, "선택", 72, 55, 25, 10),
    Check(IDC_CONF_SELECT3, "선택", 72, 71, 25, 10),
    Check(IDC_CONF_SELECT4, "선택", 72, 87, 25, 10),
    Push(IDC_CONF_PARTY1, "발신", 98, 38, 20, 13),
    Push(IDC_CONF_PARTY2, "발신", 98, 54, 20, 13),
    Push(IDC_CONF_PARTY3, "발신", 98, 70, 20, 13),
    Push(IDC_CONF_PARTY4, "발신", 98, 86, 20, 13),
    Rule(0, 33, 120),
    Rule(0, 103, 120),
    Push(IDC_CONF_SAVE, "저장", 92, 16, 26, 14),
    Text(kNoId, "[ 그룹 ]", 4, 19, 32, 10),
    Rule(0, 128, 120),
    Combo(IDC_CONF_GROUP, 36, 17, 54, 80),
    Push(IDC_CONF_HAND_OVER, "주재자로", 4, 132, 56, 16),
};

// 1160, choose one of a contact's numbers.
const DialogItemTemplate kSelectPhone[] = {
    Radio(IDC_SELPHONE_OFFICE, "사무실", 6, 38, 40, 12, WS_GROUP | WS_TABSTOP),
    Radio(IDC_SELPHONE_MOBILE, "휴대폰", 6, 52, 40, 12),
    Radio(IDC_SELPHONE_HOME, "집전화", 6, 66, 40, 12),
    Radio(IDC_SELPHONE_OTHER, "기   타", 6, 80, 40, 12),
    Text(IDC_SELPHONE_OFFICE_NUMBER, "", 48, 39, 68, 10),
    Text(IDC_SELPHONE_MOBILE_NUMBER, "", 48, 53, 68, 10),
    Text(IDC_SELPHONE_HOME_NUMBER, "", 48, 67, 68, 10),
    Text(IDC_SELPHONE_OTHER_NUMBER, "", 48, 81, 68, 10),
    Group(kNoId, "", 2, 30, 116, 64),
    Check(IDC_SELPHONE_PREFIX, "외부 회선 연결 번호 자동 설정 \n(시스템 설정)", 4, 97, 114, 20,
          BS_MULTILINE | WS_GROUP),
    Edit(IDC_SELPHONE_DIAL_NUMBER, 2, 120, 116, 12),
    Text(IDC_SELPHONE_NAME, "", 30, 18, 88, 10),
    Text(kNoId, "이름 :", 4, 18, 25, 10),
    Text(kNoId, "걸고자 하는 전화번호를 선택하신 후 [전화걸기]를 눌러주세요.", 4, 135, 114, 20),
    DefPush(IDC_SELPHONE_DIAL, "전화걸기", 14, 160, 44, 16),
    Push(IDC_SELPHONE_CANCEL, "취소", 62, 160, 44, 16),
    Title("전화번호 선택"),
    Rule(0, 13, 120),
};

// 1233, absence message.
const DialogItemTemplate kAbsenceMsg[] = {
    List(IDC_ABSENCE_LIST, 2, 58, 116, 74),
    Text(IDC_ABSENCE_STATE, "해제", 50, 46, 68, 10),
    DefPush(IDOK, "설정", 2, 156, 38, 16),
    Push(IDC_ABSENCE_CLEAR, "해제", 42, 156, 38, 16),
    Push(IDCANCEL, "취소", 82, 156, 36, 16),
    Text(kNoId, "일정 시간 자리를 비우는 경우에 자신의 내선에 부재 메시지를 남겨두는 기능입니다.",
         4, 16, 114, 28),
    Title("부재 메시지 설정"),
    Rule(0, 13, 120),
    Text(kNoId, "설정 상태: ", 4, 46, 44, 10),
    Push(IDC_ABSENCE_MODIFY, "수정", 90, 135, 28, 14),
    Edit(IDC_ABSENCE_TEXT, 2, 136, 86, 12),
};

// 1236, view one message.
const DialogItemTemplate kMsgRead[] = {
    DefPush(IDC_MSGREAD_CLOSE, "닫기", 64, 162, 42, 15),
    Push(IDC_MSGREAD_REPLY, "회신", 18, 162, 42, 15),
    Memo(IDC_MSGREAD_TEXT, 2, 58, 116, 100, ES_READONLY),
    Text(IDC_MSGREAD_PARTY_LABEL, "발신 :", 4, 18, 27, 10),
    Edit(IDC_MSGREAD_NUMBER, 32, 16, 86, 12, ES_READONLY),
    Text(IDC_MSGREAD_DATE, "", 32, 32, 86, 10),
    Text(IDC_MSGREAD_DATE_LABEL, "시간 :", 4, 32, 27, 10),
    Text(IDC_MSGREAD_TEXT_LABEL, "내용 :", 4, 46, 40, 10),
    Title("메시지 보기"),
    Rule(0, 13, 120),
};

// 1237, recent calls.
const DialogItemTemplate kCallLogView[] = {
    Report(IDC_CALLLOG_LIST, 2, 16, 116, 163),
    Title("최근 통화 이력"),
    Rule(0, 13, 120),
};

// 1238, call history with its filter.
const char* const kCallFilters[] = {"전체", "최근발신번호", "최근수신번호", "부재중 전화"};
// Shares IDC_CALLLOG_LIST with kCallLogView, so code that fills the list by id can serve both
// dialogs. The list starts at 31 instead of 16 to make room for the filter, whose row 0 means all
// calls; rows 1 to 3 are dialled, received and missed ones.
const DialogItemTemplate kCallLog[] = {
    Report(IDC_CALLLOG_LIST, 2, 31, 116, 149),
    Combo(IDC_CALLLOG_FILTER, 2, 16, 70, 70, kCallFilters),
    Title("통화 내역"),
    Rule(0, 13, 120),
};

// 1240, settings: voice. Each function has a group box holding its switch (a
// check box beside "기능 설정") and, where it has one, its level.
const char* const kEchoLevels[] = {"AES 보통", "AES 높음", "AES 약함"};
// Rises from low to high, unlike kEchoLevels, whose rows are normal, high and weak. Row 0 is thus
// the weakest noise setting but the middle echo setting, and one index can't be used for both.
const char* const kNoiseLevels[] = {"낮음", "보통", "높음"};
// The switches have no text of their own, so a tap on the label beside one doesn't toggle it; only
// the 12-unit box does. The frames cover y 17 to 57, 61 to 101 and 105 to 133, and a control moved
// within the page has to stay inside its frame by its own coordinates.
const DialogItemTemplate kVoicePage[] = {
    Text(kNoId, "제거 레벨", 8, 43, 50, 10),
    Combo(IDC_VOICE_AES_LEVEL, 60, 41, 54, 60, kEchoLevels),
    Text(kNoId, "기능 설정", 8, 29, 50, 10),
    Check(IDC_VOICE_AES, "", 60, 29, 12, 10),
    Text(kNoId, "제거 레벨", 8, 87, 50, 10),
    Combo(IDC_VOICE_NR_LEVEL, 60, 85, 54, 60, kNoiseLevels),
    Text(kNoId, "기능 설정", 8, 73, 50, 10),
    Check(IDC_VOICE_NR, "", 60, 73, 12, 10),
    Text(kNoId, "기능 설정", 8, 117, 50, 10),
    Check(IDC_VOICE_AGC, "", 60, 117, 12, 10),
    Group(kNoId, "AES (에코 감소)", 2, 17, 116, 40),
    Group(kNoId, "NR (노이즈 제거)", 2, 61, 116, 40),
    Text(kNoId, "음성 설정", 4, 2, 100, 10),
    Rule(4, 13, 114),
    Group(kNoId, "AGC (마이크 게인 자동 조절)", 2, 105, 116, 28),
};

// 1242, contact form; the field icons are painted at the left of the labels.
const DialogItemTemplate kContactPage[] = {
    Edit(IDC_CONTACT_LAST_NAME, 50, 4, 68, 12),
    Edit(IDC_CONTACT_FIRST_NAME, 50, 20, 68, 12),
    Edit(IDC_CONTACT_HOME, 50, 36, 68, 12),
    Edit(IDC_CONTACT_MOBILE, 50, 52, 68, 12),
    Edit(IDC_CONTACT_OFFICE, 50, 68, 68, 12),
    Edit(IDC_CONTACT_HOME2, 50, 84, 68, 12),
    Edit(IDC_CONTACT_EMAIL, 50, 100, 68, 12),
    Memo(IDC_CONTACT_MEMO, 50, 116, 68, 40),
    Text(IDC_CONTACT_LAST_NAME_LABEL, "성", 14, 6, 34, 10),
    Text(IDC_CONTACT_FIRST_NAME_LABEL, "이름", 14, 22, 34, 10),
    Text(IDC_CONTACT_HOME_LABEL, "집 전화", 14, 38, 34, 10),
    Text(IDC_CONTACT_MOBILE_LABEL, "휴대폰", 14, 54, 34, 10),
    Text(IDC_CONTACT_OFFICE_LABEL, "사무실", 14, 70, 34, 10),
    Text(IDC_CONTACT_HOME2_LABEL, "집 전화2", 14, 86, 34, 10),
    Text(IDC_CONTACT_EMAIL_LABEL, "E-mail", 14, 102, 34, 10),
    Text(IDC_CONTACT_MEMO_LABEL, "메모", 14, 118, 34, 10),
};

// Covers the dialogs that share the common font and need no extended style; the two that differ
// are written out in kDialogs. An empty `items` is valid: IDD_CONTACT_ADD has no controls of its
// own in the template.
constexpr DialogTemplate Dialog(WORD id, short cx, short cy, ResourceSpan<DialogItemTemplate> items,
                                const char* caption = "", DWORD style = kPopup) {
  // Designated initializers must follow the order in which DialogTemplate declares its members.
  // Those not named here, such as ex_style, keep their defaults.
  return {.id = id,
          .caption = caption,
          .font_face = kFont,
          .font_points = 9,
          .cx = cx,
          .cy = cy,
          .style = style,
          .items = items};
}

// A control array takes effect only through an entry here, which ties it to the id that code asks
// for. Entries differ in more than size: pages pass kPage to become hidden children, and the
// conference window omits WS_VISIBLE. When an array's lowest control moves down, the height here
// has to follow; kMsgSend, for instance, ends at 44 + 106 = 150 in a dialog of 153.
const DialogTemplate kDialogs[] = {
    Dialog(IDD_MSG_VIEW, 123, 181, kMsgView),
    Dialog(IDD_MSG_SEND, 123, 153, kMsgSend),
    Dialog(IDD_PHRASE_BOX, 123, 181, kPhraseBox, "문장보관함"),
    Dialog(IDD_PHRASE_EDIT, 123, 131, kPhraseEdit, "문장편집"),
    Dialog(IDD_SETTINGS, 157, 320, kSettings),
    Dialog(IDD_PASSWORD_CHANGE, 127, 130, kPasswordChange),
    Dialog(IDD_MSG_SAVE, 124, 150, kMsgSave),
    Dialog(IDD_RECV_MSG, 119, 159, kRecvMsg),
    // The timed notice: a bordered box over everything, without a caption.
    {.id = IDD_POPUP_MSG,
     .font_face = "System",
     .font_points = 10,
     .cx = 159,
     .cy = 60,
     .style = WS_POPUP | WS_BORDER,
     .ex_style = WS_EX_TOPMOST},
    Dialog(IDD_PASSWORD_INPUT, 127, 102, kPasswordInput),
    Dialog(IDD_SOFTPHONE, 179, 260, kSoftphone, "", WS_POPUP | WS_VISIBLE),  // skinned
    Dialog(IDD_RING, 123, 156, kRing),
    Dialog(IDD_VOLUME, 126, 178, kVolume),
    Dialog(IDD_GENERAL_PAGE, 126, 202, kGeneralPage, "", kPage),
    Dialog(IDD_SYSTEM_PAGE, 123, 173, kSystemPage, "", kPage),
    Dialog(IDD_PHONE_PAGE, 121, 120, kPhonePage, "", kPage),
    Dialog(IDD_LOGIN, 124, 174, kLogin),
    Dialog(IDD_FORWARD_PAGE, 126, 159, kForwardPage, "", kPage),
    // Modeless: the keyset window shows and hides it.
    {.id = IDD_CONFERENCE,
     .font_face = kFont,
     .font_points = 10,
     .cx = 123,
     .cy = 180,
     .style = WS_POPUP | WS_CAPTION,
     .items = kConference},
    Dialog(IDD_SELECT_PHONE, 122, 181, kSelectPhone),
    Dialog(IDD_ABSENCE_MSG, 123, 180, kAbsenceMsg),
    Dialog(IDD_MSG_READ, 123, 181, kMsgRead),
    Dialog(IDD_CALLLOG_VIEW, 123, 181, kCallLogView),
    Dialog(IDD_CALLLOG, 123, 182, kCallLog),
    Dialog(IDD_VOICE_PAGE, 120, 159, kVoicePage, "", kPage),
    Dialog(IDD_CONTACT_ADD_PAGE, 123, 162, kContactPage, "", kPage),
    Dialog(IDD_CONTACT_ADD, 123, 183, {}),
};

}  // namespace

// kDialogs is local to this source file, so other code reaches the templates through this call.
// The array lasts as long as the program, and callers have nothing to free.
ResourceSpan<DialogTemplate> DialogTable() { return kDialogs; }

}  // namespace havrin
