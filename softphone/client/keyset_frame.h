// Keyset protocol frames as the phone sends and receives them: one frame per UDP
// datagram.
//   0-3  7E 80 FF FF
//   4-5  total length of the frame, header included, big-endian
//   6-9  06 10 10 11
//   10   class: 0x10 NORMAL, 0x11 LARGE (from the telephone system), 0x29 WIDE (from the phone)
//   11   message id within the class
//   12.. payload, laid out per message; unused payload bytes of a sent frame are zero
#pragma once

#include <string>

#include "platform/base/types.h"

constexpr int KEYSET_HEADER_SIZE = 12;
constexpr int KEYSET_MAX_DATAGRAM = 2048;

constexpr BYTE KEYSET_CLASS_NORMAL = 0x10;
constexpr BYTE KEYSET_CLASS_LARGE = 0x11;
constexpr BYTE KEYSET_CLASS_WIDE = 0x29;

constexpr int SOFT_KEY_ENTRY_SIZE = 14;
constexpr int SOFT_KEY_COUNT = 255;

// Writes bytes 0 to 9 of a frame with a zero length.
void InitPacketHeader(BYTE* frame);
// Sets the length (bytes 4-5), class and id of a frame whose header is written.
void SetPacketHeader(BYTE* frame, int length, BYTE message_class, BYTE id);
// Zeroes one 14-byte soft-key entry.
void ClearSoftKeyEntry(BYTE* entry);

// True when a received datagram is a whole frame: at least the header, the fixed
// bytes in place, and a length field equal to what arrived.
bool IsWholeKeysetFrame(const BYTE* data, int length);

// The program's names of the message ids, for logs and dumps. Ids outside a
// table give its filler form ("--72", "-- 200", "--200"), never a read outside.
const char* NormalMessageName(int id);
const char* LargeMessageName(int id);
const char* WideMessageName(int id);

// The debug-log dumps of a received (NORMAL, LARGE or other class) and a sent
// (WIDE) frame: a prefix with length and name, then every byte as "%02x ", the
// received form with "| " before byte 12 and "|(%04d)" with the length at the
// end; the whole line as "|%s|", at most 4095 characters. Password bytes (those of
// a phone start, the privacy password of a phone data base) are shown as "**".
std::string FormatReceivedDump(const BYTE* frame, int length);
std::string FormatSentDump(const BYTE* frame, int length);
