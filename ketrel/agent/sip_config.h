// CSipConfig: the settings of one SIP client: ports, addresses and the own SIP
// identity; the Allow, Supported and Allow-Events texts with the lists behind
// them; the Digest challenges per method; the registration's Call-ID and CSeq;
// login state, extra headers, the subscription table and the library's log file.
// It also forms the address texts of outgoing requests.
#pragma once

#include <memory>

#include "ketrel/agent/local_addr_list.h"
#include "ketrel/agent/sip_auth_challenge.h"
#include "ketrel/agent/sip_config_interface.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CFileLogger;
class CSipParam;
class CSipSubscriptionTable;
class CSipTransactionTable;

// One option tag of the Supported list.
struct SIP_OPTION_TAG_RECORD {
  SIP_OPTION_TAG tag;
  CString name;
};

constexpr int kSipChallengeCount = 15;  // one per SIP_METHOD_TYPE

// Created first and deleted last by its client; no states of its own.
//
// Threads: no lock. The application's thread writes (through the client, which
// refuses port and address changes while running); the dispatch, receive,
// manager and timer threads read. CheckLoginPending and IsRegisterPending take
// the transaction-table lock. Logging goes through the log file's own lock.
//
// Operations that index a fixed table (methods 0..14, option tags 0..15,
// transport types 0..3) treat a value outside it as "not found" and never read
// or write outside it.
class CSipConfig : public ISipConfig {
 public:
  // Defaults of every field; the local addresses from the host's interfaces (the
  // first becomes the local address and the own SIP identity); the log file
  // "Sip" in the library's folder at level 2 keeping 2 files.
  CSipConfig();
  virtual ~CSipConfig();
  CSipConfig(const CSipConfig&) = delete;
  CSipConfig& operator=(const CSipConfig&) = delete;

  // ISipConfig, in slot order.
  const WCHAR* GetLocalAddr() override;
  int GetRecvPort() override;
  bool IsServerMode() override;
  CString GetAllow() override;
  bool IsAllowEmpty() override;
  // "<sip:" [user part of the identity up to its first '@'] local address in URI
  // form ":" receive port, the transport parameter and ">", then the contact
  // parameter text (outside the brackets).
  CString GetContactUri() override;
  bool IsSelfAddress(const WCHAR* address) override;
  // An entry of the local address list equal to the current identity follows a
  // change of an identity holding '@' after its first character.
  void SetMySID(const WCHAR* identity) override;
  void SetLoginStatus(bool logged_in) override;
  bool IsLoginEntity(const WCHAR* text) override;
  bool IsCallAccept() override;
  SIP_TRANSPORT_TYPE GetTransportType() override;
  bool IsListenMode(int bits) override;
  void WriteLog(int level, const WCHAR* format, ...) override;
  bool IsAutoAction(int bits) override;
  SIP_EVENT_TYPE_ROW* FindSupportedEvent(const WCHAR* name) override;
  const WCHAR* GetAllowEvents() override;
  int GetSupportedEventCount() override;
  int GetOptionTagCount() override;
  CString GetSupported() override;
  bool FindOptionTag(const WCHAR* name) override;
  CSipSubscriptionTable* GetSubscriptionTable() override;
  bool GetAuthChallenge(CString& out, SIP_METHOD_TYPE method) override;
  int GetMinSE() override;
  bool CanWriteLog(int level) override;

  // Own operations, for the client, the request builders and the core.

  // MD5 (32 lower-case hex digits) of "%s:%05d:%010u:%010u" with the local
  // address, the receive port, the Call-ID counter and the tick count; counts up.
  CString NewCallId();
  // "Via: SIP/2.0/<transport> <local address in URI form>:<receive port>\r\n".
  CString GetViaLine();
  // The target as it stands when it begins with "sip:" (any case), else "sip:"
  // and the target in URI form; ":<peer port>" follows unless the peer port is
  // 5060. Null reads as "".
  CString MakeRequestUri(const WCHAR* target);
  // [name and a blank, quoted when it holds a blank] "<sip:" address ">".
  CString MakeNameAddr(const WCHAR* address, const WCHAR* display_name);
  CString GetOwnNameAddr();
  const WCHAR* GetContactSuffix();
  // Appends every extra header line whose method is 0 or `method`, from the last
  // appended to the first, each followed by "\r\n".
  void AppendExtraHeaders(CString& text, SIP_METHOD_TYPE method);
  // Extra headers: "%s: %s" appended with its method (0: every method).
  void AppendHeader(const WCHAR* name, const WCHAR* value, SIP_METHOD_TYPE method);
  // Null name: removes all. Else removes the lines beginning "<name>: " (case
  // counts) whose method equals `method`, or any line when `method` is 0.
  void ClearHeaders(const WCHAR* name, SIP_METHOD_TYPE method);
  int GetExtraHeaderCount() const;

  // The stored REGISTER record for the automatic refresh: made on first use,
  // reset for a new REGISTER. Owned by the settings.
  CSipParam* PrepareAutoRefresh();
  CSipParam* GetStoredRegister() { return stored_register_; }

