// Temporary device roots for tests.
#include "platform/testing/temp_device_root.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/base/device_root.h"

namespace platform::testing {

TempDeviceRoot::TempDeviceRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/softphone-root-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  // mkdtemp writes the folder's final name over the X's, so it needs a writable, NUL-terminated
  // copy.
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  // Saved before it is overwritten. The flag tells a variable that was unset from one set to empty
  // text, so the destructor can restore either.
  if (const char* old = std::getenv(kDeviceRootVariable); old != nullptr) {
    had_previous_ = true;
    previous_ = old;
  }
  setenv(kDeviceRootVariable, path_.c_str(), 1);
}

TempDeviceRoot::~TempDeviceRoot() {
  if (had_previous_) {
    setenv(kDeviceRootVariable, previous_.c_str(), 1);
  } else {
    unsetenv(kDeviceRootVariable);
  }
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform::testing
