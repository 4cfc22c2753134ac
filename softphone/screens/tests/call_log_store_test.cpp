// The call-log store on disk: records kept by class, the file after a restart,
// deleting, damaged and cut files, a failed write and an interrupted one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "softphone/screens/call_log_store.h"
#include "softphone/screens/log_store_file.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"

namespace {

using log_test::FolderOf;

// Checks the call log store by comparing three things: the records in memory, the bytes of its
// file, and what a second store reads from the same folder. Records are encoded from fields and
// read back, and the damage cases then change, cut or shift those bytes by hand. The store keeps
// dialled calls in one class and received and missed calls in another, each with its own limit.
// Its file is replaced through a temporary and a backup beside it, and damaged content is kept
// under a further name. The last test feeds the stores from the keyset window.
CallLogRecord Call(int kind, const std::string& number, BYTE call_type = 0) {
  CallLogFields fields;
  fields.kind = kind;
  fields.number = number;
  fields.name = "name " + number;
  fields.duration_seconds = 75;
  fields.date = SYSTEMTIME{2026, 12, 4, 17, 9, 30, 0, 0};
  fields.call_type = call_type;
  const CallLogBytes bytes = EncodeCallLogRecord(fields);
  CallLogRecord record;
  EXPECT_TRUE(CallLogRecordFromFile(bytes.data(), &record));
  return record;
}

// The array belongs to the store, so the numbers are copied out at once and the result can be
// compared after later changes. The order is oldest first.
std::vector<std::string> Numbers(CCallLogStore& store) {
  CallLogRecord* records = nullptr;
  const int count = store.GetRecords(&records);
  std::vector<std::string> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(records[i].Number());
  return numbers;
}

// A missing file and an empty one both give an empty vector. Where the difference matters the
// tests ask whether the file opens instead.
std::vector<BYTE> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content, so a shorter file leaves no tail of a longer one from an earlier
// case.
void WriteHostFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets a device root of its own. services_ catches the notices the store shows, so a
// failed save can be checked by its text.
class CallLogStoreTest : public ::testing::Test {
 protected:
  // Removes the store's file and every file beside it that the store made.
  void RemoveStoreFiles() const {
    // The empty suffix is the store's file itself. remove_all is needed because one test puts a
    // folder under that name, and the error is ignored because many of these names do not exist in
    // a given case.
    for (const char* suffix : {"", ".tmp", ".bak", ".bad", ".bad1", ".bad2"}) {
      std::error_code ignored;
      std::filesystem::remove_all(HostFile() + suffix, ignored);
    }
  }
  std::string HostFile(const char* name = "CallLog.txt") const { return root_.path() + "/" + name; }

