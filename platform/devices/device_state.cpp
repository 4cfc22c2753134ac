// State files of the simulated devices: one small file each, locked with flock for
// every read and update.
#include "platform/devices/device_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/device_root.h"

namespace platform::devices {
namespace {

// File names come from device names: letters and digits stay, the rest become '_'.
std::string FileName(const std::u16string& name) {
  // Upper-casing makes u"RCD1:" and u"rcd1:" share one file name, "RCD1_". Names that differ only
  // in case or punctuation therefore share markers and a log.
  std::string file;
  for (char16_t c : name) {
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    char ascii = plain ? static_cast<char>(c) : '_';
    if (ascii >= 'a' && ascii <= 'z') ascii = static_cast<char>(ascii - 'a' + 'A');
    file.push_back(ascii);
  }
  return file;
}

// Reads up to bytes.size() bytes from the start of fd; the rest stays 0.
void ReadAll(int fd, std::vector<uint8_t>& bytes) {
  // pread may return fewer bytes than asked, so the loop goes on from done. A return of 0 is the
  // end of the file and leaves the zeros the caller filled in, which is how a short file reads as
  // 0.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
}

// Writes all size bytes at offset, going on after a short write and retrying one broken off by a
// signal. A return of 0 counts as failure, since the loop would otherwise never end.
bool WriteAll(int fd, const uint8_t* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// An open file descriptor closed on scope exit (its flock goes with it).
class LockedFile {
 public:
  // A failed open leaves fd() at -1 and takes no lock, so callers test fd() before any use. flock
  // blocks until the lock is granted, and a signal only makes it wait again. The mode 0644 matters
  // only when flags include O_CREAT.
  LockedFile(const std::string& path, int flags, int lock) {
    fd_ = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      while (flock(fd_, lock) != 0 && errno == EINTR) {
      }
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice and drop the lock while the other object still
  // relied on it.
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace

std::string DeviceStateFolder() {
  std::string folder = DeviceRoot() + "/devices";
  // The result is ignored because the folder normally exists already. If it cannot be made, the
  // later open of a file in it fails and the caller sees that.
  mkdir(folder.c_str(), 0755);
  return folder;
}

std::vector<uint8_t> ReadState(const std::string& name, size_t size) {
  std::vector<uint8_t> bytes(size, 0);
  // O_RDONLY without O_CREAT means that reading creates no state file. A missing one gives all
  // zeros, so 0 has to be a sensible default for every field kept this way.
  LockedFile file(DeviceStateFolder() + "/" + name, O_RDONLY, LOCK_SH);
  if (file.fd() >= 0) ReadAll(file.fd(), bytes);
  return bytes;
}

bool UpdateState(const std::string& name, size_t size,
                 const std::function<void(std::vector<uint8_t>& bytes)>& change) {
  // flock belongs to each open of the file, so threads of one process exclude each other as
  // processes do. For the same reason `change` must not call ReadState or UpdateState on this
  // name: the inner call would wait for ever on the lock held here.
  LockedFile file(DeviceStateFolder() + "/" + name, O_RDWR | O_CREAT, LOCK_EX);
  if (file.fd() < 0) return false;
  std::vector<uint8_t> bytes(size, 0);
  ReadAll(file.fd(), bytes);
  change(bytes);
  // The whole block goes back even when `change` edits nothing, so a file shorter than size grows
  // to size.
  return WriteAll(file.fd(), bytes.data(), bytes.size(), 0);
}

// The lowest byte comes first: 54 00 01 01 reads as 0x01010054. A field that would run past the
// end reads as 0.
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Stores value >> 0, 8, 16 and 24 in turn, the reverse of GetU32. A field that does not fit is
// dropped whole, never cut.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  if (offset + 4 > bytes.size()) return;
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  if (offset + 2 > bytes.size()) return;
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The ".absent" marker is looked at first and wins if both exist. With neither, the caller's
// default decides, so two callers may differ about a device nobody has set.
bool IsDevicePresent(const std::u16string& name, bool by_default) {
  std::string base = DeviceStateFolder() + "/" + FileName(name);
  struct stat info {};
  if (stat((base + ".absent").c_str(), &info) == 0) return false;
  if (stat((base + ".fitted").c_str(), &info) == 0) return true;
  return by_default;
}

void SetDevicePresent(const std::u16string& name, bool present) {
  std::string base = DeviceStateFolder() + "/" + FileName(name);
  // The opposite marker has to go: a leftover ".absent" would still win after the device was
  // fitted. The markers are empty files, as only their existence counts.
  unlink((base + (present ? ".absent" : ".fitted")).c_str());
  int fd = open((base + (present ? ".fitted" : ".absent")).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                0644);
  if (fd >= 0) close(fd);
}

void LogControl(const std::u16string& name, DWORD code, DWORD input) {
  LockedFile file(DeviceStateFolder() + "/" + FileName(name) + ".log", O_RDWR | O_CREAT, LOCK_EX);
  if (file.fd() < 0) return;
  struct stat info {};
  if (fstat(file.fd(), &info) != 0) return;
  // Rounds down to whole 8-byte records, so a torn tail is overwritten: with 20 bytes in the file,
  // the next record goes to offset 16.
  off_t end = info.st_size - info.st_size % 8;
  // 4096 records of 8 bytes make 32768 bytes. At that size the file is emptied and the new record
  // becomes the first.
  if (end >= static_cast<off_t>(kMaxLoggedControls * 8)) {
    if (ftruncate(file.fd(), 0) != 0) return;
    end = 0;
  }
  std::vector<uint8_t> record(8, 0);
  PutU32(record, 0, code);
  PutU32(record, 4, input);
  WriteAll(file.fd(), record.data(), record.size(), end);
}

std::vector<ControlRecord> ControlLog(const std::u16string& name) {
  std::vector<ControlRecord> log;
  LockedFile file(DeviceStateFolder() + "/" + FileName(name) + ".log", O_RDONLY, LOCK_SH);
  if (file.fd() < 0) return log;
  struct stat info {};
  if (fstat(file.fd(), &info) != 0) return log;
  // A partial record at the end is left out: 20 bytes give 2 records. The size is taken under the
  // shared lock, so LogControl cannot change the file between here and the read.
  size_t count = static_cast<size_t>(info.st_size) / 8;
  if (count > kMaxLoggedControls) count = kMaxLoggedControls;
  std::vector<uint8_t> bytes(count * 8, 0);
  ReadAll(file.fd(), bytes);
  for (size_t i = 0; i < count; ++i) {
    log.push_back(ControlRecord{GetU32(bytes, i * 8), GetU32(bytes, i * 8 + 4)});
  }
  return log;
}

void ClearControlLog(const std::u16string& name) {
  // Removing the file is enough, since ControlLog reads a missing log as empty and LogControl
  // creates it again.
  unlink((DeviceStateFolder() + "/" + FileName(name) + ".log").c_str());
}

}  // namespace platform::devices
