// The call-log store: the two classes of records, the file and its recovery.
#include "softphone/screens/call_log_store.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/softphone_app.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/log_store_file.h"

namespace {

namespace r = call_log_record;

std::string Field(const BYTE* bytes, int offset, int size) {
  const char* text = reinterpret_cast<const char*>(bytes + offset);
  return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

bool IsDialled(int kind) { return kind == kCallKindDialled; }

}  // namespace

std::string CallLogRecord::Number() const { return Field(bytes, r::kNumber, r::kNumberSize); }
std::string CallLogRecord::Name() const { return Field(bytes, r::kName, r::kNameSize); }
std::string CallLogRecord::Duration() const { return Field(bytes, r::kDuration, r::kDurationSize); }
std::string CallLogRecord::DateTime() const { return Field(bytes, r::kDate, r::kDateSize); }

bool CallLogRecordFromFile(const BYTE* block, CallLogRecord* record) {
  if (block[0] < '0' || block[0] > '2') return false;
  std::memcpy(record->bytes, block, kCallLogRecordSize);
  record->bytes[r::kKind] = static_cast<BYTE>(block[0] - '0');
  return true;
}

CCallLogStore::CCallLogStore() : CCallLogStore(std::string(g_szInstallDir)) {}

CCallLogStore::CCallLogStore(const std::string& folder)
    : path_(platform::AnsiToWide(folder + "\\CallLog.txt")) {}

int CCallLogStore::GetRecords(CallLogRecord** records) {
  *records = records_;
  return count_;
}

int CCallLogStore::Add(CallLogRecord record) {
  const bool dialled = IsDialled(record.Kind());
  int& class_count = dialled ? dialled_count_ : other_count_;
  if (class_count < kCallLogClassLimit) {
    records_[count_] = record;
    ++count_;
    ++class_count;
    return 1;
  }
  // The class is full: its oldest record goes and the others move up one slot.
  int oldest = 0;
  while (oldest < count_ && IsDialled(records_[oldest].Kind()) != dialled) ++oldest;
  for (int i = oldest; i + 1 < count_; ++i) records_[i] = records_[i + 1];
  records_[count_ - 1] = record;
  return 1;
}

int CCallLogStore::Delete(int index) {
  if (index < 0 || index >= count_) return 0;
  const bool dialled = IsDialled(records_[index].Kind());
  for (int i = index; i + 1 < count_; ++i) records_[i] = records_[i + 1];
  --count_;
  records_[count_] = CallLogRecord{};
  if (dialled) {
    --dialled_count_;
  } else {
    --other_count_;
  }
  return 1;
}

std::vector<BYTE> CCallLogStore::FileBytes() const {
  std::vector<BYTE> bytes;
  bytes.reserve(static_cast<size_t>(count_) * kCallLogRecordSize);
  for (int i = 0; i < count_; ++i) {
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), records_[i].bytes, records_[i].bytes + kCallLogRecordSize);
    bytes[at] = static_cast<BYTE>(bytes[at] + '0');
  }
  return bytes;
}

int CCallLogStore::Save() {
  if (!ReplaceStoreFile(path_, FileBytes())) {
    GetLogScreenServices()->ShowNotice(nullptr, nullptr, u"File Open Failed!", 2000, 3, 1);
    return 0;
  }
  return 1;
}

int CCallLogStore::LoadFileBytes(const BYTE* data, size_t size) {
  RemoveAll();
  int dropped = 0;
  size_t at = 0;
  for (; at + kCallLogRecordSize <= size; at += kCallLogRecordSize) {
    const BYTE* block = data + at;
    if (block[0] == 0 && block[1] == 0) continue;  // an empty slot
    CallLogRecord record;
    if (!CallLogRecordFromFile(block, &record)) {
      ++dropped;
      continue;
    }
    Add(record);
  }
  if (at < size) ++dropped;  // a short last block
  return dropped;
}

int CCallLogStore::Load() {
  RemoveAll();
  RecoverStoreFile(path_);
  std::vector<BYTE> bytes;
  bool truncated = false;
  if (!ReadStoreFile(path_, kMaxStoreFileBytes, &bytes, &truncated)) {
    CreateStoreFileIfMissing(path_);
    return 1;
  }
  const int dropped = LoadFileBytes(bytes.data(), bytes.size());
  if (dropped != 0 || truncated) {
    DebugLog("CallLog : %d damaged block(s) dropped%s", dropped, truncated ? ", file cut" : "");
  }
  return 1;
}

void CCallLogStore::RemoveAll() {
  for (CallLogRecord& record : records_) record = CallLogRecord{};
  count_ = 0;
  dialled_count_ = 0;
  other_count_ = 0;
}

void CCallLogStore::AddCallRecord(const CallLogBytes& record) {
  CallLogRecord stored;
  if (!CallLogRecordFromFile(record.data(), &stored)) return;
  Add(stored);
  Save();
}
