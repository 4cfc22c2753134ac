// Image lists: each image's pixels and mask kept by the list, drawn through a
// memory context with the transparent pixels keyed out.
#include "platform/gdi/image_list.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/gdi/gdi.h"

namespace {

// Both vectors hold width * height entries of the owning list and share one index, y * width + x.
struct Image {
  std::vector<COLORREF> pixels;  // rows top first
  std::vector<bool> transparent;
};

// The sizes and masked are set before the list gets its handle and do not change after, so they
// are read without the lock. The images vector does change and needs ListsMutex().
struct ImageListData {
  int width = 0;
  int height = 0;
  bool masked = false;
  std::vector<Image> images;
};

std::mutex& ListsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Allocated once and never freed, so the map stays usable while other static objects are destroyed
// at exit. Needs ListsMutex() held.
std::map<uintptr_t, std::shared_ptr<ImageListData>>& Lists() {
  static auto* lists = new std::map<uintptr_t, std::shared_ptr<ImageListData>>;
  return *lists;
}

// Handles of image lists, never reused while the process lives: from the top of the
// drawing objects' range down, where the object table (counting up) does not reach.
uintptr_t g_next_handle = platform::kLastGdiHandleId;

// Returns a shared reference, so the data outlives an ImageList_Destroy on another thread. The
// lock is released on return; callers that touch images must take it again, and must not hold it
// when calling this.
std::shared_ptr<ImageListData> Find(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(ListsMutex());
  auto found = Lists().find(reinterpret_cast<uintptr_t>(list));
  if (found == Lists().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

// The pixels of a bitmap, rows top first; empty when it cannot be read.
std::vector<COLORREF> ReadPixels(HBITMAP bitmap, int* width, int* height) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return {};
  HDC memory = CreateCompatibleDC(nullptr);
  if (memory == nullptr) return {};
  // GetPixel reads through a context, so the bitmap is selected into a temporary one. If it cannot
  // be selected, the result stays empty.
  HGDIOBJ old = SelectObject(memory, bitmap);
  std::vector<COLORREF> pixels;
  if (old != nullptr) {
    pixels.resize(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
    for (int y = 0; y < info.bmHeight; ++y) {
      for (int x = 0; x < info.bmWidth; ++x) {
        pixels[static_cast<size_t>(y) * static_cast<size_t>(info.bmWidth) + static_cast<size_t>(x)] =
            GetPixel(memory, x, y) & 0xFFFFFF;
      }
    }
    // The bitmap goes back out before the context is deleted, so the caller's bitmap is left
    // unselected.
    SelectObject(memory, old);
  }
  DeleteDC(memory);
  *width = info.bmWidth;
  *height = info.bmHeight;
  return pixels;
}

// Cuts a strip into images of the list's width and appends them, returning the index of the first,
// or -1 on failure. Transparency comes from a key colour when by_colour is set, else from the mask
// bitmap.
int AddImages(HIMAGELIST list, HBITMAP image, HBITMAP mask, bool by_colour, COLORREF mask_colour) {
  std::shared_ptr<ImageListData> data = Find(list);
  if (data == nullptr) return -1;
  int width = 0;
  int height = 0;
  const std::vector<COLORREF> pixels = ReadPixels(image, &width, &height);
  if (pixels.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  int mask_width = 0;
  int mask_height = 0;
  const std::vector<COLORREF> mask_pixels =
      !by_colour && mask != nullptr ? ReadPixels(mask, &mask_width, &mask_height) : std::vector<COLORREF>();
  // Only whole images count: a strip 50 wide in a list of width 16 gives 3, and the last 2 columns
  // are dropped.
  const int count = width / data->width;
  if (count < 1 || height < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::vector<Image> added;
  for (int n = 0; n < count; ++n) {
    Image one;
    // Starts white and opaque, so rows below the end of a strip that is too short keep that value.
    one.pixels.assign(static_cast<size_t>(data->width) * static_cast<size_t>(data->height), 0xFFFFFF);
    one.transparent.assign(one.pixels.size(), false);
    for (int y = 0; y < data->height && y < height; ++y) {
      for (int x = 0; x < data->width; ++x) {
        // Image n begins n * width columns into the strip: with width 16, column 3 of image 2 is
        // strip column 35.
        const int sx = n * data->width + x;
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(data->width) + static_cast<size_t>(x);
        const COLORREF colour = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
        one.pixels[at] = colour;
        if (!data->masked) continue;
        if (by_colour) {
          // The top byte is dropped from the key because ReadPixels drops it from each pixel too.
          one.transparent[at] = colour == (mask_colour & 0xFFFFFF);
        } else if (sx < mask_width && y < mask_height) {
          // White in the mask means transparent. Pixels outside the mask's area stay opaque.
          one.transparent[at] =
              mask_pixels[static_cast<size_t>(y) * static_cast<size_t>(mask_width) + static_cast<size_t>(sx)] ==
              0xFFFFFF;
        }
      }
    }
    added.push_back(std::move(one));
  }
  // The lock is taken only once the images are built, and they go in together, so their indexes
  // are consecutive even when two threads add at once.
  std::lock_guard<std::mutex> lock(ListsMutex());
  const int first = static_cast<int>(data->images.size());
  data->images.insert(data->images.end(), added.begin(), added.end());
  return first;
}

// A colour none of the image's shown pixels has, to key its transparent ones out.
COLORREF KeyColour(const Image& image) {
  static constexpr COLORREF kCandidates[] = {RGB(255, 0, 255), RGB(0, 255, 0), RGB(1, 2, 3), RGB(254, 1, 253)};
  auto used = [&](COLORREF key) {
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      // Transparent pixels are skipped: the drawing replaces their colour with the key, so a match
      // there does no harm.
      if (!image.transparent[i] && image.pixels[i] == key) return true;
    }
    return false;
  };
  for (COLORREF key : kCandidates) {
    if (!used(key)) return key;
  }
  for (COLORREF key = 0x000001;; ++key) {  // at most 65536 pixels: one is always free
    if (!used(key)) return key;
  }
}

}  // namespace

// The limit of 256 each way is what bounds an image to 65536 pixels, which the search in KeyColour
// depends on. The last two arguments are ignored.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int, int) {
  if (width < 1 || height < 1 || width > 256 || height > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto data = std::make_shared<ImageListData>();
  data->width = width;
  data->height = height;
  data->masked = (flags & ILC_MASK) != 0;
  std::lock_guard<std::mutex> lock(ListsMutex());
  const uintptr_t handle = g_next_handle--;
  Lists()[handle] = std::move(data);
  return reinterpret_cast<HIMAGELIST>(handle);
}

// Drops the map's reference only; a draw already under way keeps the data until it ends. The
// handle is not given out again, so later calls with it fail in Find.
BOOL ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(ListsMutex());
  if (Lists().erase(reinterpret_cast<uintptr_t>(list)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) { return AddImages(list, image, mask, false, 0); }

// Takes effect only in a list created with ILC_MASK; in others the pixels stay opaque.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_colour) {
  return AddImages(list, image, nullptr, true, mask_colour);
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  std::shared_ptr<ImageListData> data = Find(list);
  if (data == nullptr) return FALSE;
  Image image;
  {
    std::lock_guard<std::mutex> lock(ListsMutex());
    if (index < 0 || index >= static_cast<int>(data->images.size())) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Copied under the lock so the drawing below can run without it, whatever other threads add or
    // remove.
    image = data->images[static_cast<size_t>(index)];
  }
  const bool draw_mask = (style & ILD_MASK) != 0;
  const COLORREF key = KeyColour(image);
  HDC memory = CreateCompatibleDC(dc);
  // The image goes into a top-down 24-bit section written in place: one pass over
  // its bytes, not a drawing call per pixel.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = data->width;
  // Negative for a top-down bitmap, so row 0 of the image is at the start of bits.
  info.bmiHeader.biHeight = -data->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP strip = memory != nullptr ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  BOOL done = FALSE;
  if (strip != nullptr && bits != nullptr) {
    HGDIOBJ old = SelectObject(memory, strip);
    // Rows are padded to a multiple of four bytes: a width of 17 needs 51 bytes and takes 52.
    const size_t stride = ((static_cast<size_t>(data->width) * 24 + 31) / 32) * 4;
    for (int row = 0; row < data->height; ++row) {
      uint8_t* out = static_cast<uint8_t*>(bits) + stride * static_cast<size_t>(row);
      for (int column = 0; column < data->width; ++column) {
        const size_t at = static_cast<size_t>(row) * static_cast<size_t>(data->width) + static_cast<size_t>(column);
        COLORREF colour = image.pixels[at];
        // With ILD_MASK the mask itself is drawn, white where transparent and black elsewhere.
        // Otherwise transparent pixels get the key, which TransparentBlt then leaves out.
        if (draw_mask) colour = image.transparent[at] ? RGB(255, 255, 255) : RGB(0, 0, 0);
        else if (image.transparent[at]) colour = key;
        // The section stores blue, green, red, while a COLORREF has red lowest, so RGB(1, 2, 3) is
        // written as 3, 2, 1.
        out[3 * column] = static_cast<uint8_t>(colour >> 16);
        out[3 * column + 1] = static_cast<uint8_t>(colour >> 8);
        out[3 * column + 2] = static_cast<uint8_t>(colour);
      }
    }
    // A plain copy does for the mask and for lists without one, as neither has pixels to leave
    // out.
    done = draw_mask || !data->masked
               ? BitBlt(dc, x, y, data->width, data->height, memory, 0, 0, SRCCOPY)
               : TransparentBlt(dc, x, y, data->width, data->height, memory, 0, 0, data->width, data->height, key);
    // The section must leave the context before it is deleted, since a bitmap still selected into
    // one cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(strip);
  }
  if (memory != nullptr) DeleteDC(memory);
  return done;
}

// Returns 0 both for an empty list and for an unknown handle; only the latter sets the last error.
int ImageList_GetImageCount(HIMAGELIST list) {
  std::shared_ptr<ImageListData> data = Find(list);
  if (data == nullptr) return 0;
  std::lock_guard<std::mutex> lock(ListsMutex());
  return static_cast<int>(data->images.size());
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height) {
  std::shared_ptr<ImageListData> data = Find(list);
  if (data == nullptr || width == nullptr || height == nullptr) return FALSE;
  *width = data->width;
  *height = data->height;
  return TRUE;
}

// Later images move down by one: after removing index 1 of three, the old index 2 is 1. An index
// of -1 empties the list, which stays valid for further adds.
BOOL ImageList_Remove(HIMAGELIST list, int index) {
  std::shared_ptr<ImageListData> data = Find(list);
  if (data == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(ListsMutex());
  if (index == -1) {
    data->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= static_cast<int>(data->images.size())) return FALSE;
  data->images.erase(data->images.begin() + index);
  return TRUE;
}
