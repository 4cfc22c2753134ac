// The debug log of the keyset client: one UDP datagram per line to the log host
// ("DebugIp", port 20000) while "DebugLevel" is set; and the waits that keep the
// window thread's messages running.
#pragma once

#include "platform/base/types.h"

// UDP port of the log host.
inline constexpr int kDebugLogPort = 20000;

// Sends "[hh:mm:ss:ttt]<message>" (ttt the low 8 bits of the tick counter) as one
// datagram to g_szDebugIp port 20000 from any local port. Does nothing while
// g_bDebugLog is clear. Messages longer than 4095 bytes (the longest frame dump
// fits) are cut; the line is always terminated. Never reports a failure. Any
// thread; callers never pass a password or PIN in the clear.
void DebugLog(const char* fmt, ...);
// The same for a wide format (Windows rules: %s is wide text); the line goes out in
// the ANSI code page.
void DebugLogW(const WCHAR* fmt, ...);

// Removes one message of the calling thread's queue (any window) and, unless the
// thread's pretranslation (the windows under the message up to the top, as the
// thread's loop) takes it, translates and dispatches it. Returns the dispatch's
// result, 0 when the queue was empty or the message was taken.
LRESULT PumpOneMessage();

// Waits ms milliseconds while dispatching the calling thread's messages, waiting
// for the next message whenever the queue is empty. Returns the milliseconds that
// passed.
// REQUIRES: a thread with a message queue (the window thread).
DWORD WaitWithMessages(DWORD ms);

// Waits ms milliseconds handling only the messages sent to the thread, which open
// no dialog. Input, timers, paints and posted messages stay queued, in their order,
// for the thread's loop after the wait. Returns the milliseconds that passed.
// REQUIRES: a thread with a message queue (the window thread).
DWORD WaitWithoutInput(DWORD ms);
