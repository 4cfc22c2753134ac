// The drawing calls of the handset's system: objects, device contexts, blits,
// shapes and text. Every call takes the drawing layer's lock, so any thread may
// call; a handle made on one thread may be used on another. Failures return the
// value the call documents (NULL, FALSE, 0, CLR_INVALID) and set the last error
// (ERROR_INVALID_HANDLE for an unknown handle, ERROR_INVALID_PARAMETER for bad
// arguments, ERROR_NOT_ENOUGH_MEMORY).
//
// Coordinates are logical: a memory context draws on its bitmap from (0, 0); a
// window context on the screen from the window's client (or window) origin; the
// viewport origin is added to both. Each context has at most one clip rectangle.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi_types.h"

// Bitmaps.
// A 24-bit (or 1-bit) DIB section of the header's size; biHeight > 0 is bottom-up,
// < 0 top-down; rows are padded to 4 bytes. *bits receives the pixel memory, which
// lives until DeleteObject. 24-bit sections accept BI_RGB and BI_BITFIELDS (the
// masks are the plain 8-8-8 layout); 1-bit sections take their two colours from
// bmiColors. Other depths fail. The caller owns the handle.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A zero-filled bitmap compatible with the context: monochrome when a memory
// context still holds its initial 1 x 1 monochrome bitmap or a monochrome one,
// else 24-bit colour. 0 x 0 is allowed. The caller owns the handle.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A 1-bit (planes 1, bits 1) or 24-bit bitmap; bits (may be null) are rows padded
// to 2 bytes, top row first, as the call's callers lay them out.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);

// A numbered bitmap of a resource module (name is MAKEINTRESOURCE(id)) as a 24-bit
// DIB section the caller owns. NULL when the module has no such bitmap or its
// bytes are not a picture the BMP reader takes (ERROR_INVALID_DATA).
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
inline HBITMAP LoadBitmap(HINSTANCE module, LPCWSTR name) { return LoadBitmapW(module, name); }

// Draws an icon or cursor of a resource module at its own size (or width x height
// when given): a 1-bit image through its AND mask and XOR picture, other depths
// as they are. FALSE for an unknown handle or bytes the BMP reader refuses.
constexpr UINT DI_NORMAL = 0x0003;
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flicker_free, UINT flags);
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

// Images of a resource module by id (MAKEINTRESOURCE): IMAGE_BITMAP as LoadBitmapW
// gives it, IMAGE_ICON and IMAGE_CURSOR as the group's image closest to
// width x height (0 x 0: the first image), a shared handle as LoadIconW's.
// LR_LOADFROMFILE and names given as text are not supported (NULL,
// ERROR_INVALID_PARAMETER); NULL with the lookup's last error when missing.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags);
inline HANDLE LoadImage(HINSTANCE module, LPCWSTR name, UINT type, int width, int height,
                        UINT flags) {
  return LoadImageW(module, name, type, width, height, flags);
}

// Sizes of the device: the screen (SM_CXSCREEN, SM_CYSCREEN, 240 x 320), icons
// (SM_CXICON, SM_CYICON 32; SM_CXSMICON, SM_CYSMICON 16). 0 for other indexes.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
int GetSystemMetrics(int index);

// Brushes, pens, fonts, regions. The caller owns each handle.
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// Styles PS_SOLID, PS_DASH, PS_DOT and PS_NULL; lines are drawn 1 pixel wide
// whatever the width.
HPEN CreatePen(int style, int width, COLORREF colour);
// NULL (ERROR_FILE_NOT_FOUND, a line on stderr) when the face's font file is
// missing. Face names and the height rule: see platform/gdi/font_engine.h.
HFONT CreateFontIndirectW(const LOGFONTW* logfont);
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face_name);
inline HFONT CreateFontIndirect(const LOGFONTW* logfont) { return CreateFontIndirectW(logfont); }
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);

// A stock object; never owned by the caller (DeleteObject on it does nothing).
HGDIOBJ GetStockObject(int index);
// Selects a bitmap (memory contexts only; a bitmap lives in one context at a time),
// brush, pen or font and returns the one it replaces; a region sets the clip
// rectangle and returns its kind. NULL (HGDI_ERROR for a region) on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// Frees the object. FALSE while it is selected into a context (it stays valid
// there) or for an unknown handle; TRUE for stock objects, which stay.
BOOL DeleteObject(HGDIOBJ object);
// Fills BITMAP (or DIBSECTION), LOGFONTW, LOGPEN, LOGBRUSH for the object; with a
// null buffer returns the size needed. 0 on failure or a buffer too small.
int GetObjectW(HGDIOBJ object, int size, void* buffer);
inline int GetObject(HGDIOBJ object, int size, void* buffer) { return GetObjectW(object, size, buffer); }
DWORD GetObjectType(HGDIOBJ object);

