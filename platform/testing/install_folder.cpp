// Install folders of tests' own.
#include "platform/testing/install_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/base/device_root.h"

namespace platform::testing {

bool MakeInstallFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return false;
  fs::directory_iterator entries(ProgramFolder(), error);
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    // An entry whose type cannot be read counts as no folder, so it is linked only if its name
    // ends in ".so".
    if (!entry.is_directory(ignored) && entry.path().extension() != ".so") continue;
    const fs::path link = fs::path(folder) / entry.path().filename();
    // Looks at the link itself, not its target, so even a dangling link counts as present.
    // Existing entries are kept, and a second call on the same folder succeeds.
    if (fs::exists(fs::symlink_status(link, ignored))) continue;
    fs::create_symlink(entry.path(), link, error);
    if (error) return false;
  }
  return true;
}

}  // namespace platform::testing
