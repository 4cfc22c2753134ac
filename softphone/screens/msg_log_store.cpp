// The message store: three folders, the unread count, the file and its recovery.
#include "softphone/screens/msg_log_store.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "softphone/client/softphone_app.h"

namespace {

namespace r = msg_log_record;

// Removes the slot at index of a folder: the kind it held, -1 when index is not
// a record's.
int Remove(MsgLogRecord* records, LogRecordId* ids, int* count, int index) {
  if (index < 0 || index >= *count) return -1;
  // Read before the shift below overwrites the slot.
  const int kind = records[index].Kind();
  // Records and ids move together, so an identity follows its record. With count 4 and index 1,
  // slots 2 and 3 move to 1 and 2, and slot 3 is then emptied.
  for (int i = index; i + 1 < *count; ++i) {
    records[i] = records[i + 1];
    ids[i] = ids[i + 1];
  }
  --*count;
  // The freed slot must be blank, because Get hands out the slot at index count as an empty one.
  records[*count] = MsgLogRecord{};
  ids[*count] = 0;
  return kind;
}

// An index below the count, or equal to it while the folder has room.
int Get(MsgLogRecord* folder, int count, int limit, int index, MsgLogRecord** record) {
  // With a limit of 30, a count of 3 admits indexes 0 to 3, while a full folder admits 0 to 29.
  if (index < 0 || index > count || index >= limit) return 0;
  *record = &folder[index];
  return 1;
}

void Clear(MsgLogRecord* records, LogRecordId* ids, int limit) {
  // Blanks the slots up to the limit, used or not; resetting the count is left to the caller.
  for (int i = 0; i < limit; ++i) {
    records[i] = MsgLogRecord{};
    ids[i] = 0;
  }
}

}  // namespace

std::string MsgLogRecord::Number() const { return StoreRecordField(bytes, r::kNumber, r::kNumberSize); }
std::string MsgLogRecord::Name() const { return StoreRecordField(bytes, r::kName, r::kNameSize); }
std::string MsgLogRecord::Text() const { return StoreRecordField(bytes, r::kText, r::kTextSize); }
std::string MsgLogRecord::DateTime() const { return StoreRecordField(bytes, r::kDate, r::kDateSize); }

bool MsgLogRecordFromFile(const BYTE* block, MsgLogRecord* record) {
  MsgLogRecord read;
  BYTE kind = 0;
  if (!StoreKindFromDigit(block[0], kMsgKindPhrase, &kind)) return false;
  std::memcpy(read.bytes, block, kMsgLogRecordSize);
  // The copy brought in the ASCII digit, so the number must be stored after it: "2" (0x32) becomes
  // 2.
  read.bytes[r::kKind] = kind;
  if (!CheckStoreText(read.bytes, r::kNumber, r::kNumberSize, StoreText::kLine) ||
      !CheckStoreText(read.bytes, r::kName, r::kNameSize, StoreText::kLine) ||
      !CheckStoreText(read.bytes, r::kText, r::kTextSize, StoreText::kLines) ||
      !CheckStoreDigits(read.bytes, r::kDate, r::kDateSize)) {
    return false;
  }
  *record = read;
  return true;
}

MsgLogRecord MakeMsgLogRecord(int kind, const std::string& text) {
  MsgLogRecord record;
  record.bytes[r::kKind] = static_cast<BYTE>(kind);
  platform::PutAnsiField(record.bytes + r::kText, r::kTextSize, text.c_str());
  return record;
}

CMsgLogStore::CMsgLogStore() : CMsgLogStore(std::string(g_szInstallDir)) {}

CMsgLogStore::CMsgLogStore(const std::string& folder)
    : file_(platform::AnsiToWide(folder + "\\MsgLog.txt"), kMsgLogRecordSize, "MsgLog") {
  Load();
}

CMsgLogStore::~CMsgLogStore() = default;

// One lookup serves both the const readers and the methods that change a folder, hence the
// const_cast. The pointers lead into the store's own arrays and counts, so writing through them
// changes the store.
CMsgLogStore::Slots CMsgLogStore::FolderSlots(MsgFolder folder) const {
  auto* self = const_cast<CMsgLogStore*>(this);
  switch (folder) {
    case MsgFolder::kSent:
      return Slots{self->sent_, self->sent_ids_, &self->sent_count_, kMsgSentLimit};
    case MsgFolder::kPhrases:
      return Slots{self->phrases_, self->phrase_ids_, &self->phrase_count_, kMsgPhraseLimit};
    default:
      return Slots{self->recv_, self->recv_ids_, &self->recv_count_, kMsgRecvLimit};
  }
}