// Device contexts.
// A memory context (any source context, or NULL) with a 1 x 1 monochrome bitmap,
// the white brush, the black pen and the system font; black text on white,
// opaque. The caller deletes it with DeleteDC.
HDC CreateCompatibleDC(HDC hdc);
// Deletes a memory context (its objects are deselected, not deleted) or a window
// context.
BOOL DeleteDC(HDC hdc);
// GetDC(NULL) is the whole screen; GetDC(hwnd) the window's client area and
// GetWindowDC(hwnd) the whole window, painting into the screen at the window's
// place and only where the window shows (see platform/gdi/window_surface.h).
// NULL when the window system does not know the window. Free with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);

COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC hdc, POINT* origin);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// Saves the context's state (selected objects, colours, modes, clip, viewport,
// position) on its stack; returns the new depth, 0 on failure. RestoreDC goes back
// to a depth (negative: relative to the top, -1 the last save).
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);

// The clip rectangle (logical coordinates). SelectClipRgn with NULL removes it;
// IntersectClipRect narrows it. Both return the kind of what is left.
int SelectClipRgn(HDC hdc, HRGN region);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// The drawable area in logical coordinates (bitmap or window, cut by the clip).
int GetClipBox(HDC hdc, RECT* rect);

// Blits. Colour and monochrome meet by the usual rules: a monochrome source's 0
// bits become the target context's text colour and its 1 bits the background
// colour; a colour source on a monochrome target gives 1 where it equals the
// source context's background colour.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
            DWORD rop);
// Nearest-neighbour stretch in every stretch mode.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
                int src_width, int src_height, DWORD rop);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// Copies (stretching when sizes differ) skipping source pixels of colour key.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x,
                    int src_y, int src_width, int src_height, UINT key);
// The same, where the source may be a context or a bitmap handle.
BOOL TransparentImage(HDC dest, LONG x, LONG y, LONG width, LONG height, HANDLE source, LONG src_x,
                      LONG src_y, LONG src_width, LONG src_height, COLORREF key);
// CLR_INVALID outside the bitmap or the clip.
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);

// Shapes. Rectangles exclude their right and bottom edges.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rect);
// Outline in the pen, inside in the brush.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous);
// 1-pixel line from the current position up to, not including, (x, y).
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
// Raised and sunken edges in the system's 3-D colours; BF_MIDDLE fills, BF_ADJUST
// shrinks *rect by the edge drawn.
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
// A dotted rectangle drawn by inverting; drawing it twice removes it.
BOOL DrawFocusRect(HDC hdc, const RECT* rect);

// Text. DrawTextW lays the text out in the rectangle: DT_LEFT, DT_CENTER,
// DT_RIGHT; with DT_SINGLELINE also DT_TOP, DT_VCENTER, DT_BOTTOM; otherwise line
// feeds break lines and DT_WORDBREAK wraps at blanks (or anywhere in a word wider
// than the rectangle). '&' underlines the next character ("&&" is one '&') unless
// DT_NOPREFIX; DT_HIDEPREFIX drops the mark. The text is clipped to the rectangle
// unless DT_NOCLIP. DT_END_ELLIPSIS (and the path and word forms) cuts a line
// too wide for the rectangle and ends it with "...". DT_CALCRECT only measures:
// it sets right and bottom. count
// -1 means up to the terminator. Returns the text's height (with DT_VCENTER or
// DT_BOTTOM the offset from rect->top to its bottom), 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format);
inline int DrawText(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  return DrawTextW(hdc, text, count, rect, format);
}
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                       UINT count, const int* dx) {
  return ExtTextOutW(hdc, x, y, options, rect, text, count, dx);
}
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int count) { return TextOutW(hdc, x, y, text, count); }
// The size DrawTextW gives the same text on one line (prefix characters count).
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}
inline BOOL GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}
inline BOOL GetTextExtentPoint(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}
// How many characters fit in max_extent (fit may be null) and, in dx, each
// character's end position.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int max_extent, int* fit, int* dx,
                           SIZE* size);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* metrics) { return GetTextMetricsW(hdc, metrics); }

// System colours of the plain look, and a stock brush of each.
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
