// Route sets from Record-Route, routing inside a dialog and the address of a
// SIP URI.
#include "ketrel/agent/sip_route.h"

#include <algorithm>

#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/token_list.h"

namespace ketrel {
namespace {

// Cuts one header value at the commas outside double quotes and angle
// brackets and adds each trimmed entry that holds a bracketed URI.
void AddEntries(const CString& value, std::vector<CString>& out) {
  const int length = value.GetLength();
  bool quoted = false;
  bool bracketed = false;
  int start = 0;
  for (int i = 0; i <= length && static_cast<int>(out.size()) < kMaxRouteEntries; ++i) {
    const WCHAR c = i < length ? value[i] : u',';
    if (quoted) {
      if (c == u'\\' && i + 1 < length) {
        ++i;
      } else if (c == u'"') {
        quoted = false;
      }
      continue;
    }
    if (c == u'"' && !bracketed) {
      quoted = true;
    } else if (c == u'<') {
      bracketed = true;
    } else if (c == u'>') {
      bracketed = false;
    } else if (c == u',' && !bracketed) {
      CString entry = value.Mid(start, i - start);
      entry.Trim();
      if (!RouteEntryUri(entry).IsEmpty()) out.push_back(entry);
      start = i + 1;
    }
  }
}

}  // namespace

std::vector<CString> RecordRouteEntries(CSipHeaderSet* headers) {
  std::vector<CString> entries;
  if (headers == nullptr || headers->map == nullptr) return entries;
  const CTokenList* values = headers->map->Get(u"record-route");
  if (values == nullptr || values->m_pList == nullptr) return entries;
  for (int i = 0; i < values->m_nCount && i < values->m_pList->GetSize(); ++i) {
    AddEntries(values->m_pList->ElementAt(i), entries);
  }
  return entries;
}

CString RouteEntryUri(const CString& entry) {
  // Past a quoted display name, which may hold "<" and ">" itself.
  int open = -1;
  bool quoted = false;
  for (int i = 0; i < entry.GetLength() && open < 0; ++i) {
    const WCHAR c = entry[i];
    if (quoted && c == u'\\') {
      ++i;
    } else if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && c == u'<') {
      open = i;
    }
  }
  if (open < 0) return CString();
  const int close = entry.Find(u'>', open + 1);
  if (close < 0) return CString();
  CString uri = entry.Mid(open + 1, close - open - 1);
  uri.Trim();
  return uri;
}

bool IsLooseRoute(const CString& uri) {
  SipURL url;
  CString value;
  return url.Decode(uri) && url.GetUriParam(u"lr", value);
}

CString RequestUriOf(const CString& uri) {
  // Parameters start at the first ";" after the user part (which ends at "@"
  // and may hold ";" and "?" itself); headers at the first "?" after that.
  const int at = uri.Find(u'@');
  const int host = at >= 0 ? at + 1 : std::max(uri.Find(u':') + 1, 0);
  int end = uri.Find(u'?', host);
  if (end < 0) end = uri.GetLength();
  const int params = uri.Find(u';', host);
  if (params < 0 || params > end) return uri.Left(end);
  CString out = uri.Left(params);
  int start = params + 1;
  while (start <= end) {
    int cut = uri.Find(u';', start);
    if (cut < 0 || cut > end) cut = end;
    const CString piece = uri.Mid(start, cut - start);
    const int equals = piece.Find(u'=');
    CString name = equals < 0 ? piece : piece.Left(equals);
    name.Trim();
    if (name.CompareNoCase(u"method") != 0) out += u";" + piece;
    start = cut + 1;
  }
  return out;
}

DialogRouting RouteInDialog(const CString& remote_target, const std::vector<CString>& route_set) {
  DialogRouting routing;
  if (route_set.empty()) {
    routing.requestUri = remote_target;
    routing.nextHopUri = remote_target;
    return routing;
  }
  const CString first = RouteEntryUri(route_set.front());
  routing.nextHopUri = first;
  if (IsLooseRoute(first)) {
    routing.requestUri = remote_target;
    routing.routes = route_set;
    return routing;
  }
  // A strict router takes the request addressed to itself and carries the
  // remote target last in Route.
  routing.requestUri = RequestUriOf(first);
  routing.routes.assign(route_set.begin() + 1, route_set.end());
  routing.routes.push_back(u"<" + remote_target + u">");
  return routing;
}

bool AddressOfUri(const CString& uri, CString& host, int& port) {
  SipURL url;
  if (!url.Decode(uri)) return false;
  const CString scheme = url.GetSchema();
  if (scheme.CompareNoCase(u"sip") != 0 && scheme.CompareNoCase(u"sips") != 0) return false;
  CString address = url.GetMaddrParam();
  if (address.IsEmpty()) address = url.GetHost();
  if (address.GetLength() >= 2 && address[0] == u'[' && address[address.GetLength() - 1] == u']') {
    address = address.Mid(1, address.GetLength() - 2);
  }
  if (address.IsEmpty()) return false;
  host = address;
  port = url.GetPortNumber(5060);
  return true;
}

}  // namespace ketrel
