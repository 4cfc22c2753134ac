// CSipConfig: defaults, address texts, identities, supported packages and option
// tags, challenges, extra headers and logging.
#include "ketrel/agent/sip_config.h"

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <string>

#include "ketrel/agent/sip_client_text.h"
#include "ketrel/message/sip_authentication.h"
#include "ketrel/support/file_logger.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/md5.h"
#include "platform/base/files.h"
#include "platform/base/time.h"

namespace {

// Length limit, in characters, for the module path. GetModulePath keeps a path of up to 2047
// characters and answers "" for a longer one.
constexpr int kModulePathLimit = 2048;

// Guards each index into challenges_: values 0 to 14 pass, while negative values and 15 upward
// fail.
bool ValidMethod(SIP_METHOD_TYPE method) {
  return static_cast<int>(method) >= 0 && static_cast<int>(method) < kSipChallengeCount;
}

}  // namespace

// The static path is filled by the first call and only read afterwards, so the returned pointer
// stays good for later callers. When a step of the lookup fails the path stays empty, and the
// lookup is not tried again.
const WCHAR* GetModulePath() {
  static CString path;
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info info;
    // Asking dladdr about this very function yields the module that contains it, whichever program
    // loaded it. A name that does not start with '/' is refused, because the folder taken from it
    // below would depend on the working directory.
    if (dladdr(reinterpret_cast<void*>(&GetModulePath), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
      return;
    }
    std::string host(info.dli_fname);
    size_t slash = host.rfind('/');
    // The folder is registered before HandsetPath is asked about a file inside it. A module
    // directly under the root has its slash at index 0 and registers nothing.
    if (slash != std::string::npos && slash > 0) platform::AddInstallFolder(host.substr(0, slash));
    CString handset(std::u16string_view(platform::HandsetPath(host)));
    if (handset.GetLength() < kModulePathLimit) path = handset;
  });
  return path.GetString();
}

// The order matters: the addresses come first because the identity is copied from them, and the
// logger needs the module's folder. With no local address found, both the address and the identity
// stay empty.
CSipConfig::CSipConfig() {
  CString all;
  if (CIPv6Util::getLocalIPAll(all) > 0) {
    // The unsplit text serves as the local address only if Load yields no entries; otherwise the
    // first entry replaces it just below.
    local_addr_ = all;
    local_addrs_.Load(all);
  }
  if (local_addrs_.GetCount() > 0) local_addr_ = local_addrs_.GetAt(0);
  // Starting equal to the local address is what lets SetLocalAddr move the identity along until
  // SetMySID gives it another value.
  my_sid_ = local_addr_;

  CString folder(GetModulePath());
  int slash = folder.ReverseFind(u'\\');
  // Keeps everything up to and including the last backslash, so "D:\lib\x.so" becomes "D:\lib\".
  // Without a backslash, as when the module path is "", the folder is empty.
  folder = slash >= 0 ? folder.Left(slash + 1) : CString();
  logger_ = std::make_unique<CFileLogger>(folder, 2, 2);
  logger_->setFileHeader(u"Sip");

  allow_ = SIP_DEFAULT_ALLOW_TEXT;
  CreateOwnedTables();
}

// The option tag records are raw pointers and are deleted here by hand. The event records are not:
// ClearSupportedEvents moves them to retired_events_, whose unique_ptr entries free them when the
// members are destroyed.
CSipConfig::~CSipConfig() {
  DeleteOwnedTables();
  ClearSupportedEvents();
  if (option_tags_) {
    POSITION position = option_tags_->GetHeadPosition();
    while (position != nullptr) delete option_tags_->GetNext(position);
    option_tags_->RemoveAll();
  }
}

// --- ISipConfig ----------------------------------------------------------------------

const WCHAR* CSipConfig::PublishLocked(const CString& value) {
  // The search keeps one copy per distinct value, so repeated getter calls do not grow the list. A
  // std::list does not move its elements on push_back, which keeps pointers handed out earlier
  // valid; a vector would break them.
  for (const CString& kept : published_) {
    if (kept == value) return kept.GetString();
  }
  published_.push_back(value);
  return published_.back().GetString();
}

const WCHAR* CSipConfig::GetLocalAddr() {
  Hold hold(lock_);
  return PublishLocked(local_addr_);
}

