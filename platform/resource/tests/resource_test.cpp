// Lookups over a resource table registered for a module handle.
#include "platform/resource/resource.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"

namespace platform {
namespace {

// Registers a hand-written table under a made-up module handle and checks the lookups against it:
// records by id, strings with truncation, shared icon handles and the FindResource calls. The
// constant arrays nest through spans that hold pointers, from the combo box strings up to the
// table, so they must outlive the registration. The fixture registers the table before a test and
// removes it afterwards.
const char* const kComboItems[] = {"수신메시지", "발신메시지", "문장보관함"};
const DialogItemTemplate kHistoryItems[] = {
    {.id = 1003, .class_name = kComboBoxClass, .x = 2, .y = 20, .cx = 119, .cy = 60,
     .style = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, .items = kComboItems},
    {.id = 1000, .class_name = kListViewClass, .text = "List1", .x = 2, .y = 36, .cx = 119,
     .cy = 140, .style = WS_CHILD | WS_VISIBLE | LVS_REPORT},
    {.id = 1019, .class_name = kStaticClass, .text = "메시지 이력", .cx = 119, .cy = 12},
};
const DialogTemplate kDialogs[] = {
    {.id = 102, .font_face = "굴림", .font_points = 9, .cx = 123, .cy = 181, .items = kHistoryItems},
};
const MenuItemTemplate kToolItems[] = {{.id = 32784, .text = "메시지 함"},
                                       {.flags = MF_SEPARATOR},
                                       {.id = 32793, .text = "끝내기..."}};
const MenuItemTemplate kBar[] = {{.text = "도구", .flags = MF_POPUP, .children = kToolItems}};
const MenuTemplate kMenus[] = {{.id = 164, .items = kBar}};
const StringEntry kStrings[] = {{.id = 114, .text = "QX Softphone"}, {.id = 104, .text = "일반"}};
// Six bytes, not a decodable picture: the tests compare only the size and the first byte.
const BYTE kTinyBmp[] = {'B', 'M', 1, 2, 3, 4};
const BitmapResource kBitmaps[] = {
    {.id = 1207, .width = 8, .height = 9, .bits_per_pixel = 24, .bmp = kTinyBmp}};
// The order matters: LoadIconW takes the first image, so the 32 x 32 one must stand first for the
// icon test to hold.
const IconImage kIconImages[] = {{.width = 32, .height = 32, .bits_per_pixel = 8, .bmp = kTinyBmp},
                                 {.width = 16, .height = 16, .bits_per_pixel = 8, .bmp = kTinyBmp}};
const IconGroup kIcons[] = {{.id = 1129, .images = kIconImages}};
const VersionString kVersionStrings[] = {{.key = "OLESelfRegister", .value = ""}};
const VersionResource kVersion = {.file_version = {1, 2, 0, 0},
                                  .product_version = {1, 2, 0, 0},
                                  .language = 0x0412,
                                  .code_page = 949,
                                  .strings = kVersionStrings};

ResourceTable MakeTable() {
  ResourceTable table;
  table.language = 0x0412;
  table.dialogs = kDialogs;
  table.menus = kMenus;
  table.strings = kStrings;
  table.bitmaps = kBitmaps;
  table.icons = kIcons;
  table.version_info = &kVersion;
  return table;
}

const ResourceTable kTable = MakeTable();
// Serves only as a lookup key; no module lies at this address, so it must not be dereferenced.
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3000));

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterResourceTable(kModule, &kTable); }
  void TearDown() override { RegisterResourceTable(kModule, nullptr); }
};

TEST_F(ResourceTest, FindsEachKindById) {
  const DialogTemplate* dialog = FindDialogTemplate(kModule, 102);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->items.size, 3u);
  EXPECT_EQ(dialog->items.data[0].items.size, 3u);
  ASSERT_NE(FindMenuTemplate(kModule, 164), nullptr);
  // The separator has no id but still counts as an entry.
  EXPECT_EQ(FindMenuTemplate(kModule, 164)->items.data[0].children.size, 3u);
  EXPECT_EQ(LoadBitmapBytes(kModule, 1207).size, sizeof(kTinyBmp));
  EXPECT_EQ(FindVersionResource(kModule)->file_version[1], 2);

  // Cleared first, so that the error read below comes from the failed lookup and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_EQ(FindDialogTemplate(kModule, 999), nullptr);
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  EXPECT_TRUE(LoadBitmapBytes(kModule, 1).empty());
}

TEST_F(ResourceTest, UnknownModuleHasNoTable) {
  SetLastError(0);
  HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3001));
  EXPECT_EQ(ResourceTableOf(other), nullptr);
  EXPECT_EQ(GetLastError(), kErrorResourceDataNotFound);
  EXPECT_EQ(FindDialogTemplate(other, 102), nullptr);
}

TEST_F(ResourceTest, StringsComeAsUtf16AndLoadStringTruncates) {
  EXPECT_EQ(LoadResourceString(kModule, 104), std::u16string(u"일반"));
  EXPECT_FALSE(LoadResourceString(kModule, 5).has_value());

  WCHAR buffer[6];
  // Six places hold five characters and the terminator, so "QX Softphone" is cut to "QX So" and
  // the result is 5, not the full length of 12.
  EXPECT_EQ(LoadStringW(kModule, 114, buffer, 6), 5);
  EXPECT_EQ(std::u16string(buffer), u"QX So");
  EXPECT_EQ(LoadString(kModule, 5, buffer, 6), 0);
  // The failed lookup has overwritten the "QX So" left by the call before.
  EXPECT_EQ(buffer[0], 0);
  // String 114 exists, but a size of 0 leaves no room even for a terminator.
  EXPECT_EQ(LoadStringW(kModule, 114, buffer, 0), 0);
}

TEST_F(ResourceTest, IconHandlesAreSharedAndPickTheNearestSize) {
  HICON big = LoadIconW(kModule, MAKEINTRESOURCE(1129));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(LoadIcon(kModule, MAKEINTRESOURCE(1129)), big);
  EXPECT_EQ(IconImageOf(big)->width, 32);
  HICON small = IconHandleFor(kModule, 1129, false, 16, 16);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(small, big);
  EXPECT_EQ(IconImageOf(small)->width, 16);
  EXPECT_EQ(LoadIconW(kModule, MAKEINTRESOURCE(1)), nullptr);
  // 1129 is an icon group only; cursors are looked up separately, so the same id finds nothing
  // there.
  EXPECT_EQ(LoadCursorW(kModule, MAKEINTRESOURCE(1129)), nullptr);
}

TEST_F(ResourceTest, FindResourceGivesBitmapBytesAndRecords) {
  HRSRC found = FindResourceW(kModule, MAKEINTRESOURCE(1207), RT_BITMAP);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(kModule, found), sizeof(kTinyBmp));
  auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(kModule, found)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 'B');

  HRSRC dialog = FindResource(kModule, MAKEINTRESOURCE(102), RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  // For a dialog the locked pointer is the table's own record, so both ways of looking it up give
  // the same address.
  EXPECT_EQ(LockResource(LoadResource(kModule, dialog)), FindDialogTemplate(kModule, 102));
  // Id and type must both match: 102 exists, but as a dialog.
  EXPECT_EQ(FindResourceW(kModule, MAKEINTRESOURCE(102), RT_BITMAP), nullptr);
  EXPECT_EQ(FindResourceW(kModule, u"NAME", RT_BITMAP), nullptr);
}

}  // namespace
}  // namespace platform