  platform::testing::TempDeviceRoot root_;
  log_test::RecordingServices services_;
};

TEST_F(CallLogStoreTest, RecordsSurviveARestartAndTheFileHoldsOneDigitLedBlockEach) {
  {
    // The block ends the first store before the file is read, so what follows comes from the disk
    // alone.
    CCallLogStore store(FolderOf(root_));
    ASSERT_EQ(store.Load(), 1);  // no file yet: created empty
    EXPECT_EQ(ReadHostFile(HostFile()).size(), 0u);
    store.Add(Call(kCallKindReceived, "0212345678", 2));
    store.Add(Call(kCallKindDialled, "1001", 255));
    store.Add(Call(kCallKindMissed, "01099998888"));
    ASSERT_EQ(store.Save(), 1);
  }
  const std::vector<BYTE> file = ReadHostFile(HostFile());
  ASSERT_EQ(file.size(), 3u * kCallLogRecordSize);
  EXPECT_EQ(file[0], '0');
  // Records follow each other without separators, 99 bytes each, so the second begins at 99 and
  // the third at 198. The leading digit is the kind: 0 received, 1 dialled, 2 missed.
  EXPECT_EQ(file[99], '1');
  EXPECT_EQ(file[198], '2');
  // The second record's duration begins 81 bytes into it: 75 seconds are written as minutes and
  // seconds, "0115".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[99 + 81]), 4), "0115");

  CCallLogStore again(FolderOf(root_));
  ASSERT_EQ(again.Load(), 1);
  EXPECT_EQ(Numbers(again), (std::vector<std::string>{"0212345678", "1001", "01099998888"}));
  EXPECT_EQ(again.DialledCount(), 1);
  // Received and missed calls are counted together, here one of each.
  EXPECT_EQ(again.OtherCount(), 2);
  CallLogRecord* records = nullptr;
  again.GetRecords(&records);
  EXPECT_EQ(records[0].Kind(), kCallKindReceived);
  EXPECT_EQ(records[0].CallType(), 2);
  // 255 is the highest value a BYTE holds and has to come back unchanged, not as -1.
  EXPECT_EQ(records[1].CallType(), 255);
  EXPECT_EQ(records[1].Name(), "name 1001");
  EXPECT_EQ(records[1].DateTime(), "202612170930");
  EXPECT_TRUE(services_.notices.empty());
}

// Each class has room for 30 calls of its own. A new call can push out the oldest of its own class
// but takes no room from the other one.
TEST_F(CallLogStoreTest, AFullClassDropsItsOwnOldestRecord) {
  struct Case {
    const char* what;
    int dialled;
    int others;
    int added_kind;
    int count_after;
    const char* dropped;  // number that is gone, or ""
  };
  // In the second case a missed call drops o0, a received one, because the two kinds share a
  // class. In the third the dialled class is full, yet a received call joins 12 others and the
  // count goes from 42 to 43.
  const Case cases[] = {
      {"30 dialled, one more dialled", 30, 5, kCallKindDialled, 35, "d0"},
      {"30 others, a missed call drops the oldest received", 3, 30, kCallKindMissed, 33, "o0"},
      {"30 dialled and 12 others, a received call is appended", 30, 12, kCallKindReceived, 43, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCallLogStore store(FolderOf(root_));
    // Interleaved: others are received (even) and missed (odd).
    for (int i = 0; i < 30; ++i) {
      if (i < c.others) store.Add(Call(i % 2 == 0 ? kCallKindReceived : kCallKindMissed, "o" + std::to_string(i)));
      if (i < c.dialled) store.Add(Call(kCallKindDialled, "d" + std::to_string(i)));
    }
    std::vector<std::string> before = Numbers(store);
    store.Add(Call(c.added_kind, "new"));
    const std::vector<std::string> after = Numbers(store);
    ASSERT_EQ(store.Count(), c.count_after);
    // The two class counters must add up to the total after a drop as well as after a plain
    // append.
    EXPECT_EQ(store.Count(), store.DialledCount() + store.OtherCount());
    EXPECT_EQ(after.back(), "new");
    std::vector<std::string> expected = before;
    if (c.dropped[0] != '\0') {
      // Taking the one dropped number out of the earlier list and comparing the whole result also
      // proves that the other records kept their order.
      expected.erase(std::find(expected.begin(), expected.end(), c.dropped));
    }
    expected.push_back("new");
    EXPECT_EQ(after, expected);
  }
}

TEST_F(CallLogStoreTest, DeleteMovesTheRestUpAndKeepsTheCounters) {
  CCallLogStore store(FolderOf(root_));
  store.Add(Call(kCallKindDialled, "a"));
  store.Add(Call(kCallKindReceived, "b"));
  store.Add(Call(kCallKindMissed, "c"));
  EXPECT_EQ(store.Delete(0), 1);
  EXPECT_EQ(Numbers(store), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(store.DialledCount(), 0);
  EXPECT_EQ(store.OtherCount(), 2);
  CallLogRecord* records = nullptr;
  store.GetRecords(&records);
  // GetRecords gives the whole slot array, so the slot just past the last record can be read.
  // Deletion has to clear it and not leave a second copy of "c" there.
  EXPECT_EQ(records[2].Number(), "");  // the freed slot is zero
  // An index that is no record's changes nothing.
  EXPECT_EQ(store.Delete(2), 0);
  EXPECT_EQ(store.Delete(-1), 0);
  EXPECT_EQ(store.Count(), 2);
  store.RemoveAll();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.OtherCount(), 0);
}

TEST_F(CallLogStoreTest, LoadingSkipsEmptyAndDamagedBlocksAndACutLastBlock) {
  CCallLogStore writer(FolderOf(root_));
  writer.Add(Call(kCallKindReceived, "first"));
  writer.Add(Call(kCallKindDialled, "second"));
  std::vector<BYTE> file = writer.FileBytes();
  std::vector<BYTE> zero(kCallLogRecordSize, 0);
  // A sound record with its kind digit changed to 7. The rest of the block is valid, so the kind
  // alone must be enough to reject it.
  std::vector<BYTE> bad = std::vector<BYTE>(file.begin(), file.begin() + kCallLogRecordSize);
  bad[0] = '7';
  std::vector<BYTE> damaged;
  // The file becomes an empty block, "first", the bad block, "second", and 40 bytes of a third
  // record. Sound records on both sides of the bad one show that reading goes on after damage.
  damaged.insert(damaged.end(), zero.begin(), zero.end());
  damaged.insert(damaged.end(), file.begin(), file.begin() + kCallLogRecordSize);
  damaged.insert(damaged.end(), bad.begin(), bad.end());
  damaged.insert(damaged.end(), file.begin() + kCallLogRecordSize, file.end());
  damaged.insert(damaged.end(), file.begin(), file.begin() + 40);  // cut short
  WriteHostFile(HostFile(), damaged);

  CCallLogStore store(FolderOf(root_));
  store.Load();
  EXPECT_EQ(Numbers(store), (std::vector<std::string>{"first", "second"}));
  // The result counts damaged pieces, here the unknown kind and the cut tail. The all-zero block
  // is passed over without being counted.
  EXPECT_EQ(store.LoadFileBytes(damaged.data(), damaged.size()), 2);
  // What was read is never changed on disk by reading it.
  EXPECT_EQ(ReadHostFile(HostFile()), damaged);
}

TEST_F(CallLogStoreTest, AFileCutAtAnyLengthLoadsItsWholeBlocks) {
  CCallLogStore writer(FolderOf(root_));
  writer.Add(Call(kCallKindReceived, "r"));
  writer.Add(Call(kCallKindDialled, "d"));
  writer.Add(Call(kCallKindMissed, "m"));
  const std::vector<BYTE> file = writer.FileBytes();
  // Takes in length 0 and the full length. With 99-byte records 197 bytes give one call and 198
  // give two, which is what the whole-number division works out.
  for (size_t length = 0; length <= file.size(); ++length) {
    CCallLogStore store(FolderOf(root_));
    store.LoadFileBytes(file.data(), length);
    EXPECT_EQ(store.Count(), static_cast<int>(length / kCallLogRecordSize)) << length;
  }
}

TEST_F(CallLogStoreTest, AFileWithMoreThanAClassHoldsKeepsTheNewest) {
  CCallLogStore writer(FolderOf(root_));
  std::vector<BYTE> file;
  // The file is put together by hand because a store drops calls beyond its limit and so could not
  // write 70 dialled ones.
  for (int i = 0; i < 70; ++i) {
    CallLogRecord record = Call(kCallKindDialled, std::to_string(i));
    record.bytes[0] = '1';
    file.insert(file.end(), record.bytes, record.bytes + kCallLogRecordSize);
  }
  CCallLogStore store(FolderOf(root_));
  store.LoadFileBytes(file.data(), file.size());
  ASSERT_EQ(store.Count(), kCallLogClassLimit);
  // 70 calls less the 30 that fit leaves 0 to 39 dropped, so the oldest call kept is 40.
  EXPECT_EQ(Numbers(store).front(), "40");
  EXPECT_EQ(Numbers(store).back(), "69");
}

TEST_F(CallLogStoreTest, AFailedWriteKeepsTheOldFileAndTellsTheUser) {
  CCallLogStore store(FolderOf(root_));
  store.Add(Call(kCallKindDialled, "kept"));
  ASSERT_EQ(store.Save(), 1);
  const std::vector<BYTE> before = ReadHostFile(HostFile());
  // The temporary's name is taken by a folder that cannot be removed.
  ASSERT_EQ(::mkdir((HostFile() + ".tmp").c_str(), 0755), 0);
  // A file inside makes the folder impossible to remove with a plain delete, so the store cannot
  // clear the name for its temporary and the save has to fail.
  WriteHostFile(HostFile() + ".tmp/x", {1});
  store.Add(Call(kCallKindDialled, "lost"));
  EXPECT_EQ(store.Save(), 0);
  ASSERT_EQ(services_.notices.size(), 1u);
  EXPECT_EQ(services_.notices[0].text, u"File Open Failed!");
  EXPECT_EQ(services_.notices[0].timeout_ms, 2000);
  // The failure comes before the old file is touched, so the call saved earlier is still whole on
  // the disk.
  EXPECT_EQ(ReadHostFile(HostFile()), before);
  EXPECT_EQ(store.Count(), 2);  // the records stay in memory
}

TEST_F(CallLogStoreTest, AnInterruptedReplacementIsFinishedOrUndoneBeforeReading) {
  // These two stores only supply bytes for the files below. Neither is saved, so they leave
  // nothing in the folder themselves.
  CCallLogStore old_content(FolderOf(root_));
  old_content.Add(Call(kCallKindDialled, "old"));
  CCallLogStore new_content(FolderOf(root_));
  new_content.Add(Call(kCallKindDialled, "new"));
  struct Case {
    const char* what;
    bool file, temp, backup;
    const char* loaded;
  };
  // The file's own presence decides. With it there, it is read and the leftovers go. Without it, a
  // temporary beside a backup is complete new content and takes its place, and a backup alone is
  // put back.
  const Case cases[] = {
      {"crash after the old file stepped aside", false, true, true, "new"},
      {"crash with only the backup left", false, false, true, "old"},
      {"an unfinished temporary beside the file", true, true, false, "old"},
      {"a stale backup beside the file", true, false, true, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before left behind. The result is not looked at because some of the
    // names may not exist.
    std::remove(HostFile().c_str());
    std::remove((HostFile() + ".tmp").c_str());
    std::remove((HostFile() + ".bak").c_str());
    if (c.file) WriteHostFile(HostFile(), old_content.FileBytes());
    if (c.temp) WriteHostFile(HostFile() + ".tmp", new_content.FileBytes());
    if (c.backup) WriteHostFile(HostFile() + ".bak", old_content.FileBytes());
    CCallLogStore store(FolderOf(root_));
    store.Load();
    EXPECT_EQ(Numbers(store), std::vector<std::string>{c.loaded});
    // Loading must leave neither helper file, or a later start could take old content for an
    // interrupted save.
    EXPECT_FALSE(std::ifstream(HostFile() + ".tmp").good());
    EXPECT_FALSE(std::ifstream(HostFile() + ".bak").good());
  }
}

TEST_F(CallLogStoreTest, AFileBesideABackupIsTheNewContentWhateverItsLength) {
  // The new content takes the file's name only once it is whole on the disk, so a
  // file beside a backup is never an unfinished write: an empty one is a store that
  // was emptied ("delete all", the phone reset) before the backup was removed.
  CCallLogStore good(FolderOf(root_));
  good.Add(Call(kCallKindDialled, "old1"));
  good.Add(Call(kCallKindMissed, "old2"));
  const std::vector<BYTE> backup = good.FileBytes();
  CCallLogStore newer(FolderOf(root_));
  newer.Add(Call(kCallKindDialled, "new1"));
  newer.Add(Call(kCallKindDialled, "new2"));
  const std::vector<BYTE> whole = newer.FileBytes();
  struct Case {
    const char* what;
    size_t main_bytes;
    std::vector<std::string> loaded;
    bool set_aside;  // damaged by something else: kept at the next save
  };
  // The third case is one byte short: the first record is whole and loads, the second is cut and
  // is lost, and the file counts as damaged. The empty file is whole as it stands, so the backup
  // must not bring the old calls back.
  const Case cases[] = {
      {"an emptied store", 0, {}, false},
      {"a whole file", whole.size(), {"new1", "new2"}, false},
      {"a file cut inside its last record", whole.size() - 1, {"new1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveStoreFiles();
    const std::vector<BYTE> main_file(whole.begin(), whole.begin() + static_cast<long>(c.main_bytes));
    WriteHostFile(HostFile(), main_file);
    WriteHostFile(HostFile() + ".bak", backup);
    CCallLogStore store(FolderOf(root_));
    store.Load();
    EXPECT_EQ(Numbers(store), c.loaded);
    EXPECT_FALSE(std::ifstream(HostFile() + ".bak").good());
    // Saving and loading once more shows that the choice made at the first load lasts and that no
    // backup content returns later.
    ASSERT_EQ(store.Save(), 1);
    CCallLogStore again(FolderOf(root_));
    again.Load();
    EXPECT_EQ(Numbers(again), c.loaded);
    if (c.set_aside) {
      // The kept copy must be the file as it was found, with its cut record, and not the calls
      // that could be read from it.
      EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), main_file);
    } else {
      EXPECT_FALSE(std::ifstream(HostFile() + ".bad").good());
    }
  }
}

TEST_F(CallLogStoreTest, AFileWithDamagedRecordsIsKeptAsideNotOverwritten) {
  CCallLogStore writer(FolderOf(root_));
  // Ten calls of each class, well below the limits, so any call missing after loading was lost to
  // the damage and not dropped for room.
  for (int i = 0; i < 20; ++i) writer.Add(Call(i % 2 == 0 ? kCallKindDialled : kCallKindReceived, "n" + std::to_string(i)));
  const std::vector<BYTE> good = writer.FileBytes();
  std::vector<BYTE> stray{'x'};  // one stray byte in front shifts every record
  stray.insert(stray.end(), good.begin(), good.end());
  std::vector<BYTE> one_bad = good;
  // Changes the kind digit of the sixth record only. Blocks have a fixed size, so the 14 records
  // after it still line up and 19 of the 20 load.
  one_bad[5 * kCallLogRecordSize] = '7';  // no such kind
  struct Case {
    const char* what;
    std::vector<BYTE> file;
    int loaded;
  };
  const Case cases[] = {{"a stray byte in front", stray, 0}, {"one record of an unknown kind", one_bad, 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case without earlier copies, so the damaged file gets the first name, ".bad".
    RemoveStoreFiles();
    WriteHostFile(HostFile(), c.file);
    {
      // Loading alone changes nothing on the disk.
      CCallLogStore store(FolderOf(root_));
      store.Load();
      EXPECT_EQ(store.Count(), c.loaded);
    }
    EXPECT_EQ(ReadHostFile(HostFile()), c.file);
    CCallLogStore store(FolderOf(root_));
    store.Load();
    // A new call before saving makes sure the file really is rewritten over damaged content, the
    // moment at which the old bytes could be lost.
    store.Add(Call(kCallKindMissed, "after"));
    ASSERT_EQ(store.Save(), 1);
    EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), c.file) << "the damaged file is kept whole";
    CCallLogStore again(FolderOf(root_));
    again.Load();
    EXPECT_EQ(again.Count(), c.loaded + 1);
    EXPECT_EQ(Numbers(again).back(), "after");
    // The file now read is sound: the next save keeps no second copy.
    ASSERT_EQ(again.Save(), 1);
    EXPECT_FALSE(std::ifstream(HostFile() + ".bad1").good());
  }
}

// A block that happens to begin with a kind digit is read only when every field is
// what the writer writes: random blocks never load as calls, a record with one
// field damaged is dropped, and a name an older writer cut inside a character
// opens without the half character.
TEST_F(CallLogStoreTest, EveryFieldOfARecordReadIsChecked) {
  // Every block begins with a valid kind digit, so the kind test passes for all 300 and the other
  // fields have to reject them. The seed is fixed, so each run checks the same bytes.
  const std::vector<BYTE> random_file = log_test::RandomDigitLedBlocks(300, kCallLogRecordSize, 3, 7);
  CCallLogStore store(FolderOf(root_));
  EXPECT_EQ(store.LoadFileBytes(random_file.data(), random_file.size()), 300);
  EXPECT_EQ(store.Count(), 0);

  namespace r = call_log_record;
  // One change set for a sound record: pairs of offset and new byte. A row that loads also gives
  // the name expected after reading.
  struct Row {
    const char* what;
    std::vector<std::pair<int, BYTE>> changes;
    bool loads;
    std::string name;  // as read, when it loads
  };
  const std::string korean = "\xB0\xA1\xB0\xA1";  // two syllables
  // In the half pair, 0x81 opens a two-byte character and the space after it cannot close one. In
  // the date row a zero ends the text at offset 8, yet a digit follows at 10. The cut name ends in
  // a lone 0xB0, which is dropped and leaves two syllables; zeros cover the rest of "name 2002".
  const Row rows[] = {
      {"sound", {}, true, "name 2002"},
      {"a control byte in the number", {{r::kNumber + 1, 0x07}}, false, ""},
      {"half a pair inside the name", {{r::kName, 0x81}, {r::kName + 1, 0x20}}, false, ""},
      {"a letter in the duration", {{r::kDuration + 2, 'x'}}, false, ""},
      {"a letter in the date", {{r::kDate + 3, 'x'}}, false, ""},
      {"bytes after the date's end", {{r::kDate + 8, 0}, {r::kDate + 10, '5'}}, false, ""},
      {"a name cut inside a character",
       {{r::kName, 0xB0}, {r::kName + 1, 0xA1}, {r::kName + 2, 0xB0}, {r::kName + 3, 0xA1}, {r::kName + 4, 0xB0},
        {r::kName + 5, 0}, {r::kName + 6, 0}, {r::kName + 7, 0}, {r::kName + 8, 0}},
       true, korean},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CallLogRecord sound = Call(kCallKindDialled, "2002");
    std::vector<BYTE> file;
    AppendStoreRecord(sound.bytes, kCallLogRecordSize, &file);
    // The bytes are changed after the record has been laid out for the file, so no writer gets the
    // chance to correct them.
    for (const auto& [offset, value] : row.changes) file[static_cast<size_t>(offset)] = value;
    CCallLogStore one(FolderOf(root_));
    // The return value is the number of damaged blocks, so it is 0 exactly where the single record
    // loads.
    EXPECT_EQ(one.LoadFileBytes(file.data(), file.size()), row.loads ? 0 : 1);
    ASSERT_EQ(one.Count(), row.loads ? 1 : 0);
    if (!row.loads) continue;
    CallLogRecord* records = nullptr;
    one.GetRecords(&records);
    EXPECT_EQ(records[0].Name(), row.name);
    EXPECT_EQ(records[0].Number(), "2002");
  }
}

// A damaged file is kept under a name of its own as soon as it is read, and the
// person is told which; a second start before any save names the same copy.
TEST_F(CallLogStoreTest, ADamagedFileIsSetAsideAsItIsReadAndThePersonIsToldWhere) {
  CCallLogStore writer(FolderOf(root_));
  // Thirty calls of each class fill the store completely, the largest log it can write.
  for (int i = 0; i < 60; ++i) writer.Add(Call(i % 2 == 0 ? kCallKindDialled : kCallKindReceived, std::to_string(i)));
  std::vector<BYTE> file{'x'};  // one stray byte in front of a 60-call log
  const std::vector<BYTE> good = writer.FileBytes();
  file.insert(file.end(), good.begin(), good.end());
  WriteHostFile(HostFile(), file);
  // Two starts with no save between them: the second finds the same damaged file and the copy
  // already made, and has to name that copy and not make ".bad1".
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    CCallLogStore store(FolderOf(root_));
    store.Load();
    EXPECT_EQ(store.TakeLoadNotice(), u"CallLog.txt damaged!\nKept as CallLog.txt.bad");
    // Taking the notice also clears it, so the person is told once per load.
    EXPECT_EQ(store.TakeLoadNotice(), u"");
    EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), file);
    EXPECT_EQ(ReadHostFile(HostFile()), file);  // the file itself waits for the next save
    EXPECT_FALSE(std::ifstream(HostFile() + ".bad1").good());
  }
  CCallLogStore store(FolderOf(root_));
  store.Load();
  // This save replaces the damaged file with a sound one, so the next start has nothing to report
  // while the copy stays as it was.
  ASSERT_EQ(store.Save(), 1);
  CCallLogStore sound(FolderOf(root_));
  sound.Load();
  EXPECT_EQ(sound.TakeLoadNotice(), u"");
  EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), file);
}

