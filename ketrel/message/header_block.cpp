// The reading of a message head from its bytes.
#include "ketrel/message/header_block.h"

#include <cstring>

#include "ketrel/support/text_chars.h"

namespace ketrel_message {

using ketrel::IsLwsByte;

// Cuts a message head into lines at LF and hands them out as views into the caller's bytes, moving
// one position forward as it goes, so the start line is read first and the header lines follow
// from where it stopped. Whether a header line is complete shows only in the line after it, so the
// reader holds that line for its next call. Only a folded line is copied, into a buffer that the
// next folded line overwrites.
std::string_view NextLine(const char*& position, const char* end) {
  const char* start = position;
  const void* found = std::memchr(start, '\n', static_cast<size_t>(end - start));
  const char* line_end = found == nullptr ? end : static_cast<const char*>(found);
  position = found == nullptr ? end : line_end + 1;
  if (line_end > start && line_end[-1] == '\r') --line_end;
  return std::string_view(start, static_cast<size_t>(line_end - start));
}

std::string_view TrimLwsBytes(std::string_view bytes) {
  size_t first = 0;
  size_t last = bytes.size();
  while (first < last && IsLwsByte(bytes[first])) ++first;
  while (last > first && IsLwsByte(bytes[last - 1])) --last;
  return bytes.substr(first, last - first);
}

std::string_view ReadStartLine(const char*& position, const char* end) {
  while (position < end) {
    const std::string_view line = NextLine(position, end);
    if (!IsSkippedBeforeStart(line)) return TrimLwsBytes(line);
  }
  return std::string_view();
}

// For "A: 1", CR LF, CR LF and a body, the first line takes 6 bytes and the empty one 2, so the
// result is 8. An empty line right at `position` counts too and gives 1 or 2.
size_t HeadLength(const char* position, const char* end) {
  // An empty line where `next` starts: its length, else 0.
  const auto empty_line = [end](const char* next) -> size_t {
    if (next < end && *next == '\n') return 1;
    if (end - next >= 2 && next[0] == '\r' && next[1] == '\n') return 2;
    return 0;
  };
  const char* next = position;  // a line starts here
  for (;;) {
    if (const size_t empty = empty_line(next); empty > 0) {
      return static_cast<size_t>(next + empty - position);
    }
    const void* found = std::memchr(next, '\n', static_cast<size_t>(end - next));
    if (found == nullptr) return static_cast<size_t>(end - position);
    next = static_cast<const char*>(found) + 1;
  }
}

bool HeaderLines::Next(std::string_view* line) {
  if (!has_pending_) {
    if (ended_ || position_ >= end_) return false;
    pending_ = NextLine(position_, end_);
    if (EndsHeaderBlock(pending_)) {
      ended_ = true;
      return false;
    }
  }
  has_pending_ = false;
  const std::string_view first = pending_;
  bool folded = false;
  while (position_ < end_) {
    const std::string_view next = NextLine(position_, end_);
    if (EndsHeaderBlock(next)) {
      ended_ = true;
      break;
    }
    // An empty line has already left the loop, so `next[0]` exists.
    if (!ketrel::IsBlankUnit(static_cast<unsigned char>(next[0]))) {
      // `position_` is already past this line, so it would be lost unless kept here.
      pending_ = next;
      has_pending_ = true;
      break;
    }
    if (!folded) {
      joined_.assign(first);
      folded = true;
    }
    joined_ += ' ';
    joined_.append(TrimLwsBytes(next));
  }
  *line = TrimLwsBytes(folded ? std::string_view(joined_) : first);
  return true;
}

}  // namespace ketrel_message