  // With `by_hint`, the address used is GetLocalAddrFor(address). The own
  // identity follows when it equals the old local address.
  void SetLocalAddr(const WCHAR* address, bool by_hint);
  CLocalAddrList& GetLocalAddrList() { return local_addrs_; }
  void SetAllow(const WCHAR* text);  // null empties it
  void SetLoginEntity(const WCHAR* login_key, const WCHAR* entity);
  bool IsLoggedIn() const { return logged_in_; }
  // 2 logged in; 0 without a login key; 1 while the login transaction is in
  // state 1..3; else the key is emptied and 0. Takes the transaction-table lock.
  int CheckLoginPending(CSipTransactionTable* table);
  // False without a registration key; true while that transaction is in state
  // 1..3; else the key is emptied and false. Takes the transaction-table lock.
  bool IsRegisterPending(CSipTransactionTable* table);
  // On clears auto-action bit 0x2, off sets it.
  void SetServerMode(bool on);

  // Supported event packages. Append copies the row of `event` (1..12) with the
  // given expiry values and, for rows 1..9, the given name (at most 63
  // characters); false for 0, a value outside the table, or a free row without a
  // name. The Allow-Events text is rebuilt.
  bool AppendSupportedEvent(SIP_EVENT_TYPE event, int min_expires, int max_expires,
                            const WCHAR* name);
  void ClearSupportedEvents();
  bool HasSupportedEvent(SIP_EVENT_TYPE event);
  void RebuildAllowEvents();

  // False when the tag is already listed or outside 0..15.
  bool AddOptionTag(SIP_OPTION_TAG tag);
  // False when the tag is not listed.
  bool RemoveOptionTag(SIP_OPTION_TAG tag);

  // Digest challenges per method; null for a method outside 0..14.
  CSipAuthChallenge* GetChallenge(SIP_METHOD_TYPE method);
  void SetStale() { stale_ = true; }

  CFileLogger* GetLogger() { return logger_.get(); }

  // Plain values.
  void SetMinSE(int seconds) { min_se_ = seconds; }
  void SetExpires(int seconds) { expires_ = seconds; }
  int GetExpires() const { return expires_; }
  void SetRetryAfter(int seconds) { retry_after_ = seconds; }
  int GetRetryAfter() const { return retry_after_; }
  void SetCallAccept(bool accept) { call_accept_ = accept; }
  void SetRecvPort(int port) { recv_port_ = port; }
  void SetPeerRecvPort(int port) { peer_recv_port_ = port; }
  int GetPeerRecvPort() const { return peer_recv_port_; }
  const WCHAR* GetMySID() const { return my_sid_.GetString(); }
  void SetMyDisplayName(const WCHAR* name) { display_name_ = name; }
  const WCHAR* GetMyDisplayName() const { return display_name_.GetString(); }
  void SetAutoAction(int bits) { auto_action_ = bits; }
  int GetAutoAction() const { return auto_action_; }
  void SetTransportType(SIP_TRANSPORT_TYPE type) { transport_ = type; }
  void SetContactParam(const WCHAR* text) { contact_param_ = text; }
  const CString& GetContactParam() const { return contact_param_; }
  void SetAutoRefresh(bool on) { auto_refresh_ = on; }
  bool IsAutoRefresh() const { return auto_refresh_; }
  void SetRefreshMargin(int seconds) { refresh_margin_ = seconds; }
  int GetRefreshMargin() const { return refresh_margin_; }
  void SetRefreshing(bool on) { refreshing_ = on; }
  bool IsRefreshing() const { return refreshing_; }

  // The registration's Call-ID, CSeq and transaction key persist across
  // REGISTERs and across a stop and a new start.
  CString& RegisterCallId() { return register_call_id_; }
  int& RegisterCSeq() { return register_cseq_; }
  CString& RegisterKey() { return register_key_; }
  const CString& GetLoginKey() const { return login_key_; }

  // The subscription table is made by the transaction layer; the settings own
  // it from here on (deleted with the settings).
  void SetSubscriptionTable(CSipSubscriptionTable* table);

 private:
  // The tables the settings own that the transaction layer defines.
  void CreateOwnedTables();
  void DeleteOwnedTables();

  int min_se_ = -1;
  CString allow_events_;
  std::unique_ptr<CList<SIP_EVENT_TYPE_ROW*, SIP_EVENT_TYPE_ROW*>> supported_events_;
  std::unique_ptr<CStringArray> extra_headers_;
  std::unique_ptr<CDWordArray> extra_header_methods_;
  CSipSubscriptionTable* subscriptions_ = nullptr;
  std::unique_ptr<CList<SIP_OPTION_TAG_RECORD*, SIP_OPTION_TAG_RECORD*>> option_tags_;
  CString supported_;
  CSipAuthChallenge challenges_[kSipChallengeCount];
  bool stale_ = false;
  bool auto_refresh_ = false;
  int refresh_margin_ = 30;
  bool refreshing_ = false;
  int expires_ = 7200;
  int retry_after_ = 600;
  bool call_accept_ = true;
  CString local_addr_;
  int recv_port_ = 5060;
  int peer_recv_port_ = 5060;
  bool logged_in_ = false;
  CString login_key_;
  CString login_entity_;
  bool server_mode_ = false;
  CLocalAddrList local_addrs_;
  SIP_TRANSPORT_TYPE transport_ = SIP_TRANSPORT_UDP;
  int listen_bits_ = -1;  // all set; nothing changes them
  CString allow_;
  int auto_action_ = 0x0FFFFFFF;
  CString my_sid_;
  CString display_name_;
  unsigned int call_id_counter_ = 0;
  CString register_call_id_;
  int register_cseq_ = 0;
  CString register_key_;
  std::unique_ptr<CFileLogger> logger_;
  CSipParam* stored_register_ = nullptr;
  CString contact_param_;
};

// The full path of the library's module (a handset path), read once and kept;
// "" when it cannot be found. Any thread.
const WCHAR* GetModulePath();
