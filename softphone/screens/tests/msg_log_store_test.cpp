// The message store on disk: three folders and their limits, the unread count,
// the file's order after a restart, damaged and cut files, the window's records.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "softphone/screens/msg_log_store.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"

namespace {

using log_test::FolderOf;

// Builds a record as a received or sent message has it. The number is cut to its field, and the
// date is twelve digits (year, month, day, hour, minute) with no terminating zero.
MsgLogRecord Msg(int kind, const std::string& number, const std::string& text = "hello") {
  MsgLogRecord record = MakeMsgLogRecord(kind, text);
  std::memcpy(record.bytes + msg_log_record::kNumber, number.data(),
              std::min<size_t>(number.size(), msg_log_record::kNumberSize));
  std::memcpy(record.bytes + msg_log_record::kDate, "202612170930", 12);
  return record;
}

// Takes the list by address: the count argument fills it, and the order in which
// arguments are evaluated is unspecified.
std::vector<std::string> Folder(MsgLogRecord* const* list, int count) {
  std::vector<std::string> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back((*list)[i].Number());
  return numbers;
}

// A file that can't be opened gives an empty vector, so a missing file shows up as a difference in
// size or content.
std::vector<BYTE> ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The kind is the block's first byte, stored as an ASCII digit. It is written over after the
// record is built, so a test can also make blocks whose first byte is no kind at all.
std::vector<BYTE> Block(char digit, const std::string& number) {
  MsgLogRecord record = Msg(0, number);
  record.bytes[0] = static_cast<BYTE>(digit);
  return std::vector<BYTE>(record.bytes, record.bytes + kMsgLogRecordSize);
}

class MsgLogStoreTest : public ::testing::Test {
 protected:
  // The same file the store reaches through FolderOf(root_), named by its path on the host so that
  // a test can read and damage it directly.
  std::string HostFile() const { return root_.path() + "/MsgLog.txt"; }

  platform::testing::TempDeviceRoot root_;
  log_test::RecordingServices services_;
};

TEST_F(MsgLogStoreTest, TheFileIsReadIntoFoldersAndWrittenBackFolderByFolder) {
  std::vector<BYTE> file;
  // The blocks are mixed on purpose. Loading sorts them by first byte and keeps the file's order
  // within a folder, so the received folder holds "unread" and then "read".
  for (auto [digit, number] : {std::pair{'3', "phrase"}, {'0', "unread"}, {'2', "sent"}, {'1', "read"}}) {
    const std::vector<BYTE> block = Block(digit, number);
    file.insert(file.end(), block.begin(), block.end());
  }
  WriteHostFile(HostFile(), file);
  CMsgLogStore store(FolderOf(root_));  // loads at construction
  MsgLogRecord* list = nullptr;
  EXPECT_EQ(Folder(&list, store.GetRecvList(&list)), (std::vector<std::string>{"unread", "read"}));
  EXPECT_EQ(Folder(&list, store.GetSentList(&list)), std::vector<std::string>{"sent"});
  EXPECT_EQ(Folder(&list, store.GetPhraseList(&list)), std::vector<std::string>{"phrase"});
  EXPECT_EQ(store.GetUnreadCount(), 1);
  ASSERT_EQ(store.Save(), 1);
  const std::vector<BYTE> saved = ReadHostFile(HostFile());
  ASSERT_EQ(saved.size(), 4u * kMsgLogRecordSize);
  // Offsets 173, 346 and 519 are the starts of the second, third and fourth records. Saving writes
  // received, sent and then phrases, which turns the order 3, 0, 2, 1 into 0, 1, 2, 3.
  EXPECT_EQ(std::string({static_cast<char>(saved[0]), static_cast<char>(saved[173]),
                         static_cast<char>(saved[346]), static_cast<char>(saved[519])}),
            "0123");
}

TEST_F(MsgLogStoreTest, TheThirtyFirstReceivedMessageDropsTheOldest) {
  struct Case {
    const char* what;
    int oldest_kind;
    int new_kind;
    int unread_after;  // of 30 messages all read but the oldest as given
  };
  const Case cases[] = {
      {"unread replaces unread", kMsgKindUnread, kMsgKindUnread, 1},
      {"read replaced by unread", kMsgKindRead, kMsgKindUnread, 1},
      {"unread replaced by read", kMsgKindUnread, kMsgKindRead, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMsgLogStore store(FolderOf(root_));
    store.AddRecvMsg(Msg(c.oldest_kind, "0"));
    // Together with "0" this makes exactly 30 messages, "0" to "29". The next one pushes out "0",
    // so "1" is then the oldest.
    for (int i = 1; i < kMsgRecvLimit; ++i) store.AddRecvMsg(Msg(kMsgKindRead, std::to_string(i)));
    store.AddRecvMsg(Msg(c.new_kind, "new"));
    MsgLogRecord* list = nullptr;
    const std::vector<std::string> numbers = Folder(&list, store.GetRecvList(&list));
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kMsgRecvLimit));
    EXPECT_EQ(numbers.front(), "1");
    EXPECT_EQ(numbers.back(), "new");
    // The count has to follow both the message that leaves and the one that comes. In the first
    // case 1 - 1 + 1 = 1; in the last the unread one leaves and a read one comes, 1 - 1 + 0 = 0.
    EXPECT_EQ(store.GetUnreadCount(), c.unread_after);
  }
}

