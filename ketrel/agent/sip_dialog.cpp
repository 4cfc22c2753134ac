// Dialog records and the dialog table.
#include "ketrel/agent/sip_dialog.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_route.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/util.h"
#include "ketrel/support/wire_text.h"

namespace {

// A port text as a number, 5060 when it is empty or not a port.
int PortOrDefault(const WCHAR* text) {
  int value = 0;
  if (text == nullptr || text[0] == 0 || !CUtil::StringToInt(text, value)) return 5060;
  // Numbers that parse but lie outside the port range also fall back: "0" and "70000" both give
  // 5060.
  return value >= 1 && value <= 65535 ? value : 5060;
}

CString UrlText(SipNameAddr* name_addr) {
  if (name_addr == nullptr || name_addr->url == nullptr) return CString();
  return name_addr->url->Encode();
}

// The peer's Contact address (a SIP or SIPS URI), "" without one.
CString ContactTarget(CSipHeaderSet* headers) {
  if (headers == nullptr || headers->contact == nullptr || headers->contact->GetTokenCount() < 1) {
    return CString();
  }
  const CString address = headers->contact->GetAddress(0);
  // Only the first Contact entry counts. Both tests are needed, since the first four characters of
  // "sips:" are "sips", not "sip:". Another scheme, such as tel:, gives "", which makes
  // RefreshTarget keep the target it has.
  if (address.Left(4).CompareNoCase(u"sip:") == 0 || address.Left(5).CompareNoCase(u"sips:") == 0) {
    return address;
  }
  return CString();
}

// Whether two host texts name the same host: equal ignoring case, or the same
// IPv4 or IPv6 address written two ways. Names are not resolved.
bool SameHost(const CString& a, const CString& b) {
  if (a.CompareNoCase(b) == 0) return true;
  const std::string left = ketrel::TextToWire(a);
  const std::string right = ketrel::TextToWire(b);
  for (const int family : {AF_INET, AF_INET6}) {
    unsigned char first[sizeof(in6_addr)] = {};
    unsigned char second[sizeof(in6_addr)] = {};
    if (inet_pton(family, left.c_str(), first) == 1 &&
        inet_pton(family, right.c_str(), second) == 1) {
      // Comparing all 16 bytes is right for IPv4 too: inet_pton fills only the first 4, and both
      // buffers start zeroed. One IPv4 and one IPv6 text parse together in neither round, so they
      // count as different hosts.
      return std::memcmp(first, second, sizeof(first)) == 0;
    }
  }
  return false;
}

}  // namespace

// ---- CSipDialog

CSipDialog::CSipDialog(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag)
    : callId(call_id), localTag(local_tag), remoteTag(remote_tag) {}

CSipDialog::~CSipDialog() { SetConnection(nullptr); }

void CSipDialog::SetConnection(CSipConnection* new_connection) {
  // Without this check, setting the same connection again could drop its last use and close it
  // before the use is taken back. The dialog holds one use on its connection for as long as it
  // points to it.
  if (new_connection == connection) return;
  if (connection != nullptr) connection->Release();
  connection = new_connection;
  if (connection != nullptr) connection->AddUse();
}

CString CSipDialog::GetKey() const { return CSipDialogTable::MakeKey(callId, localTag, remoteTag); }

// Sets the target and replaces the whole route set, so headers without Record-Route entries leave
// no old routes behind. The client side needs the reverse order (RFC 3261 12.1.2): entries p2, p1
// become p1, p2, which puts the proxy nearest to the client first.
void CSipDialog::TakeRouting(CSipHeaderSet* headers, bool is_client) {
  if (headers == nullptr) return;
  RefreshTarget(headers);
  routeSet = ketrel::RecordRouteEntries(headers);
  if (is_client) std::reverse(routeSet.begin(), routeSet.end());
}

// Leaves the route set alone and keeps the old target when the message has no usable Contact.
void CSipDialog::RefreshTarget(CSipHeaderSet* headers) {
  const CString contact = ContactTarget(headers);
  if (!contact.IsEmpty()) remoteTarget = contact;
}

bool CSipDialog::GetNextHop(CString& host, int& port) const {
  return ketrel::AddressOfUri(ketrel::RouteInDialog(remoteTarget, routeSet).nextHopUri, host, port);
}

// ---- CSipDialogTable

CSipDialogTable::CSipDialogTable() : CMapStringToPtr(10) {}

// The map stores plain pointers, so the dialogs must be deleted here, before the base class drops
// its entries.
CSipDialogTable::~CSipDialogTable() { RemoveAll(); }

// The table's other methods here do not take this lock themselves. A caller sharing the table
// between threads holds it across the lookup and its use of the dialog, because a removal deletes
// the record.
void CSipDialogTable::Lock() { lock_.Lock(); }

