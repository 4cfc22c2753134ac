// Shared pieces of the engine tests: headless audio, temporary files, codec
// records, a plain UDP far end and waiting on a counter.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing/own_loopback.h"
#include "platform/voice/voice_engine.h"

namespace platform::voice::testing {

// Sets up what an engine test needs and stands in for the other side of its call. A test first
// puts the audio environment into its headless state, since the variables are process-wide and may
// be left over from outside, then picks a codec record from the engine by name. The UDP peer binds
// a port that the engine can send to, and reads back what arrived either by waiting for one
// datagram or by draining the queue. The polling helper covers conditions that other threads bring
// about.
inline void UseHeadlessAudio() {
  setenv("SOFTPHONE_AUDIO", "null", 1);
  unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
  unsetenv("SOFTPHONE_MIC");
}

// Must be called from a running test, as there is no current test info otherwise. The process id
// keeps parallel runs apart; the caller removes the directory.
inline std::filesystem::path TestDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name) {
    // Parameterised tests have slashes in their names, which would otherwise become nested
    // directories: "Laws/G711SoxTest" turns into "Laws_G711SoxTest".
    if (c == '/') c = '_';
  }
  auto dir = std::filesystem::temp_directory_path() / ("voice-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::create_directories(dir);
  return dir;
}

// Returns a zeroed record when no entry has the name; if several do, the last one wins.
inline GIPS_CodecInst CodecRecord(VoiceEngine& engine, const char* name) {
  GIPS_CodecInst codec{};
  for (int i = 0; i < engine.GetNofCodecs(); ++i) {
    GIPS_CodecInst entry{};
    engine.GetCodec(i, &entry);
    bool same = true;
    // The range includes the terminating zero, so "PCM" does not match "PCMU": at k = 3 a zero
    // meets 'U'. The loop does not stop at a mismatch, so the name must fit within plname.
    for (size_t k = 0; k <= std::char_traits<char>::length(name); ++k) same &= entry.plname[k] == static_cast<WCHAR>(name[k]);
    if (same) codec = entry;
  }
  return codec;
}

// Polls `done` every 10 ms for up to 20 s (the real clock paces the audio).
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A plain UDP socket on loopback standing in for a far end; it sends to this
// process's own loopback address.
class UdpPeer {
 public:
  explicit UdpPeer(const std::string& address = platform::testing::OwnLoopback()) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    // The port stays 0, so the system picks a free one; getsockname below reads back which.
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    // Without this option recvmsg delivers no TOS control message and Receive could not report the
    // byte.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &on, sizeof(on));
  }
  ~UdpPeer() { ::close(fd_); }

  int port() const { return port_; }

  // One datagram within 5 s, with its TOS byte and sender; empty when none came.
  std::vector<uint8_t> Receive(int* tos = nullptr, sockaddr_in* from = nullptr) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, 5000) != 1) return {};
    // A datagram longer than 2048 bytes is cut to that size.
    std::vector<uint8_t> buffer(2048);
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[64];
    msghdr message{};
    sockaddr_in sender{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof(sender);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(fd_, &message, 0);
    if (got < 0) return {};
    buffer.resize(static_cast<size_t>(got));
    if (from != nullptr) *from = sender;
    // The TOS byte comes as ancillary data beside the payload; if there is none, the caller's
    // value stays unchanged.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (tos != nullptr && c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) *tos = *CMSG_DATA(c);
    }
    return buffer;
  }

  // The datagrams that have arrived, without waiting.
  std::vector<std::vector<uint8_t>> TakeArrived() {
    std::vector<std::vector<uint8_t>> arrived;
    std::vector<uint8_t> buffer(2048);
    while (true) {
      const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      // With MSG_DONTWAIT an empty queue shows up as -1, which ends the loop. A zero-length
      // datagram gives 0 and is kept as an empty entry.
      if (got < 0) return arrived;
      arrived.emplace_back(buffer.begin(), buffer.begin() + got);
    }
  }

  // The target is the default loopback address, even when this peer was bound to another one.
  void SendTo(int port, const std::vector<uint8_t>& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, platform::testing::OwnLoopback().c_str(), &to.sin_addr);
    ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace platform::voice::testing
