// Threads in the handset's shape: started with a routine and an argument, named by a
// handle that is signaled when the thread ends, with an exit code.
#pragma once

#include "platform/base/types.h"
#include "platform/base/waitable.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;
using LPSECURITY_ATTRIBUTES = void*;

constexpr DWORD STILL_ACTIVE = 0x00000103;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;

// Starts a thread that runs routine(parameter). Returns a handle that WaitFor... can
// wait on (signaled when the thread has ended) and writes the thread's id to
// thread_id when given. The thread runs detached from the handle: closing the handle
// neither stops nor waits for it, so its owner waits for it to end (the layer's rule:
// every thread has an owner that stops and joins it). stack_size 0 takes the
// default. NULL on failure: ERROR_NOT_SUPPORTED for CREATE_SUSPENDED (no caller
// resumes threads), ERROR_INVALID_PARAMETER for a null routine, ERROR_NOT_ENOUGH_MEMORY
// when the host cannot start a thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, DWORD stack_size,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creation_flags,
                    LPDWORD thread_id);

// Ends the calling thread with exit_code, unwinding its stack (destructors run). On a
// thread that CreateThread did not start it ends that host thread all the same.
[[noreturn]] void ExitThread(DWORD exit_code);

// Writes the thread's exit code, or STILL_ACTIVE while it runs. FALSE with
// ERROR_INVALID_HANDLE when the handle is not a thread's.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// The calling thread's id: the host's thread id, unique among running threads of the
// device (ids of ended threads may come back, as on the handset).
DWORD GetCurrentThreadId();

// The id of the thread a handle names; 0 with ERROR_INVALID_HANDLE otherwise.
DWORD GetThreadId(HANDLE thread);
