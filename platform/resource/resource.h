// Lookups in the resource module of a module handle: dialog templates, menus,
// strings, bitmaps, icons, cursors, toolbars, accelerators, version information.
// The framework asks the module chosen at start-up (AfxGetResourceHandle); the
// drawing layer decodes the bitmap bytes these lookups hand out.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/resource/resource_table.h"

namespace platform {

// Last-error values of failed lookups (the handset's numbers).
inline constexpr DWORD kErrorResourceDataNotFound = 1812;
inline constexpr DWORD kErrorResourceTypeNotFound = 1813;
inline constexpr DWORD kErrorResourceNameNotFound = 1814;

// Makes `table` the resources of `module` without asking the module itself: for
// programs that link their resources in and for tests. A null table removes the
// entry. The table must outlive its registration. Thread-safe.
void RegisterResourceTable(HINSTANCE module, const ResourceTable* table);

// The resource table of a module: a registered one, else the one the module's
// exported entry point (kResourceTableExport) returns, remembered per module.
// Null when there is none or its layout version differs (last error
// kErrorResourceDataNotFound). Thread-safe.
const ResourceTable* ResourceTableOf(HINSTANCE module);

// Forgets what ResourceTableOf remembered for a module; the module loader calls it
// when a module is unloaded, so a later module with the same handle is asked again.
void ForgetResourceTable(HINSTANCE module);

// Lookups by id. Null when the module has no table or no such resource (last error
// kErrorResourceNameNotFound). The records live as long as the module is loaded.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id);
const MenuTemplate* FindMenuTemplate(HINSTANCE module, UINT id);
const BitmapResource* FindBitmapResource(HINSTANCE module, UINT id);
const IconGroup* FindIconGroup(HINSTANCE module, UINT id);
const IconGroup* FindCursorGroup(HINSTANCE module, UINT id);
const ToolbarResource* FindToolbarResource(HINSTANCE module, UINT id);
const AcceleratorTable* FindAcceleratorTable(HINSTANCE module, UINT id);
const VersionResource* FindVersionResource(HINSTANCE module);

// A string of the string table as UTF-16; nullopt when it does not exist.
std::optional<std::u16string> LoadResourceString(HINSTANCE module, UINT id);

// The BMP file bytes of a bitmap resource for the drawing layer to decode; an empty
// span when there is none.
ResourceSpan<BYTE> LoadBitmapBytes(HINSTANCE module, UINT id);

// The image of an icon or cursor group closest to the wanted size (0 = the first
// image). Null when there is none.
const IconImage* PickIconImage(const IconGroup* group, int width, int height);

// The image an icon or cursor handle stands for (for the drawing layer); null for a
// handle these lookups did not give out.
const IconImage* IconImageOf(HICON icon);

// An icon handle for one image of a group: the same handle every time for the same
// image. Null when the group or image does not exist.
HICON IconHandleFor(HINSTANCE module, UINT id, bool cursor, int width, int height);

}  // namespace platform

// The Win32 shape of the lookups.

// Copies string `id` into `buffer` (at most max_chars - 1 characters and a
// terminator) and returns the characters copied; 0 when the string does not exist
// (the buffer then holds an empty string when max_chars > 0).
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max_chars);

// Icon and cursor handles by resource id (MAKEINTRESOURCE); the first image of the
// group. Shared handles: DestroyIcon on them does nothing. Null when missing.
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name);
BOOL DestroyIcon(HICON icon);

// Resource types for FindResourceW.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

// FindResource-style access by integer id and type. A found resource is a handle
// whose LoadResource/LockResource give its record: the BMP bytes for RT_BITMAP, the
// DialogTemplate, MenuTemplate, IconGroup, ToolbarResource, AcceleratorTable or
// VersionResource record for the other types (SizeofResource: the byte count for
// RT_BITMAP, else the record size). Names given as text are not supported (null,
// kErrorResourceNameNotFound).
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// Undecorated names as the system's code writes them (functions, not macros, so
// that member functions of the same name stay untouched).
inline int LoadString(HINSTANCE module, UINT id, LPWSTR buffer, int max_chars) {
  return LoadStringW(module, id, buffer, max_chars);
}
inline HICON LoadIcon(HINSTANCE module, LPCWSTR name) { return LoadIconW(module, name); }
inline HCURSOR LoadCursor(HINSTANCE module, LPCWSTR name) { return LoadCursorW(module, name); }
inline HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceW(module, name, type);
}
