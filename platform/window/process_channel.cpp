// Windows of other processes: a directory of top-level windows in the run folder
// of the device root (one file per window), one Unix-domain socket per process that
// owns top-level windows, registered window messages shared through a locked file,
// and FindWindow over this process and the directory.
//
// Frame (little-endian), one per connection:
//   0 u32 magic "PWM1"   4 u8 kind (1 post, 2 send)   5 u32 target window
//   9 u32 message        13 u64 wparam                21 u64 lparam
//   29 u8 copy-data flag 30 u64 copy-data number      38 u32 byte count, then bytes
// A send is answered with the u64 result.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/window/process_frame.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace {

// Carries window messages between processes and keeps the shared records they need to find each
// other. Publishing a top-level window first starts this process's listener, then writes the
// window's directory entry, so a handle found there leads to a socket named after the owner's pid.
// An outgoing message goes from lookup through Deliver, which makes a connection for one frame;
// the owner's listener thread decodes it and hands it to the local window functions. That thread
// shares the window registry and the set of local-only messages with the other threads, each under
// its own mutex.
constexpr uint32_t kBroadcastId = 0xFFFF;

std::mutex g_local_only_mutex;
// Allocated once and never freed, so the listener thread can still consult it while statics are
// being destroyed at exit.
std::set<UINT>& LocalOnlyMessages() {  // guarded by g_local_only_mutex
  static auto* messages = new std::set<UINT>();
  return *messages;
}

bool IsLocalOnly(UINT message) {
  std::lock_guard<std::mutex> lock(g_local_only_mutex);
  return LocalOnlyMessages().count(message) != 0;
}

std::string RunFolder() { return DeviceRoot() + "/run"; }
std::string DirectoryFolder() { return RunFolder() + "/windows"; }
std::string SocketPath(const std::string& run, int pid) {
  return run + "/win-" + std::to_string(pid) + ".sock";
}
// Handles become eight lowercase digits with leading zeros, so 0x40000001 is "40000001".
// ListRemoteWindows relies on this fixed length to tell entries from other names in the folder.
std::string EntryName(HWND hwnd) {
  char name[16];
  std::snprintf(name, sizeof(name), "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  return name;
}

// Each UTF-16 unit becomes four digits, highest first: 'A' (0x0041) gives "0041". The result holds
// no spaces or line breaks, so any title or message name fits on one line of a text file.
std::string HexOf(std::u16string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char16_t unit : text) {
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
  }
  return out;
}

// Reverses HexOf. Uppercase digits and lengths that are not a multiple of four are refused, while
// an empty string is valid and gives empty text. After a bad digit, out may already hold the units
// before it, so use it only when the result is true.
bool FromHex(std::string_view hex, std::u16string* out) {
  if (hex.size() % 4 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 4) {
    char16_t unit = 0;
    for (size_t j = 0; j < 4; ++j) {
      char ch = hex[i + j];
      int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
      if (digit < 0) return false;
      unit = static_cast<char16_t>((unit << 4) | digit);
    }
    out->push_back(unit);
  }
  return true;
}

