// Registry functions against a real database in a temporary device root: size
// rules, names without case, value types, keys, enumeration and persistence.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Drives the registry calls in-process against a database file under a temporary device root,
// checking result codes, sizes, types and bytes. The fixture keeps one open key, Software\Test
// under HKEY_CURRENT_USER, in key_, and the tests write through it or through keys they open
// themselves. Closing the registry or switching the device root makes key_ stale, so a test that
// does either has to reopen it before using it again. Sizes and character counts are in/out
// arguments, which is why they are set again before a repeated call.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops a database left open by earlier code in the process. root_ is a member and already
    // exists here, so the create below works under the new root.
    platform::CloseRegistry();
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The result is ignored because a test that stopped early may leave key_ stale.
    RegCloseKey(key_);
    // Has to happen before root_ is destroyed, which follows TearDown, so that the database is no
    // longer open when its directory goes away.
    platform::CloseRegistry();
  }

  // An empty vector stores a value of zero length, and a null name addresses the key's default
  // value. The status is returned rather than checked here so that each test can assert on it at
  // its own line.
  LONG SetBytes(const char16_t* name, DWORD type, const std::vector<BYTE>& bytes) {
    return RegSetValueEx(key_, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  }

  platform::testing::TempDeviceRoot root_;
  HKEY key_ = nullptr;
};

