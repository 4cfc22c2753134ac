// CStrAnsi: the growable, zero-terminated 8-bit byte string of the SIP library,
// used where bytes leave or enter it (sockets, UTF-8, files, MD5, XML).
#pragma once

#include "platform/base/types.h"

class CString;

// A heap block that always holds a zero-terminated text. The length is cached; a
// caller that writes into GetBuffer() directly calls SetLength() or
// GetBufferSetLength() afterwards, or the next operation recounts it. The text
// ends at its first zero byte. Growth goes in steps of about 512 bytes so that
// byte-by-byte building reallocates rarely. One thread at a time.
class CStrAnsi {
 public:
  // A zero-filled block of `size` bytes (at least 1), terminator included.
  explicit CStrAnsi(int size);
  CStrAnsi();  // 512 bytes
  CStrAnsi(const CStrAnsi& other);
  virtual ~CStrAnsi();

  CStrAnsi& operator=(const char* text);  // null gives the empty text
  CStrAnsi& operator=(const CStrAnsi& other);

  // The block. Writing through it is allowed up to Capacity() - 1 bytes; the
  // last byte of the block is reset to zero whenever the length is recounted,
  // so a write that fills the whole block is cut, never read past.
  char* GetBuffer() { return buffer_; }
  const char* GetString() const { return buffer_; }
  operator const char*() const { return buffer_; }

  // Makes room for `n` bytes of text (negative counts as 0), cuts the text to at
  // most n bytes and marks the length for recounting. Returns the block.
  char* GetBufferSetLength(int n);

  int GetLength() const;
  int Capacity() const { return capacity_; }

  // Sets the length to `n` (clamped to 0..Capacity() - 1) less the zero bytes
  // just before it, and writes the terminator there.
  void SetLength(int n);
  void Empty();  // zeroes the whole block

  void AppendChar(char c);  // a zero byte appends nothing
  CStrAnsi& operator+=(char c) {
    AppendChar(c);
    return *this;
  }
  void Append(const char* text);  // null appends nothing; may point into this
  CStrAnsi& operator+=(const char* text) {
    Append(text);
    return *this;
  }
  // Appends at most `max` bytes of `text`; returns the bytes appended minus max
  // (0 when max bytes were there, negative when the text was shorter).
  int Append(const char* text, int max);

  // Finds `delimiter` from byte `position`: `out` receives the bytes from
  // position up to it, widened from the ANSI code page, and position moves past
  // it. When it is not found (or is empty, or position is out of range) `out`
  // receives the rest of the text from position (empty when out of range) and
  // position becomes -1.
  void Tokenize(CString& out, const char* delimiter, int& position);

 private:
  void Recount() const;
  void Reserve(int capacity);  // keeps the text; capacity only grows

  char* buffer_;
  mutable int length_;
  int capacity_;
  mutable bool recount_;
};
