// The tables a resource module exports: dialog templates, menus, strings, bitmaps,
// icons, cursors, toolbars, accelerators and version information, as plain constant
// data. A module keeps its texts in UTF-8; the lookups hand them out as UTF-16.
//
// A resource module defines one entry point,
//   extern "C" const platform::ResourceTable* PlatformResourceTable();
// returning a table that lives as long as the module is loaded. Every id inside one
// kind of resource is unique; tables need not be sorted. Entries are written with
// designated initializers, naming only the fields that differ from the defaults:
//   {.id = 1019, .class_name = kStaticClass, .text = "...", .cx = 119, .cy = 12}
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/window/styles.h"

namespace platform {

// Name of the entry point every resource module exports.
inline constexpr const char* kResourceTableExport = "PlatformResourceTable";

// Layout version of ResourceTable; a module built against another layout is refused.
inline constexpr DWORD kResourceTableVersion = 1;

// A counted run of constant records, written in a table as a plain array:
//   static const MenuItemTemplate kItems[] = {...};  ... ResourceSpan<MenuItemTemplate>(kItems)
template <typename T>
struct ResourceSpan {
  const T* data = nullptr;
  size_t size = 0;

  constexpr ResourceSpan() = default;
  constexpr ResourceSpan(const T* items, size_t count) : data(items), size(count) {}
  template <size_t N>
  constexpr ResourceSpan(const T (&items)[N]) : data(items), size(N) {}  // NOLINT: implicit by design

  constexpr const T* begin() const { return data; }
  constexpr const T* end() const { return data + size; }
  constexpr bool empty() const { return size == 0; }
};

// Control classes a dialog template may name (the handset's class names).
inline constexpr const char* kButtonClass = "BUTTON";         // push, check, radio, group box
inline constexpr const char* kStaticClass = "STATIC";         // text, icon or bitmap
inline constexpr const char* kEditClass = "EDIT";             // single or multi line
inline constexpr const char* kListBoxClass = "LISTBOX";
inline constexpr const char* kComboBoxClass = "COMBOBOX";
inline constexpr const char* kListViewClass = "SysListView32";
inline constexpr const char* kTrackbarClass = "msctls_trackbar32";
inline constexpr const char* kTabControlClass = "SysTabControl32";
inline constexpr const char* kProgressClass = "msctls_progress32";

// One control of a dialog template. Rectangles are in dialog units. The control's
// kind follows from its class and the type bits of its style (BS_AUTOCHECKBOX and
// so on). `items` are the strings a combo box or list box holds when the dialog
// opens, in order.
struct DialogItemTemplate {
  WORD id = 0;                    // 0xFFFF (IDC_STATIC) for text no code addresses
  const char* class_name = kStaticClass;
  const char* text = "";          // UTF-8
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD style = WS_CHILD | WS_VISIBLE;
  DWORD ex_style = 0;
  ResourceSpan<const char*> items = {};  // UTF-8
};

// A dialog template. `caption` may be empty; `font_face` with `font_points` is the
// dialog's font (DS_SETFONT is implied when a face is given).
struct DialogTemplate {
  WORD id = 0;
  const char* caption = "";       // UTF-8
  const char* font_face = "";     // UTF-8
  WORD font_points = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
  DWORD ex_style = 0;
  ResourceSpan<DialogItemTemplate> items = {};
};

// One menu entry: a command (id, text, MF_GRAYED/MF_CHECKED flags), a separator
// (MF_SEPARATOR, no text) or a pop-up (MF_POPUP) with its own entries.
struct MenuItemTemplate {
  WORD id = 0;
  const char* text = "";          // UTF-8; "&" marks the mnemonic as on the handset
  UINT flags = MF_STRING;
  ResourceSpan<MenuItemTemplate> children = {};
};

struct MenuTemplate {
  WORD id = 0;
  ResourceSpan<MenuItemTemplate> items = {};  // usually one pop-up per menu-bar entry
};

struct StringEntry {
  WORD id = 0;
  const char* text = "";          // UTF-8
};

// A picture: the bytes of a BMP file (file header, info header, colour table,
// pixels), decoded by the drawing layer. Width, height and depth repeat what the
// header says, so that a lookup can answer them without decoding.
struct BitmapResource {
  WORD id = 0;
  WORD width = 0;
  WORD height = 0;
  WORD bits_per_pixel = 0;
  ResourceSpan<BYTE> bmp = {};
};

// One image of an icon or cursor group: its size and depth, the hot spot (cursors;
// 0 for icons) and its picture as BMP file bytes (for 1-bit images, the AND mask
// and the XOR picture stacked, twice the height, as the handset stores them).
struct IconImage {
  WORD width = 0;
  WORD height = 0;
  WORD bits_per_pixel = 0;
  WORD hotspot_x = 0;
  WORD hotspot_y = 0;
  ResourceSpan<BYTE> bmp = {};
};

// An icon group or cursor group: the id the code asks for and its images.
struct IconGroup {
  WORD id = 0;
  ResourceSpan<IconImage> images = {};
};

// A toolbar: button size and the command of each button in strip order (0 is a
// separator and takes no image); the bitmap with the same id is its image strip.
struct ToolbarResource {
  WORD id = 0;
  WORD button_width = 0;
  WORD button_height = 0;
  ResourceSpan<WORD> commands = {};
};

struct AcceleratorEntry {
  BYTE flags = FVIRTKEY;          // FVIRTKEY, FSHIFT, FCONTROL, FALT
  WORD key = 0;                   // virtual key (with FVIRTKEY) or character
  WORD command = 0;
};

struct AcceleratorTable {
  WORD id = 0;
  ResourceSpan<AcceleratorEntry> entries = {};
};

struct VersionString {
  const char* key = "";           // "FileDescription", "OLESelfRegister", ...
  const char* value = "";         // UTF-8
};

// The version resource: four-part file and product versions (major first), the
// language and code page of its string block, and that block's entries.
struct VersionResource {
  WORD file_version[4] = {0, 0, 0, 0};
  WORD product_version[4] = {0, 0, 0, 0};
  WORD language = 0;
  WORD code_page = 0;
  ResourceSpan<VersionString> strings = {};
};

// Everything one resource module carries.
struct ResourceTable {
  DWORD version = kResourceTableVersion;
  WORD language = 0;              // e.g. 0x0412 Korean
  ResourceSpan<DialogTemplate> dialogs = {};
  ResourceSpan<MenuTemplate> menus = {};
  ResourceSpan<StringEntry> strings = {};
  ResourceSpan<BitmapResource> bitmaps = {};
  ResourceSpan<IconGroup> icons = {};
  ResourceSpan<IconGroup> cursors = {};
  ResourceSpan<ToolbarResource> toolbars = {};
  ResourceSpan<AcceleratorTable> accelerators = {};
  const VersionResource* version_info = nullptr;
};

// Signature of the entry point.
using ResourceTableFunction = const ResourceTable* (*)();

}  // namespace platform
