// Whole-file reads and safe rewrites of the store files.
#include "softphone/screens/log_store_file.h"

#include <cstdio>

#include "platform/base/files.h"

namespace {

bool Exists(const std::u16string& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::u16string TempPath(const std::u16string& path) { return path + u".tmp"; }
std::u16string BackupPath(const std::u16string& path) { return path + u".bak"; }

bool WriteAll(const std::u16string& path, const std::vector<BYTE>& bytes) {
  FILE* file = _wfopen(path.c_str(), u"wb");
  if (file == nullptr) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

}  // namespace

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
  if (had_file) _wremove(backup.c_str());
  return true;
}

void RecoverStoreFile(const std::u16string& path) {
  const std::u16string temp = TempPath(path);
  const std::u16string backup = BackupPath(path);
  if (!Exists(path)) {
    // The old file steps aside only after the new content is complete, so a
    // temporary beside a backup is whole; a backup alone is the last good file.
    if (Exists(backup)) {
      if (Exists(temp) && _wrename(temp.c_str(), path.c_str()) == 0) {
        _wremove(backup.c_str());
        return;
      }
      _wrename(backup.c_str(), path.c_str());
    }
  }
  // Beside the file, a temporary is an unfinished write and a backup is stale.
  _wremove(temp.c_str());
  if (Exists(path)) _wremove(backup.c_str());
}

bool CreateStoreFileIfMissing(const std::u16string& path) {
  if (Exists(path)) return true;
  FILE* file = _wfopen(path.c_str(), u"ab");
  if (file == nullptr) return false;
  return std::fclose(file) == 0;
}
