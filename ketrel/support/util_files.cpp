// CUtil's file queries and the system version text.
#include <sys/utsname.h>

#include <cstdio>

#include "ketrel/support/util.h"
#include "platform/base/files.h"

bool CUtil::FileExists(const WCHAR* path) {
  if (path == nullptr) return false;
  DWORD attributes = GetFileAttributes(path);
  // A missing path must be ruled out before the directory bit is tested, because the invalid value
  // is not a set of flags.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CUtil::ExistsDirectory(const WCHAR* path) {
  if (path == nullptr) return false;
  DWORD attributes = GetFileAttributes(path);
  // On Windows INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path
  // would pass as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

long CUtil::FileSize(const WCHAR* path) {
  if (path == nullptr) return -1;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFile(path, &found);
  if (find == INVALID_HANDLE_VALUE) return -1;
  // The handle can be closed at once, since the size was already copied into `found`.
  FindClose(find);
  // The high half is dropped, so a file of 5 GiB reports 1 GiB.
  return static_cast<long>(found.nFileSizeLow);
}

FILETIME CUtil::FileMTime(const WCHAR* path) {
  FILETIME none = {0, 0};
  if (path == nullptr) return none;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFile(path, &found);
  if (find == INVALID_HANDLE_VALUE) return none;
  FindClose(find);
  return found.ftLastWriteTime;
}

CString CUtil::getOsVersionStr() {
  utsname name;
  if (uname(&name) != 0) return CString(u"Unknown");
  int major = 0, minor = 0, build = 0;
  // Two numbers are enough and a missing third leaves build at 0: "5.15.0-91" gives 5.15.0, while
  // "6.1-x" gives 6.1.0.
  if (sscanf(name.release, "%d.%d.%d", &major, &minor, &build) < 2) return CString(u"Unknown");
  return FormatStr(u"%d.%d.%d(%S)", major, minor, build, name.sysname);
}