int CSipConfig::GetRecvPort() { return recv_port_.load(); }

bool CSipConfig::IsServerMode() { return server_mode_.load(); }

CString CSipConfig::GetAllow() {
  Hold hold(lock_);
  return allow_;
}

bool CSipConfig::IsAllowEmpty() {
  Hold hold(lock_);
  return allow_.IsEmpty();
}

CString CSipConfig::GetContactUri() {
  Hold hold(lock_);
  CString contact(u"<sip:");
  int at = my_sid_.Find(u'@');
  if (at >= 0) contact += my_sid_.Left(at + 1);
  contact += CIPv6Util::toSipUriAddr(local_addr_);
  contact.AppendFormat(u":%d", recv_port_.load());
  contact += SipTransportContactSuffix(transport_.load());
  contact += u">";
  if (!contact_param_.IsEmpty()) contact += contact_param_;
  return contact;
}

// The identity is compared as well as the list, because SetMySID can set one that the list does
// not hold. Null is not an own address.
bool CSipConfig::IsSelfAddress(const WCHAR* address) {
  if (address == nullptr) return false;
  Hold hold(lock_);
  return local_addrs_.Contains(address) || my_sid_ == address;
}

void CSipConfig::SetMySID(const WCHAR* identity) {
  CString next(identity);
  Hold hold(lock_);
  if (next == my_sid_) return;
  // Only an old identity with '@' after its first character touches the address list, so a plain
  // host address stays listed when the identity changes. From "a@h" to "b@h" the entry is
  // replaced; from "a@h" to "h" it is removed. This must run before my_sid_ is overwritten, since
  // the old value is the search key.
  if (my_sid_.Find(u'@') > 0) {
    if (next.Find(u'@') >= 0) {
      local_addrs_.Replace(my_sid_, next);
    } else {
      local_addrs_.Remove(my_sid_);
    }
  }
  my_sid_ = next;
}

const WCHAR* CSipConfig::GetMySID() {
  Hold hold(lock_);
  return PublishLocked(my_sid_);
}

void CSipConfig::SetMyDisplayName(const WCHAR* name) {
  Hold hold(lock_);
  display_name_ = name;
}

const WCHAR* CSipConfig::GetMyDisplayName() {
  Hold hold(lock_);
  return PublishLocked(display_name_);
}

void CSipConfig::SetContactParam(const WCHAR* text) {
  Hold hold(lock_);
  contact_param_ = text;
}

CString CSipConfig::GetContactParam() {
  Hold hold(lock_);
  return contact_param_;
}

// Returns a copy made under the lock, so a later SetLoginEntity does not change what the caller
// holds.
CString CSipConfig::GetLoginKey() {
  Hold hold(lock_);
  return login_key_;
}

void CSipConfig::SetLoginStatus(bool logged_in) { logged_in_.store(logged_in); }

bool CSipConfig::IsLoginEntity(const WCHAR* text) {
  if (text == nullptr) return false;
  Hold hold(lock_);
  return login_entity_ == text;
}

bool CSipConfig::IsCallAccept() { return call_accept_.load(); }

SIP_TRANSPORT_TYPE CSipConfig::GetTransportType() { return transport_.load(); }

// One shared bit is enough. With listen_bits_ at -1, a nonzero mask gives true and a mask of 0
// gives false.
bool CSipConfig::IsListenMode(int bits) { return (listen_bits_ & bits) != 0; }

// The level is tested before formatting, so a line that would not be written costs no formatting
// work. A null format is dropped silently.
void CSipConfig::WriteLog(int level, const WCHAR* format, ...) {
  if (format == nullptr || !logger_->canWrite(level)) return;
  va_list args;
  va_start(args, format);
  CString line;
  line.FormatV(format, args);
  va_end(args);
  logger_->writeLog(line, level);
}

// True when at least one of the given bits is set, not necessarily all of them.
bool CSipConfig::IsAutoAction(int bits) { return (auto_action_.load() & bits) != 0; }