TEST_F(MsgLogStoreTest, SentAndPhraseFoldersKeepTheirNewest) {
  CMsgLogStore store(FolderOf(root_));
  // The loop runs to the limit inclusive and so adds one too many: of phrases 0 to 10, phrase 0 is
  // dropped and 1 to 10 stay.
  for (int i = 0; i <= kMsgPhraseLimit; ++i) store.AddPhrase(Msg(kMsgKindPhrase, std::to_string(i)));
  for (int i = 0; i <= kMsgSentLimit; ++i) store.AddSentMsg(Msg(kMsgKindSent, std::to_string(i)));
  MsgLogRecord* list = nullptr;
  std::vector<std::string> phrases = Folder(&list, store.GetPhraseList(&list));
  ASSERT_EQ(phrases.size(), static_cast<size_t>(kMsgPhraseLimit));
  EXPECT_EQ(phrases.front(), "1");
  EXPECT_EQ(phrases.back(), "10");
  std::vector<std::string> sent = Folder(&list, store.GetSentList(&list));
  ASSERT_EQ(sent.size(), static_cast<size_t>(kMsgSentLimit));
  EXPECT_EQ(sent.front(), "1");
}

TEST_F(MsgLogStoreTest, MarkingReadAndUnreadMovesTheCountOnlyOnAChange) {
  CMsgLogStore store(FolderOf(root_));
  store.AddRecvMsg(Msg(kMsgKindRead, "a"));
  store.AddRecvMsg(Msg(kMsgKindUnread, "b"));
  struct Step {
    int index;
    int state;
    int unread_after;
  };
  // State 1 means read and 0 unread; the count starts at 1 because of "b". Marking "a" read again
  // changes nothing, unread makes 2, and reading "b" makes 1 however often it is repeated. Indexes
  // 5 and -1 lie outside the folder and are ignored.
  const Step steps[] = {{0, 1, 1}, {0, 0, 2}, {1, 1, 1}, {1, 1, 1}, {5, 0, 1}, {-1, 0, 1}};
  for (const Step& s : steps) {
    store.SetRecvRead(s.index, s.state);
    EXPECT_EQ(store.GetUnreadCount(), s.unread_after) << s.index << "," << s.state;
  }
  EXPECT_EQ(store.DeleteRecvMsg(0), 1);  // unread
  EXPECT_EQ(store.GetUnreadCount(), 0);
  // After the first deletion "b" has moved to index 0, so index 1 is past the end and nothing is
  // deleted.
  EXPECT_EQ(store.DeleteRecvMsg(1), 0);
}

TEST_F(MsgLogStoreTest, GettersReachTheNextEmptySlotButNeverPastAFolder) {
  CMsgLogStore store(FolderOf(root_));
  MsgLogRecord* record = nullptr;
  EXPECT_EQ(store.GetPhrase(0, &record), 1);  // the next, empty slot
  // An empty slot has the same kind, 0, as an unread message, so the kind can't tell them apart;
  // the folder's count has to.
  EXPECT_EQ(record->Kind(), 0);
  for (int i = 0; i < kMsgPhraseLimit; ++i) store.AddPhrase(Msg(kMsgKindPhrase, std::to_string(i)));
  record = nullptr;
  // In a full folder there is no next slot. The call returns 0 and leaves the caller's pointer as
  // it was, which is why it was set to null first.
  EXPECT_EQ(store.GetPhrase(kMsgPhraseLimit, &record), 0);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(store.GetRecvMsg(-1, &record), 0);
  // Replacing works on an existing phrase only.
  EXPECT_EQ(store.ReplacePhrase(kMsgPhraseLimit, Msg(kMsgKindPhrase, "x")), 0);
  // The whole record is replaced, not just its text: the old number "9" is gone afterwards because
  // the new record has none.
  EXPECT_EQ(store.ReplacePhrase(9, MakeMsgLogRecord(kMsgKindPhrase, "edited")), 1);
  ASSERT_EQ(store.GetPhrase(9, &record), 1);
  EXPECT_EQ(record->Text(), "edited");
  EXPECT_EQ(record->Number(), "");
}

