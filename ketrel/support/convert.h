// Conversions between 8-bit text in a code page and wide text, with 512-unit
// inline buffers so that short texts cost no heap block, and the two
// pass-through forms.
#pragma once

#include "platform/base/types.h"

// The converted text lives as long as the object; keep it on the stack for one
// statement or block. Code page 0 is the system's ANSI code page (CP949). The
// result is null for a null input, when the heap block cannot be had, or when
// the conversion itself fails; it is never an unterminated buffer.
class CA2W {
 public:
  explicit CA2W(const char* text, unsigned int code_page = 0);
  ~CA2W();
  CA2W(const CA2W&) = delete;
  CA2W& operator=(const CA2W&) = delete;

  operator WCHAR*() const { return text_; }

 private:
  static constexpr int kInline = 512;
  WCHAR* text_;
  WCHAR inline_[kInline];
};

// Wide to 8-bit; 2 bytes a character fit double-byte code pages, so texts up to
// 255 characters stay inline. A longer output (UTF-8) is measured and put on the
// heap.
class CW2A {
 public:
  explicit CW2A(const WCHAR* text, unsigned int code_page = 0);
  ~CW2A();
  CW2A(const CW2A&) = delete;
  CW2A& operator=(const CW2A&) = delete;

  operator char*() const { return text_; }

 private:
  static constexpr int kInline = 512;
  char* text_;
  char inline_[kInline];
};

// Pass-through: the caller's own pointer; the code page is ignored.
class CA2CA {
 public:
  explicit CA2CA(const char* text, unsigned int code_page = 0) : text_(text) {
    static_cast<void>(code_page);
  }
  operator const char*() const { return text_; }

 private:
  const char* text_;
};

class CW2CW {
 public:
  explicit CW2CW(const WCHAR* text, unsigned int code_page = 0) : text_(text) {
    static_cast<void>(code_page);
  }
  operator const WCHAR*() const { return text_; }

 private:
  const WCHAR* text_;
};
