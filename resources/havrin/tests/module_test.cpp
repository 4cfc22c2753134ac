// The module as its loaders see it: found by name, its entry point and exports,
// the version resource, the menus and the toolbars.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/utf.h"
#include "platform/testing/elf_exports.h"
#include "resources/havrin/resource_ids.h"
#include "resources/havrin/tests/havrin_fixture.h"

namespace havrin {
namespace {

using testing::HavrinTest;

// Looks at the loaded module from outside by three routes: addresses from GetProcAddress, the
// symbol list read from the .so file, and the platform's Find functions, which take the module
// handle. The fixture loads the module before each test and frees it afterwards, so table_ and
// whatever is found through module_ are used only inside a test body. The tests share nothing else
// and can run in any order. Expected values are written out as literals, so a changed menu,
// toolbar or export needs the matching edit here.
TEST_F(HavrinTest, EntryPointGivesTheKoreanTableOfTheCurrentLayout) {
  auto entry = reinterpret_cast<platform::ResourceTableFunction>(
      GetProcAddress(module_, platform::kResourceTableExport));
  ASSERT_NE(entry, nullptr);
  // Compares addresses, not contents: the export must return the very table that ResourceTableOf
  // gave the fixture.
  EXPECT_EQ(entry(), table_);
  EXPECT_EQ(table_->version, platform::kResourceTableVersion);
  EXPECT_EQ(table_->language, 0x0412);
  EXPECT_EQ(table_->dialogs.size, 27u);
  // The menu and toolbar tests below look up only the ids they list, so a sixth menu or a seventh
  // toolbar would be noticed by these counts alone.
  EXPECT_EQ(table_->menus.size, 5u);
  EXPECT_EQ(table_->toolbars.size, 6u);
  EXPECT_EQ(table_->bitmaps.size, 19u);
  EXPECT_EQ(table_->icons.size, 1u);
  EXPECT_EQ(table_->cursors.size, 2u);
  EXPECT_EQ(table_->strings.size, 211u);
}

TEST_F(HavrinTest, SelfRegistrationExportsHaveNothingToDo) {
  using Plain = HRESULT (*)();
  using ClassObject = HRESULT (*)(const void*, const void*, void**);
  auto can_unload = reinterpret_cast<Plain>(GetProcAddress(module_, "DllCanUnloadNow"));
  auto register_server = reinterpret_cast<Plain>(GetProcAddress(module_, "DllRegisterServer"));
  auto class_object = reinterpret_cast<ClassObject>(GetProcAddress(module_, "DllGetClassObject"));
  ASSERT_NE(can_unload, nullptr);
  ASSERT_NE(register_server, nullptr);
  ASSERT_NE(class_object, nullptr);
  EXPECT_EQ(can_unload(), 0);
  EXPECT_EQ(register_server(), 0);
  // The pointer starts out non-null, so finding it null afterwards proves that the export cleared
  // it; starting from null would prove nothing.
  int dummy = 0;
  void* object = &dummy;
  EXPECT_NE(class_object(nullptr, nullptr, &object), 0);
  EXPECT_EQ(object, nullptr);

  // The same exports by their ordinals.
  EXPECT_EQ(reinterpret_cast<Plain>(GetProcAddress(module_, MAKEINTRESOURCE(1))), can_unload);
  EXPECT_EQ(reinterpret_cast<ClassObject>(GetProcAddress(module_, MAKEINTRESOURCE(2))),
            class_object);
  EXPECT_EQ(reinterpret_cast<Plain>(GetProcAddress(module_, MAKEINTRESOURCE(3))), register_server);
}

TEST_F(HavrinTest, ExportsExactlyItsOwnList) {
  const std::optional<std::vector<std::string>> exports =
      platform::testing::DynamicExports(platform::ProgramFolder() + "/Havrin.so");
  // Must stop the test here, because the next line dereferences the optional.
  ASSERT_TRUE(exports.has_value());
  // Vector equality covers order as well as content: one symbol more, one fewer or a different
  // order fails.
  EXPECT_EQ(*exports, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                                "DllRegisterServer", "PlatformResourceTable",
                                                "platform_ordinal_table"}));
}

TEST_F(HavrinTest, VersionIsOneTwoWithTheSelfRegisterEntry) {
  const platform::VersionResource* version = platform::FindVersionResource(module_);
  ASSERT_NE(version, nullptr);
  const WORD expected[4] = {1, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(version->file_version[i], expected[i]);
    EXPECT_EQ(version->product_version[i], expected[i]);
  }
  EXPECT_EQ(version->language, 0x0412);
  bool self_register = false;
  for (const platform::VersionString& entry : version->strings) {
    // Only the key is compared; the entry's value and its place in the list do not matter.
    if (std::string(entry.key) == "OLESelfRegister") self_register = true;
  }
  EXPECT_TRUE(self_register);
}

