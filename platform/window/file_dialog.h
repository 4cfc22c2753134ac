// The file-open dialog: a person chooses a file of the device root's folders from
// a list, by type. Window thread; modal.
#pragma once

#include "platform/base/types.h"

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;        // pairs of description and pattern ("*.wav;*.wma"), each ended by a 0, then a 0
  LPWSTR lpstrCustomFilter;   // not used
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;         // 1-based; 0 takes the first
  LPWSTR lpstrFile;           // receives the chosen path
  DWORD nMaxFile;             // characters of lpstrFile, the terminating 0 included
  LPWSTR lpstrFileTitle;      // receives the name alone (may be null)
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;    // relative (".\snd"): in the program's folder, which a missing one gives;
                              // absolute ("\snd"): from the root, which a missing one or null gives
  LPCWSTR lpstrTitle;         // the dialog's caption; null: "열기" ("Open" in a device not Korean)
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCWSTR lpTemplateName;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;
using OPENFILENAME = OPENFILENAMEW;

constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Shows the dialog over the owner: the folder's sub-folders ("[name]", "[..]" for
// the folder above) and its files that match the chosen type, one row each. A tap
// on a folder opens it; a tap on a file chooses it, OK (or a second tap on it)
// returns it. The program's folder shows as "." and lies below the root; the
// layer's own bookkeeping folders of the root are not listed; the buttons speak
// the device's language.
// TRUE with the handset path ("\snd\ring.wav") in lpstrFile, its name's
// and extension's offsets, and the type's index; FALSE when the person cancelled
// or on an error (CommDlgExtendedError: 0 for a cancel).
BOOL GetOpenFileNameW(LPOPENFILENAMEW open);
inline BOOL GetOpenFileName(LPOPENFILENAMEW open) { return GetOpenFileNameW(open); }
// The error of the calling thread's last GetOpenFileNameW.
DWORD CommDlgExtendedError();

namespace platform::window {
// Control ids of the dialog, for tests that drive it.
inline constexpr int kFileDialogFolder = 0x0440;
inline constexpr int kFileDialogList = 0x0441;
inline constexpr int kFileDialogType = 0x0442;
}  // namespace platform::window
