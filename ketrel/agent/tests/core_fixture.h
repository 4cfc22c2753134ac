// The message core on a manual clock with recording neighbours, and the raw
// messages its tests exchange. Peer requests come from Alice (Call-ID
// a84b4c76e66710, From tag 1928301774) to this side (Bob); this side's own
// requests have Call-ID c0ffee01, From tag 55aa55aa, and the peer answers with
// To tag a6c85cf.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ketrel/agent/sip_transaction.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/tests/core_test_support.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/time.h"

namespace core_test {

constexpr char kPeerCallId[] = "a84b4c76e66710";
constexpr char kPeerTag[] = "1928301774";
constexpr char kOwnCallId[] = "c0ffee01";
constexpr char kOwnTag[] = "55aa55aa";
constexpr char kRemoteTag[] = "a6c85cf";

// A request from the peer. `to_tag` empty: none. `extra` holds whole header
// lines ending in "\n".
inline std::string PeerRequest(const std::string& method, int cseq, const std::string& to_tag = "",
                               const std::string& extra = "", const std::string& body = "",
                               const std::string& cseq_method = "") {
  std::string text = method + " sip:bob@192.0.2.4 SIP/2.0\n";
  text += "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8\n";
  text += "Max-Forwards: 70\n";
  text += "To: Bob <sip:bob@biloxi.com>";
  if (!to_tag.empty()) text += ";tag=" + to_tag;
  text += "\nFrom: Alice <sip:alice@atlanta.com>;tag=" + std::string(kPeerTag) + "\n";
  text += "Call-ID: " + std::string(kPeerCallId) + "\n";
  text +=
      "CSeq: " + std::to_string(cseq) + " " + (cseq_method.empty() ? method : cseq_method) + "\n";
  text += "Contact: <sip:alice@pc33.atlanta.com>\n";
  text += extra;
  text += "Content-Length: " + std::to_string(body.size()) + "\n\n";
  text += body;
  return Wire(text.c_str());
}

// This side's own request to the peer.
inline std::string OwnRequest(const std::string& method, int cseq, const std::string& to_tag = "",
                              const std::string& cseq_method = "") {
  std::string text = method + " sip:carol@192.0.2.9 SIP/2.0\n";
  text += "Via: SIP/2.0/UDP 192.0.2.4:5060;branch=z9hG4bKown" + std::to_string(cseq) + "\n";
  text += "Max-Forwards: 70\n";
  text += "To: Carol <sip:carol@chicago.com>";
  if (!to_tag.empty()) text += ";tag=" + to_tag;
  text += "\nFrom: Bob <sip:bob@biloxi.com>;tag=" + std::string(kOwnTag) + "\n";
  text += "Call-ID: " + std::string(kOwnCallId) + "\n";
  text +=
      "CSeq: " + std::to_string(cseq) + " " + (cseq_method.empty() ? method : cseq_method) + "\n";
  text += "Contact: <sip:bob@192.0.2.4:5060>\n";
  text += "Content-Length: 0\n\n";
  return Wire(text.c_str());
}

// The peer's response to this side's request.
inline std::string PeerResponse(int code, const std::string& reason, const std::string& method,
                                int cseq, const std::string& to_tag = kRemoteTag,
                                const std::string& extra = "", const std::string& body = "") {
  std::string text = "SIP/2.0 " + std::to_string(code) + " " + reason + "\n";
  text += "Via: SIP/2.0/UDP 192.0.2.4:5060;branch=z9hG4bKown" + std::to_string(cseq) + "\n";
  text += "To: Carol <sip:carol@chicago.com>";
  if (!to_tag.empty()) text += ";tag=" + to_tag;
  text += "\nFrom: Bob <sip:bob@biloxi.com>;tag=" + std::string(kOwnTag) + "\n";
  text += "Call-ID: " + std::string(kOwnCallId) + "\n";
  text += "CSeq: " + std::to_string(cseq) + " " + method + "\n";
  text += "Contact: <sip:carol@192.0.2.9:5080>\n";
  text += extra;
  text += "Content-Length: " + std::to_string(body.size()) + "\n\n";
  text += body;
  return Wire(text.c_str());
}

inline CString Wide(const std::string& text) {
  CString out;
  for (char c : text) out += static_cast<WCHAR>(static_cast<unsigned char>(c));
  return out;
}

// Dialog keys of the two directions.
inline std::string PeerDialogKey(const std::string& to_tag) {
  return std::string(kPeerCallId) + to_tag + kPeerTag;
}
inline std::string OwnDialogKey() { return std::string(kOwnCallId) + kOwnTag + kRemoteTag; }

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&clock_);
    clock_.SetTickMilliseconds(0x12345678);
    core_ = std::make_unique<RecordingOperator>();
    subscriptions_ = std::make_unique<CSipSubscriptionTable>();
    subscriptions_->SetTimerQueue(&core_->GetTransactionTable());
    config_.subscriptions = subscriptions_.get();
    core_->SetConfig(&config_);
  }

  void TearDown() override {
    // The table's timer worker may sleep on the manual clock: time moves
    // while the core (and with it the worker) goes.
    WhileAdvancing([&] {
      subscriptions_.reset();
      core_.reset();
    });
    platform::SetClockForTesting(nullptr);
  }

  void WhileAdvancing(const std::function<void()>& action) {
    std::atomic<bool> finished{false};
    std::thread runner([&] {
      action();
      finished = true;
    });
    while (!finished) {
      clock_.Advance(5);
      sched_yield();
    }
    runner.join();
  }

  // Lets `ms` pass for the table's timer worker: waits until it sleeps on the
  // clock, then moves the clock (the worker's next pass serves every item due by
  // then; one that a handler keeps due at once waits for the pass after).
  void AdvanceWorker(uint64_t ms) {
    WaitUntil([&] { return clock_.SleeperCount() >= 1; });
    clock_.Advance(ms);
  }

  // Polls `done` (set by another thread) within a generous bound.
  static bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // Decodes a text as received on the recording connection.
  bool Receive(const std::string& text) {
    core_->SetCurrentConnection(&conn_);
    const bool result = core_->DecodeText(text);
    core_->SetCurrentConnection(nullptr);
    return result;
  }

  CSipTransactionTable& Table() { return core_->GetTransactionTable(); }

  int ServerState(int cseq) {
    CSipTransactionTable::Guard hold(Table());
    return Table().GetState(Wide(std::string(kPeerCallId) + "s" + std::to_string(cseq)));
  }
  int ClientState(int cseq) {
    CSipTransactionTable::Guard hold(Table());
    return Table().GetState(Wide(std::string(kOwnCallId) + "c" + std::to_string(cseq)));
  }

  // The application answers the peer's request of `cseq` with `code`, adding
  // `to_tag` to the To header (as the client's response builder does).
  void ApplicationAnswers(int cseq, int code, const std::string& to_tag) {
    CSipTransactionTable::Guard hold(Table());
    const CString key = Wide(std::string(kPeerCallId) + "s" + std::to_string(cseq));
    CSipTransaction* transaction = Table().Find(key);
    ASSERT_NE(transaction, nullptr);
    CSipMessage response;
    ASSERT_TRUE(response.Parse(transaction->GetRequestText()));
    if (!to_tag.empty()) {
      const CString to = Wide("Bob <sip:bob@biloxi.com>;tag=" + to_tag);
      response.headers->SetTo(to);
      response.headers->SetHeaderValue(u"to", to);
    }
    CSipResponseBuilder builder(&response);
    builder.Build(code, nullptr);
    ASSERT_TRUE(conn_.Send(builder.GetText(), nullptr, 0));
    ASSERT_TRUE(Table().Update(key, true, builder.GetText(), &response));
  }

  // This side sends a request as a client transaction on the connection.
  void SendOwnRequest(const std::string& method, int cseq, const std::string& to_tag = "") {
    const std::string text = OwnRequest(method, cseq, to_tag);
    CSipMessage message;
    ASSERT_TRUE(message.Parse(Wide(text)));
    CSipTransactionTable::Guard hold(Table());
    ASSERT_NE(
        Table().Create(true, Wide(kOwnCallId), cseq, message.method, Wide(text), &message, &conn_),
        nullptr);
  }
  // This side cancels its INVITE of `cseq`.
  void SendOwnCancel(int cseq) {
    const std::string text = OwnRequest("CANCEL", cseq);
    CSipMessage message;
    ASSERT_TRUE(message.Parse(Wide(text)));
    CSipTransactionTable::Guard hold(Table());
    ASSERT_TRUE(conn_.Send(Wide(text), nullptr, 0));
    ASSERT_TRUE(Table().Update(Wide(std::string(kOwnCallId) + "c" + std::to_string(cseq)), true,
                               Wide(text), &message));
  }

  // Creates this side's dialog with the peer as the client side (as a 2xx to
  // this side's INVITE does), local CSeq `cseq`.
  bool HasDialog(const std::string& key) { return core_->IsDialog(Wide(key)); }
  int DialogRemoteCSeq(const std::string& key) {
    CSipDialogTable::ScopedLock hold(core_->GetDialogTable());
    CSipDialog* dialog = core_->GetDialogTable().Find(Wide(key));
    return dialog == nullptr ? -100 : dialog->remoteCSeq;
  }
  int DialogLocalCSeq(const std::string& key) {
    CSipDialogTable::ScopedLock hold(core_->GetDialogTable());
    CSipDialog* dialog = core_->GetDialogTable().Find(Wide(key));
    return dialog == nullptr ? -100 : dialog->localCSeq;
  }

  // An established call from the peer: INVITE 1, the application's 200 with
  // To tag b0b, the ACK. Events and sends are cleared afterwards.
  void EstablishPeerCall() {
    ASSERT_TRUE(Receive(PeerRequest("INVITE", 1)));
    ApplicationAnswers(1, 200, "b0b");
    ASSERT_TRUE(Receive(PeerRequest("ACK", 1, "b0b")));
    ASSERT_TRUE(HasDialog(PeerDialogKey("b0b")));
    conn_.Clear();
    core_->ClearEvents();
  }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kWaitForAdvance};
  RecordingConnection conn_;
  FakeConfig config_;
  std::unique_ptr<RecordingOperator> core_;
  std::unique_ptr<CSipSubscriptionTable> subscriptions_;
};

}  // namespace core_test
