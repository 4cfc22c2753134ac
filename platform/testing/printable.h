// Test helper: bytes as a failure message shows them.
#pragma once

#include <cstdio>
#include <string>

namespace platform::testing {

// Printable ASCII as it is, every other byte as \xHH (NULs, CRs and LFs
// included), so that a failed comparison of wire bytes shows where they differ.
inline std::string Printable(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace platform::testing
