// The registry's change signal between processes: every committed change touches
// one file in the device root's run folder, and watchers wait on it with inotify.
#pragma once

#include <string>

namespace platform {

// The signal file of the current device root ("<root>/run/registry.changes").
std::string RegistryChangeSignalPath();

// Touches the signal file after a committed change; failures are ignored (a
// watcher then notices the change with its next signal). Thread-safe.
void PublishRegistryChange();

}  // namespace platform
