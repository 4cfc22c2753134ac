// Setting of the password scrambler: the telephone system computes the same
// transform, so its values must equal the telephone system's.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

namespace ketrel {

// The scrambler builds a 16-byte block of the password (ANSI code page) padded
// with `filler`, and computes zlib Adler-32 sums: a over `mixing` then the
// block, b continued from a over the block again. The digest is the four
// little-endian words a, b, a + b and b * (a + b), read as text up to its first
// zero byte, mapped to letters and digits and reversed.
struct PasswdScramblerSetting {
  BYTE mixing[3];
  char filler;  // printable ASCII
};

// The values the telephone system uses: mixing bytes "Ktl" (0x4B 0x74 0x6C),
// filler '#' (0x23).
inline constexpr PasswdScramblerSetting kPasswdScrambler = {{0x4B, 0x74, 0x6C}, '#'};

// The transform with the given setting; CUtil::EncryptPasswd uses
// kPasswdScrambler. "" when the password is null or cannot be narrowed.
CString ScramblePassword(const WCHAR* password, const PasswdScramblerSetting& setting);

}  // namespace ketrel
