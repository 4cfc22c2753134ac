// Code-page conversions with the handset's size rules. The ANSI and OEM code pages
// are CP949 (Korean, through iconv); UTF-8 uses the layer's own coder (utf.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Converts src_len bytes of src (-1: up to and including its terminator) in the
// given code page (CP_ACP, CP_OEMCP, CP_THREAD_ACP, 949, 1252, CP_UTF8) to UTF-16.
// dst_len 0 asks for the needed size in units; otherwise returns the units written.
// Returns 0 on failure with the last error: ERROR_INVALID_PARAMETER (null source,
// src_len 0 or below -1, dst_len < 0, null dst with dst_len > 0, unknown code
// page), ERROR_INSUFFICIENT_BUFFER (dst too small; dst holds the first dst_len
// units), ERROR_NO_UNICODE_TRANSLATION (invalid input with MB_ERR_INVALID_CHARS).
// Without that flag an invalid byte sequence becomes U+FFFD. Any thread.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst,
                        int dst_len);

// Converts UTF-16 to the code page with the same size rules. A character the code
// page lacks (or a lone surrogate) becomes default_char (its first byte; '?' when
// null) and sets *used_default (if given); with WC_ERR_INVALID_CHARS and CP_UTF8
// a lone surrogate fails with ERROR_NO_UNICODE_TRANSLATION. For CP_UTF8, lone
// surrogates become U+FFFD and *used_default is set to FALSE.
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst,
                        int dst_len, LPCSTR default_char, LPBOOL used_default);

namespace platform {

// Whole-text conversions through the ANSI code page (CP949), with the default
// replacements of the functions above. A null pointer gives an empty result.
std::u16string AnsiToWide(std::string_view text);
std::u16string AnsiToWide(const char* text);
std::string WideToAnsi(std::u16string_view text);
std::string WideToAnsi(const WCHAR* text);

// ANSI text in fixed fields (records, frames, registry values). A byte 0x81 to
// 0xFE leads a double-byte character of the ANSI code page, and no field is ever
// cut inside one. Any thread.
//
// How many bytes of text (up to its terminator; null: none) fit in max_bytes
// without cutting a double-byte character; a lead byte right before the
// terminator counts as one character of its own. Reads no byte at or past
// max_bytes.
size_t WholeAnsiCharBytes(const char* text, size_t max_bytes);
// The bytes an ANSI text of UTF-16 text takes (each character the code page lacks
// counts as its one-byte replacement).
size_t AnsiByteCount(std::u16string_view text);
// Writes text (up to its terminator; null: empty) into a field of field_size
// bytes, cut at a whole character, the rest of the field zero. True when all of
// the text fit; false when it was shortened. A field that must end with a
// terminator passes one byte less than its size.
bool PutAnsiField(BYTE* field, size_t field_size, const char* text);
inline bool PutAnsiField(char* field, size_t field_size, const char* text) {
  return PutAnsiField(reinterpret_cast<BYTE*>(field), field_size, text);
}

}  // namespace platform
