// Fuzz target: skin pictures through LoadBmpFile, from a file as the skin loader
// reads them. Every input must give a picture or none, never a read or write
// outside the buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/files.h"
#include "platform/gdi/gdi.h"
#include "softphone/client/bmp_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory where the host has a memory file system: a disk write per input
  // would bound the speed.
  static const std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                  "/softphone_bmp_fuzz_" + std::to_string(getpid()) + ".bmp";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  const std::u16string handset = platform::HandsetPath(path);
  HBITMAP picture = LoadBmpFile(handset.c_str());
  if (picture != nullptr) DeleteObject(picture);
  return 0;
}
