// Test helper: writes registry values from a second process.
//   writer dword <HKLM|HKCU> <subkey> <name> <number>   one REG_DWORD value
//   writer many <subkey> <prefix> <count>               <count> values <prefix><i> = i
// Exits 0 when every write succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/utf.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "dword") {
    HKEY root = std::string(argv[2]) == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    std::u16string subkey = platform::FromUtf8(argv[3]);
    std::u16string name = platform::FromUtf8(argv[4]);
    DWORD number = static_cast<DWORD>(std::strtoul(argv[5], nullptr, 0));
    return SUCCEEDED(RegistrySetDWORD(root, subkey.c_str(), name.c_str(), number)) ? 0 : 1;
  }
  if (argc == 5 && std::string(argv[1]) == "many") {
    std::u16string subkey = platform::FromUtf8(argv[2]);
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      std::u16string name = platform::FromUtf8(std::string(argv[3]) + std::to_string(i));
      if (FAILED(RegistrySetDWORD(HKEY_CURRENT_USER, subkey.c_str(), name.c_str(),
                                  static_cast<DWORD>(i)))) {
        std::fprintf(stderr, "write %d failed\n", i);
        return 1;
      }
    }
    return 0;
  }
  std::fprintf(stderr, "usage: writer dword|many ...\n");
  return 2;
}
