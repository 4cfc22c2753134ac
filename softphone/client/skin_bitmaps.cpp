// Picture cutting and masked drawing of the skinned widgets.
#include "softphone/client/skin_bitmaps.h"

#include "softphone/client/face_messages.h"

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || ::GetObjectW(bitmap, sizeof(info), &info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

bool CutBitmap(HBITMAP source, const RECT& rect, CBitmap* out) {
  out->DeleteObject();
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (source == nullptr || width <= 0 || height <= 0) return false;
  CDC screen;
  screen.Attach(::GetDC(nullptr));
  CDC from;
  CDC to;
  from.CreateCompatibleDC(&screen);
  to.CreateCompatibleDC(&screen);
  out->CreateCompatibleBitmap(&screen, width, height);
  HGDIOBJ old_from = ::SelectObject(from, source);
  CBitmap* old_to = to.SelectObject(out);
  to.BitBlt(0, 0, width, height, &from, rect.left, rect.top, SRCCOPY);
  ::SelectObject(from, old_from);
  to.SelectObject(old_to);
  ::ReleaseDC(nullptr, screen.Detach());
  return out->GetSafeHandle() != nullptr;
}

bool MakeMask(CBitmap* picture, COLORREF colour, int x, int y, CBitmap* mask) {
  mask->DeleteObject();
  const SIZE size = BitmapSize(*picture);
  if (size.cx <= 0 || size.cy <= 0) return false;
  CDC picture_dc;
  CDC mask_dc;
  picture_dc.CreateCompatibleDC(nullptr);
  mask_dc.CreateCompatibleDC(nullptr);
  mask->CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
  CBitmap* old_picture = picture_dc.SelectObject(picture);
  CBitmap* old_mask = mask_dc.SelectObject(mask);
  if (colour == kColourFromPixel) colour = picture_dc.GetPixel(x, y);
  // Colour to monochrome: 1 where the source equals its context's background.
  picture_dc.SetBkColor(colour);
  mask_dc.BitBlt(0, 0, size.cx, size.cy, &picture_dc, 0, 0, SRCCOPY);
  // Monochrome to colour: 1 bits take the background (black), 0 bits the text
  // colour (white), so AND blackens exactly the transparent pixels.
  picture_dc.SetBkColor(RGB(0, 0, 0));
  picture_dc.SetTextColor(RGB(255, 255, 255));
  picture_dc.BitBlt(0, 0, size.cx, size.cy, &mask_dc, 0, 0, SRCAND);
  picture_dc.SelectObject(old_picture);
  mask_dc.SelectObject(old_mask);
  return true;
}

void DrawPicture(CDC* dc, int x, int y, int width, int height, CBitmap* picture, CBitmap* mask,
                 int src_x, int src_y) {
  if (picture == nullptr || picture->GetSafeHandle() == nullptr) return;
  CDC source;
  source.CreateCompatibleDC(dc);
  if (mask != nullptr && mask->GetSafeHandle() != nullptr) {
    const COLORREF old_text = dc->SetTextColor(RGB(0, 0, 0));
    const COLORREF old_back = dc->SetBkColor(RGB(255, 255, 255));
    CBitmap* old = source.SelectObject(mask);
    dc->BitBlt(x, y, width, height, &source, src_x, src_y, SRCAND);
    source.SelectObject(picture);
    dc->BitBlt(x, y, width, height, &source, src_x, src_y, SRCPAINT);
    source.SelectObject(old);
    dc->SetTextColor(old_text);
    dc->SetBkColor(old_back);
    return;
  }
  CBitmap* old = source.SelectObject(picture);
  dc->BitBlt(x, y, width, height, &source, src_x, src_y, SRCCOPY);
  source.SelectObject(old);
}
