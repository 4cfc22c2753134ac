// Device root and program folder lookup.
#include "platform/base/device_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    // A root that cannot be created shows up as failures of whatever uses it.
  }
}

}  // namespace

std::string DeviceRoot() {
  std::string root;
  if (const char* named = std::getenv(kDeviceRootVariable); named != nullptr && *named != '\0') {
    root = named;
  } else {
    const char* home = std::getenv("HOME");
    root = std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.softphone-device";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // The folders are made once per root: the timers of a running phone ask for the
  // root many times a second.
  static std::mutex made_lock;
  static std::string made_for;  // guarded by made_lock
  std::lock_guard<std::mutex> guard(made_lock);
  if (root != made_for) {
    MakeFolder(root);
    MakeFolder(root + "/Windows");
    MakeFolder(root + "/run");
    made_for = root;
  }
  return root;
}

bool IsDeviceRootBookkeeping(const std::string& name) { return name == "run" || name == "devices"; }

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return ".";
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform
