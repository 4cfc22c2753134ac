// The simulator against a scripted phone on loopback: the login download driven
// by acknowledgements, link tests, refusals and the fault commands.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/tests/scripted_phone.h"

namespace keyset_sim {
namespace {

using std::chrono::milliseconds;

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
  EXPECT_TRUE(sim_->WaitForFrame(
      0, [](const ReceivedFrame& r) { return r.media_path && r.frame.id == kWideLinkTest; },
      milliseconds(1000)));
}

TEST_F(KeysetSimulatorTest, DownloadCarriesTheStation) {
  phone_->SendPhoneStart(station_.station, station_.password);
  Frame check = phone_->Expect(kClassLarge, kLargeVersCheck);
  EXPECT_EQ(BcdToString(&check.payload[22 - kHeaderSize], 4), "1001");
  EXPECT_EQ(check.At(34), 0x82);
  EXPECT_EQ(check.At(35), 0xFF);

  phone_->Acknowledge(9);
  Frame db = phone_->Expect(kClassLarge, kLargePhoneDb0);
  ASSERT_EQ(db.payload.size(), 200u);
  EXPECT_EQ(BcdToString(&db.payload[16], 4), "1001");
  EXPECT_EQ(std::string(db.payload.begin() + 23, db.payload.begin() + 34), "SIM 1001   ");

  phone_->Acknowledge(19);
  Frame keys = phone_->Expect(kClassLarge, kLargeProgKey);
  EXPECT_EQ(keys.At(12), 0);
  EXPECT_EQ(keys.At(14), 101);
  EXPECT_EQ(std::string(keys.payload.begin() + 4, keys.payload.begin() + 10), "Line 1");
}

TEST_F(KeysetSimulatorTest, StationDataAndAbsenceTextsThePhoneSentAreDownloadedAtItsNextLogin) {
  std::vector<uint8_t> set(200, 0);
  set[4] = 4;   // language
  set[36] = 2;  // forwarding mode
  const std::string name = "DESK 7     ";
  std::copy(name.begin(), name.end(), set.begin() + 23);
  phone_->Send(kWidePhoneDb0, set);
  std::vector<uint8_t> texts(160, 0);
  const std::string back = "Back at 3";
  std::copy(back.begin(), back.end(), texts.begin() + 16 * 5);  // entry 16
  std::fill(texts.begin() + 16 * 9, texts.end(), ' ');          // entry 20 blank
  phone_->Send(kWideTextMsg, texts);
  // Short frames carry nothing whole: what was kept stays.
  phone_->Send(kWidePhoneDb0, std::vector<uint8_t>(150, 0x55));
  phone_->Send(kWideTextMsg, std::vector<uint8_t>(100, 0x55));
  ASSERT_TRUE(sim_->WaitForFrame(
      0, [](const ReceivedFrame& r) { return r.frame.id == kWideTextMsg && r.frame.payload.size() == 100; },
      milliseconds(2000)));
  // Kept before the frames show as received: the station read now holds them.
  const StationConfig kept = sim_->Station();
  EXPECT_EQ(kept.phone_db, set);
  EXPECT_EQ(kept.program_messages[15], "Back at 3");

  phone_->SendPhoneStart(station_.station, station_.password);
  phone_->Expect(kClassLarge, kLargeVersCheck);
  phone_->Acknowledge(9);
  EXPECT_EQ(phone_->Expect(kClassLarge, kLargePhoneDb0).payload, set);
  phone_->Acknowledge(14);
  const Frame first = phone_->Expect(kClassLarge, kLargeProgramMsg);
  EXPECT_EQ(std::string(first.payload.begin() + 2 + 16, first.payload.begin() + 2 + 32), "Lunch           ");
  const Frame second = phone_->Expect(kClassLarge, kLargeProgramMsg);
  EXPECT_EQ(second.At(12), 11);
  EXPECT_EQ(std::string(second.payload.begin() + 2 + 16 * 5, second.payload.begin() + 2 + 16 * 6),
            "Back at 3       ");
  EXPECT_EQ(std::string(second.payload.begin() + 2 + 16 * 9, second.payload.end()), std::string(16, ' '));
}

TEST_F(KeysetSimulatorTest, RefusesAWrongPasswordOrStation) {
  struct Case {
    std::string station, password;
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
  phone_->Send(kWideLinkTest, {1, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(phone_->Receive(300).has_value());

  phone_->LogIn(station_);
  EXPECT_TRUE(sim_->WaitForLogin(2, milliseconds(2000)));
  sim_->SetSilent(true);
  phone_->Send(kWideLinkTest, {1, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(phone_->Receive(300).has_value());
}

TEST_F(KeysetSimulatorTest, CountsMalformedDatagramsAndDropsOnCommand) {
  std::vector<uint8_t> frame = EncodeFrame(kClassWide, kWideLinkTest, {1, 1});
  std::vector<uint8_t> wrong_length = frame;
  wrong_length[5] = static_cast<uint8_t>(wrong_length[5] + 1);
  std::vector<uint8_t> short_header(frame.begin(), frame.begin() + 8);
  phone_->SendRaw(wrong_length);
  phone_->SendRaw(short_header);
  sim_->DropNext(1);
  phone_->SendRaw(frame);
  phone_->SendPhoneStart(station_.station, station_.password);
  phone_->Expect(kClassLarge, kLargeVersCheck);
  EXPECT_EQ(sim_->MalformedCount(), 2u);
  EXPECT_EQ(sim_->ReceivedCount(), 1u);  // only the phone start
}

TEST_F(KeysetSimulatorTest, DisplayAndLampCommandsReachThePhone) {
  phone_->SendPhoneStart(station_.station, station_.password);
  phone_->Expect(kClassLarge, kLargeVersCheck);

  ASSERT_TRUE(sim_->SendDisplay("HELLO", "1001"));
  Frame lcd = phone_->Expect(kClassNormal, kNormalDgpLcd);
  std::vector<uint8_t> codes(lcd.payload.begin() + 1, lcd.payload.end());
  std::vector<uint8_t> want = {1, 8, 5, 'H', 'E', 'L', 'L', 'O', 3, 8, 4, '1', '0', '0', '1', 0};
  EXPECT_EQ(codes, want);

  ASSERT_TRUE(sim_->SendLamp(2, 1));
  ASSERT_TRUE(sim_->SendLamp(5, 7));
  Frame first = phone_->Expect(kClassLarge, kLargeLedData);
  Frame second = phone_->Expect(kClassLarge, kLargeLedData);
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
    EXPECT_EQ(BcdToString(c.bcd.data(), c.bcd.size()), c.digits);
  }
}

}  // namespace
}  // namespace keyset_sim
