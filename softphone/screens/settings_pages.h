// The five pages of the settings sheet. Each is a modeless child of the sheet
// made from its own template; it edits the sheet's working copies, and its own OK
// and cancel (Enter, Escape) end the sheet the same way. Window thread only.
#pragma once

#include "platform/window/framework.h"
#include "softphone/screens/screen_text.h"

class CCallLogStore;
class CMsgLogStore;
class CSettingsDlg;
class CSoftphoneDlg;
struct SettingsCopies;

// The phone reset's work on the stores: empties the call log and the three message
// folders and saves each file (a null store is skipped). Each file ends with its old
// or its new content whenever the program stops. Window thread.
void ResetLogStores(CCallLogStore* call_log, CMsgLogStore* msg_log);

inline constexpr UINT kGeneralPageTemplate = 1149;
inline constexpr UINT kSystemPageTemplate = 1150;
inline constexpr UINT kPhonePageTemplate = 1151;
inline constexpr UINT kForwardPageTemplate = 1155;
inline constexpr UINT kVoicePageTemplate = 1240;

class CSettingsPage : public CDialog {
 public:
  CSettingsPage(UINT template_id, CSettingsDlg* sheet);
  UINT TemplateId() const { return template_id_; }

  void OnOK() override;
  void OnCancel() override;
  // The sheet's keys first, then the page's own dialog keys.
  BOOL PreTranslateMessage(MSG* message) override;

 protected:
  SettingsCopies& Copies();
  CSoftphoneDlg* Window() const;

  // The page's controls. A check box is set only for the value 1: a stray record
  // byte or an engine's -1 (not running) shows it clear.
  int ComboSelection(int id) const;
  void SetComboSelection(int id, int index);
  int IsChecked(int id) const;
  void SetChecked(int id, int value);
  // String id as a timed notice (2000 ms) with this page as owner.
  void Notice(UINT id);
  static CString Text(UINT id) { return screens::ScreenText(id); }

  CSettingsDlg* sheet_;

 private:
  UINT template_id_;
};

class CGeneralPage : public CSettingsPage {
 public:
  explicit CGeneralPage(CSettingsDlg* sheet);
  BOOL OnInitDialog() override;
  // The text of the status information box.
  CString StatusText() const;

 protected:
  afx_msg void OnNewsSpeed();
  afx_msg void OnAlarmRepeat();
  afx_msg void OnShowMessage();
  afx_msg void OnBatteryWarning();
  afx_msg void OnWlanWarning();
  afx_msg void OnLevelChange();
  afx_msg void OnAlarmSound();
  afx_msg void OnStatus();
  DECLARE_MESSAGE_MAP()

 private:
  bool loading_ = false;
};

class CPhonePage : public CSettingsPage {
 public:
  explicit CPhonePage(CSettingsDlg* sheet);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnNameChange();
  afx_msg void OnChangePassword();
  afx_msg void OnPrivacy();
  afx_msg void OnRing();
  DECLARE_MESSAGE_MAP()

 private:
  bool loading_ = false;
};

class CSystemPage : public CSettingsPage {
 public:
  explicit CSystemPage(CSettingsDlg* sheet);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnDialMode();
  afx_msg void OnExtensionDisplay();
  afx_msg void OnAnswerMode();
  afx_msg void OnLock();
  afx_msg void OnLanguage();
  afx_msg void OnAbsence();
  afx_msg void OnLogin();
  afx_msg void OnReset();
  DECLARE_MESSAGE_MAP()
};

class CForwardPage : public CSettingsPage {
 public:
  explicit CForwardPage(CSettingsDlg* sheet);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnNumberChange(UINT id);
  afx_msg void OnMode(UINT id);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowMode(int mode);
  bool HasText(int id) const;
  bool loading_ = false;
};

class CVoicePage : public CSettingsPage {
 public:
  explicit CVoicePage(CSettingsDlg* sheet);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnSwitch(UINT id);
  afx_msg void OnEchoLevel();
  afx_msg void OnNoiseLevel();
  DECLARE_MESSAGE_MAP()
};
