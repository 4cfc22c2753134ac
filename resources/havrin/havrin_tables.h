// The library's resource tables, each kept in a file of its own and gathered by
// the module's entry point. All of them are constant data that lives as long as
// the module is loaded.
#pragma once

#include "platform/resource/resource_table.h"

namespace havrin {

platform::ResourceSpan<platform::DialogTemplate> DialogTable();
platform::ResourceSpan<platform::MenuTemplate> MenuTable();
platform::ResourceSpan<platform::StringEntry> StringTable();
platform::ResourceSpan<platform::ToolbarResource> ToolbarTable();
platform::ResourceSpan<platform::BitmapResource> BitmapTable();
platform::ResourceSpan<platform::IconGroup> IconTable();
platform::ResourceSpan<platform::IconGroup> CursorTable();
const platform::VersionResource* VersionInfo();

// The whole table the module exports (see PlatformResourceTable).
const platform::ResourceTable* HavrinResourceTable();

}  // namespace havrin
