// The system's conference: the phone's conference dialog sends the numbers
// (WIDE_CONF_SET) and dials them (WIDE_CONF_DIAL); the system opens the conference
// (LARGE_CONF_START), calls each party, who answers as the far end does, and shows
// every change in LARGE_CONF_STATUS. The leading phone hangs up or removes a party
// (WIDE_CONF_DELETE), calls one (WIDE_CONF_ADD) and hands the lead to a party
// (WIDE_CONF_TRANS); the conference key during a call (event 123) makes that call
// a conference. The phone's End ends it (LARGE_CONF_END).
#include <algorithm>

#include "tools/keyset_simulator/keyset_simulator.h"
#include "tools/keyset_simulator/sim_exchange.h"

namespace keyset_sim {
namespace {

constexpr size_t kNumberBytes = 11;  // a party's number, packed BCD
// Two leading bytes, four numbers of 11 bytes and four state bytes make 50.
constexpr size_t kStatusBytes = 50;  // LARGE_CONF_STATUS: 12 view, 14.. numbers, 58.. states

std::string NumberAt(const Frame& frame, size_t offset) {
  uint8_t bcd[kNumberBytes];
  for (size_t i = 0; i < kNumberBytes; ++i) bcd[i] = frame.At(offset + i);
  return BcdToString(bcd, kNumberBytes);
}

}  // namespace

// Except for the set and dial frames, these need a running conference that the phone still leads;
// otherwise they are ignored.
void Exchange::ConferenceFrame(const Frame& frame, Time now) {
  switch (frame.id) {
    // The numbers start at 12, 23, 34 and 45. They are only stored here; nobody is called until
    // the dial frame, and a repeated dial uses the same set.
    case kWideConfSet:
      // 12-55 four numbers.
      for (size_t i = 0; i < conference_set_.size(); ++i) conference_set_[i] = NumberAt(frame, 12 + kNumberBytes * i);
      return;
    case kWideConfDial:
      if (state_ == CallState::kIdle) StartConference(conference_set_, now);
      return;
    case kWideConfDelete: {
      // 12 the party's index + 1.
      const size_t party = static_cast<size_t>(frame.At(12)) - 1;
      // An index byte of 0 wraps round to the largest size_t in the subtraction, so the range
      // check refuses it together with 5 and above.
      if (state_ != CallState::kConference || !conference_master_ || party >= parties_.size()) return;
      Party& gone = parties_[party];
      if (gone.state == kPartyTalking) {
        Report("the phone hangs up " + gone.number + " in the conference");
      } else if (gone.state == kPartyCalling) {
        Report("the phone stops calling " + gone.number + " for the conference");
      } else {
        return;
      }
      // The number stays in its slot, so the status still shows the party and the phone can call
      // it again.
      gone.state = kPartyGone;
      SendConferenceStatus();
      return;
    }
    case kWideConfAdd: {
      // 12 the party's index + 1, 13-23 its number.
      const size_t party = static_cast<size_t>(frame.At(12)) - 1;
      const std::string number = NumberAt(frame, 13);
      // A slot is free for a new call when it is unused or its party is gone; a talking or calling
      // party is not replaced.
      if (state_ != CallState::kConference || !conference_master_ || party >= parties_.size() || number.empty() ||
          parties_[party].state == kPartyTalking || parties_[party].state == kPartyCalling) {
        return;
      }
      Report("the phone adds " + number + " to the conference");
      CallParty(party, number, now);
      SendConferenceStatus();
      return;
    }
    case kWideConfTrans: {
      // 12-15 the first four bytes of a talking party's number.
      if (state_ != CallState::kConference || !conference_master_) return;
      // The first talking party whose leading four bytes match takes the lead. This form of
      // std::equal compares lengths too, so a payload of under four bytes matches nobody and is
      // not read past its end.
      for (const Party& party : parties_) {
        const std::vector<uint8_t> bcd = StringToBcd(party.number, kNumberBytes);
        if (party.state != kPartyTalking ||
            !std::equal(bcd.begin(), bcd.begin() + 4, frame.payload.begin(),
                        frame.payload.begin() + std::min<size_t>(4, frame.payload.size()))) {
          continue;
        }
        Report("the phone hands the conference to " + party.number);
        // The phone stays in the conference, but its later delete, add and hand-over frames are
        // ignored.
        conference_master_ = false;
        SendConferenceStatus();
        return;
      }
      return;
    }
    default:
      return;
  }
}

void Exchange::StartConference(const std::array<std::string, 4>& numbers, Time now) {
  std::string listed;
  for (const std::string& number : numbers) {
    if (!number.empty()) listed += (listed.empty() ? "" : ", ") + number;
  }
  if (listed.empty()) {
    sim_.SendLarge(kLargeErrorResp, {0, 4});  // "Invalid data!"
    return;
  }
  Report("the phone starts a conference with " + listed);
  state_ = CallState::kConference;
  conference_master_ = true;
  number_.clear();
  // Needed although EndConference clears the parties as well: a new login makes the exchange idle
  // without passing through it.
  parties_ = {};
  sim_.SendLarge(kLargeConfStart, {});
  sim_.SendDisplay("CONFERENCE", listed);
  // Empty entries are skipped but keep their slot, so the phone's index for a party stays valid.
  // Voice starts later, when the first party joins.
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (!numbers[i].empty()) CallParty(i, numbers[i], now);
  }
  SendConferenceStatus();
}