TEST_F(CallLogStoreTest, DamagedFilesKeepTheirNewestCopiesWhenEveryNameIsTaken) {
  for (int n = 0; n < kMaxSetAsideFiles + 2; ++n) {
    // One repeated letter gives no valid kind digit, and the extra byte adds a cut tail, so
    // nothing loads. The letter changes with n and tells later which pass each copy came from.
    const std::vector<BYTE> damaged(kCallLogRecordSize + 1, static_cast<BYTE>('a' + n));
    WriteHostFile(HostFile(), damaged);
    CCallLogStore store(FolderOf(root_));
    store.Load();
    ASSERT_EQ(store.Save(), 1) << n;
  }
  EXPECT_EQ(ReadHostFile(HostFile() + ".bad").front(), 'a');
  EXPECT_EQ(ReadHostFile(HostFile() + ".bad8").front(), 'a' + 8);
  // The early copies keep their names, ".bad" from pass 0 and ".bad8" from pass 8. Once the names
  // run out the last one is used again, so ".bad9" holds the final pass, n = kMaxSetAsideFiles +
  // 1.
  EXPECT_EQ(ReadHostFile(HostFile() + ".bad9").front(), 'a' + kMaxSetAsideFiles + 1);
  // No record could be read in any pass, so each save wrote a store without calls, which is a file
  // of no bytes.
  EXPECT_EQ(ReadHostFile(HostFile()).size(), 0u);
}

