// CSipConfig: the settings of one SIP client: ports, addresses and the own SIP
// identity; the Allow, Supported and Allow-Events texts with the lists behind
// them; the Digest challenges per method; the registration's Call-ID and CSeq;
// login state, extra headers, the subscription table and the library's log file.
// It also forms the address texts of outgoing requests.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

#include "ketrel/agent/local_addr_list.h"
#include "ketrel/agent/sip_auth_challenge.h"
#include "ketrel/agent/sip_config_interface.h"
#include "ketrel/agent/sip_id_generator.h"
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
// Threads: every operation may be called from any thread. Plain values are
// atomic; texts and lists are guarded by the settings' own lock, which may be
// taken inside every other lock of the library; only the log file's lock is taken
// under it (CheckLoginPending and IsRegisterPending read the transaction table
// without holding it). A text handed out as a pointer (GetLocalAddr, GetMySID,
// GetMyDisplayName, GetAllowEvents) and a package record from
// FindSupportedEvent stay valid for the life of the settings: a later change
// publishes a new text or record and keeps the old one. The references to the
// registration's Call-ID, CSeq and key, the challenge records of GetChallenge,
// the local address list and the stored REGISTER are for the application's
// thread only.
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

  // The challenge record of `method` changed under the settings' lock; false
  // for a method outside 0..14 (or as the record's operation answers).
  bool SetChallengeValues(SIP_METHOD_TYPE method, const WCHAR* realm, const WCHAR* nonce,
                          const WCHAR* domain, const WCHAR* opaque, const WCHAR* algorithm,
                          const WCHAR* qop);
  void ClearChallenge(SIP_METHOD_TYPE method);
  // False when the record is not set.
  bool UpdateChallengeNonce(SIP_METHOD_TYPE method, const WCHAR* nonce);

  // MD5 (32 lower-case hex digits) of "%s:%05d:%010u:%010u" with the local
  // address, the receive port, the Call-ID counter and the tick count; counts up.
  CString NewCallId();
  // "Via: SIP/2.0/<transport> <local address in URI form>:<receive port>
  // ;branch=z9hG4bK<16 hex digits>\r\n", with a new random branch each call:
  // one call per new client transaction.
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
  bool IsLoggedIn() const { return logged_in_.load(); }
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
  void SetStale() { stale_.store(true); }

  CFileLogger* GetLogger() { return logger_.get(); }

  // Plain values.
  void SetMinSE(int seconds) { min_se_.store(seconds); }
  void SetExpires(int seconds) { expires_.store(seconds); }
  int GetExpires() const { return expires_.load(); }
  void SetRetryAfter(int seconds) { retry_after_.store(seconds); }
  int GetRetryAfter() const { return retry_after_.load(); }
  void SetCallAccept(bool accept) { call_accept_.store(accept); }
  void SetRecvPort(int port) { recv_port_.store(port); }
  void SetPeerRecvPort(int port) { peer_recv_port_.store(port); }
  int GetPeerRecvPort() const { return peer_recv_port_.load(); }
  const WCHAR* GetMySID();
  void SetMyDisplayName(const WCHAR* name);
  const WCHAR* GetMyDisplayName();
  void SetAutoAction(int bits) { auto_action_.store(bits); }
  int GetAutoAction() const { return auto_action_.load(); }
  void SetTransportType(SIP_TRANSPORT_TYPE type) { transport_.store(type); }
  void SetContactParam(const WCHAR* text);
  CString GetContactParam();
  void SetAutoRefresh(bool on) { auto_refresh_.store(on); }
  bool IsAutoRefresh() const { return auto_refresh_.load(); }
  void SetRefreshMargin(int seconds) { refresh_margin_.store(seconds); }
  int GetRefreshMargin() const { return refresh_margin_.load(); }
  void SetRefreshing(bool on) { refreshing_.store(on); }
  bool IsRefreshing() const { return refreshing_.load(); }

  // The registration's Call-ID, CSeq and transaction key persist across
  // REGISTERs and across a stop and a new start.
  CString& RegisterCallId() { return register_call_id_; }
  int& RegisterCSeq() { return register_cseq_; }
  CString& RegisterKey() { return register_key_; }
  CString GetLoginKey();

  // The subscription table is made by the transaction layer; the settings own
  // it from here on (deleted with the settings).
  void SetSubscriptionTable(CSipSubscriptionTable* table);

 private:
  using Hold = std::lock_guard<std::recursive_mutex>;

  // The tables the settings own that the transaction layer defines.
  void CreateOwnedTables();
  void DeleteOwnedTables();
  // The text of `value`, kept for the life of the settings (one copy of each
  // distinct value). REQUIRES: lock_ held.
  const WCHAR* PublishLocked(const CString& value);

  mutable std::recursive_mutex lock_;
  CSipIdGenerator branch_ids_;
  std::list<CString> published_;  // guarded by lock_; never shrinks
  std::atomic<int> min_se_{-1};
  CString allow_events_;
  std::unique_ptr<CList<SIP_EVENT_TYPE_ROW*, SIP_EVENT_TYPE_ROW*>> supported_events_;
  // Records of cleared lists: FindSupportedEvent's callers may still hold them.
  std::list<std::unique_ptr<SIP_EVENT_TYPE_ROW>> retired_events_;
  std::unique_ptr<CStringArray> extra_headers_;
  std::unique_ptr<CDWordArray> extra_header_methods_;
  CSipSubscriptionTable* subscriptions_ = nullptr;
  std::unique_ptr<CList<SIP_OPTION_TAG_RECORD*, SIP_OPTION_TAG_RECORD*>> option_tags_;
  CString supported_;
  CSipAuthChallenge challenges_[kSipChallengeCount];
  std::atomic<bool> stale_{false};
  std::atomic<bool> auto_refresh_{false};
  std::atomic<int> refresh_margin_{30};
  std::atomic<bool> refreshing_{false};
  std::atomic<int> expires_{7200};
  std::atomic<int> retry_after_{600};
  std::atomic<bool> call_accept_{true};
  CString local_addr_;
  std::atomic<int> recv_port_{5060};
  std::atomic<int> peer_recv_port_{5060};
  std::atomic<bool> logged_in_{false};
  CString login_key_;
  CString login_entity_;
  std::atomic<bool> server_mode_{false};
  CLocalAddrList local_addrs_;
  std::atomic<SIP_TRANSPORT_TYPE> transport_{SIP_TRANSPORT_UDP};
  int listen_bits_ = -1;  // all set; nothing changes them
  CString allow_;
  std::atomic<int> auto_action_{0x0FFFFFFF};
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
