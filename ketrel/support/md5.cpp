// CMd5: the RFC 1321 algorithm (64-byte blocks, little-endian words, padding with
// 0x80 and zeros to 56 bytes modulo 64, then the bit length as 64 bits).
#include "ketrel/support/md5.h"

#include <cstring>

#include "ketrel/support/convert.h"
#include "platform/base/cstring.h"

namespace {

// Computes MD5 digests piece by piece and renders them as hex. Input passes through Feed, which
// gathers bytes in block_ and runs Transform on each full 64 bytes; count_ holds the total in bits
// and so also tells how full block_ is. Finish sends the padding and length through the same Feed
// and then copies state_ into digest_. A context is spent after Finish: final starts a new one,
// and the static helpers use a local object.
inline DWORD Rotl(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// Shifts make the result independent of the host's byte order and of alignment: bytes 01 02 03 04
// give 0x04030201. The casts come first so that a high byte is not shifted into the sign bit of an
// int.
inline DWORD ReadLe32(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

inline void WriteLe32(unsigned char* p, DWORD v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-round shift amounts and the sine-derived constants of RFC 1321, 3.4.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr DWORD kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The high half of each byte comes first, so 0x3f becomes "3f".
void ToHex(const unsigned char digest[16], char hex[33]) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  hex[32] = '\0';
}

}  // namespace

CMd5::CMd5() { init(); }

CMd5::~CMd5() = default;

void CMd5::init() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  count_[0] = count_[1] = 0;
  memset(block_, 0, sizeof(block_));
  // Clearing the stored digest here is why final has to save it across its call to init.
  memset(digest_, 0, sizeof(digest_));
}

// Runs 64 steps on a copy of the state and then adds the result to the old state, which chains
// each block to the ones before it.
void CMd5::Transform(const unsigned char block[64]) {
  DWORD m[16];
  for (int i = 0; i < 16; ++i) m[i] = ReadLe32(block + 4 * i);
  DWORD a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    DWORD f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      // The index formulas visit each of the 16 words once per round in a new order: this round
      // starts 1, 6, 11, the next 5, 8, 11 and the last 0, 7, 14.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Uses the old `a`, so it must come before the four assignments below. The shifts in kShift
    // run from 4 to 23, which keeps Rotl away from an undefined shift by 32.
    DWORD rotated = Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

// With 10 bytes waiting, feeding 100 takes 54 to fill the block, transforms it and leaves 46 in
// block_ for the next call.
void CMd5::Feed(const unsigned char* bytes, size_t length) {
  // Must be read before count_ is advanced: a count of 24 bits means 3 bytes are waiting.
  size_t used = (count_[0] >> 3) & 0x3F;
  unsigned long long bits = (static_cast<unsigned long long>(count_[1]) << 32) | count_[0];
  // Adding in 64 bits carries from the low word into the high one.
  bits += static_cast<unsigned long long>(length) << 3;
  count_[0] = static_cast<DWORD>(bits);
  count_[1] = static_cast<DWORD>(bits >> 32);
  while (length > 0) {
    size_t take = 64 - used;
    if (take > length) take = length;
    memcpy(block_ + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used == 64) {
      Transform(block_);
      used = 0;
    }
  }
}

void CMd5::update(unsigned char* bytes, int length) {
  if (bytes == nullptr || length < 1) return;
  Feed(bytes, static_cast<size_t>(length));
}

void CMd5::update(const WCHAR* text, int length) {
  if (text == nullptr) return;
  CW2A narrow(text);
  const char* bytes = narrow;
  if (bytes == nullptr) return;
  size_t whole = strlen(bytes);
  size_t take = length < 0 ? whole : static_cast<size_t>(length);
  // Clamping keeps Feed from reading past the narrowed text when the caller's length is too large.
  if (take > whole) take = whole;
  Feed(reinterpret_cast<const unsigned char*>(bytes), take);
}

void CMd5::Finish() {
  unsigned char length_bytes[8];
  // The length is saved before padding because Feed counts the padding bytes too.
  WriteLe32(length_bytes, count_[0]);
  WriteLe32(length_bytes + 4, count_[1]);
  size_t used = (count_[0] >> 3) & 0x3F;
  // Padding is 1 to 64 bytes and leaves 8 free in the block: 3 bytes used need 53, while 56 used
  // need 64 and spill into another block. The 8 length bytes then complete the block, so Feed
  // transforms it and leaves nothing waiting.
  size_t pad = used < 56 ? 56 - used : 120 - used;
  static const unsigned char kPadding[64] = {0x80};
  Feed(kPadding, pad);
  Feed(length_bytes, 8);
  for (int i = 0; i < 4; ++i) WriteLe32(digest_ + 4 * i, state_[i]);
}

void CMd5::final(CString& hex) {
  Finish();
  unsigned char digest[16];
  // init clears digest_, so the result is kept in a local copy and put back afterwards for
  // getDigest.
  memcpy(digest, digest_, sizeof(digest));
  char text[33];
  ToHex(digest, text);
  init();
  memcpy(digest_, digest, sizeof(digest));
  hex = static_cast<const WCHAR*>(CA2W(text));
}

// A null text feeds nothing, so `hex` receives the digest of empty input.
void CMd5::encode(const WCHAR* text, CString& hex) {
  CMd5 md5;
  md5.update(text, -1);
  md5.final(hex);
}

void CMd5::HexDigest(const unsigned char* bytes, size_t length, char hex[33]) {
  CMd5 md5;
  // Null bytes give the digest of empty input, whatever `length` says.
  if (bytes != nullptr) md5.Feed(bytes, length);
  md5.Finish();
  ToHex(md5.digest_, hex);
}
