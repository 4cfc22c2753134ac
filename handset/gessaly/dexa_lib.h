// Gessaly's own helpers, shared by its export files: traces, codec register access
// through the audio driver, the phone driver's block, the phone radio device, a
// named-event pulse and three registry helpers. Nothing here is exported.
#pragma once

#include "platform/base/types.h"

namespace gessaly {

// Writes one formatted line (printf rules, narrow format) to the debug output.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Codec registers through the audio driver's private messages on device 0. A read
// the driver refuses (any answer but success) is false and leaves *value alone. A
// write counts as refused only when the driver answers "not supported"; every other
// answer counts as done.
bool ReadCodecRegister(UINT reg, WORD* value);
bool WriteCodecRegister(UINT reg, WORD value);

// A view of the phone driver's block from "Varnix.dll" (the library is loaded for
// the call and unloaded again); null when it cannot be had, with the load failure
// traced. The view is released with ReleaseDriverGlobal in the same call.
const BYTE* AcquireDriverGlobal(DWORD_PTR argument);
void ReleaseDriverGlobal(const BYTE* view);
// Little-endian fields of the block.
uint32_t BlockU32(const BYTE* block, size_t offset);
uint16_t BlockU16(const BYTE* block, size_t offset);

// Sends one control to the phone radio "RCD1:" (opened for writing for the call):
// a 1-byte input holding 1 and a 4-byte output number cleared first. False when
// the device cannot be opened; else *control_result gets the control's result and
// *output (when given) the output number.
bool SendRadioControl(DWORD code, BOOL* control_result, DWORD* output);

// Creates or opens the named manual-reset event, pulses it and closes it.
void PulseNamedEvent(LPCWSTR name);

// One 32-bit value: opens (creating) root\key_path, reads value_name, succeeds only
// for exactly 4 bytes; *value is written only on success. Refuses a null value.
bool RegGetDword(HKEY root, LPCWSTR key_path, LPCWSTR value_name, DWORD* value);
// Writes value_name as REG_DWORD, creating the key.
bool RegSetDword(HKEY root, LPCWSTR key_path, LPCWSTR value_name, DWORD value);
// Reads a text of at most capacity characters into buffer; buffer[capacity - 1] is
// always 0, also on failure. Refuses a null buffer or a capacity of 0.
bool RegGetString(HKEY root, LPCWSTR key_path, LPCWSTR value_name, WCHAR* buffer, DWORD capacity);

// Registry keys shared with the handset platform.
inline constexpr const char16_t* kDexaStateKey = u"System\\State\\Hardware\\Dexa";
inline constexpr const char16_t* kWiBroStateKey = u"system\\state\\wibro";
inline constexpr const char16_t* kTrevassoKey = u"SOFTWARE\\Halden\\Trevasso";
inline constexpr const char16_t* kPhoneKey = u"Software\\Halden\\phone";
inline constexpr const char16_t* kPhoneStateKey = u"System\\State\\phone";
inline constexpr const char16_t* kAuvixKey = u"Drivers\\BuiltIn\\WaveDev\\Auvix";
inline constexpr const char16_t* kTvOutKey = u"Drivers\\BuiltIn\\TVOUT";

}  // namespace gessaly
