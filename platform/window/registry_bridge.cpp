// Registry watches that notify a window post through the window system's queues.
#include "platform/registry/registry_notifications.h"
#include "platform/window/window_api.h"

namespace {

// Installed when the library loads; the registry keeps the poster in an atomic
// that is constant-initialised, so the order of static initialisation is safe.
const bool g_poster_installed = [] {
  platform::SetRegistryMessagePoster(&PostMessageW);
  return true;
}();

}  // namespace
