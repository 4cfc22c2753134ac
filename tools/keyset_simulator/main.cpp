// keyset-simulator: a telephone system for one keyset phone on this machine, for a
// person at the terminal. By itself it sends the date at login and every minute,
// rings back and connects calls dialled on the phone (or answers busy, or never),
// connects an incoming call when the phone answers (or by its answer mode), holds a
// call on the phone's hold key, transfers and conferences as the phone asks, plays
// its voice (a tone or a WAV file) into every call, and with --station-folder keeps
// the station's data across runs. Commands on standard input, one a line: see Help().
// Without standard input it runs until interrupted.
#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/capture_source.h"
#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_exchange.h"
#include "tools/keyset_simulator/sim_voice.h"

namespace {

// Set by the signal handler or the quit command and read by the main loop at the top of each
// round. It is atomic so that the handler can store to it while the loop is running.
std::atomic<bool> g_stop{false};

// Does nothing but set the flag, because little else may be done inside a signal handler. Stopping
// the voice and joining the receive thread is left to the end of main.
void OnSignal(int) { g_stop = true; }

void Usage() {
  std::fprintf(stderr,
               "usage: keyset-simulator [--address A] [--signal-port P] [--media-port P]\n"
               "                        [--station N] [--password P] [--passive]\n"
               "                        [--far-end answer|busy|noanswer] [--answer-after MS]\n"
               "                        [--voice tone[:HZ]|silence|FILE.wav] [--codec PCMU|PCMA|G729]\n"
               "                        [--phone-voice-port P] [--ignore-start-while-logged-in]\n"
               "                        [--station-folder DIR]\n");
}

void Help() {
  std::printf(
      "calls:    call <number> [name]   ring the phone from <number>; it connects when the phone answers\n"
      "                                 (or by itself after 1 s for auto answer, at once for page)\n"
      "          answer                 the far end of the call dialled on the phone answers now\n"
      "          far-end answer|busy|noanswer   what the far end of calls dialled on the phone does\n"
      "          hangup                 the far end hangs up\n"
      "messages: sms <station> <text>   a message to the phone (UTF-8, at most 80 bytes in CP949)\n"
      "display:  display <line 1>|<line 2>, lamp <index> <state>, tone <id>, ring <id>, date\n"
      "raw:      number <digits>, state <n>, voice [PCMU|PCMA|G729], voice off\n"
      "faults:   silent on|off, drop <count>, restart\n"
      "other:    status, frames <count>, help, quit\n");
}

using Clock = std::chrono::system_clock;

// Unknown text gives kAnswers with *ok false, so a caller has to look at *ok before it relies on
// the value.
keyset_sim::FarEnd ParseFarEnd(const std::string& text, bool* ok) {
  *ok = true;
  if (text == "answer") return keyset_sim::FarEnd::kAnswers;
  if (text == "busy") return keyset_sim::FarEnd::kBusy;
  if (text == "noanswer") return keyset_sim::FarEnd::kNoAnswer;
  *ok = false;
  return keyset_sim::FarEnd::kAnswers;
}

// --voice: "silence", "tone" or "tone:<hz>", else a WAV file of 8000 Hz played in a loop.
platform::audio::CaptureOptions ParseVoice(const std::string& text) {
  // There is no failure result: any text that is neither silence nor a tone becomes a file path,
  // so a mistyped word is only noticed when main tries to open it.
  platform::audio::CaptureOptions options;
  if (text == "silence") {
    options.kind = platform::audio::CaptureOptions::Kind::kSilence;
  } else if (text == "tone" || text.rfind("tone:", 0) == 0) {
    options.kind = platform::audio::CaptureOptions::Kind::kTone;
    // Five is the length of "tone:", so "tone:440" reads 440, while "tone" and a bare "tone:" keep
    // the default pitch of CaptureOptions.
    if (text.size() > 5) options.tone_hz = std::atof(text.c_str() + 5);
  } else {
    options.kind = platform::audio::CaptureOptions::Kind::kWavFile;
    options.path = text;
    options.loop = true;
  }
  return options;
}

// Builds a 29-byte payload that is zero except for the BCD digits from offset 4. The copy needs
// StringToBcd to return at most 25 bytes, the room left after that offset.
bool SendCallNumber(keyset_sim::KeysetSimulator& sim, const std::string& digits) {
  std::vector<uint8_t> payload(29, 0);
  const std::vector<uint8_t> bcd = keyset_sim::StringToBcd(digits, 8);
  std::copy(bcd.begin(), bcd.end(), payload.begin() + 4);
  return sim.SendLarge(keyset_sim::kLargeCallNumber, payload);
}

// LARGE_AUDIO_CTRL: command (1 start, 3 stop), codec, the system's voice address and port.
bool SendAudioCtrl(keyset_sim::KeysetSimulator& sim, uint8_t command, uint8_t codec,
                   const std::string& address, uint16_t port) {
  std::vector<uint8_t> payload(32, 0);
  payload[0] = command;
  payload[1] = codec;
  in_addr ip{};
  // Only a dotted IPv4 address passes. A host name ends here with false and no frame is sent.
  if (inet_pton(AF_INET, address.c_str(), &ip) != 1) return false;
  const uint32_t host = ntohl(ip.s_addr);
  for (int i = 0; i < 4; ++i) payload[2 + i] = static_cast<uint8_t>(host >> (24 - 8 * i));
  payload[6] = static_cast<uint8_t>(port >> 8);
  payload[7] = static_cast<uint8_t>(port & 0xFF);
  return sim.SendLarge(keyset_sim::kLargeAudioCtrl, payload);
}

// Stops the local voice even when the phone cannot be told; the result speaks only for the frame.
// The codec byte is always 1 here, whichever codec was running.
bool StopVoice(keyset_sim::KeysetSimulator& sim, keyset_sim::SimVoice& voice,
               const std::string& address) {
  // Read before Stop, so that the frame names the port the voice was using whatever port() returns
  // afterwards.
  const uint16_t port = voice.port();
  voice.Stop();
  return SendAudioCtrl(sim, 3, 1, address, port);
}

// Where the station's data is kept, and whether it was there.
void ReportStationFile(const keyset_sim::KeysetSimulator& sim, const std::string& station) {
  const std::string path = sim.station_file();
  if (path.empty()) return;
  switch (sim.station_file_state()) {
    case keyset_sim::StationFileState::kLoaded:
      std::printf("station %s: the data the phone last set, kept in %s\n", station.c_str(), path.c_str());
      break;
    case keyset_sim::StationFileState::kNone:
      std::printf("station %s: new; what the phone sets is kept in %s\n", station.c_str(), path.c_str());
      break;
    case keyset_sim::StationFileState::kDamaged:
      std::printf("station %s: %s is damaged and left as it is; the station starts from its defaults and "
                  "nothing the phone sets is kept (remove the file to start afresh)\n",
                  station.c_str(), path.c_str());
      break;
  }
}

// Runs one line on the main thread, in turn with Exchange::Tick. A branch sets ok to false only
// when a send fails; a branch that prints its own message leaves ok true, so the general message
// at the end does not follow it.
void RunCommand(keyset_sim::KeysetSimulator& sim, keyset_sim::SimVoice& voice,
                keyset_sim::Exchange& exchange, const std::string& address,
                uint16_t phone_voice_port, bool passive, const std::string& line) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  bool ok = true;
  if (command == "display") {
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    size_t bar = rest.find('|');
    ok = sim.SendDisplay(rest.substr(0, bar), bar == std::string::npos ? "" : rest.substr(bar + 1));
  } else if (command == "lamp") {
    // Numbers left out stay 0, so "lamp 5" switches lamp 5 off.
    int index = 0, state = 0;
    in >> index >> state;
    ok = sim.SendLamp(index, static_cast<uint8_t>(state));
  } else if (command == "tone" || command == "ring") {
    int id = 0;
    in >> id;
    ok = command == "tone" ? sim.SendTone(static_cast<uint8_t>(id)) : sim.SendRing(static_cast<uint8_t>(id));
  } else if (command == "silent") {
    std::string value;
    in >> value;
    // Any word other than "on", or none, ends the silence.
    sim.SetSilent(value == "on");
  } else if (command == "drop") {
    int count = 0;
    in >> count;
    sim.DropNext(count);
  } else if (command == "restart") {
    sim.Restart();
  } else if (command == "status") {
    // One snapshot serves both per-id counts below. The totals are asked of the simulator afresh,
    // so they can already include a frame that arrived after the copy.
    const auto frames = sim.Received();
    auto count = [&frames](uint8_t id) {
      return std::count_if(frames.begin(), frames.end(), [id](const keyset_sim::ReceivedFrame& f) {
        // The class is compared as well as the id, so a frame of another class with the same id
        // number is not counted.
        return f.frame.message_class == keyset_sim::kClassWide && f.frame.id == id;
      });
    };
    std::printf("logged in: %s, logins: %d, frames: %zu, malformed: %zu, phone starts: %td, link tests: %td\n",
                sim.logged_in() ? "yes" : "no", sim.login_count(), sim.ReceivedCount(),
                sim.MalformedCount(), count(keyset_sim::kWidePhoneStart), count(keyset_sim::kWideLinkTest));
  } else if (command == "number") {
    std::string digits;
    in >> digits;
    ok = SendCallNumber(sim, digits);
  } else if (command == "state") {
    int state = 0;
    in >> state;
    ok = sim.SendLarge(keyset_sim::kLargeCallStatus, {static_cast<uint8_t>(state)});
  } else if (command == "call") {
    std::string digits, name;
    in >> digits;
    std::getline(in, name);
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    if (digits.empty() || digits.find_first_not_of("0123456789*#") != std::string::npos) {
      std::printf("call <number> [name]: the number in digits, * and #\n");
    } else if (passive) {
      // In passive mode the main loop never ticks the exchange, so the call is made of bare
      // frames: number, state 6, ring 1. The chain ends at the first failure, so the phone is not
      // rung without its number, and the name is not used.
      ok = SendCallNumber(sim, digits) && sim.SendLarge(keyset_sim::kLargeCallStatus, {6}) &&
           sim.SendRing(1);
    } else if (exchange.call_state() != keyset_sim::Exchange::CallState::kIdle) {
      std::printf("not sent: a call is on (hangup first)\n");
    } else {
      ok = exchange.Call(digits, name, Clock::now());
    }
  } else if (command == "answer") {
    if (!exchange.Answer(Clock::now())) std::printf("no call dialled on the phone is ringing\n");
  } else if (command == "far-end") {
    std::string value;
    in >> value;
    bool valid = false;
    const keyset_sim::FarEnd far_end = ParseFarEnd(value, &valid);
    if (valid) {
      exchange.set_far_end(far_end);
    } else {
      std::printf("far-end answer|busy|noanswer\n");
    }
  } else if (command == "date") {
    ok = exchange.SendDate(Clock::now());
  } else if (command == "help") {
    Help();
  } else if (command == "voice") {
    std::string codec = "PCMU";
    in >> codec;
    if (codec == "off") {
      ok = StopVoice(sim, voice, address);
    } else {
      // These are the codes of the audio control frame, not RTP payload types, where PCMU is 0. A
      // bare "voice" keeps PCMU, because the extraction fails before it touches the string.
      const uint8_t code = codec == "PCMA" ? 0 : codec == "G729" ? 2 : 1;
      const std::string phone = sim.PhoneAddress();
      voice.Stop();
      // The voice has to start before the frame is built, since the frame carries the port the
      // voice is listening on. Without a known phone address neither happens.
      ok = !phone.empty() && voice.Start(address, phone, phone_voice_port, codec) &&
           SendAudioCtrl(sim, 1, code, address, voice.port());
    }
  } else if (command == "hangup") {
    ok = exchange.HangUp();
  } else if (command == "sms") {
    std::string station, text, error;
    in >> station;
    std::getline(in, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    if (exchange.SendTextMessage(station, text, &error)) {
      std::printf("message sent to the phone\n");
    } else {
      std::printf("not sent: %s\n", error.c_str());
    }
  } else if (command == "frames") {
    // A bare "frames" keeps 10, as nothing is left to read; a word that is not a number sets the
    // count to 0 and lists nothing.
    size_t count = 10;
    in >> count;
    const auto frames = sim.Received();
    // With 25 frames and a count of 10 the list starts at index 15. The comparison comes first
    // because the sizes are unsigned: 4 minus 10 would wrap to a huge index.
    for (size_t i = frames.size() > count ? frames.size() - count : 0; i < frames.size(); ++i) {
      const keyset_sim::Frame& frame = frames[i].frame;
      std::printf("%s class %02X id %3u:", frames[i].media_path ? "media " : "signal",
                  frame.message_class, frame.id);
      for (size_t b = 0; b < frame.payload.size() && b < 48; ++b) std::printf(" %02X", frame.payload[b]);
      std::printf("\n");
    }
  } else if (command == "quit") {
    g_stop = true;
  } else if (!command.empty()) {
    std::printf("unknown command: %s\n", command.c_str());
  }
  if (!ok) std::printf("not sent (no phone yet?)\n");
  // Standard output is fully buffered when it is not a terminal, so without this a script driving
  // the simulator would see its answers late.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  keyset_sim::SimulatorOptions options;
  keyset_sim::ExchangeOptions exchange_options;
  platform::audio::CaptureOptions microphone = ParseVoice("tone:700");
  bool passive = false;
  // Options without a value are handled first and continue. Everything after them takes the next
  // argument as its value, so a lone unknown option ends in the usage text too.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--passive") {
      passive = true;
      continue;
    }
    if (arg == "--ignore-start-while-logged-in") {
      options.ignore_start_while_logged_in = true;
      continue;
    }
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    std::string value = argv[++i];
    if (arg == "--address") {
      options.address = value;
    } else if (arg == "--signal-port") {
      // Text that is not a number reads as 0, which picks a free port.
      options.signal_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (arg == "--media-port") {
      options.media_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else if (arg == "--station") {
      options.station.station = value;
    } else if (arg == "--password") {
      options.station.password = value;
    } else if (arg == "--far-end") {
      bool valid = false;
      exchange_options.far_end = ParseFarEnd(value, &valid);
      if (!valid) {
        Usage();
        return 2;
      }
    } else if (arg == "--answer-after") {
      exchange_options.answer_after = std::chrono::milliseconds(std::atoi(value.c_str()));
    } else if (arg == "--voice") {
      microphone = ParseVoice(value);
    } else if (arg == "--codec") {
      if (value != "PCMU" && value != "PCMA" && value != "G729") {
        Usage();
        return 2;
      }
      exchange_options.codec = value;
    } else if (arg == "--station-folder") {
      options.station_folder = value;
    } else if (arg == "--phone-voice-port") {
      exchange_options.phone_voice_port = static_cast<uint16_t>(std::atoi(value.c_str()));
    } else {
      Usage();
      return 2;
    }
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  // Opened once as a trial and dropped at once, so that an unusable WAV file ends the program
  // before any socket is bound.
  if (platform::audio::OpenCapture(microphone) == nullptr) {
    std::fprintf(stderr, "keyset-simulator: cannot use %s as the voice (a WAV file of 8000 Hz, 16 bits)\n",
                 microphone.path.c_str());
    return 2;
  }

  keyset_sim::KeysetSimulator sim(options);
  keyset_sim::SimVoice voice(microphone);
  exchange_options.system_address = options.address;
  exchange_options.report = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  // Declared after the simulator and the voice it is handed, so it is destroyed before them.
  keyset_sim::Exchange exchange(sim, &voice, exchange_options);
  if (!sim.Start()) return 1;
  // The ports come from the simulator, not the options, because an option of 0 is only settled
  // once Start has bound the sockets.
  std::printf("telephone system on %s:%u (media %u), station %s; type help for the commands\n",
              options.address.c_str(), sim.signal_port(), sim.media_port(), options.station.station.c_str());
  ReportStationFile(sim, options.station.station);
  std::fflush(stdout);

  // One loop: commands from standard input (until it closes) and login reports.
  bool input_open = true;
  // Holds the unfinished line between reads: after "call 12\nans" the first command runs and "ans"
  // waits for the rest.
  std::string pending;
  int reported_logins = 0;
  while (!g_stop) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // Once input has closed, poll watches nothing and merely sleeps 50 ms, which keeps the loop
    // from spinning. The same limit sets how soon a tick, a login report or a stop request is
    // served; a signal cuts the wait short with -1.
    int ready = poll(&in, input_open ? 1 : 0, 50);
    // A closed pipe can report POLLHUP without POLLIN. Reading then returns 0 and closes the
    // input; if it were ignored, poll would return at once every round.
    if (ready > 0 && (in.revents & (POLLIN | POLLHUP)) != 0) {
      char chunk[512];
      ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
      if (got <= 0) {
        input_open = false;
      } else {
        pending.append(chunk, static_cast<size_t>(got));
        for (size_t end_of_line; (end_of_line = pending.find('\n')) != std::string::npos;) {
          RunCommand(sim, voice, exchange, options.address, exchange_options.phone_voice_port, passive,
                     pending.substr(0, end_of_line));
          pending.erase(0, end_of_line + 1);
        }
        // Complete lines are already gone at this point, so only an unfinished line is measured
        // and dropped.
        if (pending.size() > 4096) pending.clear();  // no line is that long
      }
    }
    if (!passive) exchange.Tick(Clock::now());
    int logins = sim.login_count();
    // Several logins within one round give a single report with the latest count.
    if (logins != reported_logins) {
      reported_logins = logins;
      std::printf("phone logged in (login %d)\n", logins);
      std::fflush(stdout);
    }
  }
  // Ends the voice locally; unlike StopVoice, it sends the phone no stop frame.
  voice.Stop();
  sim.Stop();
  return 0;
}
