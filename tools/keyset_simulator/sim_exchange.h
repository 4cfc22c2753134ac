// The telephone system's own behaviour on top of the simulator's link: the date
// at login and at every new minute; incoming calls that ring, show the caller and
// connect with voice when the phone answers; calls dialled on the phone that ring
// back and are answered after a moment (or found busy, or never answered); both
// sides' hang-ups, each with the voice packets the call carried each way; the
// phone's hold key holding a talking call (voice off, "ON HOLD") and the hold key
// or Talk taking it back; transfer and conference (sim_exchange_transfer.cpp,
// sim_exchange_conference.cpp); text messages to the phone in its code page, and those
// it sends reported in UTF-8. It watches the phone's link tests (one every 5 s while
// logged in) and reports a pause of more than two periods. The station data the
// phone sends is confirmed by sending it back (so the phone's indicators follow
// it), its absence message is reported, and its answer mode answers calls: auto
// answer after kAutoAnswerAfter of ringing, page at once.
//
// Threads: one owner thread calls every function. Frames from the phone are read
// from the simulator's record at each Tick, so nothing runs on the simulator's
// receive thread. Time comes only from the arguments of Tick and of the calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <array>
#include <optional>
#include <string>

#include "tools/keyset_simulator/sim_frame.h"

namespace keyset_sim {

class KeysetSimulator;

// Voice packets of a call's voice line since it started.
struct VoicePackets {
  uint64_t to_phone = 0;
  uint64_t from_phone = 0;
};

// The system's side of a call's voice (see SimVoice).
class VoiceLine {
 public:
  virtual ~VoiceLine() = default;
  // Receives on local_address (any free port, see port()) and sends the codec
  // ("PCMU", "PCMA", "G729") to phone_address:phone_port. False on failure.
  virtual bool Start(const std::string& local_address, const std::string& phone_address,
                     uint16_t phone_port, const std::string& codec) = 0;
  virtual void Stop() = 0;
  // The local RTP port while started, else 0.
  virtual uint16_t port() const = 0;
  // What flowed since Start; zeros while stopped.
  virtual VoicePackets Packets() const = 0;
};

// What the far end of a call dialled on the phone does.
enum class FarEnd { kAnswers, kBusy, kNoAnswer };

struct ExchangeOptions {
  std::string system_address = "127.0.0.2";  // the system's voice listens here
  uint16_t phone_voice_port = 9000;          // the phone's voice engine listens here
  std::string codec = "PCMU";                // "PCMU", "PCMA" or "G729"
  FarEnd far_end = FarEnd::kAnswers;
  std::chrono::milliseconds answer_after{3000};  // ring-back time before kAnswers connects
  // Lines for the person at the terminal (what the phone did); may be empty.
  std::function<void(const std::string&)> report;
};

inline constexpr size_t kMessageTextBytes = 80;  // text bytes of a message to the phone
// Ringing before a phone set to auto answer is connected by the system.
inline constexpr std::chrono::milliseconds kAutoAnswerAfter{1000};
// Two periods of the phone's link test: a longer pause between two of them means
// the timers of a logged-in phone stood still.
inline constexpr std::chrono::milliseconds kLinkTestPause{10000};

class Exchange {
 public:
  using Time = std::chrono::system_clock::time_point;
  enum class CallState {
    kIdle,
    kRinging,
    kRingingBack,
    kBusy,
    kTalking,
    kHeld,
    // A transfer: the party of the call waits on hold while the phone dials the
    // new party (digits, then Talk), which then rings, is busy or talks.
    kTransferDialling,
    kTransferRinging,
    kTransferBusy,
    kTransferTalking,
    kConference,
  };
  // A conference party's state in LARGE_CONF_STATUS (the phone's dialog offers
  // hang-up for kTalking, remove for kCalling, dial for the others).
  enum PartyState : uint8_t { kPartyTalking = 1, kPartyGone = 2, kPartyCalling = 3, kPartyNone = 0xFF };

