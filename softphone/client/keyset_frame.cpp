// Frame header, validation, message-name tables and debug dumps.
#include "softphone/client/keyset_frame.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// Writes and checks the 12-byte frame header and turns frames into log lines. A frame to send gets
// its fixed bytes from InitPacketHeader and then its length, class and id from SetPacketHeader;
// IsWholeKeysetFrame tests a received one against the same constants. The dump functions look up a
// name in tables built on first use, append the bytes with the secret ones masked, and close the
// line through Framed.
constexpr BYTE kLead[4] = {0x7E, 0x80, 0xFF, 0xFF};
constexpr BYTE kMark[4] = {0x06, 0x10, 0x10, 0x11};

struct NamedId {
  int id;
  const char* name;
};

// Gaps between ids are allowed, since the table fills them. Each id must stay below the size given
// in NormalTable, here 72; a larger one needs a larger table.
constexpr NamedId kNormalNames[] = {
    {15, "NORMAL_DGP_DATE"}, {16, "NORMAL_DURATION"}, {18, "NORMAL_DGP_MSG"},
    {19, "NORMAL_DGP_LCD"},  {20, "NORMAL_DGP_TONE"}, {21, "NORMAL_DGP_VOL"},
    {22, "NORMAL_DGPBRNG"},  {23, "NORMAL_DGPBTON"},  {24, "NORMAL_DGPRING"},
    {25, "NORMAL_DGPINST"},  {34, "NORMAL_DGPRINGLED"}, {37, "NORMAL_PAGE_ALL"},
    {62, "NORMAL_DISP_INFO"},
};

constexpr NamedId kLargeNames[] = {
    {0, "LARGE_INITIAL_END"},   {1, "LARGE_VERS_CHECK"},    {2, "LARGE_CALL_RESP"},
    {3, "LARGE_CALL_STATUS"},   {4, "LARGE_IDLE_STATUS"},   {5, "LARGE_CALL_NUMBER"},
    {7, "LARGE_DIAL_NUMBER"},   {9, "LARGE_PHONE_DB0"},     {13, "LARGE_ONOFF_DISP"},
    {14, "LARGE_PROGRAM_MSG"},  {15, "LARGE_VDIAL_NUMBER"}, {17, "LARGE_SOFT_MENU"},
    {18, "LARGE_SOFT_LIST"},    {19, "LARGE_PROG_KEY"},     {20, "LARGE_SOFT_ENBLOC"},
    {21, "LARGE_KEY_ENBLOC"},   {22, "LARGE_CONF_START"},   {23, "LARGE_CONF_END"},
    {24, "LARGE_CONF_GROUP"},   {26, "LARGE_CONF_STATUS"},  {28, "LARGE_CONF_TRANS"},
    {29, "LARGE_IDLE_SCREEN"},  {30, "LARGE_LED_DATA"},     {31, "LARGE_SPOT_NEWS"},
    {32, "LARGE_SPOT_CALL"},    {34, "LARGE_TEXT_MSG"},     {35, "LARGE_TEXT_RECV"},
    {36, "LARGE_TEXT_START"},   {37, "LARGE_SMS_RECV"},     {38, "LARGE_SMS_SEND"},
    {39, "LARGE_SMS_OPEN"},     {40, "LARGE_SMS_CLEAR"},    {41, "LARGE_SMS_TEXT"},
    {42, "LARGE_SMS_ALLREQ"},   {49, "LARGE_SYS_RESET"},    {50, "LARGE_SMS_CANCEL"},
    {51, "LARGE_AUDIO_CTRL"},   {52, "LARGE_CALL_DISCONNECT"}, {53, "LARGE_MISSED_CALL"},
    {54, "LARGE_LINK_TEST"},    {55, "LARGE_SPOT_CHOICE"},  {57, "LARGE_SPOT_INFO"},
    {58, "LARGE_EXEC_STATE"},   {59, "LARGE_EXEC_FIXED"},   {60, "LARGE_EXEC_DATA"},
    {62, "LARGE_ERROR_RESP"},   {63, "LARGE_DISP_INFO"},    {64, "LARGE_SMS_SENDED"},
    {66, "LARGE_SMS_CANCELED"}, {67, "LARGE_BGM_STATE"},    {71, "LARGE_IDLE_DISP"},
    {72, "LARGE_TEXT_READ"},    {73, "LARGE_AOM_DISP"},     {74, "LARGE_VIDEO_CONN"},
    {102, "LARGE_LCDKEY_MODE"}, {103, "LARGE_VOL_WINDOW"},  {104, "LARGE_VIDEO_RESEND"},
    {118, "LARGE_SOFT_IDLE"},
};