// A zero id marks a separator, so a real command with id 0 cannot be described in this table.
struct MenuCase {
  WORD id;
  // Command id and text of each entry; 0 and "" for a separator.
  std::vector<std::pair<WORD, std::u16string>> items;
};

TEST_F(HavrinTest, MenusAreOneToolPopUpWithTheirCommandsInOrder) {
  const MenuCase cases[] = {
      {IDR_MSG_VIEW_MENU,
       {{32832, u"리스트 다시 보기"},
        {32834, u"내용 보기"},
        {0, u""},
        {32833, u"재전송"},
        {32831, u"연락처에 저장"},
        {0, u""},
        {32830, u"삭제"},
        {32829, u"전체 삭제"},
        {0, u""},
        {32828, u"새문장 저장/편집"}}},
      {IDR_MSG_SEND_MENU, {{32823, u"문장 불러오기"}}},
      {IDR_RING_MENU, {{32825, u"초기화"}, {0, u""}, {32826, u"중지 하기"}, {32827, u"재생 하기"}}},
      {IDR_CALLLOG_MENU,
       {{32824, u"다시 보기"},
        {32819, u"연락처에 저장"},
        {0, u""},
        {32813, u"삭제"},
        {32816, u"전체 삭제"}}},
      {IDR_SOFTPHONE_MENU,
       {{32784, u"메시지 함"},
        {32785, u"통화 이력"},
        {0, u""},
        {32786, u"회의 통화"},
        {0, u""},
        {32787, u"볼륨..."},
        {32788, u"진동 설정"},
        {32789, u"진동 해제"},
        {0, u""},
        {32793, u"끝내기..."}}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.id);
    const platform::MenuTemplate* menu = platform::FindMenuTemplate(module_, c.id);
    ASSERT_NE(menu, nullptr);
    // Stops before data[0] is read from an empty menu.
    ASSERT_EQ(menu->items.size, 1u);
    const platform::MenuItemTemplate& popup = menu->items.data[0];
    EXPECT_EQ(platform::FromUtf8(popup.text), u"도구");
    EXPECT_NE(popup.flags & MF_POPUP, 0u);
    // Separators count as children, so the softphone menu needs 10 entries for its 7 commands.
    // Equal sizes also keep the index below in range for both lists.
    ASSERT_EQ(popup.children.size, c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      const platform::MenuItemTemplate& item = popup.children.data[i];
      if (c.items[i].first == 0) {
        EXPECT_NE(item.flags & MF_SEPARATOR, 0u) << i;
      } else {
        EXPECT_EQ(item.id, c.items[i].first) << i;
        // MF_STRING is zero, so equality also rules out a greyed, checked or nested entry.
        EXPECT_EQ(item.flags, MF_STRING) << i;
        EXPECT_EQ(platform::FromUtf8(item.text), c.items[i].second) << i;
      }
    }
  }
}

TEST_F(HavrinTest, ToolbarsHaveTheirButtonsAndAStripOfOneImageEach) {
  struct ToolbarCase {
    WORD id;
    WORD width;
    WORD height;
    std::vector<WORD> commands;
  };
  const ToolbarCase cases[] = {
      {132, 16, 15, {32771, 32772, 32773, 32774, 32775, 32776, 32777}},
      {135, 58, 16, {32778, 32779}},
      {136, 58, 16, {32780, 32781}},
      {137, 58, 16, {32782, 32783}},
      {138, 16, 15, {32771, 32773, 32791}},
      {139, 16, 15, {32771, 32773}},
  };
  for (const ToolbarCase& c : cases) {
    SCOPED_TRACE(c.id);
    const platform::ToolbarResource* toolbar = platform::FindToolbarResource(module_, c.id);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->button_width, c.width);
    EXPECT_EQ(toolbar->button_height, c.height);
    EXPECT_EQ(std::vector<WORD>(toolbar->commands.begin(), toolbar->commands.end()), c.commands);
    // The strip is found under the toolbar's own id, so the two resources have to keep the same
    // number.
    const platform::BitmapResource* strip = platform::FindBitmapResource(module_, c.id);
    ASSERT_NE(strip, nullptr);
    // One image per button: toolbar 132 has 7 buttons of 16 pixels, a strip 112 wide; toolbar 135
    // has 2 of 58, which makes 116.
    EXPECT_EQ(strip->width, c.width * c.commands.size());
    EXPECT_EQ(strip->height, c.height);
  }
}

}  // namespace
}  // namespace havrin
