// The client helper: session start with its event window, and the per-type
// dispatch of events to the virtual handlers.
#include "ketrel/agent/sip_client_helper.h"

#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_event_receiver.h"

CSipClientHelper::CSipClientHelper() : m_pReceiver(new CSipEventReceiver(this)) {}

CSipClientHelper::~CSipClientHelper() { delete m_pReceiver; }

int CSipClientHelper::SIPSessionInitialize() {
  if (m_pReceiver == nullptr || !m_pReceiver->Create()) return 0;
  return ClientSessionInitialize();
}

int CSipClientHelper::SIPSessionDestroy() { return ClientSessionDestroy(); }

bool CSipClientHelper::SIPGetRegAutoRefresh() { return IsRegAutoRefresh(); }

void CSipClientHelper::SIPSetRegAutoRefresh(bool on) { SetRegAutoRefresh(on); }

int CSipClientHelper::OnSipIncomingEvent(int /*event_type*/, SIP_EVENT_MESSAGE* /*record*/) {
  return 0;
}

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
void CSipClientHelper::OnSipRegAutoRefresh(CSipParam* /*param*/, int /*result*/) {}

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
    default:
      return false;
  }
}
