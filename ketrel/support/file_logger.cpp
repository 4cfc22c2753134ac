// CFileLogger: opens, writes and closes the day's file for every line, so the
// file can be read, copied or deleted while the library runs.
#include "ketrel/support/file_logger.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ketrel/support/convert.h"
#include "ketrel/support/util.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/time.h"

namespace {

// Appends stamped lines to one text file per local day, sets a file aside when it reaches the size
// limit, and deletes the oldest days beyond a keep count. The setters and writeLog share the
// settings and the line buffer under one lock. Old days are removed when the keep count changes or
// deleteLog is called, not while writing. LibraryFolder stands apart and finds the folder this
// library was loaded from. The array is indexed by level, 0 to 5.
const char* const kTags[] = {"[S]", "[E]", "[W]", "[I]", "[D]", "[F]"};

// Exactly prefix, eight digits and ".txt".
bool IsDailyFileName(const CString& name, const CString& prefix) {
  int p = prefix.GetLength();
  // The length test comes first and keeps the indexes below inside name. With prefix "LOG", p is 3
  // and only names of 15 characters go on.
  if (name.GetLength() != p + 12 || name.Left(p) != prefix) return false;
  for (int i = p; i < p + 8; ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
  }
  return name.Mid(p + 8) == CString(u".txt");
}

}  // namespace

// The directory starts empty, so writeLog returns false until setLogDirectory is called. A keep
// count of 0 means nothing is deleted.
CFileLogger::CFileLogger() : prefix_(u"LOG"), level_(2), keep_count_(0), count_(0) {
  InitializeCriticalSection(&lock_);
}

CFileLogger::CFileLogger(CString directory, int level, int keep_count)
    : level_(level), keep_count_(keep_count), count_(0) {
  InitializeCriticalSection(&lock_);
  setLogDirectory(directory);
}

CFileLogger::~CFileLogger() { DeleteCriticalSection(&lock_); }

void CFileLogger::setLogDirectory(CString directory) {
  // File names are appended directly to the directory, so it has to end in a backslash.
  if (!directory.IsEmpty() && directory[directory.GetLength() - 1] != u'\\') directory += u"\\";
  EnterCriticalSection(&lock_);
  directory_ = directory;
  LeaveCriticalSection(&lock_);
}

void CFileLogger::setLogLevel(int level) {
  EnterCriticalSection(&lock_);
  level_ = level;
  LeaveCriticalSection(&lock_);
}

void CFileLogger::setKeepCount(int keep_count) {
  EnterCriticalSection(&lock_);
  if (keep_count != keep_count_) {
    keep_count_ = keep_count;
    // A new positive count takes effect at once, but deletes nothing while the directory is still
    // empty.
    if (keep_count > 0) DeleteLogLocked();
  }
  LeaveCriticalSection(&lock_);
}

void CFileLogger::setFileHeader(const WCHAR* prefix) {
  EnterCriticalSection(&lock_);
  prefix_ = prefix;
  LeaveCriticalSection(&lock_);
}

// The answer can be outdated once the lock is released, so writeLog tests the same conditions
// again.
bool CFileLogger::canWrite(int level) {
  EnterCriticalSection(&lock_);
  bool can = !directory_.IsEmpty() && level <= level_;
  LeaveCriticalSection(&lock_);
  return can;
}

void CFileLogger::Flush(FILE* file) {
  if (count_ > 0) fwrite(buffer_, 1, static_cast<size_t>(count_), file);
  count_ = 0;
}

void CFileLogger::Put(FILE* file, char byte) {
  // Flushing before the store keeps the index below kBufferSize.
  if (count_ >= kBufferSize) Flush(file);
  buffer_[count_++] = byte;
}

