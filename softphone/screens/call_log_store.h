// CCallLogStore: the last calls (at most 30 dialled and 30 received or missed),
// kept in memory and mirrored to "<program folder>\CallLog.txt". It is the keyset
// window's CallLogSink: each finished call is added and the file saved at once.
//
// File: no header; count records of 99 bytes back to back, oldest first. Byte 0
// is the kind as an ASCII digit ("0" received, "1" dialled, "2" missed); bytes 1
// to 98 are the record as in memory (layout in softphone/client/call_records.h).
// Reading drops a block of two leading zero bytes (an empty slot), a block of any
// other kind digit or with a field its writer never writes (CallLogRecordFromFile),
// and a short last block; the rest is added in file order with
// the class limits kept, so a longer file keeps its newest records.
//
// Every change is told to the store's listeners, and each record keeps an
// identity (LogStoreChanges) while others come and go.
//
// Threads: window thread only (the keyset window hands records over there).
#pragma once

#include <string>
#include <vector>

#include "softphone/client/call_records.h"
#include "softphone/screens/log_store_changes.h"
#include "softphone/screens/log_store_file.h"

inline constexpr int kCallLogSlots = 60;
inline constexpr int kCallLogClassLimit = 30;
inline constexpr int kCallKindReceived = 0;
inline constexpr int kCallKindDialled = 1;
inline constexpr int kCallKindMissed = 2;

// One call as the store holds it: the file's bytes with the kind in byte 0 as a
// number (0 to 2). Text fields are ANSI, zero-filled, possibly without a
// terminator inside the field; the accessors stop at the field's end.
struct CallLogRecord {
  BYTE bytes[kCallLogRecordSize] = {};

  int Kind() const { return bytes[call_log_record::kKind]; }
  std::string Number() const;
  std::string Name() const;
  // "MMSS" and "YYYYMMDDhhmm" as stored (fewer characters when cut short).
  std::string Duration() const;
  std::string DateTime() const;
  BYTE CallType() const { return bytes[call_log_record::kCallType]; }
};
static_assert(sizeof(CallLogRecord) == kCallLogRecordSize);

// A record in memory form from its file form (kind digit in byte 0); false when
// byte 0 is not "0", "1" or "2", or a field is not what its writer writes: the
// number and name text (CheckStoreText), the duration and date digits. *record
// is written only on success.
bool CallLogRecordFromFile(const BYTE* block, CallLogRecord* record);

class CCallLogStore : public CallLogSink, public LogStoreChanges {
 public:
  // The store of "<g_szInstallDir>\CallLog.txt", empty until Load.
  // REQUIRES: start-up has filled g_szInstallDir.
  CCallLogStore();
  // The store of "<folder>\CallLog.txt" (folder an ANSI handset path).
  explicit CCallLogStore(const std::string& folder);

  // Sets *records to the record array (oldest first) and returns the count.
  int GetRecords(CallLogRecord** records);
  // Stores the record as the newest; when its class (dialled, or received and
  // missed) already holds 30, the oldest of that class goes. Returns 1.
  int Add(CallLogRecord record);
  // Removes the record at index; 1, or 0 (nothing changes) when index is not a
  // record's.
  int Delete(int index);
  // Rewrites the file. 1, or 0 after the notice "File Open Failed!" when it
  // cannot be written; the file then keeps its old content.
  int Save();
  // Replaces the content with the file's; a missing file is created empty. An
  // unreadable file leaves the store empty and is moved aside by the next Save.
  // Returns 1.
  int Load();
  // Empties the store; the file is not touched (callers save afterwards).
  void RemoveAll();

  // CallLogSink: the window's record (file form) is added and the file saved;
  // the window's opening loads the file.
  void AddCallRecord(const CallLogBytes& record) override;
  void LoadCallLog() override { Load(); }
  std::u16string TakeLoadNotice() override;

  // The identity of the record at index (0 when index is not a record's), and
  // the index of the record with identity id (-1 when it is gone).
  LogRecordId RecordId(int index) const;
  int IndexOfRecord(LogRecordId id) const;

  int Count() const { return count_; }
  int DialledCount() const { return dialled_count_; }
  int OtherCount() const { return other_count_; }
  const std::u16string& Path() const { return file_.Path(); }

  // The file's bytes for the current content, and the content from a file's
  // bytes (what Save writes and Load reads). LoadFileBytes returns the number of
  // blocks dropped as damaged.
  std::vector<BYTE> FileBytes() const;
  int LoadFileBytes(const BYTE* data, size_t size);

 private:
  // Appends without telling the listeners.
  void Append(const CallLogRecord& record);
  void Clear();

  CallLogRecord records_[kCallLogSlots];
  LogRecordId ids_[kCallLogSlots] = {};
  DigitLedFile file_;
  int count_ = 0;
  int dialled_count_ = 0;
  int other_count_ = 0;
};
