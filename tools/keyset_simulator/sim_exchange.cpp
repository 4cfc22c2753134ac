// The simulated telephone system's call handling, date and messages.
#include "tools/keyset_simulator/sim_exchange.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_text.h"

namespace keyset_sim {
namespace {

// LARGE_CALL_NUMBER and LARGE_DIAL_NUMBER: the number at 16-23 as BCD.
std::vector<uint8_t> NumberPayload(const std::string& number) {
  // Payload vectors leave out the frame header, while the layout comments count from the start of
  // the frame, so each index here is the frame offset less kHeaderSize. Eight BCD bytes hold at
  // most 16 digits.
  std::vector<uint8_t> payload(41 - kHeaderSize, 0);
  const std::vector<uint8_t> bcd = StringToBcd(number, 8);
  for (size_t i = 0; i < bcd.size(); ++i) payload[16 - kHeaderSize + i] = bcd[i];
  return payload;
}

// Any name other than the two G.711 ones yields 2.
uint8_t CodecByte(const std::string& codec) {
  if (codec == "PCMA") return 0;
  if (codec == "PCMU") return 1;
  return 2;  // G729
}

// 12 command, 13 codec, 14-17 the system's voice address, 18-19 its port.
std::vector<uint8_t> AudioCtrlPayload(uint8_t command, uint8_t codec, const std::string& address,
                                      uint16_t port) {
  std::vector<uint8_t> payload(32, 0);
  payload[0] = command;
  payload[1] = codec;
  size_t part = 0;
  unsigned value = 0;
  for (size_t i = 0; i <= address.size() && part < 4; ++i) {
    if (i == address.size() || address[i] == '.') {
      payload[2 + part++] = static_cast<uint8_t>(value);
      value = 0;
    } else {
      value = value * 10 + static_cast<unsigned>(address[i] - '0');
    }
  }
  // High byte first: port 9000 is sent as 0x23 0x28.
  payload[6] = static_cast<uint8_t>(port >> 8);
  payload[7] = static_cast<uint8_t>(port & 0xFF);
  return payload;
}

// "the call's voice: 250 packets to the phone, 248 from it", or a warning when
// nothing came from the phone.
std::string VoiceReport(const VoicePackets& packets) {
  std::string line = "the call's voice: " + std::to_string(packets.to_phone) + " packets to the phone, ";
  if (packets.from_phone == 0) return line + "none from it (the phone's voice did not reach the system)";
  return line + std::to_string(packets.from_phone) + " from it";
}

// Whole minutes since the epoch, so a plain comparison also notices a new hour or day: seconds 60
// to 119 give 1, second 120 gives 2.
int64_t MinuteOf(Exchange::Time time) {
  return std::chrono::duration_cast<std::chrono::minutes>(time.time_since_epoch()).count();
}

}  // namespace

// Taking over the current login count keeps a phone that is already logged in from counting as a
// new login, which would reset the call state.
Exchange::Exchange(KeysetSimulator& sim, VoiceLine* voice, ExchangeOptions options)
    : sim_(sim), voice_(voice), options_(std::move(options)), seen_logins_(sim.login_count()) {}

// The order matters: the phone's frames come first, then logins, then the answers that are due. A
// hang-up that arrives before a Tick therefore wins over an answer falling due in that same Tick.
void Exchange::Tick(Time now) {
  const std::vector<ReceivedFrame> frames = sim_.ReceivedFrom(next_frame_);
  next_frame_ += frames.size();
  for (const ReceivedFrame& received : frames) {
    const Frame& frame = received.frame;
    // A restart of the phone begins a new series of link tests, so the gap across it is not
    // reported as a pause.
    if (frame.message_class == kClassWide && frame.id == kWidePhoneStart) last_link_test_.reset();
    if (frame.message_class == kClassWide && frame.id == kWideLinkTest) {
      // Measured between the Ticks that read the tests, not between their arrivals, so the
      // precision is that of the Tick interval. Tests 5 s apart pass; 12 s apart are reported as
      // 12000 ms.
      if (last_link_test_ && now - *last_link_test_ > kLinkTestPause) {
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_link_test_);
        Report("the phone's link test came " + std::to_string(pause.count()) + " ms after the one before");
      }
      last_link_test_ = now;
    }
    // Frames marked media_path count for the link test timing above but do not drive calls.
    if (!received.media_path) Handle(frame, now);
  }
  const int logins = sim_.login_count();
  // Several logins between two Ticks count as one, since only a difference from the last count
  // seen matters.
  if (sim_.logged_in() && logins != seen_logins_) {
    seen_logins_ = logins;
    // A phone that has just logged in is idle: a call it had is gone.
    if (state_ != CallState::kIdle) {
      state_ = CallState::kIdle;
      if (voice_ != nullptr) voice_->Stop();
    }
    // SendDate also records the minute, so the branch below does not send the same date again at
    // the next Tick.
    SendDate(now);
  } else if (sim_.logged_in() && MinuteOf(now) != date_minute_) {
    SendDate(now);  // also the first date for a phone logged in before this exchange
  }
  if (state_ == CallState::kRingingBack && options_.far_end == FarEnd::kAnswers &&
      now >= answer_at_) {
    Report(number_ + " answers");
    Connect();
  }
  // The deadline is not cleared when the call connects or ends; the kRinging test keeps an old one
  // from acting, and Call resets it for the next call.
  if (state_ == CallState::kRinging && auto_answer_at_ && now >= *auto_answer_at_) {
    Report("the phone answers " + number_ + " by its answer mode (auto answer)");
    Connect();
  }
  if (state_ == CallState::kTransferRinging && options_.far_end == FarEnd::kAnswers && now >= answer_at_) {
    TransferAnswered();
  }
  if (state_ == CallState::kConference) AnswerParties(now, false);
}

