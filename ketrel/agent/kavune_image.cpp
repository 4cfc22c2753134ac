// The picture transfer of the messaging extension: sending a file with its
// header, receiving one with the skip rule, and fetching a peer's picture.
#include "ketrel/agent/kavune_image.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ketrel/support/convert.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/util.h"
#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/net/socket_control.h"

namespace kavune {

namespace {

constexpr DWORD kTicksPerSecond = 10000000;
constexpr DWORD kReceiveTimeoutMs = CIPv6Util::kReceiveTimeoutMs;
constexpr DWORD kSameTimeSeconds = 11;

// The last path element of a handset or host path.
const WCHAR* BaseName(const WCHAR* path) {
  const WCHAR* base = path;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/') base = p + 1;
  }
  return base;
}

bool SendAll(SOCKET socket, const char* bytes, int length) {
  int sent = 0;
  while (sent < length) {
    int n = send(socket, bytes + sent, length - sent, 0);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

enum class LineResult { kLine, kEnded, kTooLong };

// Reads one header line byte by byte up to LF (not kept): kEnded when the
// connection ends first, kTooLong when the line grows past kMaxHeaderLine
// bytes; `count` adds every byte read.
LineResult ReadLine(SOCKET socket, std::string& line, int& count) {
  line.clear();
  for (;;) {
    char c = 0;
    int n = recv(socket, &c, 1, 0);
    if (n < 1) return LineResult::kEnded;
    ++count;
    if (c == '\n') return LineResult::kLine;
    if (static_cast<int>(line.size()) >= kMaxHeaderLine) return LineResult::kTooLong;
    line.push_back(c);
  }
}

// "%ld %u %u": size and the two time words, nothing else but blanks around.
bool ParseSizeLine(const std::string& line, long& size, FILETIME& time) {
  const char* p = line.c_str();
  char* end = nullptr;
  long parsed_size = strtol(p, &end, 10);
  if (end == p) return false;
  p = end;
  unsigned long words[2] = {0, 0};
  for (unsigned long& word : words) {
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    word = strtoul(p, &end, 10);
    if (word > 0xFFFFFFFFUL) return false;
    p = end;
  }
  while (*p == ' ' || *p == '\r') ++p;
  if (*p != 0) return false;
  size = parsed_size;
  time.dwLowDateTime = static_cast<DWORD>(words[0]);
  time.dwHighDateTime = static_cast<DWORD>(words[1]);
  return true;
}

bool EqualsIgnoringCase(const WCHAR* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    WCHAR c = a[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    if (c != static_cast<WCHAR>(b[i])) return false;
  }
  return true;
}

// Sets the last-write time of a handset path.
bool SetLastWriteTime(const WCHAR* path, const FILETIME& time) {
  int64_t ms = platform::MillisecondsFromFileTime(time);
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(ms / 1000);
  times[1].tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  if (ms < 0) return false;
  return utimensat(AT_FDCWD, platform::HostPath(path).c_str(), times, 0) == 0;
}

}  // namespace

bool IsSameFileTime(const FILETIME& a, const FILETIME& b) {
  if (a.dwHighDateTime != b.dwHighDateTime) return false;
  DWORD seconds_a = a.dwLowDateTime / kTicksPerSecond;
  DWORD seconds_b = b.dwLowDateTime / kTicksPerSecond;
  DWORD difference = seconds_a > seconds_b ? seconds_a - seconds_b : seconds_b - seconds_a;
  return difference < kSameTimeSeconds;
}

bool IsSafeFileName(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  size_t length = 0;
  for (const WCHAR* p = name; *p != 0; ++p, ++length) {
    if (length >= static_cast<size_t>(kMaxHeaderLine)) return false;
    WCHAR c = *p;
    if (c < 0x20 || c == 0x7F) return false;
    if (c == u'\\' || c == u'/' || c == u':') return false;
    if (c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') return false;
  }
  // Names made only of dots ("." and "..") name folders.
  bool only_dots = true;
  for (const WCHAR* p = name; *p != 0; ++p) {
    if (*p != u'.') only_dots = false;
  }
  if (only_dots) return false;
  // Device names stay devices whatever extension follows them.
  size_t stem = 0;
  while (name[stem] != 0 && name[stem] != u'.') ++stem;
  while (stem > 0 && name[stem - 1] == u' ') --stem;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kDevices) {
    if (stem == 3 && EqualsIgnoringCase(name, device, 3)) return false;
  }
  if (stem == 4 && (EqualsIgnoringCase(name, "COM", 3) || EqualsIgnoringCase(name, "LPT", 3)) &&
      name[3] >= u'1' && name[3] <= u'9') {
    return false;
  }
  return true;
}

int SendImageFile(SOCKET socket, const WCHAR* path) {
  if (path == nullptr) return -1;
  long size = CUtil::FileSize(path);
  if (size <= 0) return -1;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  FILETIME written{0, 0};
  GetFileTime(file, nullptr, nullptr, &written);
  CW2A name(BaseName(path));
  if (static_cast<char*>(name) == nullptr) {
    CloseHandle(file);
    return -1;
  }
  char header[kMaxHeaderLine + 64];
  int header_length = snprintf(header, sizeof(header), "%s\n%ld %u %u\n",
                               static_cast<char*>(name), size, written.dwLowDateTime,
                               written.dwHighDateTime);
  if (header_length <= 0 || header_length >= static_cast<int>(sizeof(header))) {
    CloseHandle(file);
    return -1;
  }
  int total = 0;
  if (SendAll(socket, header, header_length)) {
    total = header_length;
    char chunk[kImageChunk];
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, chunk, sizeof(chunk), &read, nullptr) || read == 0) break;
      if (!SendAll(socket, chunk, static_cast<int>(read))) break;
      total += static_cast<int>(read);
    }
  }
  CloseHandle(file);
  return total;
}

