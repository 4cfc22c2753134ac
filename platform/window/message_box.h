// Message boxes. A person gets a real box: a modal dialog with the text and the
// buttons the flags ask for. A test installs a MessageBoxScript: every box is then
// recorded (text, caption, flags) and answered from the script without blocking.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

struct MessageBoxRecord {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT flags = 0;
  int answer = 0;
};

// Scripted answers for the life of the object (process-wide; one at a time).
// Thread-safe. A box asked for when the script is empty gets its default button
// (MB_DEFBUTTON2/3 respected).
class MessageBoxScript {
 public:
  MessageBoxScript();
  ~MessageBoxScript();
  MessageBoxScript(const MessageBoxScript&) = delete;
  MessageBoxScript& operator=(const MessageBoxScript&) = delete;

  void PushAnswer(int answer);
  std::vector<MessageBoxRecord> Asked() const;

  // Used by MessageBoxW: records the box and returns the answer.
  int Answer(HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags);

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;               // guarded by mutex_
  std::vector<MessageBoxRecord> asked_;   // guarded by mutex_
};

// The word of a standard button (IDOK, IDCANCEL, IDYES, ...) in the device's
// language, as message boxes and the file dialog show it; empty for another id.
std::u16string StandardButtonWord(int id);

// The default answer of a box with these flags (its default button).
int DefaultMessageBoxAnswer(UINT flags);

// The template control ids of a real box: buttons carry their answer as id, the
// text is a static with this id.
inline constexpr int kMessageBoxTextId = 0xFFFF;

// The picture a real box shows left of its text for the MB_ICON* bits of its
// flags: kMessageBoxIconSize rows of as many characters, one a pixel ('#' the
// picture's colour, 'o' white, '.' its outline in black, ' ' the box's
// background), and the picture's colour. Empty rows without an icon.
inline constexpr int kMessageBoxIconSize = 16;
struct MessageBoxIcon {
  const char* const* rows = nullptr;
  COLORREF colour = 0;
};
MessageBoxIcon MessageBoxIconFor(UINT flags);

}  // namespace platform
