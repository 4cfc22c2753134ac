// DialogLauncher: the one seam through which the keyset window opens its secondary
// dialogs (settings, message history, call log, volume, login, password, received
// message, number choice, conference) and starts the Contacts application. The
// default opens nothing and answers as a cancelled dialog; the screens override it.
// Every call is made on the window thread and runs its dialog modally.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/styles.h"

class CSoftphoneDlg;

// Values the volume dialog edits (option bytes 24, 20, 35, 33, 32 and the
// microphone step; -1 as the step means "keep the stored step").
struct VolumeDialogValues {
  DWORD value_a = 0;  // bytes 24-27, passed through
  DWORD value_b = 0;  // bytes 20-23, passed through
  int speaker = 0;
  int handset = 0;
  int ring = 0;
  int mic_step = 0;
};

// Values the login dialog edits, as texts.
struct LoginDialogValues {
  std::string address;   // "%d.%d.%d.%d"
  std::string station;   // digits
  std::string password;  // 4 characters
};

// Five texts of one contact (name, office, home, mobile, other).
struct ContactRecord {
  std::u16string name;
  std::u16string office;
  std::u16string home;
  std::u16string mobile;
  std::u16string other;
};

class DialogLauncher {
 public:
  virtual ~DialogLauncher() = default;
  // IDOK or IDCANCEL.
  virtual int OpenSettings(CSoftphoneDlg* window, int page) {
    (void)window, (void)page;
    return IDCANCEL;
  }
  virtual int OpenMessageHistory(CSoftphoneDlg* window) {
    (void)window;
    return IDCANCEL;
  }
  // 1 dial, 2 edit (number and call type filled), anything else: nothing.
  virtual int OpenCallLog(CSoftphoneDlg* window, bool recent_only, std::string* number,
                          int* call_type) {
    (void)window, (void)recent_only, (void)number, (void)call_type;
    return IDCANCEL;
  }
  // IDOK writes the values back.
  virtual int OpenVolume(CSoftphoneDlg* window, VolumeDialogValues* values) {
    (void)window, (void)values;
    return IDCANCEL;
  }
  virtual int OpenLogin(CSoftphoneDlg* window, LoginDialogValues* values) {
    (void)window, (void)values;
    return IDCANCEL;
  }
  // IDOK with the characters entered, IDCANCEL when cancelled.
  virtual int AskPassword(CSoftphoneDlg* window, std::string* entered) {
    (void)window, (void)entered;
    return IDCANCEL;
  }
  virtual int ShowReceivedMessage(CSoftphoneDlg* window, const std::string& text,
                                  const std::string& station, const std::string& sender,
                                  const std::string& time) {
    (void)window, (void)text, (void)station, (void)sender, (void)time;
    return IDCANCEL;
  }
  // IDOK with the chosen number.
  virtual int SelectPhone(CSoftphoneDlg* window, const ContactRecord& contact,
                          std::u16string* chosen) {
    (void)window, (void)contact, (void)chosen;
    return IDCANCEL;
  }
  // Opens (or brings up) the conference dialog; FALSE when it cannot be opened here.
  virtual BOOL ShowConference(CSoftphoneDlg* window, bool during_call) {
    (void)window, (void)during_call;
    return FALSE;
  }
  // Closes the conference dialog when it has a window (its state becomes 4).
  virtual void CloseConference(CSoftphoneDlg* window) { (void)window; }
  virtual bool ConferenceOpen(CSoftphoneDlg* window) {
    (void)window;
    return false;
  }
  // The telephone system started a conference, sent a conference status (the
  // window's m_byConfStatus) or new conference groups (m_tagConfGroup).
  virtual void OnConferenceStart(CSoftphoneDlg* window) { (void)window; }
  virtual void OnConferenceStatus(CSoftphoneDlg* window) { (void)window; }
  virtual void OnConferenceGroups(CSoftphoneDlg* window) { (void)window; }
  // Starts a program; TRUE when a process came back, else *error holds the last error.
  virtual BOOL StartProgram(const std::u16string& path, const std::u16string& parameters,
                            DWORD* error) {
    (void)path, (void)parameters;
    *error = 2;
    return FALSE;
  }
};
