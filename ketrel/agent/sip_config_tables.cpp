// CSipConfig's part that reaches into the transaction layer: the subscription
// table it owns and the state of the login and registration transactions.
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/sip_transaction_table.h"

namespace {

bool IsPendingState(TRANSACTION_STATE state) {
  int value = static_cast<int>(state);
  return value >= 1 && value <= 3;
}

}  // namespace

void CSipConfig::CreateOwnedTables() { subscriptions_ = new CSipSubscriptionTable(); }

void CSipConfig::DeleteOwnedTables() {
  delete subscriptions_;
  subscriptions_ = nullptr;
  delete stored_register_;
  stored_register_ = nullptr;
}

CSipParam* CSipConfig::PrepareAutoRefresh() {
  if (stored_register_ == nullptr) {
    stored_register_ = new CSipParam();
    stored_register_->bodyKind = SIP_PARAM_BODY_NONE;
  } else {
    stored_register_->requestUri.Empty();
    stored_register_->fromAddress.Empty();
    stored_register_->fromDisplayName.Empty();
    stored_register_->toAddress.Empty();
    stored_register_->toDisplayName.Empty();
    stored_register_->contact.Empty();
  }
  stored_register_->method = SIP_METHOD_REGISTER;
  stored_register_->hasContact = true;
  stored_register_->hasExpires = true;
  stored_register_->expires = 0;
  return stored_register_;
}

void CSipConfig::SetSubscriptionTable(CSipSubscriptionTable* table) {
  if (table == subscriptions_) return;
  delete subscriptions_;
  subscriptions_ = table;
}

// The key is read and emptied under the settings' lock, the transaction's
// state read under the table's lock alone: callers holding the table's lock
// take the settings' lock inside it.
int CSipConfig::CheckLoginPending(CSipTransactionTable* table) {
  if (logged_in_.load()) return 2;
  const CString key = GetLoginKey();
  if (key.IsEmpty() || table == nullptr) return 0;
  TRANSACTION_STATE state;
  {
    CSipTransactionTable::Guard guard(*table);
    state = table->GetState(key);
  }
  if (IsPendingState(state)) return 1;
  Hold hold(lock_);
  if (login_key_ == key) login_key_.Empty();
  return 0;
}

bool CSipConfig::IsRegisterPending(CSipTransactionTable* table) {
  CString key;
  {
    Hold hold(lock_);
    key = register_key_;
  }
  if (key.IsEmpty() || table == nullptr) return false;
  TRANSACTION_STATE state;
  {
    CSipTransactionTable::Guard guard(*table);
    state = table->GetState(key);
  }
  if (IsPendingState(state)) return true;
  Hold hold(lock_);
  if (register_key_ == key) register_key_.Empty();
  return false;
}