void Exchange::Handle(const Frame& frame, Time now) {
  if (frame.message_class != kClassWide) return;
  switch (frame.id) {
    case kWideEventData:
      // A transfer sees key events first, because hold, Talk, transfer and End mean something else
      // there. TransferKey returns false just for events that are neither digits nor function
      // keys, and the next test drops those.
      if (InTransfer() && TransferKey(frame, now)) return;
      if (frame.At(12) != kEventFunction) return;
      if (frame.At(13) == kEventTalk && state_ == CallState::kRinging) {
        Report("the phone answers " + number_);
        // The branches form one else-if chain so that a key makes a single state change. The hold
        // key both holds and retrieves: as separate tests, the state set by Hold would at once
        // match the retrieve branch.
        Connect();
      } else if (frame.At(13) == kEventHoldKey && state_ == CallState::kTalking) {
        Report("the phone holds " + number_);
        Hold();
      } else if ((frame.At(13) == kEventHoldKey || frame.At(13) == kEventTalk) &&
                 state_ == CallState::kHeld) {
        Report("the phone takes " + number_ + " back from hold");
        Retrieve();
      } else if (frame.At(13) == kEventTransferKey && state_ == CallState::kTalking) {
        StartTransfer();
      } else if (frame.At(13) == kEventConferenceKey && state_ == CallState::kTalking) {
        ConferenceFromCall();
      } else if (frame.At(13) == kEventEnd && state_ != CallState::kIdle) {
        Report("the phone hangs up");
        HangUp();
      }
      return;
    case kWideDigitStr: {
      // 12-27 the dialled digits as BCD.
      std::vector<uint8_t> bcd(16);
      for (size_t i = 0; i < bcd.size(); ++i) bcd[i] = frame.At(12 + i);
      const std::string number = BcdToString(bcd.data(), bcd.size());
      // Digits sent during a call, while busy or in a conference are ignored, as is an empty
      // number.
      if (state_ == CallState::kIdle && !number.empty()) PhoneDialled(number, now);
      return;
    }
    case kWidePhoneDb0: {
      // 12-211 the station data (the simulator keeps it); its byte 35 is the
      // absence message (0 none, 1-20). Sent back whole as the system's own.
      if (frame.payload.size() < kStationDataBytes) return;
      // The size check before this keeps the whole station data block, byte 35 included, inside
      // the payload.
      Report("the phone's station data: absence message " + std::to_string(frame.At(kHeaderSize + 35)));
      sim_.SendLarge(kLargePhoneDb0, std::vector<uint8_t>(frame.payload.begin(),
                                                          frame.payload.begin() + kStationDataBytes));
      return;
    }
    case kWideConfSet:
    case kWideConfDial:
    case kWideConfDelete:
    case kWideConfAdd:
    case kWideConfTrans:
      ConferenceFrame(frame, now);
      return;
    case kWideSmsSend: {
      // 18-21 the target station as BCD, 22-107 the text, terminated.
      std::vector<uint8_t> bcd(4);
      for (size_t i = 0; i < bcd.size(); ++i) bcd[i] = frame.At(18 + i);
      std::string text;
      // Stops at the first zero byte or after offset 107, so a text that fills its field without a
      // terminator still ends, at 86 bytes.
      for (size_t i = 22; i < 108 && frame.At(i) != 0; ++i) text.push_back(static_cast<char>(frame.At(i)));
      const std::optional<std::string> utf8 = PhoneTextToUtf8(text);
      Report("message from the phone to " + BcdToString(bcd.data(), bcd.size()) + ": " +
             (utf8 ? *utf8 : "(not in the phone's code page)"));
      return;
    }
    default:
      return;
  }
}

