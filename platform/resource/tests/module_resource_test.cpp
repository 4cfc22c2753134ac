// Resources read from a module loaded by name through its exported table.
#include <gtest/gtest.h>

#include "platform/base/modules.h"
#include "platform/resource/resource.h"

namespace platform {
namespace {

// Loads a module by name, reads its table through the exported entry point and checks that the
// dialog and string lookups answer from that table. The table lives only while the module is
// loaded, so the remembered pointer is forgotten before FreeLibrary.
TEST(ModuleResourceTest, TablesComeFromTheLoadedModulesEntryPoint) {
  HMODULE module = LoadLibraryW(u"WindowTestResources.dll");
  ASSERT_NE(module, nullptr);
  const ResourceTable* table = ResourceTableOf(module);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->language, 0x0412);
  const DialogTemplate* dialog = FindDialogTemplate(module, 158);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->items.size, 2u);
  WCHAR text[32];
  EXPECT_EQ(LoadStringW(module, 188, text, 32), 6);
  EXPECT_EQ(std::u16string(text), u"비밀번호입력");
  EXPECT_EQ(FindDialogTemplate(module, 102), nullptr);
  ForgetResourceTable(module);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace platform
