// The one reading of a message head from its bytes: where a line ends, which
// lines come before the start line, how folded lines join and where the header
// block ends. The message parser, the header set's text decoding, the
// Content-Length reader and the stream framing all read a head this way.
// Pure functions and a reader over bytes the caller keeps; any thread.
#pragma once

#include <string>
#include <string_view>

namespace ketrel_message {

// The line starting at `position`, without its LF and one CR before it; moves
// `position` past the LF (to `end` on a last line without one).
// REQUIRES: position <= end.
std::string_view NextLine(const char*& position, const char* end);

// `bytes` without blanks, tabs, CRs and LFs at both ends.
std::string_view TrimLwsBytes(std::string_view bytes);

// A line (as NextLine gives it) that ends a header block: an empty one.
inline bool EndsHeaderBlock(std::string_view line) { return line.empty(); }

// A line (as NextLine gives it) that is skipped before a start line: one of
// blanks, tabs and CRs only.
inline bool IsSkippedBeforeStart(std::string_view line) { return TrimLwsBytes(line).empty(); }

// The start line of a message trimmed of LWS, after skipping the lines
// IsSkippedBeforeStart names; moves `position` past it. Empty when the bytes
// hold none.
std::string_view ReadStartLine(const char*& position, const char* end);

// The number of bytes from `position` up to and with the empty line that ends
// a header block (LF LF or LF CR LF), or up to `end` without one. Reads the
// head only, never the body. REQUIRES: position <= end.
size_t HeadLength(const char* position, const char* end);

// The header lines that follow a start line, read one at a time. A line that
// starts with a blank or tab continues the line before it (obsolete folding,
// RFC 3261 7.3.1): it is joined with one blank, its own LWS dropped. Lines end
// at LF (a CR before it is dropped); the first empty line ends the block.
class HeaderLines {
 public:
  // Reads [position, end); the bytes must outlive the reader.
  HeaderLines(const char* position, const char* end) : position_(position), end_(end) {}
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;

  // The next header line, unfolded and trimmed of LWS at both ends; it stays
  // valid until the next call. False at the empty line that ends the block or
  // at the end of the bytes. A line that is not folded is a view of the bytes
  // themselves (nothing is copied).
  bool Next(std::string_view* line);
  // After Next gave false: whether an empty line ended the block.
  bool ended() const { return ended_; }
  // After Next gave false: the first byte after the block's empty line (the
  // body), or `end`.
  const char* rest() const { return position_; }

 private:
  const char* position_;
  const char* const end_;
  std::string_view pending_;  // a line read ahead and not given yet
  bool has_pending_ = false;
  bool ended_ = false;
  std::string joined_;  // a folded line, joined
};

}  // namespace ketrel_message
