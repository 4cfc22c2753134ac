// The station that the simulated telephone system downloads to a phone at login,
// and the payloads of the download frames built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace keyset_sim {

struct NamedKey {
  uint8_t id = 0;
  std::string name;  // at most 16 bytes on the wire, blank padded
};

struct ConfGroup {
  std::array<std::string, 4> numbers;  // dial digits, packed into 11 BCD bytes each
  std::string name;                    // 16 bytes, blank padded
};

inline constexpr size_t kStationDataBytes = 200;  // a station's data (PhoneDB)

struct StationConfig {
  std::string station = "1001";  // station number the phone must log in as
  std::string password = "1234";  // login password the phone must present
  std::string name = "SIM 1001";  // station name (11 bytes)
  uint8_t language = 1;           // PhoneDB language byte: 0 English, 1 Korean, 2 Italian, 4 German
  uint8_t dial_mode = 0;          // 0 enbloc
  uint8_t show_name = 1;          // station name on the idle screen
  uint8_t duration_display = 1;   // honour call-duration commands
  uint16_t country_code = 0x82FF;
  uint8_t version_result = 0;  // 0 accepts; 1-11 refuse with the system's reasons

  std::vector<NamedKey> soft_menu;  // soft-key names by id (0-254)
  std::vector<uint8_t> soft_list;   // ids offered after login (at most 10)
  std::array<NamedKey, 4> prog_keys;
  std::array<std::string, 20> program_messages;
  std::array<ConfGroup, 5> conf_groups;
  // The station data the phone last sent back (WIDE_PHONE_DB0), kStationDataBytes; a system
  // keeps what its keyset set and downloads it at the next login. Empty: the data
  // is built from the fields above.
  std::vector<uint8_t> phone_db;

  // A small station with a few soft keys, four programmable keys, absence texts
  // and one conference group.
  static StationConfig Default();

  // Payloads (frame bytes from offset 12) of the download frames.
  std::vector<uint8_t> VersionCheckPayload() const;
  std::vector<uint8_t> PhoneDbPayload() const;  // kStationDataBytes: phone_db when set
  std::vector<std::vector<uint8_t>> SoftMenuPayloads() const;  // 16 keys a frame, last marked 255
  std::vector<uint8_t> ProgKeyPayload() const;
  std::vector<uint8_t> ProgramMessagePayload(uint8_t chunk) const;  // chunk 1 or 11
  std::vector<uint8_t> ConfGroupPayload() const;  // 300 bytes
  std::vector<uint8_t> SoftListPayload() const;
};

}  // namespace keyset_sim
