// CSipEventReceiver: the hidden window of a CSipClientHelper that receives the
// library's posted events, hands them to its owner and frees them, and runs the
// registration refresh timer.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/window/cwnd.h"

class CSipClientHelper;
struct SIP_EVENT_MESSAGE;

// Window timer of the automatic re-REGISTER.
constexpr UINT_PTR TIMER_REG_REFRESH = 5001;

// Lives on the thread that creates its window; every handler runs there.
class CSipEventReceiver : public CWnd {
  DECLARE_DYNAMIC(CSipEventReceiver)

 public:
  // owner (not owned) must outlive the receiver; may be null.
  explicit CSipEventReceiver(CSipClientHelper* owner);
  ~CSipEventReceiver() override;

  // Creates the hidden window titled "SipEventReceiver" (caption style, no
  // parent, not shown) and makes it the owner's event window. True when the
  // window exists already; false without an owner or when creation fails.
  bool Create();
  using CWnd::Create;

  // WM_USER+1: arms the refresh timer on a 200 to REGISTER, lets the owner see
  // the event (OnSipIncomingEvent, then the type's handler), then frees the
  // record. 0; -1 without an owner (the record is freed all the same).
  LRESULT OnSipEvent(WPARAM event_type, LPARAM record);
  // TIMER_REG_REFRESH: sends the automatic re-REGISTER, or stops the timer when
  // auto-refresh is off or nothing is kept to refresh. Other ids go to the
  // framework.
  afx_msg void OnTimer(UINT_PTR id);

  // The running refresh timer's id, 0 when none.
  UINT_PTR GetRefreshTimerId() const { return m_nRefreshTimer; }

 protected:
  DECLARE_MESSAGE_MAP()

 public:
  // The smaller of `asked` and what the 200 grants: its Expires value and the
  // expires parameter of each of its Contact entries (numbers only).
  static int64_t GrantedExpiry(const SIP_EVENT_MESSAGE* event, int64_t asked);

 private:
  // Arms the refresh for the expiry the 200 `event` granted (GrantedExpiry).
  void ArmRefreshTimer(const SIP_EVENT_MESSAGE* event);

  CSipClientHelper* m_pOwner;
  UINT_PTR m_nRefreshTimer = 0;
};