// Returns the first record whose whole name matches, or null for a null name or no list. The
// caller gets the stored record itself, not a copy; it outlives the list because
// ClearSupportedEvents retires records instead of deleting them.
SIP_EVENT_TYPE_ROW* CSipConfig::FindSupportedEvent(const WCHAR* name) {
  Hold hold(lock_);
  if (!supported_events_ || name == nullptr) return nullptr;
  CString wanted(name);
  POSITION position = supported_events_->GetHeadPosition();
  while (position != nullptr) {
    SIP_EVENT_TYPE_ROW* record = supported_events_->GetNext(position);
    if (wanted == record->name) return record;
  }
  return nullptr;
}

const WCHAR* CSipConfig::GetAllowEvents() {
  Hold hold(lock_);
  return PublishLocked(allow_events_);
}

int CSipConfig::GetSupportedEventCount() {
  Hold hold(lock_);
  return supported_events_ ? static_cast<int>(supported_events_->GetCount()) : 0;
}

int CSipConfig::GetOptionTagCount() {
  Hold hold(lock_);
  return option_tags_ ? static_cast<int>(option_tags_->GetCount()) : 0;
}

CString CSipConfig::GetSupported() {
  Hold hold(lock_);
  return supported_;
}

// Compares the stored names one by one rather than searching the joined supported_ text, where a
// tag could match as part of a longer one.
bool CSipConfig::FindOptionTag(const WCHAR* name) {
  Hold hold(lock_);
  if (!option_tags_ || name == nullptr) return false;
  POSITION position = option_tags_->GetHeadPosition();
  while (position != nullptr) {
    if (option_tags_->GetNext(position)->name == name) return true;
  }
  return false;
}

CSipSubscriptionTable* CSipConfig::GetSubscriptionTable() { return subscriptions_; }

// The method's own challenge wins; record 0 is the fallback for methods without one and for values
// outside the table. On false, out is left untouched.
bool CSipConfig::GetAuthChallenge(CString& out, SIP_METHOD_TYPE method) {
  Hold hold(lock_);
  const CSipAuthChallenge* record = nullptr;
  if (ValidMethod(method) && challenges_[method].IsSet()) {
    record = &challenges_[method];
  } else if (challenges_[0].IsSet()) {
    record = &challenges_[0];
  }
  if (record == nullptr) return false;
  // The exchange reads and clears the flag in one step, so one SetStale marks a single challenge
  // as stale. When no record is set, the early return above leaves the flag waiting for the next
  // challenge.
  out = record->GetText(stale_.exchange(false));
  // Done under the same hold of the lock as GetText, so SetChallengeValues or UpdateChallengeNonce
  // on another thread cannot change the nonce between the two calls.
  SipAuthentication::IssueNonce(record->GetNonce());
  return true;
}

int CSipConfig::GetMinSE() { return min_se_.load(); }

bool CSipConfig::CanWriteLog(int level) { return logger_->canWrite(level); }

// --- Address texts -------------------------------------------------------------------

CString CSipConfig::NewCallId() {
  // The lock covers both reading and raising the counter, so two threads do not build a seed from
  // the same count.
  Hold hold(lock_);
  CString seed;
  // 64 random bits make the Call-ID unforeseeable; its form (32 hex digits of
  // an MD5) stays.
  const uint64_t random = branch_ids_.Next();
  // The 64-bit random value goes in as two 32-bit halves, high half first, each padded to eight
  // digits: 0x0000000100000002 becomes "0000000100000002".
  seed.Format(u"%s:%05d:%010u:%010u:%08x%08x", local_addr_, recv_port_.load(), call_id_counter_,
              static_cast<unsigned int>(GetTickCount()), static_cast<unsigned int>(random >> 32),
              static_cast<unsigned int>(random & 0xFFFFFFFFu));
  CString call_id;
  CMd5::encode(seed, call_id);
  ++call_id_counter_;
  return call_id;
}

CString CSipConfig::GetViaLine() {
  Hold hold(lock_);
  CString line;
  const uint64_t branch = branch_ids_.Next();
  // The "z9hG4bK" prefix is the marker RFC 3261 requires on a branch. The random value follows it
  // in two padded halves, so the branch has a fixed length.
  line.Format(u"Via: SIP/2.0/%s %s:%d;branch=z9hG4bK%08x%08x\r\n",
              SipTransportName(transport_.load()), CIPv6Util::toSipUriAddr(local_addr_),
              recv_port_.load(), static_cast<unsigned int>(branch >> 32),
              static_cast<unsigned int>(branch & 0xFFFFFFFFu));
  return line;
}

