// The received and rport parameters of the top Via of a received request.
#include "ketrel/agent/sip_via_source.h"

#include <cstddef>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NameIs(const std::string& text, size_t begin, size_t end, const char* wanted) {
  size_t i = 0;
  for (; begin + i < end && wanted[i] != 0; ++i) {
    if (Lower(text[begin + i]) != wanted[i]) return false;
  }
  return begin + i == end && wanted[i] == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool AddSourceToTopVia(std::string& text, const std::string& source_ip, int source_port) {
  if (text.compare(0, 4, "SIP/") == 0 || source_ip.empty()) return false;
  const size_t header_end = text.find("\r\n\r\n");
  const size_t limit = header_end == std::string::npos ? text.size() : header_end + 2;
  size_t line = text.find("\r\n");
  while (line != std::string::npos && line + 2 < limit) {
    const size_t begin = line + 2;
    size_t end = text.find("\r\n", begin);
    if (end == std::string::npos || end > limit) end = limit;
    const size_t colon = text.find(':', begin);
    if (colon != std::string::npos && colon < end && !IsBlank(text[begin])) {
      size_t name_end = colon;
      while (name_end > begin && IsBlank(text[name_end - 1])) --name_end;
      if (NameIs(text, begin, name_end, "via") || NameIs(text, begin, name_end, "v")) {
        // The first value: up to a comma or the line's end.
        size_t value_end = text.find(',', colon);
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
        while (p < value_end) {
          size_t next = text.find(';', p + 1);
          if (next == std::string::npos || next > value_end) next = value_end;
          size_t name_begin = p + 1;
          while (name_begin < next && IsBlank(text[name_begin])) ++name_begin;
          size_t equals = text.find('=', name_begin);
          size_t name_stop = equals == std::string::npos || equals > next ? next : equals;
          size_t trimmed = name_stop;
          while (trimmed > name_begin && IsBlank(text[trimmed - 1])) --trimmed;
          if (NameIs(text, name_begin, trimmed, "received")) has_received = true;
          if (NameIs(text, name_begin, trimmed, "rport")) {
            has_rport = true;
            if (name_stop == next) rport_value_at = trimmed;
          }
          p = next;
        }
        std::string added;
        if (!has_received && (host != source_ip || has_rport)) added = ";received=" + source_ip;
        bool changed = false;
        if (!added.empty()) {
          text.insert(value_end, added);
          changed = true;
        }
        if (rport_value_at != std::string::npos) {
          text.insert(rport_value_at, "=" + std::to_string(source_port));
          changed = true;
        }
        return changed;
      }
    }
    line = end < limit ? end : std::string::npos;
  }
  return false;
}
