// The call-log store: the two classes of records, the file and its recovery.
#include "softphone/screens/call_log_store.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "softphone/client/softphone_app.h"

namespace {

namespace r = call_log_record;

// Keeps dialled calls and all other calls as two groups with separate limits in one array, oldest
// first, with a parallel array of identities. Both Add and LoadFileBytes go through Append, so the
// limits hold for loaded data as well. Blocks from the file have their kind and text fields
// checked before they are stored; records from the keyset window only have their kind digit
// converted. Append and Clear change the state silently, and the operations built on them call
// Changed once at the end. Of the changing operations, only AddCallRecord also saves the file.
bool IsDialled(int kind) { return kind == kCallKindDialled; }

}  // namespace

std::string CallLogRecord::Number() const { return StoreRecordField(bytes, r::kNumber, r::kNumberSize); }
std::string CallLogRecord::Name() const { return StoreRecordField(bytes, r::kName, r::kNameSize); }
std::string CallLogRecord::Duration() const { return StoreRecordField(bytes, r::kDuration, r::kDurationSize); }
std::string CallLogRecord::DateTime() const { return StoreRecordField(bytes, r::kDate, r::kDateSize); }

namespace {

// The record in memory form from a block led by its kind digit; false when the
// digit names no kind.
bool FromKindDigit(const BYTE* block, CallLogRecord* record) {
  BYTE kind = 0;
  if (!StoreKindFromDigit(block[0], kCallKindMissed, &kind)) return false;
  std::memcpy(record->bytes, block, kCallLogRecordSize);
  // The digit is replaced by its number, so "1" (0x31) becomes 1, the form Kind() and IsDialled
  // compare with.
  record->bytes[r::kKind] = kind;
  return true;
}

}  // namespace

bool CallLogRecordFromFile(const BYTE* block, CallLogRecord* record) {
  // The block is converted and checked in a local copy, so a field that fails late still leaves
  // the caller's record untouched.
  CallLogRecord read;
  if (!FromKindDigit(block, &read)) return false;
  if (!CheckStoreText(read.bytes, r::kNumber, r::kNumberSize, StoreText::kLine) ||
      !CheckStoreText(read.bytes, r::kName, r::kNameSize, StoreText::kLine) ||
      !CheckStoreDigits(read.bytes, r::kDuration, r::kDurationSize) ||
      !CheckStoreDigits(read.bytes, r::kDate, r::kDateSize)) {
    return false;
  }
  *record = read;
  return true;
}

CCallLogStore::CCallLogStore() : CCallLogStore(std::string(g_szInstallDir)) {}

CCallLogStore::CCallLogStore(const std::string& folder)
    : file_(platform::AnsiToWide(folder + "\\CallLog.txt"), kCallLogRecordSize, "CallLog") {}

int CCallLogStore::GetRecords(CallLogRecord** records) {
  *records = records_;
  return count_;
}

int CCallLogStore::Add(CallLogRecord record) {
  Append(record);
  Changed();
  return 1;
}

void CCallLogStore::Append(const CallLogRecord& record) {
  const bool dialled = IsDialled(record.Kind());
  int& class_count = dialled ? dialled_count_ : other_count_;
  // The two class limits of 30 add up to the 60 slots, so this test also keeps count_ inside the
  // arrays.
  if (class_count < kCallLogClassLimit) {
    records_[count_] = record;
    ids_[count_] = NewRecordId();
    ++count_;
    ++class_count;
    return;
  }
  // The class is full: its oldest record goes and the others move up one slot.
  int oldest = 0;
  while (oldest < count_ && IsDialled(records_[oldest].Kind()) != dialled) ++oldest;
  // With 35 records and the oldest of the class at index 2, slots 3 to 34 move down to 2 to 33 and
  // the new record takes slot 34. Both counts stay as they are, since one record of the class left
  // and one came.
  for (int i = oldest; i + 1 < count_; ++i) {
    records_[i] = records_[i + 1];
    ids_[i] = ids_[i + 1];
  }
  records_[count_ - 1] = record;
  ids_[count_ - 1] = NewRecordId();
}

LogRecordId CCallLogStore::RecordId(int index) const {
  return index >= 0 && index < count_ ? ids_[index] : 0;
}

int CCallLogStore::IndexOfRecord(LogRecordId id) const {
  // Identity 0 marks an unused slot, so it never matches a record.
  for (int i = 0; id != 0 && i < count_; ++i) {
    if (ids_[i] == id) return i;
  }
  return -1;
}

int CCallLogStore::Delete(int index) {
  if (index < 0 || index >= count_) return 0;
  // The kind is read before the shift below overwrites this slot.
  const bool dialled = IsDialled(records_[index].Kind());
  for (int i = index; i + 1 < count_; ++i) {
    records_[i] = records_[i + 1];
    ids_[i] = ids_[i + 1];
  }
  --count_;
  records_[count_] = CallLogRecord{};
  ids_[count_] = 0;
  if (dialled) {
    --dialled_count_;
  } else {
    --other_count_;
  }
  Changed();
  return 1;
}

std::vector<BYTE> CCallLogStore::FileBytes() const {
  std::vector<BYTE> bytes;
  bytes.reserve(static_cast<size_t>(count_) * kCallLogRecordSize);
  for (int i = 0; i < count_; ++i) AppendStoreRecord(records_[i].bytes, kCallLogRecordSize, &bytes);
  return bytes;
}

int CCallLogStore::Save() { return file_.Save(FileBytes()); }

int CCallLogStore::LoadFileBytes(const BYTE* data, size_t size) {
  Clear();
  int dropped = 0;
  size_t at = 0;
  // With 250 bytes, blocks are read at 0 and 99; the loop stops at 198, and the 52 bytes left over
  // count as one dropped block.
  for (; at + kCallLogRecordSize <= size; at += kCallLogRecordSize) {
    const BYTE* block = data + at;
    if (block[0] == 0 && block[1] == 0) continue;  // an empty slot
    CallLogRecord record;
    if (!CallLogRecordFromFile(block, &record)) {
      ++dropped;
      continue;
    }
    // Append instead of Add, so the listeners are told once, after the whole file is in.
    Append(record);
  }
  if (at < size) ++dropped;  // a short last block
  Changed();
  return dropped;
}

int CCallLogStore::Load() {
  std::vector<BYTE> bytes;
  if (!file_.Load(&bytes)) {
    // RemoveAll empties the store and tells the listeners, so they do not keep showing earlier
    // records.
    RemoveAll();
    return 1;
  }
  file_.NoteDropped(LoadFileBytes(bytes.data(), bytes.size()));
  return 1;
}

std::u16string CCallLogStore::TakeLoadNotice() { return file_.TakeNotice(); }

void CCallLogStore::RemoveAll() {
  Clear();
  Changed();
}

void CCallLogStore::Clear() {
  for (CallLogRecord& record : records_) record = CallLogRecord{};
  for (LogRecordId& id : ids_) id = 0;
  count_ = 0;
  dialled_count_ = 0;
  other_count_ = 0;
}

void CCallLogStore::AddCallRecord(const CallLogBytes& record) {
  // The window's own encoder wrote it: only its kind is read.
  CallLogRecord stored;
  if (!FromKindDigit(record.data(), &stored)) return;
  Add(stored);
  Save();
}
