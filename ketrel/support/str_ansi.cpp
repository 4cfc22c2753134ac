// CStrAnsi: growth in steps of 512 bytes, a cached length recounted after direct
// writes, and appends that may take their text from the string's own block.
#include "ketrel/support/str_ansi.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ketrel/support/convert.h"
#include "platform/base/cstring.h"

namespace {

// Keeps an 8-bit text in one heap block with a cached length. GetBufferSetLength hands out the
// block and flags the length, and Recount measures it again before the length is next used.
// Reserve copies only length_ bytes, so the methods that grow the block recount first. The text
// needs length_ + 1 bytes, which is why appends grow as soon as the new length would reach the
// capacity.
constexpr int kDefaultSize = 512;
constexpr int kGrowStep = 512;

char* NewBlock(int size) { return static_cast<char*>(calloc(static_cast<size_t>(size), 1)); }

}  // namespace

CStrAnsi::CStrAnsi(int size)
    : buffer_(nullptr), length_(0), capacity_(size < 1 ? 1 : size), recount_(false) {
  buffer_ = NewBlock(capacity_);
}

CStrAnsi::CStrAnsi() : CStrAnsi(kDefaultSize) {}

// GetLength() recounts the source first, so the copy starts unflagged. The block keeps the
// source's capacity, and its zero fill supplies the terminator.
CStrAnsi::CStrAnsi(const CStrAnsi& other)
    : buffer_(nullptr), length_(other.GetLength()), capacity_(other.capacity_), recount_(false) {
  buffer_ = NewBlock(capacity_);
  memcpy(buffer_, other.buffer_, static_cast<size_t>(length_));
}

CStrAnsi::~CStrAnsi() { free(buffer_); }

CStrAnsi& CStrAnsi::operator=(const char* text) {
  // The new block is filled before the old one goes, so `text` may point into it.
  size_t n = text == nullptr ? 0 : strlen(text);
  if (n > static_cast<size_t>(INT_MAX - 1)) n = INT_MAX - 1;
  char* block = NewBlock(static_cast<int>(n) + 1);
  if (n > 0) memcpy(block, text, n);
  free(buffer_);
  buffer_ = block;
  length_ = static_cast<int>(n);
  capacity_ = length_ + 1;
  recount_ = false;
  return *this;
}

CStrAnsi& CStrAnsi::operator=(const CStrAnsi& other) {
  if (&other == this) return *this;
  other.Recount();
  return *this = other.buffer_;
}

void CStrAnsi::Recount() const {
  if (!recount_) return;
  // Stops strlen inside the block even when a caller has filled it to the last byte.
  buffer_[capacity_ - 1] = '\0';
  length_ = static_cast<int>(strlen(buffer_));
  recount_ = false;
}

int CStrAnsi::GetLength() const {
  Recount();
  return length_;
}

void CStrAnsi::Reserve(int capacity) {
  if (capacity <= capacity_) return;
  char* block = NewBlock(capacity);
  memcpy(block, buffer_, static_cast<size_t>(length_));
  free(buffer_);
  buffer_ = block;
  capacity_ = capacity;
}

char* CStrAnsi::GetBufferSetLength(int n) {
  if (n < 0) n = 0;
  if (n > INT_MAX - 1) n = INT_MAX - 1;
  // A flagged length is recounted first, so the branch below sees the real text.
  Recount();
  if (capacity_ > n + 1) {
    if (length_ > n) length_ = n;
    // With capacity 512 and n = 10, bytes 10 to 511 become zero, so text written into the first 10
    // bytes is already terminated.
    memset(buffer_ + n, 0, static_cast<size_t>(capacity_ - n));
  } else if (capacity_ < n + 1) {
    Reserve(n + 1);
  }
  recount_ = true;
  return buffer_;
}

void CStrAnsi::SetLength(int n) {
  recount_ = false;
  if (n > capacity_ - 1) n = capacity_ - 1;
  if (n < 0) n = 0;
  while (n > 0 && buffer_[n - 1] == '\0') --n;
  buffer_[n] = '\0';
  length_ = n;
}

void CStrAnsi::Empty() {
  memset(buffer_, 0, static_cast<size_t>(capacity_));
  length_ = 0;
  recount_ = false;
}

void CStrAnsi::AppendChar(char c) {
  if (c == '\0') return;
  Recount();
  // One byte stays reserved for the terminator: a block of 512 holds 511 characters, and the next
  // one grows it to 1025.
  if (length_ + 1 >= capacity_) {
    if (capacity_ > INT_MAX - kGrowStep - 1) return;
    Reserve(capacity_ + kGrowStep + 1);
  }
  buffer_[length_++] = c;
  buffer_[length_] = '\0';
}

void CStrAnsi::Append(const char* text) {
  if (text == nullptr) return;
  Append(text, INT_MAX);
}

int CStrAnsi::Append(const char* text, int max) {
  if (max < 0) max = 0;
  if (text == nullptr) return -max;
  Recount();
  // At most max bytes are read, so text needs no terminator when it has that many.
  int n = static_cast<int>(strnlen(text, static_cast<size_t>(max)));
  // The text may lie inside our own block, which growing frees: keep its offset.
  uintptr_t address = reinterpret_cast<uintptr_t>(text);
  uintptr_t start = reinterpret_cast<uintptr_t>(buffer_);
  bool inside = address >= start && address < start + static_cast<uintptr_t>(capacity_);
  ptrdiff_t offset = inside ? static_cast<ptrdiff_t>(address - start) : 0;
  // Summed in long long so it cannot overflow. Length 500, capacity 512 and n = 20 give 520 >=
  // 512, a step of 512 and a new capacity of 1025.
  if (length_ + static_cast<long long>(n) >= capacity_) {
    long long step = (static_cast<long long>(n) / kGrowStep + 1) * kGrowStep;
    long long wanted = capacity_ + step + 1;
    if (wanted > INT_MAX) return -max;
    Reserve(static_cast<int>(wanted));
    if (inside) text = buffer_ + offset;
  }
  memmove(buffer_ + length_, text, static_cast<size_t>(n));
  length_ += n;
  buffer_[length_] = '\0';
  return n - max;
}

void CStrAnsi::Tokenize(CString& out, const char* delimiter, int& position) {
  Recount();
  // A position equal to length_ is still valid: after "a," is split on "," it is 2, and that call
  // gives the empty last piece and sets -1.
  if (position < 0 || position > length_) {
    out.Empty();
    position = -1;
    return;
  }
  const char* start = buffer_ + position;
  const char* found = nullptr;
  size_t delimiter_length = delimiter == nullptr ? 0 : strlen(delimiter);
  if (delimiter_length > 0) found = strstr(start, delimiter);
  if (found == nullptr) {
    out = static_cast<const WCHAR*>(CA2W(start));
    position = -1;
    return;
  }
  // The piece is copied out to get its own terminator, which leaves the string's block unchanged.
  std::string piece(start, static_cast<size_t>(found - start));
  out = static_cast<const WCHAR*>(CA2W(piece.c_str()));
  position = static_cast<int>(found - buffer_) + static_cast<int>(delimiter_length);
}
