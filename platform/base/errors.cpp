// Thread-local last error.
#include "platform/base/errors.h"

namespace {
// Holds one last-error number per thread, starting at ERROR_SUCCESS.
thread_local DWORD g_last_error = ERROR_SUCCESS;
}

DWORD GetLastError() { return g_last_error; }
void SetLastError(DWORD error) { g_last_error = error; }
