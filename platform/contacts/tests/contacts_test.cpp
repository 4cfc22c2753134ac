// The contacts store: adding and reading contacts, finding by number and by prefix,
// surviving a restart, and damaged databases that must fail cleanly.
#include "platform/contacts/pocket_outlook.h"

#include <sqlite3.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/temp_device_root.h"

namespace platform::contacts {
namespace {

// Exercises the contacts store against real database files below a temporary device root. Tests
// mostly seed contacts through Add, whose session is closed before the test logs on with its own
// application object, so what they read has come back from the file. Two tests go round the store
// and prepare the file by hand, with garbage bytes, a foreign table or an odd row, to pin down
// what Logon and the folder methods return then.
ContactItem Contact(std::u16string last, std::u16string first, std::u16string business,
                    std::u16string mobile, std::u16string home, std::u16string home2) {
  ContactItem item;
  item.last_name = std::move(last);
  item.first_name = std::move(first);
  item.business_telephone = std::move(business);
  item.mobile_telephone = std::move(mobile);
  item.home_telephone = std::move(home);
  item.home2_telephone = std::move(home2);
  return item;
}

// GoogleTest builds a new fixture for each test, so each has a TempDeviceRoot of its own and
// contacts do not carry over from one test to another.
class ContactsTest : public ::testing::Test {
 protected:
  // Adds contacts through a session of its own and returns their object ids.
  std::vector<LONG> Add(std::vector<ContactItem> items) {
    PocketOutlookApp app;
    EXPECT_TRUE(app.Logon(nullptr));
    std::unique_ptr<ContactsFolder> folder = app.GetDefaultFolder(olFolderContacts);
    std::vector<LONG> oids;
    for (ContactItem& item : items) {
      // Save writes the new object id into the item, which is where the returned list gets its
      // ids, in the order of the input.
      EXPECT_TRUE(folder->Save(&item));
      oids.push_back(item.oid);
    }
    return oids;
  }

  std::string DatabasePath() const { return root_.path() + "/" + kContactsFileName; }

  platform::testing::TempDeviceRoot root_;
};

TEST_F(ContactsTest, AddedContactsSurviveARestartInOrderWithEveryCodeUnit) {
  ContactItem korean = Contact(u"홍", u"길동", u"0212345678", u"01098765432", u"", u"");
  korean.email1_address = u"gil@example.com";
  // A high surrogate with no partner is not valid UTF-16, so a conversion to UTF-8 on the way to
  // the database could not keep it. Finding it again below shows that code units are stored as
  // they are.
  ContactItem odd = Contact(std::u16string(u"a\xD800z"), u"", u"", u"", u"123", u"456");
  const std::vector<LONG> oids = Add({korean, odd});
  ASSERT_EQ(oids.size(), 2u);
  EXPECT_GT(oids[0], 0);
  // Item numbering relies on ids that grow with each insert.
  EXPECT_GT(oids[1], oids[0]);

  PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  std::unique_ptr<ContactsFolder> folder = app.GetDefaultFolder(olFolderContacts);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Count(), 2);
  std::optional<ContactItem> first = folder->Item(1);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->oid, oids[0]);
  EXPECT_EQ(first->last_name, u"홍");
  EXPECT_EQ(first->first_name, u"길동");
  EXPECT_EQ(first->mobile_telephone, u"01098765432");
  EXPECT_EQ(first->email1_address, u"gil@example.com");
  EXPECT_EQ(folder->Item(2)->last_name, std::u16string(u"a\xD800z"));
  // Indexes start at 1, so with two contacts 0 and 3 are the nearest values outside the range.
  EXPECT_FALSE(folder->Item(0).has_value());
  EXPECT_FALSE(folder->Item(3).has_value());

  std::optional<ContactItem> by_oid = app.GetItemFromOid(oids[1]);
  ASSERT_TRUE(by_oid.has_value());
  EXPECT_EQ(by_oid->home2_telephone, u"456");
  EXPECT_FALSE(app.GetItemFromOid(oids[1] + 100).has_value());
  EXPECT_FALSE(app.GetItemFromOid(0).has_value());
}

