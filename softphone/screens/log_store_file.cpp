// Digit-led record files: field and kind coding, whole-file reads and
// power-loss-safe rewrites.
#include "softphone/screens/log_store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "softphone/client/debug_log.h"
#include "softphone/screens/log_screen_services.h"

namespace {

bool Exists(const std::u16string& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string TempPath(const std::u16string& path) { return path + u".tmp"; }
std::u16string BackupPath(const std::u16string& path) { return path + u".bak"; }

// Puts the folder's entries (names created, renamed or removed in it) on the disk.
void SyncFolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  const std::u16string folder = slash == std::u16string::npos ? u"\\" : path.substr(0, slash + 1);
  const std::string host = platform::HostPath(folder.c_str());
  if (host.empty()) return;
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes bytes as the file's content and puts them on the disk before returning.
bool WriteAll(const std::u16string& path, const std::vector<BYTE>& bytes) {
  FILE* file = _wfopen(path.c_str(), u"wb");
  if (file == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(::fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

// The file's size; -1 when it cannot be opened.
long FileSize(const std::u16string& path) {
  FILE* file = _wfopen(path.c_str(), u"rb");
  if (file == nullptr) return -1;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

std::string StoreRecordField(const BYTE* record, int offset, int size) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

bool StoreKindFromDigit(BYTE digit, int max_kind, BYTE* kind) {
  if (digit < '0' || digit > '0' + max_kind) return false;
  *kind = static_cast<BYTE>(digit - '0');
  return true;
}

void AppendStoreRecord(const BYTE* record, size_t size, std::vector<BYTE>* file) {
  const size_t at = file->size();
  file->insert(file->end(), record, record + size);
  (*file)[at] = static_cast<BYTE>((*file)[at] + '0');
}

DigitLedFile::DigitLedFile(std::u16string path, size_t record_size, const char* log_name)
    : path_(std::move(path)), record_size_(record_size), log_name_(log_name) {}

bool DigitLedFile::Load(std::vector<BYTE>* bytes) {
  bytes->clear();
  RecoverStoreFile(path_, record_size_);
  truncated_ = false;
  if (!ReadStoreFile(path_, kMaxStoreFileBytes, bytes, &truncated_)) {
    if (Exists(path_)) {
      set_aside_ = true;
      DebugLog("%s : file unreadable, set aside at the next save", log_name_);
    } else {
      CreateStoreFileIfMissing(path_);
    }
    return false;
  }
  // What lies past the limit is not read; the file goes aside rather than lose it.
  if (truncated_) set_aside_ = true;
  return true;
}

int DigitLedFile::Save(const std::vector<BYTE>& bytes) {
  bool ok = true;
  if (set_aside_ && Exists(path_)) ok = SetStoreFileAside(path_);
  if (ok) ok = ReplaceStoreFile(path_, bytes);
  if (!ok) {
    GetLogScreenServices()->ShowNotice(nullptr, nullptr, u"File Open Failed!", 2000, 3, 1);
    return 0;
  }
  set_aside_ = false;
  return 1;
}

void DigitLedFile::LogDropped(int dropped) const {
  if (dropped != 0 || truncated_) {
    DebugLog("%s : %d damaged block(s) dropped%s", log_name_, dropped, truncated_ ? ", file cut" : "");
  }
}

bool ReadStoreFile(const std::u16string& path, size_t max_bytes, std::vector<BYTE>* out,
                   bool* truncated) {
  FILE* file = _wfopen(path.c_str(), u"rb");
  if (file == nullptr) return false;
  std::vector<BYTE> content;
  BYTE block[4096];
  bool more = false;
  bool failed = false;
  while (true) {
    const size_t got = std::fread(block, 1, sizeof(block), file);
    if (got == 0) {
      failed = std::ferror(file) != 0;
      break;
    }
    const size_t room = max_bytes - content.size();
    if (got > room) {
      content.insert(content.end(), block, block + room);
      more = true;
      break;
    }
    content.insert(content.end(), block, block + got);
    if (content.size() == max_bytes) {
      more = std::fgetc(file) != EOF;
      break;
    }
  }
  std::fclose(file);
  if (failed) return false;
  out->swap(content);
  if (truncated != nullptr) *truncated = more;
  return true;
}

bool ReplaceStoreFile(const std::u16string& path, const std::vector<BYTE>& bytes) {
  const std::u16string temp = TempPath(path);
  const std::u16string backup = BackupPath(path);
  _wremove(temp.c_str());
  if (!WriteAll(temp, bytes)) {
    _wremove(temp.c_str());
    return false;
  }
  // The temporary's name is on the disk before the old file steps aside, so a
  // temporary found beside a backup after a power loss is whole.
  SyncFolderOf(path);
  const bool had_file = Exists(path);
  if (had_file) {
    _wremove(backup.c_str());
    if (_wrename(path.c_str(), backup.c_str()) != 0) {
      _wremove(temp.c_str());
      return false;
    }
  }
  if (_wrename(temp.c_str(), path.c_str()) != 0) {
    if (had_file) _wrename(backup.c_str(), path.c_str());
    _wremove(temp.c_str());
    return false;
  }
  SyncFolderOf(path);
  if (had_file) {
    _wremove(backup.c_str());
    SyncFolderOf(path);
  }
  return true;
}

void RecoverStoreFile(const std::u16string& path, size_t record_size) {
  const std::u16string temp = TempPath(path);
  const std::u16string backup = BackupPath(path);
  if (Exists(path) && Exists(backup)) {
    const long size = FileSize(path);
    const bool whole = size > 0 && record_size != 0 && static_cast<size_t>(size) % record_size == 0;
    // An empty or cut file beside a backup is a replacement the disk never
    // finished: the backup is the last good content.
    if (!whole && _wremove(path.c_str()) != 0) return;
  }
  if (!Exists(path)) {
    // The old file steps aside only after the new content is on the disk, so a
    // temporary beside a backup is whole; a backup alone is the last good file.
    if (Exists(backup)) {
      if (Exists(temp) && _wrename(temp.c_str(), path.c_str()) == 0) {
        _wremove(backup.c_str());
        SyncFolderOf(path);
        return;
      }
      _wrename(backup.c_str(), path.c_str());
    }
  }
  // Beside the file, a temporary is an unfinished write and a backup is stale.
  _wremove(temp.c_str());
  if (Exists(path)) _wremove(backup.c_str());
  SyncFolderOf(path);
}

bool SetStoreFileAside(const std::u16string& path) {
  for (int n = 0; n < 10; ++n) {
    std::u16string aside = path + u".bad";
    if (n > 0) aside += static_cast<char16_t>(u'0' + n);
    if (Exists(aside)) continue;
    if (_wrename(path.c_str(), aside.c_str()) != 0) return false;
    DebugLog("store file set aside as %s", platform::WideToAnsi(aside).c_str());
    SyncFolderOf(path);
    return true;
  }
  return false;
}

bool CreateStoreFileIfMissing(const std::u16string& path) {
  if (Exists(path)) return true;
  FILE* file = _wfopen(path.c_str(), u"ab");
  if (file == nullptr) return false;
  return std::fclose(file) == 0;
}
