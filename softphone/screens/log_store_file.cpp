// Digit-led record files: field and kind coding, whole-file reads and
// power-loss-safe rewrites.
#include "softphone/screens/log_store_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

StoreFileStepHook g_step_hook = nullptr;

// Tells the test hook that the next change on the disk is step.
void Step(const char* step) {
  if (g_step_hook != nullptr) g_step_hook(step);
}

std::u16string TempPath(const std::u16string& path) { return path + u".tmp"; }
std::u16string BackupPath(const std::u16string& path) { return path + u".bak"; }

// Puts the folder's entries (names created, renamed or removed in it) on the disk.
void SyncFolderOf(const std::u16string& path) {
  Step("sync folder");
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
  Step("create temporary");
  FILE* file = _wfopen(path.c_str(), u"wb");
  if (file == nullptr) return false;
  // In two halves, so that a test can stop the program with half the content written.
  const size_t half = bytes.size() / 2;
  bool ok = half == 0 || std::fwrite(bytes.data(), 1, half, file) == half;
  ok = std::fflush(file) == 0 && ok;
  Step("write temporary's second half");
  const size_t rest = bytes.size() - half;
  ok = (rest == 0 || std::fwrite(bytes.data() + half, 1, rest, file) == rest) && ok;
  ok = std::fflush(file) == 0 && ok;
  Step("sync temporary");
  ok = ::fsync(::fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

// The folder part of a handset path (with its separator) and the name after it.
std::u16string FolderPart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}
std::string BaseName(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return platform::WideToAnsi(slash == std::u16string::npos ? path : path.substr(slash + 1));
}
std::u16string ResetMarkerBeside(const std::u16string& path) { return FolderPart(path) + kStoreResetMarker; }

// The names the marker beside path holds, after finishing or undoing its own last
// rewrite; empty when there is no marker.
std::vector<std::string> PendingResetNames(const std::u16string& path) {
  const std::u16string marker = ResetMarkerBeside(path);
  if (!Exists(marker) && !Exists(TempPath(marker)) && !Exists(BackupPath(marker))) return {};
  RecoverStoreFile(marker);
  std::vector<BYTE> bytes;
  if (!ReadStoreFile(marker, 4096, &bytes, nullptr)) return {};
  std::vector<std::string> names;
  std::string name;
  for (BYTE byte : bytes) {
    if (byte == '\n') {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name.push_back(static_cast<char>(byte));
    }
  }
  return names;
}

// Whether both files exist and hold the same bytes; files past the bound are
// never called the same (at worst a damaged file is kept twice).
bool SameFileContent(const std::u16string& a, const std::u16string& b) {
  constexpr size_t kBound = 64 * kMaxStoreFileBytes;
  size_t compared = 0;
  if (!Exists(b)) return false;
  FILE* first = _wfopen(a.c_str(), u"rb");
  if (first == nullptr) return false;
  FILE* second = _wfopen(b.c_str(), u"rb");
  bool same = second != nullptr;
  BYTE one[4096];
  BYTE two[4096];
  while (same) {
    const size_t got = std::fread(one, 1, sizeof(one), first);
    same = std::fread(two, 1, sizeof(two), second) == got && std::memcmp(one, two, got) == 0;
    if (got == 0) break;
    compared += got;
    same = same && compared <= kBound;
  }
  same = same && std::ferror(first) == 0 && std::ferror(second) == 0;
  std::fclose(first);
  if (second != nullptr) std::fclose(second);
  return same;
}

std::vector<BYTE> NameLines(const std::vector<std::string>& names) {
  std::vector<BYTE> bytes;
  for (const std::string& name : names) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back('\n');
  }
  return bytes;
}

}  // namespace

bool BeginStoreReset(const std::vector<std::u16string>& paths) {
  if (paths.empty()) return true;
  std::vector<std::string> names;
  for (const std::u16string& path : paths) names.push_back(BaseName(path));
  return ReplaceStoreFile(ResetMarkerBeside(paths.front()), NameLines(names));
}

void EndStoreReset(const std::u16string& path) {
  std::vector<std::string> names = PendingResetNames(path);
  const auto found = std::find(names.begin(), names.end(), BaseName(path));
  if (found == names.end()) return;
  names.erase(found);
  const std::u16string marker = ResetMarkerBeside(path);
  if (!names.empty()) {
    ReplaceStoreFile(marker, NameLines(names));
    return;
  }
  Step("remove reset marker");
  _wremove(marker.c_str());
  SyncFolderOf(marker);
}

std::string StoreRecordField(const BYTE* record, int offset, int size) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

bool StoreKindFromDigit(BYTE digit, int max_kind, BYTE* kind) {
  if (digit < '0' || digit > '0' + max_kind) return false;
  *kind = static_cast<BYTE>(digit - '0');
  return true;
}

bool CheckStoreText(BYTE* record, int offset, int size, StoreText kind) {
  BYTE* field = record + offset;
  size_t length = strnlen(reinterpret_cast<const char*>(field), static_cast<size_t>(size));
  for (size_t i = 0; i < length; ++i) {
    const BYTE byte = field[i];
    const bool line_break = byte == '\r' || byte == '\n';
    if (byte < 0x20 && byte != '\t' && !(line_break && kind == StoreText::kLines)) return false;
  }
  // An old writer cut by bytes: the half character it left at the end goes.
  auto is_lead = [](BYTE byte) { return byte >= 0x81 && byte <= 0xFE; };
  size_t at = 0;
  while (at + 1 < length) at += is_lead(field[at]) ? 2 : 1;
  if (at + 1 == length && is_lead(field[at])) field[--length] = 0;
  if (length == 0) return true;
  return MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(field),
                             static_cast<int>(length), nullptr, 0) > 0;
}

