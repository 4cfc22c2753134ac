// ShowPopupMessage: the program's one way to show a timed notice. On the thread of
// the keyset face it runs the notice modally; asked on any other thread (the
// protocol's receive thread) it hands the notice to the face's thread instead.
#pragma once

#include "platform/base/types.h"

class CWnd;

// The face's window that shows notices asked for on other threads; it handles
// WM_FACE_RUN_QUEUED by calling RunQueuedPopupMessages. Null removes it (notices
// still queued are dropped). Call on that window's thread.
void SetPopupMessageHost(HWND host);
// Shows the notices queued for the host, one after the other. Host's thread.
void RunQueuedPopupMessages();

// 0 for a null text. On the host's thread (or without a host): runs the notice
// (text, time-out, size 1-3, style 1) modally with parent as its parent and
// returns 1 after it closed. On another thread: queues the notice for the host's
// thread and returns 1 at once. owner is the window whose input panel goes down
// (nothing to do on this platform).
int ShowPopupMessage(HWND owner, CWnd* parent, const WCHAR* text, int timeoutMs, int size, BYTE style);
