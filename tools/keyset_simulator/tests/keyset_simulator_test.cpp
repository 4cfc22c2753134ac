// The simulator against a scripted phone on loopback: the login download driven
// by acknowledgements, link tests, refusals and the fault commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/tests/scripted_phone.h"

namespace keyset_sim {
namespace {

using std::chrono::milliseconds;

// Plays the phone's side of the protocol against running simulators and checks the frames that
// come back. Tests on this fixture use the sim_ and phone_ of its base class; those on
// KeptStationTest start simulators of their own on a temporary folder, so that one can end and
// another take over its station file. The phone drives the login download: it sends a phone start,
// then acknowledges a number to draw the next frames. The BCD test at the end needs neither.
class KeysetSimulatorTest : public SimulatorAndPhoneTest {
 protected:
  StationConfig station_ = StationConfig::Default();
};

TEST_F(KeysetSimulatorTest, DownloadFollowsTheAcknowledgementsAndEndsInLogin) {
  phone_->LogIn(station_);
  EXPECT_TRUE(sim_->WaitForLogin(1, milliseconds(2000)));

  // A link test on either path is answered on the signalling path.
  phone_->Send(kWideLinkTest, {1, 1, 0, 0, 0, 0, 0, 0});
  phone_->Expect(kClassLarge, kLargeLinkTest);
  phone_->Send(kWideLinkTest, {1, 1, 0, 0, 0, 0, 0, 0}, /*media=*/true);
  phone_->Expect(kClassLarge, kLargeLinkTest);
  // Both answers look alike, so the simulator's own record has to show that the second test came
  // in on the media path.
  EXPECT_TRUE(sim_->WaitForFrame(
      0, [](const ReceivedFrame& r) { return r.media_path && r.frame.id == kWideLinkTest; },
      milliseconds(1000)));
}

TEST_F(KeysetSimulatorTest, DownloadCarriesTheStation) {
  // The test takes the steps of a login one at a time, so that it can look into each frame.
  phone_->SendPhoneStart(station_.station, station_.password);
  Frame check = phone_->Expect(kClassLarge, kLargeVersCheck);
  // Payload bytes 10 to 13 hold 10 01 FF FF, and decoding stops at the first filler.
  EXPECT_EQ(BcdToString(&check.payload[22 - kHeaderSize], 4), "1001");
  EXPECT_EQ(check.At(34), 0x82);
  EXPECT_EQ(check.At(35), 0xFF);

  // The number acknowledged equals the id of the frame expected next: 9 is kLargePhoneDb0, and 19
  // further down is kLargeProgKey.
  phone_->Acknowledge(9);
  Frame db = phone_->Expect(kClassLarge, kLargePhoneDb0);
  ASSERT_EQ(db.payload.size(), 200u);
  EXPECT_EQ(BcdToString(&db.payload[16], 4), "1001");
  // The name field has 11 bytes, so the eight of "SIM 1001" are followed by three blanks.
  EXPECT_EQ(std::string(db.payload.begin() + 23, db.payload.begin() + 34), "SIM 1001   ");

  phone_->Acknowledge(19);
  Frame keys = phone_->Expect(kClassLarge, kLargeProgKey);
  EXPECT_EQ(keys.At(12), 0);
  EXPECT_EQ(keys.At(14), 101);
  // The name starts two bytes after the key's id, at payload byte 4.
  EXPECT_EQ(std::string(keys.payload.begin() + 4, keys.payload.begin() + 10), "Line 1");
}

TEST_F(KeysetSimulatorTest, StationDataAndAbsenceTextsThePhoneSentAreDownloadedAtItsNextLogin) {
  std::vector<uint8_t> set(200, 0);
  // The default language is 1, so data built from the configuration would not pass for this.
  set[4] = 4;   // language
  set[36] = 2;  // forwarding mode
  const std::string name = "DESK 7     ";
  std::copy(name.begin(), name.end(), set.begin() + 23);
  phone_->Send(kWidePhoneDb0, set);
  std::vector<uint8_t> texts(160, 0);
  const std::string back = "Back at 3";
  // The frame holds texts 11 to 20, so text 16 is entry 5 and starts at byte 80. The bytes behind
  // it stay 0, and the text must be kept without them.
  std::copy(back.begin(), back.end(), texts.begin() + 16 * 5);  // entry 16
  std::fill(texts.begin() + 16 * 9, texts.end(), ' ');          // entry 20 blank
  phone_->Send(kWideTextMsg, texts);
  // Short frames carry nothing whole: what was kept stays.
  phone_->Send(kWidePhoneDb0, std::vector<uint8_t>(150, 0x55));
  phone_->Send(kWideTextMsg, std::vector<uint8_t>(100, 0x55));
  // An earlier frame has the same id, so the size tells the two apart. The short text frame is the
  // last one sent; once it shows, the others have had their turn.
  ASSERT_TRUE(sim_->WaitForFrame(
      0, [](const ReceivedFrame& r) { return r.frame.id == kWideTextMsg && r.frame.payload.size() == 100; },
      milliseconds(2000)));
  // Kept before the frames show as received: the station read now holds them.
  const StationConfig kept = sim_->Station();
  EXPECT_EQ(kept.phone_db, set);
  // Index 15 is text 16, counted from 1.
  EXPECT_EQ(kept.program_messages[15], "Back at 3");

  phone_->SendPhoneStart(station_.station, station_.password);
  phone_->Expect(kClassLarge, kLargeVersCheck);
  phone_->Acknowledge(9);
  EXPECT_EQ(phone_->Expect(kClassLarge, kLargePhoneDb0).payload, set);
  phone_->Acknowledge(14);
  const Frame first = phone_->Expect(kClassLarge, kLargeProgramMsg);
  // Entry 1 of the first chunk is still the configured text 2: the phone's frame replaced texts 11
  // to 20 and left 1 to 10 alone.
  EXPECT_EQ(std::string(first.payload.begin() + 2 + 16, first.payload.begin() + 2 + 32), "Lunch           ");
  const Frame second = phone_->Expect(kClassLarge, kLargeProgramMsg);
  // The second chunk carries the number of its first text, 11.
  EXPECT_EQ(second.At(12), 11);
  EXPECT_EQ(std::string(second.payload.begin() + 2 + 16 * 5, second.payload.begin() + 2 + 16 * 6),
            "Back at 3       ");
  EXPECT_EQ(std::string(second.payload.begin() + 2 + 16 * 9, second.payload.end()), std::string(16, ' '));
}

// A simulator on the test's own address (free ports) keeping its station in folder.
std::unique_ptr<KeysetSimulator> StartKeeping(const std::string& folder) {
  SimulatorOptions options;
  options.address = TestAddress(2);
  options.signal_port = 0;
  options.media_port = 0;
  options.station_folder = folder;
  auto sim = std::make_unique<KeysetSimulator>(options);
  EXPECT_TRUE(sim->Start());
  return sim;
}

// Reads in binary so that the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives a test a folder of its own, named after the process and the test so that parallel runs do
// not share station files. The folder is also removed before the test, because a file left by an
// aborted run would be loaded as a kept station.
class KeptStationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("sim-station-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A phone of the test's own logged in to sim.
  std::unique_ptr<ScriptedPhone> LogIn(KeysetSimulator& sim) {
    auto phone = std::make_unique<ScriptedPhone>(TestAddress(1), TestAddress(2), sim.signal_port(), sim.media_port());
    phone->LogIn(StationConfig::Default());
    EXPECT_TRUE(sim.WaitForLogin(1, milliseconds(5000)));
    return phone;
  }
  // What the next login downloads: the station data and absence texts 11 to 20.
  static std::pair<std::vector<uint8_t>, std::string> NextDownload(ScriptedPhone& phone) {
    const StationConfig station = StationConfig::Default();
    phone.SendPhoneStart(station.station, station.password);
    phone.Expect(kClassLarge, kLargeVersCheck);
    phone.Acknowledge(9);
    const std::vector<uint8_t> data = phone.Expect(kClassLarge, kLargePhoneDb0).payload;
    // Acknowledging 14 brings two text frames; the first, with texts 1 to 10, is taken off the
    // socket and dropped.
    phone.Acknowledge(14);
    phone.Expect(kClassLarge, kLargeProgramMsg);
    const Frame second = phone.Expect(kClassLarge, kLargeProgramMsg);
    // The two bytes before the texts are skipped, which leaves ten texts of 16 bytes.
    return {data, std::string(second.payload.begin() + 2, second.payload.end())};
  }

  std::filesystem::path folder_;
};

// The station data a person set on the phone (privacy password, answer mode,
// name, forwarding, absence message) and the absence texts survive the
// simulator's end: a new simulator on the same folder downloads them.
TEST_F(KeptStationTest, ASimulatorStartedAgainDownloadsTheStationThePhoneSet) {
  // Starting from the default data gives a whole block of 200 bytes in which the fields set below
  // differ from what a fresh station would download.
  std::vector<uint8_t> set = StationConfig::Default().PhoneDbPayload();
  const uint8_t password[4] = {5, 6, 7, 8};
  std::copy(password, password + 4, set.begin());
  set[7] = 1;    // answer mode: auto answer
  set[5] = 0;    // extension display off
  set[35] = 17;  // absence message 17
  set[36] = 1;   // forwarding: always
  const std::vector<uint8_t> forward = StringToBcd("2003", 11);
  std::copy(forward.begin(), forward.end(), set.begin() + 37);
  const std::string name = "\xB1\xE8 DESK  ";  // CP949 "김" and "DESK"
  // Nine bytes are copied into the 11-byte field; the last two are already blank from the default
  // name.
  std::copy(name.begin(), name.end(), set.begin() + 23);
  std::string texts(160, ' ');
  // Text 17 is entry 6, at byte 96. The rest is blanks, as the simulator pads texts, so the
  // download can be compared byte for byte.
  texts.replace(16 * 6, 9, "Back at 3");  // entry 17
  {
    std::unique_ptr<KeysetSimulator> first = StartKeeping(folder_.string());
    EXPECT_EQ(first->station_file_state(), StationFileState::kNone);
    EXPECT_EQ(first->station_file(), (folder_ / "station-1001.dat").string());
    std::unique_ptr<ScriptedPhone> phone = LogIn(*first);
    phone->Send(kWidePhoneDb0, set);
    phone->Send(kWideTextMsg, std::vector<uint8_t>(texts.begin(), texts.end()));
    // The texts are sent last, so the wait covers the station data as well before the simulator is
    // stopped.
    ASSERT_TRUE(first->WaitForFrame(
        0, [](const ReceivedFrame& r) { return r.frame.id == kWideTextMsg; }, milliseconds(5000)));
    first->Stop();  // as `quit` ends it
  }
  // A finished save has renamed its temporary file, so none may be left behind.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "station-1001.dat.tmp"));

  // The inner scope has ended the first simulator and its phone, which frees the addresses that
  // the second pair uses again.
  std::unique_ptr<KeysetSimulator> second = StartKeeping(folder_.string());
  EXPECT_EQ(second->station_file_state(), StationFileState::kLoaded);
  std::unique_ptr<ScriptedPhone> phone = LogIn(*second);
  const auto [data, kept_texts] = NextDownload(*phone);
  EXPECT_EQ(data, set);
  EXPECT_EQ(kept_texts, texts);
}

// A station file that is not whole is reported, never read in part and never
// overwritten: the station starts from its configuration.
TEST_F(KeptStationTest, ADamagedStationFileIsReportedAndLeftAsItIs) {
  std::string whole;
  {
    std::unique_ptr<KeysetSimulator> keeping = StartKeeping(folder_.string());
    std::unique_ptr<ScriptedPhone> phone = LogIn(*keeping);
    std::vector<uint8_t> set = StationConfig::Default().PhoneDbPayload();
    // One byte that differs from the default makes the kept data distinguishable from a fresh
    // station's.
    set[0] = 9;
    phone->Send(kWidePhoneDb0, set);
    ASSERT_TRUE(keeping->WaitForFrame(
        0, [](const ReceivedFrame& r) { return r.frame.id == kWidePhoneDb0; }, milliseconds(5000)));
    keeping->Stop();
    whole = FileBytes((folder_ / "station-1001.dat").string());
    ASSERT_EQ(whole.size(), 372u);
  }
  std::string flipped = whole;
  // File byte 8 is the first byte of station data. Size and mark still fit, so the checksum alone
  // has to catch this change.
  flipped[8] = static_cast<char>(flipped[8] ^ 0x01);  // the privacy password's first digit
  std::string marked = whole;
  marked[0] = 'X';
  const struct {
    const char* name;
    std::string bytes;
  } kDamaged[] = {
      {"cut by one byte", whole.substr(0, 371)},
      {"one byte longer", whole + "x"},
      {"one bit flipped", flipped},
      {"another file's mark", marked},
      {"empty", ""},
  };
  const std::string path = (folder_ / "station-1001.dat").string();
  for (const auto& row : kDamaged) {
    SCOPED_TRACE(row.name);
    {
      // The block closes the stream, so the bytes are in the file before the simulator opens it.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << row.bytes;
    }
    std::unique_ptr<KeysetSimulator> sim = StartKeeping(folder_.string());
    EXPECT_EQ(sim->station_file_state(), StationFileState::kDamaged);
    std::unique_ptr<ScriptedPhone> phone = LogIn(*sim);
    // The full 200 bytes make this a valid update, which the running simulator must use although
    // it may not save it.
    phone->Send(kWidePhoneDb0, std::vector<uint8_t>(200, 3));
    const auto [data, texts] = NextDownload(*phone);
    EXPECT_EQ(data, std::vector<uint8_t>(200, 3)) << "kept while it runs";
    sim->Stop();
    EXPECT_EQ(FileBytes(path), row.bytes) << "overwritten";
    std::unique_ptr<KeysetSimulator> again = StartKeeping(folder_.string());
    EXPECT_EQ(again->station_file_state(), StationFileState::kDamaged);
    // A second start shows the default data again, so the update above lived in memory alone.
    EXPECT_EQ(NextDownload(*LogIn(*again)).first, StationConfig::Default().PhoneDbPayload());
  }
}

TEST_F(KeysetSimulatorTest, RefusesAWrongPasswordOrStation) {
  struct Case {
    std::string station, password;
    // Result 7 answers a wrong password, 9 a wrong station and 0 accepts. The accepted case comes
    // last, which also shows that refusals do not block a later attempt.
    uint8_t result;
  } cases[] = {{"1001", "9999", 7}, {"2002", "1234", 9}, {"1001", "1234", 0}};
  for (const Case& c : cases) {
    phone_->SendPhoneStart(c.station, c.password);
    EXPECT_EQ(phone_->Expect(kClassLarge, kLargeVersCheck).At(12), c.result) << c.station;
  }
}

TEST_F(KeysetSimulatorTest, RestartAndSilenceLeaveLinkTestsUnanswered) {
  phone_->LogIn(station_);
  sim_->Restart();
  EXPECT_FALSE(sim_->logged_in());
  // The same link test was answered while logged in, so the silence here comes from the lost
  // login.
  phone_->Send(kWideLinkTest, {1, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(phone_->Receive(300).has_value());

  phone_->LogIn(station_);
  // The count includes the login before Restart, hence 2.
  EXPECT_TRUE(sim_->WaitForLogin(2, milliseconds(2000)));
  // This time the phone stays logged in, so silence is the sole reason for the missing answer.
  sim_->SetSilent(true);
  phone_->Send(kWideLinkTest, {1, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(phone_->Receive(300).has_value());
}

TEST_F(KeysetSimulatorTest, CountsMalformedDatagramsAndDropsOnCommand) {
  // A valid frame of 14 bytes is the base for both bad ones: the first claims 15 bytes, the second
  // ends after 8, short of the 12-byte header.
  std::vector<uint8_t> frame = EncodeFrame(kClassWide, kWideLinkTest, {1, 1});
  std::vector<uint8_t> wrong_length = frame;
  wrong_length[5] = static_cast<uint8_t>(wrong_length[5] + 1);
  std::vector<uint8_t> short_header(frame.begin(), frame.begin() + 8);
  phone_->SendRaw(wrong_length);
  phone_->SendRaw(short_header);
  // The drop must be set before the valid frame goes out. That frame then counts neither as
  // malformed nor as received.
  sim_->DropNext(1);
  phone_->SendRaw(frame);
  phone_->SendPhoneStart(station_.station, station_.password);
  // The answer to the phone start shows that the datagrams sent before it have been dealt with, so
  // the counts can be read without a wait.
  phone_->Expect(kClassLarge, kLargeVersCheck);
  EXPECT_EQ(sim_->MalformedCount(), 2u);
  EXPECT_EQ(sim_->ReceivedCount(), 1u);  // only the phone start
}

TEST_F(KeysetSimulatorTest, DisplayAndLampCommandsReachThePhone) {
  phone_->SendPhoneStart(station_.station, station_.password);
  phone_->Expect(kClassLarge, kLargeVersCheck);

  ASSERT_TRUE(sim_->SendDisplay("HELLO", "1001"));
  Frame lcd = phone_->Expect(kClassNormal, kNormalDgpLcd);
  // The first payload byte is left out of the comparison.
  std::vector<uint8_t> codes(lcd.payload.begin() + 1, lcd.payload.end());
  std::vector<uint8_t> want = {1, 8, 5, 'H', 'E', 'L', 'L', 'O', 3, 8, 4, '1', '0', '0', '1', 0};
  EXPECT_EQ(codes, want);

  ASSERT_TRUE(sim_->SendLamp(2, 1));
  ASSERT_TRUE(sim_->SendLamp(5, 7));
  Frame first = phone_->Expect(kClassLarge, kLargeLedData);
  Frame second = phone_->Expect(kClassLarge, kLargeLedData);
  // A lamp's state sits at offset 12 plus its number: lamp 2 at 14, lamp 5 at 17. The second frame
  // still shows lamp 2 lit, so a lamp frame carries the earlier states along with the new one.
  EXPECT_EQ(first.At(14), 1);
  EXPECT_EQ(second.At(14), 1);
  EXPECT_EQ(second.At(17), 7);
  EXPECT_EQ(second.payload.size(), 139 - kHeaderSize);
}

TEST(SimFrame, BcdRoundTripsDialDigits) {
  struct Case {
    std::string digits;
    size_t size;
    std::vector<uint8_t> bcd;
  } cases[] = {
      {"1001", 4, {0x10, 0x01, 0xFF, 0xFF}},
      {"123", 2, {0x12, 0x3F}},
      {"*#5", 2, {0xAB, 0x5F}},
      {"", 1, {0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringToBcd(c.digits, c.size), c.bcd) << c.digits;
    // The way back gives the same digits because decoding ends at the first filler nibble.
    EXPECT_EQ(BcdToString(c.bcd.data(), c.bcd.size()), c.digits);
  }
}

}  // namespace
}  // namespace keyset_sim