CString CSipConfig::MakeRequestUri(const WCHAR* target) {
  CString text(target);
  CString uri;
  if (BeginsWithSip(text)) {
    uri = text;
  } else {
    uri = CString(u"sip:") + CIPv6Util::toSipUriAddr(text);
  }
  const int peer_port = peer_recv_port_.load();
  if (peer_port != 5060) uri.AppendFormat(u":%d", peer_port);
  return uri;
}

// A name such as Front Desk comes out as "Front Desk" in quotes before the address, while Desk
// stays bare. An empty or null name leaves just the bracketed address. The method reads no
// settings, so it needs no lock.
CString CSipConfig::MakeNameAddr(const WCHAR* address, const WCHAR* display_name) {
  CString name(display_name);
  CString text;
  if (!name.IsEmpty()) {
    if (name.Find(u' ') >= 0) {
      text.Format(u"\"%s\" ", name);
    } else {
      text = name + u" ";
    }
  }
  text += u"<sip:";
  text += CIPv6Util::toSipUriAddr(address == nullptr ? u"" : address);
  text += u">";
  return text;
}

// One hold of the lock covers both texts, so the identity and the display name belong to the same
// moment.
CString CSipConfig::GetOwnNameAddr() {
  Hold hold(lock_);
  return MakeNameAddr(my_sid_, display_name_);
}

const WCHAR* CSipConfig::GetContactSuffix() { return SipTransportContactSuffix(transport_.load()); }

// --- Extra headers -------------------------------------------------------------------

void CSipConfig::AppendExtraHeaders(CString& text, SIP_METHOD_TYPE method) {
  Hold hold(lock_);
  if (!extra_headers_) return;
  for (INT_PTR i = extra_headers_->GetSize() - 1; i >= 0; --i) {
    // The two arrays run in parallel: entry i of extra_header_methods_ tells which method line i
    // of extra_headers_ belongs to.
    DWORD line_method = extra_header_methods_->GetAt(i);
    if (line_method != 0 && line_method != static_cast<DWORD>(method)) continue;
    text += extra_headers_->GetAt(i);
    text += u"\r\n";
  }
}

void CSipConfig::AppendHeader(const WCHAR* name, const WCHAR* value, SIP_METHOD_TYPE method) {
  Hold hold(lock_);
  // Both arrays are created together, so the other methods test only extra_headers_ before using
  // either. Each add or remove must be done on both, or lines would be paired with the wrong
  // method.
  if (!extra_headers_) {
    extra_headers_ = std::make_unique<CStringArray>();
    extra_header_methods_ = std::make_unique<CDWordArray>();
  }
  CString line;
  line.Format(u"%s: %s", name, value);
  extra_headers_->Add(line);
  extra_header_methods_->Add(static_cast<DWORD>(method));
}

void CSipConfig::ClearHeaders(const WCHAR* name, SIP_METHOD_TYPE method) {
  Hold hold(lock_);
  if (!extra_headers_) return;
  // A null name ignores the method argument and drops the lines of every method.
  if (name == nullptr) {
    Log(4, u"Removed All Append Headers [#%d]", static_cast<int>(extra_headers_->GetSize()));
    extra_headers_->RemoveAll();
    extra_header_methods_->RemoveAll();
    return;
  }
  // Including the colon and blank in the prefix keeps "X-A" from also removing "X-A-B: 1".
  CString prefix = CString(name) + u": ";
  // Running from the end means a removal shifts only entries already visited, so no line is
  // skipped.
  for (INT_PTR i = extra_headers_->GetSize() - 1; i >= 0; --i) {
    DWORD line_method = extra_header_methods_->GetAt(i);
    // A line stored with method 0 goes out with every request but is removed by name only when
    // this call's method is 0 too.
    if (method != 0 && line_method != static_cast<DWORD>(method)) continue;
    const CString line = extra_headers_->GetAt(i);
    if (line.Left(prefix.GetLength()) != prefix) continue;
    Log(4, u"Remove Append Header = [%s]", line);
    extra_headers_->RemoveAt(i);
    extra_header_methods_->RemoveAt(i);
  }
  Log(4, u"Remain Append Headers = [#%d]", static_cast<int>(extra_headers_->GetSize()));
}

