// The system's transfer: the phone's transfer key (event 122) during a talking
// call holds its party and gives dial tone; the phone's digits (events of type 4,
// which a phone in a call sends one by one) and Talk dial the new party, who rings
// back and answers as the far end does. The phone's End then hands the held party
// to the new one (at once while it rings, or after the two spoke); the transfer
// key or the hold key again takes the held party back and releases the new one.
#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_exchange.h"

namespace keyset_sim {

bool Exchange::InTransfer() const {
  return state_ == CallState::kTransferDialling || state_ == CallState::kTransferRinging ||
         state_ == CallState::kTransferBusy || state_ == CallState::kTransferTalking;
}

void Exchange::StartTransfer() {
  Report("the phone transfers " + number_ + ", who waits on hold: the phone dials the new party, then Talk");
  state_ = CallState::kTransferDialling;
  transfer_to_.clear();
  StopVoice(false);
  sim_.SendLarge(kLargeCallStatus, {kStateHold});
  sim_.SendTone(kToneDial);
  ShowTransferDialling();
}

void Exchange::ShowTransferDialling() { sim_.SendDisplay("TRANSFER " + number_, "DIAL " + transfer_to_); }

bool Exchange::TransferKey(const Frame& frame, Time now) {
  const uint8_t code = frame.At(13);
  if (frame.At(12) == kEventDigit) {
    if (state_ != CallState::kTransferDialling || code > 11 || transfer_to_.size() >= 16) return true;
    if (transfer_to_.empty()) sim_.SendTone(kToneOff);
    transfer_to_.push_back(code <= 9 ? static_cast<char>('0' + code) : (code == 10 ? '*' : '#'));
    ShowTransferDialling();
    return true;
  }
  if (frame.At(12) != kEventFunction) return false;
  switch (code) {
    case kEventTalk:
      if (state_ == CallState::kTransferDialling && !transfer_to_.empty()) DialTransfer(now);
      return true;
    case kEventTransferKey:
    case kEventHoldKey:
      TakeBackFromTransfer();
      return true;
    case kEventEnd:
      if (state_ == CallState::kTransferRinging || state_ == CallState::kTransferTalking) {
        Report("the phone hangs up: " + number_ + " is transferred to " + transfer_to_);
      } else {
        Report("the phone hangs up: " + number_ + ", waiting on hold for the transfer, is released");
      }
      HangUp();
      return true;
    default:
      return true;  // the other keys wait for the transfer's end
  }
}

void Exchange::DialTransfer(Time now) {
  if (options_.far_end == FarEnd::kBusy) {
    Report("the phone dials " + transfer_to_ + " for the transfer: busy");
    state_ = CallState::kTransferBusy;
    sim_.SendTone(kToneBusy);
    sim_.SendDisplay(transfer_to_, "BUSY");
    return;
  }
  Report("the phone dials " + transfer_to_ + " for the transfer: ringing" +
         (options_.far_end == FarEnd::kAnswers ? ", answered soon" : ", no answer"));
  state_ = CallState::kTransferRinging;
  answer_at_ = now + options_.answer_after;
  sim_.SendTone(kToneRingBack);
  sim_.SendDisplay(transfer_to_, "RINGING");
}

void Exchange::TransferAnswered() {
  Report(transfer_to_ + " answers the transfer");
  state_ = CallState::kTransferTalking;
  sim_.SendTone(kToneOff);
  sim_.SendLarge(kLargeCallStatus, {kStateConnect});
  StartVoice();
  sim_.SendDisplay(transfer_to_, "CONNECTED");
}

void Exchange::TakeBackFromTransfer() {
  const bool new_party = state_ == CallState::kTransferRinging || state_ == CallState::kTransferBusy ||
                         state_ == CallState::kTransferTalking;
  Report("the phone takes " + number_ + " back" + (new_party ? "; " + transfer_to_ + " is released" : ""));
  if (state_ == CallState::kTransferTalking) StopVoice(false);
  transfer_to_.clear();
  sim_.SendTone(kToneOff);
  Retrieve();
}

}  // namespace keyset_sim
