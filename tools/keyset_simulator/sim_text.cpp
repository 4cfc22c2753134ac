// Conversions through glibc's iconv.
#include "tools/keyset_simulator/sim_text.h"

#include <iconv.h>

#include <cerrno>

namespace keyset_sim {
namespace {

// Converts a whole string between two encodings with iconv, collecting the output in pieces of up
// to 256 bytes; the two public functions differ in the encodings they name. iconv moves the input
// pointer and count itself, so after a full buffer (E2BIG) the loop goes on where it stopped.
std::optional<std::string> Convert(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buffer[256];
  bool ok = true;
  while (in_left > 0) {
    char* next = buffer;
    size_t out_left = sizeof(buffer);
    const size_t result = iconv(cd, &in, &in_left, &next, &out_left);
    out.append(buffer, static_cast<size_t>(next - buffer));
    if (result == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;  // EILSEQ or EINVAL: a bad or cut sequence, or nothing to write it with
      break;
    }
  }
  iconv_close(cd);
  // Text converted before the bad sequence is dropped, so a caller gets the whole result or none.
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> Utf8ToPhoneText(const std::string& utf8) { return Convert("CP949", "UTF-8", utf8); }

std::optional<std::string> PhoneTextToUtf8(const std::string& cp949) { return Convert("UTF-8", "CP949", cp949); }

}  // namespace keyset_sim