TEST_F(CallLogStoreTest, AFileThatCannotBeReadWholeIsSetAsideBeforeTheNextSave) {
  struct Case {
    const char* what;
    bool folder;  // a folder where the file should be: opened, never read
  };
  const Case cases[] = {{"an unreadable file", true}, {"a file longer than a store reads", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveStoreFiles();
    // One byte more than a store reads, the smallest file that is too long.
    const std::vector<BYTE> long_file(kMaxStoreFileBytes + 1, '1');
    if (c.folder) {
      ASSERT_EQ(::mkdir(HostFile().c_str(), 0755), 0);
      // The file inside shows later that the folder was moved with its content and not emptied or
      // made anew.
      WriteHostFile(HostFile() + "/inside", {7});
    } else {
      WriteHostFile(HostFile(), long_file);
    }
    CCallLogStore store(FolderOf(root_));
    store.Load();
    // Leaves only "after" to be saved, whatever the load took in. Emptying the store must not make
    // it forget that the file still has to be set aside.
    store.RemoveAll();
    store.Add(Call(kCallKindDialled, "after"));
    ASSERT_EQ(store.Save(), 1);
    // The old content waits beside the new file, untouched.
    if (c.folder) {
      EXPECT_EQ(ReadHostFile(HostFile() + ".bad/inside"), std::vector<BYTE>{7});
    } else {
      EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), long_file);
    }
    CCallLogStore again(FolderOf(root_));
    again.Load();
    EXPECT_EQ(Numbers(again), std::vector<std::string>{"after"});
    // Only the first save sets the file aside.
    ASSERT_EQ(again.Save(), 1);
    EXPECT_FALSE(std::ifstream(HostFile() + ".bad1").good());
  }
}