// Reached from the idle state only. The number is confirmed to the phone first; the far_end option
// then picks busy or ringing. A busy call keeps its state until a hang-up or a new login, as no
// timer ends it.
void Exchange::PhoneDialled(const std::string& number, Time now) {
  number_ = number;
  sim_.SendLarge(kLargeDialNumber, NumberPayload(number));
  if (options_.far_end == FarEnd::kBusy) {
    Report("the phone dials " + number + ": busy");
    state_ = CallState::kBusy;
    sim_.SendLarge(kLargeCallResp, {kRespBusy});
    sim_.SendLarge(kLargeCallStatus, {kStateBusy});
    sim_.SendTone(kToneBusy);
    sim_.SendDisplay(number, "BUSY");
    return;
  }
  Report("the phone dials " + number + (options_.far_end == FarEnd::kAnswers ? ": ringing, answered soon"
                                                                                : ": ringing, no answer"));
  state_ = CallState::kRingingBack;
  // Set for kNoAnswer as well, but Tick looks at far_end when the time is due. Switching to
  // kAnswers while the phone hears ring-back thus lets the call be answered.
  answer_at_ = now + options_.answer_after;
  sim_.SendLarge(kLargeCallResp, {kRespRinging});
  sim_.SendTone(kToneRingBack);
  sim_.SendDisplay(number, "RINGING");
}

// Once the number has been sent the call exists: false after that point means that a later send
// failed, not that the state went back to idle.
bool Exchange::Call(const std::string& number, const std::string& name, Time now) {
  if (state_ != CallState::kIdle) return false;
  // Without a phone to ring there is no call.
  if (!sim_.SendLarge(kLargeCallNumber, NumberPayload(number))) return false;
  number_ = number;
  state_ = CallState::kRinging;
  // Without this, the deadline left by an earlier auto-answered call could connect this one at the
  // next Tick.
  auto_answer_at_.reset();
  const bool rung = sim_.SendLarge(kLargeCallStatus, {kStateRing}) &&
                    sim_.SendDisplay("CALL FROM " + number, name) && sim_.SendRing(1);
  // The station data's answer mode (byte 7): 0 ring, 1 auto answer, 2 page.
  const uint8_t answer_mode = sim_.Station().PhoneDbPayload()[7];
  // Connect stands before rung so that the call connects even if a ringing message failed; the
  // result still reports that failure.
  if (answer_mode == 2) {
    Report("the phone answers " + number + " by its answer mode (page)");
    return Connect() && rung;
  }
  // A call placed at 12:00:00.0 is connected by the first Tick at or after 12:00:01.0, unless the
  // phone answers or hangs up before.
  if (answer_mode == 1) auto_answer_at_ = now + kAutoAnswerAfter;
  return rung;
}

