// Menus, toolbars and the version resource of the Korean user interface. Each
// menu is one pop-up "도구" that its dialog's menu bar shows as the tool menu.
#include "platform/window/styles.h"
#include "resources/havrin/havrin_tables.h"
#include "resources/havrin/resource_ids.h"

namespace havrin {
namespace {

using platform::MenuItemTemplate;
using platform::MenuTemplate;
using platform::ResourceSpan;
using platform::ToolbarResource;

// Id and text keep their defaults, because a separator can't be chosen and so never sends a
// command. The one constant is copied in wherever a menu needs a group break.
constexpr MenuItemTemplate kSeparator = {.flags = MF_SEPARATOR};

// The pop-up entry gets no id: choosing it only opens the children, and those carry the commands.
// Pass an array with static storage, as the bars below do, because the returned item still holds
// the span after this call ends.
constexpr MenuItemTemplate ToolMenu(ResourceSpan<MenuItemTemplate> children) {
  return {.text = "도구", .flags = MF_POPUP, .children = children};
}

// Array order is display order and is independent of the ids, which here run 32832, 32834, then
// 32833 after the separator. Moving a line moves the entry without changing the command it sends.
const MenuItemTemplate kMsgViewItems[] = {
    {.id = ID_MSG_REFRESH, .text = "리스트 다시 보기"},
    {.id = ID_MSG_OPEN, .text = "내용 보기"},
    kSeparator,
    {.id = ID_MSG_RESEND, .text = "재전송"},
    {.id = ID_MSG_SAVE_CONTACT, .text = "연락처에 저장"},
    kSeparator,
    {.id = ID_MSG_DELETE, .text = "삭제"},
    {.id = ID_MSG_DELETE_ALL, .text = "전체 삭제"},
    kSeparator,
    {.id = ID_MSG_PHRASE, .text = "새문장 저장/편집"},
};
const MenuItemTemplate kMsgSendItems[] = {
    {.id = ID_MSG_LOAD_PHRASE, .text = "문장 불러오기"},
};
const MenuItemTemplate kRingItems[] = {
    {.id = ID_RING_RESET, .text = "초기화"},
    kSeparator,
    {.id = ID_RING_STOP, .text = "중지 하기"},
    {.id = ID_RING_PLAY, .text = "재생 하기"},
};
const MenuItemTemplate kCallLogItems[] = {
    {.id = ID_CALLLOG_REFRESH, .text = "다시 보기"},
    {.id = ID_CALLLOG_SAVE_CONTACT, .text = "연락처에 저장"},
    kSeparator,
    {.id = ID_CALLLOG_DELETE, .text = "삭제"},
    {.id = ID_CALLLOG_DELETE_ALL, .text = "전체 삭제"},
};
// Vibration has two plain commands, one for on and one for off, so the template holds no checked
// state that would have to follow the current setting.
const MenuItemTemplate kSoftphoneItems[] = {
    {.id = ID_MENU_MESSAGES, .text = "메시지 함"},
    {.id = ID_MENU_CALLLOG, .text = "통화 이력"},
    kSeparator,
    {.id = ID_MENU_CONFERENCE, .text = "회의 통화"},
    kSeparator,
    {.id = ID_MENU_VOLUME, .text = "볼륨..."},
    {.id = ID_MENU_VIBRATE_ON, .text = "진동 설정"},
    {.id = ID_MENU_VIBRATE_OFF, .text = "진동 해제"},
    kSeparator,
    {.id = ID_MENU_EXIT, .text = "끝내기..."},
};

// A menu's top level is itself a list of items, so each bar is an array even with a single pop-up
// in it. The item arrays must be defined first, since the span takes its length from them.
const MenuItemTemplate kMsgViewBar[] = {ToolMenu(kMsgViewItems)};
const MenuItemTemplate kMsgSendBar[] = {ToolMenu(kMsgSendItems)};
const MenuItemTemplate kRingBar[] = {ToolMenu(kRingItems)};
const MenuItemTemplate kCallLogBar[] = {ToolMenu(kCallLogItems)};
const MenuItemTemplate kSoftphoneBar[] = {ToolMenu(kSoftphoneItems)};

const MenuTemplate kMenus[] = {
    {.id = IDR_MSG_VIEW_MENU, .items = kMsgViewBar},
    {.id = IDR_MSG_SEND_MENU, .items = kMsgSendBar},
    {.id = IDR_RING_MENU, .items = kRingBar},
    {.id = IDR_CALLLOG_MENU, .items = kCallLogBar},
    {.id = IDR_SOFTPHONE_MENU, .items = kSoftphoneBar},
};

// A command belongs to the button at the same position, and the images come from the bitmap strip
// of the toolbar's id. Reorder or extend both together: seven buttons of 16 pixels take 112 pixels
// of strip.
const WORD kMainButtons[] = {ID_CONTACTS,  ID_TOOLBAR_2, ID_SETTINGS, ID_TOOLBAR_4,
                             ID_TOOLBAR_5, ID_TOOLBAR_6, ID_TOOLBAR_7};
const WORD kCallLogButtons[] = {ID_CALLLOG_DIAL, ID_CALLLOG_CLOSE};
const WORD kOkCancelButtons[] = {ID_BAR_OK, ID_BAR_CANCEL};
const WORD kMsgButtons[] = {ID_MSG_WRITE, ID_MSG_CLOSE};
const WORD kKeysetButtons[] = {ID_CONTACTS, ID_SETTINGS, ID_SOFT_MENU};
const WORD kKeysetShortButtons[] = {ID_CONTACTS, ID_SETTINGS};

// One button size holds for the whole bar, so a strip is cut at equal steps: the second 58-pixel
// button starts at pixel 58.
const ToolbarResource kToolbars[] = {
    {.id = IDR_MAIN_TOOLBAR, .button_width = 16, .button_height = 15, .commands = kMainButtons},
    {.id = IDR_CALLLOG_BAR, .button_width = 58, .button_height = 16, .commands = kCallLogButtons},
    {.id = IDR_OK_CANCEL_BAR,
     .button_width = 58,
     .button_height = 16,
     .commands = kOkCancelButtons},
    {.id = IDR_MSG_BAR, .button_width = 58, .button_height = 16, .commands = kMsgButtons},
    {.id = IDR_KEYSET_BAR, .button_width = 16, .button_height = 15, .commands = kKeysetButtons},
    {.id = IDR_KEYSET_BAR_SHORT,
     .button_width = 16,
     .button_height = 15,
     .commands = kKeysetShortButtons},
};

// The version is written here as text and in kVersion as numbers, twice in each. Nothing derives
// one from the other, so a new version means changing all four places.
const platform::VersionString kVersionStrings[] = {
    {.key = "FileDescription", .value = "Havrin"},
    {.key = "FileVersion", .value = "1, 2, 0, 0"},
    {.key = "InternalName", .value = "Havrin"},
    {.key = "OriginalFilename", .value = "Havrin.dll"},
    {.key = "ProductName", .value = "Havrin"},
    {.key = "ProductVersion", .value = "1, 2, 0, 0"},
    {.key = "OLESelfRegister", .value = ""},
};

// The language repeats the value of kKorean in the module's entry point; a library for another
// language has to change both.
const platform::VersionResource kVersion = {
    .file_version = {1, 2, 0, 0},
    .product_version = {1, 2, 0, 0},
    .language = 0x0412,
    .code_page = 1200,  // UTF-16
    .strings = kVersionStrings,
};

}  // namespace

// The tables above are local to this file, and these three functions are how the entry point
// reaches them. What they return refers to static data, so the caller releases nothing.
ResourceSpan<MenuTemplate> MenuTable() { return kMenus; }
ResourceSpan<ToolbarResource> ToolbarTable() { return kToolbars; }
const platform::VersionResource* VersionInfo() { return &kVersion; }

}  // namespace havrin
