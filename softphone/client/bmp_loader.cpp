// BMP files through the drawing layer's bounded decoder.
#include "softphone/client/bmp_loader.h"

#include <string>

#include "platform/base/files.h"
#include "platform/gdi/bmp_decoder.h"
#include "platform/window/window_api.h"

HBITMAP LoadBmpFile(const WCHAR* path) {
  if (path == nullptr) return nullptr;
  const std::string host = platform::HostPath(path);
  if (host.empty()) return nullptr;
  std::optional<platform::DecodedBmp> picture = platform::DecodeBmpFile(host);
  if (!picture) return nullptr;
  HBITMAP section = platform::CreateDibSectionFromBmp(*picture);
  // The box is modal, so the caller gets its null only after it is dismissed. The earlier failures
  // return silently, which lets a missing picture pass without stopping the window.
  if (section == nullptr) MessageBoxW(nullptr, u"Fatal Error", nullptr, MB_OK);
  return section;
}