bool CheckStoreDigits(const BYTE* record, int offset, int size) {
  const BYTE* field = record + offset;
  int at = 0;
  while (at < size && field[at] >= '0' && field[at] <= '9') ++at;
  for (; at < size; ++at) {
    if (field[at] != 0) return false;
  }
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
  RecoverStoreFile(path_);
  set_aside_ = false;
  truncated_ = false;
  notice_.clear();
  const std::vector<std::string> pending = PendingResetNames(path_);
  if (std::find(pending.begin(), pending.end(), BaseName(path_)) != pending.end()) {
    // A reset cut short: finished here for this file.
    DebugLog("%s : emptied by an unfinished reset", log_name_);
    if (ReplaceStoreFile(path_, {})) EndStoreReset(path_);
    return true;
  }
  if (!ReadStoreFile(path_, kMaxStoreFileBytes, bytes, &truncated_)) {
    if (Exists(path_)) {
      DebugLog("%s : file unreadable", log_name_);
      KeepDamaged();
    } else {
      CreateStoreFileIfMissing(path_);
    }
    return false;
  }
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

void DigitLedFile::NoteDropped(int dropped) {
  if (dropped == 0 && !truncated_) return;
  DebugLog("%s : %d damaged block(s) dropped%s", log_name_, dropped, truncated_ ? ", file cut" : "");
  // The damaged blocks (or what lies past the limit) stay readable under another
  // name rather than be overwritten.
  KeepDamaged();
}

void DigitLedFile::KeepDamaged() {
  std::u16string aside;
  for (int n = 0; n < kMaxSetAsideFiles && aside.empty(); ++n) {
    std::u16string name = path_ + u".bad";
    if (n > 0) name += static_cast<char16_t>(u'0' + n);
    if (SameFileContent(path_, name)) aside = name;
  }
  if (aside.empty() && !SetStoreFileAside(path_, &aside)) {
    set_aside_ = true;
    DebugLog("%s : damaged file set aside at the next save", log_name_);
    return;
  }
  set_aside_ = false;
  const size_t slash = aside.find_last_of(u"\\/");
  const std::u16string kept = slash == std::u16string::npos ? aside : aside.substr(slash + 1);
  notice_ = platform::AnsiToWide(BaseName(path_)) + u" damaged!\nKept as " + kept;
}

std::u16string DigitLedFile::TakeNotice() {
  std::u16string notice;
  notice.swap(notice_);
  return notice;
}

void SetStoreFileStepHookForTesting(StoreFileStepHook hook) { g_step_hook = hook; }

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
  Step("remove temporary");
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
    Step("remove backup");
    _wremove(backup.c_str());
    Step("rename file to backup");
    if (_wrename(path.c_str(), backup.c_str()) != 0) {
      _wremove(temp.c_str());
      return false;
    }
  }
  // From here the file's name holds the new content: whatever stops the program,
  // recovery keeps it.
  Step("rename temporary to file");
  if (_wrename(temp.c_str(), path.c_str()) != 0) {
    if (had_file) _wrename(backup.c_str(), path.c_str());
    _wremove(temp.c_str());
    return false;
  }
  SyncFolderOf(path);
  if (had_file) {
    Step("remove backup");
    _wremove(backup.c_str());
    SyncFolderOf(path);
  }
  return true;
}

void RecoverStoreFile(const std::u16string& path) {
  const std::u16string temp = TempPath(path);
  const std::u16string backup = BackupPath(path);
  // A temporary takes the file's name only once it is whole and on the disk, and
  // the old file steps aside only after that: a file beside a backup is the new
  // content whatever its length (an emptied store is an empty file), and a
  // temporary beside a backup with no file is whole.
  if (!Exists(path) && Exists(backup)) {
    bool restored = false;
    if (Exists(temp)) {
      Step("recover: rename temporary to file");
      restored = _wrename(temp.c_str(), path.c_str()) == 0;
    }
    if (!restored) {
      // A backup alone is the last good content.
      Step("recover: rename backup to file");
      _wrename(backup.c_str(), path.c_str());
    }
    SyncFolderOf(path);
  }
  // Beside the file, a temporary is an unfinished write and a backup is stale.
  if (Exists(temp)) {
    Step("recover: remove temporary");
    _wremove(temp.c_str());
  }
  if (Exists(path) && Exists(backup)) {
    Step("recover: remove backup");
    _wremove(backup.c_str());
  }
  SyncFolderOf(path);
}

bool SetStoreFileAside(const std::u16string& path, std::u16string* aside_out) {
  const std::string host = platform::HostPath(path.c_str());
  if (host.empty()) return false;
  for (int n = 0; n < kMaxSetAsideFiles; ++n) {
    std::u16string aside = path + u".bad";
    if (n > 0) aside += static_cast<char16_t>(u'0' + n);
    // The last name is reused once all are taken: the newest damage is kept.
    if (n + 1 == kMaxSetAsideFiles && Exists(aside)) {
      Step("remove the last set-aside copy");
      _wremove(aside.c_str());
    }
    if (Exists(aside)) continue;
    const std::string aside_host = platform::HostPath(aside.c_str());
    // A second name for the file keeps it under its own name until the new content
    // replaces it; what cannot be linked (a folder) is moved.
    Step("set file aside");
    if (::link(host.c_str(), aside_host.c_str()) != 0) {
      if (errno == EEXIST) continue;
      if (_wrename(path.c_str(), aside.c_str()) != 0) return false;
    }
    DebugLog("store file set aside as %s", platform::WideToAnsi(aside).c_str());
    SyncFolderOf(path);
    if (aside_out != nullptr) *aside_out = aside;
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