TEST_F(CallLogStoreTest, EachChangeIsToldAndEveryRecordKeepsItsIdentity) {
  CCallLogStore store(FolderOf(root_));
  int told = 0;
  // The callback counts changes. The token it returns is needed to end the subscription, and the
  // counter must outlive it because the lambda holds a reference.
  const int token = store.Subscribe([&told] { ++told; });
  for (int i = 1; i <= kCallLogClassLimit; ++i) store.Add(Call(kCallKindDialled, "d" + std::to_string(i)));
  EXPECT_EQ(told, kCallLogClassLimit);
  // d1 is in slot 0, so slot 27 holds d28. The identity belongs to the record and not to the slot.
  const LogRecordId d28 = store.RecordId(27);
  const LogRecordId d1 = store.RecordId(0);
  store.Add(Call(kCallKindDialled, "new"));  // d1 goes, the rest move down
  // A dropped record's identity finds nothing and does not pass to the record that moved into its
  // slot. d28 is found one slot lower, at 26.
  EXPECT_EQ(store.IndexOfRecord(d1), -1);
  ASSERT_EQ(store.IndexOfRecord(d28), 26);
  ASSERT_EQ(store.Delete(store.IndexOfRecord(d28)), 1);
  EXPECT_EQ(store.IndexOfRecord(d28), -1);
  // Deleting d28 moves d29 into slot 26, so the same index now means another call. This is why a
  // row should be found by identity.
  EXPECT_EQ(Numbers(store)[26], "d29");
  // An index past the last slot gives 0, the answer for no record.
  EXPECT_EQ(store.RecordId(kCallLogSlots), 0u);
  store.Unsubscribe(token);
  store.RemoveAll();
  // One notice for each of the first calls, one for "new" although it also dropped d1, and one for
  // the deletion. RemoveAll comes after Unsubscribe and is not counted.
  EXPECT_EQ(told, kCallLogClassLimit + 2);
}

