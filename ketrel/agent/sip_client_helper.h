// CSipClientHelper: the client adapter that receives the SIP library's events on
// a hidden window of its own (CSipEventReceiver) and turns each one into a call
// of a virtual OnSip... handler, and that refreshes the registration by timer.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSipEventReceiver;
class CSipParam;
struct SIP_EVENT_MESSAGE;

// The helper's handlers and the receiver run on the thread that created the
// receiver's window (the application's user-interface thread).
//
// The client operations the helper rests on (starting and stopping the session,
// the core's event window, REGISTER, and the registration-refresh state kept by
// the settings) are the pure operations below, which the client class supplies.
// The client's destructor ends the session (SIPSessionDestroy) before this
// class's destructor deletes the receiver.
class CSipClientHelper {
 public:
  // Creates the receiver (its window is made by SIPSessionInitialize).
  CSipClientHelper();
  // Deletes the receiver and with it its window.
  virtual ~CSipClientHelper();
  CSipClientHelper(const CSipClientHelper&) = delete;
  CSipClientHelper& operator=(const CSipClientHelper&) = delete;

  // 0 without a receiver or when its window cannot be created (the window then
  // receives no events); otherwise the client's session start result.
  virtual int SIPSessionInitialize();
  // The client's session stop result.
  virtual int SIPSessionDestroy();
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

  // --- What the client supplies ---
  // Makes the window the one the core posts events to.
  virtual void setAppHandle(HWND window) = 0;
  virtual int ClientSessionInitialize() = 0;
  virtual int ClientSessionDestroy() = 0;
  // The settings' registration-refresh state.
  virtual bool IsRegAutoRefresh() = 0;
  virtual void SetRegAutoRefresh(bool on) = 0;
  virtual int GetRefreshMargin() = 0;  // seconds
  // The kept REGISTER record, or null.
  virtual CSipParam* GetStoredRegister() = 0;
  // While set, the REGISTER builder does not keep its parameters again.
  virtual void SetRefreshing(bool on) = 0;
  // Sends a REGISTER; contact null means the client's own Contact. 1 or 0.
  virtual int SIPRegister(const WCHAR* from_address, const WCHAR* to_address,
                          const WCHAR* dest_host, int expires, const WCHAR* contact,
                          CString* call_id) = 0;

 private:
  CSipEventReceiver* m_pReceiver;  // owned
};
