// The hidden event window of the client helper.
#include "ketrel/agent/sip_event_receiver.h"

#include <algorithm>
#include <cstdint>

#include "ketrel/agent/sip_client_helper.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/message/sip_contact.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"

namespace {

// Refresh interval when the expiry leaves no more than this after the margin.
constexpr int64_t kMinRefreshSeconds = 30;

}  // namespace

// Takes posted event records on a hidden window, passes each to the owner and frees it, and keeps
// a registration alive with a timer. Create must run first, since it gives the owner the window
// handle. A 200 to a REGISTER arms the timer, and when it fires the stored registration is sent
// again, whose own 200 arms it anew. Messages and timer ticks arrive on the thread that created
// the window, which therefore has to run a message loop.
IMPLEMENT_DYNAMIC(CSipEventReceiver, CWnd)

BEGIN_MESSAGE_MAP(CSipEventReceiver, CWnd)
  ON_MESSAGE(WM_SIP_EVENT, &CSipEventReceiver::OnSipEvent)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CSipEventReceiver::CSipEventReceiver(CSipClientHelper* owner) : m_pOwner(owner) {}

CSipEventReceiver::~CSipEventReceiver() = default;

bool CSipEventReceiver::Create() {
  if (m_pOwner == nullptr) return false;
  // A second call keeps the existing window, so the handle the owner holds stays valid.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) return true;
  LPCWSTR window_class = AfxRegisterWndClass(0);
  if (!CreateEx(0, window_class, u"SipEventReceiver", WS_CAPTION, 0, 0, 0, 0, nullptr, nullptr)) {
    return false;
  }
  m_pOwner->setAppHandle(m_hWnd);
  return true;
}

LRESULT CSipEventReceiver::OnSipEvent(WPARAM event_type, LPARAM record) {
  auto* event = reinterpret_cast<SIP_EVENT_MESSAGE*>(record);
  if (m_pOwner == nullptr) {
    SipFreeEventMessage(event);
    return -1;
  }
  const int type = static_cast<int>(event_type);
  // The timer is armed before the owner's handlers see the event.
  if (type == SIP_EVENT_RESPONSE_REGISTER && event != nullptr && event->status == 200 &&
      event->contact != nullptr) {
    ArmRefreshTimer(event);
  }
  // A result of 0 from OnSipIncomingEvent lets the event go on to DispatchSipEvent, and only for
  // types 6 to 41; a SUBSCRIBE request (50) stops at the first call.
  if (m_pOwner->OnSipIncomingEvent(type, event) == 0 && type >= SIP_EVENT_INVITE_SUCCESS &&
      type <= SIP_EVENT_PROVISIONAL) {
    m_pOwner->DispatchSipEvent(type, event);
  }
  // The record dies here, so a handler must copy what it wants to keep.
  SipFreeEventMessage(event);
  return 0;
}

// Takes the smallest of the asked expiry, the Expires value and each contact's expires parameter:
// 3600 asked, 1800 in Expires and 600 on a contact give 600.
int64_t CSipEventReceiver::GrantedExpiry(const SIP_EVENT_MESSAGE* event, int64_t asked) {
  int64_t granted = asked;
  if (event == nullptr) return granted;
  if ((event->mask & SIP_EVENT_FIELD_EXPIRES) != 0) {
    granted = std::min<int64_t>(granted, event->expires);
  }
  if (event->contact != nullptr) {
    for (int i = 0; i < event->contact->GetTokenCount(); ++i) {
      const CString value = event->contact->GetExpiresParam(i);
      int64_t seconds = 0;
      // Ten digits at most keep the sum far inside 64 bits. Longer or non-numeric values are
      // ignored.
      bool digits = !value.IsEmpty() && value.GetLength() <= 10;
      for (int c = 0; digits && c < value.GetLength(); ++c) {
        if (value[c] < u'0' || value[c] > u'9') {
          digits = false;
        } else {
          seconds = seconds * 10 + (value[c] - u'0');
        }
      }
      if (digits) granted = std::min(granted, seconds);
    }
  }
  return granted;
}

void CSipEventReceiver::ArmRefreshTimer(const SIP_EVENT_MESSAGE* event) {
  const CSipParam* param = m_pOwner->GetStoredRegister();
  if (!m_pOwner->SIPGetRegAutoRefresh() || param == nullptr || param->expires < 1) return;
  if (m_nRefreshTimer != 0) {
    KillTimer(m_nRefreshTimer);
    m_nRefreshTimer = 0;
  }
  const int64_t margin = m_pOwner->GetRefreshMargin();
  // The registrar may grant less than was asked: the refresh comes before the
  // smaller of the two runs out.
  const int64_t expires = GrantedExpiry(event, param->expires);
  int64_t seconds = kMinRefreshSeconds;
  // With a margin of 60, an expiry of 3600 gives 3540 seconds, while 80 would leave 20 and so
  // gives 30.
  if (expires > margin && expires - margin > kMinRefreshSeconds) seconds = expires - margin;
  // The cap is applied in 64 bits, before the cast, so a very long expiry cannot wrap into a short
  // interval.
  const int64_t interval_ms = std::min<int64_t>(seconds * 1000, 0x7FFFFFFF);
  m_nRefreshTimer = SetTimer(TIMER_REG_REFRESH, static_cast<UINT>(interval_ms));
}

void CSipEventReceiver::OnTimer(UINT_PTR id) {
  if (id != TIMER_REG_REFRESH) {
    CWnd::OnTimer(id);
    return;
  }
  CSipParam* param = m_pOwner != nullptr ? m_pOwner->GetStoredRegister() : nullptr;
  // The conditions are checked again because the setting or the stored registration may have
  // changed since the timer was armed.
  if (m_pOwner == nullptr || !m_pOwner->SIPGetRegAutoRefresh() || param == nullptr ||
      param->expires < 1) {
    KillTimer(id);
    m_nRefreshTimer = 0;
    return;
  }
  // Copies: the REGISTER builder may touch the kept record while it works.
  const CString from = param->fromAddress;
  const CString to = param->toAddress;
  const CString host = param->destHost;
  const CString contact = param->contact;
  const bool has_contact = param->hasContact;
  const int expires = param->expires;
  m_pOwner->SetRefreshing(true);
  // The timer is not stopped here: it repeats at the same interval until a 200 re-arms it or a
  // check above ends it.
  const int result = m_pOwner->SIPRegister(from, to, host, expires,
                                           has_contact ? contact.GetString() : nullptr, nullptr);
  m_pOwner->SetRefreshing(false);
  m_pOwner->OnSipRegAutoRefresh(param, result);
}
