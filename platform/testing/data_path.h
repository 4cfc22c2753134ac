// Test helper: the path of a file in a folder of test data.
#pragma once

#include <string>

namespace platform::testing {

// `folder`/`name`. Appended in place: g++ 12 at -O2 misreads the temporaries of
// std::string(folder) + "/" + name as copies out of bounds (-Warray-bounds).
inline std::string DataPath(const char* folder, const std::string& name) {
  std::string path = folder;
  path += '/';
  path += name;
  return path;
}

}  // namespace platform::testing
