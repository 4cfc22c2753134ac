// The Contacts command: the boxes for an empty selection and a Softphone that is not
// running, in the device's language, and the message that reaches Softphone's
// window, in this process and from a Contacts application in another process.
#include "shell/pemblor/pemblor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/shell/locale.h"
#include "platform/shell/process.h"
#include "platform/testing/elf_exports.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"

namespace {

using platform::contacts::ContactItem;

// Drives the command in two ways: through a function pointer taken from the module loaded here,
// and through contacts_host, a separate process that leaves its outcome in a report file. A plain
// window with Softphone's title plays the receiver, so a posted notification lands in the queue of
// the test's own thread and is read there. Contacts travel as object ids cast to handles, which
// are numbers and must not be followed as pointers. A test that expects a post has to open the
// window first, because the command looks for it once per call.
HANDLE ItemHandle(LONG oid) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(oid)); }

class PemblorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibrary(u"Pemblor.dll");
    ASSERT_NE(module_, nullptr);
    command_ = reinterpret_cast<CePimCommandFunction>(GetProcAddress(module_, "CePimCommand"));
    ASSERT_NE(command_, nullptr);
    owner_ = CreateWindowW(u"STATIC", u"Contacts", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
    // The same string yields the same number in each module and process that registers it, which
    // is how the test recognises the command's message. Zero means that registration failed.
    notification_ = RegisterWindowMessageW(kContactsNotificationMessage);
    ASSERT_NE(notification_, 0u);
  }
  void TearDown() override {
    // Not every test opens this window, and the box test may already have destroyed it and reset
    // the handle.
    if (softphone_ != nullptr) DestroyWindow(softphone_);
    DestroyWindow(owner_);
    // Comes last, since command_ points into the module and is unusable from here on.
    FreeLibrary(module_);
  }

  // Overwrites softphone_, so call it only while that is null. A failed ASSERT leaves just this
  // helper; the calling test carries on.
  void OpenSoftphoneWindow() {
    softphone_ = CreateWindowW(u"STATIC", kSoftphoneWindowTitle, WS_OVERLAPPED, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(softphone_, nullptr);
  }

  // Waits (real time, for a message from another process) for the notification.
  bool TakeNotification(MSG* message, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      // Empties the queue before the deadline is looked at, so even a timeout of 0 checks once.
      // Other messages are dispatched to their windows, and on failure the caller's MSG may hold
      // one of them.
      while (PeekMessageW(message, nullptr, 0, 0, PM_REMOVE)) {
        if (message->message == notification_) return true;
        DispatchMessageW(message);
      }
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::vector<LONG> AddContacts(const std::vector<std::u16string>& last_names) {
    platform::contacts::PocketOutlookApp app;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    std::vector<LONG> oids;
    for (const std::u16string& last : last_names) {
      ContactItem item = folder->AddItem();
      item.last_name = last;
      item.first_name = u"Minsu";
      item.business_telephone = u"0212345678";
      item.mobile_telephone = u"01012345678";
      EXPECT_TRUE(folder->Save(&item));
      // Read only after Save has had the item by address. The ids keep the order of the names, so
      // oids[0] belongs to the first.
      oids.push_back(item.oid);
    }
    return oids;
  }

  // Runs the Contacts application in another process; its report, or empty when it
  // failed (the exit code is reported through the test).
  std::string RunContactsHost(const std::u16string& arguments) {
    // Kept in a local string because CreateProcessW takes a writable command line. The device path
    // \report.txt is the file report.txt in the test's root folder, which is read back below.
    std::u16string line = u"--report \\report.txt " + arguments;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(u"\\Windows\\contacts_host.exe", line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, nullptr, &info)) {
      ADD_FAILURE() << "contacts_host did not start: " << GetLastError();
      return {};
    }
    // The report is complete once the process has ended. This thread handles no messages while it
    // waits, which works because a posted message does not wait for its receiver.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    // A starting value other than 0 makes a failed exit code query fail the check below.
    DWORD code = 99;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u);
    std::ifstream in(root_.path() + "/report.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Constructed before SetUp runs and destroyed after TearDown, so the device root exists for as
  // long as the module and the windows do.
  platform::testing::TempDeviceRoot root_;
  HMODULE module_ = nullptr;
  CePimCommandFunction command_ = nullptr;
  HWND owner_ = nullptr;
  HWND softphone_ = nullptr;
  UINT notification_ = 0;
};

TEST_F(PemblorTest, BoxesSpeakTheDeviceLanguage) {
  struct Row {
    LANGID language;
    bool softphone_running;
    UINT count;
    bool with_items;
    const char16_t* text;
  };
  // The rows for an empty selection run with the window open, which shows that the selection is
  // checked before Softphone is looked for. 0x0411 is Japanese: a language other than Korean gets
  // the English text.
  const Row rows[] = {
      {kLangKorean, true, 0, true, u"선택된 아이템이 없습니다."},
      {kLangEnglishUs, true, 0, true, u"Please Select Item."},
      {0x0411, true, 0, true, u"Please Select Item."},
      // A count without an item array is an empty selection, never read through.
      {kLangEnglishUs, true, 2, false, u"Please Select Item."},
      {kLangKorean, false, 3, true, u"현재 Corvane Softphone이 실행 중이지 않습니다."},
      {kLangEnglishUs, false, 1, true, u"Corvane Softphone is not running"},
  };
  HANDLE items[] = {ItemHandle(7), ItemHandle(8), ItemHandle(9)};
  for (const Row& row : rows) {
    ASSERT_TRUE(platform::SetDeviceLanguage(row.language));
    if (row.softphone_running && softphone_ == nullptr) OpenSoftphoneWindow();
    if (!row.softphone_running && softphone_ != nullptr) {
      DestroyWindow(softphone_);
      // Reset so that neither a later row nor TearDown destroys the window a second time.
      softphone_ = nullptr;
    }
    platform::MessageBoxScript boxes;
    // IDCANCEL is not what a box with only an OK button returns by itself, so getting it back
    // proves that the command passes the box's result on.
    boxes.PushAnswer(IDCANCEL);
    EXPECT_EQ(command_(owner_, 0, row.count, row.with_items ? items : nullptr, nullptr), IDCANCEL);
    const std::vector<platform::MessageBoxRecord> asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, row.text);
    EXPECT_EQ(asked[0].caption, u"QX Softphone");
    // MB_ICONEXCLAMATION, with the plain OK button adding no bits.
    EXPECT_EQ(asked[0].flags, 0x30u);
    EXPECT_EQ(asked[0].owner, owner_);
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, notification_, notification_, PM_REMOVE));
  }
}

