// Change signal file of the registry.
#include "platform/registry/registry_change_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/device_root.h"

namespace platform {

std::string RegistryChangeSignalPath() { return DeviceRoot() + "/run/registry.changes"; }

void PublishRegistryChange() {
  int fd = open(RegistryChangeSignalPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One byte rewritten in place: the file never grows, and every write is an
  // IN_MODIFY event for the watchers.
  const char mark = 1;
  ssize_t written = pwrite(fd, &mark, 1, 0);
  (void)written;
  close(fd);
}

}  // namespace platform
