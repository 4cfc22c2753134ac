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

int CSipConfig::CheckLoginPending(CSipTransactionTable* table) {
  if (logged_in_) return 2;
  if (login_key_.IsEmpty() || table == nullptr) return 0;
  CSipTransactionTable::Guard guard(*table);
  if (IsPendingState(table->GetState(login_key_))) return 1;
  login_key_.Empty();
  return 0;
}

bool CSipConfig::IsRegisterPending(CSipTransactionTable* table) {
  if (register_key_.IsEmpty() || table == nullptr) return false;
  CSipTransactionTable::Guard guard(*table);
  if (IsPendingState(table->GetState(register_key_))) return true;
  register_key_.Empty();
  return false;
}
