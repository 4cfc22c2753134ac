// The keyset window's contact lookups against contacts stored on disk: the name and
// kind of a number, the search by four digits, the handed-over contact, and a store
// that cannot be opened.
#include "softphone/screens/contact_lookup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/base/codepage.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/testing/temp_device_root.h"

namespace contact_screens {
namespace {

using platform::contacts::ContactItem;

// Add writes through its own PocketOutlookApp and the lookups are given no store object, so a
// contact gets from one to the other only through the device root.
class ContactLookupTest : public ::testing::Test {
 protected:
  // All six arguments are plain strings, so a swapped pair compiles. The phones go in the order
  // office, mobile, home, other, and `other` is stored as home2_telephone.
  LONG Add(std::u16string last, std::u16string first, std::u16string office, std::u16string mobile,
           std::u16string home, std::u16string other) {
    platform::contacts::PocketOutlookApp app;
    EXPECT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    ContactItem item = folder->AddItem();
    item.last_name = std::move(last);
    item.first_name = std::move(first);
    item.business_telephone = std::move(office);
    item.mobile_telephone = std::move(mobile);
    item.home_telephone = std::move(home);
    item.home2_telephone = std::move(other);
    EXPECT_TRUE(folder->Save(&item));
    return item.oid;
  }

  platform::testing::TempDeviceRoot root_;
};

TEST_F(ContactLookupTest, FindByNumberGivesTheNameAndKindOfTheNumber) {
  // 0212345678 is the office number of the first contact and the mobile number of the second; the
  // lookup must answer with the first. The second contact's PBX9 is searched for as pbx9, so
  // letter case must not matter.
  Add(u"홍", u"길동", u"0212345678", u"01011112222", u"0313334444", u"0705556666");
  Add(u"Lee", u"Ann", u"", u"0212345678", u"", u"PBX9");
  struct Row {
    const char* number;
    int kind;
    std::u16string name;  // empty: the name is left as it was
  };
  const Row rows[] = {
      {"0212345678", kKindOffice, u"홍 길동"},
      {"01011112222", kKindMobile, u"홍 길동"},
      {"0313334444", kKindHome, u"홍 길동"},
      {"0705556666", kKindOther, u"홍 길동"},
      {"pbx9", kKindOther, u"Lee Ann"},
      {"0999", kKindNone, u""},
      {nullptr, kKindNone, u""},
  };
  for (const Row& row : rows) {
    char name[64];
    // A buffer full of x shows whether the lookup wrote to it. An unknown or null number must
    // leave the name alone.
    std::memset(name, 'x', sizeof(name));
    int kind = -1;
    // The return value is 1 even for a number nobody has: it says that the contacts could be read,
    // while `kind` says whether one matched.
    EXPECT_EQ(FindContactByNumber(row.number, name, sizeof(name), &kind), 1);
    EXPECT_EQ(kind, row.kind);
    if (row.name.empty()) {
      EXPECT_EQ(name[0], 'x');
    } else {
      EXPECT_EQ(platform::AnsiToWide(name), row.name);
      // The name takes 7 bytes of the 64, so a zero in the last byte means that the rest of the
      // field was filled as well.
      EXPECT_EQ(name[sizeof(name) - 1], '\0');
    }
  }
}

TEST_F(ContactLookupTest, OneOpenedBookAnswersEveryNumberOfAFill) {
  Add(u"Kim", u"Ann", u"0212345678", u"", u"", u"");
  Add(u"Park", u"Bo", u"", u"01011112222", u"", u"");
  ContactNumberBook book;
  ASSERT_TRUE(book.IsOpen());
  struct Row {
    const char* number;
    int kind;
    const char* name;
  };
  // The first number is asked again at the end, after a miss, to show that one open book keeps
  // answering.
  const Row rows[] = {{"0212345678", kKindOffice, "Kim Ann"},
                      {"01011112222", kKindMobile, "Park Bo"},
                      {"0999", kKindNone, ""},
                      {"0212345678", kKindOffice, "Kim Ann"}};
  for (const Row& row : rows) {
    char name[64] = {};
    int kind = -1;
    EXPECT_EQ(book.Find(row.number, name, sizeof(name), &kind), 1) << row.number;
    EXPECT_EQ(kind, row.kind) << row.number;
    EXPECT_STREQ(name, row.name) << row.number;
  }
}

TEST_F(ContactLookupTest, NamesAreCutAtAWholeCharacter) {
  Add(u"홍", u"길동", u"1", u"", u"", u"");
  struct Row {
    int size;
    std::u16string name;
  };
  // "홍 길동" in CP949 is 2 + 1 + 2 + 2 bytes.
  const Row rows[] = {{8, u"홍 길동"}, {7, u"홍 길"}, {4, u"홍 "}, {3, u"홍"}, {2, u""}, {1, u""}};
  for (const Row& row : rows) {
    char name[16];
    std::memset(name, 'x', sizeof(name));
    int kind = -1;
    EXPECT_EQ(FindContactByNumber("1", name, row.size, &kind), 1);
    EXPECT_EQ(platform::AnsiToWide(name), row.name) << row.size;
    EXPECT_EQ(name[row.size], 'x') << "wrote past the field of " << row.size;
  }
  int kind = -1;
  // Without a name buffer the lookup still tells the kind.
  EXPECT_EQ(FindContactByNumber("1", nullptr, 0, &kind), 1);
  EXPECT_EQ(kind, kKindOffice);
}

TEST_F(ContactLookupTest, PrefixSearchListsEveryMatchingNumber) {
  // Three of this contact's numbers begin with 0101 and its home number does not, so it gives
  // three entries, in the order office, mobile, other.
  Add(u"홍", u"길동", u"01012340000", u"0101234", u"0212345678", u"01012349999");
  Add(u"Lee", u"Ann", u"", u"", u"0101", u"");
  std::vector<ContactSearchEntry> entries;
  ASSERT_TRUE(SearchContactsByPrefix("0101", &entries));
  ASSERT_EQ(entries.size(), 4u);
  // Here last and first name are joined without the blank that FindContactByNumber puts between
  // them.
  EXPECT_EQ(entries[0].text, u"홍길동 [Office]");
  EXPECT_EQ(entries[0].number, u"01012340000");
  EXPECT_EQ(entries[1].text, u"홍길동 [MOBILE]");
  EXPECT_EQ(entries[2].text, u"홍길동 [ETC]");
  EXPECT_EQ(entries[3].text, u"LeeAnn [HOME]");
  EXPECT_EQ(entries[3].number, u"0101");
  std::vector<ContactSearchEntry> none;
  // Finding nothing is still a success; false is kept for a store that cannot be opened.
  EXPECT_TRUE(SearchContactsByPrefix("9999", &none));
  EXPECT_TRUE(none.empty());
}

TEST_F(ContactLookupTest, HandedOverContactBecomesTheRecordOfFiveTexts) {
  const LONG oid = Add(u"홍", u"길동", u"02", u"010", u"031", u"070");
  ContactRecord record;
  ASSERT_TRUE(ReadContactRecord(oid, &record));
  EXPECT_EQ(record.name, u"홍 길동");
  EXPECT_EQ(record.office, u"02");
  EXPECT_EQ(record.mobile, u"010");
  EXPECT_EQ(record.home, u"031");
  EXPECT_EQ(record.other, u"070");
  // An id the store does not hold (a contact deleted meanwhile) gives nothing.
  ContactRecord untouched{u"keep", u"", u"", u"", u""};
  // The store holds a single contact, so the next id belongs to none.
  EXPECT_FALSE(ReadContactRecord(oid + 1, &untouched));
  EXPECT_EQ(untouched.name, u"keep");
}

TEST_F(ContactLookupTest, ContactsApplicationStartsByItsHandsetPathOrTellsWhyNot) {
  DWORD error = 12345;
  // The Contacts application's stand-in beside the test program.
  EXPECT_TRUE(StartContactsApplication(u"\\Windows\\contacts_host.exe", u"contacts", &error));
  // The error is written only on failure, so a successful start leaves the old value.
  EXPECT_EQ(error, 12345u);
  EXPECT_FALSE(StartContactsApplication(u"\\Windows\\poutlook.exe", u"contacts", &error));
  // 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(error, 2u);
  std::filesystem::create_directories(root_.path() + "/Windows");
  // A file there that is no program the device may run.
  std::FILE* file = std::fopen((root_.path() + "/Windows/addrbook").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_FALSE(StartContactsApplication(u"\\Windows\\addrbook.exe", u"", &error));
  EXPECT_EQ(error, 5u);
}

TEST_F(ContactLookupTest, AStoreThatCannotBeOpenedLeavesEverythingUntouched) {
  // A directory under the store's file name makes opening fail.
  std::filesystem::create_directories(root_.path() + "/" + platform::contacts::kContactsFileName);
  char name[8] = "before";
  int kind = 9;
  // 0 here, against 1 for a number not found, lets a caller tell an unreadable store from an
  // unknown caller.
  EXPECT_EQ(FindContactByNumber("1", name, sizeof(name), &kind), 0);
  EXPECT_EQ(kind, 9);
  EXPECT_STREQ(name, "before");
  std::vector<ContactSearchEntry> entries;
  EXPECT_FALSE(SearchContactsByPrefix("0101", &entries));
  ContactRecord record;
  EXPECT_FALSE(ReadContactRecord(1, &record));
}

}  // namespace
}  // namespace contact_screens
