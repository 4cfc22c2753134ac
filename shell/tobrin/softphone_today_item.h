// CSoftphoneTodayItem: the Today item of Softphone: two lines (logged in or not,
// missed calls) and the WLAN signal bars; a tap on the bars shows the WLAN details,
// a tap elsewhere starts Softphone. Thread: the Today host's window thread.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "shell/tobrin/today_item.h"
#include "common/wlan/wlan_driver.h"

class CSoftphoneTodayItem : public CTodayItem {
 public:
  // The reading a signal level gives when the driver has none.
  static constexpr long kNoReading = 999;

  // Writes "TodayHwnd" = 0, loads the signal strip (bitmap 106 of the module) and
  // reads "PhoneStatus" into the link state when the shared key opens.
  CSoftphoneTodayItem(HINSTANCE module, LPCWSTR class_name, LPCWSTR window_name);
  // Deletes the strip, writes "TodayHwnd" = 0.
  ~CSoftphoneTodayItem() override;

  void OnTodayTimer(UINT_PTR timer_id) override;
  void OnPaint(HDC hdc) override;
  void OnLButtonUp(UINT keys, POINT point) override;

  // The signal level 0 to 7 from the WLAN driver, also kept for painting; *reading
  // (may be null) gets the RSSI in dBm, or kNoReading.
  int UpdateSignalLevel(long* reading);
  // The level an RSSI gives (2 to 7; 1 for a reading outside -200 < r < 0).
  static int LevelForRssi(long rssi);
  int signal_level() const { return signal_level_; }

  // Starts "<InstallDir>\Softphone.exe"; a failure shows the box. TRUE when started.
  BOOL StartSoftphone();
  // The program path the start uses, or empty when it cannot be built (an
  // "InstallDir" too long for a path).
  static std::u16string SoftphonePath();
  // The SSID of the bound adapter (at most 32 bytes, widened from the ANSI code
  // page); empty when there is none.
  std::u16string QuerySsid();
  // The last IPv4 address of an adapter with a hardware address; empty when none.
  static std::u16string LocalAddress();

 private:
  void ShowWlanStatus();

  CWlanDriver wlan_;
  int signal_level_ = 0;
  HBITMAP signal_bitmap_ = nullptr;
};
