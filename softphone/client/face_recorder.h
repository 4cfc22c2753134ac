// What the keyset client hands its face, kept for tests that run the window
// without a screen: the display panel's lines, the indicators, the timed notices
// run, the search list and the ticker. The client reports to the recorder
// installed, if any; a normal run installs none and a report then does nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

namespace keyset {

// While a recorder lives, every report lands in it. One recorder at a time; any
// thread may report or read (one lock, held only inside each call).
class FaceRecorder {
 public:
  FaceRecorder();
  ~FaceRecorder();
  FaceRecorder(const FaceRecorder&) = delete;
  FaceRecorder& operator=(const FaceRecorder&) = delete;

  // The display panel's first or second line (which: 1 or 2) as last handed over.
  std::u16string Line(int which) const;
  // Whether indicator index (0-31) was last set on; false outside.
  bool Icon(int index) const;
  // The timed notices run so far, oldest first.
  std::vector<std::u16string> Notices() const;
  // The search list's lines as last filled.
  std::vector<std::u16string> SearchList() const;
  // The ticker text as last handed over.
  std::u16string Ticker() const;

  struct State {
    std::u16string line1;
    std::u16string line2;
    bool icons[32] = {};
    std::vector<std::u16string> notices;
    std::vector<std::u16string> search_list;
    std::u16string ticker;
  };

 private:
  State state_;
};

// The reports. Each does nothing while no recorder is installed.
void ReportShownLines(const CString& line1, const CString& line2);
void ReportShownFirstLine(const CString& line1);
void ReportIcon(int index, bool on);
void ReportNotice(const WCHAR* text);
void ReportSearchList(const std::vector<std::u16string>& lines);
void ReportTicker(const CString& text);

}  // namespace keyset
