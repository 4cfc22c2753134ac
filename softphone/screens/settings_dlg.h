// CSettingsDlg: the settings sheet. A modal dialog with one tab control and five
// child pages (general, phone, system, call forwarding, voice) that edit working
// copies of the keyset window's records; OK writes the copies back and posts
// WM_OPTIONS_CHANGED to the sheet's parent. A few page actions take effect at
// once (privacy switch, ring file, language, login data, phone reset, voice).
// Window thread only; run modally as a stack object of the opener.
#pragma once

#include <memory>
#include <string>

#include "softphone/screens/log_screen_dlg.h"
#include "softphone/screens/settings_records.h"

class CSoftphoneDlg;
class CMsgLogStore;
class CCallLogStore;
class CSettingsPage;

inline constexpr UINT kSettingsTemplate = 140;
inline constexpr int kSettingsTabControl = 1028;
inline constexpr UINT kCmdSettingsOk = 32780;
inline constexpr UINT kCmdSettingsCancel = 32781;
inline constexpr int kSettingsPageCount = 5;
// The exit code of the language and login actions, which end the program.
inline constexpr int kSettingsRestartExitCode = 18;

enum SettingsPageIndex {
  kSettingsGeneralPage = 0,
  kSettingsPhonePage = 1,
  kSettingsSystemPage = 2,
  kSettingsForwardPage = 3,
  kSettingsVoicePage = 4,
};

// What the sheet and its pages need from outside themselves. The program installs
// one reaching the real services; tests install their own. Window thread only.
class SettingsServices {
 public:
  virtual ~SettingsServices() = default;
  // The platform's file-open dialog: true with the chosen path. The default has no
  // such dialog on this platform and answers false.
  virtual bool ChooseFile(HWND owner, const std::u16string& filter, const std::u16string& folder,
                          std::u16string* path);
  // The WLAN adapter's SSID (empty when none is known).
  virtual std::u16string WlanSsid(CSoftphoneDlg* window);
  // The device-version text of the status information (P2080 only).
  virtual std::string DeviceVersion();
  // Ends the program with the exit code (the quit message by default).
  virtual void EndProgram(int exit_code);
  // The stores the phone reset empties; null when the program has none.
  virtual CCallLogStore* CallLog() { return call_log_; }
  virtual CMsgLogStore* MsgLog() { return msg_log_; }
  void SetStores(CCallLogStore* call_log, CMsgLogStore* msg_log) {
    call_log_ = call_log;
    msg_log_ = msg_log;
  }

 private:
  CCallLogStore* call_log_ = nullptr;
  CMsgLogStore* msg_log_ = nullptr;
};

// The services in use; never null. Install null to restore the defaults. The
// object must outlive its use.
SettingsServices* GetSettingsServices();
void SetSettingsServices(SettingsServices* services);

class CSettingsDlg : public CLogScreenDlg {
 public:
  explicit CSettingsDlg(CWnd* parent = nullptr);
  ~CSettingsDlg() override;

  // The tab shown first (0-4; others show the general page).
  void SetActivePage(int index);
  // The keyset window's records; the sheet writes nothing when one is missing.
  void SetPhoneDB(BYTE* phone_db) { records_.phone_db = phone_db; }
  void SetOptions(BYTE* local_option, BYTE* register_option) {
    records_.local_option = local_option;
    records_.register_option = register_option;
  }
  void SetProgramMsgs(BYTE (*first)[16]) { records_.program_msg = first; }
  // The keyset window whose live records some actions change at once (may be null).
  void SetWindow(CSoftphoneDlg* window) { window_ = window; }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* message) override;
  BOOL DestroyWindow() override;

  // The sheet's keys, also for keys that reach a page first: every key-down
  // clicks; Delete, Backspace and Left (outside an edit) and the End key's
  // release cancel. TRUE when the key closed the sheet.
  BOOL HandleSheetKey(const MSG* message);

  // The sheet's OK and cancel, also called by the pages.
  void SheetOk();
  void SheetCancel();

  // Whether the sheet was closed from outside (a close message: an arriving call
  // brings the keyset window to the front), not by OK or cancel.
  bool ClosedFromOutside() const { return closed_from_outside_; }

  SettingsCopies& Copies() { return copies_; }
  const SettingsRecords& Records() const { return records_; }
  CSoftphoneDlg* Window() const { return window_; }
  int ActivePage() const { return active_page_; }

 protected:
  // The Talk key is the sheet's OK, the End key its cancel.
  void OnTalkKey() override { OnOkCommand(); }
  void OnEndKey() override { OnCancelCommand(); }
  afx_msg void OnOkCommand();
  afx_msg void OnCancelCommand();
  afx_msg void OnTabChange(NMHDR* header, LRESULT* result);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowPage(int index);
  // Whether window is one of the pages or inside one.
  bool InPage(HWND window) const;

  std::unique_ptr<CSettingsPage> pages_[kSettingsPageCount];
  int active_page_ = 0;
  SettingsCopies copies_;
  SettingsRecords records_;
  CSoftphoneDlg* window_ = nullptr;
  CTabCtrl tab_;
  bool loaded_ = false;
  bool closed_from_outside_ = false;
};

// Serves DialogLauncher::OpenSettings: runs the sheet on the window's records with
// `page` shown first; IDOK or IDCANCEL. A sheet closed from outside with edits
// that were not saved is followed by a notice naming their pages. REQUIRES:
// window is the keyset window.
int RunSettingsDialog(CSoftphoneDlg* window, int page);
