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

namespace keyset_sim {
namespace {

using std::chrono::milliseconds;

// A phone reduced to a UDP socket on 127.0.0.1 that sends WIDE frames and reads
// what the simulator answers.
class ScriptedPhone {
 public:
  explicit ScriptedPhone(uint16_t system_port, uint16_t media_port)
      : system_port_(system_port), media_port_(media_port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  }
  ~ScriptedPhone() { close(fd_); }

  void Send(uint8_t id, const std::vector<uint8_t>& payload, bool media = false) {
    std::vector<uint8_t> datagram = EncodeFrame(kClassWide, id, payload);
    SendRaw(datagram, media);
  }
  void SendRaw(const std::vector<uint8_t>& datagram, bool media = false) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(media ? media_port_ : system_port_);
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  std::optional<Frame> Receive(int timeout_ms = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    uint8_t buffer[kMaxDatagram];
    ssize_t size = recv(fd_, buffer, sizeof(buffer), 0);
    if (size <= 0) return std::nullopt;
    return DecodeFrame(buffer, static_cast<size_t>(size));
  }
  // Receives the next frame and checks its class and id.
  Frame Expect(uint8_t message_class, uint8_t id) {
    std::optional<Frame> frame = Receive();
    EXPECT_TRUE(frame.has_value()) << "no frame, wanted id " << int(id);
    if (!frame) return Frame{};
    EXPECT_EQ(frame->message_class, message_class);
    EXPECT_EQ(frame->id, id);
    return *frame;
  }

  void SendPhoneStart(const std::string& station, const std::string& password) {
    std::vector<uint8_t> payload(72 - kHeaderSize, 0);
    payload[0] = 0x02;
    payload[1] = 0x03;
    auto put = [&payload](size_t offset, size_t size, const std::string& text) {
      for (size_t i = 0; i < size; ++i) payload[offset - kHeaderSize + i] = i < text.size() ? text[i] : ' ';
    };
    put(30, 16, station);
    put(46, 8, password);
    Send(kWidePhoneStart, payload);
  }
  void Acknowledge(uint8_t code) { Send(kWideRecvSuccess, {0, code}); }

  // The whole login as the phone drives it.
  void LogIn(const StationConfig& station) {
    SendPhoneStart(station.station, station.password);
    Frame check = Expect(kClassLarge, kLargeVersCheck);
    EXPECT_EQ(check.At(12), 0);
    Send(kWideInitialReq, {0xE4});
    EXPECT_EQ(Expect(kClassLarge, kLargeInitialEnd).At(12), 9);
    Acknowledge(9);
    Expect(kClassLarge, kLargePhoneDb0);
    Acknowledge(17);
    Frame menu;
    do {
      menu = Expect(kClassLarge, kLargeSoftMenu);
    } while (!HasFailure() && menu.At(12) != 255);
    Acknowledge(19);
    Expect(kClassLarge, kLargeProgKey);
    Acknowledge(14);
    EXPECT_EQ(Expect(kClassLarge, kLargeProgramMsg).At(12), 1);
    EXPECT_EQ(Expect(kClassLarge, kLargeProgramMsg).At(12), 11);
    Acknowledge(24);
    Expect(kClassLarge, kLargeConfGroup);
    Acknowledge(18);
    Expect(kClassLarge, kLargeSoftList);
  }

 private:
  static bool HasFailure() { return ::testing::Test::HasFailure(); }
  int fd_ = -1;
  uint16_t system_port_;
  uint16_t media_port_;
};

class KeysetSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimulatorOptions options;
    options.signal_port = 0;
    options.media_port = 0;
    sim_ = std::make_unique<KeysetSimulator>(options);
    ASSERT_TRUE(sim_->Start());
    phone_ = std::make_unique<ScriptedPhone>(sim_->signal_port(), sim_->media_port());
  }

  std::unique_ptr<KeysetSimulator> sim_;
  std::unique_ptr<ScriptedPhone> phone_;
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
