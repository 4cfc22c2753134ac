// voice_path_bench: one call's voice path in the engine against the bare signal
// processing it is made of.
//   engine  two voice engines in a call on loopback, both directions, echo
//           canceller, noise reduction and gain control on, the microphone a
//           tone and the playout the paced null device: the process's CPU time
//           per second of audio and call end;
//   floor   the same codec and processor calls on the same 20 ms frames on one
//           thread (decode the far end's packet, play it as reference, process
//           the microphone, encode), without threads, sockets or buffers;
//   paced   the floor's calls on one thread woken by its own 20 ms clock, as the
//           engine's media thread is (the DSP with its wake-ups and with the
//           caches it finds after a sleep), still without sockets or buffers;
//   spacing the engine's packets caught by a plain socket: how far each gap lies
//           from 20 ms, p99, by the kernel's receive time of each packet (the
//           send itself: loopback delivers within the sender's call), and by the
//           time the catching thread read it (its own wake-up added);
//   wake    one thread woken by its own 20 ms clock (clock_nanosleep on absolute
//           deadlines of the monotonic clock, one call per frame) doing nothing
//           else: the CPU a frame's wake-up costs on this machine, per second
//           (the least any engine that wakes once per frame adds to the DSP).
// Prints one "name value unit" line per figure, for scripts/bench.sh.
//   voice_path_bench [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/voice/codec_inst.h"
#include "platform/voice/voice_codec.h"
#include "platform/voice/voice_engine.h"
#include "platform/voice/voice_processor.h"

namespace {

namespace voice = platform::voice;
using Clock = std::chrono::steady_clock;

constexpr int kFrame = 160;  // 20 ms at 8 kHz
constexpr double kToneHz = 440.0;

struct Codec {
  const char* name;
  int payload_type;
  const char16_t* wire_name;
  int rate;
};
constexpr Codec kCodecs[] = {{"PCMU", 0, u"PCMU", 64000}, {"G729", 18, u"G729", 8000}};

GIPS_CodecInst Inst(const Codec& codec) {
  GIPS_CodecInst inst{};
  inst.pltype = codec.payload_type;
  for (int i = 0; codec.wire_name[i] != 0; ++i) inst.plname[i] = codec.wire_name[i];
  inst.plfreq = 8000;
  inst.pacsize = kFrame;
  inst.rate = codec.rate;
  return inst;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Times the process's threads gave up the processor to wait (each one a wake-up
// later), all threads together.
double ProcessWaits() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_nvcsw);
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A free UDP port on 127.0.0.1 (taken and let go).
int FreePort() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

std::vector<int16_t> Tone(int samples) {
  std::vector<int16_t> out(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    out[static_cast<size_t>(i)] =
        static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * kToneHz * i / 8000.0));
  }
  return out;
}

// Sleeps until the next 20 ms deadline of the monotonic clock after *deadline.
void SleepToNextFrame(timespec* deadline) {
  deadline->tv_nsec += 20000000;
  if (deadline->tv_nsec >= 1000000000) {
    deadline->tv_nsec -= 1000000000;
    ++deadline->tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, deadline, nullptr) == EINTR) {
  }
}

enum class Pacing { kBackToBack, kFrameClock };

// CPU seconds per second of audio of the bare chain on one call end, its frames
// back to back or each on its own 20 ms deadline.
double FloorPerSecond(const Codec& codec, Pacing pacing, int seconds) {
  voice::VoiceProcessor processor;
  processor.SetEcho(true, 1);
  processor.SetNoiseReduction(true, 1);
  processor.SetGainControl(true);
  auto encoder = voice::MakeEncoder(codec.payload_type);
  auto far_encoder = voice::MakeEncoder(codec.payload_type);
  auto decoder = voice::MakeDecoder(codec.payload_type);
  const std::vector<int16_t> audio = Tone(8000);
  std::vector<std::vector<uint8_t>> far_packets;
  for (int p = 0; p < 50; ++p) {
    uint8_t payload[kFrame];
    const size_t size = far_encoder->Encode(audio.data() + p * kFrame, kFrame, payload, sizeof(payload));
    far_packets.emplace_back(payload, payload + size);
  }
  std::vector<int16_t> frame(kFrame);
  int16_t played[kFrame];
  uint8_t payload[kFrame];
  size_t sink = 0;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const double start = ThreadCpuSeconds();
  for (int second = 0; second < seconds; ++second) {
    for (int p = 0; p < 50; ++p) {
      if (pacing == Pacing::kFrameClock) SleepToNextFrame(&deadline);
      const auto& packet = far_packets[static_cast<size_t>(p)];
      decoder->Decode(packet.data(), packet.size(), played, kFrame);
      processor.OnPlayed(played, kFrame);
      frame.assign(audio.begin() + p * kFrame, audio.begin() + (p + 1) * kFrame);
      processor.Process(frame.data(), frame.size());
      sink += encoder->Encode(frame.data(), frame.size(), payload, sizeof(payload));
    }
  }
  const double used = ThreadCpuSeconds() - start;
  if (sink == 0) std::fprintf(stderr, "nothing encoded\n");
  return used / seconds;
}

// The floor on a thread of its own, as the engine's media thread runs.
double PacedFloorPerSecond(const Codec& codec, int seconds) {
  double used = 0;
  std::thread paced([&] { used = FloorPerSecond(codec, Pacing::kFrameClock, seconds); });
  paced.join();
  return used;
}