// Ignores both far_end and the answer times, so even a call set to kNoAnswer can be answered by
// hand.
bool Exchange::Answer(Time now) {
  if (state_ == CallState::kTransferRinging) {
    TransferAnswered();
    return true;
  }
  if (state_ == CallState::kConference) {
    // Must be worked out before AnswerParties, which turns the calling parties into talking ones.
    const bool calling = std::any_of(parties_.begin(), parties_.end(),
                                     [](const Party& party) { return party.state == kPartyCalling; });
    AnswerParties(now, true);
    return calling;
  }
  if (state_ != CallState::kRingingBack) return false;
  Report(number_ + " answers");
  return Connect();
}

// Shared by all ways of answering a plain call, incoming or dialled. It zeroes the packet totals,
// which Retrieve must not do, as there the same call goes on.
bool Exchange::Connect() {
  state_ = CallState::kTalking;
  call_packets_ = VoicePackets{};
  bool ok = sim_.SendRing(0) && sim_.SendTone(kToneOff) &&
            sim_.SendLarge(kLargeCallStatus, {kStateConnect});
  // StartVoice stands left of the && so that it runs even when an earlier send failed.
  ok = StartVoice() && ok;
  return sim_.SendDisplay(number_, "CONNECTED") && sim_.SendNormal(kNormalDuration, {0, kDurationStart}) && ok;
}

bool Exchange::Hold() {
  state_ = CallState::kHeld;
  // Passing false keeps the packets counted so far for the report at the call's end. The duration
  // display is not stopped either, since the call continues.
  const bool stopped = StopVoice(false);
  return sim_.SendLarge(kLargeCallStatus, {kStateHold}) && sim_.SendDisplay(number_, "ON HOLD") && stopped;
}

bool Exchange::Retrieve() {
  state_ = CallState::kTalking;
  bool ok = sim_.SendLarge(kLargeCallStatus, {kStateConnect});
  ok = StartVoice() && ok;
  return sim_.SendDisplay(number_, "CONNECTED") && ok;
}

// Serves both the phone's End key and the far end's hang-up, from any state.
bool Exchange::HangUp() {
  if (state_ == CallState::kConference) EndConference();
  state_ = CallState::kIdle;
  number_.clear();
  transfer_to_.clear();
  // Kept out of the chain below, which stops at its first failed send: the voice has to stop
  // whether or not the phone can still be reached.
  const bool stopped = StopVoice(true);
  return sim_.SendLarge(kLargeCallStatus, {kStateIdle}) && sim_.SendRing(0) && sim_.SendTone(kToneOff) &&
         sim_.SendNormal(kNormalDuration, {0, kDurationStop}) && stopped;
}

// Without a voice line this succeeds and sends nothing. Otherwise the line must start before the
// phone is told, because the local port in the message is known only then.
bool Exchange::StartVoice() {
  if (voice_ == nullptr) return true;
  const std::string phone = sim_.PhoneAddress();
  voice_->Stop();
  if (phone.empty() ||
      !voice_->Start(options_.system_address, phone, options_.phone_voice_port, options_.codec)) {
    Report("the system's voice did not start");
    return false;
  }
  return sim_.SendLarge(kLargeAudioCtrl, AudioCtrlPayload(kAudioRxStart, CodecByte(options_.codec),
                                                          options_.system_address, voice_->port()));
}

