// Test helper: creates the named mutex given as its argument, prints the last error
// of CreateMutex as a decimal line, and holds the mutex until its input closes.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/sync.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::u16string name;
  for (const char* c = argv[1]; *c != '\0'; ++c) name.push_back(static_cast<char16_t>(*c));
  HANDLE mutex = CreateMutex(nullptr, TRUE, name.c_str());
  std::printf("%lu\n", static_cast<unsigned long>(mutex != nullptr ? GetLastError() : 0xFFFFFFFFu));
  std::fflush(stdout);
  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
  if (mutex != nullptr) CloseHandle(mutex);
  return 0;
}