constexpr NamedId kWideNames[] = {
    {0, "WIDE_EVENT_DATA"},   {1, "WIDE_PHONE_START"},  {2, "WIDE_INITIAL_REQ"},
    {3, "WIDE_UPGRADE_LOCK"}, {4, "WIDE_PROGRAM_BUSY"}, {5, "WIDE_DIGIT_STR"},
    {6, "WIDE_PHONE_DB0"},    {10, "WIDE_PROGRAM_MSG"}, {11, "WIDE_VDIAL_NUMBER"},
    {13, "WIDE_SOFT_KEY"},    {14, "WIDE_PROG_KEY"},    {15, "WIDE_CONF_GROUP"},
    {17, "WIDE_CONF_DIAL"},   {18, "WIDE_CONF_SET"},    {19, "WIDE_CONF_DELETE"},
    {20, "WIDE_CONF_ADD"},    {21, "WIDE_CONF_TRANS"},  {22, "WIDE_TEXT_MSG"},
    {23, "WIDE_TEXT_SEND"},   {24, "WIDE_SMS_SEND"},    {25, "WIDE_SMS_OPEN"},
    {26, "WIDE_SMS_CLEAR"},   {27, "WIDE_SMS_TEXT"},    {28, "WIDE_RECV_SUCCESS"},
    {31, "WIDE_SMS_CANCEL"},  {32, "WIDE_TEXT_STOP"},   {33, "WIDE_SPOT_CHOICE"},
    {34, "WIDE_EXEC_STATE"},  {35, "WIDE_EXEC_DATA"},   {39, "WIDE_INITIAL_END"},
    {40, "WIDE_IDLE_RESP"},   {41, "WIDE_TEXT_READ"},   {54, "WIDE_LINK_TEST"},
    {101, "WIDE_HANDSET_MODE"}, {102, "WIDE_TCP_START"}, {103, "WIDE_VIDEO_RESEND"},
};

enum class Filler { kNormal, kLarge, kWide };

// One table of names indexed by id, with the filler form for unnamed ids; ids
// outside the table get a filler made on the spot.
template <size_t N>
class NameTable {
 public:
  // Fillers go in first, then the names overwrite their slots, so of two entries with one id the
  // later wins. The second loop indexes without a check: a named id of N or more would write
  // outside the array.
  NameTable(const NamedId* named, size_t named_count, Filler filler) {
    for (size_t id = 0; id < N; ++id) names_[id] = FillerName(static_cast<int>(id), filler);
    for (size_t i = 0; i < named_count; ++i) names_[static_cast<size_t>(named[i].id)] = named[i].name;
  }
  // A pointer for an id inside the table stays good, because the tables are static and never
  // change. One for an id outside points into a per-thread string and holds only until that thread
  // next looks up an outside id in the same table, so copy it if it must last.
  const char* Get(int id, Filler filler) const {
    if (id >= 0 && static_cast<size_t>(id) < N) return names_[static_cast<size_t>(id)].c_str();
    thread_local std::string outside;
    outside = FillerName(id, filler);
    return outside.c_str();
  }

 private:
  static std::string FillerName(int id, Filler filler) {
    // Large enough for any int: three leading characters, at most eleven for the number and the
    // terminator.
    char text[24];
    switch (filler) {
      case Filler::kNormal:
        // Padded to two digits: id 5 gives "--05".
        std::snprintf(text, sizeof(text), "--%02d", id);
        break;
      case Filler::kLarge:
        std::snprintf(text, sizeof(text), "-- %d", id);
        break;
      // Not padded, unlike the NORMAL form: id 7 gives "--7".
      case Filler::kWide:
        // The table's one three-digit filler is written "-100"; the dumps rely on
        // the names as they are.
        std::snprintf(text, sizeof(text), id >= 100 ? "-%d" : "--%d", id);
        break;
    }
    return text;
  }
  std::array<std::string, N> names_;
};

// Built on the first call, which the language makes safe between threads. The 72 slots cover ids 0
// to 71, the same bound FormatReceivedDump tests.
const NameTable<72>& NormalTable() {
  static const NameTable<72> table(kNormalNames, std::size(kNormalNames), Filler::kNormal);
  return table;
}
const NameTable<119>& LargeTable() {
  static const NameTable<119> table(kLargeNames, std::size(kLargeNames), Filler::kLarge);
  return table;
}
const NameTable<104>& WideTable() {
  static const NameTable<104> table(kWideNames, std::size(kWideNames), Filler::kWide);
  return table;
}

// Big-endian: bytes 01 2C give 300. The caller must have made sure that at least six bytes are
// there.
int FrameLengthField(const BYTE* frame) { return (frame[4] << 8) | frame[5]; }

// Which bytes of a frame are secret: the password copies of a phone start and the
// privacy password of a phone data base (both directions).
bool IsSecretByte(const BYTE* frame, int length, int index) {
  // Without a full header there is no class or id to judge by, so nothing is masked.
  if (length < KEYSET_HEADER_SIZE) return false;
  BYTE message_class = frame[10];
  BYTE id = frame[11];
  if (message_class == KEYSET_CLASS_WIDE && id == 1) {
    // The upper bounds are exclusive: bytes 46 to 53 and 56 to 71 are hidden, while 54 and 55
    // between them are shown. A change to this message's layout must be followed here, or
    // passwords reach the log.
    return (index >= 46 && index < 54) || (index >= 56 && index < 72);
  }
  bool phone_db = (message_class == KEYSET_CLASS_WIDE && id == 6) ||
                  (message_class == KEYSET_CLASS_LARGE && id == 9);
  // The first four payload bytes, at the same place in both directions.
  return phone_db && index >= 12 && index < 16;
}

