// Turns fuzz bytes into the wide text the parsers receive from the transport.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/cstring.h"

inline CString FuzzText(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return CString();
  return platform::CStringFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}
