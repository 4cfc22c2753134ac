// CWlanDriver: asks the user-mode network I/O driver "UIO1:" for the WLAN adapter's
// binding, connection state, SSID and signal strength. The keyset window's WLAN
// indicator and the Today item use it (the static library wlan_driver, linked into both).
//
// The four queries open "UIO1:" themselves each time and close it again; Open and
// Close manage a separate handle that the queries do not use. Every answer of the
// driver is read within the 1024-byte buffer it was given.
#pragma once

#include "platform/base/types.h"

// Characters of an adapter name QueryBinding writes, with its terminator.
inline constexpr int kWlanAdapterNameChars = 64;
// The SSID record QuerySsid fills: a 32-bit length (at most 32) and 32 bytes.
inline constexpr int kWlanSsidRecordSize = 36;
inline constexpr int kWlanSsidMaxLength = 32;

class CWlanDriver {
 public:
  CWlanDriver() = default;
  // Does not close the handle Open made (Close does).
  virtual ~CWlanDriver() = default;
  CWlanDriver(const CWlanDriver&) = delete;
  CWlanDriver& operator=(const CWlanDriver&) = delete;

  // Opens the persistent handle (read and write access); 1 when it is already open.
  // On failure the handle stays null, a message box says "ERROR : OpenDriver" and
  // the result is 0.
  virtual BOOL Open(DWORD share_mode, DWORD creation_disposition, DWORD flags);
  virtual void Close();

  // The first binding's adapter name into name_out (kWlanAdapterNameChars, always
  // terminated; a longer name is cut). A name of length 0 is a success. 0 when the
  // driver can't be opened, refuses, or answers a name outside its buffer.
  BOOL QueryBinding(WCHAR* name_out);
  // 1 connected; 0 disconnected or failed.
  BOOL IsMediaConnected(LPCWSTR adapter);
  // Fills ssid_out (kWlanSsidRecordSize bytes): the length word, bounded to 32, and
  // the SSID bytes. 0 on failure (ssid_out untouched).
  BOOL QuerySsid(LPCWSTR adapter, BYTE* ssid_out);
  // The signal strength in dBm. 0 on failure (*rssi untouched).
  BOOL QueryRssi(LPCWSTR adapter, long* rssi);

  HANDLE handle() const { return handle_; }

 private:
  // An object query for the adapter; the data (from byte 8) lands in buffer.
  BOOL QueryObject(LPCWSTR adapter, DWORD object_id, BYTE* buffer);

  HANDLE handle_ = nullptr;
};
