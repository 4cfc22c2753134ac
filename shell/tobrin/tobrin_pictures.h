// The item's pictures: icon 101 and the signal strip, bitmap 106 (drawn by
// tools/make_pictures.py into tobrin_pictures.cpp).
#pragma once

#include "platform/resource/resource_table.h"

namespace tobrin {

// The item's icon, 16 x 16.
inline constexpr WORD IDI_TOBRIN = 101;
// The signal strip: eight 30 x 15 cells, cell n for level n; RGB(0,255,0) is
// transparent.
inline constexpr WORD IDB_TOBRIN_SIGNAL = 106;

platform::ResourceSpan<platform::BitmapResource> BitmapTable();
platform::ResourceSpan<platform::IconGroup> IconTable();

}  // namespace tobrin
