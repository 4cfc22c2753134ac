// Image lists: equal-sized images kept in one list, each with its mask, drawn by
// index (list views draw their items' images from them). Any thread; the caller
// owns a list until ImageList_Destroy.
#pragma once

#include "platform/base/types.h"

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILC_COLORDDB = 0x00FE;

constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_MASK = 0x0010;

// Images of width x height; `initial` and `grow` are capacity hints. NULL
// (ERROR_INVALID_PARAMETER) for a size below 1 or above 256.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds the images of the bitmap, cut left to right in the list's width (a part
// narrower than the width is left out). With ILC_MASK, a pixel is transparent
// where the mask bitmap (any depth, may be null) is white. Returns the index of
// the first image added, -1 on failure (unknown list or bitmap, no whole image).
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, the pixels of `mask_colour` being transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_colour);
// Draws image `index` with its top-left corner at (x, y): its transparent pixels
// leave what is there (a list with ILC_MASK); ILD_MASK draws the mask itself
// (black where the image shows, white elsewhere). FALSE for an unknown list or
// index, or a context that cannot be drawn on.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);
// Removes image `index` (-1: all).
BOOL ImageList_Remove(HIMAGELIST list, int index);
