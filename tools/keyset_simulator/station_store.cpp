// The station file: its byte layout, a bounded read and a write by rename.
#include "tools/keyset_simulator/station_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <zlib.h>

#include "tools/keyset_simulator/station_config.h"

namespace keyset_sim {
namespace {

// Keeps a station's data in a file of fixed size that is taken whole or refused. Save lays out
// mark, station data, texts and checksum in memory, writes them to a temporary file and renames
// that into place. Load reads the file back and touches *kept after size, mark and checksum have
// all agreed. Both take their positions from the offsets below, so a change to one width moves
// everything behind it.
constexpr char kMark[8] = {'K', 'S', 'S', 'T', 'A', 'T', 'N', '1'};
constexpr size_t kDataAt = 8;
constexpr size_t kTextsAt = kDataAt + kStationDataBytes;
constexpr size_t kTextBytes = 16;
constexpr size_t kCheckAt = kTextsAt + 10 * kTextBytes;
constexpr size_t kFileBytes = kCheckAt + 4;
// 8 + 200 + 160 + 4 = 372; a changed field size fails the build here instead of silently changing
// the file format.
static_assert(kFileBytes == 372);

// The CRC-32 of IEEE 802.3 (zlib's).
uint32_t Crc32(const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal is
// retried, and a result of 0 counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

StationStore::StationStore(std::string folder, const std::string& station)
    : folder_(std::move(folder)), path_(folder_ + "/station-" + station + ".dat") {}

StationFileState StationStore::Load(KeptStation* kept) const {
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  // Only a missing file means a new station; one that exists but cannot be opened must not pass
  // for that.
  if (fd < 0) return errno == ENOENT ? StationFileState::kNone : StationFileState::kDamaged;
  // The spare byte exposes a file that is too long: it reads as 373 bytes and fails the size
  // check.
  uint8_t bytes[kFileBytes + 1];
  size_t size = 0;
  while (size < sizeof(bytes)) {
    const ssize_t got = read(fd, bytes + size, sizeof(bytes) - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return StationFileState::kDamaged;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  close(fd);
  if (size != kFileBytes || std::memcmp(bytes, kMark, sizeof(kMark)) != 0) return StationFileState::kDamaged;
  const uint32_t check = static_cast<uint32_t>(bytes[kCheckAt]) | (static_cast<uint32_t>(bytes[kCheckAt + 1]) << 8) |
                         (static_cast<uint32_t>(bytes[kCheckAt + 2]) << 16) |
                         (static_cast<uint32_t>(bytes[kCheckAt + 3]) << 24);
  if (check != Crc32(bytes, kCheckAt)) return StationFileState::kDamaged;
  kept->phone_db.assign(bytes + kDataAt, bytes + kTextsAt);
  for (size_t i = 0; i < 10; ++i) {
    std::string text(reinterpret_cast<const char*>(bytes + kTextsAt + i * kTextBytes), kTextBytes);
    // Without a null byte find gives npos, which min turns into the full 16.
    text.resize(std::min(text.find('\0'), text.size()));
    // For a blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    kept->absence_texts[i] = text;
  }
  return StationFileState::kLoaded;
}

bool StationStore::Save(const KeptStation& kept, std::string* error) const {
  uint8_t bytes[kFileBytes] = {};
  std::memcpy(bytes, kMark, sizeof(kMark));
  for (size_t i = 0; i < kStationDataBytes && i < kept.phone_db.size(); ++i) bytes[kDataAt + i] = kept.phone_db[i];
  for (size_t i = 0; i < 10; ++i) {
    const std::string& text = kept.absence_texts[i];
    for (size_t b = 0; b < kTextBytes; ++b) {
      bytes[kTextsAt + i * kTextBytes + b] = b < text.size() ? static_cast<uint8_t>(text[b]) : ' ';
    }
  }
  const uint32_t check = Crc32(bytes, kCheckAt);
  for (size_t b = 0; b < 4; ++b) bytes[kCheckAt + b] = static_cast<uint8_t>(check >> (8 * b));

  std::error_code made;
  std::filesystem::create_directories(folder_, made);
  if (made) {
    *error = folder_ + ": " + made.message();
    return false;
  }
  const std::string temporary = path_ + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Errno(temporary);
    return false;
  }
  // The data must be on disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  bool written = WriteAll(fd, bytes, sizeof(bytes)) && fsync(fd) == 0;
  if (!written) *error = Errno(temporary);
  if (close(fd) != 0 && written) {
    *error = Errno(temporary);
    written = false;
  }
  if (!written || rename(temporary.c_str(), path_.c_str()) != 0) {
    // The error text is made before unlink, which may change errno. When written is false, *error
    // already tells the earlier failure.
    if (written) *error = Errno(path_);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is in place by now, so a failure from here on does not change the result.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace keyset_sim
