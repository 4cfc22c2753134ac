// Resource ids of the Korean user-interface library (Havrin): dialogs, the
// controls inside them, menus, toolbars and their commands, bitmaps, the icon,
// the cursors and the strings. The softphone asks for its resources by these ids
// and the library's tables are written with them, so both sides use one list.
// A sibling library for another language keeps every id.
#pragma once

#include "platform/base/types.h"

namespace havrin {

// Dialog templates.
inline constexpr WORD IDD_MSG_VIEW = 102;           // message history
// An id has to be unique only among resources of its own kind. 104 is this dialog, the cursor
// IDCUR_POINTER and the string IDS_TAB_GENERAL, and the kind asked for decides which one is found.
inline constexpr WORD IDD_MSG_SEND = 104;           // send message
inline constexpr WORD IDD_PHRASE_BOX = 105;         // choose a phrase
inline constexpr WORD IDD_PHRASE_EDIT = 106;        // edit a phrase
// The sheet and its pages are separate templates: the pages have ids 1149, 1150, 1151, 1155 and
// 1240, and the sheet's own tab control is IDC_SETTINGS_TAB.
inline constexpr WORD IDD_SETTINGS = 140;           // settings sheet
inline constexpr WORD IDD_PASSWORD_CHANGE = 145;    // change the privacy password
inline constexpr WORD IDD_MSG_SAVE = 150;           // save message (no user in the program)
inline constexpr WORD IDD_RECV_MSG = 153;           // received message
inline constexpr WORD IDD_POPUP_MSG = 154;          // timed notice
inline constexpr WORD IDD_PASSWORD_INPUT = 158;     // enter the privacy password
inline constexpr WORD IDD_SOFTPHONE = 181;          // keyset window
inline constexpr WORD IDD_RING = 1145;              // ring tone
inline constexpr WORD IDD_VOLUME = 1148;            // volumes
// The page ids are no unbroken run, so a page can't be found by adding a tab index to this one:
// 1149 + 3 is 1152, the login dialog, while call forwarding is 1155. Map tabs to pages with an
// explicit list.
inline constexpr WORD IDD_GENERAL_PAGE = 1149;      // settings: general
inline constexpr WORD IDD_SYSTEM_PAGE = 1150;       // settings: system
inline constexpr WORD IDD_PHONE_PAGE = 1151;        // settings: phone
inline constexpr WORD IDD_LOGIN = 1152;             // login data
inline constexpr WORD IDD_FORWARD_PAGE = 1155;      // settings: call forwarding
inline constexpr WORD IDD_CONFERENCE = 1157;        // conference
inline constexpr WORD IDD_SELECT_PHONE = 1160;      // choose a contact's number
inline constexpr WORD IDD_ABSENCE_MSG = 1233;       // absence message
inline constexpr WORD IDD_MSG_READ = 1236;          // view one message
// This dialog and IDD_CALLLOG share one pair of control ids, IDC_CALLLOG_LIST and
// IDC_CALLLOG_FILTER. Changing either id affects both templates.
inline constexpr WORD IDD_CALLLOG_VIEW = 1237;      // recent calls
inline constexpr WORD IDD_CALLLOG = 1238;           // call history
inline constexpr WORD IDD_VOICE_PAGE = 1240;        // settings: voice
// The form's edits and labels have the IDC_CONTACT_ ids. Look them up in the window made from this
// template, not in the frame 1243 around it.
inline constexpr WORD IDD_CONTACT_ADD_PAGE = 1242;  // contact form
inline constexpr WORD IDD_CONTACT_ADD = 1243;       // add-contact frame

// Controls. 65535 (IDC_STATIC of the window layer) marks texts no code addresses;
// 1 and 2 are IDOK and IDCANCEL.
inline constexpr WORD IDC_TITLE = 1019;  // the blue title line of most dialogs

// Message history (102).
inline constexpr WORD IDC_MSGVIEW_FOLDER = 1003;  // combo: received, sent, phrases
inline constexpr WORD IDC_MSGVIEW_COUNT = 1004;   // unread count line
// Control ids are unique only within one dialog. 1000 is this list, but also the text of the send,
// phrase-edit and view dialogs, so a lookup must start from the right dialog window.
inline constexpr WORD IDC_MSGVIEW_LIST = 1000;    // list view
// Send message (104).
inline constexpr WORD IDC_MSGSEND_NUMBER = 1180;
inline constexpr WORD IDC_MSGSEND_TEXT = 1000;
inline constexpr WORD IDC_MSGSEND_NUMBER_LABEL = 1004;
inline constexpr WORD IDC_MSGSEND_TEXT_LABEL = 1005;
// Phrase box (105).
inline constexpr WORD IDC_PHRASEBOX_LIST = 1000;
// This choice has its own id instead of IDOK (1), so a handler for IDOK alone does not see it.
inline constexpr WORD IDC_PHRASEBOX_CHOOSE = 1008;
// Phrase edit (106).
inline constexpr WORD IDC_PHRASEEDIT_TEXT = 1000;
inline constexpr WORD IDC_PHRASEEDIT_SAVE = 1009;
// Settings sheet (140).
inline constexpr WORD IDC_SETTINGS_TAB = 1028;
// Password change (145).
inline constexpr WORD IDC_PWCHANGE_CURRENT = 1036;
// Current, new and confirmation take 1036 to 1038 without a gap, and the save command follows at
// 1039. 1036 is also the password field of the separate input dialog 158.
inline constexpr WORD IDC_PWCHANGE_NEW = 1037;
inline constexpr WORD IDC_PWCHANGE_CONFIRM = 1038;
inline constexpr WORD IDC_PWCHANGE_SAVE = 1039;
// Save message (150).
inline constexpr WORD IDC_MSGSAVE_TEXT = 1051;
inline constexpr WORD IDC_MSGSAVE_SAVE = 1053;
// Received message (153).
inline constexpr WORD IDC_RECVMSG_TEXT = 1066;
// This is 1004, not IDOK (1). Code that closes the dialog on IDOK needs a case for this id as
// well.
inline constexpr WORD IDC_RECVMSG_OK = 1004;
inline constexpr WORD IDC_RECVMSG_SENDER = 1005;
inline constexpr WORD IDC_RECVMSG_TIME = 1006;
inline constexpr WORD IDC_RECVMSG_REPLY = 1008;
// Password input (158).
inline constexpr WORD IDC_PWINPUT_PROMPT = 999;
// The same value as IDC_PWCHANGE_CURRENT. The two password dialogs can share it because each one
// looks up its own children.
inline constexpr WORD IDC_PWINPUT_PASSWORD = 1036;
// Keyset window (181).
inline constexpr WORD IDC_SOFTPHONE_STATIC1 = 1000;
// 1001 is left out between the first and second of these, so stepping from STATIC1 by one does not
// reach STATIC2.
inline constexpr WORD IDC_SOFTPHONE_STATIC2 = 1002;
inline constexpr WORD IDC_SOFTPHONE_STATIC3 = 1003;
// Ring tone (1145).
inline constexpr WORD IDC_RING_LIST = 1184;
inline constexpr WORD IDC_RING_SAVED = 1183;
// Volume (1148).
inline constexpr WORD IDC_VOLUME_MIC_LABEL = 1033;
// The microphone control stands apart from the other volumes, which lie together from 1094 to
// 1097. A loop over that range misses it.
inline constexpr WORD IDC_VOLUME_MIC = 1028;
inline constexpr WORD IDC_VOLUME_DEFAULT = 1097;
// The numbers run call 1094, tone 1095, ring 1096 and default 1097, which is not the order of the
// lines here. Use the names instead of offsets: call + 1 is the tone volume, not the ring volume.
inline constexpr WORD IDC_VOLUME_CALL = 1094;
inline constexpr WORD IDC_VOLUME_RING = 1096;
inline constexpr WORD IDC_VOLUME_TONE = 1095;
inline constexpr WORD IDC_VOLUME_MIC_GROUP = 1032;
// General page (1149).
inline constexpr WORD IDC_GENERAL_NEWS_SPEED = 1189;
// 1057 is also IDC_SYSTEM_EXT_DISPLAY on the system page of the same settings sheet. Reading or
// setting it must go through the page's own window, or one page's option could be taken for the
// other's.
inline constexpr WORD IDC_GENERAL_MSG_ALARM = 1057;
inline constexpr WORD IDC_GENERAL_ALARM_SOUND = 1059;
inline constexpr WORD IDC_GENERAL_STATUS = 1074;
inline constexpr WORD IDC_GENERAL_BASIC_GROUP = 1186;
inline constexpr WORD IDC_GENERAL_SHOW_MSG = 1135;
inline constexpr WORD IDC_GENERAL_MSG_GROUP = 1187;
// The two warning options are 1136 and 1137, while the level with its label and unit is a separate
// run, 1044 to 1046.
inline constexpr WORD IDC_GENERAL_BATTERY_WARN = 1136;
inline constexpr WORD IDC_GENERAL_LEVEL_LABEL = 1045;
inline constexpr WORD IDC_GENERAL_WLAN_WARN = 1137;
inline constexpr WORD IDC_GENERAL_LEVEL_UNIT = 1046;
inline constexpr WORD IDC_GENERAL_LEVEL = 1044;
// System page (1150).
inline constexpr WORD IDC_SYSTEM_DIAL_MODE = 1063;
inline constexpr WORD IDC_SYSTEM_LANGUAGE = 1056;
inline constexpr WORD IDC_SYSTEM_ABSENCE = 1043;
inline constexpr WORD IDC_SYSTEM_LOGIN = 1073;
inline constexpr WORD IDC_SYSTEM_RESET = 1051;
// Shares 1189 with IDC_GENERAL_NEWS_SPEED, another overlap between two pages of the settings
// sheet.
inline constexpr WORD IDC_SYSTEM_ACTION_LABEL = 1189;
inline constexpr WORD IDC_SYSTEM_EXT_DISPLAY = 1057;
inline constexpr WORD IDC_SYSTEM_LOCK = 1058;
inline constexpr WORD IDC_SYSTEM_ANSWER_MODE = 1060;
// Phone page (1151).
inline constexpr WORD IDC_PHONE_NAME = 1039;
// 1041 and 1042 occur again on the forwarding page as the numbers for the always and busy modes.
// Saving the sheet must read each page separately, or a password and a telephone number could
// change places.
inline constexpr WORD IDC_PHONE_PASSWORD = 1041;
inline constexpr WORD IDC_PHONE_PRIVACY = 1042;
inline constexpr WORD IDC_PHONE_RING = 1075;
inline constexpr WORD IDC_PHONE_RING_LABEL = 1194;
// Login (1152).
inline constexpr WORD IDC_LOGIN_ADDRESS = 1121;
// Address, station and password are consecutive, 1121 to 1123, and none of them is used by another
// dialog in this list.
inline constexpr WORD IDC_LOGIN_STATION = 1122;
inline constexpr WORD IDC_LOGIN_PASSWORD = 1123;
// Call-forwarding page (1155): radio buttons of the modes, edits of the numbers.
inline constexpr WORD IDC_FORWARD_OFF = 1172;
// The six modes fill 1172 to 1177 without a gap, so a call that takes the first and last radio
// button of a group, such as CheckRadioButton, covers exactly these. A mode's index is its id
// minus 1172: no answer is 1175 - 1172 = 3. A new id put inside the run would shift that index.
inline constexpr WORD IDC_FORWARD_ALWAYS = 1173;
inline constexpr WORD IDC_FORWARD_BUSY = 1174;
inline constexpr WORD IDC_FORWARD_NO_ANSWER = 1175;
inline constexpr WORD IDC_FORWARD_BUSY_NO_ANSWER = 1176;
inline constexpr WORD IDC_FORWARD_REJECT = 1177;
// For always, busy and no answer, the edit is the radio button's id minus 132: 1173 gives 1041,
// 1174 gives 1042 and 1175 gives 1043. Reject breaks the pattern, since 1177 - 132 is 1045 and its
// edit is 1039. Pair them by name.
inline constexpr WORD IDC_FORWARD_ALWAYS_NUMBER = 1041;
inline constexpr WORD IDC_FORWARD_BUSY_NUMBER = 1042;
inline constexpr WORD IDC_FORWARD_NO_ANSWER_NUMBER = 1043;
inline constexpr WORD IDC_FORWARD_REJECT_NUMBER = 1039;
// No mode button corresponds to this edit. In the other direction, the combined busy and no-answer
// mode has a button but no edit of its own.
inline constexpr WORD IDC_FORWARD_TO_ME_NUMBER = 1040;
// Conference (1157).
inline constexpr WORD IDC_CONF_NUMBER1 = 1170;
// Each conference row has three controls in parallel runs: number 1170 to 1173, selection 1186 to
// 1189 and party 1096 to 1099. With a row index from 0, the controls are 1170 + i, 1186 + i and
// 1096 + i, so row 2 has 1172, 1188 and 1098. Keep the runs unbroken and in the same order for
// code that indexes them.
inline constexpr WORD IDC_CONF_NUMBER2 = 1171;
inline constexpr WORD IDC_CONF_NUMBER3 = 1172;
inline constexpr WORD IDC_CONF_NUMBER4 = 1173;
// 1174 stays free after the fourth number, so the commands of the whole conference start outside
// the row run and can't be mistaken for a fifth row.
inline constexpr WORD IDC_CONF_CALL_ALL = 1175;
inline constexpr WORD IDC_CONF_END = 1008;
inline constexpr WORD IDC_CONF_SELECT1 = 1186;
inline constexpr WORD IDC_CONF_SELECT2 = 1187;
inline constexpr WORD IDC_CONF_SELECT3 = 1188;
inline constexpr WORD IDC_CONF_SELECT4 = 1189;
inline constexpr WORD IDC_CONF_PARTY1 = 1096;
inline constexpr WORD IDC_CONF_PARTY2 = 1097;
inline constexpr WORD IDC_CONF_PARTY3 = 1098;
inline constexpr WORD IDC_CONF_PARTY4 = 1099;
inline constexpr WORD IDC_CONF_SAVE = 1176;
inline constexpr WORD IDC_CONF_GROUP = 1036;
inline constexpr WORD IDC_CONF_HAND_OVER = 1177;
// Choose number (1160).
inline constexpr WORD IDC_SELPHONE_OFFICE = 1178;
// The choices and their numbers are ordered differently: the choices run mobile, home, office,
// other from 1176, the numbers office, mobile, home, other from 1024. Subtracting 151 turns mobile
// 1176 into 1025, but office 1178 into 1027, which is the other number. Match each pair by name.
inline constexpr WORD IDC_SELPHONE_MOBILE = 1176;
inline constexpr WORD IDC_SELPHONE_HOME = 1177;
inline constexpr WORD IDC_SELPHONE_OTHER = 1179;
inline constexpr WORD IDC_SELPHONE_OFFICE_NUMBER = 1024;
inline constexpr WORD IDC_SELPHONE_MOBILE_NUMBER = 1025;
inline constexpr WORD IDC_SELPHONE_HOME_NUMBER = 1026;
inline constexpr WORD IDC_SELPHONE_OTHER_NUMBER = 1027;
inline constexpr WORD IDC_SELPHONE_PREFIX = 1180;
inline constexpr WORD IDC_SELPHONE_DIAL_NUMBER = 1022;
inline constexpr WORD IDC_SELPHONE_NAME = 1031;
inline constexpr WORD IDC_SELPHONE_DIAL = 1184;
// A separate command from IDCANCEL (2). A handler must accept both if both are to close the
// dialog.
inline constexpr WORD IDC_SELPHONE_CANCEL = 1185;
// Absence message (1233); buttons IDOK set, IDC_ABSENCE_CLEAR (3) clear, IDCANCEL.
inline constexpr WORD IDC_ABSENCE_LIST = 1099;
inline constexpr WORD IDC_ABSENCE_STATE = 1035;
// The value follows directly on IDOK (1) and IDCANCEL (2), and Windows also names it IDABORT. A
// result of 3 from this dialog therefore means clear, not abort.
inline constexpr WORD IDC_ABSENCE_CLEAR = 3;
inline constexpr WORD IDC_ABSENCE_MODIFY = 1177;
inline constexpr WORD IDC_ABSENCE_TEXT = 1036;
// View message (1236).
inline constexpr WORD IDC_MSGREAD_CLOSE = 1003;
// Reply is 1007 here but 1008 in the received-message dialog, where 1008 in this one is the text
// label. Handlers can't be shared between the two by number.
inline constexpr WORD IDC_MSGREAD_REPLY = 1007;
inline constexpr WORD IDC_MSGREAD_TEXT = 1000;
inline constexpr WORD IDC_MSGREAD_PARTY_LABEL = 1004;
// The same value as the number field of the send dialog, and the text is 1000 in both. The labels
// differ: the text label is 1008 here and 1005 there.
inline constexpr WORD IDC_MSGREAD_NUMBER = 1180;
inline constexpr WORD IDC_MSGREAD_DATE = 1005;
inline constexpr WORD IDC_MSGREAD_DATE_LABEL = 1006;
inline constexpr WORD IDC_MSGREAD_TEXT_LABEL = 1008;
// Call history (1238) and recent calls (1237).
inline constexpr WORD IDC_CALLLOG_LIST = 1009;
// The filter is 1004 and the list 1009 in both call dialogs, so one piece of code can serve either
// window.
inline constexpr WORD IDC_CALLLOG_FILTER = 1004;
// Voice page (1240): check boxes and level combo boxes.
inline constexpr WORD IDC_VOICE_AES_LEVEL = 1040;
// Each level box belongs to the check box of the same name: 1178 with 1040, and 1179 with 1058.
// The distances differ, 138 and 121, so the pairs have to be written out.
inline constexpr WORD IDC_VOICE_AES = 1178;
inline constexpr WORD IDC_VOICE_NR_LEVEL = 1058;
inline constexpr WORD IDC_VOICE_NR = 1179;
// Has no level box, unlike the other two options. 1180 is skipped before it.
inline constexpr WORD IDC_VOICE_AGC = 1181;
// Contact form (1242): edits and their labels.
inline constexpr WORD IDC_CONTACT_LAST_NAME = 1062;
inline constexpr WORD IDC_CONTACT_FIRST_NAME = 1063;
inline constexpr WORD IDC_CONTACT_HOME = 1064;
// The edits lie in two runs and one single id: 1062 to 1064, 1039 to 1041 with 1043, and 1018.
// Walking from the first edit to the last by number would miss fields or meet labels.
inline constexpr WORD IDC_CONTACT_MOBILE = 1039;
inline constexpr WORD IDC_CONTACT_OFFICE = 1040;
inline constexpr WORD IDC_CONTACT_HOME2 = 1041;
inline constexpr WORD IDC_CONTACT_EMAIL = 1018;
inline constexpr WORD IDC_CONTACT_MEMO = 1043;
// A label's id can't be worked out from its edit. The two names are 6 apart (1062 and 1056), home
// is 38 apart (1064 and 1026), and the mobile label lies above its edit (1058 and 1039). Hiding or
// moving a field needs both ids by name.
inline constexpr WORD IDC_CONTACT_LAST_NAME_LABEL = 1056;
inline constexpr WORD IDC_CONTACT_FIRST_NAME_LABEL = 1057;
inline constexpr WORD IDC_CONTACT_HOME_LABEL = 1026;
inline constexpr WORD IDC_CONTACT_MOBILE_LABEL = 1058;
inline constexpr WORD IDC_CONTACT_OFFICE_LABEL = 1024;
inline constexpr WORD IDC_CONTACT_HOME2_LABEL = 1059;
inline constexpr WORD IDC_CONTACT_EMAIL_LABEL = 1060;
inline constexpr WORD IDC_CONTACT_MEMO_LABEL = 1061;

// Menus (each one pop-up, the tool menu of its dialog's menu bar).
inline constexpr WORD IDR_MSG_VIEW_MENU = 160;
// The five menus are numbered 160 to 164 in the order of the menu table. The table stores each id
// beside its items, so the order itself carries no meaning.
inline constexpr WORD IDR_MSG_SEND_MENU = 161;
inline constexpr WORD IDR_RING_MENU = 162;
inline constexpr WORD IDR_CALLLOG_MENU = 163;
inline constexpr WORD IDR_SOFTPHONE_MENU = 164;

// Toolbars; the bitmap of the same id is each one's button strip.
inline constexpr WORD IDR_MAIN_TOOLBAR = 132;      // no user in the program
// Because the strip shares the toolbar's id, a new bitmap must not take 132 or 135 to 139. 133
// lies between them and is already an image list of its own.
inline constexpr WORD IDR_CALLLOG_BAR = 135;       // dial, close
inline constexpr WORD IDR_OK_CANCEL_BAR = 136;     // OK, cancel
inline constexpr WORD IDR_MSG_BAR = 137;           // write, close
inline constexpr WORD IDR_KEYSET_BAR = 138;        // contacts, settings, soft menu
// The same as 138 without the soft-menu button. The first two commands are equal, so code for
// contacts and settings works with either bar.
inline constexpr WORD IDR_KEYSET_BAR_SHORT = 139;  // contacts, settings

// Bitmaps besides the toolbar strips.
inline constexpr WORD IDB_MSG_KINDS = 133;    // 16x16 images: unread, read, sent, phrase
inline constexpr WORD IDB_BANNER = 146;       // no user in the program
// The order of the images is part of the meaning: a picture chosen by index shows the wrong kind
// of call if the bitmap is rearranged.
inline constexpr WORD IDB_CALL_KINDS = 1205;  // 16x16 images: received, dialled, missed
inline constexpr WORD IDB_SEARCH_LIST = 1206;
inline constexpr WORD IDB_ARROW_UP = 1207;    // items precede
inline constexpr WORD IDB_ARROW_DOWN = 1208;  // items follow
// Seven field bitmaps for the eight edits of the contact form: the first name has none. They run
// last name, home, second home, mobile, office, email, memo, which differs from the order of the
// controls, so an index into one list does not fit the other.
inline constexpr WORD IDB_FIELD_LAST_NAME = 1209;
inline constexpr WORD IDB_FIELD_HOME = 1210;
inline constexpr WORD IDB_FIELD_HOME2 = 1211;
inline constexpr WORD IDB_FIELD_MOBILE = 1212;
inline constexpr WORD IDB_FIELD_OFFICE = 1213;
inline constexpr WORD IDB_FIELD_EMAIL = 1214;
inline constexpr WORD IDB_FIELD_MEMO = 1215;

// Icon and cursors.
inline constexpr WORD IDI_SOFTPHONE = 1129;
inline constexpr WORD IDCUR_POINTER = 104;
// Also the id of the dialog IDD_PHONE_PAGE; cursors and dialogs are looked up separately.
inline constexpr WORD IDCUR_HAND = 1151;  // skinned buttons

// Commands of menus and toolbars.
inline constexpr WORD ID_CONTACTS = 32771;
// The number in these names is the button's place in the main toolbar, and the value is 32770 plus
// that place: the second button is 32772. Places 1 and 3 are named ID_CONTACTS and ID_SETTINGS.
inline constexpr WORD ID_TOOLBAR_2 = 32772;
// Three toolbars carry this command, the main one and both keyset bars, so one handler answers
// them all. Commands start at 32771, far above the largest named control id, 1194, and the two
// can't be confused when both arrive as command messages. Keep them unsigned: as a signed 16-bit
// number, 32771 would become -32765.
inline constexpr WORD ID_SETTINGS = 32773;
inline constexpr WORD ID_TOOLBAR_4 = 32774;
inline constexpr WORD ID_TOOLBAR_5 = 32775;
inline constexpr WORD ID_TOOLBAR_6 = 32776;
inline constexpr WORD ID_TOOLBAR_7 = 32777;
inline constexpr WORD ID_CALLLOG_DIAL = 32778;
inline constexpr WORD ID_CALLLOG_CLOSE = 32779;
// The OK of the button bar is a toolbar command, not IDOK (1). A dialog that uses this bar has to
// handle it in addition to its standard buttons.
inline constexpr WORD ID_BAR_OK = 32780;
inline constexpr WORD ID_BAR_CANCEL = 32781;
inline constexpr WORD ID_MSG_WRITE = 32782;
inline constexpr WORD ID_MSG_CLOSE = 32783;
// The softphone menu uses 32784 to 32789 without a gap, but its exit entry is 32793. A range test
// on the run alone leaves exit out.
inline constexpr WORD ID_MENU_MESSAGES = 32784;
inline constexpr WORD ID_MENU_CALLLOG = 32785;
inline constexpr WORD ID_MENU_CONFERENCE = 32786;
inline constexpr WORD ID_MENU_VOLUME = 32787;
inline constexpr WORD ID_MENU_VIBRATE_ON = 32788;
inline constexpr WORD ID_MENU_VIBRATE_OFF = 32789;
// Sent by the third button of the long keyset bar. It is a command of its own, separate from the
// entries of the menu.
inline constexpr WORD ID_SOFT_MENU = 32791;
inline constexpr WORD ID_MENU_EXIT = 32793;
// The call-log commands are scattered: 32813, 32816, 32819 and 32824. 32823 in between belongs to
// the send-message menu, so a range test would catch a foreign command.
inline constexpr WORD ID_CALLLOG_DELETE = 32813;
inline constexpr WORD ID_CALLLOG_DELETE_ALL = 32816;
inline constexpr WORD ID_CALLLOG_SAVE_CONTACT = 32819;
inline constexpr WORD ID_MSG_LOAD_PHRASE = 32823;
inline constexpr WORD ID_CALLLOG_REFRESH = 32824;
inline constexpr WORD ID_RING_RESET = 32825;
inline constexpr WORD ID_RING_STOP = 32826;
inline constexpr WORD ID_RING_PLAY = 32827;
// The message-history commands fill 32828 to 32834, but not in menu order: refresh, the first
// entry, is 32832. The run can be tested as a range, yet an entry's position can't be taken from
// its id.
inline constexpr WORD ID_MSG_PHRASE = 32828;
inline constexpr WORD ID_MSG_DELETE_ALL = 32829;
inline constexpr WORD ID_MSG_DELETE = 32830;
inline constexpr WORD ID_MSG_SAVE_CONTACT = 32831;
inline constexpr WORD ID_MSG_REFRESH = 32832;
inline constexpr WORD ID_MSG_RESEND = 32833;
inline constexpr WORD ID_MSG_OPEN = 32834;

// Strings.
inline constexpr WORD IDS_CONF_LIST = 5;
// Dial, remove and hang up occur a second time as 301 to 303, each 295 higher. They are separate
// strings, so a change of wording in one set leaves the other as it was.
inline constexpr WORD IDS_CONF_DIAL = 6;
inline constexpr WORD IDS_CONF_REMOVE = 7;
inline constexpr WORD IDS_CONF_HANG_UP = 8;
inline constexpr WORD IDS_AFD_RESTART = 9;
inline constexpr WORD IDS_ABOUT_MENU = 101;
inline constexpr WORD IDS_SOCKET_INIT_FAILED = 103;
// The tab titles are not one run: 107 is the absence setting, voice is 108 and forwarding is 288.
// Adding a tab index to 104 gives a wrong text from the fourth tab on.
inline constexpr WORD IDS_TAB_GENERAL = 104;
inline constexpr WORD IDS_TAB_PHONE = 105;
inline constexpr WORD IDS_TAB_SYSTEM = 106;
inline constexpr WORD IDS_ABSENCE_SETTING = 107;
inline constexpr WORD IDS_TAB_VOICE = 108;
inline constexpr WORD IDS_PASSWORD_LENGTH = 109;
// The two mismatches have separate ids, so the user can be told whether the new password or the
// old one failed.
inline constexpr WORD IDS_NEW_PASSWORD_MISMATCH = 110;
inline constexpr WORD IDS_OLD_PASSWORD_MISMATCH = 111;
inline constexpr WORD IDS_LOGIN_STATUS = 112;
inline constexpr WORD IDS_APP_TITLE = 114;
inline constexpr WORD IDS_ALL = 115;
inline constexpr WORD IDS_PRESS_NUMBER = 116;
inline constexpr WORD IDS_EXIT = 117;
inline constexpr WORD IDS_ON = 125;
inline constexpr WORD IDS_OFF = 126;
inline constexpr WORD IDS_UNLOCKED = 128;
inline constexpr WORD IDS_PASSWORD_WRONG = 129;
inline constexpr WORD IDS_DB_CONNECT_FAILED = 131;
// Insert, delete and update failures are 132 to 134, directly after the failed connection, but a
// failed request is far away at 169.
inline constexpr WORD IDS_DATA_INSERT_FAILED = 132;
inline constexpr WORD IDS_DATA_DELETE_FAILED = 133;
inline constexpr WORD IDS_DATA_UPDATE_FAILED = 134;
inline constexpr WORD IDS_MESSAGE = 135;
// 136 to 138 name received, sent and phrases in the order of the message-history folder box, so
// folder 2 corresponds to 138.
inline constexpr WORD IDS_RECEIVED_MESSAGES = 136;
inline constexpr WORD IDS_SENT_MESSAGES = 137;
inline constexpr WORD IDS_PHRASE_BOX = 138;
inline constexpr WORD IDS_CALL_HISTORY = 139;
inline constexpr WORD IDS_RECEIVED_LOG = 140;
inline constexpr WORD IDS_SENT_LOG = 141;
inline constexpr WORD IDS_FOLDER = 142;
inline constexpr WORD IDS_TOTAL = 143;
inline constexpr WORD IDS_ID = 144;
inline constexpr WORD IDS_RECEIVED_DATE = 145;
inline constexpr WORD IDS_SENDER = 146;
inline constexpr WORD IDS_FRIEND = 147;
inline constexpr WORD IDS_CONTENT = 148;
inline constexpr WORD IDS_SENT_DATE = 149;
inline constexpr WORD IDS_RECIPIENT = 150;
inline constexpr WORD IDS_CONNECT_TIME = 151;
inline constexpr WORD IDS_CALL_DURATION = 152;
inline constexpr WORD IDS_PHONE_NUMBER = 153;
inline constexpr WORD IDS_NAME_REQUIRED = 154;
inline constexpr WORD IDS_REGISTERED_DATE = 155;
inline constexpr WORD IDS_NAME = 156;
inline constexpr WORD IDS_GROUP_NAME = 157;
inline constexpr WORD IDS_MOBILE = 158;
// The KEY names below list the same four kinds in another order, with home and office exchanged.
// Adding 7 works for mobile (158 to 165) and other (161 to 168), but home 159 would give 166, the
// office key.
inline constexpr WORD IDS_HOME_PHONE = 159;
inline constexpr WORD IDS_OFFICE = 160;
inline constexpr WORD IDS_OTHER_PHONE = 161;
inline constexpr WORD IDS_EMAIL = 162;
inline constexpr WORD IDS_FAX = 163;
inline constexpr WORD IDS_MEMO = 164;
inline constexpr WORD IDS_KEY_MOBILE = 165;
inline constexpr WORD IDS_KEY_OFFICE = 166;
inline constexpr WORD IDS_KEY_HOME = 167;
inline constexpr WORD IDS_KEY_OTHER = 168;
inline constexpr WORD IDS_DATA_REQUEST_FAILED = 169;
inline constexpr WORD IDS_ITEMS = 170;
inline constexpr WORD IDS_ITEMS2 = 171;
// Deleting everything has its own question, IDS_CONFIRM_DELETE_ALL (260), so the wider action need
// not reuse this text.
inline constexpr WORD IDS_CONFIRM_DELETE = 172;
inline constexpr WORD IDS_SEND_MESSAGE = 173;
inline constexpr WORD IDS_SAVE_NEW_MESSAGE = 174;
inline constexpr WORD IDS_DELETE_MESSAGE = 175;
inline constexpr WORD IDS_MESSAGE_SETTINGS = 176;
inline constexpr WORD IDS_DIAL = 177;
inline constexpr WORD IDS_ADD = 178;
inline constexpr WORD IDS_DELETE = 179;
inline constexpr WORD IDS_MODIFY = 180;
inline constexpr WORD IDS_SHOW_ALL = 181;
inline constexpr WORD IDS_HELP = 182;
inline constexpr WORD IDS_SETUP_REQUIRED = 183;
inline constexpr WORD IDS_EXEC_SECRETARY_MESSAGE = 184;
inline constexpr WORD IDS_WEEKDAYS = 185;
inline constexpr WORD IDS_AM_PM = 186;
inline constexpr WORD IDS_CHANGE_PASSWORD = 187;
inline constexpr WORD IDS_ENTER_PASSWORD = 188;
inline constexpr WORD IDS_ALARM_SETTING = 189;
inline constexpr WORD IDS_AUDIO_SETTING = 190;
inline constexpr WORD IDS_CALL_FORWARDING = 191;
inline constexpr WORD IDS_SETTINGS_WINDOW = 192;
inline constexpr WORD IDS_CONFIRM_WINDOW = 193;
inline constexpr WORD IDS_NOTICE_WINDOW = 194;
inline constexpr WORD IDS_SKIN_SETTING = 195;
inline constexpr WORD IDS_STATUS_INFO = 196;
inline constexpr WORD IDS_PRIVACY = 197;
inline constexpr WORD IDS_PHONE_RESET = 198;
inline constexpr WORD IDS_MORNING_CALL_SETTING = 199;
inline constexpr WORD IDS_AOM = 200;
inline constexpr WORD IDS_NEWS_TITLE = 201;
inline constexpr WORD IDS_SELECT_NUMBER = 202;
inline constexpr WORD IDS_CALL_MEMO = 203;
// The questions and results for privacy and reset are grouped at 205 to 210, but their password
// prompts are 290 and 291.
inline constexpr WORD IDS_PRIVACY_ASK = 205;
inline constexpr WORD IDS_PRIVACY_SET = 206;
inline constexpr WORD IDS_PRIVACY_PASSWORD_MISMATCH = 207;
inline constexpr WORD IDS_PHONE_RESET_ASK = 208;
inline constexpr WORD IDS_PHONE_RESET_DONE = 209;
inline constexpr WORD IDS_RESET_PASSWORD_MISMATCH = 210;
inline constexpr WORD IDS_WAVE_FILTER = 211;
// 212 to 235 are not assigned, so a loop over string ids must expect missing entries.
inline constexpr WORD IDS_PLAY_MARK = 236;
inline constexpr WORD IDS_STOP_MARK = 237;
inline constexpr WORD IDS_MORNING_CALL = 238;
inline constexpr WORD IDS_ALARM = 239;
inline constexpr WORD IDS_GOOD_MORNING = 240;
inline constexpr WORD IDS_ALARM_TIME = 241;
inline constexpr WORD IDS_NOTE = 242;
inline constexpr WORD IDS_PHONE_BOOK = 243;
inline constexpr WORD IDS_MESSAGE_HISTORY = 244;
inline constexpr WORD IDS_RECENT_CALLS = 245;
inline constexpr WORD IDS_MINUTES = 246;
inline constexpr WORD IDS_SECONDS = 247;
inline constexpr WORD IDS_PREVIOUS = 248;
inline constexpr WORD IDS_CLOSE = 249;
inline constexpr WORD IDS_NEWS = 250;
inline constexpr WORD IDS_SHOW_NEWS = 251;
inline constexpr WORD IDS_GROUP_ADD_DELETE = 252;
inline constexpr WORD IDS_PHONE_BOOK_EDIT = 253;
inline constexpr WORD IDS_LOAD_MESSAGE = 254;
inline constexpr WORD IDS_SAVE_MESSAGE = 255;
inline constexpr WORD IDS_SEND_MESSAGE2 = 256;
inline constexpr WORD IDS_FIND = 257;
inline constexpr WORD IDS_REPLY = 258;
inline constexpr WORD IDS_DELETE_ALL = 259;
inline constexpr WORD IDS_CONFIRM_DELETE_ALL = 260;
inline constexpr WORD IDS_ABSENCE_FIXED = 261;
inline constexpr WORD IDS_ADDRESS_EXPORTED = 262;
inline constexpr WORD IDS_ADDRESS_IMPORTED = 263;
inline constexpr WORD IDS_ADDRESS_IMPORT = 264;
inline constexpr WORD IDS_ADDRESS_EXPORT = 265;
// From here to 277, titles and help texts alternate: an even id is the setting and the next odd
// one its help. The ring volume is 274, its help 275. Keep the pairs together for code that adds
// one.
inline constexpr WORD IDS_SOUND_DEVICE_SETTING = 266;
inline constexpr WORD IDS_SOUND_DEVICE_HELP = 267;
inline constexpr WORD IDS_MIC_VOLUME_SETTING = 268;
inline constexpr WORD IDS_MIC_VOLUME_HELP = 269;
inline constexpr WORD IDS_SPEAKER_VOLUME_SETTING = 270;
inline constexpr WORD IDS_SPEAKER_VOLUME_HELP = 271;
inline constexpr WORD IDS_OFFHOOK_VOLUME_SETTING = 272;
inline constexpr WORD IDS_OFFHOOK_VOLUME_HELP = 273;
inline constexpr WORD IDS_RING_VOLUME_SETTING = 274;
inline constexpr WORD IDS_RING_VOLUME_HELP = 275;
inline constexpr WORD IDS_PAGE_VOLUME_SETTING = 276;
inline constexpr WORD IDS_PAGE_VOLUME_HELP = 277;
inline constexpr WORD IDS_RECENT_CALL_RECORD = 279;
inline constexpr WORD IDS_COLUMN_NAME = 280;
// The name and number headings are 280 and 281, duration and date 305 and 306. A column index
// can't be added to a single base.
inline constexpr WORD IDS_COLUMN_NUMBER = 281;
inline constexpr WORD IDS_CALLER_INFO = 282;
inline constexpr WORD IDS_CONF_LIST2 = 283;
inline constexpr WORD IDS_CALL_REJECT = 284;
inline constexpr WORD IDS_LOCK_STATE = 285;
// The two locked states are 286 and 287, but the unlocked one is 128, so a lock level has to be
// mapped to its text case by case.
inline constexpr WORD IDS_LOCK_OUTGOING = 286;
inline constexpr WORD IDS_LOCK_ALL = 287;
inline constexpr WORD IDS_TAB_FORWARDING = 288;
inline constexpr WORD IDS_ABSENCE_MESSAGE = 289;
inline constexpr WORD IDS_PRIVACY_PASSWORD_PROMPT = 290;
inline constexpr WORD IDS_RESET_PASSWORD_PROMPT = 291;
inline constexpr WORD IDS_LANGUAGE_SETTING = 292;
inline constexpr WORD IDS_TEMP_TITLE = 293;
inline constexpr WORD IDS_TEMP_TITLE2 = 294;
inline constexpr WORD IDS_VERSION_TEXT = 295;
inline constexpr WORD IDS_NOTICE = 299;
inline constexpr WORD IDS_SELECT_RING = 300;
inline constexpr WORD IDS_PARTY_DIAL = 301;
inline constexpr WORD IDS_PARTY_REMOVE = 302;
inline constexpr WORD IDS_PARTY_HANG_UP = 303;
inline constexpr WORD IDS_CONFIRM_END_CONF = 304;
inline constexpr WORD IDS_COLUMN_DURATION = 305;
inline constexpr WORD IDS_COLUMN_DATE = 306;
inline constexpr WORD IDS_SELECT_ITEM = 307;
inline constexpr WORD IDS_NEW_MESSAGES = 308;
inline constexpr WORD IDS_COUNT_UNIT = 309;
inline constexpr WORD IDS_ERROR = 310;
inline constexpr WORD IDS_NO_DATA = 311;
inline constexpr WORD IDS_NUMBER_ERROR = 312;
inline constexpr WORD IDS_ENTER_NUMBER = 313;
// A second error string beside IDS_ERROR (310). Both ids must exist even if their texts are equal,
// because each is asked for by its own number.
inline constexpr WORD IDS_ERROR2 = 314;
inline constexpr WORD IDS_DIAL_RULES = 315;
inline constexpr WORD IDS_LANGUAGE_RESTART = 316;
inline constexpr WORD IDS_CONFIRM_EXIT = 317;
inline constexpr WORD IDS_RESEND = 318;
inline constexpr WORD IDS_WRITE_PHRASE = 319;
inline constexpr WORD IDS_LOGIN_RESTART = 320;
inline constexpr WORD IDS_MODIFIED = 321;
inline constexpr WORD IDS_RECEIVED = 322;
inline constexpr WORD IDS_SENT_DONE = 323;
inline constexpr WORD IDS_CONNECTING = 324;
inline constexpr WORD IDS_FIRST_RUN = 325;
inline constexpr WORD IDS_SYSTEM_ERROR_MESSAGE = 326;
inline constexpr WORD IDS_RECEIVING_DATA = 328;
inline constexpr WORD IDS_WLAN_WARNING = 329;
inline constexpr WORD IDS_INCOMING_CALL_NOTICE = 330;
inline constexpr WORD IDS_BATTERY_WARNING = 331;
inline constexpr WORD IDS_MISSED_CALL = 332;
inline constexpr WORD IDS_CALL = 333;
inline constexpr WORD IDS_PASSWORD_APPLY_ON_OK = 334;
inline constexpr WORD IDS_SAVED = 335;
inline constexpr WORD IDS_OPEN_SOFTPHONE = 336;
inline constexpr WORD IDS_QUIT = 337;
inline constexpr WORD IDS_UNSUPPORTED_HANDSET = 338;
// The menu entries for vibration hold their own text in the menu table. Changing this string or
// the next does not change the menu.
inline constexpr WORD IDS_VIBRATE_ON = 339;
inline constexpr WORD IDS_VIBRATE_OFF = 340;
// The texts for the call run from 341 to 347, the end of the list. 348 is the first value past it,
// and a string added there leaves the existing ids unchanged, as the libraries for other languages
// need.
inline constexpr WORD IDS_CALL_INCOMING = 341;
inline constexpr WORD IDS_CALL_TALK = 342;
inline constexpr WORD IDS_CALL_END = 343;
inline constexpr WORD IDS_CALL_HOLD = 344;
inline constexpr WORD IDS_CALL_MUTE = 345;
inline constexpr WORD IDS_CALL_CANCEL = 346;
inline constexpr WORD IDS_CALL_TRANSFER = 347;

}  // namespace havrin
