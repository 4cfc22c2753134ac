// PNG files of bitmap areas through libpng. Private to the drawing layer.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/gdi/bitmap.h"

namespace platform {

// Writes the area (cut to the bitmap) as 8-bit RGB. false, with a line on stderr,
// when the area is empty or the file cannot be written.
bool WritePng(const Bitmap& bitmap, const RECT& area, const std::string& path);

}  // namespace platform
