// The received and rport parameters of the top Via of a received request.
#include "ketrel/agent/sip_via_source.h"

#include <cstddef>
#include <string_view>

#include "ketrel/message/header_block.h"

namespace {

// Folds ASCII letters only, whatever the locale: 'V' becomes 'v', other bytes pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `wanted` must be in lower case, as only `name` is folded. Both must end together: "Via" matches
// "via", but "vi" and "viax" do not.
bool NameIs(std::string_view name, const char* wanted) {
  size_t i = 0;
  for (; i < name.size() && wanted[i] != 0; ++i) {
    if (Lower(name[i]) != wanted[i]) return false;
  }
  return i == name.size() && wanted[i] == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Finds the first Via, notes offsets into `text` while scanning its first value, and inserts only
// at the end. An insert may move the string's storage, so no view or pointer into it is used
// afterwards.
bool AddSourceToTopVia(std::string& text, const std::string& source_ip, int source_port) {
  if (source_ip.empty()) return false;
  // The head is read as the message parser reads it.
  const char* const data = text.data();
  const char* position = data;
  const char* const stop = data + text.size();
  const std::string_view start = ketrel_message::ReadStartLine(position, stop);
  if (start.substr(0, 4) == "SIP/") return false;
  ketrel_message::HeaderLines lines(position, stop);
  std::string_view line;
  while (lines.Next(&line)) {
    const size_t colon_in_line = line.find(':');
    if (colon_in_line == std::string_view::npos) continue;
    size_t name_end = colon_in_line;
    while (name_end > 0 && IsBlank(line[name_end - 1])) --name_end;
    const std::string_view name = line.substr(0, name_end);
    // "v" is the compact form of the Via header name.
    if (!NameIs(name, "via") && !NameIs(name, "v")) continue;
    // A folded top Via is a joined copy, not a place in `text`: left alone.
    if (line.data() < data || line.data() + line.size() > stop) return false;
    const size_t colon = static_cast<size_t>(line.data() - data) + colon_in_line;
    const size_t end = static_cast<size_t>(line.data() - data) + line.size();
    // The first value: up to a comma or the line's end.
    size_t value_end = text.find(',', colon);
    // A comma beyond this line belongs to a later header and does not count.
    if (value_end == std::string::npos || value_end > end) value_end = end;
    while (value_end > colon && IsBlank(text[value_end - 1])) --value_end;
    // "SIP/2.0/UDP host[:port]" then parameters.
    size_t at = colon + 1;
    while (at < value_end && IsBlank(text[at])) ++at;
    while (at < value_end && !IsBlank(text[at])) ++at;  // protocol
    while (at < value_end && IsBlank(text[at])) ++at;
    const size_t host_begin = at;
    size_t params = text.find(';', host_begin);
    if (params == std::string::npos || params > value_end) params = value_end;
    std::string host = text.substr(host_begin, params - host_begin);
    while (!host.empty() && IsBlank(host.back())) host.pop_back();
    if (!host.empty() && host[0] == '[') {
      const size_t close = host.find(']');
      host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
      const size_t port_colon = host.find(':');
      if (port_colon != std::string::npos) host.resize(port_colon);
    }
    // Its parameters, by name.
    bool has_received = false;
    size_t rport_value_at = std::string::npos;  // where "rport" without value ends
    bool has_rport = false;
    size_t p = params;
    // `p` stands on a ';' and moves to the next one or to the value's end.
    while (p < value_end) {
      size_t next = text.find(';', p + 1);
      if (next == std::string::npos || next > value_end) next = value_end;
      size_t name_begin = p + 1;
      while (name_begin < next && IsBlank(text[name_begin])) ++name_begin;
      size_t equals = text.find('=', name_begin);
      size_t name_stop = equals == std::string::npos || equals > next ? next : equals;
      size_t trimmed = name_stop;
      while (trimmed > name_begin && IsBlank(text[trimmed - 1])) --trimmed;
      const std::string_view parameter =
          std::string_view(text).substr(name_begin, trimmed - name_begin);
      if (NameIs(parameter, "received")) has_received = true;
      if (NameIs(parameter, "rport")) {
        has_rport = true;
        // Only an rport with no '=' before the next ';' is to be filled in; "rport=5060" keeps its
        // value.
        if (name_stop == next) rport_value_at = trimmed;
      }
      p = next;
    }
    std::string added;
    // Compared as text, so a host name always counts as different from the source address.
    if (!has_received && (host != source_ip || has_rport)) added = ";received=" + source_ip;
    bool changed = false;
    if (!added.empty()) {
      text.insert(value_end, added);
      changed = true;
    }
    if (rport_value_at != std::string::npos) {
      // Built in place: g++ 12 at -O2 misreads "=" + to_string(...) as an
      // overlapping copy (-Wrestrict).
      std::string port = "=";
      port += std::to_string(source_port);
      text.insert(rport_value_at, port);
      changed = true;
    }
    return changed;
  }
  return false;
}
