// The message store: three folders, the unread count, the file and its recovery.
#include "softphone/screens/msg_log_store.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/softphone_app.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/log_store_file.h"

namespace {

namespace r = msg_log_record;

std::string Field(const BYTE* bytes, int offset, int size) {
  const char* text = reinterpret_cast<const char*>(bytes + offset);
  return std::string(text, strnlen(text, static_cast<size_t>(size)));
}

// Appends to a folder of `limit` slots; a full folder drops slot 0. Returns the
// record dropped (kind -1 when none).
int Append(MsgLogRecord* folder, int* count, int limit, const MsgLogRecord& record) {
  if (*count < limit) {
    folder[*count] = record;
    ++*count;
    return -1;
  }
  const int dropped = folder[0].Kind();
  for (int i = 0; i + 1 < limit; ++i) folder[i] = folder[i + 1];
  folder[limit - 1] = record;
  return dropped;
}

int Remove(MsgLogRecord* folder, int* count, int index) {
  if (index < 0 || index >= *count) return -1;
  const int kind = folder[index].Kind();
  for (int i = index; i + 1 < *count; ++i) folder[i] = folder[i + 1];
  --*count;
  folder[*count] = MsgLogRecord{};
  return kind;
}

// An index below the count, or equal to it while the folder has room.
int Get(MsgLogRecord* folder, int count, int limit, int index, MsgLogRecord** record) {
  if (index < 0 || index > count || index >= limit) return 0;
  *record = &folder[index];
  return 1;
}

void Clear(MsgLogRecord* folder, int limit) {
  for (int i = 0; i < limit; ++i) folder[i] = MsgLogRecord{};
}

}  // namespace

std::string MsgLogRecord::Number() const { return Field(bytes, r::kNumber, r::kNumberSize); }
std::string MsgLogRecord::Name() const { return Field(bytes, r::kName, r::kNameSize); }
std::string MsgLogRecord::Text() const { return Field(bytes, r::kText, r::kTextSize); }
std::string MsgLogRecord::DateTime() const { return Field(bytes, r::kDate, r::kDateSize); }

MsgLogRecord MakeMsgLogRecord(int kind, const std::string& text) {
  MsgLogRecord record;
  record.bytes[r::kKind] = static_cast<BYTE>(kind);
  const size_t length = strnlen(text.c_str(), std::min<size_t>(text.size(), r::kTextSize));
  std::memcpy(record.bytes + r::kText, text.data(), length);
  return record;
}

CMsgLogStore::CMsgLogStore() : CMsgLogStore(std::string(g_szInstallDir)) {}

CMsgLogStore::CMsgLogStore(const std::string& folder)
    : path_(platform::AnsiToWide(folder + "\\MsgLog.txt")) {
  Load();
}

CMsgLogStore::~CMsgLogStore() = default;

int CMsgLogStore::GetRecvList(MsgLogRecord** list) {
  *list = recv_;
  return recv_count_;
}

int CMsgLogStore::GetRecvMsg(int index, MsgLogRecord** record) {
  return Get(recv_, recv_count_, kMsgRecvLimit, index, record);
}

int CMsgLogStore::AddRecvMsg(MsgLogRecord record) {
  if (Append(recv_, &recv_count_, kMsgRecvLimit, record) == kMsgKindUnread) --unread_count_;
  if (record.Kind() == kMsgKindUnread) ++unread_count_;
  return 1;
}

int CMsgLogStore::DeleteRecvMsg(int index) {
  const int kind = Remove(recv_, &recv_count_, index);
  if (kind < 0) return 0;
  if (kind == kMsgKindUnread) --unread_count_;
  return 1;
}

void CMsgLogStore::RemoveAllRecv() {
  Clear(recv_, kMsgRecvLimit);
  recv_count_ = 0;
  unread_count_ = 0;
}

void CMsgLogStore::SetRecvRead(int index, int state) {
  if (index < 0 || index >= recv_count_) return;
  const int kind = state != 0 ? kMsgKindRead : kMsgKindUnread;
  if (recv_[index].Kind() == kind) return;
  if (recv_[index].Kind() == kMsgKindUnread) --unread_count_;
  if (kind == kMsgKindUnread) ++unread_count_;
  recv_[index].bytes[r::kKind] = static_cast<BYTE>(kind);
}

int CMsgLogStore::GetSentList(MsgLogRecord** list) {
  *list = sent_;
  return sent_count_;
}

int CMsgLogStore::GetSentMsg(int index, MsgLogRecord** record) {
  return Get(sent_, sent_count_, kMsgSentLimit, index, record);
}