int CSipConfig::GetExtraHeaderCount() const {
  Hold hold(lock_);
  return extra_headers_ ? static_cast<int>(extra_headers_->GetSize()) : 0;
}

// --- Addresses, login, modes ---------------------------------------------------------

void CSipConfig::SetLocalAddr(const WCHAR* address, bool by_hint) {
  Hold hold(lock_);
  // With the hint, the list picks the local address to use for the given one; otherwise the given
  // text is taken as it stands.
  CString next = by_hint ? local_addrs_.GetLocalAddrFor(address) : CString(address);
  // The comparison needs the old local address, so it must come before the assignment below. An
  // identity set to something else is left alone.
  if (my_sid_ == local_addr_) my_sid_ = next;
  local_addr_ = next;
}

void CSipConfig::SetAllow(const WCHAR* text) {
  Hold hold(lock_);
  if (text == nullptr) {
    allow_.Empty();
  } else {
    allow_ = text;
  }
}

// Both texts change under one hold of the lock. IsLoginEntity later compares against the entity,
// and GetLoginKey returns the key.
void CSipConfig::SetLoginEntity(const WCHAR* login_key, const WCHAR* entity) {
  Hold hold(lock_);
  login_key_ = login_key;
  login_entity_ = entity;
}

// The atomic and/or changes bit 0x2 alone and keeps the others: from 0x0FFFFFFF, switching on
// gives 0x0FFFFFFD and switching off restores it. A later SetAutoAction overwrites the whole mask,
// this bit included.
void CSipConfig::SetServerMode(bool on) {
  server_mode_.store(on);
  if (on) {
    auto_action_.fetch_and(~0x2);
  } else {
    auto_action_.fetch_or(0x2);
  }
}

// --- Supported event packages --------------------------------------------------------

bool CSipConfig::AppendSupportedEvent(SIP_EVENT_TYPE event, int min_expires, int max_expires,
                                      const WCHAR* name) {
  int row = static_cast<int>(event);
  if (row < 1 || row >= SIP_EVENT_TYPE_COUNT) return false;
  // Rows up to SIP_EVENT_TYPE_USER9 have no fixed name and need one from the caller; for the later
  // rows the name argument is ignored.
  bool free_row = row <= SIP_EVENT_TYPE_USER9;
  if (free_row && name == nullptr) return false;
  // Works on a copy, so the shared table row keeps its own values and the same row can be appended
  // again with other ones.
  auto* record = new SIP_EVENT_TYPE_ROW(SIP_EVENT_TYPE_TABLE[row]);
  record->minExpires = min_expires;
  // A maximum below 60 keeps the table's value: 30 is ignored, 3600 is taken. The minimum is
  // stored without such a check.
  if (max_expires >= 60) record->maxExpires = max_expires;
  if (free_row) {
    int i = 0;
    // Copies at most kSipEventNameLength - 1 characters, which leaves room for the terminator; a
    // longer name is cut.
    for (; i < kSipEventNameLength - 1 && name[i] != 0; ++i) record->name[i] = name[i];
    record->name[i] = 0;
  }
  // The record is complete before the lock is taken, so other threads do not find a half-filled
  // one in the list.
  Hold hold(lock_);
  if (!supported_events_) {
    supported_events_ = std::make_unique<CList<SIP_EVENT_TYPE_ROW*, SIP_EVENT_TYPE_ROW*>>(10);
  }
  supported_events_->AddTail(record);
  RebuildAllowEvents();
  return true;
}

// The list holds raw pointers, so resetting it frees no record. Each one is first moved to
// retired_events_, because callers of FindSupportedEvent may still be using it. A later
// AppendSupportedEvent starts a new list.
void CSipConfig::ClearSupportedEvents() {
  Hold hold(lock_);
  if (supported_events_) {
    POSITION position = supported_events_->GetHeadPosition();
    while (position != nullptr) retired_events_.emplace_back(supported_events_->GetNext(position));
    supported_events_.reset();
  }
  allow_events_.Empty();
}

