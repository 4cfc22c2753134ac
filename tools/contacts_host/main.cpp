// contacts_host: the Contacts application as the Contacts command sees it.
//
//   contacts_host --report <handset path> [--choose <n> | --null-items <n>]
//
// --choose n passes the object ids of the first n contacts of the default contacts
// folder (n may be 0); --null-items n passes the count n without an item array.
// The host loads "Pemblor.dll" by name, takes CePimCommand by name and checks that
// ordinal 1 is the same export, calls it with a window of its own as owner, and
// writes to the report (UTF-8, one line each):
//   box <flags in hex>\t<caption>\t<text>   for every message box (answered with
//                                           its default button, never shown)
//   result <value>                          what the command returned
// Exit codes: 0 the command ran, 1 bad arguments, 2 no module, 3 no export or a
// wrong ordinal, 4 the contacts cannot be read, 5 the report cannot be written.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/base/utf.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "shell/pemblor/pemblor.h"

namespace {

struct Options {
  std::u16string report;
  bool null_items = false;
  long count = -1;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--report") {
      options->report = platform::FromUtf8(value);
    } else if (name == "--choose" || name == "--null-items") {
      char* end = nullptr;
      const long count = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || count < 0 || count > 1000) return false;
      options->count = count;
      options->null_items = name == "--null-items";
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->report.empty() && options->count >= 0;
}

// The object ids of the first `count` contacts; false when fewer exist.
bool ChooseContacts(long count, std::vector<HANDLE>* items) {
  platform::contacts::PocketOutlookApp app;
  if (!app.Logon(nullptr)) return false;
  std::unique_ptr<platform::contacts::ContactsFolder> folder =
      app.GetDefaultFolder(platform::contacts::olFolderContacts);
  if (folder == nullptr) return false;
  for (long i = 1; i <= count; ++i) {
    std::optional<platform::contacts::ContactItem> item = folder->Item(static_cast<int>(i));
    if (!item) return false;
    items->push_back(reinterpret_cast<HANDLE>(static_cast<intptr_t>(item->oid)));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: contacts_host --report <handset path> "
                 "[--choose <n> | --null-items <n>]\n");
    return 1;
  }
  std::vector<HANDLE> items;
  if (!options.null_items && !ChooseContacts(options.count, &items)) return 4;

  HMODULE module = LoadLibrary(u"Pemblor.dll");
  if (module == nullptr) return 2;
  auto command = reinterpret_cast<CePimCommandFunction>(GetProcAddress(module, "CePimCommand"));
  auto by_ordinal = reinterpret_cast<CePimCommandFunction>(
      GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))));
  if (command == nullptr || command != by_ordinal) return 3;

  HWND owner = CreateWindowW(u"STATIC", u"Contacts", WS_OVERLAPPED, 0, 0, 240, 320, nullptr,
                             nullptr, nullptr, nullptr);
  platform::MessageBoxScript boxes;
  const HRESULT result =
      command(owner, 0, static_cast<UINT>(options.count),
              options.null_items || items.empty() ? nullptr : items.data(), nullptr);

  FILE* report = _wfopen(options.report.c_str(), u"wb");
  if (report == nullptr) return 5;
  for (const platform::MessageBoxRecord& box : boxes.Asked()) {
    std::fprintf(report, "box %x\t%s\t%s\n", box.flags, platform::ToUtf8(box.caption).c_str(),
                 platform::ToUtf8(box.text).c_str());
  }
  std::fprintf(report, "result %ld\n", static_cast<long>(result));
  std::fclose(report);
  if (owner != nullptr) DestroyWindow(owner);
  FreeLibrary(module);
  return 0;
}