void CSipDialogTable::Unlock() { lock_.Unlock(); }

// Joins the three parts in a fixed order, null counting as empty: "c1", "L", "R" gives "c1LR".
// Local and remote tags must not be swapped, or the lookup misses the dialog.
CString CSipDialogTable::MakeKey(const WCHAR* call_id, const WCHAR* local_tag,
                                 const WCHAR* remote_tag) {
  CString key(call_id == nullptr ? u"" : call_id);
  key += local_tag == nullptr ? u"" : local_tag;
  key += remote_tag == nullptr ? u"" : remote_tag;
  return key;
}

CString CSipDialogTable::KeyOfMessage(CSipHeaderSet* headers, bool from_is_local) {
  if (headers == nullptr) return CString();
  const CString from_tag = headers->from == nullptr ? CString() : headers->from->tag;
  const CString to_tag = headers->to == nullptr ? CString() : headers->to->tag;
  // The flag maps From and To onto the local and remote sides. With From tag A and To tag B, the
  // key ends in "AB" when From is local and in "BA" otherwise, so messages in both directions find
  // the same dialog.
  return from_is_local ? MakeKey(headers->callId, from_tag, to_tag)
                       : MakeKey(headers->callId, to_tag, from_tag);
}

bool CSipDialogTable::Create(const WCHAR* call_id, const WCHAR* local_tag, const WCHAR* remote_tag,
                             bool is_client, CSipMessage* message, const WCHAR* peer_address,
                             const WCHAR* peer_port, CSipConnection* connection) {
  // The checks come before the allocation, so a refused call changes nothing in the table. All
  // three identifiers must be non-empty and the message must carry From, To and CSeq.
  if (call_id == nullptr || call_id[0] == 0 || local_tag == nullptr || local_tag[0] == 0 ||
      remote_tag == nullptr || remote_tag[0] == 0) {
    return false;
  }
  CSipHeaderSet* headers = message == nullptr ? nullptr : message->headers;
  if (headers == nullptr || headers->from == nullptr || headers->to == nullptr ||
      headers->cseq == nullptr) {
    return false;
  }
  CSipDialog* dialog = new CSipDialog(call_id, local_tag, remote_tag);
  const int cseq = headers->cseq->GetNumber();
  if (!is_client) {
    // -1 marks a direction in which no request has been numbered yet, so the first number from 0
    // upwards passes the comparison in RaiseLocalCSeq.
    dialog->localCSeq = -1;
    dialog->remoteCSeq = cseq;
    // The remote target is the peer's Contact (RFC 3261 12.1.1), else its From.
    dialog->remoteTarget = UrlText(headers->from);
    // The request that opens a dialog carries no To tag yet (RFC 3261), so the local tag is
    // supplied separately.
    dialog->localParty = headers->TaggedValue(u"to", local_tag);
    dialog->remoteParty = headers->GetFirstValue(u"from");
    CString host;
    int port = 5060;
    message->GetViaAddress(host, port);
    dialog->remoteHost = host;
    dialog->remotePort = port;
  } else {
    dialog->localCSeq = cseq;
    dialog->remoteCSeq = -1;
    dialog->localParty = headers->GetFirstValue(u"from");
    dialog->remoteParty = headers->TaggedValue(u"to", remote_tag);
    // Without a given peer address, the host and port come from the first Contact entry and the To
    // URL stands in as the target.
    if (peer_address == nullptr || peer_address[0] == 0) {
      if (headers->contact != nullptr) {
        dialog->remoteHost = headers->contact->GetAddressHost(0);
        dialog->remotePort = headers->contact->GetAddressPort(0);
      }
      dialog->remoteTarget = UrlText(headers->to);
    } else {
      dialog->remoteHost = peer_address;
      dialog->remotePort = PortOrDefault(peer_port);
      const CString address = CIPv6Util::toSipUriAddr(peer_address);
      // The default port is left out of the URI: host gw gives sip:gw with port 5060 and
      // sip:gw:5070 with port 5070. TakeRouting below overwrites this target when the message has
      // a usable Contact.
      if (dialog->remotePort == 5060) {
        dialog->remoteTarget = u"sip:" + address;
      } else {
        dialog->remoteTarget.Format(u"sip:%s:%d", address.GetString(), dialog->remotePort);
      }
    }
  }
  // The Contact, when there is one, is the remote target (RFC 3261 12.1.1,
  // 12.1.2), and Record-Route gives the route set.
  dialog->TakeRouting(headers, is_client);
  // The new dialog takes its use before SetAt deletes an old dialog under the same key. If both
  // share a connection, its count goes 1, 2, 1 and it stays open; the other order could close it.
  dialog->SetConnection(connection);
  SetAt(dialog->GetKey(), dialog);
  return true;
}

