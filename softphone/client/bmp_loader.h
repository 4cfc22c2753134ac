// The one reader of skin pictures: a BMP file into a 24-bit DIB section.
#pragma once

#include "platform/base/types.h"

// Reads the BMP file at path (a handset path, "%s\skin\default\LcdBg.bmp") and
// returns a 24-bit bottom-up DIB section that the caller owns (DeleteObject).
// Accepts 1, 4, 8 and 24 bits per pixel, plain or run-length (RLE8, RLE4). A file
// that cannot be read, or whose headers, colour table, indexes or runs do not fit
// what arrived, gives NULL without a message; a section that cannot be made gives
// NULL after the message box "Fatal Error". Any thread.
HBITMAP LoadBmpFile(const WCHAR* path);
