// CSipClientHelper: the client adapter that receives the SIP library's events on
// a hidden window of its own (CSipEventReceiver) and turns each one into a call
// of a virtual OnSip... handler, and that refreshes the registration by timer.
#pragma once

#include "ketrel/agent/sip_client.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSipEventReceiver;
class CSipParam;
struct SIP_EVENT_MESSAGE;

// A client whose events arrive on a hidden window of its own. The helper's
// handlers and the receiver run on the thread that created the receiver's
// window (the application's user-interface thread).
class CSipClientHelper : public CSipClient {
 public:
  // A client without an event window, then its receiver (whose window is made
  // by SIPSessionInitialize).
  CSipClientHelper();
  // Ends the session (SIPSessionDestroy), so that no event is posted any more,
  // frees the records still waiting for the window (call it on the window's
  // thread), then deletes the receiver and with it its window.
  ~CSipClientHelper() override;
  CSipClientHelper(const CSipClientHelper&) = delete;
  CSipClientHelper& operator=(const CSipClientHelper&) = delete;

  bool isBaseClass() override { return false; }
  // Forwards to the client: the window becomes the core's event window.
  void setAppHandle(HWND window) override;
  // 0 without a receiver or when its window cannot be created (the window then
  // receives no events); otherwise the client's session start result.
  int SIPSessionInitialize() override;
  // The client's session stop result.
  int SIPSessionDestroy() override;
  // The registration auto-refresh flag of the settings (off by default).
  bool SIPGetRegAutoRefresh();
  virtual void SIPSetRegAutoRefresh(bool on);

  // Sees every event first; a non-zero result stops the per-type dispatch. The
  // record is freed by the receiver afterwards in any case. Default 0.
  virtual int OnSipIncomingEvent(int event_type, SIP_EVENT_MESSAGE* record);
  // Per-type handlers (SIP_EVENT_MESSAGE_TYPE in brackets); defaults do nothing.
  // The record belongs to the receiver and is freed after the call.
  virtual void OnSipInviteSuccess(SIP_EVENT_MESSAGE* record);        // 6
  virtual void OnSipInviteReject(SIP_EVENT_MESSAGE* record);         // 7
  virtual void OnSipInviteInfo(SIP_EVENT_MESSAGE* record);           // 8
  virtual void OnSipInviteAck(SIP_EVENT_MESSAGE* record);            // 11
  virtual void OnSipRequestCancel(SIP_EVENT_MESSAGE* record);        // 18
  virtual void OnSipRequestInvite(SIP_EVENT_MESSAGE* record);        // 20
  virtual void OnSipRequestBye(SIP_EVENT_MESSAGE* record);           // 21
  virtual void OnSipRequestOptions(SIP_EVENT_MESSAGE* record);       // 22
  virtual void OnSipRequestRegister(SIP_EVENT_MESSAGE* record);      // 23
  virtual void OnSipResponseBye(SIP_EVENT_MESSAGE* record);          // 30
  virtual void OnSipResponseOptions(SIP_EVENT_MESSAGE* record);      // 31
  virtual void OnSipResponseCancel(SIP_EVENT_MESSAGE* record);       // 32
  virtual void OnSipResponseRegister(SIP_EVENT_MESSAGE* record);     // 33
  virtual void OnSipReceivedMessage(SIP_EVENT_MESSAGE* record);      // 34
  virtual void OnSipReceivedNotify(SIP_EVENT_MESSAGE* record);       // 35
  virtual void OnSipReceivedInfo(SIP_EVENT_MESSAGE* record);         // 36
  virtual void OnSipResponseInfo(SIP_EVENT_MESSAGE* record);         // 38
  virtual void OnSipReceivedError(SIP_EVENT_MESSAGE* record);        // 40
  virtual void OnSipReceivedProvisional(SIP_EVENT_MESSAGE* record);  // 41
  // After each automatic re-REGISTER, with the kept request record and the
  // result of the REGISTER. Default nothing.
  virtual void OnSipRegAutoRefresh(CSipParam* param, int result);

  // Calls the handler of event_type; false for a type without one (37, 39,
  // 50 to 55 and anything outside the table), when nothing is called.
  bool DispatchSipEvent(int event_type, SIP_EVENT_MESSAGE* record);

  CSipEventReceiver* GetReceiver() const { return m_pReceiver; }

  // The settings' registration-refresh state, for the receiver.
  int GetRefreshMargin();  // seconds
  // The kept REGISTER record, or null.
  CSipParam* GetStoredRegister();
  // While set, the REGISTER builder does not keep its parameters again.
  void SetRefreshing(bool on);

 private:
  CSipEventReceiver* m_pReceiver;  // owned
};
