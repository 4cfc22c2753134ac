// Files and folders with the handset's paths: the file entry points of the layer
// take handset paths (backslashes, absolute from the handset's root) and translate
// them with HostPath; no other code translates paths.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/handles.h"
#include "platform/base/threads.h"
#include "platform/base/types.h"

namespace platform {

// Translates a handset path to the host path the layer opens. Rules, in order:
//  1. UTF-16 becomes UTF-8 and backslashes become slashes.
//  2. "." and empty components are dropped and ".." removes the component before
//     it; a ".." that would climb above the root makes the path invalid. The
//     handset has no current folder: a path without a leading slash is taken from
//     the root, as the handset does.
//  3. The normalised path, if it is the program folder, the device root, a folder
//     that GetModuleFileName has reported (a module's install folder) or a folder
//     below one of them, is already a host path and stays as it is. This is the case
//     for every path the system builds from its own install folder
//     ("%s\skin\default\skin.ini" after GetModuleFileName).
//  4. Any other absolute path is a handset path and resolves inside the device root:
//     "\Windows\notify.wav" is <device root>/Windows/notify.wav.
//  5. Below the folder the path resolved in, each component that does not exist with
//     the exact spelling takes the spelling of an existing entry that differs only
//     in ASCII letter case, as the handset's file system ignores case.
// Returns an empty string for a null, empty or invalid path (a lone surrogate, a
// climb above the root). Any thread.
std::string HostPath(LPCWSTR handset_path);

// The handset form of an absolute host path: slashes become backslashes. Feeding it
// back to HostPath gives the host path again when it lies below a folder of rule 3.
std::u16string HandsetPath(const std::string& host_path);

// The name of the entry of host folder `folder` that is `name` or differs from it only
// in ASCII letter case (the exact spelling first); empty when there is none.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name);

// Adds a host folder to rule 3 of HostPath. GetModuleFileName calls it for the
// folders it reports. Thread-safe.
void AddInstallFolder(const std::string& host_folder);

// Device files: CreateFile on a name of letters and digits ending in ':' ("RCD1:")
// asks the opener registered for that name (case-insensitive) for the object that
// the new handle names; the device areas of the layer register theirs. An opener
// returns null and sets the last error to refuse. Without an opener the name is
// ERROR_FILE_NOT_FOUND. Thread-safe; openers run without a layer lock held.
using DeviceOpener = std::function<std::shared_ptr<KernelObject>(DWORD desired_access)>;
void RegisterDeviceOpener(const std::u16string& device_name, DeviceOpener opener);
void UnregisterDeviceOpener(const std::u16string& device_name);

}  // namespace platform

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Overlapped input and output does not exist here; every such parameter is null.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
using WIN32_FIND_DATA = WIN32_FIND_DATAW;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATA = WIN32_FIND_DATAW*;

// Writes the path of the program (module NULL) or of a module from LoadLibrary as a
// handset path ("\home\me\bin\softphone"), terminated, and returns its length. When
// size is too small the path is cut to size - 1 characters and terminated, size is
// returned and the last error is ERROR_INSUFFICIENT_BUFFER. 0 on failure
// (ERROR_INVALID_HANDLE for an unknown module, ERROR_INVALID_PARAMETER for no
// buffer). The folder reported becomes an install folder for HostPath.
DWORD GetModuleFileName(HMODULE module, LPWSTR file_name, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);

// Opens or creates a file. Access GENERIC_READ and/or GENERIC_WRITE; sharing,
// security and flags are accepted and ignored. Dispositions as on the handset:
// CREATE_NEW fails with ERROR_FILE_EXISTS on an existing file; CREATE_ALWAYS and
// OPEN_ALWAYS succeed on an existing file with the last error ERROR_ALREADY_EXISTS
// (ERROR_SUCCESS when they created it); OPEN_EXISTING and TRUNCATE_EXISTING fail with
// ERROR_FILE_NOT_FOUND on a missing file, or ERROR_PATH_NOT_FOUND when its folder is
// missing. A folder gives ERROR_ACCESS_DENIED. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFile(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                  LPSECURITY_ATTRIBUTES attributes, DWORD creation_disposition,
                  DWORD flags_and_attributes, HANDLE template_file);
HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                   LPSECURITY_ATTRIBUTES attributes, DWORD creation_disposition,
                   DWORD flags_and_attributes, HANDLE template_file);

// Reads up to to_read bytes at the file pointer; at the end of the file it succeeds
// with fewer (0 at the end). FALSE with ERROR_ACCESS_DENIED without read access,
// ERROR_INVALID_HANDLE for a handle that is not a file.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD to_read, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all bytes at the file pointer. FALSE with ERROR_ACCESS_DENIED without
// write access, ERROR_DISK_FULL when the disk is full (written then holds what
// went out).
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD to_write, LPDWORD written,
               LPOVERLAPPED overlapped);
// Moves the file pointer; returns the low 32 bits of the new position (the high ones
// in *distance_high when given). INVALID_SET_FILE_POINTER with ERROR_NEGATIVE_SEEK
// before the start, ERROR_INVALID_PARAMETER for a bad method; a valid position whose
// low part is 0xFFFFFFFF sets the last error to NO_ERROR.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD move_method);
// The size's low 32 bits (the high ones in *size_high when given);
// INVALID_FILE_SIZE with the last error set on failure.
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
// Cuts or extends the file to the file pointer.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// Times as UTC FILETIMEs; creation is reported as the last write.
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME last_access, LPFILETIME last_write);

// FALSE with ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND when the
// parent folder is missing.
BOOL CreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
// FALSE with ERROR_DIR_NOT_EMPTY, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or
// ERROR_DIRECTORY (not a folder).
BOOL RemoveDirectory(LPCWSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for a file (with
// FILE_ATTRIBUTE_READONLY when the owner may not write); INVALID_FILE_ATTRIBUTES with
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when missing.
DWORD GetFileAttributes(LPCWSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
// Accepts any attributes for an existing file or folder and stores none.
BOOL SetFileAttributes(LPCWSTR path, DWORD attributes);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// Lists the entries of a folder whose names match the last component of pattern,
// with '*' (any run) and '?' (any one character), case-insensitively ("*.*" matches
// every name); "." and ".." are never listed. Entries come sorted by name, as found
// when FindFirstFile runs. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when
// nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// FALSE with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when missing,
// ERROR_ACCESS_DENIED for a folder.
BOOL DeleteFile(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
// Renames a file or folder; FALSE with ERROR_ALREADY_EXISTS when the new name exists.
BOOL MoveFile(LPCWSTR existing, LPCWSTR new_name);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR new_name);
// Copies a file's bytes and last-write time. With fail_if_exists, FALSE with
// ERROR_FILE_EXISTS when the target exists; a target that is the source itself
// gives ERROR_SHARING_VIOLATION and leaves it untouched.
BOOL CopyFile(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR new_name, BOOL fail_if_exists);

// The C runtime's wide file calls, with HostPath. The mode is the C library's
// ("rb", "wb", "ab", "r+"...); an encoding suffix (",ccs=...") is ignored, files are
// always bytes. Failures as the C library's (null or -1, errno set).
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
int _wremove(const WCHAR* path);
// _wrename does not replace an existing new name (-1, errno EEXIST), as on the handset.
int _wrename(const WCHAR* old_name, const WCHAR* new_name);
