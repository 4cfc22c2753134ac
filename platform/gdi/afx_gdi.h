// The framework's drawing classes over the drawing calls: CGdiObject with
// CBitmap, CBrush, CPen, CFont and CRgn, and CDC. An object owns the handle it
// created or attached and deletes it when destroyed; FromHandle gives a temporary
// wrapper that owns nothing (kept until its handle is gone). One thread at a time
// per object; the calls underneath take the drawing layer's lock.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_list.h"

class CDC;

class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  // Deletes the handle it holds.
  virtual ~CGdiObject();

  operator HGDIOBJ() const { return m_hObject; }  // NOLINT(google-explicit-constructor)
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // A temporary wrapper of the handle's own kind (CBitmap for a bitmap ...), or
  // null for a null or unknown handle.
  static CGdiObject* FromHandle(HGDIOBJ handle);
  BOOL Attach(HGDIOBJ handle);
  HGDIOBJ Detach();
  // Deletes the handle (FALSE when none or when it is still selected).
  BOOL DeleteObject();
  int GetObject(int size, void* buffer) const { return ::GetObjectW(m_hObject, size, buffer); }
  UINT GetObjectType() const { return ::GetObjectType(m_hObject); }
  BOOL CreateStockObject(int index);

  HGDIOBJ m_hObject = nullptr;
};

class CBitmap : public CGdiObject {
 public:
  static CBitmap* FromHandle(HBITMAP handle);
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  // Bitmap `id` of the resource module (AfxGetResourceHandle).
  BOOL LoadBitmap(UINT id);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  static CBrush* FromHandle(HBRUSH handle);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
  BOOL CreateSysColorBrush(int index);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  static CPen* FromHandle(HPEN handle);
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
};

class CFont : public CGdiObject {
 public:
  static CFont* FromHandle(HFONT handle);
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  BOOL CreateFontIndirect(const LOGFONTW* logfont) { return Attach(::CreateFontIndirectW(logfont)); }
  // A font of point_tenths tenths of a point at 96 pixels an inch.
  BOOL CreatePointFont(int point_tenths, LPCWSTR face_name, CDC* dc = nullptr);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision,
                  BYTE clip_precision, BYTE quality, BYTE pitch_and_family, LPCWSTR face_name) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                                strike_out, char_set, out_precision, clip_precision, quality,
                                pitch_and_family, face_name));
  }
  int GetLogFont(LOGFONTW* logfont) const { return GetObject(sizeof(LOGFONTW), logfont); }
};

class CRgn : public CGdiObject {
 public:
  static CRgn* FromHandle(HRGN handle);
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
  BOOL CreateRectRgn(int left, int top, int right, int bottom) {
    return Attach(::CreateRectRgn(left, top, right, bottom));
  }
  BOOL CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }
};

class CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  // Deletes the context it holds (a memory context it made or attached).
  virtual ~CDC();

  operator HDC() const { return m_hDC; }  // NOLINT(google-explicit-constructor)
  HDC GetSafeHdc() const { return m_hDC; }
  // A temporary wrapper that owns nothing; null for a null handle.
  static CDC* FromHandle(HDC handle);
  BOOL Attach(HDC handle);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // Selection returns a temporary wrapper of what was selected before (null on
  // failure).
  CGdiObject* SelectObject(CGdiObject* object);
  CBitmap* SelectObject(CBitmap* bitmap);
  CBrush* SelectObject(CBrush* brush);
  CPen* SelectObject(CPen* pen);
  CFont* SelectObject(CFont* font);
  int SelectObject(CRgn* region) { return ::SelectClipRgn(m_hDC, region == nullptr ? nullptr : static_cast<HRGN>(*region)); }
  CGdiObject* SelectStockObject(int index);
  CBitmap* GetCurrentBitmap() const;
  CFont* GetCurrentFont() const;
  int SelectClipRgn(CRgn* region) { return SelectObject(region); }
  int IntersectClipRect(int left, int top, int right, int bottom) {
    return ::IntersectClipRect(m_hDC, left, top, right, bottom);
  }
  int IntersectClipRect(const RECT* rect) {
    return ::IntersectClipRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
  }
  int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }

  COLORREF SetTextColor(COLORREF colour) { return ::SetTextColor(m_hDC, colour); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF colour) { return ::SetBkColor(m_hDC, colour); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  POINT SetViewportOrg(int x, int y);
  POINT GetViewportOrg() const;
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int src_x, int src_y, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source == nullptr ? nullptr : source->m_hDC, src_x,
                    src_y, rop);
  }
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int src_x, int src_y,
                  int src_width, int src_height, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, source == nullptr ? nullptr : source->m_hDC,
                        src_x, src_y, src_width, src_height, rop);
  }
  BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int src_x, int src_y,
                      int src_width, int src_height, UINT key) {
    return ::TransparentBlt(m_hDC, x, y, width, height, source == nullptr ? nullptr : source->m_hDC,
                            src_x, src_y, src_width, src_height, key);
  }
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop) {
    return ::PatBlt(m_hDC, x, y, width, height, rop);
  }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT point) const { return ::GetPixel(m_hDC, point.x, point.y); }
  COLORREF SetPixel(int x, int y, COLORREF colour) { return ::SetPixel(m_hDC, x, y, colour); }

  void FillRect(const RECT* rect, CBrush* brush) {
    ::FillRect(m_hDC, rect, brush == nullptr ? nullptr : static_cast<HBRUSH>(*brush));
  }
  void FrameRect(const RECT* rect, CBrush* brush) {
    ::FrameRect(m_hDC, rect, brush == nullptr ? nullptr : static_cast<HBRUSH>(*brush));
  }
  void InvertRect(const RECT* rect) { ::InvertRect(m_hDC, rect); }
  // Fills with a colour; leaves the background colour set to it, as the
  // framework does.
  void FillSolidRect(const RECT* rect, COLORREF colour);
  void FillSolidRect(int x, int y, int width, int height, COLORREF colour);
  void Draw3dRect(const RECT* rect, COLORREF top_left, COLORREF bottom_right);
  void Draw3dRect(int x, int y, int width, int height, COLORREF top_left, COLORREF bottom_right);
  BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
  void DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }
  BOOL Rectangle(int left, int top, int right, int bottom) {
    return ::Rectangle(m_hDC, left, top, right, bottom);
  }
  BOOL Rectangle(const RECT* rect) {
    return ::Rectangle(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
  }
  POINT MoveTo(int x, int y);
  POINT MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT point) { return ::LineTo(m_hDC, point.x, point.y); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }

  int DrawText(LPCWSTR text, int count, RECT* rect, UINT format) {
    return ::DrawTextW(m_hDC, text, count, rect, format);
  }
  int DrawText(const CString& text, RECT* rect, UINT format) {
    return ::DrawTextW(m_hDC, text, text.GetLength(), rect, format);
  }
  BOOL TextOut(int x, int y, LPCWSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text) {
    return ::TextOutW(m_hDC, x, y, text, text.GetLength());
  }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                  const int* dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const CString& text, const int* dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, rect, text, static_cast<UINT>(text.GetLength()), dx);
  }
  // The text's size in the selected font; {0, 0} on failure.
  SIZE GetTextExtent(LPCWSTR text, int count) const;
  SIZE GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
};

// An image list it owns (see image_list.h); destroyed with the object.
class CImageList {
 public:
  CImageList() = default;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;
  ~CImageList() { DeleteImageList(); }

  BOOL Create(int width, int height, UINT flags, int initial, int grow);
  // Images of `width` cut from bitmap `id` of the resource module; with a mask
  // colour other than CLR_NONE its pixels are transparent.
  BOOL Create(UINT bitmap_id, int width, int grow, COLORREF mask_colour);
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT(google-explicit-constructor)
  int GetImageCount() const { return ::ImageList_GetImageCount(m_hImageList); }
  int Add(CBitmap* image, CBitmap* mask);
  int Add(CBitmap* image, COLORREF mask_colour);
  BOOL Draw(CDC* dc, int index, POINT at, UINT style);

  HIMAGELIST m_hImageList = nullptr;
};
