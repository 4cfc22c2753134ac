// Test helper started by the process tests. Modes:
//   exit <n>                   ends with exit code n
//   write <handset path> args  writes each further argument as one line to the file
//                              (through the layer, so inside the device root)
//   block <host fifo>          reads the fifo until its writer closes, ends with 3
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/files.h"
#include "platform/base/utf.h"

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string mode = argv[1];
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "write" && argc >= 3) {
    const std::u16string path = platform::FromUtf8(argv[2]);
    FILE* file = _wfopen(path.c_str(), u"wb");
    if (file == nullptr) return 101;
    for (int i = 3; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return 0;
  }
  if (mode == "block" && argc == 3) {
    const int fd = open(argv[2], O_RDONLY);
    if (fd < 0) return 102;
    char buffer[64];
    while (read(fd, buffer, sizeof(buffer)) > 0) {
    }
    close(fd);
    return 3;
  }
  return 100;
}