// Stores six bytes and queries them with different buffers and sizes. A query without a buffer
// succeeds and only reports 6, while a buffer that is too small fails, still reports 6 and
// receives no partial data.
TEST_F(RegistryTest, QuerySizeRules) {
  const std::vector<BYTE> stored = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(SetBytes(u"Blob", REG_BINARY, stored), ERROR_SUCCESS);

  struct Case {
    const char* what;
    bool with_buffer;
    DWORD size_in;
    LONG result;
    DWORD size_out;
    std::vector<BYTE> buffer_after;  // buffer starts as eight 0xEE bytes
  };
  const std::vector<BYTE> untouched(8, 0xEE);
  const Case cases[] = {
      {"no buffer gives the size", false, 0, ERROR_SUCCESS, 6, untouched},
      {"no buffer ignores the size passed", false, 2, ERROR_SUCCESS, 6, untouched},
      {"too small fails and reports the size", true, 5, ERROR_MORE_DATA, 6, untouched},
      {"zero size fails and reports the size", true, 0, ERROR_MORE_DATA, 6, untouched},
      {"exact size", true, 6, ERROR_SUCCESS, 6, {1, 2, 3, 4, 5, 6, 0xEE, 0xEE}},
      {"larger leaves the rest untouched",
       true,
       8,
       ERROR_SUCCESS,
       6,
       {1, 2, 3, 4, 5, 6, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each row, so bytes copied by one case cannot hide a missing copy in the
    // next.
    std::vector<BYTE> buffer = untouched;
    DWORD size = c.size_in;
    // 99 is a marker: the check for REG_BINARY below then proves that the type is filled in even
    // when the call returns ERROR_MORE_DATA.
    DWORD type = 99;
    EXPECT_EQ(RegQueryValueEx(key_, u"Blob", nullptr, &type,
                              c.with_buffer ? buffer.data() : nullptr, &size),
              c.result);
    EXPECT_EQ(size, c.size_out);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(buffer, c.buffer_after);
  }

  BYTE buffer[8];
  // A buffer without a size gives the call no way to know how much room there is, so it is
  // refused.
  EXPECT_EQ(RegQueryValueEx(key_, u"Blob", nullptr, nullptr, buffer, nullptr),
            ERROR_INVALID_PARAMETER);
  DWORD size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueEx(key_, u"Missing", nullptr, nullptr, buffer, &size),
            ERROR_FILE_NOT_FOUND);
  // For a missing value the size stays as passed in, so a caller must look at the result before
  // trusting it.
  EXPECT_EQ(size, sizeof(buffer));
}

// Writes 7 and then 9 under two spellings of one name. The second write replaces the data but not
// the stored spelling, and a third spelling reads back 9.
TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  DWORD mode = 7;
  ASSERT_EQ(RegSetValueEx(key_, u"3D Sound Mode", 0, REG_DWORD, reinterpret_cast<BYTE*>(&mode),
                          sizeof(mode)),
            ERROR_SUCCESS);
  mode = 9;
  ASSERT_EQ(RegSetValueEx(key_, u"3D SOUND Mode", 0, REG_DWORD, reinterpret_cast<BYTE*>(&mode),
                          sizeof(mode)),
            ERROR_SUCCESS);
  DWORD read = 0;
  DWORD size = sizeof(read);
  ASSERT_EQ(RegQueryValueEx(key_, u"3d sound mode", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, 9u);

  // One value, named as it was first written.
  WCHAR name[64];
  // On input this is the capacity with room for the terminator; on success it becomes the length
  // without it, here 13.
  DWORD chars = 64;
  ASSERT_EQ(RegEnumValue(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"3D Sound Mode");
  chars = 64;
  // Index 1 being past the end shows that the second spelling did not add a second value.
  EXPECT_EQ(RegEnumValue(key_, 1, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);

  // Keys: case folds for ASCII; Korean names are kept and found as given.
  HKEY upper = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\test", 0, 0, &upper), ERROR_SUCCESS);
  RegCloseKey(upper);
  HKEY korean = nullptr;
  ASSERT_EQ(RegCreateKeyEx(key_, u"전화\\설정", 0, nullptr, 0, 0, nullptr, &korean, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(korean);
  ASSERT_EQ(RegOpenKeyEx(key_, u"전화\\설정", 0, 0, &korean), ERROR_SUCCESS);
  RegCloseKey(korean);
  // The extra space makes this a different name: only case is folded, spaces count.
  EXPECT_EQ(RegOpenKeyEx(key_, u"전화\\설 정", 0, 0, &korean), ERROR_FILE_NOT_FOUND);
  chars = 64;
  // Creating the two-level path also created its first part, and enumeration lists that direct
  // subkey by its own name, not by the whole path.
  ASSERT_EQ(RegEnumKeyEx(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"전화");
}

// Writes one value of each shape, closes the database and reads all of them back through a newly
// opened key, so the results cannot come from state held in memory.
TEST_F(RegistryTest, TextBinaryAndDwordValuesRoundTrip) {
  const char16_t text[] = u"Halden 전화";
  const DWORD text_bytes = sizeof(text);  // terminator included
  ASSERT_EQ(
      RegSetValueEx(key_, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), text_bytes),
      ERROR_SUCCESS);
  DWORD number = 0xDEADBEEF;
  ASSERT_EQ(RegSetValueEx(key_, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof(number)),
            ERROR_SUCCESS);
  std::vector<BYTE> blob(1216);
  // The cast keeps the low byte, so i = 37 gives 259 - 256 = 3. As 7 is odd, all 256 byte values
  // occur, zero included, which would expose any handling of the data as text.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 7);
  ASSERT_EQ(SetBytes(u"LocalOption", REG_BINARY, blob), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(u"Empty", REG_BINARY, {}), ERROR_SUCCESS);
  // A null name writes the default value; the four bytes are the UTF-16 letter d and its
  // terminator, low byte first.
  ASSERT_EQ(SetBytes(nullptr, REG_SZ, {'d', 0, 0, 0}), ERROR_SUCCESS);

  platform::CloseRegistry();  // everything below comes from the file
  // Handles do not survive CloseRegistry, even though the key itself is still in the file.
  EXPECT_EQ(RegQueryValueEx(key_, u"Text", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);  // a stale handle still closes
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, 0, &key_), ERROR_SUCCESS);

  WCHAR read_text[32];
  DWORD size = sizeof(read_text);
  DWORD type = 0;
  ASSERT_EQ(
      RegQueryValueEx(key_, u"Text", nullptr, &type, reinterpret_cast<BYTE*>(read_text), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, text_bytes);
  EXPECT_EQ(std::u16string(read_text), text);

  DWORD read_number = 0;
  size = sizeof(read_number);
  ASSERT_EQ(RegQueryValueEx(key_, u"Number", nullptr, &type, reinterpret_cast<BYTE*>(&read_number),
                            &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read_number, 0xDEADBEEFu);

  // Larger than the 1216 stored bytes on purpose; the vector is cut to the reported size before
  // the comparison.
  std::vector<BYTE> read_blob(2000, 0);
  size = static_cast<DWORD>(read_blob.size());
  ASSERT_EQ(RegQueryValueEx(key_, u"localoption", nullptr, &type, read_blob.data(), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 1216u);
  read_blob.resize(size);
  EXPECT_EQ(read_blob, blob);

  size = 4;
  BYTE byte = 0x55;
  // An empty value is found and is not an error: the size drops from 4 to 0 and the marker byte
  // 0x55 stays as it was.
  ASSERT_EQ(RegQueryValueEx(key_, u"Empty", nullptr, &type, &byte, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(byte, 0x55);

  // The default value answers to a null and to an empty name.
  size = sizeof(read_text);
  ASSERT_EQ(RegQueryValueEx(key_, u"", nullptr, &type, reinterpret_cast<BYTE*>(read_text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(read_text[0], u'd');
}

// Writing the value a key holds commits nothing, so it costs no durable write:
// the journal does not grow. Any change of bytes, length or type is written.
TEST_F(RegistryTest, WritingTheStoredValueAgainWritesNothing) {
  // The journal's growth is the measure of a write, so its size is taken just before and just
  // after each call.
  const std::string journal = root_.path() + "/registry.db-wal";
  auto journal_size = [&] { return std::filesystem::file_size(journal); };
  // Seeds the value that the first row repeats.
  ASSERT_EQ(SetBytes(u"Status", REG_DWORD, {0, 0, 0, 0}), ERROR_SUCCESS);
  struct Row {
    DWORD type;
    std::vector<BYTE> bytes;
    bool written;
  };
  // The order matters, since each row is compared with what the row before it left. Row four
  // changes only the type, row five only adds a byte, row six empties the value and row seven
  // repeats the empty one.
  const Row rows[] = {
      {REG_DWORD, {0, 0, 0, 0}, false},    {REG_DWORD, {1, 0, 0, 0}, true},
      {REG_DWORD, {1, 0, 0, 0}, false},    {REG_BINARY, {1, 0, 0, 0}, true},
      {REG_BINARY, {1, 0, 0, 0, 0}, true}, {REG_BINARY, {}, true},
      {REG_BINARY, {}, false},
  };
  for (const Row& row : rows) {
    const auto before = journal_size();
    // Spelled differently from the seed, so recognising an unchanged value has to work across case
    // as well.
    ASSERT_EQ(SetBytes(u"status", row.type, row.bytes), ERROR_SUCCESS);
    EXPECT_EQ(journal_size() > before, row.written) << row.type << " " << row.bytes.size();
    DWORD type = 0;
    BYTE data[8] = {};
    DWORD size = sizeof(data);
    ASSERT_EQ(RegQueryValueEx(key_, u"STATUS", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, row.type);
    // Fatal on mismatch, because the comparison below relies on the row's length being the length
    // read.
    ASSERT_EQ(size, row.bytes.size());
    EXPECT_TRUE(std::equal(row.bytes.begin(), row.bytes.end(), data));
  }
}

// A null pointer with a length of 4 is refused, and the query afterwards shows that no value was
// created under the name.
TEST_F(RegistryTest, SetValueRejectsDataWithoutBuffer) {
  EXPECT_EQ(RegSetValueEx(key_, u"Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(key_, u"Bad", nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeysCreateOpenAndDeleteWithTheirSubkeys) {
  // Compared again at the end: failed opens, reopened keys and handles to deleted keys must all
  // leave the count where it started.
  const size_t handles_before = platform::OpenHandleCount();
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, 0, &opened),
            ERROR_FILE_NOT_FOUND);
  DWORD disposition = 0;
  HKEY created = nullptr;
  // One call creates the missing levels of the path, and the disposition reports on the last one.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, nullptr, 0, 0, nullptr,
                           &created, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // Different case and a trailing backslash still name the same key, so it is opened and not
  // created.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"system\\state\\phone\\", 0, nullptr, 0, 0, nullptr,
                           &opened, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(opened);
  // The same key under the other root is another key.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"System\\State\\Phone", 0, 0, &opened),
            ERROR_FILE_NOT_FOUND);

  DWORD status = 0x20000;
  ASSERT_EQ(RegSetValueEx(created, u"Status", 0, REG_DWORD, reinterpret_cast<BYTE*>(&status), 4),
            ERROR_SUCCESS);
  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyEx(created, u"Child", 0, nullptr, 0, 0, nullptr, &child, nullptr),
            ERROR_SUCCESS);

  DWORD subkeys = 0, values = 0, max_name = 0, max_data = 0;
  ASSERT_EQ(RegQueryInfoKey(created, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                            &max_name, &max_data, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 1u);
  EXPECT_EQ(values, 1u);
  // Name lengths are in characters without the terminator: "Status" has 6. The data size below is
  // in bytes, 4 for a REG_DWORD.
  EXPECT_EQ(max_name, 6u);
  EXPECT_EQ(max_data, 4u);

  // Without a subkey the call would mean the root itself, which may not be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
  // Removes State together with Phone and Child below it, while the parent System stays and can
  // still be opened further down.
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, u"SYSTEM\\State"), ERROR_SUCCESS);
  // The handle is still known but its key is gone, which is reported differently from a bad
  // handle. The same holds for the write through child.
  EXPECT_EQ(RegQueryValueEx(created, u"Status", nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueEx(child, u"X", 0, REG_DWORD, reinterpret_cast<BYTE*>(&status), 4),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"System\\State\\Phone\\Child", 0, 0, &opened),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"System", 0, 0, &opened), ERROR_SUCCESS);
  RegCloseKey(opened);

  // Handles to deleted keys still have to be closed, once each: the second close fails. Closing a
  // predefined root succeeds.
  EXPECT_EQ(RegCloseKey(created), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(created), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(platform::OpenHandleCount(), handles_before);
}

// Covers handles that are unknown, of another kind or null, and then the limit on the length of a
// key name.
TEST_F(RegistryTest, RejectsBadHandlesAndOverlongNames) {
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234567));
  EXPECT_EQ(RegQueryValueEx(bogus, u"X", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  // A handle of another kind is neither used nor closed as a key.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(RegQueryValueEx(static_cast<HKEY>(event), u"X", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  // A marker that shows RegCloseKey reports failure through its result alone and leaves the
  // thread's last error untouched.
  SetLastError(12345);
  EXPECT_EQ(RegCloseKey(static_cast<HKEY>(event)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetLastError(), 12345u);
  // Succeeds only if the refused RegCloseKey left the event open.
  EXPECT_TRUE(CloseHandle(event));
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyEx(nullptr, u"Software", 0, 0, &opened), ERROR_INVALID_HANDLE);
  // The limit is 255 characters: 256 are rejected, and after pop_back the same name with 255 is
  // accepted.
  std::u16string long_name(256, u'a');
  EXPECT_EQ(RegCreateKeyEx(key_, long_name.c_str(), 0, nullptr, 0, 0, nullptr, &opened, nullptr),
            ERROR_INVALID_PARAMETER);
  long_name.pop_back();
  ASSERT_EQ(RegCreateKeyEx(key_, long_name.c_str(), 0, nullptr, 0, 0, nullptr, &opened, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(opened);
}

// Enumeration follows the order of first writing, and name and data have separate size rules,
// checked one after the other.
TEST_F(RegistryTest, EnumerationSizeRules) {
  ASSERT_EQ(SetBytes(u"First", REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(u"Second", REG_BINARY, {4}), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(u"First", REG_BINARY, {9, 9}), ERROR_SUCCESS);  // keeps its place

  WCHAR name[8];
  DWORD chars = 5;  // "First" needs 6 with its terminator
  EXPECT_EQ(RegEnumValue(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  // Unlike the data size, the name count is not updated on failure, so the caller does not learn
  // the length needed.
  EXPECT_EQ(chars, 5u);
  chars = 8;
  BYTE data[4] = {0, 0, 0, 0};
  // Now the name fits and the data does not: two bytes are stored against room for one, so the
  // call fails but reports 2.
  DWORD size = 1;
  DWORD type = 0;
  EXPECT_EQ(RegEnumValue(key_, 0, name, &chars, nullptr, &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 2u);
  chars = 8;
  size = 4;
  ASSERT_EQ(RegEnumValue(key_, 0, name, &chars, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"First");
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(data[0], 9);
  chars = 8;
  ASSERT_EQ(RegEnumValue(key_, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"Second");

  ASSERT_EQ(RegDeleteValue(key_, u"FIRST"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key_, u"First"), ERROR_FILE_NOT_FOUND);
  // Deleting the first value moves Second from index 1 to index 0, so a loop that deletes while
  // enumerating must not advance its index after a deletion.
  chars = 8;
  ASSERT_EQ(RegEnumValue(key_, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"Second");
}

// Switching the device root needs no CloseRegistry call: handles from the old root turn invalid
// and the next open goes to the new root's database.
TEST_F(RegistryTest, DeviceRootChangeOpensAnotherDatabase) {
  ASSERT_EQ(SetBytes(u"Here", REG_BINARY, {1}), ERROR_SUCCESS);
  {
    // Takes over as device root until the end of this block, after which root_ is in effect again.
    platform::testing::TempDeviceRoot other;
    EXPECT_EQ(RegQueryValueEx(key_, u"Here", nullptr, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(key_), ERROR_SUCCESS);
    HKEY key = nullptr;
    // The other root has a database of its own, which lacks the key that SetUp created.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, 0, &key), ERROR_FILE_NOT_FOUND);
  }
  // The first database still holds its data. Reopening into key_ also gives TearDown a valid
  // handle to close.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Test", 0, 0, &key_), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key_, u"Here", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

}  // namespace
