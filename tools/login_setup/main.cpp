// login-setup --system <IPv4> --station <digits> --password <4 characters>
// Writes the login record ("LocalSaveOption") of the device root named by
// SOFTPHONE_DEVICE_ROOT: the telephone system's address, port 6000, the station
// number as packed BCD and the password. Other options are left as they are.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/base.h"
#include "platform/registry/registry.h"
#include "softphone/client/option_records.h"
#include "softphone/client/service_helpers.h"

namespace {

// Status 2 marks a command line that was refused before anything was written; a failed registry
// write ends with 1 instead.
int Usage() {
  std::fprintf(stderr,
               "usage: login-setup --system <IPv4 address> --station <digits> --password <4 chars>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string system_address, station, password;
  // Arguments are taken as name and value pairs. An option that is not given leaves its string
  // empty, and the check after the loop then refuses it.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--system") {
      system_address = argv[i + 1];
    } else if (key == "--station") {
      station = argv[i + 1];
    } else if (key == "--password") {
      password = argv[i + 1];
    } else {
      return Usage();
    }
  }
  in_addr address{};
  // Eight digits is the limit because the station is packed two digits to a byte into 4 bytes.
  if (inet_pton(AF_INET, system_address.c_str(), &address) != 1 || station.empty() ||
      station.size() > 8 || station.find_first_not_of("0123456789") != std::string::npos ||
      password.size() != register_option::kPasswordSize) {
    return Usage();
  }

  // The record starts zeroed, so bytes not set below are written as 0.
  RegisterOption option{};
  const BYTE* parts = reinterpret_cast<const BYTE*>(&address.s_addr);
  for (size_t i = 0; i < 4; ++i) option.bytes[register_option::kServerAddress + i] = parts[i];
  // Low byte first: 6000 is 0x1770, stored as 0x70, 0x17.
  option.bytes[register_option::kPort] = register_option::kDefaultPort & 0xFF;
  option.bytes[register_option::kPort + 1] = register_option::kDefaultPort >> 8;
  StringToBcd(station.c_str(), option.bytes + register_option::kStation, 4);
  for (size_t i = 0; i < register_option::kPasswordSize; ++i) {
    option.bytes[register_option::kPassword + i] = static_cast<BYTE>(password[i]);
  }

  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Halden Digital\\CORVANE\\Option", 0,
                                nullptr, 0, 0, nullptr, &key, &disposition);
  // The value is set only on an opened key, which is closed whether or not the write succeeded;
  // result keeps the first failure.
  if (result == ERROR_SUCCESS) {
    result = RegSetValueExW(key, u"LocalSaveOption", 0, REG_BINARY, option.bytes,
                            static_cast<DWORD>(sizeof(option.bytes)));
    RegCloseKey(key);
  }
  if (result != ERROR_SUCCESS) {
    std::fprintf(stderr, "login-setup: cannot write the login record (error %ld)\n",
                 static_cast<long>(result));
    return 1;
  }
  std::printf("login record written: system %s, station %s\n", system_address.c_str(),
              station.c_str());
  return 0;
}
