// Route sets from Record-Route, routing inside a dialog and the address of a
// SIP URI.
#include "ketrel/agent/sip_route.h"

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
  const int open = entry.Find(u'<');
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
  routing.requestUri = first;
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