int RecvImageFile(SOCKET socket, long local_size, const FILETIME& local_time,
                  ReceivedImage& out) {
  out = ReceivedImage();
  int count = 0;
  std::string line;
  LineResult first = ReadLine(socket, line, count);
  if (first == LineResult::kTooLong) {
    out.refused = true;
    return count;
  }
  if (first != LineResult::kLine || line.empty()) return 0;
  CA2W wide(line.c_str());
  if (static_cast<WCHAR*>(wide) != nullptr) out.name = static_cast<WCHAR*>(wide);
  if (!IsSafeFileName(out.name.GetString())) {
    out.refused = true;
    return count;
  }
  LineResult second = ReadLine(socket, line, count);
  if (second == LineResult::kTooLong) {
    out.refused = true;
    return count;
  }
  if (second != LineResult::kLine) return count;
  if (line.empty() || !ParseSizeLine(line, out.size, out.time)) {
    out.size = -1;
    return count;
  }
  if (out.size < 0) return count;
  if (out.size > kMaxImageBytes) {
    out.refused = true;
    return count;
  }
  if (out.size == local_size && IsSameFileTime(out.time, local_time)) {
    out.skipped = true;
    return count;
  }
  out.data.resize(static_cast<size_t>(out.size));
  size_t filled = 0;
  while (filled < out.data.size()) {
    size_t want = out.data.size() - filled;
    if (want > static_cast<size_t>(kImageChunk)) want = kImageChunk;
    int n = recv(socket, out.data.data() + filled, static_cast<int>(want), 0);
    if (n < 1) break;
    filled += static_cast<size_t>(n);
  }
  out.data.resize(filled);
  out.complete = filled == static_cast<size_t>(out.size);
  return count + static_cast<int>(filled);
}

int FetchPeerImage(const WCHAR* host, int port, const CString& request, const WCHAR* local_path,
                   int& size, uint32_t source_address) {
  if (host == nullptr || local_path == nullptr) return kFetchNoConnection;
  SOCKET socket = ketrel::ConnectedSocket(true, source_address, 0, host, port);
  if (socket == INVALID_SOCKET) return kFetchNoConnection;
  // A peer that stops sending ends the transfer instead of holding the caller.
  platform::SetSocketTimeout(socket, SO_RCVTIMEO, kReceiveTimeoutMs);
  platform::SetSocketTimeout(socket, SO_SNDTIMEO, kReceiveTimeoutMs);
  CString text(request);
  if (CIPv6Util::SendTextAll(socket, text, true) < 0) {
    closesocket(socket);
    return kFetchNoConnection;
  }
  shutdown(socket, SD_SEND);
  long local_size = CUtil::FileSize(local_path);
  FILETIME local_time = CUtil::FileMTime(local_path);
  ReceivedImage image;
  RecvImageFile(socket, local_size, local_time, image);
  closesocket(socket);

  if (image.refused) return kFetchRefused;
  if (image.size >= 0) size = static_cast<int>(image.size);
  if (image.size < 1) return kFetchDone;
  if (image.skipped) return kFetchSkipped;
  if (!image.complete) return kFetchRefused;

  HANDLE file = CreateFileW(local_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kFetchCannotCreate;
  DWORD written = 0;
  bool ok = WriteFile(file, image.data.data(), static_cast<DWORD>(image.data.size()), &written,
                      nullptr) != FALSE;
  CloseHandle(file);
  if (!ok) return kFetchCannotCreate;
  SetLastWriteTime(local_path, image.time);
  return kFetchDone;
}

}  // namespace kavune