TEST_F(MsgLogStoreTest, OtherFirstBytesAndACutLastBlockAreDropped) {
  std::vector<BYTE> file;
  for (auto [digit, number] : {std::pair{'0', "a"}, {'4', "bad"}, {'\0', "zero"}, {'2', "b"}}) {
    const std::vector<BYTE> block = Block(digit, number);
    file.insert(file.end(), block.begin(), block.end());
  }
  const std::vector<BYTE> cut = Block('3', "cut");
  // 100 bytes of a fifth block, shorter than a record and so not to be loaded although its kind
  // digit is valid.
  file.insert(file.end(), cut.begin(), cut.begin() + 100);
  WriteHostFile(HostFile(), file);
  CMsgLogStore store(FolderOf(root_));
  EXPECT_EQ(store.RecvCount(), 1);
  EXPECT_EQ(store.SentCount(), 1);
  EXPECT_EQ(store.GetPhraseCount(), 0);
  // The return value counts what was dropped: the blocks led by '4' and by a zero byte, and the
  // cut one at the end.
  EXPECT_EQ(store.LoadFileBytes(file.data(), file.size()), 3);
  // Cut at any length: exactly the whole good blocks before the cut are read, the
  // received one (block 0) and the sent one (block 3).
  for (size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    const size_t whole_blocks = length / kMsgLogRecordSize;
    // The constructor has already read the same file from the disk, so LoadFileBytes must start
    // from empty folders: at length 0 the received count has to be 0, not 1.
    CMsgLogStore cut_store(FolderOf(root_));
    const int dropped = cut_store.LoadFileBytes(file.data(), length);
    EXPECT_EQ(cut_store.RecvCount(), whole_blocks >= 1 ? 1 : 0);
    EXPECT_EQ(cut_store.SentCount(), whole_blocks >= 4 ? 1 : 0);
    EXPECT_EQ(cut_store.GetPhraseCount(), 0);
    const int bad_whole = (whole_blocks >= 2 ? 1 : 0) + (whole_blocks >= 3 ? 1 : 0);
    // A partial block at the end counts as one dropped piece whatever its length; a cut exactly on
    // a block boundary adds none.
    EXPECT_EQ(dropped, bad_whole + (length % kMsgLogRecordSize != 0 ? 1 : 0));
  }
}

TEST_F(MsgLogStoreTest, AFileWithDamagedBlocksIsKeptAsideNotOverwritten) {
  CMsgLogStore writer(FolderOf(root_));
  for (int i = 0; i < 5; ++i) writer.AddRecvMsg(Msg(kMsgKindRead, "r" + std::to_string(i)));
  writer.AddPhrase(Msg(kMsgKindPhrase, "p"));
  ASSERT_EQ(writer.Save(), 1);
  // The first byte lost: every block now begins with a number's first letter.
  const std::vector<BYTE> good = ReadHostFile(HostFile());
  // Six records less one byte: five whole blocks, each shifted by one, and a sixth that is a byte
  // short. None of them can be loaded.
  const std::vector<BYTE> file(good.begin() + 1, good.end());
  WriteHostFile(HostFile(), file);
  CMsgLogStore store(FolderOf(root_));
  EXPECT_EQ(store.RecvCount() + store.SentCount() + store.GetPhraseCount(), 0);
  EXPECT_EQ(ReadHostFile(HostFile()), file) << "reading changes nothing on the disk";
  // The store is empty now, so saving puts a file with a single message in the old one's place.
  // The damaged bytes must therefore still be found beside it, complete.
  store.AddSentMsg(Msg(kMsgKindSent, "s"));
  ASSERT_EQ(store.Save(), 1);
  EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), file);
  CMsgLogStore again(FolderOf(root_));
  EXPECT_EQ(again.SentCount(), 1);
  EXPECT_EQ(again.RecvCount(), 0);
}

