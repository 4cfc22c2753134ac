// Encoders of the call-log and message records and the in-memory sinks.
#include "softphone/client/call_records.h"

#include "platform/base/codepage.h"
#include "platform/base/format.h"

namespace {

// Writes text (up to its first zero) into the field in whole characters; the rest
// of the field stays zero.
void PutField(BYTE* record, int offset, int size, const std::string& text) {
  platform::PutAnsiField(record + offset, static_cast<size_t>(size), text.c_str());
}

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

// Clamping keeps every part at its printed width, so the text always has the 12 characters of the
// date fields: 7 March 2024, 09:05 gives "202403070905", and a month of 123 would print as 99.
std::string RecordDateText(const SYSTEMTIME& time) {
  return platform::FormatNarrowString("%04d%02d%02d%02d%02d", Clamp(time.wYear, 0, 9999),
                                      Clamp(time.wMonth, 0, 99), Clamp(time.wDay, 0, 99),
                                      Clamp(time.wHour, 0, 99), Clamp(time.wMinute, 0, 99));
}

CallLogBytes EncodeCallLogRecord(const CallLogFields& fields) {
  namespace r = call_log_record;
  CallLogBytes record{};
  // The clamp keeps the kind to one digit: 12 is stored as '9' and -1 as '0'.
  record[r::kKind] = static_cast<BYTE>('0' + Clamp(fields.kind, 0, 9));
  PutField(record.data(), r::kNumber, r::kNumberSize, fields.number);
  PutField(record.data(), r::kName, r::kNameSize, fields.name);
  std::string duration = "0000";
  if (!fields.no_duration) {
    // The limit is 5999 seconds, the most that four digits can show: 125 gives "0205", while 7000
    // is cut to "9959".
    const int seconds = Clamp(fields.duration_seconds, 0, 99 * 60 + 59);
    duration = platform::FormatNarrowString("%02d%02d", seconds / 60, seconds % 60);
  }
  PutField(record.data(), r::kDuration, r::kDurationSize, duration);
  PutField(record.data(), r::kDate, r::kDateSize, RecordDateText(fields.date));
  record[r::kCallType] = fields.call_type;
  return record;
}

// Number and name sit at the same offsets as in the call-log record, but the text starts at 81,
// where that one has its duration. The fields fill the record exactly: 1 + 16 + 64 + 80 + 12 =
// 173.
MsgLogBytes EncodeMsgLogRecord(const MsgLogFields& fields) {
  namespace r = msg_log_record;
  MsgLogBytes record{};
  record[r::kKind] = static_cast<BYTE>('0' + Clamp(fields.kind, 0, 9));
  PutField(record.data(), r::kNumber, r::kNumberSize, fields.number);
  PutField(record.data(), r::kName, r::kNameSize, fields.name);
  PutField(record.data(), r::kText, r::kTextSize, fields.text);
  PutField(record.data(), r::kDate, r::kDateSize, RecordDateText(fields.date));
  return record;
}

void MemoryCallLog::AddCallRecord(const CallLogBytes& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(record);
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep adding.
std::vector<CallLogBytes> MemoryCallLog::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

// The direction is not stored; only the kind digit inside the record tells a sent message from a
// received one.
void MemoryMsgLog::AddMsgRecord(bool sent, const MsgLogBytes& record) {
  (void)sent;
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(record);
}

int MemoryMsgLog::UnreadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int unread = 0;
  // Compares with the character '0', not the number 0, as the kind is stored as a digit.
  for (const MsgLogBytes& record : records_) unread += record[msg_log_record::kKind] == '0' ? 1 : 0;
  return unread;
}

std::vector<MsgLogBytes> MemoryMsgLog::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}
