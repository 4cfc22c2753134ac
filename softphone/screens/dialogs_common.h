// Small services shared by the setting dialogs (volume, login, ring, absence
// message, password and conference): timed notices, edit texts read into fixed
// ANSI fields, the key click, and the seam to the handset's audio driver. Texts,
// the title colour and field copies are screen_text.h's. Window thread only.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "softphone/screens/screen_text.h"

class CDC;
class CWnd;
class CSoftphoneDlg;

namespace screens {

inline constexpr int kNoticeTimeoutMs = 2000;

// The timed notice of a dialog: string id shown for 2000 ms, size 3, style 1, with
// owner as the notice's owner window and parent as its parent (either may be
// null). Runs modally; returns when it closed.
void ShowDialogNotice(HWND owner, CWnd* parent, UINT string_id);

// Reads at most max_chars characters of control id of dialog and writes them into
// field (field_size bytes, zero-filled first) in the ANSI code page, cut at a whole
// character so that the field always ends with a terminator.
// REQUIRES: field_size >= 1.
void ReadEditAnsi(const CWnd* dialog, int id, int max_chars, char* field, int field_size);

// The key click of the keyset window (nothing while it does not exist): the
// screens' one click, LogScreenServices::KeyBeep.
void KeyClick();

// What the dialogs ask of the handset until its integration lands: the model and
// the microphone step that its audio driver reports.
class DialogHandset {
 public:
  virtual ~DialogHandset() = default;
  // The handset model as start-up numbers it (g_nHandsetModel by default).
  virtual int Model() const;
  // The audio driver's microphone step, -1 where the model reports none. The
  // driver is set from the stored step (LocalOption offset 28) on the P2080, so
  // that step stands in for the driver's report; other models report none.
  virtual int MicrophoneStep(const CSoftphoneDlg* window) const;
};

// The handset the dialogs ask; the default one unless a test or the handset's
// integration installs another (null restores the default). The object must
// outlive its use.
DialogHandset& CurrentDialogHandset();
void SetDialogHandset(DialogHandset* handset);

}  // namespace screens