TEST_F(CallLogStoreTest, TheWindowsRecordsLandInTheFile) {
  CCallLogStore store(FolderOf(root_));
  store.Load();
  // Goes through the interface the keyset window uses. No Save follows, so a record added this way
  // has to reach the file by itself.
  CallLogSink* sink = &store;
  CallLogFields fields;
  fields.kind = kCallKindMissed;
  fields.number = "5551234";
  // With no duration the field is still filled, as "0000", so a missed call has the same layout as
  // the others.
  fields.no_duration = true;
  sink->AddCallRecord(EncodeCallLogRecord(fields));
  CCallLogStore again(FolderOf(root_));
  again.Load();
  ASSERT_EQ(again.Count(), 1);
  CallLogRecord* records = nullptr;
  again.GetRecords(&records);
  EXPECT_EQ(records[0].Kind(), kCallKindMissed);
  EXPECT_EQ(records[0].Number(), "5551234");
  EXPECT_EQ(records[0].Duration(), "0000");
}

TEST_F(CallLogStoreTest, ANumberFillingItsFieldEndsAtTheField) {
  // Sixteen digits fill the number field and leave no room for a closing zero. Reading has to stop
  // at the field's end, or the name that follows would run into the number.
  CallLogRecord record = Call(kCallKindDialled, "0123456789012345");  // 16 digits
  EXPECT_EQ(record.Number(), "0123456789012345");
  // Does the same to the name: with no zero in it, its length must be exactly the size of the
  // field.
  std::memset(record.bytes + call_log_record::kName, 'x', call_log_record::kNameSize);
  EXPECT_EQ(record.Name().size(), static_cast<size_t>(call_log_record::kNameSize));
}

}  // namespace