bool CFileLogger::writeLog(CString text, int level) {
  EnterCriticalSection(&lock_);
  if (directory_.IsEmpty() || level > level_) {
    LeaveCriticalSection(&lock_);
    return false;
  }
  // Another process may create the directory between the check and the call, so "already exists"
  // counts as success.
  if (!CUtil::ExistsDirectory(directory_) && !CreateDirectory(directory_, nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    LeaveCriticalSection(&lock_);
    return false;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  CString name;
  name.Format(u"%s%s%04d%02d%02d.txt", directory_.GetString(), prefix_.GetString(), now.wYear,
              now.wMonth, now.wDay);
  FILE* file = _wfopen(name, u"ab");
  if (file == nullptr) {
    LeaveCriticalSection(&lock_);
    return false;
  }
  // The size is tested before writing, so a file can pass the limit by its last line. The seek is
  // needed because the position after opening for append need not be the end.
  if (fseek(file, 0, SEEK_END) == 0 && ftell(file) >= max_file_bytes_) {
    fclose(file);
    const CString aside = name + u".1";
    // MoveFile does not replace an existing target, so the earlier ".1" goes first. If the move
    // fails, the reopened file simply keeps growing.
    DeleteFile(aside);
    MoveFile(name, aside);
    file = _wfopen(name, u"ab");
    if (file == nullptr) {
      LeaveCriticalSection(&lock_);
      return false;
    }
  }
  // Levels outside the table take the nearest tag: -1 gives [S], 9 gives [F].
  int tag = std::clamp(level, 0, 5);
  char stamp[32];
  int stamp_length = snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d.%03d %s ", now.wHour,
                              now.wMinute, now.wSecond, now.wMilliseconds, kTags[tag]);
  count_ = 0;
  for (int i = 0; i < stamp_length && i < static_cast<int>(sizeof(stamp)); ++i) {
    Put(file, stamp[i]);
  }
  CW2A narrow(text.GetString());
  const char* bytes = narrow;
  // A failed conversion gives null; the line then holds just the stamp.
  if (bytes != nullptr) {
    for (const char* p = bytes; *p != '\0'; ++p) {
      Put(file, *p);
      // Continuation lines are indented by two spaces, so "a\nb" does not put b in the column
      // where stamps begin. A final newline gets no indent.
      if (*p == '\n' && p[1] != '\0') {
        Put(file, ' ');
        Put(file, ' ');
      }
    }
  }
  Put(file, '\r');
  Put(file, '\n');
  Flush(file);
  fclose(file);
  LeaveCriticalSection(&lock_);
  return true;
}

void CFileLogger::deleteLog() {
  EnterCriticalSection(&lock_);
  DeleteLogLocked();
  LeaveCriticalSection(&lock_);
}

// The caller must hold lock_.
void CFileLogger::DeleteLogLocked() {
  if (keep_count_ <= 0 || directory_.IsEmpty() || prefix_.IsEmpty()) return;
  if (!CUtil::ExistsDirectory(directory_)) return;
  std::vector<CString> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFile(directory_ + prefix_ + u"*.txt", &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      CString name(found.cFileName);
      // The wildcard also matches names such as "LOG-old.txt"; this check keeps them from being
      // deleted.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          IsDailyFileName(name, prefix_)) {
        names.push_back(name);
      }
    } while (FindNextFile(find, &found));
    FindClose(find);
  }
  // With one prefix and eight digits of year, month and day, name order is date order, oldest
  // first.
  std::sort(names.begin(), names.end());
  size_t keep = static_cast<size_t>(keep_count_);
  // Adding keep avoids an unsigned subtraction that would wrap when there are fewer files than
  // keep. Five names with keep 3 delete indexes 0 and 1.
  for (size_t i = 0; i + keep < names.size(); ++i) {
    DeleteFile(directory_ + names[i]);
    DeleteFile(directory_ + names[i] + u".1");
  }
}

void CFileLogger::setMaxFileBytes(long bytes) {
  EnterCriticalSection(&lock_);
  // With 0, even an empty file would reach the limit and be set aside on every write.
  max_file_bytes_ = std::max(1L, bytes);
  LeaveCriticalSection(&lock_);
}

namespace ketrel {

CString LibraryFolder() {
  Dl_info info;
  // Passing its own address makes dladdr report the module that contains this function, not the
  // main program.
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
    return CString();
  }
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return CString();
  std::string folder = path.substr(0, slash);
  // A relative path, or a library directly under the root, yields an empty result.
  if (folder.empty() || folder[0] != '/') return CString();
  platform::AddInstallFolder(folder);
  CString handset(std::u16string_view(platform::HandsetPath(folder)));
  if (handset.IsEmpty() || handset[handset.GetLength() - 1] != u'\\') handset += u"\\";
  return handset;
}

}  // namespace ketrel
