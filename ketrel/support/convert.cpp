// CA2W and CW2A over the platform's code-page conversions.
#include "ketrel/support/convert.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/base/codepage.h"
#include "platform/base/errors.h"
#include "platform/base/wide_string.h"

CA2W::CA2W(const char* text, unsigned int code_page) : text_(nullptr) {
  inline_[0] = 0;
  if (text == nullptr) return;
  size_t length = strlen(text) + 1;  // the terminator is converted too
  if (length > static_cast<size_t>(INT_MAX)) return;
  int n = static_cast<int>(length);
  WCHAR* out = inline_;
  if (n > kInline) {
    out = new (std::nothrow) WCHAR[static_cast<size_t>(n)];
    if (out == nullptr) return;
  }
  // A byte text never needs more units than bytes, so n units always suffice.
  int written = MultiByteToWideChar(code_page, 0, text, n, out, n);
  if (written <= 0 || out[written - 1] != 0) {
    if (out != inline_) delete[] out;
    return;
  }
  text_ = out;
}

CA2W::~CA2W() {
  if (text_ != inline_) delete[] text_;
}

CW2A::CW2A(const WCHAR* text, unsigned int code_page) : text_(nullptr) {
  inline_[0] = 0;
  if (text == nullptr) return;
  size_t length = wcslen(text) + 1;
  if (length > static_cast<size_t>(INT_MAX / 2)) return;
  int n = static_cast<int>(length);
  int size = 2 * n;
  char* out = inline_;
  if (size > kInline) {
    out = new (std::nothrow) char[static_cast<size_t>(size)];
    if (out == nullptr) return;
  }
  int written = WideCharToMultiByte(code_page, 0, text, n, out, size, nullptr, nullptr);
  if (written <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    // Code pages with longer forms (UTF-8) need more than two bytes a character.
    if (out != inline_) delete[] out;
    out = nullptr;
    size = WideCharToMultiByte(code_page, 0, text, n, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return;
    out = size <= kInline ? inline_ : new (std::nothrow) char[static_cast<size_t>(size)];
    if (out == nullptr) return;
    written = WideCharToMultiByte(code_page, 0, text, n, out, size, nullptr, nullptr);
  }
  if (written <= 0 || out[written - 1] != 0) {
    if (out != inline_) delete[] out;
    return;
  }
  text_ = out;
}

CW2A::~CW2A() {
  if (text_ != inline_) delete[] text_;
}
