// Reading the example messages of the test data folder.
#include "ketrel/agent/tests/transactions_test_support.h"

#include <fstream>
#include <sstream>

namespace ketrel_test {

std::u16string ReadTestMessage(const char* name) {
  std::ifstream file(std::string(KETREL_TRANSACTIONS_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  // The examples are ASCII; every line ends in CR LF as on the wire.
  std::u16string text;
  for (char c : content.str()) {
    if (c == '\r') continue;
    if (c == '\n') text += u'\r';
    text += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  return text;
}

}  // namespace ketrel_test
