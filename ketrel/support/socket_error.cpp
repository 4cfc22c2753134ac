// errno and Windows socket numbers for the socket calls of this folder.
#include "ketrel/support/socket_error.h"

#include <cerrno>
#include <cstring>

#include "platform/base/errors.h"

namespace ketrel {

namespace {

// Converts between errno and Windows socket numbers through one table, scanned from the top in
// both directions. SetLastErrorFromSocketErrno searches the errno column and stores the number as
// the thread's last error; SocketErrorText searches the number column and asks the C library for
// that errno's text. Some numbers have two rows, so row order decides the text: 10054 reads as
// ECONNRESET, not EPIPE.
struct ErrorPair {
  int errno_value;
  DWORD wsa;
};

// The first row for a Windows number gives its errno when a text is asked for.
constexpr ErrorPair kErrors[] = {
    {EINTR, 10004},           {EBADF, 10009},        {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},       {EMFILE, 10024},       {ENFILE, 10024},
    {EAGAIN, 10035},          {EINPROGRESS, 10036},  {EALREADY, 10037},     {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},     {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053},    {ECONNRESET, 10054},   {EPIPE, 10054},        {ENOBUFS, 10055},
    {ENOMEM, 10055},          {EISCONN, 10056},      {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061}, {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
};

}  // namespace

DWORD SetLastErrorFromSocketErrno() {
  // Call this right after the failed call, since a later library call such as close() may
  // overwrite errno.
  int error = errno;
  // An errno without a row is reported as 10022.
  DWORD wsa = kWsaEinval;
  for (const ErrorPair& pair : kErrors) {
    if (pair.errno_value == error) {
      wsa = pair.wsa;
      break;
    }
  }
  SetLastError(wsa);
  return wsa;
}

std::string SocketErrorText(DWORD code) {
  for (const ErrorPair& pair : kErrors) {
    if (pair.wsa == code) {
      char buffer[256];
      // This form of strerror_r may return static text and leave buffer untouched, so only its
      // result is read.
      const char* text = strerror_r(pair.errno_value, buffer, sizeof(buffer));
      return text != nullptr ? std::string(text) : std::string();
    }
  }
  switch (code) {
    case 0:
      return "The operation completed successfully.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Not enough memory is available.";
    case 11001:
      return "Host not found.";
    default:
      return std::string();
  }
}

}  // namespace ketrel
