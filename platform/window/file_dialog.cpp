// The file-open dialog over the device root's folders, built from a template of
// its own: the folder's name, a list of folders and files, the type chooser, OK
// and Cancel.
#include "platform/window/file_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/resource/resource_table.h"
#include "platform/window/dialog_engine.h"
#include "platform/shell/locale.h"
#include "platform/window/message_box.h"
#include "platform/window/messages.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"

namespace {

using platform::window::kFileDialogFolder;
using platform::window::kFileDialogList;
using platform::window::kFileDialogType;

// Kept per thread, so dialogs on different threads do not overwrite each other's error.
// GetOpenFileNameW resets it on entry, and CommDlgExtendedError reads it afterwards.
thread_local DWORD t_last_error = 0;

// One row of the list. The name is kept bare; the brackets around a folder exist only in the text
// shown.
struct Entry {
  std::u16string name;
  bool folder = false;
};

// The state of one open dialog. It lives on the stack of GetOpenFileNameW for the whole modal
// call; the window just keeps a pointer to it in DWL_USER and does not own it.
struct FileDialog {
  OPENFILENAMEW* open = nullptr;
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> types;  // description, patterns
  std::u16string folder;  // handset path, "\" for the root, else without a trailing "\"
  std::vector<Entry> entries;
  // Zero-based index into `types`, whereas the caller's nFilterIndex counts from 1.
  int type = 0;
  // Valid for the current `entries` only, so Fill resets it to -1 whenever it rebuilds them.
  int chosen = -1;  // index into entries of the chosen file
};

// Folds A to Z alone; other characters, Hangul included, come back unchanged.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// "*" and "?" wildcards, ASCII letters in either case.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  size_t p = 0;
  size_t n = 0;
  // `star` is the place of the last "*" passed and `resume` the name position from which its match
  // is retried. On a mismatch the "*" swallows one more character. With "*.wav" and "a.b.wav" the
  // first "." fits, "w" fails against "b", and the retries move on until ".wav" fits at position
  // 3. Going back to the last "*" is enough; earlier ones never need another try.
  size_t star = std::u16string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up; what remains of the pattern may be nothing but "*", which also matches an
  // empty rest.
  return p == pattern.size();
}

// The filter's pairs; every text is bounded by the 0 that ends it, the list by a
// double 0 (at most 64 pairs are read).
void ReadTypes(LPCWSTR filter, FileDialog* dialog) {
  for (int pair = 0; filter != nullptr && *filter != 0 && pair < 64; ++pair) {
    std::u16string description(filter);
    // Steps over the text and its ending 0. "Sound", 0, "*.wav;*.mp3", 0, 0 gives one pair with
    // two patterns.
    filter += description.size() + 1;
    // A description without patterns ends the list and is dropped.
    if (*filter == 0) break;
    std::u16string patterns(filter);
    filter += patterns.size() + 1;
    std::vector<std::u16string> list;
    size_t start = 0;
    // Splits at ";". For "*.wav; *.mp3" the pieces start at 0 and 6, and the second loses its
    // leading space; `start` then becomes 13, past the length of 12, and the loop ends. Empty
    // pieces are left out.
    while (start <= patterns.size()) {
      size_t end = patterns.find(u';', start);
      if (end == std::u16string::npos) end = patterns.size();
      std::u16string one = patterns.substr(start, end - start);
      while (!one.empty() && one.front() == u' ') one.erase(one.begin());
      if (!one.empty()) list.push_back(one);
      start = end + 1;
    }
    dialog->types.emplace_back(description, list);
  }
  // Guarantees at least one type, which the clamp in GetOpenFileNameW and the indexing in Fill
  // rely on. The pattern is "*" although "*.*" is shown, because Matches takes the dot literally
  // and would miss names without one.
  if (dialog->types.empty()) dialog->types.emplace_back(u"*.*", std::vector<std::u16string>{u"*"});
}

// A path that does not exist or cannot be read counts as no folder.
bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The program's folder as a handset path: where a relative folder starts.
std::u16string ProgramFolder() { return platform::HandsetPath(platform::ProgramFolder()); }