TEST_F(ContactsTest, FindByNumberComparesTheFourNumbersInOrder) {
  // 111 is Kim's business number and also Lee's mobile number, so the search has to settle on one
  // contact. The last number holds SQL syntax and must be found as plain text.
  Add({Contact(u"Kim", u"A", u"111", u"222", u"333", u"444"),
       Contact(u"Lee", u"B", u"", u"111", u"555", u"abc"),
       Contact(u"Park", u"C", u"", u"", u"", u"\" OR 1=1 --")});
  PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  std::unique_ptr<ContactsFolder> folder = app.GetDefaultFolder(olFolderContacts);

  struct Row {
    std::u16string number;
    std::u16string last_name;  // empty: no match
    NumberKind kind;
  };
  // The last three rows must miss: 11 is only the beginning of 111, and the empty number must not
  // match the blank fields of Lee and Park.
  const Row rows[] = {
      {u"111", u"Kim", NumberKind::kBusiness},  // the first contact wins
      {u"222", u"Kim", NumberKind::kMobile},
      {u"333", u"Kim", NumberKind::kHome},
      {u"444", u"Kim", NumberKind::kHome2},
      {u"555", u"Lee", NumberKind::kHome},
      {u"ABC", u"Lee", NumberKind::kHome2},  // case-blind
      {u"\" OR 1=1 --", u"Park", NumberKind::kHome2},
      {u"\" OR \"\"=\"", u"", NumberKind::kNone},
      {u"11", u"", NumberKind::kNone},
      {u"", u"", NumberKind::kNone},
  };
  for (const Row& row : rows) {
    // Starting from kNone lets the check at the end of the loop show that a miss leaves kind
    // untouched.
    NumberKind kind = NumberKind::kNone;
    std::optional<ContactItem> found = folder->FindByNumber(row.number, &kind);
    if (row.last_name.empty()) {
      EXPECT_FALSE(found.has_value());
    } else {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->last_name, row.last_name);
    }
    EXPECT_EQ(kind, row.kind);
  }
}

TEST_F(ContactsTest, PrefixSearchListsContactsThenTheirNumbersInOrder) {
  Add({Contact(u"Kim", u"A", u"0101111", u"010", u"0102222", u"0209999"),
       Contact(u"Lee", u"B", u"", u"0103333", u"", u"")});
  PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  // The folder is a temporary that is gone after this statement; the matches hold copies and stay
  // usable. Only 0101111 fits the prefix 0101: 0102222 differs in its fourth digit, and 010 is
  // shorter than the prefix.
  std::vector<NumberMatch> matches =
      app.GetDefaultFolder(olFolderContacts)->SearchByNumberPrefix(u"0101");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].number, u"0101111");

  matches = app.GetDefaultFolder(olFolderContacts)->SearchByNumberPrefix(u"010");
  // Kim gives three matches, 0101111, 010 (equal to the prefix) and 0102222, while 0209999 fails;
  // Lee's 0103333 is the fourth.
  ASSERT_EQ(matches.size(), 4u);
  EXPECT_EQ(matches[0].kind, NumberKind::kBusiness);
  EXPECT_EQ(matches[1].kind, NumberKind::kMobile);
  EXPECT_EQ(matches[2].kind, NumberKind::kHome);
  EXPECT_EQ(matches[3].contact.last_name, u"Lee");
  EXPECT_EQ(matches[3].kind, NumberKind::kMobile);
  EXPECT_TRUE(app.GetDefaultFolder(olFolderContacts)->SearchByNumberPrefix(u"").empty());
}

