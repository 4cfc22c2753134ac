// Default station and the download payloads.
#include "tools/keyset_simulator/station_config.h"

#include "tools/keyset_simulator/sim_frame.h"

namespace keyset_sim {
namespace {

// Writes text into out[offset, offset + size), blank padded, cut at size.
void PutPadded(std::vector<uint8_t>& out, size_t offset, size_t size, const std::string& text) {
  // The caller must have sized out to hold offset + size bytes; text shorter than the field is
  // filled up with blanks.
  for (size_t i = 0; i < size; ++i) {
    out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
  }
}

// Copies without padding and drops whatever would run past the end of out.
void PutBytes(std::vector<uint8_t>& out, size_t offset, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size() && offset + i < out.size(); ++i) out[offset + i] = bytes[i];
}

}  // namespace

StationConfig StationConfig::Default() {
  StationConfig config;
  config.soft_menu = {{1, "Transfer"}, {2, "Conference"}, {3, "Park"}, {4, "Pickup"},
                      {5, "DND"},      {6, "Forward"},    {7, "Callback"}};
  config.soft_list = {1, 2, 3, 5};
  config.prog_keys = {NamedKey{101, "Line 1"}, NamedKey{102, "Line 2"}, NamedKey{103, "Sales"},
                      NamedKey{104, "Support"}};
  const char* absence[] = {"Meeting", "Lunch", "Out of office", "Call me later", "Vacation"};
  // Entries 0 to 4 are texts 1 to 5 on the wire; the other fifteen stay empty and go out as
  // blanks.
  for (size_t i = 0; i < 5; ++i) config.program_messages[i] = absence[i];
  config.conf_groups[0].numbers = {"1002", "1003", "", ""};
  config.conf_groups[0].name = "Team";
  return config;
}

std::vector<uint8_t> StationConfig::VersionCheckPayload() const {
  // Offsets 12 result, 22-25 station as BCD, 34-35 country code.
  std::vector<uint8_t> payload(36 - kHeaderSize, 0);
  payload[0] = version_result;
  // Station "1001" packs to 10 01 FF FF, at payload bytes 10 to 13.
  PutBytes(payload, 22 - kHeaderSize, StringToBcd(station, 4));
  // High byte first: 0x82FF goes out as 82 FF.
  payload[34 - kHeaderSize] = static_cast<uint8_t>(country_code >> 8);
  payload[35 - kHeaderSize] = static_cast<uint8_t>(country_code & 0xFF);
  return payload;
}

std::vector<uint8_t> StationConfig::PhoneDbPayload() const {
  // Data sent back by the phone replaces all the fields below, but just at the exact size; any
  // other size, empty included, builds the data anew.
  if (phone_db.size() == kStationDataBytes) return phone_db;
  std::vector<uint8_t> db(kStationDataBytes, 0);
  db[4] = language;
  db[5] = show_name;
  PutBytes(db, 16, StringToBcd(station, 4));
  db[22] = dial_mode;
  PutPadded(db, 23, 11, name);
  // These bytes need the BCD filler, since a zero nibble would read as the digit 0.
  for (size_t i = 0; i < 55; ++i) db[37 + i] = 0xFF;
  db[153] = duration_display;
  return db;
}

std::vector<std::vector<uint8_t>> StationConfig::SoftMenuPayloads() const {
  // Offset 12 last-frame mark, 14.. sixteen entries of 18 bytes: id, one byte, name.
  std::vector<std::vector<uint8_t>> frames;
  size_t count = soft_menu.size();
  // Rounds up: 16 keys fill one frame, 17 need two. An empty menu still gives one frame, so that a
  // frame marked as last exists.
  size_t frame_count = count == 0 ? 1 : (count + 15) / 16;
  for (size_t f = 0; f < frame_count; ++f) {
    std::vector<uint8_t> payload(2 + 16 * 18, 0);
    payload[0] = f + 1 == frame_count ? 255 : 0;
    for (size_t e = 0; e < 16; ++e) {
      size_t index = f * 16 + e;
      // Entry 1 starts at payload byte 20, with its name in bytes 22 to 37.
      size_t at = 2 + e * 18;
      if (index < count) {
        payload[at] = soft_menu[index].id;
        PutPadded(payload, at + 2, 16, soft_menu[index].name);
      } else {
        payload[at] = 255;  // an id the phone ignores
      }
    }
    frames.push_back(std::move(payload));
  }
  return frames;
}

std::vector<uint8_t> StationConfig::ProgKeyPayload() const {
  std::vector<uint8_t> payload(2 + 4 * 18, 0);
  for (size_t e = 0; e < 4; ++e) {
    // The entries are laid out as in the soft menu, but there are four in a single frame and no
    // last-frame mark.
    size_t at = 2 + e * 18;
    payload[at] = prog_keys[e].id;
    PutPadded(payload, at + 2, 16, prog_keys[e].name);
  }
  return payload;
}

std::vector<uint8_t> StationConfig::ProgramMessagePayload(uint8_t chunk) const {
  // Offset 12 chunk (1 or 11), 14-173 ten 16-byte texts.
  std::vector<uint8_t> payload(2 + 160, 0);
  payload[0] = chunk;
  // The chunk is the number of its first text, counted from 1: chunk 11 starts at index 10. Chunk
  // 0 is treated like chunk 1, and places past the twentieth text are sent blank.
  size_t first = chunk >= 1 ? chunk - 1u : 0u;
  for (size_t i = 0; i < 10; ++i) {
    std::string text = first + i < program_messages.size() ? program_messages[first + i] : "";
    PutPadded(payload, 2 + i * 16, 16, text);
  }
  return payload;
}

std::vector<uint8_t> StationConfig::ConfGroupPayload() const {
  std::vector<uint8_t> table(300, 0);
  for (size_t g = 0; g < 5; ++g) {
    // A group takes 60 bytes, four numbers of 11 and a name of 16, so the name of group 1 starts
    // at 60 + 44 = 104. An empty number becomes eleven 0xFF bytes.
    size_t base = g * 60;
    for (size_t n = 0; n < 4; ++n) PutBytes(table, base + n * 11, StringToBcd(conf_groups[g].numbers[n], 11));
    PutPadded(table, base + 44, 16, conf_groups[g].name);
  }
  return table;
}

std::vector<uint8_t> StationConfig::SoftListPayload() const {
  // Offset 13 count, 14.. ids.
  std::vector<uint8_t> payload(2 + soft_list.size(), 0);
  payload[1] = static_cast<uint8_t>(soft_list.size());
  for (size_t i = 0; i < soft_list.size(); ++i) payload[2 + i] = soft_list[i];
  return payload;
}

}  // namespace keyset_sim
