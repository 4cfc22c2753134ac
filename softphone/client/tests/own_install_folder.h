// Test helper: the client's install folder (g_szInstallDir) in a folder of the
// test's own, so that the call and message logs the client writes beside its skin
// and sounds go with the test's device root, never into the build.
#pragma once

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/testing/install_folder.h"
#include "softphone/client/softphone_app.h"

namespace keyset_test {

// Makes "<device_root>/install", linked to the build's skin, sounds and modules,
// and points g_szInstallDir at it. False when it cannot be made.
inline bool UseOwnInstallFolder(const std::string& device_root) {
  const std::string folder = device_root + "/install";
  if (!platform::testing::MakeInstallFolder(folder)) return false;
  return WideToAnsi(platform::HandsetPath(folder).c_str(), g_szInstallDir, sizeof(g_szInstallDir)) > 0;
}

}  // namespace keyset_test
