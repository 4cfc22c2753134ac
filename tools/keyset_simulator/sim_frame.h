// Keyset protocol frames as the telephone system sees them: one frame per UDP
// datagram. Byte layout (all offsets from the start of the datagram):
//   0-3  7E 80 FF FF
//   4-5  total length of the frame, header included, big-endian
//   6-9  06 10 10 11
//   10   class: 0x10 NORMAL and 0x11 LARGE (system to phone), 0x29 WIDE (phone to system)
//   11   message id within the class
//   12.. payload
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keyset_sim {

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kMaxDatagram = 2048;

inline constexpr uint8_t kClassNormal = 0x10;
inline constexpr uint8_t kClassLarge = 0x11;
inline constexpr uint8_t kClassWide = 0x29;

// Message ids the simulator speaks.
enum WideId : uint8_t {
  kWideEventData = 0,
  kWidePhoneStart = 1,
  kWideInitialReq = 2,
  kWideDigitStr = 5,
  kWidePhoneDb0 = 6,
  kWideSoftKey = 13,
  kWideProgKey = 14,
  kWideConfDial = 17,
  kWideConfSet = 18,
  kWideConfDelete = 19,
  kWideConfAdd = 20,
  kWideConfTrans = 21,
  kWideTextMsg = 22,
  kWideSmsSend = 24,
  kWideRecvSuccess = 28,
  kWideLinkTest = 54,
};

enum LargeId : uint8_t {
  kLargeInitialEnd = 0,
  kLargeVersCheck = 1,
  kLargeCallResp = 2,
  kLargeCallStatus = 3,
  kLargeIdleStatus = 4,
  kLargeCallNumber = 5,
  kLargeDialNumber = 7,
  kLargePhoneDb0 = 9,
  kLargeProgramMsg = 14,
  kLargeSoftMenu = 17,
  kLargeSoftList = 18,
  kLargeProgKey = 19,
  kLargeConfStart = 22,
  kLargeConfEnd = 23,
  kLargeConfGroup = 24,
  kLargeConfStatus = 26,
  kLargeLedData = 30,
  kLargeSpotNews = 31,
  kLargeSmsRecv = 37,
  kLargeAudioCtrl = 51,
  kLargeLinkTest = 54,
  kLargeErrorResp = 62,
};

enum NormalId : uint8_t {
  kNormalDgpDate = 15,
  kNormalDuration = 16,
  kNormalDgpLcd = 19,
  kNormalDgpTone = 20,
  kNormalDgpRing = 24,
};

// Keyset events (WIDE_EVENT_DATA): 12 the type, 13 the code.
inline constexpr uint8_t kEventFunction = 0;  // type: a function key
inline constexpr uint8_t kEventDigit = 4;     // type: a dial digit, code 0-9, 10 "*", 11 "#"
inline constexpr uint8_t kEventHoldKey = 121;       // the face's hold key
inline constexpr uint8_t kEventTransferKey = 122;   // the face's transfer key, during a call
inline constexpr uint8_t kEventConferenceKey = 123;  // the conference key the phone cannot serve itself
inline constexpr uint8_t kEventTalk = 128;
inline constexpr uint8_t kEventEnd = 129;

// Call states and responses (LARGE_CALL_STATUS, LARGE_CALL_RESP).
inline constexpr uint8_t kStateConnect = 0;
inline constexpr uint8_t kStateIdle = 1;
inline constexpr uint8_t kStateRing = 6;
inline constexpr uint8_t kStateHold = 8;
inline constexpr uint8_t kStateBusy = 9;
inline constexpr uint8_t kRespRinging = 0;
inline constexpr uint8_t kRespBusy = 4;

// Tones (NORMAL_DGP_TONE) and the call-duration commands (NORMAL_DURATION).
inline constexpr uint8_t kToneOff = 0;
inline constexpr uint8_t kToneDial = 1;
inline constexpr uint8_t kToneBusy = 17;
inline constexpr uint8_t kToneRingBack = 22;
inline constexpr uint8_t kDurationStart = 0;
inline constexpr uint8_t kDurationStop = 2;

// LARGE_AUDIO_CTRL commands.
inline constexpr uint8_t kAudioRxStart = 1;
inline constexpr uint8_t kAudioRxStop = 3;

// A decoded frame: class, id and the payload bytes (everything after byte 11).
struct Frame {
  uint8_t message_class = 0;
  uint8_t id = 0;
  std::vector<uint8_t> payload;

  // The byte at a frame offset (12 is the first payload byte); 0 beyond the end.
  uint8_t At(size_t frame_offset) const;
};

// Builds a whole datagram: header, length, class, id, payload.
std::vector<uint8_t> EncodeFrame(uint8_t message_class, uint8_t id,
                                 const std::vector<uint8_t>& payload);

// Decodes a datagram. Fails (nullopt) when it is shorter than the header, the
// fixed bytes differ, or the length field disagrees with what arrived.
std::optional<Frame> DecodeFrame(const uint8_t* data, size_t size);

// Packed BCD dial digits, two a byte, high nibble first; '*' is 10, '#' 11 and
// 0xF fills. Writes exactly `size` bytes.
std::vector<uint8_t> StringToBcd(const std::string& digits, size_t size);
std::string BcdToString(const uint8_t* bcd, size_t size);

}  // namespace keyset_sim