// A relative folder (".\snd", "snd\") lies in the program's folder; an absolute one
// ("\snd", "/snd") in the handset's root. A missing relative folder gives the
// program's folder, a missing absolute one the root.
std::u16string NormalFolder(LPCWSTR given) {
  std::u16string path = given != nullptr ? std::u16string(given) : std::u16string();
  std::replace(path.begin(), path.end(), u'/', u'\\');
  // Decided before the leading ".\" is removed, because "." becomes empty below and must still
  // mean the program's folder. A null or empty folder is not relative and leads to the root.
  const bool relative = !path.empty() && path[0] != u'\\';
  while (path.size() >= 2 && path[0] == u'.' && path[1] == u'\\') path.erase(0, 2);
  if (path == u".") path.clear();
  const std::u16string base = relative ? ProgramFolder() : std::u16string();
  path = base + (path.empty() || path[0] == u'\\' ? path : u"\\" + path);
  while (path.size() > 1 && path.back() == u'\\') path.pop_back();
  if (path.empty()) path = u"\\";
  // Any path containing ".." is refused, even inside a name such as "a..b", and the fallback is
  // used. The check for an existing folder comes last, on the finished path.
  if (path.find(u"..") == std::u16string::npos && IsFolder(path)) return path;
  return relative && IsFolder(base) ? base : u"\\";
}

// The folder as a person reads it: the program's folder is ".".
std::u16string ShownFolder(const std::u16string& folder) {
  const std::u16string program = ProgramFolder();
  if (folder == program) return u".";
  // The character after the prefix must be a separator; otherwise, with the program in "\App", the
  // folder "\App2" would be shown as ".2". "\App\snd" becomes ".\snd".
  if (folder.size() > program.size() && folder.compare(0, program.size(), program) == 0 &&
      folder[program.size()] == u'\\') {
    return u"." + folder.substr(program.size());
  }
  return folder;
}

// The folder above; the program's folder lies directly below the root.
std::u16string FolderAbove(const std::u16string& folder) {
  if (folder == ProgramFolder()) return u"\\";
  const size_t cut = folder.find_last_of(u'\\');
  // "\a\b" gives "\a". For "\a" the only separator is at 0, and cutting there would leave an empty
  // path, so the root is returned.
  return cut == 0 || cut == std::u16string::npos ? u"\\" : folder.substr(0, cut);
}

std::u16string Child(const std::u16string& folder, const std::u16string& name) {
  // The root already ends in a separator, so adding another would give a doubled one.
  return folder == u"\\" ? u"\\" + name : folder + u"\\" + name;
}