// Neither tells the listeners nor saves; callers do that. The unread count follows both the
// dropped and the new record: in a full received folder whose slot 0 is unread, adding an unread
// message takes one off and puts one on, leaving the count unchanged.
void CMsgLogStore::Append(MsgFolder folder, const MsgLogRecord& record) {
  const Slots slots = FolderSlots(folder);
  int& count = *slots.count;
  if (count < slots.limit) {
    slots.records[count] = record;
    slots.ids[count] = NewRecordId();
    ++count;
  } else {
    // A full folder drops slot 0.
    if (folder == MsgFolder::kReceived && slots.records[0].Kind() == kMsgKindUnread) --unread_count_;
    // The Add methods take their record by value, so one copied from a slot of this same folder is
    // not altered by this shift. The count stays at the limit.
    for (int i = 0; i + 1 < slots.limit; ++i) {
      slots.records[i] = slots.records[i + 1];
      slots.ids[i] = slots.ids[i + 1];
    }
    slots.records[slots.limit - 1] = record;
    slots.ids[slots.limit - 1] = NewRecordId();
  }
  if (folder == MsgFolder::kReceived && record.Kind() == kMsgKindUnread) ++unread_count_;
}

// Kinds outside 0 to 2 land among the phrases, so callers pass the kind through StoreKindFromDigit
// first.
void CMsgLogStore::File(const MsgLogRecord& record) {
  switch (record.Kind()) {
    case kMsgKindUnread:
    case kMsgKindRead:
      Append(MsgFolder::kReceived, record);
      break;
    case kMsgKindSent:
      Append(MsgFolder::kSent, record);
      break;
    default:
      Append(MsgFolder::kPhrases, record);
      break;
  }
}

LogRecordId CMsgLogStore::RecordId(MsgFolder folder, int index) const {
  const Slots slots = FolderSlots(folder);
  return index >= 0 && index < *slots.count ? slots.ids[index] : 0;
}

int CMsgLogStore::IndexOfRecord(MsgFolder folder, LogRecordId id) const {
  const Slots slots = FolderSlots(folder);
  // Id 0 marks an empty slot and is what RecordId gives for a bad index, so it never matches a
  // record.
  for (int i = 0; id != 0 && i < *slots.count; ++i) {
    if (slots.ids[i] == id) return i;
  }
  return -1;
}

// Gives a pointer into the live array, not a copy: a later delete, or an append to a full folder,
// moves other records under it.
int CMsgLogStore::GetRecvList(MsgLogRecord** list) {
  *list = recv_;
  return recv_count_;
}

int CMsgLogStore::GetRecvMsg(int index, MsgLogRecord** record) {
  return Get(recv_, recv_count_, kMsgRecvLimit, index, record);
}

int CMsgLogStore::AddRecvMsg(MsgLogRecord record) {
  Append(MsgFolder::kReceived, record);
  Changed();
  return 1;
}

int CMsgLogStore::DeleteRecvMsg(int index) {
  const int kind = Remove(recv_, recv_ids_, &recv_count_, index);
  // Tests for a negative value because kind 0, unread, is a valid result.
  if (kind < 0) return 0;
  if (kind == kMsgKindUnread) --unread_count_;
  Changed();
  return 1;
}

void CMsgLogStore::RemoveAllRecv() {
  Clear(recv_, recv_ids_, kMsgRecvLimit);
  recv_count_ = 0;
  unread_count_ = 0;
  Changed();
}

// Any non-zero state means read. Setting the state a record already has returns early, so
// listeners hear only of real changes.
void CMsgLogStore::SetRecvRead(int index, int state) {
  if (index < 0 || index >= recv_count_) return;
  const int kind = state != 0 ? kMsgKindRead : kMsgKindUnread;
  if (recv_[index].Kind() == kind) return;
  // The old kind is still needed here, so byte 0 is written after the count is adjusted. Marking
  // one of three unread messages read leaves two.
  if (recv_[index].Kind() == kMsgKindUnread) --unread_count_;
  if (kind == kMsgKindUnread) ++unread_count_;
  recv_[index].bytes[r::kKind] = static_cast<BYTE>(kind);
  Changed();
}

int CMsgLogStore::GetSentList(MsgLogRecord** list) {
  *list = sent_;
  return sent_count_;
}

int CMsgLogStore::GetSentMsg(int index, MsgLogRecord** record) {
  return Get(sent_, sent_count_, kMsgSentLimit, index, record);
}

int CMsgLogStore::AddSentMsg(MsgLogRecord record) {
  Append(MsgFolder::kSent, record);
  Changed();
  return 1;
}

