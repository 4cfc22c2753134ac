// LogScreenServices: what the call-log and message screens and their stores need
// from outside themselves: the contact lookup and the contact-add dialog (the
// contacts screens), the timed notice, the soft input panel and the key click.
// The program installs one that reaches the real services; tests install their
// own. Window thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/base/types.h"

class CWnd;
namespace contact_screens {
class ContactNumberBook;
}  // namespace contact_screens

class LogScreenServices {
 public:
  LogScreenServices();
  virtual ~LogScreenServices();

  // The contact name (ANSI) and the kind of number that matched (0 office,
  // 1 mobile, 2 home, 3 other, 4 none) of a number. false when the contacts
  // cannot be opened; name and kind are then untouched. The default looks in the
  // handset's contacts (contact_screens::FindContactByNumber).
  virtual bool FindByNum(const char* number, std::string* name, int* kind);

  // Brackets the FindByNum calls of one list fill, so that the contacts are
  // opened once for all of them rather than once a row. Calls nest; the default
  // keeps the handset's contacts open from the first Begin to the last End.
  virtual void BeginLookups();
  virtual void EndLookups();

  // Runs the contact-add dialog titled title with number as the new contact's
  // number. IDOK or IDCANCEL; *saved tells whether the contact was stored. The
  // default runs the contact screens' dialog (RunContactAddDialog).
  virtual int AddContact(const std::u16string& title, const std::string& number, bool* saved);

  // The timed notice (ShowPopupMessage's arguments and result).
  virtual int ShowNotice(HWND owner, CWnd* parent, const WCHAR* text, int timeoutMs, int size,
                         BYTE style);

  // Asks the shell to raise the soft input panel for window (SHSipPreference
  // with SIP_UP).
  virtual void RaiseInputPanel(HWND window);

  // The key click of the keyset window (nothing when the silent option is set).
  virtual void KeyBeep();

 private:
  int lookup_depth_ = 0;
  std::unique_ptr<contact_screens::ContactNumberBook> book_;
};

// Begin/EndLookups of the services in use for the life of the object.
class LookupBatch {
 public:
  LookupBatch();
  ~LookupBatch();
  LookupBatch(const LookupBatch&) = delete;
  LookupBatch& operator=(const LookupBatch&) = delete;

 private:
  LogScreenServices* services_;
};

// The services in use; never null (the defaults above until one is installed).
LogScreenServices* GetLogScreenServices();
// Installs services (null restores the defaults). The object must outlive its use.
void SetLogScreenServices(LogScreenServices* services);
