// Fuzz target: the UTF-8 decoder on any bytes, and the encoder on what it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ketrel/support/str_ansi.h"
#include "ketrel/support/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);  // ends at a zero byte
  CString decoded;
  if (!CUtil::DecodeFromUTF8(bytes.c_str(), decoded)) return 0;
  // Never more units than bytes, and never a zero unit inside the text.
  if (static_cast<size_t>(decoded.GetLength()) > strlen(bytes.c_str())) abort();
  for (int i = 0; i < decoded.GetLength(); ++i) {
    if (decoded[i] == 0) abort();
  }
  // What the decoder gives, the encoder takes back to the same units.
  CStrAnsi encoded;
  CUtil::EncodeToUTF8(decoded, encoded);
  CString again;
  if (!decoded.IsEmpty()) {
    if (!CUtil::DecodeFromUTF8(encoded.GetString(), again)) abort();
    if (again != decoded) abort();
  }
  char buffer[64];
  CUtil::UTF8_Decode(bytes.c_str(), buffer, sizeof(buffer));
  return 0;
}
