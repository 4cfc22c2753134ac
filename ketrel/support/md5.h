// CMd5: MD5 digests as RFC 1321 defines them, over text narrowed to the ANSI
// code page, given as 32 lower-case hexadecimal digits.
#pragma once

#include "platform/base/types.h"

class CString;

// Digest authentication and the Call-ID generator use it. An object belongs to
// one thread at a time. The constructor starts a fresh context, so update() may
// follow it directly; init() starts again.
class CMd5 {
 public:
  CMd5();
  CMd5(const CMd5& other) = default;
  CMd5& operator=(const CMd5& other) = default;
  virtual ~CMd5();

  // Clears the digest and starts a new context (the RFC 1321 initial state).
  void init();
  // Feeds the text narrowed to the ANSI code page: `length` bytes of it, at most
  // its whole narrowed length, or all of it when length is negative. A text that
  // cannot be narrowed feeds nothing.
  void update(const WCHAR* text, int length);
  // Feeds `length` bytes (nothing for a null pointer or a length below 1).
  void update(unsigned char* bytes, int length);
  // Finishes the digest, stores it, writes it as 32 lower-case hex digits and
  // starts a fresh context.
  void final(CString& hex);
  // The 16 bytes of the last final() (zeros before it).
  unsigned char* getDigest() { return digest_; }

  // One-shot: the hex digest of the whole text narrowed to the ANSI code page.
  static void encode(const WCHAR* text, CString& hex);

  // The same without the wide text: digest of `length` bytes as lower-case hex
  // into `hex` (33 bytes with terminator).
  static void HexDigest(const unsigned char* bytes, size_t length, char hex[33]);

 private:
  void Feed(const unsigned char* bytes, size_t length);
  void Finish();
  void Transform(const unsigned char block[64]);

  DWORD state_[4];
  DWORD count_[2];  // bit count, low word first
  unsigned char block_[64];
  unsigned char digest_[16];
};
