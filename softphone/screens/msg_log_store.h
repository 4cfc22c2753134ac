// CMsgLogStore: the text messages in three folders (30 received, read or unread;
// 30 sent; 10 phrases ready to put into a new message), kept in memory and
// mirrored to "<program folder>\MsgLog.txt". It is the keyset window's
// MsgLogSink: each received or sent message is added and the file saved at once.
//
// File: no header; the received, then the sent records, then the phrases, each
// folder oldest first, 173 bytes each. Byte 0 is the kind as an ASCII digit ("0"
// unread, "1" read, "2" sent, "3" phrase); bytes 1 to 172 are the record as in
// memory (layout in softphone/client/call_records.h). Reading drops a block of any
// other first byte or with a field its writer never writes (MsgLogRecordFromFile)
// and a short last block; the rest goes to its folder in file
// order with the folder limits kept, so a longer file keeps its newest records.
//
// Indexes count from 0 within a folder, oldest first. Nothing here saves by
// itself except the sink's AddMsgRecord: callers Save after each change. Every
// change is told to the store's listeners, and each record keeps an identity
// (LogStoreChanges) while others come and go.
// Threads: window thread only.
#pragma once

#include <string>
#include <vector>

#include "softphone/client/call_records.h"
#include "softphone/screens/log_store_changes.h"
#include "softphone/screens/log_store_file.h"

inline constexpr int kMsgRecvLimit = 30;
inline constexpr int kMsgSentLimit = 30;
inline constexpr int kMsgPhraseLimit = 10;
inline constexpr int kMsgKindUnread = 0;
inline constexpr int kMsgKindRead = 1;
inline constexpr int kMsgKindSent = 2;
inline constexpr int kMsgKindPhrase = 3;

// One message as the store holds it: the file's bytes with the kind in byte 0 as
// a number (0 to 3). The accessors stop at each field's end.
struct MsgLogRecord {
  BYTE bytes[kMsgLogRecordSize] = {};

  int Kind() const { return bytes[msg_log_record::kKind]; }
  std::string Number() const;
  std::string Name() const;
  std::string Text() const;
  std::string DateTime() const;  // "YYYYMMDDhhmm" as stored
};
static_assert(sizeof(MsgLogRecord) == kMsgLogRecordSize);

// A record in memory form from its file form (kind digit in byte 0); false when
// byte 0 is not "0" to "3", or a field is not what its writer writes: the number,
// name and text (CheckStoreText), the date digits (empty in a phrase). *record is
// written only on success.
bool MsgLogRecordFromFile(const BYTE* block, MsgLogRecord* record);

// A record of the given kind with the text (at most 80 bytes, whole characters,
// kept), all other fields zero.
MsgLogRecord MakeMsgLogRecord(int kind, const std::string& text);

// The three folders, as the store's identity lookups name them.
enum class MsgFolder { kReceived, kSent, kPhrases };

class CMsgLogStore : public MsgLogSink, public LogStoreChanges {
 public:
  // The store of "<g_szInstallDir>\MsgLog.txt", loaded from the file.
  // REQUIRES: start-up has filled g_szInstallDir.
  CMsgLogStore();
  // The store of "<folder>\MsgLog.txt" (an ANSI handset path), loaded.
  explicit CMsgLogStore(const std::string& folder);
  ~CMsgLogStore() override;

  // Received folder. GetRecvMsg gives the record at index (an index equal to the
  // count gives the next, empty slot while the folder has room): 1, or 0 with
  // *record untouched.
  int GetRecvList(MsgLogRecord** list);
  int GetRecvMsg(int index, MsgLogRecord** record);
  // Appends; a full folder drops its oldest. A record of kind 0 counts as unread.
  int AddRecvMsg(MsgLogRecord record);
  // 1, or 0 when index is not a record's.
  int DeleteRecvMsg(int index);
  void RemoveAllRecv();
  // state 1 read, 0 unread; nothing happens for an index that is not a record's.
  void SetRecvRead(int index, int state);
  int GetUnreadCount() const { return unread_count_; }

  int GetSentList(MsgLogRecord** list);
  int GetSentMsg(int index, MsgLogRecord** record);
  int AddSentMsg(MsgLogRecord record);
  int DeleteSentMsg(int index);
  void RemoveAllSent();

  int GetPhraseList(MsgLogRecord** list);
  int GetPhrase(int index, MsgLogRecord** record);
  int AddPhrase(MsgLogRecord record);
  int DeletePhrase(int index);
  void RemoveAllPhrases();
  int GetPhraseCount() const { return phrase_count_; }
  // Copies record over the phrase at index: 1, or 0 when index is not a phrase's.
  int ReplacePhrase(int index, MsgLogRecord record);

  // Rewrites the file: 1, or 0 after the notice "File Open Failed!" when it
  // cannot be written; the file then keeps its old content.
  int Save();
  // Replaces all three folders with the file's content; a missing file is
  // created empty, an unreadable one leaves the folders empty. Returns 1.
  int Load();

  // The identity of the record at index of folder (0 when index is not a
  // record's), and the index of the record with identity id there (-1 when it is
  // gone). Replacing a phrase keeps its identity.
  LogRecordId RecordId(MsgFolder folder, int index) const;
  int IndexOfRecord(MsgFolder folder, LogRecordId id) const;

  // MsgLogSink: the window's record (file form) goes to the folder its kind digit
  // names ("0" or "1" received, "2" sent, "3" phrases), as the next Load would
  // file it, and the file is saved. A record of any other kind is dropped.
  void AddMsgRecord(bool sent, const MsgLogBytes& record) override;
  int UnreadCount() const override { return unread_count_; }
  std::u16string TakeLoadNotice() override;

  int RecvCount() const { return recv_count_; }
  int SentCount() const { return sent_count_; }
  const std::u16string& Path() const { return file_.Path(); }

  // What Save writes and Load reads; LoadFileBytes returns the blocks dropped.
  std::vector<BYTE> FileBytes() const;
  int LoadFileBytes(const BYTE* data, size_t size);

 private:
  // Slots of one folder: records and their identities side by side.
  struct Slots {
    MsgLogRecord* records;
    LogRecordId* ids;
    int* count;
    int limit;
  };
  // The slots of folder (mutable through a const store for the lookups only).
  Slots FolderSlots(MsgFolder folder) const;
  // Files a record by its kind without telling the listeners.
  void File(const MsgLogRecord& record);
  void Append(MsgFolder folder, const MsgLogRecord& record);
  void ClearAll();

  MsgLogRecord recv_[kMsgRecvLimit];
  MsgLogRecord sent_[kMsgSentLimit];
  MsgLogRecord phrases_[kMsgPhraseLimit];
  LogRecordId recv_ids_[kMsgRecvLimit] = {};
  LogRecordId sent_ids_[kMsgSentLimit] = {};
  LogRecordId phrase_ids_[kMsgPhraseLimit] = {};
  DigitLedFile file_;
  int recv_count_ = 0;
  int unread_count_ = 0;
  int sent_count_ = 0;
  int phrase_count_ = 0;
};
