// One registry value by key and value name, as the keyset client and its dialogs
// read and write their records. Any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/registry/registry.h"

// Zero-fills *size bytes of buffer, then reads the value. TRUE with *size set to
// the bytes read (the rest stays zero); FALSE (buffer zeroed, *size unchanged) when
// the key or value is missing or the value is longer than *size bytes. type (may be
// null) receives the value's type. Names are ANSI.
BOOL RegReadValue(HKEY root, const char* subkey, DWORD* type, const char* value, void* buffer,
                  DWORD* size);
// Creates or opens the key and sets the value. FALSE when the key cannot be created
// or the value cannot be written.
BOOL RegWriteValue(HKEY root, const char* subkey, const char* value, DWORD type, const void* data,
                   DWORD size);
