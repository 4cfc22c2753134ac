// Files, folders and find handles on the host's POSIX calls, with handset paths.
#include "platform/base/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "platform/base/wide_string.h"

namespace platform {
namespace {

// Carries out the handset's file calls on host descriptors and paths. A call that takes a path
// turns it into a host path through HostPath, runs the POSIX call and maps errno to a handset
// error number; CreateFile and FindFirstFile wrap their result in a kernel object behind a handle,
// which later calls look up again. Names such as "COM1:" go to registered openers instead of the
// disk. The install folders and openers are shared by all threads under one mutex, and an install
// folder must be added before paths inside it resolve there rather than below the device root.
struct PathState {
  std::mutex lock;
  std::vector<std::string> install_folders;        // guarded by lock
  std::map<std::u16string, DeviceOpener> devices;  // lower-case names; guarded by lock
};

// The object is created on first use and never destroyed, so calls made while static objects are
// being torn down still find a valid mutex and valid tables.
PathState& State() {
  static PathState* state = new PathState;
  return *state;
}

// A plain prefix test is not enough: "/opt/app2" starts with "/opt/app" but is not inside it, so
// the character after the prefix must be a slash or the end. Both arguments are expected without a
// trailing slash, "/" excepted. An empty folder contains nothing.
bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    // Checking for the terminator first keeps the loop from reading past the end of `b` when it is
    // the shorter string.
    if (b[i] == '\0' || AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return b[i] == '\0';
}

// Appends the components below `base`, taking an existing entry's spelling when the
// exact one is missing and only ASCII case differs.
std::string ResolveBelow(std::string base, const std::vector<std::string>& components) {
  // Turns false at the first component that no entry matches. Nothing can exist below it, so the
  // remaining components are appended as spelled without touching the disk. This is how a path for
  // a file yet to be created gets through.
  bool exists = true;
  for (const std::string& component : components) {
    std::string exact = (base == "/" ? "" : base) + "/" + component;
    // The link itself is tested, not its target, so a dangling symbolic link still counts as an
    // existing entry and keeps its spelling.
    struct stat info {};
    if (!exists || lstat(exact.c_str(), &info) == 0) {
      base = std::move(exact);
      continue;
    }
    std::string found = FindEntryIgnoringCase(base, component);
    if (found.empty()) {
      exists = false;
      base = std::move(exact);
    } else {
      base = (base == "/" ? "" : base) + "/" + found;
    }
  }
  return base;
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and "/" gives an empty list.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// ---- errno to the handset's numbers -------------------------------------------------

bool ParentExists(const std::string& host_path) {
  // A path directly below "/" or without any slash has no parent that could be missing, so it
  // counts as having one.
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  struct stat info {};
  return stat(host_path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The host has one ENOENT where the handset has two numbers, so the parent folder decides. For
// "/r/a/b.txt" the answer is ERROR_FILE_NOT_FOUND if "/r/a" is a folder and ERROR_PATH_NOT_FOUND
// if it is not. The errno value comes in as an argument because that check makes a host call of
// its own, which may change errno. Unlisted values become ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int error, const std::string& host_path) {
  switch (error) {
    case ENOENT:
      return ParentExists(host_path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
      return ERROR_BUSY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Translates a path for a file call; empty with ERROR_PATH_NOT_FOUND (or
// ERROR_INVALID_NAME) when it cannot be.
std::string PathForCall(LPCWSTR path) {
  // Null and empty paths are caught here to get their own error number. An empty result from
  // HostPath after this point means bad text or a ".." that climbs above the root.
  if (path == nullptr || path[0] == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  std::string host = HostPath(path);
  if (host.empty()) SetLastError(ERROR_INVALID_NAME);
  return host;
}

// ---- File objects --------------------------------------------------------------------

class FileObject : public KernelObject {
 public:
  // Takes ownership of `fd`, which must be open; the destructor closes it. Calls in progress hold
  // a shared pointer to the object, so the descriptor stays open until the last of them is done.
  explicit FileObject(int fd) : fd_(fd) {}
  ~FileObject() override { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::shared_ptr<FileObject> LookupFile(HANDLE handle) { return LookupHandleAs<FileObject>(handle); }

// ---- Find handles ----------------------------------------------------------------------

class FindObject : public KernelObject {
 public:
  // Holds a finished listing, so files created or deleted after the search began do not change
  // what Next returns.
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries) : entries_(std::move(entries)) {}

  // The next entry, or false at the end. Thread-safe.
  bool Next(WIN32_FIND_DATAW& data) {
    // The lock covers both the position and the copy, so two threads sharing one find handle get
    // different entries.
    std::lock_guard<std::mutex> guard(lock_);
    if (next_ >= entries_.size()) return false;
    data = entries_[next_++];
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<WIN32_FIND_DATAW> entries_;
  size_t next_ = 0;  // guarded by lock_
};

// Matches without recursion by remembering the last star and going back to it on a mismatch. With
// "a*c" and "abcc", the star first takes nothing, then "b", which lets "c" match the first "c".
// One character is left over, so the star is widened to "bc" and the final "c" matches.
bool MatchesPattern(const std::u16string& pattern, const std::u16string& name) {
  // "*.*" means every name here, including names without a dot, which the general loop would turn
  // down.
  if (pattern == u"*.*" || pattern == u"*") return true;
  size_t p = 0;
  size_t n = 0;
  size_t star = std::u16string::npos;
  size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || towlower(pattern[p]) == towlower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      // The star begins by matching nothing; `star_n` records where its text starts so that it can
      // grow later.
      star = p++;
      star_n = n;
    } else if (star != std::u16string::npos) {
      // Mismatch after a star: let the star take one more character and try the rest of the
      // pattern again from there. Earlier stars need no second look, since the latest one can
      // absorb whatever they could.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // Only trailing stars may remain once the name is used up, since they can match nothing.
  return p == pattern.size();
}

// The name must be shorter than the cFileName array, as its characters and a terminator are copied
// without a check. FindFirstFile filters by MAX_PATH for this reason; callers that want only times
// or attributes pass an empty name.
void FillFindData(const struct stat& info, const std::u16string& name, WIN32_FIND_DATAW& data) {
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  if ((info.st_mode & S_IWUSR) == 0) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  int64_t write_ms =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  int64_t access_ms =
      static_cast<int64_t>(info.st_atim.tv_sec) * 1000 + info.st_atim.tv_nsec / 1000000;
  data.ftLastWriteTime = FileTimeFromMilliseconds(write_ms);
  // The last write time stands in for the creation time, so the two are equal in every result.
  data.ftCreationTime = data.ftLastWriteTime;
  data.ftLastAccessTime = FileTimeFromMilliseconds(access_ms);
  if (!S_ISDIR(info.st_mode)) {
    // The size is split into two 32-bit halves: 5368709120 bytes (5 GiB) gives high 1 and low
    // 1073741824. Folders keep the zeros set above.
    uint64_t size = static_cast<uint64_t>(info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::copy(name.begin(), name.end(), data.cFileName);
  data.cFileName[name.size()] = 0;
}

// Accepts one or more ASCII letters or digits followed by a closing colon, such as "COM1:". A lone
// ":" is too short, and a separator anywhere makes the name an ordinary path.
bool IsDeviceName(const std::u16string& name) {
  if (name.size() < 2 || name.back() != u':') return false;
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    char16_t c = name[i];
    bool letter_or_digit =
        (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (!letter_or_digit) return false;
  }
  return true;
}

std::u16string LowerAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// Unknown names fail with ERROR_FILE_NOT_FOUND. When the opener itself returns null, no error is
// set here, so whatever last error it left is what the caller sees.
HANDLE OpenDevice(const std::u16string& name, DWORD access) {
  DeviceOpener opener;
  {
    // The opener is copied under the lock but called after it is released. The mutex is not
    // recursive, so an opener that resolved a path or registered a device while it was held would
    // deadlock.
    PathState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.devices.find(LowerAscii(name));
    if (found != state.devices.end()) opener = found->second;
  }
  if (!opener) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<KernelObject> device = opener(access);
  if (device == nullptr) return INVALID_HANDLE_VALUE;
  HANDLE handle = AddHandle(std::move(device));
  // AddHandle reports failure with null, while callers of CreateFile test for
  // INVALID_HANDLE_VALUE, so the one is turned into the other.
  return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}

}  // namespace

// An exact match wins without reading the folder. Otherwise the first entry that differs only in
// ASCII case is taken, so with both "Data" and "DATA" present a search for "data" depends on the
// order the host lists them. Empty means no match or a folder that cannot be opened.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name) {
  struct stat info {};
  if (lstat(((folder == "/" ? "" : folder) + "/" + name).c_str(), &info) == 0) return name;
  std::string found;
  if (DIR* listing = opendir(folder.c_str()); listing != nullptr) {
    while (dirent* entry = readdir(listing)) {
      if (EqualsIgnoringAsciiCase(name, entry->d_name)) {
        found = entry->d_name;
        break;
      }
    }
    closedir(listing);
  }
  return found;
}

// Returns an absolute host path, or empty for null, empty or badly encoded text and for a ".."
// that climbs above the root. A path inside the program folder, the device root or an added
// install folder is taken as a host path already; anything else is placed below the device root.
// With root "/d", "\Windows\a.txt" becomes "/d/Windows/a.txt", and "\d\Windows\a.txt" gives the
// same.
std::string HostPath(LPCWSTR handset_path) {
  if (handset_path == nullptr || handset_path[0] == 0) return {};
  size_t length = 0;
  while (handset_path[length] != 0) ++length;
  bool invalid = false;
  // The first call only measures, so the string has its final size before the second call fills
  // it.
  std::string utf8(EncodeUtf8(handset_path, length, nullptr, 0, &invalid), '\0');
  EncodeUtf8(handset_path, length, utf8.data(), utf8.size(), &invalid);
  if (invalid) return {};
  std::replace(utf8.begin(), utf8.end(), '\\', '/');

  std::vector<std::string> components;
  // Dots are resolved in the text before any folder is compared. Otherwise "\opt\app\..\x" would
  // count as lying inside "/opt/app". Relative paths need no special case: without a current
  // folder, "a.txt" and "\a.txt" have the same components.
  for (std::string& component : Components(utf8)) {
    if (component == ".") continue;
    if (component == "..") {
      if (components.empty()) return {};
      components.pop_back();
      continue;
    }
    components.push_back(std::move(component));
  }
  std::string normalised;
  for (const std::string& component : components) {
    normalised += '/';
    normalised += component;
  }
  if (normalised.empty()) normalised.push_back('/');

  // The longest host folder the path lies in.
  std::vector<std::string> folders = {ProgramFolder(), DeviceRoot()};
  {
    PathState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    folders.insert(folders.end(), state.install_folders.begin(), state.install_folders.end());
  }
  std::string base;
  for (const std::string& folder : folders) {
    // The longest match wins, so a folder nested in another one takes its own paths whatever the
    // order of the list.
    if (IsBelow(normalised, folder) && folder.size() > base.size()) base = folder;
  }
  if (!base.empty()) {
    // Only the part after the base gets the case-insensitive lookup; the base keeps the spelling
    // it was registered with.
    std::string rest = normalised.substr(base.size());
    return ResolveBelow(base, Components(rest));
  }
  return ResolveBelow(DeviceRoot(), components);
}

// Only the separators change; no folder is stripped. The result leads back to the same file
// through HostPath only if it lies in one of the folders known there, which is why
// GetModuleFileName registers the module's folder.
std::u16string HandsetPath(const std::string& host_path) {
  std::u16string path = FromUtf8(host_path);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

void AddInstallFolder(const std::string& host_folder) {
  // Relative folders are ignored, since IsBelow compares against absolute paths and would never
  // match them.
  if (host_folder.empty() || host_folder[0] != '/') return;
  std::string folder = host_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  PathState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Repeated calls for one folder leave a single entry, so asking for a module's name again and
  // again does not grow the list.
  if (std::find(state.install_folders.begin(), state.install_folders.end(), folder) ==
      state.install_folders.end()) {
    state.install_folders.push_back(folder);
  }
}

// Names are stored in lower case and looked up the same way, so "com1:" and "COM1:" are one
// device. Registering a name again replaces its opener; devices already open are not touched.
void RegisterDeviceOpener(const std::u16string& device_name, DeviceOpener opener) {
  PathState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.devices[LowerAscii(device_name)] = std::move(opener);
}

void UnregisterDeviceOpener(const std::u16string& device_name) {
  PathState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.devices.erase(LowerAscii(device_name));
}

}  // namespace platform

using platform::PathForCall;

// Returns the length without the terminator. If path and terminator do not fit, the text is cut,
// still terminated, and `size` is returned: a 10-character path with size 10 yields 9 characters,
// a zero and the result 10.
DWORD GetModuleFileName(HMODULE module, LPWSTR file_name, DWORD size) {
  if (file_name == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string host = platform::ModuleHostPath(module);
  if (host.empty()) return 0;
  size_t slash = host.rfind('/');
  // Programs build paths to their own data from this name, so the folder must be known to HostPath
  // before the name is handed out. A module directly below "/" has its slash at position 0, where
  // substr would give an empty folder.
  platform::AddInstallFolder(slash == 0 ? "/" : host.substr(0, slash));
  std::u16string path = platform::HandsetPath(host);
  if (path.size() >= size) {
    std::copy(path.begin(), path.begin() + (size - 1), file_name);
    file_name[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(path.begin(), path.end(), file_name);
  file_name[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
  return GetModuleFileName(module, file_name, size);
}

HANDLE CreateFile(LPCWSTR file_name, DWORD desired_access, DWORD /*share_mode*/,
                  LPSECURITY_ATTRIBUTES /*attributes*/, DWORD creation_disposition,
                  DWORD /*flags_and_attributes*/, HANDLE /*template_file*/) {
  if (file_name != nullptr) {
    std::u16string name(file_name);
    // Devices are tried before any path work; otherwise "COM1:" would be treated as a file of that
    // name in the device root.
    if (platform::IsDeviceName(name)) return platform::OpenDevice(name, desired_access);
  }
  std::string host = PathForCall(file_name);
  if (host.empty()) return INVALID_HANDLE_VALUE;
  const bool read = (desired_access & GENERIC_READ) != 0;
  const bool write = (desired_access & GENERIC_WRITE) != 0;
  // Access without GENERIC_READ or GENERIC_WRITE still opens for reading, since the host needs one
  // of the modes. O_CLOEXEC keeps the descriptor out of programs started later.
  int flags = O_CLOEXEC | (read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY));
  // Checked before anything is opened, so a bad disposition never creates or empties a file.
  // Truncating needs write access.
  if (creation_disposition < CREATE_NEW || creation_disposition > TRUNCATE_EXISTING ||
      (creation_disposition == TRUNCATE_EXISTING && !write)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool existed = false;
  int fd = -1;
  switch (creation_disposition) {
    case CREATE_NEW:
      fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0644);
      // An existing file gets ERROR_FILE_EXISTS here, not the ERROR_ALREADY_EXISTS that the
      // general mapping gives for EEXIST.
      if (fd < 0 && errno == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: {
      int keep = creation_disposition == CREATE_ALWAYS ? O_TRUNC : 0;
      // Creating exclusively first tells a new file from an existing one without a race.
      for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST) break;
        // The file was there a moment ago. If it has been deleted since, this open fails with
        // ENOENT and the loop tries to create it again; any other failure ends it. Four rounds
        // bound the loop when another process keeps creating and deleting the file.
        fd = open(host.c_str(), flags | keep);
        existed = fd >= 0;
        if (fd < 0 && errno != ENOENT) break;
      }
      break;
    }
    case OPEN_EXISTING:
      fd = open(host.c_str(), flags);
      break;
    case TRUNCATE_EXISTING:
      fd = open(host.c_str(), flags | O_TRUNC);
      break;
  }
  if (fd < 0) {
    SetLastError(platform::ErrorFromErrno(errno, host));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info {};
  // The host lets a folder be opened for reading, so a successful open does not prove that this is
  // a file.
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = platform::AddHandle(std::make_shared<platform::FileObject>(fd));
  if (handle == nullptr) return INVALID_HANDLE_VALUE;
  // A successful open also sets the last error: ERROR_ALREADY_EXISTS tells the caller of
  // CREATE_ALWAYS or OPEN_ALWAYS that the file was there before. It comes last so that no earlier
  // call overwrites it.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                   LPSECURITY_ATTRIBUTES attributes, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE template_file) {
  return CreateFile(file_name, desired_access, share_mode, attributes, creation_disposition,
                    flags_and_attributes, template_file);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read_count,
              LPOVERLAPPED overlapped) {
  if (overlapped != nullptr || (buffer == nullptr && to_read > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  if (object == nullptr) return FALSE;
  auto* bytes = static_cast<char*>(buffer);
  DWORD total = 0;
  // One host read may return less than asked, so the loop goes on until the buffer is full or the
  // file ends. End of file is a success with a smaller count, 0 at the very end.
  while (total < to_read) {
    ssize_t got = read(object->fd(), bytes + total, to_read - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The bytes read before the failure are still reported, and the file position has moved past
      // them.
      if (read_count != nullptr) *read_count = total;
      SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
      return FALSE;
    }
    if (got == 0) break;
    total += static_cast<DWORD>(got);
  }
  if (read_count != nullptr) *read_count = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written,
               LPOVERLAPPED overlapped) {
  if (overlapped != nullptr || (buffer == nullptr && to_write > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  if (object == nullptr) return FALSE;
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD total = 0;
  while (total < to_write) {
    ssize_t put = write(object->fd(), bytes + total, to_write - total);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (written != nullptr) *written = total;
      // A write that accepts no bytes leaves errno unset, so it is treated as a full disk. That
      // also ends the loop, which could otherwise spin without progress.
      int error = put < 0 ? errno : ENOSPC;
      SetLastError(error == EBADF ? ERROR_ACCESS_DENIED
                                  : (error == ENOSPC || error == EDQUOT || error == EFBIG
                                         ? ERROR_DISK_FULL
                                         : ERROR_WRITE_FAULT));
      return FALSE;
    }
    total += static_cast<DWORD>(put);
  }
  if (written != nullptr) *written = total;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD move_method) {
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  if (object == nullptr) return INVALID_SET_FILE_POINTER;
  int whence = move_method == FILE_BEGIN     ? SEEK_SET
               : move_method == FILE_CURRENT ? SEEK_CUR
               : move_method == FILE_END     ? SEEK_END
                                             : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t offset = distance;
  if (distance_high != nullptr) {
    // With a high half given, the two halves form one signed 64-bit distance and the low half
    // loses its own sign. Distance -1 with high 0 means +4294967295; with high -1 it means one
    // byte back.
    offset =
        static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                             static_cast<uint32_t>(distance));
  }
  // The current position is noted first because finding the end moves it. The refusal below puts
  // it back, so a rejected seek leaves the file where it was.
  off_t current = lseek(object->fd(), 0, SEEK_CUR);
  off_t end = whence == SEEK_END ? lseek(object->fd(), 0, SEEK_END) : 0;
  int64_t origin = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? current : end);
  int64_t target = origin + offset;
  // Without a high half the caller can receive only 32 bits. Targets above 0xFFFFFFFE are refused,
  // because 0xFFFFFFFF is the failure value.
  if (target < 0 || (distance_high == nullptr && target > 0xFFFFFFFE)) {
    lseek(object->fd(), current, SEEK_SET);
    SetLastError(target < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(object->fd(), static_cast<off_t>(target), SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high != nullptr)
    *distance_high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  DWORD low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
  // A valid position can have a low half equal to the failure value, for example 0x1FFFFFFFF.
  // Clearing the last error is how the caller tells the two apart.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  struct stat info {};
  if (object == nullptr || fstat(object->fd(), &info) != 0) {
    if (object != nullptr) SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
  DWORD low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // As in SetFilePointer, a low half of 0xFFFFFFFF may belong to a real size, and NO_ERROR marks
  // it as such.
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

BOOL SetEndOfFile(HANDLE file) {
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  if (object == nullptr) return FALSE;
  // The file is cut or extended to the current position, so callers set it with SetFilePointer
  // first. Extending fills the new part with zeros.
  off_t position = lseek(object->fd(), 0, SEEK_CUR);
  if (position < 0 || ftruncate(object->fd(), position) != 0) {
    SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  if (object == nullptr) return FALSE;
  // EINVAL means the descriptor's kind does not support syncing, so there is nothing to flush and
  // the call succeeds.
  if (fsync(object->fd()) != 0 && errno != EINVAL) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write) {
  std::shared_ptr<platform::FileObject> object = platform::LookupFile(file);
  struct stat info {};
  if (object == nullptr) return FALSE;
  if (fstat(object->fd(), &info) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  WIN32_FIND_DATAW data;
  // The times go through the same conversion as in a folder listing, so both ways of asking agree.
  platform::FillFindData(info, u"", data);
  if (creation != nullptr) *creation = data.ftCreationTime;
  if (last_access != nullptr) *last_access = data.ftLastAccessTime;
  if (last_write != nullptr) *last_write = data.ftLastWriteTime;
  return TRUE;
}

BOOL CreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES /*attributes*/) {
  std::string host = PathForCall(path);
  if (host.empty()) return FALSE;
  if (mkdir(host.c_str(), 0755) != 0) {
    // For mkdir, ENOENT concerns the folders above the new one, so it is reported as a missing
    // path without checking the parent.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::ErrorFromErrno(errno, host));
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
  return CreateDirectory(path, attributes);
}

BOOL RemoveDirectory(LPCWSTR path) {
  std::string host = PathForCall(path);
  if (host.empty()) return FALSE;
  if (rmdir(host.c_str()) != 0) {
    // A path that names a file gives ERROR_DIRECTORY here, where the general mapping would report
    // a missing path.
    SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : platform::ErrorFromErrno(errno, host));
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) { return RemoveDirectory(path); }

DWORD GetFileAttributes(LPCWSTR path) {
  std::string host = PathForCall(path);
  if (host.empty()) return INVALID_FILE_ATTRIBUTES;
  struct stat info {};
  // Links are followed, so a link to a folder reports the folder's attributes and a broken link
  // reports as not found.
  if (stat(host.c_str(), &info) != 0) {
    SetLastError(platform::ErrorFromErrno(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  WIN32_FIND_DATAW data;
  platform::FillFindData(info, u"", data);
  return data.dwFileAttributes;
}

DWORD GetFileAttributesW(LPCWSTR path) { return GetFileAttributes(path); }

BOOL SetFileAttributes(LPCWSTR path, DWORD /*attributes*/) {
  // The requested attributes are not applied; success says only that the path exists.
  return GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  return SetFileAttributes(path, attributes);
}

HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string whole(pattern);
  size_t slash = whole.find_last_of(u"\\/");
  // The folder part keeps its trailing separator, so "\*.txt" searches "\" and not an empty path,
  // which PathForCall would reject. A pattern without a separator searches the root too.
  // "\Windows\*.dll" splits into "\Windows\" and "*.dll".
  std::u16string folder = slash == std::u16string::npos ? u"\\" : whole.substr(0, slash + 1);
  std::u16string name_pattern = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
  if (name_pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string host_folder = PathForCall(folder.c_str());
  if (host_folder.empty()) return INVALID_HANDLE_VALUE;
  DIR* listing = opendir(host_folder.c_str());
  if (listing == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::pair<std::u16string, std::string>> names;
  const bool device_root = host_folder == platform::DeviceRoot() || host_folder == platform::DeviceRoot() + "/";
  while (dirent* entry = readdir(listing)) {
    std::string host_name = entry->d_name;
    if (host_name == "." || host_name == "..") continue;
    if (device_root && platform::IsDeviceRootBookkeeping(host_name)) continue;
    std::u16string name = platform::FromUtf8(host_name);
    // The length limit leaves room for the terminator in cFileName, which FillFindData relies on.
    if (name.size() >= MAX_PATH || !platform::MatchesPattern(name_pattern, name)) continue;
    // The host's own spelling is kept beside the converted name, because the stat below needs the
    // exact bytes of the entry.
    names.emplace_back(std::move(name), std::move(host_name));
  }
  closedir(listing);
  // The host lists entries in no fixed order; sorting makes results repeatable from run to run.
  std::sort(names.begin(), names.end());
  std::vector<WIN32_FIND_DATAW> entries;
  for (const auto& [name, host_name] : names) {
    struct stat info {};
    std::string full = (host_folder == "/" ? "" : host_folder) + "/" + host_name;
    if (stat(full.c_str(), &info) != 0) continue;  // gone, or a broken link
    entries.emplace_back();
    platform::FillFindData(info, name, entries.back());
  }
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<platform::FindObject>(std::move(entries));
  WIN32_FIND_DATAW first;
  // The first entry is taken before the handle exists, so the first FindNextFile goes on with the
  // second. `data` is written only once the handle has been made.
  find->Next(first);
  HANDLE handle = platform::AddHandle(find);
  if (handle == nullptr) return INVALID_HANDLE_VALUE;
  *data = first;
  return handle;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  return FindFirstFile(pattern, data);
}

BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATAW data) {
  std::shared_ptr<platform::FindObject> object =
      platform::LookupHandleAs<platform::FindObject>(find);
  if (object == nullptr) return FALSE;
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->Next(*data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return FindNextFile(find, data); }

BOOL FindClose(HANDLE find) {
  // The type is checked first, so a file handle passed here by mistake is not closed.
  if (platform::LookupHandleAs<platform::FindObject>(find) == nullptr) return FALSE;
  return CloseHandle(find);
}

BOOL DeleteFile(LPCWSTR path) {
  std::string host = PathForCall(path);
  if (host.empty()) return FALSE;
  struct stat info {};
  // The link itself is examined, so a link to a folder can be deleted like a file while a real
  // folder is refused.
  if (lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(host.c_str()) != 0) {
    SetLastError(platform::ErrorFromErrno(errno, host));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) { return DeleteFile(path); }

namespace {

// Copies the bytes of an open file to another; false with the last error set.
bool CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      SetLastError(ERROR_READ_FAULT);
      return false;
    }
    if (got == 0) return true;
    ssize_t done = 0;
    // A write may take only part of the block. If 65536 bytes were read and 40000 accepted, the
    // next round writes the remaining 25536 from where it stopped.
    while (done < got) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        SetLastError(put < 0 && errno != ENOSPC ? ERROR_WRITE_FAULT : ERROR_DISK_FULL);
        return false;
      }
      done += put;
    }
  }
}

// Works on host paths, for both CopyFile and moves between file systems. The target gets the
// source's access and write times; its permissions come from the creation mode, not from the
// source.
bool CopyHostFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    SetLastError(platform::ErrorFromErrno(errno, from));
    return false;
  }
  struct stat source_info {};
  fstat(source, &source_info);
  if (S_ISDIR(source_info.st_mode)) {
    close(source);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  struct stat target_info {};
  // Device and inode show whether both paths lead to one file, even through a link. This must come
  // before the target is opened, since O_TRUNC would empty the source.
  if (stat(to.c_str(), &target_info) == 0 && target_info.st_dev == source_info.st_dev &&
      target_info.st_ino == source_info.st_ino) {
    close(source);
    SetLastError(fail_if_exists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (fail_if_exists ? O_EXCL : 0);
  int target = open(to.c_str(), flags, 0644);
  if (target < 0) {
    // The error is worked out before the source is closed, because close may change errno.
    DWORD error = errno == EEXIST ? ERROR_FILE_EXISTS : platform::ErrorFromErrno(errno, to);
    close(source);
    SetLastError(error);
    return false;
  }
  bool copied = CopyBytes(source, target);
  if (copied) {
    // Set after the last write, since each write would move the modification time again.
    timespec times[2] = {source_info.st_atim, source_info.st_mtim};
    futimens(target, times);
  }
  close(source);
  // Some file systems report a failed write only on close, so the copy counts as done only when
  // this succeeds. An error already set by CopyBytes is kept.
  if (close(target) != 0 && copied) {
    SetLastError(ERROR_WRITE_FAULT);
    copied = false;
  }
  return copied;
}

}  // namespace

BOOL MoveFile(LPCWSTR existing, LPCWSTR new_name) {
  std::string from = PathForCall(existing);
  if (from.empty()) return FALSE;
  std::string to = PathForCall(new_name);
  if (to.empty()) return FALSE;
  struct stat info {};
  // Checking the source first ties its errors to the source path; failures of the rename below are
  // then reported against the new name.
  if (lstat(from.c_str(), &info) != 0) {
    SetLastError(platform::ErrorFromErrno(errno, from));
    return FALSE;
  }
  // RENAME_NOREPLACE makes the check for an existing target and the rename a single step, so no
  // other process can create the target in between.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  int error = errno;
  // A rename cannot cross file systems. Regular files are copied instead, still refusing an
  // existing target; folders and links fail with the mapped error.
  if (error == EXDEV && S_ISREG(info.st_mode)) {
    // Another file system: copy, then remove the source.
    if (!CopyHostFile(from, to, true)) return FALSE;
    unlink(from.c_str());
    return TRUE;
  }
  SetLastError(error == EEXIST ? ERROR_ALREADY_EXISTS : platform::ErrorFromErrno(error, to));
  return FALSE;
}

BOOL MoveFileW(LPCWSTR existing, LPCWSTR new_name) { return MoveFile(existing, new_name); }

BOOL CopyFile(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists) {
  std::string from = PathForCall(existing);
  if (from.empty()) return FALSE;
  std::string to = PathForCall(new_name);
  if (to.empty()) return FALSE;
  return CopyHostFile(from, to, fail_if_exists != FALSE) ? TRUE : FALSE;
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists) {
  return CopyFile(existing, new_name, fail_if_exists);
}

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  if (path == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  std::string narrow_mode;
  // Reading stops at a comma, so "r, ccs=UTF-8" opens with plain "r". Spaces are skipped, and a
  // non-ASCII character or more than eight characters gives EINVAL.
  for (const WCHAR* c = mode; *c != 0 && *c != u','; ++c) {
    if (*c == u' ') continue;
    if (*c > 0x7F || narrow_mode.size() >= 8) {
      errno = EINVAL;
      return nullptr;
    }
    narrow_mode.push_back(static_cast<char>(*c));
  }
  // The C library style calls report through errno, so this one uses HostPath directly and leaves
  // the last error alone.
  std::string host = platform::HostPath(path);
  if (host.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return fopen(host.c_str(), narrow_mode.c_str());
}

int _wremove(const WCHAR* path) {
  std::string host = platform::HostPath(path);
  if (host.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Unlike DeleteFile, remove also deletes an empty folder.
  return remove(host.c_str());
}

int _wrename(const WCHAR* old_name, const WCHAR* new_name) {
  std::string from = platform::HostPath(old_name);
  std::string to = platform::HostPath(new_name);
  // HostPath returns empty for null as well, so null names end here with ENOENT.
  if (from.empty() || to.empty()) {
    errno = ENOENT;
    return -1;
  }
  // As on the handset, an existing new name is not replaced.
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}
