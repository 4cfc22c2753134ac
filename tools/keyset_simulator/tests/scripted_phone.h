// A phone reduced to a UDP socket on a loopback address of the test's own: it
// sends WIDE frames to the simulator, reads what the simulator answers and can
// drive the whole login.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/own_loopback.h"
#include "tools/keyset_simulator/keyset_simulator.h"

namespace keyset_sim {

// An address of the process's own loopback block, so that parallel test programs
// and other runs do not share addresses.
inline std::string TestAddress(int host) { return platform::testing::OwnLoopback(host); }

class ScriptedPhone {
 public:
  ScriptedPhone(const std::string& phone_address, const std::string& system_address,
                uint16_t system_port, uint16_t media_port)
      : system_address_(system_address), system_port_(system_port), media_port_(media_port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, phone_address.c_str(), &local.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0) << phone_address;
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
    inet_pton(AF_INET, system_address_.c_str(), &to.sin_addr);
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
  std::string system_address_;
  uint16_t system_port_;
  uint16_t media_port_;
};

// A simulator on the test's own loopback .2 (free ports) and a scripted phone on .1.
class SimulatorAndPhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimulatorOptions options;
    options.address = TestAddress(2);
    options.signal_port = 0;
    options.media_port = 0;
    sim_ = std::make_unique<KeysetSimulator>(options);
    ASSERT_TRUE(sim_->Start());
    phone_ = std::make_unique<ScriptedPhone>(TestAddress(1), options.address, sim_->signal_port(),
                                             sim_->media_port());
  }

  std::unique_ptr<KeysetSimulator> sim_;
  std::unique_ptr<ScriptedPhone> phone_;
};

}  // namespace keyset_sim
