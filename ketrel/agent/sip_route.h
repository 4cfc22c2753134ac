// Route sets and next hops: the route set a dialog learns from Record-Route,
// how a request inside a dialog is addressed by it (RFC 3261 12.2.1.1, loose
// and strict routing), and the address a SIP URI sends to (maddr before the
// host, RFC 3263's plain case). Pure functions over texts; any thread.
#pragma once

#include <vector>

#include "platform/base/cstring.h"

class CSipHeaderSet;

namespace ketrel {

// At most this many route entries are taken from one message; the rest are
// dropped (a route set longer than any real one).
constexpr int kMaxRouteEntries = 32;

// The Record-Route entries of `headers`, each as written ("<uri>" with any
// header parameters after it), in their order over every Record-Route header.
// Entries without a bracketed URI are skipped. Null headers: none.
std::vector<CString> RecordRouteEntries(CSipHeaderSet* headers);

// The URI inside an entry's angle brackets (after any display name, quoted or
// not); "" when it has none.
CString RouteEntryUri(const CString& entry);

// Whether the URI carries the lr parameter (a loose router).
bool IsLooseRoute(const CString& uri);

// `uri` without what a Request-URI may not carry (RFC 3261 19.1.1): the method
// parameter and the headers after "?". Everything else stays as written.
CString RequestUriOf(const CString& uri);

// How a request inside a dialog is addressed.
struct DialogRouting {
  CString requestUri;
  std::vector<CString> routes;  // Route header values, in order
  CString nextHopUri;           // the URI whose address the request goes to
};

// RFC 3261 12.2.1.1: without a route set the Request-URI is the remote target
// and no Route is written; with a loose first route the Request-URI is the
// remote target and the Route values are the route set; with a strict first
// route the Request-URI is that route's URI through RequestUriOf and the Route
// values are the rest of the set followed by "<remote target>". The next hop
// is the first route's URI, else the remote target.
DialogRouting RouteInDialog(const CString& remote_target, const std::vector<CString>& route_set);

// The host and port a SIP or SIPS URI sends to: its maddr parameter when set,
// else its host (IPv6 without brackets); its port, else 5060. False (outputs
// untouched) when the text is no SIP or SIPS URI or names no host.
bool AddressOfUri(const CString& uri, CString& host, int& port);

}  // namespace ketrel
