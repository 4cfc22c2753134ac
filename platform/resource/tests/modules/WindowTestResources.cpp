// A resource module for the lookup tests: a few tables behind the exported entry point.
#include "platform/resource/resource_table.h"

namespace {

// Builds one constant table with a dialog and two strings and returns its address from the
// exported entry point. The table's spans only point at the arrays here, so the arrays need static
// storage for as long as the module is loaded.
const platform::DialogItemTemplate kItems[] = {
    {.id = 1036, .class_name = platform::kEditClass, .x = 4, .y = 30, .cx = 60, .cy = 12,
     .style = WS_CHILD | WS_VISIBLE | ES_PASSWORD},
    {.id = 1019, .class_name = platform::kStaticClass, .text = "비밀번호 입력", .cx = 120, .cy = 12},
};
const platform::DialogTemplate kDialogs[] = {
    {.id = 158, .font_face = "굴림", .font_points = 9, .cx = 127, .cy = 102, .items = kItems}};
const platform::StringEntry kStrings[] = {{.id = 114, .text = "QX Softphone"}, {.id = 188, .text = "비밀번호입력"}};

platform::ResourceTable MakeTable() {
  platform::ResourceTable table;
  table.language = 0x0412;
  table.dialogs = kDialogs;
  table.strings = kStrings;
  return table;
}
const platform::ResourceTable kTable = MakeTable();

}  // namespace

// C linkage keeps the symbol name unmangled, equal to kResourceTableExport.
extern "C" __attribute__((visibility("default"))) const platform::ResourceTable* PlatformResourceTable() {
  return &kTable;
}
