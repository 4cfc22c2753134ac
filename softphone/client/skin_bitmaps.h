// Cutting skin pictures: a rectangle of a picture into a bitmap of its own, the
// monochrome mask of a transparent colour, and drawing through that mask.
#pragma once

#include "platform/gdi/afx_gdi.h"

// Copies rect of source into a new bitmap in *out (released first). False when
// the source is null or the rectangle is empty (then *out stays empty).
bool CutBitmap(HBITMAP source, const RECT& rect, CBitmap* out);

// Makes *mask (1 where *picture has the colour) and paints those pixels of
// *picture black. colour kColourFromPixel takes the picture's pixel (x, y).
bool MakeMask(CBitmap* picture, COLORREF colour, int x, int y, CBitmap* mask);

// Draws width x height of picture from (src_x, src_y) at (x, y): a copy, or with
// a mask first the mask (AND) and then the picture (OR).
void DrawPicture(CDC* dc, int x, int y, int width, int height, CBitmap* picture, CBitmap* mask,
                 int src_x = 0, int src_y = 0);

// The size of a bitmap; {0, 0} for none.
SIZE BitmapSize(HBITMAP bitmap);