  // `sim` and `voice` (may be null: calls connect without voice) must outlive this.
  Exchange(KeysetSimulator& sim, VoiceLine* voice, ExchangeOptions options);

  // Handles what the phone sent since the last Tick (link tests are timed by
  // `now`: one arriving more than kLinkTestPause after the one before is
  // reported), sends the date after a login
  // (which also ends a call the phone had before it) and when the minute of `now`
  // changes, and answers a call that rings back when due.
  void Tick(Time now);

  // An incoming call: the number, the ringing state, the display lines ("CALL FROM
  // <number>", the name) and the ring; the station data's answer mode connects it
  // at once (page) or at a Tick kAutoAnswerAfter later (auto answer). False when
  // not idle or a send fails.
  bool Call(const std::string& number, const std::string& name, Time now);
  // The far end answers the call that rings back now (also the new party of a
  // transfer, or every conference party still being called). False when none
  // rings back.
  bool Answer(Time now);
  // The far end hangs up: voice stopped, idle state, ring and tone off; a
  // transfer's parties are released and a conference ends.
  bool HangUp();
  // Sends the date of `now` (local time) to the phone.
  bool SendDate(Time now);
  // A text message from `station`, converted from UTF-8 to the phone's code page.
  // False with *error set when the text cannot be written in it, is longer than
  // kMessageTextBytes there, or the send fails.
  bool SendTextMessage(const std::string& station, const std::string& utf8_text, std::string* error);

  void set_far_end(FarEnd far_end) { options_.far_end = far_end; }
  CallState call_state() const { return state_; }

 private:
  void Handle(const Frame& frame, Time now);
  // Transfer (sim_exchange_transfer.cpp).
  bool InTransfer() const;
  void StartTransfer();
  // A key while transferring; false when the transfer has no use for it.
  bool TransferKey(const Frame& frame, Time now);
  void DialTransfer(Time now);
  void TransferAnswered();
  void TakeBackFromTransfer();
  void ShowTransferDialling();

  // Conference (sim_exchange_conference.cpp).
  void ConferenceFrame(const Frame& frame, Time now);
  void StartConference(const std::array<std::string, 4>& numbers, Time now);
  void ConferenceFromCall();
  void CallParty(size_t party, const std::string& number, Time now);
  // Parties being called whose far end answers by `now` (all of them with force).
  void AnswerParties(Time now, bool force);
  void EndConference();
  bool SendConferenceStatus();
  void PhoneDialled(const std::string& number, Time now);
  bool Connect();
  bool Hold();
  bool Retrieve();
  bool StartVoice();
  // Stops the system's voice; at the call's end reports what the whole call carried.
  bool StopVoice(bool call_ends);
  void Report(const std::string& line) const;

  KeysetSimulator& sim_;
  VoiceLine* voice_;
  ExchangeOptions options_;
  size_t next_frame_ = 0;
  int seen_logins_;         // the simulator's login count last seen
  int64_t date_minute_ = -1;  // minutes since the epoch of the last date sent
  CallState state_ = CallState::kIdle;
  std::string number_;  // the other party of the current call
  VoicePackets call_packets_;  // voice of the current call's stretches before the last hold
  Time answer_at_{};
  std::optional<Time> auto_answer_at_;  // a ringing call that auto answer connects then
  uint32_t message_id_ = 0;
  std::optional<Time> last_link_test_;  // since the phone's last start

  // Transfer: the party that waits on hold (number_ stays the phone's call) and
  // the new party's digits.
  std::string transfer_to_;

  // Conference.
  struct Party {
    std::string number;
    uint8_t state = kPartyNone;
    Time answer_at{};  // when a party being called answers
  };
  std::array<Party, 4> parties_;
  bool conference_master_ = true;           // the phone leads the conference
  std::array<std::string, 4> conference_set_;  // the last WIDE_CONF_SET
};

}  // namespace keyset_sim
