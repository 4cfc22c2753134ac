// Log lines of the message core: formatted only when the settings' log file
// takes the level. Private to the core's sources.
#pragma once

#include "ketrel/agent/sip_config_interface.h"
#include "platform/base/cstring.h"

namespace ketrel_core {

// Arguments follow the Windows format rules (%s a wide text, %d an int);
// nothing happens without settings.
template <typename... Args>
void CoreLog(ISipConfig* config, int level, const WCHAR* format, const Args&... args) {
  if (config == nullptr) return;
  config->Log(level, format, args...);
}

}  // namespace ketrel_core
