// CFileLogger: the SIP library's log: one text file a day in a log folder, one
// line per call stamped with the time and a level tag, filtered by a level.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

// Every library thread logs through the one logger. Its lock guards the
// settings, the line buffer, the file and the clean-up; it is the innermost lock
// of the library: no other lock is taken while it is held.
//
// Levels and tags: 0 "[S]", 1 "[E]", 2 "[W]", 3 "[I]", 4 "[D]", 5 "[F]"; a level
// below 0 is tagged as 0, above 5 as 5. Files are named
// "<directory><prefix><yyyy><mm><dd>.txt"; lines are "hh:mm:ss.mmm [T] text",
// continuation lines indented by two blanks, ended by CR LF. A day's file that
// has reached the size cap is moved to "<its name>.1" (replacing the one there)
// before the next line, so a day holds at most twice the cap.
class CFileLogger {
 public:
  // No directory (logging off), prefix "LOG", level 2, keep count 0.
  CFileLogger();
  // The directory through setLogDirectory, an empty prefix; runs no clean-up.
  CFileLogger(CString directory, int level, int keep_count);
  ~CFileLogger();
  CFileLogger(const CFileLogger&) = delete;
  CFileLogger& operator=(const CFileLogger&) = delete;

  // Stores the directory, appending a backslash to a non-empty one without it.
  void setLogDirectory(CString directory);
  void setLogLevel(int level);
  // When the count differs from the stored one: stores it, and when it is above
  // 0 runs deleteLog.
  void setKeepCount(int keep_count);
  void setFileHeader(const WCHAR* prefix);
  // The size cap of a day's file; kDefaultMaxFileBytes unless set (at least 1).
  void setMaxFileBytes(long bytes);
  static constexpr long kDefaultMaxFileBytes = 8L * 1024 * 1024;
  // True when a directory is set and level <= the stored level.
  bool canWrite(int level);
  // Appends one line to today's file (local time), creating the directory (one
  // level) when missing. False when logging is off, the level is filtered, or
  // the directory or the file cannot be had; write errors are not detected.
  bool writeLog(CString text, int level);
  // Deletes the oldest of this logger's daily files (names exactly prefix,
  // eight digits, ".txt") beyond the keep count, each with its moved-aside part. Nothing without a keep count
  // above 0, a directory that exists, or a prefix.
  void deleteLog();

 private:
  static constexpr int kBufferSize = 4096;

  void Put(FILE* file, char byte);  // REQUIRES: lock_ held
  void Flush(FILE* file);           // REQUIRES: lock_ held
  void DeleteLogLocked();           // REQUIRES: lock_ held

  CRITICAL_SECTION lock_;
  CString directory_;         // guarded by lock_
  CString prefix_;            // guarded by lock_
  int level_;                 // guarded by lock_
  int keep_count_;            // guarded by lock_
  char buffer_[kBufferSize];  // guarded by lock_
  int count_;                 // guarded by lock_
  long max_file_bytes_ = kDefaultMaxFileBytes;  // guarded by lock_
};

namespace ketrel {

// The folder of the SIP library's own module, as a handset path ending in a
// backslash (where the library's log file goes); empty when it cannot be found.
CString LibraryFolder();

}  // namespace ketrel
