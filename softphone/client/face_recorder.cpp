// The face recorder: one installed at a time, under one lock.
#include "softphone/client/face_recorder.h"

#include <mutex>

namespace keyset {
namespace {

// Routes each report into the state of the recorder constructed last, and drops it when none is
// installed. The reports and the readers take the same mutex, and the readers return copies, so a
// result stays valid while other threads go on reporting.
std::mutex g_mutex;
FaceRecorder::State* g_state = nullptr;  // guarded by g_mutex

// Runs change with g_mutex held. The mutex is not recursive, so a change must not call a reader or
// another report, or the thread would lock itself out.
template <typename Change>
void Report(Change&& change) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_state != nullptr) change(*g_state);
}

}  // namespace

FaceRecorder::FaceRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_state = &state_;
}

FaceRecorder::~FaceRecorder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Clears the pointer only if it is still this recorder's, so a later one stays installed. Taking
  // the lock also waits out a report in progress, which would otherwise write into a destroyed
  // state.
  if (g_state == &state_) g_state = nullptr;
}

std::u16string FaceRecorder::Line(int which) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Any number other than 1 or 2 gives an empty string.
  return which == 1 ? state_.line1 : which == 2 ? state_.line2 : std::u16string();
}

bool FaceRecorder::Icon(int index) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return index >= 0 && index < 32 && state_.icons[index];
}

std::vector<std::u16string> FaceRecorder::Notices() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return state_.notices;
}

std::vector<std::u16string> FaceRecorder::SearchList() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return state_.search_list;
}

std::u16string FaceRecorder::Ticker() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return state_.ticker;
}

void ReportShownLines(const CString& line1, const CString& line2) {
  Report([&](FaceRecorder::State& s) {
    s.line1 = line1.GetString();
    s.line2 = line2.GetString();
  });
}

void ReportShownFirstLine(const CString& line1) {
  Report([&](FaceRecorder::State& s) { s.line1 = line1.GetString(); });
}

void ReportIcon(int index, bool on) {
  // Guards the 32-element array: index 32 or -1 is dropped before the lock is taken.
  if (index < 0 || index >= 32) return;
  Report([&](FaceRecorder::State& s) { s.icons[index] = on; });
}

void ReportNotice(const WCHAR* text) {
  if (text == nullptr) return;
  Report([&](FaceRecorder::State& s) { s.notices.emplace_back(text); });
}

void ReportSearchList(const std::vector<std::u16string>& lines) {
  Report([&](FaceRecorder::State& s) { s.search_list = lines; });
}

void ReportTicker(const CString& text) {
  Report([&](FaceRecorder::State& s) { s.ticker = text.GetString(); });
}

}  // namespace keyset
