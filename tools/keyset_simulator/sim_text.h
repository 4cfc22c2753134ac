// Text between the terminal (UTF-8) and the phone's code page (CP949, the Korean
// ANSI code page that the phone reads and writes in its frames).
#pragma once

#include <optional>
#include <string>

namespace keyset_sim {

// nullopt when the text is not valid in the source encoding or holds a character
// the target cannot write.
std::optional<std::string> Utf8ToPhoneText(const std::string& utf8);
std::optional<std::string> PhoneTextToUtf8(const std::string& cp949);

}  // namespace keyset_sim
