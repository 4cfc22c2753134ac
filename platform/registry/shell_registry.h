// The shell's registry helpers: one value read or written by root, subkey and
// value name in one call, answering HRESULTs. Built on the registry functions.
#pragma once

#include "platform/base/errors.h"
#include "platform/base/types.h"

#ifndef S_OK
#define S_OK (static_cast<HRESULT>(0))
#endif
#ifndef S_FALSE
#define S_FALSE (static_cast<HRESULT>(1))
#endif
#ifndef E_FAIL
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#endif
#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif
#ifndef HRESULT_FROM_WIN32
// A Windows error number as an HRESULT of the Win32 facility (0 stays 0).
#define HRESULT_FROM_WIN32(x)    \
  (static_cast<HRESULT>(x) <= 0  \
       ? static_cast<HRESULT>(x) \
       : static_cast<HRESULT>((static_cast<DWORD>(x) & 0x0000FFFFu) | 0x80070000u))
#endif

constexpr DWORD ERROR_DATATYPE_MISMATCH = 1629;
// The value read is not of the type the helper reads.
#define E_DATATYPE_MISMATCH HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH)

// Reads a REG_DWORD value. S_OK with *pdwData set; E_INVALIDARG for a null
// pdwData; E_DATATYPE_MISMATCH for a value of another type or size; else the
// registry's error as an HRESULT (a missing key or value: ERROR_FILE_NOT_FOUND).
// *pdwData is written only on success. A null subkey names hKey itself.
HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData);

// Writes a REG_DWORD value, creating the key when it is missing.
HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData);

// Reads a REG_SZ value into cchData characters of pszData, always terminated.
// E_INVALIDARG for a null buffer or a capacity of 0; E_DATATYPE_MISMATCH for a
// value of another type; HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) when the text
// does not fit (the buffer then holds the empty text).
HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData,
                          UINT cchData);

// Writes a REG_SZ value (terminator included), creating the key when missing.
HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData);