// The table keeps ownership of the result, which is valid only until its entry is removed or
// replaced.
CSipDialog* CSipDialogTable::Find(const WCHAR* key) {
  if (key == nullptr) return nullptr;
  void* value = nullptr;
  if (!Lookup(key, value)) return nullptr;
  return static_cast<CSipDialog*>(value);
}

bool CSipDialogTable::Contains(const WCHAR* key) { return Find(key) != nullptr; }

bool CSipDialogTable::ContainsTags(const WCHAR* call_id, const WCHAR* local_tag,
                                   const WCHAR* remote_tag) {
  return Contains(MakeKey(call_id, local_tag, remote_tag));
}

// Takes ownership of `dialog` and deletes the one it replaces; a null dialog removes the entry.
// With a null key nothing is stored and the caller still owns the dialog.
void CSipDialogTable::SetAt(const WCHAR* key, CSipDialog* dialog) {
  if (key == nullptr) return;
  CSipDialog* old = Find(key);
  if (dialog == nullptr) {
    Remove(key);
    return;
  }
  // Storing the same pointer again must stop here, or the delete below would free the dialog still
  // in the map.
  if (old == dialog) return;
  CMapStringToPtr::SetAt(key, dialog);
  delete old;
}

bool CSipDialogTable::Remove(const WCHAR* key) {
  CSipDialog* dialog = Find(key);
  if (dialog == nullptr) return false;
  RemoveKey(key);
  delete dialog;
  return true;
}

bool CSipDialogTable::RemoveTags(const WCHAR* call_id, const WCHAR* local_tag,
                                 const WCHAR* remote_tag) {
  return Remove(MakeKey(call_id, local_tag, remote_tag));
}

void CSipDialogTable::RemoveAll() {
  POSITION position = GetStartPosition();
  while (position != nullptr) {
    CString key;
    void* value = nullptr;
    // GetNextAssoc moves the position on before the dialog is deleted, and the map itself stays
    // unchanged until the walk is over.
    GetNextAssoc(position, key, value);
    delete static_cast<CSipDialog*>(value);
  }
  CMapStringToPtr::RemoveAll();
}

bool CSipDialogTable::SetConnection(const WCHAR* key, CSipConnection* connection) {
  CSipDialog* dialog = Find(key);
  if (dialog == nullptr) return false;
  dialog->SetConnection(connection);
  return true;
}

// Moves the dialog to a connection of the same kind, stream or UDP, aimed at its next hop. It
// depends on the target and route set already being filled in, and keeps the current connection
// when these give no address or the same host and port.
void CSipDialogTable::UseNextHop(const WCHAR* key, CSipTcpConnManager* manager) {
  CSipDialog* dialog = Find(key);
  if (dialog == nullptr || manager == nullptr) return;
  CSipConnection* current = dialog->GetConnection();
  if (current == nullptr) return;
  CString host;
  int port = 0;
  if (!dialog->GetNextHop(host, port)) return;
  if (current->GetRemotePort() == port && SameHost(current->GetRemoteAddress(), host)) return;
  if (!current->IsUdp()) {
    CSipTcpConnection* stream = manager->AcquireTcp(host, port);
    // This releases the previous connection, so `current` must not be used from here on.
    // AcquireTcp's own use is given back only afterwards, which keeps the new connection's count
    // from reaching 0 in between.
    dialog->SetConnection(stream);
    stream->Release();  // the dialog's use remains
    return;
  }
  auto* next = new CSipUdpConnection(manager, host, port);
  // The dialog's use comes first: a registered connection without one is idle
  // and the manager's sweep may take it.
  dialog->SetConnection(next);
  next->Register();
}

void CSipDialogTable::RaiseLocalCSeq(const WCHAR* key, const WCHAR* cseq) {
  CSipDialog* dialog = Find(key);
  int value = 0;
  if (dialog == nullptr || cseq == nullptr || cseq[0] == 0 || !CUtil::StringToInt(cseq, value)) {
    return;
  }
  // The number only rises: with 5 stored, "7" makes it 7 and "3" changes nothing. Text that does
  // not parse was already ignored above.
  if (value > dialog->localCSeq) dialog->localCSeq = value;
}

void CSipDialogTable::RaiseRemoteCSeq(const WCHAR* key, const WCHAR* cseq) {
  CSipDialog* dialog = Find(key);
  int value = 0;
  if (dialog == nullptr || cseq == nullptr || cseq[0] == 0 || !CUtil::StringToInt(cseq, value)) {
    return;
  }
  // A dialog created as client starts at -1 here, so the peer's first request, say "1", sets the
  // number to 1.
  if (value > dialog->remoteCSeq) dialog->remoteCSeq = value;
}