TEST_F(PemblorTest, ChosenContactsArePostedToSoftphoneAsCountAndFirstId) {
  OpenSoftphoneWindow();
  platform::MessageBoxScript boxes;
  HANDLE items[] = {ItemHandle(41), ItemHandle(42), ItemHandle(43)};
  EXPECT_NE(command_(owner_, 0, 3, items, nullptr), 0);
  EXPECT_TRUE(boxes.Asked().empty());
  MSG message;
  // No waiting is needed: the command posted from this same thread, so the message is queued by
  // the time it returns.
  ASSERT_TRUE(PeekMessageW(&message, softphone_, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, notification_);
  EXPECT_EQ(message.wParam, 3u);
  // Only the first handle travels; 42 and 43 show up solely in the count of 3.
  EXPECT_EQ(message.lParam, 41);
  // The ordinal names the same export.
  EXPECT_EQ(reinterpret_cast<CePimCommandFunction>(
                GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1)))),
            command_);
}

TEST_F(PemblorTest, ExportsExactlyItsOwnList) {
  const std::optional<std::vector<std::string>> exports =
      platform::testing::DynamicExports(platform::ProgramFolder() + "/Pemblor.so");
  ASSERT_TRUE(exports.has_value());
  EXPECT_EQ(*exports,
            (std::vector<std::string>{"CePimCommand", "DllMain", "platform_ordinal_table"}));
}

TEST_F(PemblorTest, ContactChosenInTheContactsApplicationReachesSoftphone) {
  // One contact more than is chosen below, so a count of 3 can only be the selection and not the
  // size of the folder.
  const std::vector<LONG> oids = AddContacts({u"Kim", u"Lee", u"Park", u"Choi"});
  OpenSoftphoneWindow();
  const std::string report = RunContactsHost(u"--choose 3");
  EXPECT_EQ(report, "result 1\n");

  MSG message;
  ASSERT_TRUE(TakeNotification(&message, 10000));
  EXPECT_EQ(message.hwnd, softphone_);
  EXPECT_EQ(message.wParam, 3u);
  // Stops here on a mismatch, since the lookup below relies on this id.
  ASSERT_EQ(message.lParam, oids[0]);
  // Softphone reads the rest of the contact itself.
  platform::contacts::PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  std::optional<ContactItem> contact = app.GetItemFromOid(static_cast<LONG>(message.lParam));
  ASSERT_TRUE(contact.has_value());
  EXPECT_EQ(contact->last_name, u"Kim");
  EXPECT_EQ(contact->mobile_telephone, u"01012345678");
}

TEST_F(PemblorTest, ContactsApplicationWithoutSoftphoneShowsTheBoxAndPostsNothing) {
  AddContacts({u"Kim"});
  EXPECT_EQ(RunContactsHost(u"--choose 1"),
            "box 30\tQX Softphone\t현재 Corvane Softphone이 실행 중이지 않습니다.\nresult 1\n");
  // The first run got the Korean box with no language set, so Korean is the default in this root.
  // The change made here has to reach the next process as well.
  ASSERT_TRUE(platform::SetDeviceLanguage(kLangEnglishUs));
  // The report holds the second run alone, so each run replaces the file. The result 1 is the
  // box's IDOK here, whereas with Softphone present it is the result of the post.
  EXPECT_EQ(RunContactsHost(u"--choose 0"),
            "box 30\tQX Softphone\tPlease Select Item.\nresult 1\n");
}

}  // namespace
