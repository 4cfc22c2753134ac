// The keyset window's stores and secondary dialogs.
#include "softphone/screens/screens_launcher.h"

#include "platform/base/errors.h"
#include "platform/shell/process.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/call_log_dlg.h"
#include "softphone/screens/conference_dlg.h"
#include "softphone/screens/login_dlg.h"
#include "softphone/screens/msg_recv_dlg.h"
#include "softphone/screens/msg_view_dlg.h"
#include "softphone/screens/password_dlg.h"
#include "softphone/screens/select_phone_dlg.h"
#include "softphone/screens/settings_dlg.h"
#include "softphone/screens/volume_dlg.h"

// Connects the keyset window to its stores and dialogs. Install hands the two stores to the
// settings services and to the window, then registers this object as the window's launcher; from
// then on the window's requests arrive at the Open, Show and Ask methods, which pass them to the
// matching dialog together with the store it needs. The conference calls go to one
// ConferenceDialogHost that lives as long as this object. Because the window and the settings
// services hold plain pointers to the stores, this object has to outlive their use.
ScreensLauncher::ScreensLauncher(const std::string& folder)
    : call_log_(folder.empty() ? std::string(g_szInstallDir) : folder),
      msg_log_(folder.empty() ? std::string(g_szInstallDir) : folder),
      conference_(std::make_unique<ConferenceDialogHost>()) {}

ScreensLauncher::~ScreensLauncher() {
  // The destructor body runs before the members are destroyed, so the settings services drop their
  // store pointers while the stores still exist.
  if (SettingsServices* services = GetSettingsServices()) services->SetStores(nullptr, nullptr);
}

void ScreensLauncher::Install(CSoftphoneDlg* window) {
  // The message store read its file when it was made.
  if (SettingsServices* services = GetSettingsServices()) {
    services->SetStores(&call_log_, &msg_log_);
  }
  // Without a window there is nothing to connect, so the sinks, the unread indicator and the
  // conference hand-over stay unset.
  if (window == nullptr) {
    call_log_.Load();
    return;
  }
  // The window loads the call log while it opens.
  window->SetCallLogSink(&call_log_);
  window->SetMsgLogSink(&msg_log_);
  unread_indicator_.Reset(&msg_log_, [this, window] {
    // The callback only puts the icon out, at a count of zero; it does not light it for a new
    // message.
    if (msg_log_.GetUnreadCount() == 0) window->ClearMsgIcon();
  });
  window->SetDialogLauncher(this);
  // The conference dialog hands a conference over through the window.
  conference_->SetHandOver([window](const BYTE* number) { window->SendConfTrans(number); });
}

int ScreensLauncher::OpenSettings(CSoftphoneDlg* window, int page) {
  return RunSettingsDialog(window, page);
}

int ScreensLauncher::OpenMessageHistory(CSoftphoneDlg* window) {
  return RunMessageHistoryDialog(window, &msg_log_);
}

int ScreensLauncher::OpenCallLog(CSoftphoneDlg* window, bool recent_only, std::string* number,
                                 int* call_type) {
  // The dialog works on the same store that the window received as its call-log sink, not on a
  // copy.
  return RunCallLogDialog(window, &call_log_, recent_only, number, call_type);
}

int ScreensLauncher::OpenVolume(CSoftphoneDlg* window, VolumeDialogValues* values) {
  return RunVolumeDialog(window, values);
}

int ScreensLauncher::OpenLogin(CSoftphoneDlg* window, LoginDialogValues* values) {
  return RunLoginDialog(window, values);
}

int ScreensLauncher::AskPassword(CSoftphoneDlg* window, std::string* entered) {
  return RunPasswordInputDialog(window, entered);
}

int ScreensLauncher::ShowReceivedMessage(CSoftphoneDlg* window, const std::string& text,
                                         const std::string& station, const std::string& sender,
                                         const std::string& time) {
  return RunReceivedMessageDialog(window, text, station, sender, time);
}

int ScreensLauncher::SelectPhone(CSoftphoneDlg* window, const ContactRecord& contact,
                                 std::u16string* chosen) {
  return RunSelectPhoneDialog(window, contact, chosen);
}

BOOL ScreensLauncher::ShowConference(CSoftphoneDlg* window, bool during_call) {
  return conference_->Show(window, during_call);
}

// One conference host serves the launcher, so the window argument is not needed to find the
// dialog.
void ScreensLauncher::CloseConference(CSoftphoneDlg*) { conference_->Close(); }

bool ScreensLauncher::ConferenceOpen(CSoftphoneDlg*) { return conference_->IsOpen(); }

void ScreensLauncher::OnConferenceStart(CSoftphoneDlg* window) {
  conference_->OnConferenceStart(window);
}

void ScreensLauncher::OnConferenceStatus(CSoftphoneDlg* window) {
  conference_->OnConferenceStatus(window);
}

void ScreensLauncher::OnConferenceGroups(CSoftphoneDlg* window) {
  conference_->OnGroupsChanged(window);
}

BOOL ScreensLauncher::StartProgram(const std::u16string& path, const std::u16string& parameters,
                                   DWORD* error) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // This flag asks for the new process's handle in info.hProcess, which this method then owns and
  // must close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = path.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOW;
  if (!ShellExecuteExW(&info)) {
    // The error code is read straight after the failure, before another call can replace it; on
    // success *error is left as it was.
    if (error != nullptr) *error = GetLastError();
    return FALSE;
  }
  // A successful start can come without a process handle, hence the test. Closing the handle does
  // not end the started program.
  if (info.hProcess != nullptr) CloseHandle(info.hProcess);
  return TRUE;
}
