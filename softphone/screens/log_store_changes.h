// LogStoreChanges: what the call-log and message stores tell the screens showing
// them. Every change (add, delete, mark, replace, load, empty) calls the
// subscribed listeners, and every record gets an identity that stays with it
// while other records come, go or move, so a list row leads to its own record
// whatever the store does meanwhile. Window thread only, like the stores.
#pragma once

#include <functional>
#include <utility>
#include <vector>

// A record's identity within one store; 0 is no record.
using LogRecordId = unsigned;

class LogStoreChanges {
 public:
  using Listener = std::function<void()>;

  // Adds a listener called after every change; returns its token (never 0).
  int Subscribe(Listener listener) {
    listeners_.emplace_back(++last_token_, std::move(listener));
    return last_token_;
  }
  // Removes the listener of token; an unknown token is ignored.
  void Unsubscribe(int token) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->first == token) {
        listeners_.erase(it);
        return;
      }
    }
  }
  // Counts the changes so far.
  unsigned Generation() const { return generation_; }

 protected:
  LogStoreChanges() = default;
  ~LogStoreChanges() = default;

  LogRecordId NewRecordId() { return ++last_id_; }
  void Changed() {
    ++generation_;
    // A listener may subscribe or unsubscribe: walk a copy.
    const std::vector<std::pair<int, Listener>> listeners = listeners_;
    for (const auto& entry : listeners) entry.second();
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int last_token_ = 0;
  LogRecordId last_id_ = 0;
  unsigned generation_ = 0;
};

// A subscription that ends with the object. The store must outlive it.
class LogStoreSubscription {
 public:
  LogStoreSubscription() = default;
  ~LogStoreSubscription() { Reset(); }
  LogStoreSubscription(const LogStoreSubscription&) = delete;
  LogStoreSubscription& operator=(const LogStoreSubscription&) = delete;

  // Subscribes listener to store (null: none), ending an earlier subscription.
  void Reset(LogStoreChanges* store = nullptr, LogStoreChanges::Listener listener = nullptr) {
    if (store_ != nullptr) store_->Unsubscribe(token_);
    store_ = store;
    token_ = store != nullptr ? store->Subscribe(std::move(listener)) : 0;
  }

 private:
  LogStoreChanges* store_ = nullptr;
  int token_ = 0;
};