bool Exchange::StopVoice(bool call_ends) {
  uint16_t port = 0;
  if (voice_ != nullptr) {
    // Port and packet counts are read before Stop, since both are zero once the line is stopped.
    port = voice_->port();
    if (port != 0) {
      const VoicePackets packets = voice_->Packets();
      // Each stretch between holds adds to the call's total: 250 packets before a hold and 100
      // after it are reported as 350.
      call_packets_.to_phone += packets.to_phone;
      call_packets_.from_phone += packets.from_phone;
    }
    // A person at the terminal learns here whether the phone's voice reached the system.
    if (call_ends && (port != 0 || call_packets_.to_phone != 0)) Report(VoiceReport(call_packets_));
    // Cleared so that a later call that ends before it connects has nothing to report.
    if (call_ends) call_packets_ = VoicePackets{};
    voice_->Stop();
  }
  // Sent even without a running voice line, then with port 0.
  return sim_.SendLarge(kLargeAudioCtrl, AudioCtrlPayload(kAudioRxStop, CodecByte(options_.codec),
                                                          options_.system_address, port));
}

bool Exchange::SendDate(Time now) {
  // Recorded before the send, so a failed date is not retried at every Tick but at the next minute
  // or login.
  date_minute_ = MinuteOf(now);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // 14 weekday (0 Sunday), 15 day, 16 month, 17 hour, 18 minute, 20 year - 2000.
  std::vector<uint8_t> payload(21 - kHeaderSize, 0);
  // Sunday 5 January 2025, 14:30 fills offsets 14 to 20 with 0, 5, 1, 14, 30, 0, 25. The tm
  // structure counts months from 0 and years from 1900, hence the corrections below.
  payload[14 - kHeaderSize] = static_cast<uint8_t>(local.tm_wday);
  payload[15 - kHeaderSize] = static_cast<uint8_t>(local.tm_mday);
  payload[16 - kHeaderSize] = static_cast<uint8_t>(local.tm_mon + 1);
  payload[17 - kHeaderSize] = static_cast<uint8_t>(local.tm_hour);
  payload[18 - kHeaderSize] = static_cast<uint8_t>(local.tm_min);
  payload[20 - kHeaderSize] = static_cast<uint8_t>(local.tm_year + 1900 - 2000);
  return sim_.SendNormal(kNormalDgpDate, payload);
}

// The length is checked after conversion because the limit is in code page bytes: 40 Korean
// characters fill the 80 bytes exactly. The error pointer must be valid, as each failure writes to
// it.
bool Exchange::SendTextMessage(const std::string& station, const std::string& utf8_text, std::string* error) {
  const std::optional<std::string> text = Utf8ToPhoneText(utf8_text);
  if (!text) {
    *error = "the text holds characters the phone's code page (CP949) cannot show";
    return false;
  }
  if (text->size() > kMessageTextBytes) {
    *error = "the text is " + std::to_string(text->size()) + " bytes in the phone's code page, at most " +
             std::to_string(kMessageTextBytes) + " fit (a Korean character takes 2)";
    return false;
  }
  // 14-17 message id (BCD), 18-21 sender station (BCD), 22-101 the text.
  std::vector<uint8_t> payload(102 - kHeaderSize, 0);
  // The remainder keeps the id within the 8 digits that 4 BCD bytes hold: the first message gets
  // 1, and the count returns to 0 after 99999999.
  const std::vector<uint8_t> id = StringToBcd(std::to_string(++message_id_ % 100000000), 4);
  const std::vector<uint8_t> from = StringToBcd(station, 4);
  for (size_t i = 0; i < 4; ++i) {
    payload[14 - kHeaderSize + i] = id[i];
    payload[18 - kHeaderSize + i] = from[i];
  }
  for (size_t i = 0; i < text->size(); ++i) payload[22 - kHeaderSize + i] = static_cast<uint8_t>((*text)[i]);
  if (!sim_.SendLarge(kLargeSmsRecv, payload)) {
    *error = "no phone yet";
    return false;
  }
  return true;
}

void Exchange::Report(const std::string& line) const {
  // Calling an empty std::function would throw, so a missing report callback is skipped.
  if (options_.report) options_.report(line);
}

}  // namespace keyset_sim