int CMsgLogStore::AddSentMsg(MsgLogRecord record) {
  Append(sent_, &sent_count_, kMsgSentLimit, record);
  return 1;
}

int CMsgLogStore::DeleteSentMsg(int index) { return Remove(sent_, &sent_count_, index) < 0 ? 0 : 1; }

void CMsgLogStore::RemoveAllSent() {
  Clear(sent_, kMsgSentLimit);
  sent_count_ = 0;
}

int CMsgLogStore::GetPhraseList(MsgLogRecord** list) {
  *list = phrases_;
  return phrase_count_;
}

int CMsgLogStore::GetPhrase(int index, MsgLogRecord** record) {
  return Get(phrases_, phrase_count_, kMsgPhraseLimit, index, record);
}

int CMsgLogStore::AddPhrase(MsgLogRecord record) {
  Append(phrases_, &phrase_count_, kMsgPhraseLimit, record);
  return 1;
}

int CMsgLogStore::DeletePhrase(int index) {
  return Remove(phrases_, &phrase_count_, index) < 0 ? 0 : 1;
}

void CMsgLogStore::RemoveAllPhrases() {
  Clear(phrases_, kMsgPhraseLimit);
  phrase_count_ = 0;
}

int CMsgLogStore::ReplacePhrase(int index, MsgLogRecord record) {
  if (index < 0 || index >= phrase_count_) return 0;
  phrases_[index] = record;
  return 1;
}

std::vector<BYTE> CMsgLogStore::FileBytes() const {
  std::vector<BYTE> bytes;
  auto put = [&bytes](const MsgLogRecord* folder, int count) {
    for (int i = 0; i < count; ++i) {
      const size_t at = bytes.size();
      bytes.insert(bytes.end(), folder[i].bytes, folder[i].bytes + kMsgLogRecordSize);
      bytes[at] = static_cast<BYTE>(bytes[at] + '0');
    }
  };
  put(recv_, recv_count_);
  put(sent_, sent_count_);
  put(phrases_, phrase_count_);
  return bytes;
}

int CMsgLogStore::Save() {
  if (!ReplaceStoreFile(path_, FileBytes())) {
    GetLogScreenServices()->ShowNotice(nullptr, nullptr, u"File Open Failed!", 2000, 3, 1);
    return 0;
  }
  return 1;
}

int CMsgLogStore::LoadFileBytes(const BYTE* data, size_t size) {
  RemoveAllRecv();
  RemoveAllSent();
  RemoveAllPhrases();
  int dropped = 0;
  size_t at = 0;
  for (; at + kMsgLogRecordSize <= size; at += kMsgLogRecordSize) {
    const BYTE* block = data + at;
    if (block[0] < '0' || block[0] > '3') {
      ++dropped;
      continue;
    }
    MsgLogRecord record;
    std::memcpy(record.bytes, block, kMsgLogRecordSize);
    record.bytes[r::kKind] = static_cast<BYTE>(block[0] - '0');
    switch (record.Kind()) {
      case kMsgKindUnread:
      case kMsgKindRead:
        AddRecvMsg(record);
        break;
      case kMsgKindSent:
        AddSentMsg(record);
        break;
      default:
        AddPhrase(record);
        break;
    }
  }
  if (at < size) ++dropped;  // a short last block
  return dropped;
}

int CMsgLogStore::Load() {
  RemoveAllRecv();
  RemoveAllSent();
  RemoveAllPhrases();
  RecoverStoreFile(path_);
  std::vector<BYTE> bytes;
  bool truncated = false;
  if (!ReadStoreFile(path_, kMaxStoreFileBytes, &bytes, &truncated)) {
    CreateStoreFileIfMissing(path_);
    return 1;
  }
  const int dropped = LoadFileBytes(bytes.data(), bytes.size());
  if (dropped != 0 || truncated) {
    DebugLog("MsgLog : %d damaged block(s) dropped%s", dropped, truncated ? ", file cut" : "");
  }
  return 1;
}

void CMsgLogStore::AddMsgRecord(bool sent, const MsgLogBytes& record) {
  MsgLogRecord stored;
  std::memcpy(stored.bytes, record.data(), kMsgLogRecordSize);
  const BYTE kind = record[r::kKind];
  if (kind < '0' || kind > '3') return;
  stored.bytes[r::kKind] = static_cast<BYTE>(kind - '0');
  if (sent) {
    AddSentMsg(stored);
  } else {
    AddRecvMsg(stored);
  }
  Save();
}