TEST_F(ContactsTest, SaveReplacesDeleteRemovesAndLogoffEndsTheFolders) {
  const std::vector<LONG> oids = Add({Contact(u"Kim", u"A", u"1", u"", u"", u"")});
  PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  EXPECT_EQ(app.GetDefaultFolder(5), nullptr);
  std::unique_ptr<ContactsFolder> folder = app.GetDefaultFolder(olFolderContacts);
  ContactItem item = *app.GetItemFromOid(oids[0]);
  item.mobile_telephone = u"2";
  EXPECT_TRUE(folder->Save(&item));
  EXPECT_EQ(item.oid, oids[0]);
  EXPECT_EQ(app.GetItemFromOid(oids[0])->mobile_telephone, u"2");
  ContactItem ghost = item;
  // An id that was never given out makes the UPDATE match no row, and Save reports that as false
  // instead of adding a contact.
  ghost.oid = oids[0] + 50;
  EXPECT_FALSE(folder->Save(&ghost));

  // A second session (another program) sees the change at once.
  PocketOutlookApp other;
  ASSERT_TRUE(other.Logon(nullptr));
  EXPECT_EQ(other.GetItemFromOid(oids[0])->mobile_telephone, u"2");

  EXPECT_TRUE(folder->Delete(oids[0]));
  // The row is already gone, so the second DELETE completes but changes nothing.
  EXPECT_FALSE(folder->Delete(oids[0]));
  EXPECT_EQ(other.GetDefaultFolder(olFolderContacts)->Count(), 0);

  app.Logoff();
  EXPECT_FALSE(app.LoggedOn());
  // AddItem only builds an empty value and needs no session, so it works after Logoff; storing the
  // item is what fails.
  ContactItem late = folder->AddItem();
  EXPECT_FALSE(folder->Save(&late));
  EXPECT_EQ(folder->Count(), 0);
  EXPECT_FALSE(app.GetItemFromOid(1).has_value());
  // A new log-on does not revive folders of the old one.
  ASSERT_TRUE(app.Logon(nullptr));
  // The application has an open database again here, so only the session number held by the folder
  // makes this fail.
  EXPECT_FALSE(folder->Save(&late));
  app.Logoff();
  // The second call finds no open database and returns at once.
  app.Logoff();
}

TEST_F(ContactsTest, DamagedDatabasesFailCleanly) {
  {
    // The inner scope closes the stream, so the bytes are in the file before Logon reads it.
    std::ofstream garbage(DatabasePath(), std::ios::binary);
    // A non-empty SQLite file begins with a fixed header text, which these bytes lack, so SQLite
    // rejects the file and Logon returns false.
    garbage << std::string(4096, '\x5A');
  }
  PocketOutlookApp app;
  EXPECT_FALSE(app.Logon(nullptr));
  EXPECT_EQ(app.GetDefaultFolder(olFolderContacts), nullptr);
  EXPECT_FALSE(app.GetItemFromOid(1).has_value());
}

TEST_F(ContactsTest, ForeignTablesAndOddRowsAreReadWithoutHarm) {
  // A table of another shape: reads find nothing and writes fail, nothing crashes.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE contacts(x);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    PocketOutlookApp app;
    // Logon succeeds because CREATE TABLE IF NOT EXISTS looks only at the table's name. The
    // mismatch shows later, when statements naming the missing columns cannot be prepared.
    ASSERT_TRUE(app.Logon(nullptr));
    std::unique_ptr<ContactsFolder> folder = app.GetDefaultFolder(olFolderContacts);
    EXPECT_EQ(folder->Count(), 0);
    EXPECT_TRUE(folder->Items().empty());
    ContactItem item = folder->AddItem();
    EXPECT_FALSE(folder->Save(&item));
  }
  // With the foreign file removed, the Logon inside Add creates a new one with the proper table.
  std::remove(DatabasePath().c_str());
  Add({Contact(u"Kim", u"A", u"1", u"", u"", u"")});
  // A row written by someone else with texts of odd length and other types.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
    // The columns have BLOB affinity, so SQLite keeps 12345 as an integer and 'abc' as text
    // instead of converting them.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO contacts(folder, first_name, last_name, business, mobile,"
                           " home, home2, email1) VALUES(10, x'41', x'4100420043', 12345, 'abc',"
                           " x'', x'', x'');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  PocketOutlookApp app;
  ASSERT_TRUE(app.Logon(nullptr));
  // Kim was added first and has the lower id, so the foreign row is item 2.
  std::optional<ContactItem> odd = app.GetDefaultFolder(olFolderContacts)->Item(2);
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->first_name, u"");
  // The five bytes 41 00 42 00 43 make the units 0x0041 and 0x0042, and the last byte is dropped.
  // The single byte of first_name leaves no unit at all.
  EXPECT_EQ(odd->last_name, u"AB");
}

}  // namespace
}  // namespace platform::contacts
