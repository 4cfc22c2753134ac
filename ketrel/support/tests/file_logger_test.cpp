// CFileLogger: the daily file's name and line format, the level filter, long
// lines, the clean-up among decoy files, and many threads logging at once.
#include "ketrel/support/file_logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ketrel/support/util.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Checks the logger through the files it leaves behind. The fixture gives each test its own
// temporary device root and a manual clock standing at 14:07:09.045 on 5 March 2026, so file names
// and time stamps can be compared as exact text. Tests log to device paths such as \logs and read
// the result back through the host path under root_. Time moves only when a test calls Advance,
// which is how day changes are reached without waiting.
class FileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third field is the day of the week (4 is Thursday), and the day of the month follows it.
    SYSTEMTIME local = {2026, 3, 4, 5, 14, 7, 9, 45};
    clock_.SetLocalOffsetSeconds(0);
    clock_.SetLocalTime(local);
    platform::SetClockForTesting(&clock_);
  }
  // The clock is a member of the fixture, so the global pointer to it must be cleared before the
  // fixture is destroyed.
  void TearDown() override { platform::SetClockForTesting(nullptr); }

  std::string HostFile(const std::string& relative) { return root_.path() + "/" + relative; }

  // A missing file reads as empty text, just like an empty one; tests that care about the
  // difference use Exists.
  std::string Read(const std::string& relative) {
    std::ifstream in(HostFile(relative), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // True for folders as well, which the clean-up test relies on for its folder with a log file's
  // name.
  bool Exists(const std::string& relative) {
    struct stat info;
    return stat(HostFile(relative).c_str(), &info) == 0;
  }

  void Touch(const std::string& relative) { std::ofstream(HostFile(relative)) << "x"; }

  platform::testing::TempDeviceRoot root_;
  platform::ManualClock clock_;
};

TEST_F(FileLoggerTest, DailyFileNameAndLineFormat) {
  CFileLogger logger(u"\\logs", 2, 0);
  logger.setFileHeader(u"Sip");
  ASSERT_TRUE(logger.writeLog(u"REGISTER sent", 2));
  clock_.Advance(1000);
  // A line feed inside the text is followed by two blanks, so continuation lines stand apart from
  // stamped ones; a line feed at the very end gets none.
  ASSERT_TRUE(logger.writeLog(u"a\nb", 0));
  ASSERT_TRUE(logger.writeLog(u"ends in a line feed\n", 1));
  EXPECT_EQ(Read("logs/Sip20260305.txt"),
            "14:07:09.045 [W] REGISTER sent\r\n"
            "14:07:10.045 [S] a\n  b\r\n"
            "14:07:10.045 [E] ends in a line feed\n\r\n");
  // A new day goes to a new file by itself.
  clock_.Advance(10 * 3600 * 1000);
  // Ten hours after 14:07:10 is 00:07:10 on 6 March, so the same logger must switch files without
  // being told.
  ASSERT_TRUE(logger.writeLog(u"next day", 2));
  EXPECT_EQ(Read("logs/Sip20260306.txt"), "00:07:10.045 [W] next day\r\n");
}

TEST_F(FileLoggerTest, LevelFilterAndTags) {
  struct Case {
    int logger_level;
    int line_level;
    bool written;
    const char* tag;
  };
  // A line is written when its level is not above the logger's: 2 passes at logger level 2, and 3
  // does not. Level -1 passes too and is tagged like 0.
  const Case cases[] = {
      {2, 0, true, "[S]"}, {2, 1, true, "[E]"},  {2, 2, true, "[W]"}, {2, 3, false, ""},
      {2, 4, false, ""},   {2, 5, false, ""},    {9, 9, true, "[F]"}, {9, 3, true, "[I]"},
      {9, 4, true, "[D]"}, {2, -1, true, "[S]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    CFileLogger logger(u"\\levels", c.logger_level, 0);
    CString prefix;
    // A prefix of its own gives each case a separate file, so Exists cannot be misled by a line
    // from an earlier case.
    prefix.Format(u"P%d_", n++);
    logger.setFileHeader(prefix);
    EXPECT_EQ(logger.canWrite(c.line_level), c.written);
    EXPECT_EQ(logger.writeLog(u"x", c.line_level), c.written);
    std::string file = "levels/" + platform::ToUtf8(prefix) + "20260305.txt";
    if (c.written) {
      EXPECT_EQ(Read(file), std::string("14:07:09.045 ") + c.tag + " x\r\n");
    } else {
      EXPECT_FALSE(Exists(file));
    }
  }
}

TEST_F(FileLoggerTest, NoDirectoryMeansLoggingOff) {
  // Neither logger has a directory. The loop starts at -1, a level that the filter otherwise lets
  // through, to show that the missing directory decides.
  CFileLogger by_default;
  CFileLogger empty(u"", 5, 0);
  for (int level = -1; level <= 6; ++level) {
    EXPECT_FALSE(by_default.canWrite(level));
    EXPECT_FALSE(empty.canWrite(level));
    EXPECT_FALSE(empty.writeLog(u"x", level));
  }
}

TEST_F(FileLoggerTest, DirectoryGetsItsBackslashAndIsCreated) {
  CFileLogger logger;  // prefix "LOG"
  logger.setLogDirectory(u"\\Temp");
  EXPECT_TRUE(logger.writeLog(u"one", 2));
  EXPECT_EQ(Read("Temp/LOG20260305.txt"), "14:07:09.045 [W] one\r\n");
  // With or without the final backslash the same file is meant, so the second line is appended to
  // the first.
  logger.setLogDirectory(u"\\Temp\\");
  EXPECT_TRUE(logger.writeLog(u"two", 2));
  EXPECT_EQ(Read("Temp/LOG20260305.txt"), "14:07:09.045 [W] one\r\n14:07:09.045 [W] two\r\n");
  // Only one level is created.
  logger.setLogDirectory(u"\\missing\\deeper");
  EXPECT_FALSE(logger.writeLog(u"x", 2));
}

TEST_F(FileLoggerTest, LongTextIsWrittenWhole) {
  CFileLogger logger(u"\\long", 2, 0);
  logger.setFileHeader(u"L");
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
  // Line feeds near the buffer's end make the two blanks cross its boundary.
  text[4077] = u'\n';
  // The stamp and tag take 17 characters, so the line feed at 4077 lands at output offset 4094 and
  // its two blanks at 4095 and 4096, on both sides of the 4096 mark.
  text[4078] = u'\n';
  ASSERT_TRUE(logger.writeLog(CString(std::u16string_view(text)), 2));
  std::string expected = "14:07:09.045 [W] ";
  for (size_t i = 0; i < text.size(); ++i) {
    expected += static_cast<char>(text[i]);
    if (text[i] == u'\n') expected += "  ";
  }
  expected += "\r\n";
  EXPECT_EQ(Read("long/L20260305.txt"), expected);
}

TEST_F(FileLoggerTest, CleanUpDeletesOnlyTheOldestDailyFiles) {
  mkdir(HostFile("clean").c_str(), 0755);
  mkdir(HostFile("clean/Sip20200101.txt").c_str(), 0755);  // a folder, not a file
  const char* daily[] = {"Sip20260301.txt", "Sip20260302.txt", "Sip20260303.txt"};
  // Each decoy misses the pattern of prefix, eight digits and .txt in some way: no date, letters,
  // seven or nine digits, another prefix or another extension.
  const char* decoys[] = {"Sip.txt",          "SipNotes.txt",      "Sip2026030.txt",
                          "Sip202603011.txt", "Other20200101.txt", "Sip2026030x.txt",
                          "Sip20200101.log",  "XSip20200101.txt"};
  for (const char* name : daily) Touch(std::string("clean/") + name);
  for (const char* name : decoys) Touch(std::string("clean/") + name);

  CFileLogger logger(u"\\clean", 2, 0);
  logger.setFileHeader(u"Sip");
  // Setting a new count runs the clean-up itself: of three daily files the oldest goes and two
  // stay.
  logger.setKeepCount(2);
  EXPECT_FALSE(Exists("clean/Sip20260301.txt"));
  EXPECT_TRUE(Exists("clean/Sip20260302.txt"));
  EXPECT_TRUE(Exists("clean/Sip20260303.txt"));
  for (const char* name : decoys) EXPECT_TRUE(Exists(std::string("clean/") + name)) << name;
  EXPECT_TRUE(Exists("clean/Sip20200101.txt"));

  // The same count again runs no clean-up.
  Touch("clean/Sip20260101.txt");
  logger.setKeepCount(2);
  EXPECT_TRUE(Exists("clean/Sip20260101.txt"));
  // An explicit call cleans up even though the count has not changed. The file of 1 January is now
  // the oldest of three, so it is the one removed.
  logger.deleteLog();
  EXPECT_FALSE(Exists("clean/Sip20260101.txt"));
  EXPECT_TRUE(Exists("clean/Sip20260302.txt"));

  // An empty prefix deletes nothing.
  CFileLogger no_prefix(u"\\clean", 2, 0);
  no_prefix.setKeepCount(1);
  no_prefix.deleteLog();
  EXPECT_TRUE(Exists("clean/Sip20260302.txt"));
  EXPECT_TRUE(Exists("clean/Sip.txt"));
}

// A flood of lines never grows a day's log past twice the cap: the full file is
// moved aside once, the newest lines stay, and the clean-up takes both parts.
TEST_F(FileLoggerTest, ADaysFileIsCappedAndMovedAsideWhenFull) {
  CFileLogger logger(u"\\capped", 2, 0);
  logger.setFileHeader(u"Sip");
  logger.setMaxFileBytes(1000);
  const std::string line(90, 'x');  // 90 + 17 stamp + 2 ending = 109 bytes a line
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(logger.writeLog(CString(platform::CStringFromUtf8(line + std::to_string(i % 10))), 2));
  }
  const std::string current = Read("capped/Sip20260305.txt");
  const std::string aside = Read("capped/Sip20260305.txt.1");
  // A file may pass the cap by less than one line, hence the allowance of 110 bytes.
  EXPECT_LT(current.size(), 1000u + 110u);
  EXPECT_GE(aside.size(), 1000u);
  EXPECT_LT(aside.size(), 1000u + 110u);
  EXPECT_NE(current.find(line + "9\r\n"), std::string::npos);  // the last line
  // Tag, text, digit and line ending must reach exactly to the end of the file, so nothing follows
  // the newest line.
  EXPECT_EQ(current.rfind("[W] " + line + "9\r\n") + 4 + line.size() + 3, current.size());

  clock_.Advance(3ull * 24 * 3600 * 1000);
  // This line creates the file of 8 March, which then counts as the one day to keep; the older day
  // loses its moved-aside part as well.
  ASSERT_TRUE(logger.writeLog(u"three days on", 2));
  logger.setKeepCount(1);
  EXPECT_FALSE(Exists("capped/Sip20260305.txt"));
  EXPECT_FALSE(Exists("capped/Sip20260305.txt.1"));
  EXPECT_TRUE(Exists("capped/Sip20260308.txt"));
}

// Threads log at once into a folder that does not exist yet: one of them creates
// it, the others meet "already exists", and every line arrives whole.
TEST_F(FileLoggerTest, ManyThreadsLogWholeLines) {
  CFileLogger logger(u"\\threads", 3, 0);
  logger.setFileHeader(u"T");
  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; logger can be captured by
    // reference because the threads are joined before it goes out of scope.
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < kLines; ++i) {
        CString line;
        line.Format(u"thread %d line %d", t, i);
        EXPECT_TRUE(logger.writeLog(line, 3));
        // Sets the level it already has, so the setter runs among the writers without changing
        // which lines pass.
        if (i == kLines / 2) logger.setLogLevel(3);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::istringstream lines(Read("threads/T20260305.txt"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // rfind with position 0 tests for a prefix. A line torn by another thread would fail here, at
    // the carriage return that getline leaves in place, or in the final count of 4 * 50 = 200.
    EXPECT_EQ(line.rfind("14:07:09.045 [I] thread ", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\r');
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// The folder must end in a backslash because callers append a file name to it directly, as the
// last check does.
TEST(LibraryFolderTest, IsTheFolderOfTheLibrary) {
  CString folder = ketrel::LibraryFolder();
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_EQ(folder[folder.GetLength() - 1], u'\\');
  EXPECT_TRUE(CUtil::ExistsDirectory(folder));
  EXPECT_TRUE(CUtil::FileExists(folder + u"libketrel.so"));
}

}  // namespace
