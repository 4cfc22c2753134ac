// The station data the telephone system keeps for its station across its own
// restarts, as a telephone system does: one file per station in the system's
// folder, "station-<number>.dat", 372 bytes:
//   0-7      "KSSTATN1"
//   8-207    the station data (PhoneDB) the phone last sent, kStationDataBytes
//   208-367  absence texts 11 to 20, 16 bytes each, blank padded
//   368-371  CRC-32 (IEEE 802.3) of bytes 0-367, little-endian
// Any thread; the caller serialises calls on one file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace keyset_sim {

// What the system keeps of a station.
struct KeptStation {
  std::vector<uint8_t> phone_db;              // kStationDataBytes
  std::array<std::string, 10> absence_texts;  // 11 to 20, each at most 16 bytes, no trailing blanks
};

enum class StationFileState {
  kNone,     // no file: the station starts from its configuration
  kLoaded,   // read whole
  kDamaged,  // there, but not a whole station file (or unreadable): left as it is
};

class StationStore {
 public:
  // folder: the system's folder (made when the first save needs it); station: the
  // station number, which names the file.
  StationStore(std::string folder, const std::string& station);

  const std::string& path() const { return path_; }

  // Reads the file, never more than one byte beyond its size. *kept is written
  // only for kLoaded.
  StationFileState Load(KeptStation* kept) const;
  // Writes kept whole into a temporary file beside the station file, flushes it to
  // the disk and renames it over the station file, so that a crash leaves the old
  // file or the new one. False with *error set when any step fails; the old file
  // then stays as it was. REQUIRES: kept.phone_db holds kStationDataBytes.
  bool Save(const KeptStation& kept, std::string* error) const;

 private:
  std::string folder_;
  std::string path_;
};

}  // namespace keyset_sim
