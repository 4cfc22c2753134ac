// The records a finished call and a text message leave behind (99-byte call-log
// record, 173-byte message record), their encoders, and the seams through which
// the keyset window hands them to the stores (kept in memory until a store plugs
// in). Fixed layouts, written byte by byte; text fields are ANSI, zero-filled, and
// a text longer than its field keeps the whole characters that fit.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

// CallLogRecord: kind digit '0' received, '1' dialled, '2' missed (0), number
// (1, 16), name (17, 64), duration "MMSS" (81, 4), date "YYYYMMDDhhmm" (85, 12),
// call type (98).
inline constexpr int kCallLogRecordSize = 99;
namespace call_log_record {
inline constexpr int kKind = 0;
inline constexpr int kNumber = 1;
inline constexpr int kNumberSize = 16;
inline constexpr int kName = 17;
inline constexpr int kNameSize = 64;
inline constexpr int kDuration = 81;
inline constexpr int kDurationSize = 4;
inline constexpr int kDate = 85;
inline constexpr int kDateSize = 12;
inline constexpr int kCallType = 98;
}  // namespace call_log_record

// MsgLogRecord: kind digit '0' unread, '1' read, '2' sent, '3' phrase (0), number
// (1, 16), name (17, 64), text (81, 80), date "YYYYMMDDhhmm" (161, 12).
inline constexpr int kMsgLogRecordSize = 173;
namespace msg_log_record {
inline constexpr int kKind = 0;
inline constexpr int kNumber = 1;
inline constexpr int kNumberSize = 16;
inline constexpr int kName = 17;
inline constexpr int kNameSize = 64;
inline constexpr int kText = 81;
inline constexpr int kTextSize = 80;
inline constexpr int kDate = 161;
inline constexpr int kDateSize = 12;
}  // namespace msg_log_record

using CallLogBytes = std::array<BYTE, kCallLogRecordSize>;
using MsgLogBytes = std::array<BYTE, kMsgLogRecordSize>;

struct CallLogFields {
  int kind = 1;             // 0 received, 1 dialled, 2 missed
  std::string number;       // at most 16 bytes are kept
  std::string name;         // ANSI, at most 64 bytes (whole characters) are kept
  int duration_seconds = 0;  // shown as minutes and seconds, 99:59 at most
  bool no_duration = false;  // "0000" (a call that only got a response)
  SYSTEMTIME date{};
  BYTE call_type = 0;
};

struct MsgLogFields {
  int kind = 0;  // 0 unread, 2 sent
  std::string number;
  std::string name;
  std::string text;  // at most 80 bytes (whole characters) are kept
  SYSTEMTIME date{};
};

CallLogBytes EncodeCallLogRecord(const CallLogFields& fields);
MsgLogBytes EncodeMsgLogRecord(const MsgLogFields& fields);
// "YYYYMMDDhhmm" of a time, each part clamped to its digits.
std::string RecordDateText(const SYSTEMTIME& time);

// Where the window puts a finished call's record. Called on the window thread.
class CallLogSink {
 public:
  virtual ~CallLogSink() = default;
  virtual void AddCallRecord(const CallLogBytes& record) = 0;
  // Reads the stored records; the window calls it once while it opens, after its
  // skin and before its voice engine.
  virtual void LoadCallLog() {}
  // What the person is to be told about the stored records read (a damaged file
  // set aside, by name); empty when nothing. Given once.
  virtual std::u16string TakeLoadNotice() { return std::u16string(); }
};

// Where the window puts a received (sent = false) or sent message's record.
class MsgLogSink {
 public:
  virtual ~MsgLogSink() = default;
  virtual void AddMsgRecord(bool sent, const MsgLogBytes& record) = 0;
  // Messages not yet read.
  virtual int UnreadCount() const = 0;
  // As CallLogSink::TakeLoadNotice, for the stored messages.
  virtual std::u16string TakeLoadNotice() { return std::u16string(); }
};

// The default sinks: the records in memory, in order. Thread-safe.
class MemoryCallLog : public CallLogSink {
 public:
  void AddCallRecord(const CallLogBytes& record) override;
  std::vector<CallLogBytes> Records() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CallLogBytes> records_;
};

class MemoryMsgLog : public MsgLogSink {
 public:
  void AddMsgRecord(bool sent, const MsgLogBytes& record) override;
  int UnreadCount() const override;
  std::vector<MsgLogBytes> Records() const;

 private:
  mutable std::mutex mutex_;
  std::vector<MsgLogBytes> records_;
};