// Lowest byte first on any host: 0x0102 is stored as 02 01 followed by six zero bytes. Get64 reads
// the same layout back.
void Put64(BYTE* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}
uint64_t Get64(const BYTE* at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

bool WriteAll(int fd, const BYTE* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE could
    // end the process. A send may also take only part of the data, hence the loop.
    ssize_t done = send(fd, data, size, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

bool ReadAll(int fd, BYTE* data, size_t size) {
  while (size > 0) {
    ssize_t done = recv(fd, data, size, 0);
    if (done < 0 && errno == EINTR) continue;
    // Zero means the peer closed before all the bytes came, and a negative value includes an
    // expired receive timeout. Both fail the whole read, so a caller never works on a partial
    // frame.
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// The limit applies to each blocking socket call, not to the exchange as a whole. 2500 ms becomes
// 2 s plus 500000 µs; 0 ms gives a zero timeval, which means no limit.
void SetTimeouts(int fd, UINT timeout_ms) {
  timeval limit{static_cast<time_t>(timeout_ms / 1000), static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

// Signal 0 only tests for existence, and EPERM means the process exists but belongs to another
// user. The pid > 0 test matters because kill treats zero and negative values as process groups.
bool ProcessAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The process's listening socket and the thread that serves it. Owned by a static
// that stops it (shutdown wakes the accept) and joins it at exit.
class Listener {
 public:
  ~Listener() { Stop(); }

  // Listens in the current device root's run folder; restarts when the root changed.
  void EnsureStarted() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string run = RunFolder();
    // A joinable thread means a running listener, and run_ is set only after a successful start. A
    // failed attempt therefore leaves nothing behind and is tried again at the next publish.
    if (thread_.joinable() && run == run_) return;
    StopLocked();
    std::string path = SocketPath(run, getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path that exactly fills it is refused
    // rather than cut short.
    if (path.size() >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // A socket file left by an earlier process with the same pid would make bind fail with
    // EADDRINUSE.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
      close(fd);
      return;
    }
    chmod(path.c_str(), 0600);
    fd_ = fd;
    run_ = run;
    path_ = path;
    // The descriptor is captured by value, so the thread never reads fd_ and needs no lock.
    thread_ = std::thread([fd] { Serve(fd); });
  }

  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    StopLocked();
  }

 private:
  void StopLocked() {
    if (!thread_.joinable()) return;
    // The order matters: shutdown makes accept4 fail and ends the loop, join waits for a
    // connection still being handled, and only then is the descriptor closed. Closing it earlier
    // could let its number be reused while the thread still accepts on it.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
  }

  // Connections are handled one after another on this thread, so a slow handler delays those
  // waiting in the backlog. The timeouts keep a silent peer from holding a single read or write
  // for more than five seconds.
  static void Serve(int listen_fd) {
    for (;;) {
      int connection = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // shut down
      }
      SetTimeouts(connection, 5000);
      HandleConnection(connection);
      close(connection);
    }
  }

  // A window thread that never answers (busy, or gone at exit) holds the listener at
  // most this long, so stopping it never hangs.
  static LRESULT SendWithLimit(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, message, wparam, lparam, SMTO_NORMAL, 5000, &result);
    return static_cast<LRESULT>(result);
  }

  static void HandleConnection(int fd) {
    ucred peer{};
    socklen_t peer_size = sizeof(peer);
    // The kernel recorded these credentials when the peer connected. A process of another user is
    // dropped before its frame is read, and gets no answer even to a send.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != getuid()) return;
    BYTE header[kFrameHeaderSize];
    uint32_t size = 0;
    if (!ReadAll(fd, header, kFrameHeaderSize)) return;
    std::optional<Frame> frame = DecodeFrameHeader(header, kFrameHeaderSize, &size);
    if (!frame) return;
    std::vector<BYTE> bytes(size);
    if (size > 0 && !ReadAll(fd, bytes.data(), size)) return;
    BYTE kind = frame->kind;
    uint32_t target = frame->target;
    UINT message = frame->message;
    auto wparam = static_cast<WPARAM>(frame->wparam);
    auto lparam = static_cast<LPARAM>(frame->lparam);
    bool copy_data = frame->copy_data;
    auto number = static_cast<ULONG_PTR>(frame->copy_number);
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(target));
    LRESULT result = 0;
    // Only this process's windows are served: nothing is passed on to a third.
    bool local = target == kBroadcastId || FindWindowData(hwnd) != nullptr;
    if (!local || (copy_data && message != WM_COPYDATA) || IsLocalOnly(message)) {
      // Dropped; a sender still gets its answer (0).
    } else if (copy_data) {
      // An address from the sender would mean nothing here, so lparam is rebuilt to point at a
      // local record over the received bytes. An empty payload gives a null data pointer with a
      // count of 0.
      COPYDATASTRUCT record{number, size, size > 0 ? bytes.data() : nullptr};
      lparam = reinterpret_cast<LPARAM>(&record);
      if (target == kBroadcastId) return;
      // The bytes live only while the handler runs, so a copy-data message is always
      // delivered as a send here, also when the other side posted it.
      result = SendWithLimit(hwnd, message, wparam, lparam);
    } else if (target == kBroadcastId) {
      std::vector<HWND> windows;
      {
        // The list is copied so that the registry lock is not held while messages are posted.
        std::lock_guard<std::mutex> lock(Windows().mutex);
        windows = Windows().top_level;
      }
      for (HWND each : windows) PostMessageW(each, message, wparam, lparam);
    } else if (FindWindowData(hwnd) != nullptr) {
      if (kind == kFramePost) {
        PostMessageW(hwnd, message, wparam, lparam);
      } else {
        result = SendWithLimit(hwnd, message, wparam, lparam);
      }
    }
    // Posts get no answer, and Deliver does not wait for one. Both sides must agree on this, or a
    // sender would wait until its timeout.
    if (kind == kFrameSend) {
      BYTE answer[8];
      Put64(answer, static_cast<uint64_t>(result));
      WriteAll(fd, answer, sizeof(answer));
    }
  }

  // Guards starting and stopping. The fields below describe a live listener only while thread_ is
  // joinable.
  std::mutex mutex_;
  std::thread thread_;
  int fd_ = -1;
  std::string run_;
  std::string path_;
};

Listener& TheListener() {
  static Listener listener;
  return listener;
}

// An entry has three lines: pid and thread number, class name in hex, title in hex. The buffer is
// ample, since 256 units take 1024 digits. Missing later lines count as empty names, but a first
// line without both numbers fails the read.
bool ReadEntry(const std::string& path, HWND hwnd, RemoteWindow* out) {
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return false;
  char line[4096];
  std::string lines[3];
  for (std::string& each : lines) {
    if (std::fgets(line, sizeof(line), file) == nullptr) break;
    each = line;
    while (!each.empty() && (each.back() == '\n' || each.back() == '\r')) each.pop_back();
  }
  std::fclose(file);
  int pid = 0;
  unsigned thread = 0;
  if (std::sscanf(lines[0].c_str(), "%d %u", &pid, &thread) != 2) return false;
  out->hwnd = hwnd;
  out->pid = pid;
  out->thread_id = thread;
  return FromHex(lines[1], &out->class_name) && FromHex(lines[2], &out->title);
}

// Gives only windows of other live processes; this process's own entries count as not found.
std::optional<RemoteWindow> LookupEntry(HWND hwnd) {
  RemoteWindow entry;
  std::string path = DirectoryFolder() + "/" + EntryName(hwnd);
  if (!ReadEntry(path, hwnd, &entry)) return std::nullopt;
  if (entry.pid == getpid()) return std::nullopt;
  if (!ProcessAlive(entry.pid)) {
    // A process that ended without unpublishing leaves its entries behind, and they are removed
    // here, when someone next looks them up.
    unlink(path.c_str());
    return std::nullopt;
  }
  return entry;
}

// Returns a connected descriptor that the caller must close, or -1.
int Connect(int pid, UINT timeout_ms) {
  std::string path = SocketPath(RunFolder(), pid);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Set before connect so that the send limit also covers waiting for room in the listener's
  // backlog.
  SetTimeouts(fd, timeout_ms);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// For a post, true means the frame was written, not that a window received it. For a send, true
// means an answer arrived, which is also 0 when the receiver dropped the message. On failure
// *result is left untouched.
bool Deliver(int pid, BYTE kind, uint32_t target, UINT message, WPARAM wparam, LPARAM lparam,
             UINT timeout_ms, LRESULT* result) {
  Frame frame;
  frame.kind = kind;
  frame.target = target;
  frame.message = message;
  frame.wparam = static_cast<uint64_t>(wparam);
  // Here lparam is a pointer into this process's memory, so the record's contents travel in the
  // frame instead. Other messages pass lparam as a plain number. A null data pointer is accepted
  // only with a count of 0.
  if (message == WM_COPYDATA) {
    auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (record == nullptr || record->cbData > kMaxCopyDataBytes ||
        (record->cbData > 0 && record->lpData == nullptr)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    frame.copy_data = true;
    frame.copy_number = static_cast<uint64_t>(record->dwData);
    const auto* bytes = static_cast<const BYTE*>(record->lpData);
    if (record->cbData > 0) frame.bytes.assign(bytes, bytes + record->cbData);
  } else {
    frame.lparam = static_cast<uint64_t>(lparam);
  }
  std::vector<BYTE> encoded = EncodeFrame(frame);
  int fd = Connect(pid, timeout_ms);
  if (fd < 0) return false;
  bool done = WriteAll(fd, encoded.data(), encoded.size());
  if (done && kind == kFrameSend) {
    BYTE answer[8];
    done = ReadAll(fd, answer, sizeof(answer));
    if (done && result != nullptr) *result = static_cast<LRESULT>(Get64(answer));
    if (!done) SetLastError(ERROR_TIMEOUT);
  }
  close(fd);
  return done;
}

}  // namespace

void PublishTopLevel(HWND hwnd) {
  std::shared_ptr<WindowData> data = FindWindowData(hwnd);
  if (data == nullptr) return;
  std::string content;
  {
    // Style, names and thread are read together under the registry lock, which is released before
    // any file work begins.
    std::lock_guard<std::mutex> lock(Windows().mutex);
    if ((data->style & WS_CHILD) != 0) return;
    // Titles and class names are kept to 256 units in the directory.
    content = std::to_string(getpid()) + " " + std::to_string(data->thread_id) + "\n" +
              HexOf(std::u16string_view(data->class_name).substr(0, 256)) + "\n" +
              HexOf(std::u16string_view(data->title).substr(0, 256)) + "\n";
  }
  // Must come before the entry appears, or another process could find the window and have no
  // socket to connect to.
  TheListener().EnsureStarted();
  std::string folder = DirectoryFolder();
  // The result is ignored because the folder usually exists already; if it could not be made,
  // opening the temporary file fails next.
  mkdir(folder.c_str(), 0700);
  std::string path = folder + "/" + EntryName(hwnd);
  std::string temporary = path + ".tmp" + std::to_string(getpid());
  FILE* file = std::fopen(temporary.c_str(), "we");
  if (file == nullptr) return;
  bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // fclose flushes buffered data and can be the step that fails, so it stands first in the
  // expression and runs even after a short write.
  written = std::fclose(file) == 0 && written;
  // Rename replaces the entry in one step, so a reader sees either the old or the new content and
  // never half of it. The temporary name is longer than eight characters, which keeps it out of
  // listings.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

void UnpublishTopLevel(HWND hwnd) {
  std::string path = DirectoryFolder() + "/" + EntryName(hwnd);
  unlink(path.c_str());
}

std::vector<RemoteWindow> ListRemoteWindows() {
  std::vector<RemoteWindow> found;
  std::string folder = DirectoryFolder();
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return found;
  std::vector<std::string> names;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    // Skips "." and "..", as well as temporary files. Names are collected first because
    // LookupEntry may delete entries, which should not happen during the directory scan.
    if (name.size() == 8) names.push_back(name);
  }
  closedir(directory);
  // With fixed-width lowercase hex, text order is ascending handle order, so repeated searches
  // meet the windows in the same sequence.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    uint32_t id = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 16));
    if (auto entry = LookupEntry(reinterpret_cast<HWND>(static_cast<uintptr_t>(id)))) found.push_back(*entry);
  }
  return found;
}

std::optional<RemoteWindow> FindRemoteWindow(HWND hwnd) {
  auto id = reinterpret_cast<uintptr_t>(hwnd);
  // Handles outside this range are rejected without touching the disk. The upper bound also
  // matters because EntryName keeps only 32 bits: 0x140000001 would otherwise name the entry of
  // 0x40000001.
  if (id < 0x40000000u || id > 0xFFFFFFFFu) return std::nullopt;
  return LookupEntry(hwnd);
}

// Also reaches windows that have no directory entry, such as child windows, which PublishTopLevel
// skips. In that case the owner comes from WindowBlockOwner, and only hwnd and pid are filled in,
// so don't rely on the thread or names of the result.
std::optional<RemoteWindow> FindMessageTarget(HWND hwnd) {
  if (auto top_level = FindRemoteWindow(hwnd)) return top_level;
  auto id = reinterpret_cast<uintptr_t>(hwnd);
  if (id < 0x40000000u || id > 0xFFFFFFFFu) return std::nullopt;
  const int pid = WindowBlockOwner(hwnd);
  if (pid == 0 || pid == getpid() || !ProcessAlive(pid)) return std::nullopt;
  RemoteWindow target;
  target.hwnd = hwnd;
  target.pid = pid;
  return target;
}

bool RemotePost(const RemoteWindow& target, UINT message, WPARAM wparam, LPARAM lparam) {
  return Deliver(target.pid, kFramePost, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.hwnd)),
                 message, wparam, lparam, 5000, nullptr);
}

// The limit applies to each socket step on this side. The receiving listener uses its own
// five-second limit for the window's handler, whatever is passed here.
bool RemoteSend(const RemoteWindow& target, UINT message, WPARAM wparam, LPARAM lparam,
                UINT timeout_ms, LRESULT* result) {
  return Deliver(target.pid, kFrameSend, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.hwnd)),
                 message, wparam, lparam, timeout_ms, result);
}

