// ScreensLauncher: the keyset window's stores and secondary dialogs. It owns the
// call-log and message stores (loaded from the install folder) and the conference
// dialog, and opens each screen when the window asks through DialogLauncher.
// Window thread, except construction before the window opens.
#pragma once

#include <memory>
#include <string>

#include "softphone/client/dialog_launcher.h"
#include "softphone/screens/call_log_store.h"
#include "softphone/screens/msg_log_store.h"

class ConferenceDialogHost;

class ScreensLauncher : public DialogLauncher {
 public:
  // Stores in `folder` (the install folder when empty).
  explicit ScreensLauncher(const std::string& folder = std::string());
  ~ScreensLauncher() override;
  ScreensLauncher(const ScreensLauncher&) = delete;
  ScreensLauncher& operator=(const ScreensLauncher&) = delete;

  // Loads the message store and makes this the window's launcher and record
  // sinks, its unread-message indicator following the store; the window loads the
  // call log while it opens (without a window, it is loaded here).
  // REQUIRES: this outlives the window.
  void Install(CSoftphoneDlg* window);

  CCallLogStore* CallLog() { return &call_log_; }
  CMsgLogStore* MsgLog() { return &msg_log_; }

  int OpenSettings(CSoftphoneDlg* window, int page) override;
  int OpenMessageHistory(CSoftphoneDlg* window) override;
  int OpenCallLog(CSoftphoneDlg* window, bool recent_only, std::string* number,
                  int* call_type) override;
  int OpenVolume(CSoftphoneDlg* window, VolumeDialogValues* values) override;
  int OpenLogin(CSoftphoneDlg* window, LoginDialogValues* values) override;
  int AskPassword(CSoftphoneDlg* window, std::string* entered) override;
  int ShowReceivedMessage(CSoftphoneDlg* window, const std::string& text,
                          const std::string& station, const std::string& sender,
                          const std::string& time) override;
  int SelectPhone(CSoftphoneDlg* window, const ContactRecord& contact,
                  std::u16string* chosen) override;
  BOOL ShowConference(CSoftphoneDlg* window, bool during_call) override;
  void CloseConference(CSoftphoneDlg* window) override;
  bool ConferenceOpen(CSoftphoneDlg* window) override;
  void OnConferenceStart(CSoftphoneDlg* window) override;
  void OnConferenceStatus(CSoftphoneDlg* window) override;
  void OnConferenceGroups(CSoftphoneDlg* window) override;
  BOOL StartProgram(const std::u16string& path, const std::u16string& parameters,
                    DWORD* error) override;

 private:
  CCallLogStore call_log_;
  CMsgLogStore msg_log_;
  std::unique_ptr<ConferenceDialogHost> conference_;
  // The window's unread-message indicator follows the store: it goes out whenever
  // the store holds no unread message (read, deleted, emptied, reset).
  LogStoreSubscription unread_indicator_;
};
