// The picture transfer of the messaging extension: a header of two ANSI lines
// ("%s\n%d %u %u\n": file name, size, low and high words of the last-write
// time) followed by the file's bytes, on a connected TCP socket.
#pragma once

#include <cstdint>

#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/time.h"
#include "platform/base/types.h"
#include "platform/net/winsock.h"

namespace kavune {

// Bytes per file read when sending and at most per receive.
constexpr int kImageChunk = 4096;
// A header line longer than this ends the transfer: a file name is a name, not
// a document.
constexpr int kMaxHeaderLine = 260;
// The largest picture a peer may announce; the receiver allocates the whole
// announced size at once, so the bound keeps a peer from asking for any amount.
constexpr long kMaxImageBytes = 4L * 1024 * 1024;

// Results of FetchPeerImage.
constexpr int kFetchDone = 1;          // written, or the peer sent no file
constexpr int kFetchSkipped = 2;       // the local copy is current
constexpr int kFetchNoConnection = -1;
constexpr int kFetchCannotCreate = -2;
// The peer's header was refused (an unsafe file name or a size above
// kMaxImageBytes) or the bytes stopped before the announced size; the local
// file is left as it was.
constexpr int kFetchRefused = -3;

// The skip rule: equal high words, and low words whose whole seconds (low word
// divided by 10000000) differ by less than 11.
bool IsSameFileTime(const FILETIME& a, const FILETIME& b);

// True for a bare file name that stays in the folder it is written to: not
// empty, at most kMaxHeaderLine characters, no folder separators ('\\', '/'),
// no drive or stream colon, no control characters, not "." or "..", and not a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without extension).
bool IsSafeFileName(const WCHAR* name);

// Sends the header with the file's name alone, then the file in reads of at most
// kImageChunk bytes until a read gives nothing or a send fails. Returns the
// bytes sent, or -1 when the file is empty, missing or its name cannot be
// written in the ANSI code page.
int SendImageFile(SOCKET socket, const WCHAR* path);

// What RecvImageFile read.
struct ReceivedImage {
  CString name;
  long size = -1;       // the announced size; -1 when no header line 2 came
  FILETIME time{0, 0};  // the announced last-write time
  std::vector<char> data;
  bool refused = false;   // unsafe name or size above kMaxImageBytes; no data read
  bool complete = false;  // size >= 0 and all announced bytes arrived
  bool skipped = false;   // the local copy matched; no data read
};

// Reads a header and, unless the local copy (local_size, local_time) matches or
// the header is refused, the announced bytes. Returns the bytes read (header and
// data); 0 when the first line is empty or missing.
int RecvImageFile(SOCKET socket, long local_size, const FILETIME& local_time,
                  ReceivedImage& out);

// Connects to host:port, sends `request`, shuts down sending, receives the
// picture and writes it to `local_path` (created anew, last-write time set to
// the announced one). `size` receives the announced size when a header came.
// Results above. A transfer cut short is never written: the local file keeps
// its earlier content. The connection leaves from `source_address` (network
// byte order; 0: any).
int FetchPeerImage(const WCHAR* host, int port, const CString& request, const WCHAR* local_path,
                   int& size, uint32_t source_address = 0);

}  // namespace kavune