void AppendBytes(std::string* out, const BYTE* frame, int length, bool mark_payload) {
  char hex[4];
  for (int i = 0; i < length; ++i) {
    // Written only when a payload byte follows, so a frame of just the header gets no separator.
    if (mark_payload && i == KEYSET_HEADER_SIZE) *out += "| ";
    // The mask is three characters wide like a printed byte, which keeps the columns in place.
    if (IsSecretByte(frame, length, i)) {
      *out += "** ";
    } else {
      std::snprintf(hex, sizeof(hex), "%02x ", frame[i]);
      *out += hex;
    }
  }
}

std::string Framed(const std::string& body) {
  std::string line = "|" + body + "|";
  // A long frame loses its end, the closing bar included. At three characters a byte, 2048 bytes
  // need 6144, so the length that ends a received dump is cut off too.
  if (line.size() > 4095) line.resize(4095);
  return line;
}

}  // namespace

// Leaves bytes 10 and 11 and the payload as they were; SetPacketHeader must still fill in class
// and id, and the caller the rest.
void InitPacketHeader(BYTE* frame) {
  for (int i = 0; i < 4; ++i) frame[i] = kLead[i];
  frame[4] = 0;
  frame[5] = 0;
  for (int i = 0; i < 4; ++i) frame[6 + i] = kMark[i];
}

// length is the total with the header, so a frame without payload passes 12. Only the low 16 bits
// are kept: 300 is stored as 01 2C. The fixed bytes are not touched.
void SetPacketHeader(BYTE* frame, int length, BYTE message_class, BYTE id) {
  frame[4] = static_cast<BYTE>((length >> 8) & 0xFF);
  frame[5] = static_cast<BYTE>(length & 0xFF);
  frame[10] = message_class;
  frame[11] = id;
}

void ClearSoftKeyEntry(BYTE* entry) {
  for (int i = 0; i < SOFT_KEY_ENTRY_SIZE; ++i) entry[i] = 0;
}

bool IsWholeKeysetFrame(const BYTE* data, int length) {
  // Must come first: the checks below read up to byte 9 without looking at length again.
  if (data == nullptr || length < KEYSET_HEADER_SIZE) return false;
  // One pass covers both fixed groups: i = 3 compares bytes 3 and 9.
  for (int i = 0; i < 4; ++i) {
    if (data[i] != kLead[i] || data[6 + i] != kMark[i]) return false;
  }
  // Refuses a datagram cut short as well as one with extra bytes behind the frame.
  return FrameLengthField(data) == length;
}

const char* NormalMessageName(int id) { return NormalTable().Get(id, Filler::kNormal); }
const char* LargeMessageName(int id) { return LargeTable().Get(id, Filler::kLarge); }
const char* WideMessageName(int id) { return WideTable().Get(id, Filler::kWide); }

std::string FormatReceivedDump(const BYTE* frame, int length) {
  // A null or empty frame gives "||".
  if (frame == nullptr || length <= 0) return Framed("");
  std::string body;
  char prefix[64];
  // A shorter frame gets no prefix, but its bytes are still dumped.
  if (length >= KEYSET_HEADER_SIZE) {
    int id = frame[11];
    if (frame[10] == KEYSET_CLASS_NORMAL) {
      if (id <= 71) {
        std::snprintf(prefix, sizeof(prefix), "Norm[%3d][%-21s]", length, NormalMessageName(id));
      } else {
        // "-- " and an 18-wide number fill the same 21 columns as a name, so the bytes start at
        // the same place.
        std::snprintf(prefix, sizeof(prefix), "Norm[%3d][-- %-18d]", length, id);
      }
      body += prefix;
    } else if (frame[10] == KEYSET_CLASS_LARGE) {
      if (id <= 65) {
        std::snprintf(prefix, sizeof(prefix), "Larg[%3d][%-21s]", length, LargeMessageName(id));
      } else {
        std::snprintf(prefix, sizeof(prefix), "Larg[%3d][-- %-18d]", length, id);
      }
      body += prefix;
    }
  }
  AppendBytes(&body, frame, length, /*mark_payload=*/true);
  // The prefix buffer is free again here, its text already copied into body. A length of 12 ends
  // the dump with "|(0012)".
  std::snprintf(prefix, sizeof(prefix), "|(%04d)", length);
  body += prefix;
  return Framed(body);
}

std::string FormatSentDump(const BYTE* frame, int length) {
  if (frame == nullptr || length <= 0) return Framed("");
  std::string body;
  // A frame of another class, or one shorter than the header, is dumped without a prefix.
  if (length >= KEYSET_HEADER_SIZE && frame[10] == KEYSET_CLASS_WIDE) {
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "Wide[%3d][%-21s]", length, WideMessageName(frame[11]));
    body += prefix;
  }
  AppendBytes(&body, frame, length, /*mark_payload=*/false);
  return Framed(body);
}