// CPU seconds per second of a thread that only wakes once per 20 ms frame on an
// absolute deadline, with one call per frame.
double BareWakeUpsPerSecond(int seconds) {
  double used = 0;
  std::thread waker([&] {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < seconds * 50; ++i) SleepToNextFrame(&deadline);
    used = ThreadCpuSeconds() - start;
  });
  waker.join();
  return used / seconds;
}

voice::EngineOptions ToneMicrophone() {
  voice::EngineOptions options;
  options.microphone.kind = platform::audio::CaptureOptions::Kind::kTone;
  options.microphone.tone_hz = kToneHz;
  return options;
}

void Configure(voice::VoiceEngine& engine, const Codec& codec, int rec_port, int send_port) {
  const GIPS_CodecInst inst = Inst(codec);
  engine.SetECStatus(1);
  engine.SetNRStatus(1);
  engine.SetAGCStatus(1);
  engine.SetRecPort(0, rec_port, u"127.0.0.1");
  engine.SetSendCodec(0, &inst);
  engine.SetSendIP(0, u"127.0.0.1");
  engine.SetSendPort(0, send_port);
}

struct EngineCost {
  double cpu_seconds = 0;  // per second of audio and call end
  double wakeups = 0;      // per second of audio and call end
};

// What two engines in a call cost, per second of audio and call end.
EngineCost EnginePerSecond(const Codec& codec, int seconds) {
  const int port_a = FreePort();
  int port_b = FreePort();
  while (port_b == port_a) port_b = FreePort();
  voice::VoiceEngine a(ToneMicrophone());
  voice::VoiceEngine b(ToneMicrophone());
  Configure(a, codec, port_a, port_b);
  Configure(b, codec, port_b, port_a);
  for (voice::VoiceEngine* engine : {&a, &b}) {
    if (engine->StartListen(0) != 0 || engine->StartPlayout(0) != 0 || engine->StartSend(0) != 0) {
      std::fprintf(stderr, "the engine did not start\n");
      std::exit(1);
    }
  }
  // The first second fills the buffers; the next ones are measured.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu = ProcessCpuSeconds();
  const double waits = ProcessWaits();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = ProcessCpuSeconds() - cpu;
  const double waited = ProcessWaits() - waits;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const voice::EngineStats stats = b.Stats();
  if (stats.packets_received == 0) {
    std::fprintf(stderr, "no voice arrived\n");
    std::exit(1);
  }
  for (voice::VoiceEngine* engine : {&a, &b}) {
    engine->StopSend(0);
    engine->StopPlayout(0);
    engine->StopListen(0);
  }
  return EngineCost{used / elapsed / 2.0, waited / elapsed / 2.0};
}

double SpacingErrorP99(const std::vector<double>& arrivals_ms) {
  std::vector<double> errors;
  // The first packets may leave in a burst while the stream starts.
  for (size_t i = 6; i < arrivals_ms.size(); ++i) errors.push_back(std::fabs(arrivals_ms[i] - arrivals_ms[i - 1] - 20.0));
  if (errors.empty()) return -1;
  std::sort(errors.begin(), errors.end());
  return errors[static_cast<size_t>(0.99 * static_cast<double>(errors.size() - 1))];
}

double Ms(const timespec& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6; }

struct Spacing {
  double sent_p99 = -1;  // by the kernel's receive time
  double read_p99 = -1;  // by the time the catching thread read each packet
};

// p99 of |gap - 20 ms| between the engine's packets, in ms.
Spacing SendSpacingP99(const Codec& codec, int seconds) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  const int on = 1;
  setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
  voice::VoiceEngine engine(ToneMicrophone());
  Configure(engine, codec, FreePort(), ntohs(address.sin_port));
  engine.StartSend(0);
  std::vector<double> sent_ms;
  std::vector<double> read_ms;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  char buffer[2048];
  alignas(cmsghdr) char control[64];
  while (Clock::now() < end) {
    pollfd wait{s, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    iovec io{buffer, sizeof(buffer)};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
    if (recvmsg(s, &message, 0) <= 0) continue;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);  // the clock of the kernel's time stamps
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SO_TIMESTAMPNS) continue;
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof(stamp));
      sent_ms.push_back(Ms(stamp));
      read_ms.push_back(Ms(now));
    }
  }
  engine.StopSend(0);
  close(s);
  return Spacing{SpacingErrorP99(sent_ms), SpacingErrorP99(read_ms)};
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  for (const Codec& codec : kCodecs) {
    const double floor = FloorPerSecond(codec, Pacing::kBackToBack, 20);
    const double paced = PacedFloorPerSecond(codec, seconds);
    const EngineCost engine = EnginePerSecond(codec, seconds);
    std::printf("voice_floor_%s %.3f ms/s\n", codec.name, floor * 1000.0);
    std::printf("voice_paced_floor_%s %.3f ms/s\n", codec.name, paced * 1000.0);
    std::printf("voice_engine_%s %.3f ms/s\n", codec.name, engine.cpu_seconds * 1000.0);
    std::printf("voice_wakeups_%s %.1f /s\n", codec.name, engine.wakeups);
  }
  const Spacing spacing = SendSpacingP99(kCodecs[0], seconds);
  std::printf("rtp_spacing_error_p99 %.3f ms\n", spacing.sent_p99);
  std::printf("rtp_read_spacing_error_p99 %.3f ms\n", spacing.read_p99);
  std::printf("voice_bare_wakeups %.3f ms/s\n", BareWakeUpsPerSecond(seconds) * 1000.0);
  return 0;
}