// Random blocks led by a kind digit never load as messages; a message's text may
// hold line breaks; a damaged file is set aside as it is read and named.
TEST_F(MsgLogStoreTest, EveryFieldIsCheckedAndADamagedFileIsNamed) {
  std::vector<BYTE> file = log_test::RandomDigitLedBlocks(300, kMsgLogRecordSize, 4, 11);
  MsgLogRecord lines = Msg(kMsgKindRead, "2002", "one\r\ntwo");
  // The one good record comes last, so the loader has to go on block by block past all the bad
  // ones to reach it.
  AppendStoreRecord(lines.bytes, kMsgLogRecordSize, &file);
  WriteHostFile(HostFile(), file);
  CMsgLogStore store(FolderOf(root_));
  ASSERT_EQ(store.RecvCount(), 1);
  MsgLogRecord* read = nullptr;
  ASSERT_EQ(store.GetRecvMsg(0, &read), 1);
  EXPECT_EQ(read->Text(), "one\r\ntwo");
  EXPECT_EQ(store.SentCount() + store.GetPhraseCount(), 0);
  EXPECT_EQ(store.TakeLoadNotice(), u"MsgLog.txt damaged!\nKept as MsgLog.txt.bad");
  // No Save was called in this test, so the copy was made while loading.
  EXPECT_EQ(ReadHostFile(HostFile() + ".bad"), file);
}

TEST_F(MsgLogStoreTest, ATextFillingItsFieldEndsAtTheField) {
  const std::string long_text(120, 'x');
  MsgLogRecord record = MakeMsgLogRecord(kMsgKindPhrase, long_text);
  // 120 characters are cut to 80, which fill the field and leave no room for a terminating zero.
  // Text() has to stop at the field's size, as DateTime() does below with its twelve digits.
  EXPECT_EQ(record.Text(), std::string(80, 'x'));
  std::memset(record.bytes + msg_log_record::kDate, '9', msg_log_record::kDateSize);
  EXPECT_EQ(record.DateTime(), "999999999999");  // the last field has no terminator
}

TEST_F(MsgLogStoreTest, TheWindowsMessagesLandInTheFileAndCountAsUnread) {
  {
    CMsgLogStore store(FolderOf(root_));
    // Used through the interface that the window knows the store by. The first argument of
    // AddMsgRecord selects the folder: false is received, true is sent.
    MsgLogSink* sink = &store;
    MsgLogFields received;
    received.kind = 0;
    received.number = "2001";
    received.text = "call me";
    sink->AddMsgRecord(false, EncodeMsgLogRecord(received));
    MsgLogFields sent;
    sent.kind = 2;
    sent.number = "2002";
    sent.text = "ok";
    sink->AddMsgRecord(true, EncodeMsgLogRecord(sent));
    // Only the received message counts; a sent one is never unread.
    EXPECT_EQ(sink->UnreadCount(), 1);
  }
  // The test never calls Save, yet a second store finds both messages, so adding through the
  // interface has to bring them to the disk without it.
  CMsgLogStore again(FolderOf(root_));
  MsgLogRecord* record = nullptr;
  ASSERT_EQ(again.GetRecvMsg(0, &record), 1);
  EXPECT_EQ(record->Text(), "call me");
  EXPECT_EQ(record->Kind(), kMsgKindUnread);
  ASSERT_EQ(again.GetSentMsg(0, &record), 1);
  EXPECT_EQ(record->Number(), "2002");
  EXPECT_EQ(again.UnreadCount(), 1);
}

TEST_F(MsgLogStoreTest, AFailedWriteKeepsTheOldFile) {
  CMsgLogStore store(FolderOf(root_));
  store.AddPhrase(Msg(kMsgKindPhrase, "kept"));
  ASSERT_EQ(store.Save(), 1);
  const std::vector<BYTE> before = ReadHostFile(HostFile());
  // A directory under the temporary file's name can't be opened for writing, which makes the save
  // fail. The file put inside keeps it from being removed as an empty directory.
  ASSERT_EQ(::mkdir((HostFile() + ".tmp").c_str(), 0755), 0);
  WriteHostFile(HostFile() + ".tmp/x", {1});
  store.RemoveAllPhrases();
  EXPECT_EQ(store.Save(), 0);
  ASSERT_EQ(services_.notices.size(), 1u);
  EXPECT_EQ(services_.notices[0].text, u"File Open Failed!");
  // The phrases are removed in memory only. Because the new content goes to the temporary name
  // first, a failure there leaves the old file byte for byte.
  EXPECT_EQ(ReadHostFile(HostFile()), before);
}

}  // namespace