void RemoteBroadcast(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) return;
  // One frame per process is enough, since the receiver posts it to each of its top-level windows:
  // three windows of one pid must not cause three broadcasts. This process is not among them,
  // because LookupEntry leaves out its own entries.
  std::set<int> processes;
  for (const RemoteWindow& window : ListRemoteWindows()) processes.insert(window.pid);
  for (int pid : processes) Deliver(pid, kFramePost, kBroadcastId, message, wparam, lparam, 2000, nullptr);
}

}  // namespace platform::window

UINT RegisterWindowMessageW(LPCWSTR name) {
  using namespace platform::window;
  if (name == nullptr || name[0] == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Names are compared in lowercase, so spellings that differ only in case share one number. The
  // cache key includes the device root, as each root has its own file and numbering.
  std::u16string key = Lower(name);
  std::string root = platform::DeviceRoot();
  static std::mutex cache_mutex;
  static std::map<std::pair<std::string, std::u16string>, UINT>* cache =
      new std::map<std::pair<std::string, std::u16string>, UINT>;  // lives for the process
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto found = cache->find({root, key});
    if (found != cache->end()) return found->second;
  }
  std::string path = root + "/run/registered-messages";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  UINT id = 0;
  // The exclusive lock covers both the reading and the append. Without it two processes could
  // count the same lines and give one number to different names.
  if (flock(fd, LOCK_EX) == 0) {
    std::string content;
    char chunk[4096];
    ssize_t got;
    off_t offset = 0;
    while ((got = pread(fd, chunk, sizeof(chunk), offset)) > 0) {
      content.append(chunk, static_cast<size_t>(got));
      offset += got;
    }
    UINT count = 0;
    size_t start = 0;
    std::string wanted = HexOf(key);
    while (start < content.size()) {
      size_t end = content.find('\n', start);
      if (end == std::string::npos) break;  // an unfinished line is ignored
      std::string line = content.substr(start, end - start);
      start = end + 1;
      unsigned value = 0;
      char hex[1024];
      // Only lines with a number in the registered range count towards the next one; others are
      // passed over.
      if (std::sscanf(line.c_str(), "%x %1023s", &value, hex) == 2 && value >= 0xC000 && value <= 0xFFFF) {
        ++count;
        if (wanted == hex) id = value;
      }
    }
    // Numbers follow the count of valid lines: an empty file gives 0xC000, and two lines give
    // 0xC002. With 0x3FFF lines the last number, 0xFFFF, is handed out; after that new names get
    // 0.
    if (id == 0 && count < 0x4000) {
      id = 0xC000 + count;
      char line[32];
      std::snprintf(line, sizeof(line), "%04x ", id);
      std::string record = std::string(line) + wanted + "\n";
      if (write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) id = 0;
    }
    flock(fd, LOCK_UN);
  }
  close(fd);
  // Failures are not cached, so a later call tries the file again.
  if (id != 0) {
    std::lock_guard<std::mutex> lock(cache_mutex);
    (*cache)[{root, key}] = id;
  }
  return id;
}