int CMsgLogStore::DeleteSentMsg(int index) {
  if (Remove(sent_, sent_ids_, &sent_count_, index) < 0) return 0;
  Changed();
  return 1;
}

void CMsgLogStore::RemoveAllSent() {
  Clear(sent_, sent_ids_, kMsgSentLimit);
  sent_count_ = 0;
  Changed();
}

int CMsgLogStore::GetPhraseList(MsgLogRecord** list) {
  *list = phrases_;
  return phrase_count_;
}

int CMsgLogStore::GetPhrase(int index, MsgLogRecord** record) {
  return Get(phrases_, phrase_count_, kMsgPhraseLimit, index, record);
}

int CMsgLogStore::AddPhrase(MsgLogRecord record) {
  Append(MsgFolder::kPhrases, record);
  Changed();
  return 1;
}

int CMsgLogStore::DeletePhrase(int index) {
  if (Remove(phrases_, phrase_ids_, &phrase_count_, index) < 0) return 0;
  Changed();
  return 1;
}

void CMsgLogStore::RemoveAllPhrases() {
  Clear(phrases_, phrase_ids_, kMsgPhraseLimit);
  phrase_count_ = 0;
  Changed();
}

int CMsgLogStore::ReplacePhrase(int index, MsgLogRecord record) {
  if (index < 0 || index >= phrase_count_) return 0;
  // The id beside the slot is left alone, so a lookup by identity still finds this phrase.
  phrases_[index] = record;
  Changed();
  return 1;
}

// Writes only the slots below each count, at most 70 records or 12110 bytes. Going through each
// folder from slot 0 keeps its order when the file is read again.
std::vector<BYTE> CMsgLogStore::FileBytes() const {
  std::vector<BYTE> bytes;
  for (MsgFolder folder : {MsgFolder::kReceived, MsgFolder::kSent, MsgFolder::kPhrases}) {
    const Slots slots = FolderSlots(folder);
    for (int i = 0; i < *slots.count; ++i) AppendStoreRecord(slots.records[i].bytes, kMsgLogRecordSize, &bytes);
  }
  return bytes;
}

int CMsgLogStore::Save() { return file_.Save(FileBytes()); }

void CMsgLogStore::ClearAll() {
  Clear(recv_, recv_ids_, kMsgRecvLimit);
  Clear(sent_, sent_ids_, kMsgSentLimit);
  Clear(phrases_, phrase_ids_, kMsgPhraseLimit);
  recv_count_ = 0;
  unread_count_ = 0;
  sent_count_ = 0;
  phrase_count_ = 0;
}

// Clears first, so the data replaces the folders instead of adding to them. For 400 bytes, blocks
// start at 0 and 173, and the 54 bytes left from 346 count as one dropped block. Records pushed
// out by a folder limit are not in the returned number.
int CMsgLogStore::LoadFileBytes(const BYTE* data, size_t size) {
  ClearAll();
  int dropped = 0;
  size_t at = 0;
  for (; at + kMsgLogRecordSize <= size; at += kMsgLogRecordSize) {
    MsgLogRecord record;
    if (!MsgLogRecordFromFile(data + at, &record)) {
      ++dropped;
      continue;
    }
    File(record);
  }
  if (at < size) ++dropped;  // a short last block
  // File does not notify, so listeners hear once for the whole load, not once per record.
  Changed();
  return dropped;
}

int CMsgLogStore::Load() {
  std::vector<BYTE> bytes;
  if (!file_.Load(&bytes)) {
    // A failed read still empties the folders and tells the listeners, so no screen keeps showing
    // old records. The return value is 1 here too and cannot be used to detect the failure.
    ClearAll();
    Changed();
    return 1;
  }
  // An empty file gives size 0, so the data pointer is never read.
  file_.NoteDropped(LoadFileBytes(bytes.data(), bytes.size()));
  return 1;
}

std::u16string CMsgLogStore::TakeLoadNotice() { return file_.TakeNotice(); }

// The sent flag is ignored; the kind digit alone picks the folder. An unknown kind returns before
// anything is changed or saved. Listeners are told before the save, and its result is not passed
// on, so the record stays in memory even when the file cannot be written.
void CMsgLogStore::AddMsgRecord(bool, const MsgLogBytes& record) {
  MsgLogRecord stored;
  BYTE kind = 0;
  if (!StoreKindFromDigit(record[r::kKind], kMsgKindPhrase, &kind)) return;
  std::memcpy(stored.bytes, record.data(), kMsgLogRecordSize);
  stored.bytes[r::kKind] = kind;
  File(stored);
  Changed();
  Save();
}
