// ISipConfig: what the message core, the server socket, the connections and the
// transaction table read of the settings. CSipConfig (sip_config.h) implements it.
#pragma once

#include "ketrel/agent/sip_event_types.h"
#include "ketrel/agent/sip_transport_type.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/cstring.h"
#include "platform/base/format.h"
#include "platform/base/types.h"

class CSipSubscriptionTable;

// 25 operations in a fixed slot order and no destructor slot: the object is
// deleted through its class (the destructor is protected here).
//
// Threads: no lock of its own. Read by the dispatch, receive, manager and timer
// threads and by the application's thread; written only by the application's
// thread through the client's setters, which refuse the values the running
// threads depend on (ports, local address) while the client runs.
class ISipConfig {
 public:
  virtual const WCHAR* GetLocalAddr() = 0;                         // 0
  virtual int GetRecvPort() = 0;                                   // 1
  virtual bool IsServerMode() = 0;                                 // 2
  virtual CString GetAllow() = 0;                                  // 3
  virtual bool IsAllowEmpty() = 0;                                 // 4
  virtual CString GetContactUri() = 0;                             // 5
  // True when `address` is one of the local addresses (exactly) or equals the
  // own SIP identity.
  virtual bool IsSelfAddress(const WCHAR* address) = 0;            // 6
  virtual void SetMySID(const WCHAR* identity) = 0;                // 7
  virtual void SetLoginStatus(bool logged_in) = 0;                 // 8
  virtual bool IsLoginEntity(const WCHAR* text) = 0;               // 9
  virtual bool IsCallAccept() = 0;                                 // 10
  virtual SIP_TRANSPORT_TYPE GetTransportType() = 0;               // 11
  // True when any of `bits` is set in the listen bits.
  virtual bool IsListenMode(int bits) = 0;                         // 12
  // One log line, printf-style with the Windows rules; nothing is formatted
  // when the level is filtered. Text arguments go as pointers (use Log below to
  // pass CString values as they are).
  virtual void WriteLog(int level, const WCHAR* format, ...) = 0;  // 13
  // True when any of `bits` is set in the auto-action bits.
  virtual bool IsAutoAction(int bits) = 0;                         // 14
  // The supported package record with exactly that name, or null. The record
  // belongs to the settings and lives until the list is cleared.
  virtual SIP_EVENT_TYPE_ROW* FindSupportedEvent(const WCHAR* name) = 0;  // 15
  virtual const WCHAR* GetAllowEvents() = 0;                       // 16
  virtual int GetSupportedEventCount() = 0;                        // 17
  virtual int GetOptionTagCount() = 0;                             // 18
  virtual CString GetSupported() = 0;                              // 19
  virtual bool FindOptionTag(const WCHAR* name) = 0;               // 20
  virtual CSipSubscriptionTable* GetSubscriptionTable() = 0;       // 21
  // The challenge text to send for `method`: its own record when set, else
  // record 0, else false (out untouched). A pending stale flag is appended once
  // (",stale=TRUE") and cleared. The text's nonce counts as issued from now
  // (SipAuthentication::IssueNonce).
  virtual bool GetAuthChallenge(CString& out, SIP_METHOD_TYPE method) = 0;  // 22
  virtual int GetMinSE() = 0;                                      // 23
  virtual bool CanWriteLog(int level) = 0;                         // 24

  // WriteLog with arguments of any printable kind (CString passes as its text).
  template <typename... Args>
  void Log(int level, const WCHAR* format, const Args&... args) {
    if (!CanWriteLog(level)) return;
    WriteLog(level, format, platform::FormatArg(args)...);
  }

 protected:
  ~ISipConfig() = default;
};