// The keyset window's own record builders, with the stores as its sinks.
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/msg_log_store.h"

namespace {

TEST_F(CallLogStoreTest, AMissedCallAndAMessageOfTheKeysetWindowLandInTheFiles) {
  CCallLogStore calls(FolderOf(root_));
  calls.Load();
  CMsgLogStore messages(FolderOf(root_));
  {
    // The window lives only inside this block and both stores were made before it, so the sinks it
    // holds stay valid for its whole life.
    CSoftphoneDlg window(nullptr);
    window.SetCallLogSink(&calls);
    window.SetMsgLogSink(&messages);
    std::strcpy(window.m_szDialNumber, "0311112222");
    window.m_nCallRecordState = 3;  // it rang and was never answered
    window.m_byCallType = 2;
    window.SaveCallLog();
    // The block starts as zeros, so the text at 24 and the sender's number at 152 both end where
    // the copied bytes end.
    BYTE block[kRecvSmsBlockSize] = {};
    std::memcpy(block + 24, "see you", 7);
    std::memcpy(block + 152, "2001", 4);
    window.SaveSmsLog(FALSE, block);
    EXPECT_EQ(window.GetUnreadCount(), 1);
  }
  CCallLogStore calls_again(FolderOf(root_));
  calls_again.Load();
  ASSERT_EQ(calls_again.Count(), 1);
  CallLogRecord* records = nullptr;
  calls_again.GetRecords(&records);
  EXPECT_EQ(records[0].Kind(), kCallKindMissed);
  EXPECT_EQ(records[0].Number(), "0311112222");
  // No duration was set on the window. A call that was not answered is stored with zero minutes
  // and seconds.
  EXPECT_EQ(records[0].Duration(), "0000");
  EXPECT_EQ(records[0].CallType(), 2);
  // A second store on the same folder, so the message and its unread state are read from the file
  // and not from the store the window wrote to.
  CMsgLogStore messages_again(FolderOf(root_));
  MsgLogRecord* message = nullptr;
  ASSERT_EQ(messages_again.RecvCount(), 1);
  messages_again.GetRecvMsg(0, &message);
  EXPECT_EQ(message->Number(), "2001");
  EXPECT_EQ(message->Text(), "see you");
  EXPECT_EQ(messages_again.GetUnreadCount(), 1);
}

}  // namespace