void Exchange::ConferenceFromCall() {
  Report("the phone makes its call with " + number_ + " a conference: it adds parties in its conference dialog");
  state_ = CallState::kConference;
  conference_master_ = true;
  parties_ = {};
  parties_[0].number = number_;
  // Marking the party as talking tells AnswerParties that voice and duration already run, so it
  // does not restart them when others join.
  parties_[0].state = kPartyTalking;
  sim_.SendLarge(kLargeConfStart, {});
  SendConferenceStatus();
}

// Sends no status itself; the caller does so once after all its changes. A busy party goes
// straight to kPartyGone and is not called again by itself.
void Exchange::CallParty(size_t party, const std::string& number, Time now) {
  Party& called = parties_[party];
  called.number = number;
  if (options_.far_end == FarEnd::kBusy) {
    Report(number + " is busy");
    called.state = kPartyGone;
    return;
  }
  called.state = kPartyCalling;
  called.answer_at = now + options_.answer_after;
}

void Exchange::AnswerParties(Time now, bool force) {
  bool joined = false;
  // Taken before the loop changes any state. If two parties fall due in one Tick, voice and
  // duration still start once and one status shows both.
  const bool talking_before = std::any_of(parties_.begin(), parties_.end(),
                                          [](const Party& party) { return party.state == kPartyTalking; });
  for (Party& party : parties_) {
    if (party.state != kPartyCalling ||
        !(force || (options_.far_end == FarEnd::kAnswers && now >= party.answer_at))) {
      continue;
    }
    Report(party.number + " joins the conference");
    party.state = kPartyTalking;
    joined = true;
  }
  // Tick calls this throughout a conference; without the return each Tick would send a status.
  if (!joined) return;
  if (!talking_before) {
    StartVoice();
    sim_.SendNormal(kNormalDuration, {0, kDurationStart});
  }
  SendConferenceStatus();
}

// Covers just the conference's own part; HangUp calls it first and then resets the state and stops
// the voice.
void Exchange::EndConference() {
  Report(conference_master_ ? "the conference ends" : "the conference goes on without the phone");
  parties_ = {};
  sim_.SendLarge(kLargeConfEnd, {});
}

bool Exchange::SendConferenceStatus() {
  std::vector<uint8_t> status(kStatusBytes, 0xFF);
  status[0] = conference_master_ ? 0 : 1;
  status[1] = 0;
  for (size_t i = 0; i < parties_.size(); ++i) {
    const std::vector<uint8_t> bcd = StringToBcd(parties_[i].number, kNumberBytes);
    // Slot 1, the second party, has its number at status bytes 13 to 23 and its state at byte 47,
    // which are frame offsets 25 to 35 and 59.
    std::copy(bcd.begin(), bcd.end(), status.begin() + 2 + kNumberBytes * i);
    status[46 + i] = parties_[i].state;
  }
  return sim_.SendLarge(kLargeConfStatus, status);
}

}  // namespace keyset_sim
