// Starting other programs: CreateProcess and the shell's ShellExecuteEx over it.
// A started program runs as a host process (posix_spawn); its process and primary
// thread handles are waitable kernel objects that signal when it ends.
#pragma once

#include "platform/base/handles.h"
#include "platform/base/threads.h"
#include "platform/base/types.h"

// The handset takes no start-up information; the parameter is accepted and ignored.
struct STARTUPINFOW;
using LPSTARTUPINFOW = STARTUPINFOW*;
using LPSTARTUPINFO = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts a program. Which host program runs (the one rule of the layer):
//  1. The program's handset path is image_name, or when image_name is null the first
//     token of command_line. A name without a backslash lies in "\Windows".
//  2. A last component ending in ".exe" (any case) loses the ending: host programs
//     have none ("\Windows\poutlook.exe" names the program "poutlook").
//  3. The path is translated with platform::HostPath ("\Windows\X" and
//     "\Program Files\...\X" lie inside the device root); a regular file there is the
//     program.
//  4. Otherwise the program of that file name in the running program's own folder,
//     matched ignoring ASCII case, is the program. So the system's own programs and
//     the test programs built beside it are found under their handset paths.
// With image_name given, command_line holds only the arguments (the handset's rule);
// without it, the tokens after the first are the arguments. Arguments are split at
// blanks and tabs; double quotes group a run with blanks and \" is a literal quote.
// The program gets the host file name as its argv[0] and the caller's environment
// (so the same device root). With inherit_handles FALSE no descriptor above the
// standard three passes to it. Security attributes, creation flags, environment,
// current folder and start-up information are accepted and ignored.
// On success fills *process_information (both handles open; the caller closes them,
// which does not end the program; ids are the host process id) and returns TRUE.
// FALSE with the last error: ERROR_INVALID_PARAMETER (no program name or no
// process_information), ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED
// (not executable), ERROR_BAD_EXE_FORMAT (not a host program), ERROR_NOT_ENOUGH_MEMORY.
// Any thread.
BOOL CreateProcessW(LPCWSTR image_name, LPWSTR command_line,
                    LPSECURITY_ATTRIBUTES process_attributes,
                    LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                    DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                    LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_information);
BOOL CreateProcess(LPCWSTR image_name, LPWSTR command_line,
                   LPSECURITY_ATTRIBUTES process_attributes,
                   LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                   DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                   LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_information);

// Writes the program's exit code, or STILL_ACTIVE while it runs. A program ended by
// a signal reports 128 plus the signal number, as the host's shells do. Works on the
// process handle and on the primary thread handle. FALSE with ERROR_INVALID_HANDLE
// for another handle, ERROR_INVALID_PARAMETER for a null exit_code.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);

// Ends a running program (SIGKILL); its exit code becomes exit_code. TRUE also when
// it had already ended (its exit code is then kept). FALSE with ERROR_INVALID_HANDLE
// for a handle that is not a process's.
BOOL TerminateProcess(HANDLE process, UINT exit_code);

// The host process id of a process handle; 0 with ERROR_INVALID_HANDLE otherwise.
DWORD GetProcessId(HANDLE process);

// The shell's execute function, for programs only: the verb is null or "open".
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

// Results the shell writes to hInstApp: above 32 on success, else an error number.
constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
constexpr INT_PTR kShellExecuteSuccess = 33;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;  // sizeof(SHELLEXECUTEINFOW)
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // out
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // out, with SEE_MASK_NOCLOSEPROCESS
};
using SHELLEXECUTEINFO = SHELLEXECUTEINFOW;
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;
using LPSHELLEXECUTEINFO = SHELLEXECUTEINFOW*;

// Starts the program lpFile (resolved as CreateProcessW's image name) with
// lpParameters as its arguments. The window, show state, folder and the other fields
// are accepted and ignored. On success hInstApp is above 32 and, with
// SEE_MASK_NOCLOSEPROCESS, hProcess holds the process handle for the caller to close
// (null otherwise); the thread handle is closed. On failure FALSE, hProcess null,
// hInstApp the error number (SE_ERR_FNF, SE_ERR_ACCESSDENIED, SE_ERR_NOASSOC for a
// file that is no host program or a verb other than "open", SE_ERR_OOM) and the last
// error as CreateProcessW's (ERROR_NO_ASSOCIATION for another verb);
// ERROR_INVALID_PARAMETER for a null info, a wrong cbSize or no file. Any thread.
BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info);
BOOL ShellExecuteEx(LPSHELLEXECUTEINFOW info);

constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