// Windows of this process win over those of others. Class names are compared without case, titles
// exactly; a null title matches any window, while an empty one matches only windows without a
// title.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR title) {
  using namespace platform::window;
  std::u16string wanted_class = class_name != nullptr && !IS_INTRESOURCE(class_name) ? Lower(class_name) : u"";
  bool any_class = wanted_class.empty();
  {
    Registry& registry = Windows();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (HWND hwnd : registry.top_level) {
      auto found = registry.windows.find(hwnd);
      // A listed handle may have no registry record or be in the middle of destruction; neither is
      // returned.
      if (found == registry.windows.end() || found->second->destroying) continue;
      const WindowData& data = *found->second;
      if (!any_class && Lower(data.class_name) != wanted_class) continue;
      if (title != nullptr && data.title != title) continue;
      return hwnd;
    }
  }
  for (const RemoteWindow& window : ListRemoteWindows()) {
    if (!any_class && Lower(window.class_name) != wanted_class) continue;
    if (title != nullptr && window.title != title) continue;
    return window.hwnd;
  }
  return nullptr;
}

// Takes effect in the listener, which drops the message whether it arrives as a post, a send or a
// broadcast. Registering the same message twice changes nothing.
void RefuseFromOtherProcesses(UINT message) {
  std::lock_guard<std::mutex> lock(platform::window::g_local_only_mutex);
  platform::window::LocalOnlyMessages().insert(message);
}
