// Test helper: an install folder of the test's own, standing in for the program
// folder that the system's code reads its skin, sounds and modules from and writes
// its stores beside.
#pragma once

#include <string>

namespace platform::testing {

// Makes `folder` (with its parents) and links into it each folder and each module
// (".so") of the running program's folder: what the code reads there is the
// build's, what it writes there stays in `folder`. The linked folders are the
// build's own: nothing may be written into them. False when the folder cannot be
// made or a link fails. Any thread.
bool MakeInstallFolder(const std::string& folder);

}  // namespace platform::testing