bool CSipConfig::HasSupportedEvent(SIP_EVENT_TYPE event) {
  Hold hold(lock_);
  if (!supported_events_) return false;
  POSITION position = supported_events_->GetHeadPosition();
  while (position != nullptr) {
    if (supported_events_->GetNext(position)->id == static_cast<int>(event)) return true;
  }
  return false;
}

// Joins the names in list order with commas and no blanks, as in "a,b". AppendSupportedEvent calls
// this with the lock already held, which works because the lock is recursive.
void CSipConfig::RebuildAllowEvents() {
  Hold hold(lock_);
  allow_events_.Empty();
  if (!supported_events_) return;
  POSITION position = supported_events_->GetHeadPosition();
  while (position != nullptr) {
    if (!allow_events_.IsEmpty()) allow_events_ += u",";
    allow_events_ += supported_events_->GetNext(position)->name;
  }
}

// --- Option tags ---------------------------------------------------------------------

bool CSipConfig::AddOptionTag(SIP_OPTION_TAG tag) {
  int index = static_cast<int>(tag);
  if (index < 0 || index >= SIP_OPTION_TAG_COUNT) return false;
  Hold hold(lock_);
  if (option_tags_) {
    POSITION position = option_tags_->GetHeadPosition();
    while (position != nullptr) {
      if (option_tags_->GetNext(position)->tag == tag) return false;
    }
  } else {
    option_tags_ = std::make_unique<CList<SIP_OPTION_TAG_RECORD*, SIP_OPTION_TAG_RECORD*>>(10);
  }
  // The separator depends on the list being non-empty, so this must run before AddTail; otherwise
  // the first tag would get a leading comma.
  if (!option_tags_->IsEmpty()) supported_ += u",";
  supported_ += SIP_OPTION_TAG_NAMES[index];
  option_tags_->AddTail(new SIP_OPTION_TAG_RECORD{tag, SIP_OPTION_TAG_NAMES[index]});
  return true;
}

bool CSipConfig::RemoveOptionTag(SIP_OPTION_TAG tag) {
  Hold hold(lock_);
  if (!option_tags_) return false;
  POSITION position = option_tags_->GetHeadPosition();
  while (position != nullptr) {
    // GetNext moves position on to the following node, so the current one is saved for RemoveAt.
    POSITION current = position;
    SIP_OPTION_TAG_RECORD* record = option_tags_->GetNext(position);
    if (record->tag != tag) continue;
    delete record;
    option_tags_->RemoveAt(current);
    // The text is rebuilt from the remaining records instead of being cut, which keeps the commas
    // right wherever the tag stood: "a,b,c" without b gives "a,c".
    supported_.Empty();
    POSITION rest = option_tags_->GetHeadPosition();
    while (rest != nullptr) {
      if (!supported_.IsEmpty()) supported_ += u",";
      supported_ += option_tags_->GetNext(rest)->name;
    }
    return true;
  }
  return false;
}

// Hands out the record itself without holding the lock. Code on other threads should use
// SetChallengeValues, ClearChallenge and UpdateChallengeNonce, which change it under the lock.
CSipAuthChallenge* CSipConfig::GetChallenge(SIP_METHOD_TYPE method) {
  return ValidMethod(method) ? &challenges_[method] : nullptr;
}

bool CSipConfig::SetChallengeValues(SIP_METHOD_TYPE method, const WCHAR* realm,
                                    const WCHAR* nonce, const WCHAR* domain, const WCHAR* opaque,
                                    const WCHAR* algorithm, const WCHAR* qop) {
  if (!ValidMethod(method)) return false;
  Hold hold(lock_);
  return challenges_[method].SetValues(realm, nonce, domain, opaque, algorithm, qop);
}

void CSipConfig::ClearChallenge(SIP_METHOD_TYPE method) {
  if (!ValidMethod(method)) return;
  Hold hold(lock_);
  challenges_[method].Clear();
}

bool CSipConfig::UpdateChallengeNonce(SIP_METHOD_TYPE method, const WCHAR* nonce) {
  if (!ValidMethod(method)) return false;
  Hold hold(lock_);
  // A new nonce is accepted only for a challenge that is already set; an unset record stays as it
  // is and the caller gets false.
  if (!challenges_[method].IsSet()) return false;
  challenges_[method].UpdateNonce(nonce != nullptr ? nonce : u"");
  return true;
}
