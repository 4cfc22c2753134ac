// Reading the example messages of the test data folder.
#include "ketrel/agent/tests/transactions_test_support.h"
#include "platform/testing/data_path.h"

#include <fstream>
#include <sstream>

namespace ketrel_test {

std::u16string ReadTestMessage(const char* name) {
  std::ifstream file(platform::testing::DataPath(KETREL_TRANSACTIONS_TEST_DATA, name), std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  // The examples are ASCII; every line ends in CR LF as on the wire.
  std::u16string text;
  for (char c : content.str()) {
    if (c == '\r') continue;
    if (c == '\n') text += u'\r';
    text += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  // Some examples leave out the SDP body that their Content-Length counts: a
  // body of that many bytes stands in for it, so that the message frames.
  const size_t at = text.find(u"\r\nContent-Length: ");
  const size_t end = text.find(u"\r\n\r\n");
  if (at != std::u16string::npos && end != std::u16string::npos && end + 4 == text.size()) {
    size_t announced = 0;
    for (size_t i = at + 18; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
      announced = announced * 10 + static_cast<size_t>(text[i] - u'0');
    }
    if (announced >= 2) text += std::u16string(announced - 2, u'a') + u"\r\n";
  }
  return text;
}

}  // namespace ketrel_test
