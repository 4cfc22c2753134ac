// The client helper: session start with its event window, and the per-type
// dispatch of events to the virtual handlers.
#include "ketrel/agent/sip_client_helper.h"

#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_event_receiver.h"
#include "platform/window/window_api.h"

// Ties a SIP client session to an event receiver window and routes each event type to its own
// handler. The helper owns the receiver from construction to destruction, and the receiver gets a
// pointer back to the helper. Starting a session creates the window first and then starts the base
// session. DispatchSipEvent then picks the handler for an event, and the handlers here are empty
// defaults for a derived class to override. Refresh settings are read from and written to the
// shared configuration object, not kept in the helper.
CSipClientHelper::CSipClientHelper()
    : CSipClient(nullptr), m_pReceiver(new CSipEventReceiver(this)) {}

CSipClientHelper::~CSipClientHelper() {
  // The session has to stop before the queue is emptied, otherwise a record posted after the loop
  // would be lost with the window.
  if (IsRunning()) CSipClient::SIPSessionDestroy();
  // Nothing is posted any more: records still waiting for the window are freed
  // with it.
  HWND window = m_pReceiver != nullptr ? m_pReceiver->GetSafeHwnd() : nullptr;
  if (window != nullptr) {
    MSG message{};
    // Each queued message carries its record as a raw pointer in lParam, and Windows would discard
    // the message with the window without freeing that record. Using WM_SIP_EVENT as both ends of
    // the filter leaves other messages alone. PeekMessageW sees only windows of the calling
    // thread, so the destructor must run on the thread that created the window.
    while (PeekMessageW(&message, window, WM_SIP_EVENT, WM_SIP_EVENT, PM_REMOVE)) {
      SipFreeEventMessage(reinterpret_cast<SIP_EVENT_MESSAGE*>(message.lParam));
    }
  }
  delete m_pReceiver;
  m_pReceiver = nullptr;
}

void CSipClientHelper::setAppHandle(HWND window) { CSipClient::setAppHandle(window); }

int CSipClientHelper::SIPSessionInitialize() {
  // The window must exist before the session starts, so that events have somewhere to go. If it
  // cannot be created, the result is 0 and the base session is never started.
  if (m_pReceiver == nullptr || !m_pReceiver->Create()) return 0;
  return CSipClient::SIPSessionInitialize();
}

// Ends only the session: the receiver stays allocated, and the queue is not drained until the
// destructor runs.
int CSipClientHelper::SIPSessionDestroy() { return CSipClient::SIPSessionDestroy(); }

bool CSipClientHelper::SIPGetRegAutoRefresh() { return GetSipConfig()->IsAutoRefresh(); }

void CSipClientHelper::SIPSetRegAutoRefresh(bool on) { GetSipConfig()->SetAutoRefresh(on); }

int CSipClientHelper::GetRefreshMargin() { return GetSipConfig()->GetRefreshMargin(); }

CSipParam* CSipClientHelper::GetStoredRegister() { return GetSipConfig()->GetStoredRegister(); }

void CSipClientHelper::SetRefreshing(bool on) { GetSipConfig()->SetRefreshing(on); }

// Ignores both arguments and returns 0 for every event unless overridden.
int CSipClientHelper::OnSipIncomingEvent(int /*event_type*/, SIP_EVENT_MESSAGE* /*record*/) {
  return 0;
}

// The empty bodies let a derived class override just the events it needs. None of them frees the
// record.
void CSipClientHelper::OnSipInviteSuccess(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipInviteReject(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipInviteInfo(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipInviteAck(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipRequestCancel(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipRequestInvite(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipRequestBye(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipRequestOptions(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipRequestRegister(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipResponseBye(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipResponseOptions(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipResponseCancel(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipResponseRegister(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipReceivedMessage(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipReceivedNotify(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipReceivedInfo(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipResponseInfo(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipReceivedError(SIP_EVENT_MESSAGE* /*record*/) {}
void CSipClientHelper::OnSipReceivedProvisional(SIP_EVENT_MESSAGE* /*record*/) {}
// Takes a parameter object and a result instead of an event record, and the switch in
// DispatchSipEvent does not reach it.
void CSipClientHelper::OnSipRegAutoRefresh(CSipParam* /*param*/, int /*result*/) {}

// Returns true when the type has a handler, even if that handler is the empty default:
// SIP_EVENT_REQUEST_BYE calls OnSipRequestBye and yields true whatever the handler did. The record
// is passed on unchecked and is not freed here.
bool CSipClientHelper::DispatchSipEvent(int event_type, SIP_EVENT_MESSAGE* record) {
  switch (event_type) {
    case SIP_EVENT_INVITE_SUCCESS:
      OnSipInviteSuccess(record);
      return true;
    case SIP_EVENT_INVITE_REJECT:
      OnSipInviteReject(record);
      return true;
    case SIP_EVENT_INVITE_INFO:
      OnSipInviteInfo(record);
      return true;
    case SIP_EVENT_INVITE_ACK:
      OnSipInviteAck(record);
      return true;
    case SIP_EVENT_REQUEST_CANCEL:
      OnSipRequestCancel(record);
      return true;
    case SIP_EVENT_REQUEST_INVITE:
      OnSipRequestInvite(record);
      return true;
    case SIP_EVENT_REQUEST_BYE:
      OnSipRequestBye(record);
      return true;
    case SIP_EVENT_REQUEST_OPTIONS:
      OnSipRequestOptions(record);
      return true;
    case SIP_EVENT_REQUEST_REGISTER:
      OnSipRequestRegister(record);
      return true;
    case SIP_EVENT_RESPONSE_BYE:
      OnSipResponseBye(record);
      return true;
    case SIP_EVENT_RESPONSE_OPTIONS:
      OnSipResponseOptions(record);
      return true;
    case SIP_EVENT_RESPONSE_CANCEL:
      OnSipResponseCancel(record);
      return true;
    case SIP_EVENT_RESPONSE_REGISTER:
      OnSipResponseRegister(record);
      return true;
    case SIP_EVENT_RECEIVED_MESSAGE:
      OnSipReceivedMessage(record);
      return true;
    case SIP_EVENT_RECEIVED_NOTIFY:
      OnSipReceivedNotify(record);
      return true;
    case SIP_EVENT_RECEIVED_INFO:
      OnSipReceivedInfo(record);
      return true;
    case SIP_EVENT_RESPONSE_INFO:
      OnSipResponseInfo(record);
      return true;
    case SIP_EVENT_ERROR:
      OnSipReceivedError(record);
      return true;
    case SIP_EVENT_PROVISIONAL:
      OnSipReceivedProvisional(record);
      return true;
    // An unlisted type calls no handler and leaves the record untouched, so a new event type needs
    // its own case above.
    default:
      return false;
  }
}