// Reads the current folder anew and rebuilds both `entries` and the list control from it, which
// drops the chosen file. Called at the start and after each change of folder or type; `folder` and
// `type` must be set first.
void Fill(HWND window, FileDialog* dialog) {
  dialog->entries.clear();
  dialog->chosen = -1;
  std::vector<Entry> folders;
  std::vector<Entry> files;
  WIN32_FIND_DATAW found{};
  // Asks for every name and filters here, so that folders stay visible whatever file type is
  // selected.
  HANDLE find = FindFirstFileW(Child(dialog->folder, u"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    // A folder of a device root holds few entries; the list is bounded all the same.
    for (int i = 0; i < 4096; ++i) {
      std::u16string name(found.cFileName);
      // The system's own dot entries are left out; the way up is added below, where its position
      // is certain.
      if (name != u"." && name != u"..") {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          folders.push_back(Entry{name, true});
        } else {
          const auto& patterns = dialog->types[static_cast<size_t>(dialog->type)].second;
          if (std::any_of(patterns.begin(), patterns.end(),
                          [&](const std::u16string& pattern) { return Matches(pattern, name); })) {
            files.push_back(Entry{name, false});
          }
        }
      }
      if (!FindNextFileW(find, &found)) break;
    }
    FindClose(find);
  }
  // Compares without regard to ASCII case, so "b.wav" comes after "A.wav" and before "C.wav".
  // Names that differ in case alone count as equal, and std::sort promises no order between them.
  auto by_name = [](const Entry& a, const Entry& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char16_t x, char16_t y) { return LowerAscii(x) < LowerAscii(y); });
  };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  // The way up comes first, then folders, then files. The root has no folder above and gets no
  // such row.
  if (dialog->folder != u"\\") dialog->entries.push_back(Entry{u"..", true});
  dialog->entries.insert(dialog->entries.end(), folders.begin(), folders.end());
  dialog->entries.insert(dialog->entries.end(), files.begin(), files.end());

  SetDlgItemTextW(window, kFileDialogFolder, ShownFolder(dialog->folder).c_str());
  HWND list = GetDlgItem(window, kFileDialogList);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < dialog->entries.size(); ++i) {
    const Entry& entry = dialog->entries[i];
    std::u16string text = entry.folder ? u"[" + entry.name + u"]" : entry.name;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = text.data();
    // Each row carries its index into `entries`, which EntryOfRow reads back, so a click is
    // resolved by this value and not by the row's position.
    item.lParam = static_cast<LPARAM>(i);
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

// Goes up or down one level and refills the list. Since Fill clears `entries`, `entry` must not be
// used after that call if it refers to an element there.
void Open(HWND window, FileDialog* dialog, const Entry& entry) {
  if (entry.name == u"..") {
    dialog->folder = FolderAbove(dialog->folder);
  } else {
    dialog->folder = Child(dialog->folder, entry.name);
  }
  Fill(window, dialog);
}

// Writes the chosen file into the caller's structure and ends the dialog; false
// (the dialog stays) when the buffer is too small for the path.
bool Finish(HWND window, FileDialog* dialog) {
  // OK without a chosen file does nothing, and the dialog stays open.
  if (dialog->chosen < 0) return false;
  const std::u16string& name = dialog->entries[static_cast<size_t>(dialog->chosen)].name;
  const std::u16string path = Child(dialog->folder, name);
  OPENFILENAMEW* open = dialog->open;
  // The size must cover the ending 0 as well: a path of 10 characters needs nMaxFile of at least
  // 11. Otherwise the dialog ends with IDABORT, nothing is copied, and GetOpenFileNameW returns
  // FALSE with this error set.
  if (open->lpstrFile == nullptr || open->nMaxFile <= path.size()) {
    t_last_error = FNERR_BUFFERTOOSMALL;
    EndDialog(window, IDABORT);
    return true;
  }
  std::copy(path.begin(), path.end(), open->lpstrFile);
  open->lpstrFile[path.size()] = 0;
  // Offsets count characters from the start of the path. For "\snd\a.wav" the name begins at 10 -
  // 5 = 5 and the extension at 5 + 1 + 1 = 7, the "w". Without a dot the extension offset is the
  // path's length, which points at the ending 0.
  open->nFileOffset = static_cast<WORD>(path.size() - name.size());
  const size_t dot = name.find_last_of(u'.');
  open->nFileExtension = static_cast<WORD>(dot == std::u16string::npos ? path.size() : open->nFileOffset + dot + 1);
  if (open->lpstrFileTitle != nullptr && open->nMaxFileTitle > 0) {
    // Unlike the path, the title is cut to fit its buffer, with one place kept for the ending 0.
    const size_t count = std::min<size_t>(name.size(), open->nMaxFileTitle - 1);
    std::copy_n(name.begin(), count, open->lpstrFileTitle);
    open->lpstrFileTitle[count] = 0;
  }
  open->nFilterIndex = static_cast<DWORD>(dialog->type + 1);
  EndDialog(window, IDOK);
  return true;
}

// The row of a list notification, through its item data; -1 for none.
int EntryOfRow(HWND window, int row) {
  // A click beside the rows is reported with a negative row.
  if (row < 0) return -1;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendDlgItemMessageW(window, kFileDialogList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
  return static_cast<int>(item.lParam);
}

INT_PTR FileDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer. Messages can arrive earlier, while the
  // controls are being created, so the cases below test it.
  auto* dialog = reinterpret_cast<FileDialog*>(GetWindowLongPtrW(window, DWL_USER));
  switch (message) {
    case WM_INITDIALOG: {
      dialog = reinterpret_cast<FileDialog*>(lparam);
      SetWindowLongPtrW(window, DWL_USER, lparam);
      HWND list = GetDlgItem(window, kFileDialogList);
      RECT client{};
      GetClientRect(list, &client);
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH;
      // Leaves room for the vertical scroll bar, so that its appearance does not make the single
      // column too wide for the list.
      column.cx = client.right - kScrollBarSize;
      SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
      SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
      for (const auto& type : dialog->types) {
        SendDlgItemMessageW(window, kFileDialogType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type.first.c_str()));
      }
      SendDlgItemMessageW(window, kFileDialogType, CB_SETCURSEL, static_cast<WPARAM>(dialog->type), 0);
      // Setting the selection by message sends no CBN_SELCHANGE, so the first filling has to be
      // done explicitly.
      Fill(window, dialog);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (dialog == nullptr || header == nullptr || header->idFrom != static_cast<UINT_PTR>(kFileDialogList)) {
        return FALSE;
      }
      if (header->code != NM_CLICK && header->code != NM_DBLCLK) return FALSE;
      const int index = EntryOfRow(window, reinterpret_cast<NMITEMACTIVATE*>(lparam)->iItem);
      if (index < 0 || index >= static_cast<int>(dialog->entries.size())) return TRUE;
      // Taken as a copy, because Open leads to Fill, which clears the vector this element lives
      // in.
      const Entry entry = dialog->entries[static_cast<size_t>(index)];
      if (entry.folder) {
        // A single click already opens a folder, so a double click on a folder row is swallowed
        // instead of opening another level.
        if (header->code == NM_CLICK) Open(window, dialog, entry);
        return TRUE;
      }
      // One click chooses the file and leaves the dialog open for OK; a double click also
      // finishes.
      dialog->chosen = index;
      if (header->code == NM_DBLCLK) Finish(window, dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (dialog == nullptr) return FALSE;
      if (LOWORD(wparam) == kFileDialogType && HIWORD(wparam) == CBN_SELCHANGE) {
        const auto chosen = static_cast<int>(SendDlgItemMessageW(window, kFileDialogType, CB_GETCURSEL, 0, 0));
        // CB_GETCURSEL gives a negative value when nothing is selected, and that must not become
        // an index.
        if (chosen >= 0 && chosen < static_cast<int>(dialog->types.size())) {
          dialog->type = chosen;
          Fill(window, dialog);
        }
        return TRUE;
      }
      // Also reached by Enter, which the dialog manager turns into a press of the default button.
      if (LOWORD(wparam) == IDOK) {
        Finish(window, dialog);
        return TRUE;
      }
      // Escape and closing the window arrive here too, as the dialog manager turns both into this
      // command.
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW open) {
  t_last_error = 0;
  // A structure smaller than the one known here is refused before its other fields are read; a
  // larger one is accepted.
  if (open == nullptr || open->lStructSize < sizeof(OPENFILENAMEW)) {
    t_last_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FileDialog dialog;
  dialog.open = open;
  ReadTypes(open->lpstrFilter, &dialog);
  // Turns the 1-based index into a valid zero-based one: 0 becomes -1 and then 0, and 5 with three
  // types becomes 4 and then 2.
  dialog.type = std::clamp(static_cast<int>(open->nFilterIndex) - 1, 0, static_cast<int>(dialog.types.size()) - 1);
  dialog.folder = NormalFolder(open->lpstrInitialDir);
  const std::u16string title = open->lpstrTitle != nullptr ? open->lpstrTitle : (GetSystemDefaultLangID() == kLangKorean ? u"열기" : u"Open");
  // The templates below hold plain pointers into these strings, so they are kept in locals that
  // live until the dialog has closed.
  const std::string caption = platform::ToUtf8(title);
  const std::string ok = platform::ToUtf8(platform::StandardButtonWord(IDOK));
  const std::string cancel = platform::ToUtf8(platform::StandardButtonWord(IDCANCEL));
  static constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  // Positions and sizes are in dialog units: the list at y 14 begins at pixel 22. The type
  // chooser's 60 units are the height of its opened list; its closed box is made smaller on
  // creation.
  const platform::DialogItemTemplate items[] = {
      {.id = static_cast<WORD>(kFileDialogFolder), .class_name = platform::kStaticClass, .x = 2, .y = 2, .cx = 116,
       .cy = 10, .style = kChild | SS_LEFTNOWORDWRAP},
      {.id = static_cast<WORD>(kFileDialogList), .class_name = platform::kListViewClass, .x = 2, .y = 14, .cx = 116,
       .cy = 128, .style = kChild | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL |
                           LVS_SHOWSELALWAYS},
      {.id = static_cast<WORD>(kFileDialogType), .class_name = platform::kComboBoxClass, .x = 2, .y = 146,
       .cx = 116, .cy = 60, .style = kChild | WS_TABSTOP | CBS_DROPDOWNLIST},
      {.id = IDOK, .class_name = platform::kButtonClass, .text = ok.c_str(), .x = 20, .y = 164, .cx = 38, .cy = 14,
       .style = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {.id = IDCANCEL, .class_name = platform::kButtonClass, .text = cancel.c_str(), .x = 62, .y = 164, .cx = 38,
       .cy = 14, .style = kChild | WS_TABSTOP},
  };
  const platform::DialogTemplate frame{.caption = caption.c_str(), .font_face = "굴림", .font_points = 9, .cx = 120,
                                       .cy = 182, .style = WS_POPUP | WS_VISIBLE | WS_CAPTION, .items = items};
  const INT_PTR result = DialogBoxIndirectParamW(open->hInstance, &frame, open->hwndOwner, &FileDialogProc,
                                                 reinterpret_cast<LPARAM>(&dialog));
  // -1 comes from a dialog that could not be created and also from a quit message during the loop.
  // An error that is already set is kept.
  if (result == -1 && t_last_error == 0) t_last_error = CDERR_INITIALIZATION;
  // Cancel returns FALSE with the error still 0, which is how a caller tells it from a failure by
  // CommDlgExtendedError.
  return result == IDOK ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() { return t_last_error; }
