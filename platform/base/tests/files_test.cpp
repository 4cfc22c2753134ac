// Files and folders through handset paths, in a device root of the test's own.
#include "platform/base/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"
#include "platform/base/utf.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Gives each test a device root of its own, plus helpers that reach the same files through host
// calls. Results of the handset calls are thus checked without relying on those calls.
class Files : public ::testing::Test {
 protected:
  // The helpers create no folders, so Windows has to exist before a test body writes into it.
  void SetUp() override { platform::DeviceRoot(); }  // creates its folders

  // The two parts are simply joined, so the argument must begin with a slash.
  std::string Host(const std::string& below_root) { return root_.path() + below_root; }

  void WriteHostFile(const std::string& below_root, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test goes on. Earlier content is replaced, and a failure to open is not
    // reported.
    std::ofstream(Host(below_root), std::ios::binary) << bytes;
  }

  // A missing file also reads as an empty string. Use HostExists where the difference matters.
  std::string ReadHostFile(const std::string& below_root) {
    std::ifstream in(Host(below_root), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  bool HostExists(const std::string& below_root) {
    struct stat info {};
    return stat(Host(below_root).c_str(), &info) == 0;
  }

  platform::testing::TempDeviceRoot root_;
};

TEST_F(Files, HostPathTranslatesHandsetPaths) {
  mkdir(Host("/My Documents").c_str(), 0755);
  WriteHostFile("/Windows/Notify.wav", "x");
  std::string program = platform::ProgramFolder();
  std::u16string up_to_root;  // as many ".." as the program folder has components
  // A program folder of /x/y has two slashes and so gives two steps up, which ends exactly at the
  // host's root.
  for (char c : program) {
    if (c == '/') up_to_root += u"\\..";
  }
  struct Row {
    std::u16string handset;
    std::string host;
  };
  // Names that exist take their case from the disk, and missing ones keep the case they were
  // given. In the path with a, b, c and d, the single dot and the doubled backslash vanish and
  // ".." cancels b. A path that climbs above its root gives an empty string, as does a lone
  // surrogate, which has no UTF-8 form.
  const Row rows[] = {
      {u"\\Windows\\x.wav", Host("/Windows/x.wav")},
      {u"/Windows/x.wav", Host("/Windows/x.wav")},
      {u"Windows\\x.wav", Host("/Windows/x.wav")},              // no current folder: from the root
      {u"\\windows\\NOTIFY.WAV", Host("/Windows/Notify.wav")},  // case of what exists
      {u"\\My Documents\\new\\file.txt", Host("/My Documents/new/file.txt")},
      {u"\\a\\.\\b\\..\\c\\\\d\\", Host("/a/c/d")},
      {u"\\", root_.path()},
      {platform::HandsetPath(program) + u"\\skin\\default\\skin.ini",
       program + "/skin/default/skin.ini"},
      {platform::HandsetPath(Host("/Windows/x.wav")), Host("/Windows/x.wav")},
      {u"\\\u4e2d\u6587.txt", Host("/\xe4\xb8\xad\xe6\x96\x87.txt")},
      {u"\\..\\etc\\passwd", ""},
      {u"\\a\\..\\..\\etc", ""},
      // Climbing out of the program folder ends in a handset path.
      {platform::HandsetPath(program) + up_to_root + u"\\etc\\passwd", Host("/etc/passwd")},
      {platform::HandsetPath(program) + up_to_root + u"\\..\\etc\\passwd", ""},
      {u"", ""},
      {std::u16string(u"\\bad") + char16_t(0xD800), ""},
  };
  for (const Row& row : rows) {
    // Names the row in a failure message, as all rows share the same check.
    SCOPED_TRACE(platform::ToUtf8(row.handset));
    EXPECT_EQ(platform::HostPath(row.handset.c_str()), row.host);
  }
  EXPECT_EQ(platform::HostPath(nullptr), "");
}

TEST_F(Files, CreateReadWriteSeekAndTruncate) {
  HANDLE file = CreateFile(u"\\Windows\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
  EXPECT_EQ(count, 11u);
  EXPECT_EQ(GetFileSize(file, nullptr), 11u);
  // Five of the 11 bytes lie behind offset 6. The read asks for 16, still succeeds, and reports
  // the 5 it got.
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(std::string(buffer, count), "world");
  // Reading at the end is a success with a count of zero, not an error.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof(buffer), &count, nullptr));  // at the end
  EXPECT_EQ(count, 0u);
  // Offsets are relative to the chosen origin: 11 - 6 gives 5, and one back from there gives 4.
  EXPECT_EQ(SetFilePointer(file, -6, nullptr, FILE_END), 5u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 4u);
  // This would land at 4 - 5 = -1, so the call fails and must leave the position where it was.
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 4u);  // unchanged
  // The file is cut at the current position, which is 4, and "hell" remains.
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_TRUE(FlushFileBuffers(file));
  LONG high = 0;
  // With a pointer for the high half, the call returns the low 32 bits and stores the upper ones
  // there.
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_END), 4u);
  EXPECT_EQ(high, 0);
  FILETIME written{};
  EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  // A FILETIME counts 100-nanosecond steps from 1601, so a present-day time always reaches the
  // high half.
  EXPECT_NE(written.dwHighDateTime, 0u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(ReadHostFile("/Windows/data.bin"), "hell");
}

TEST_F(Files, DispositionsSetTheErrorsOfTheHandset) {
  WriteHostFile("/exists.txt", "old");
  struct Row {
    const char16_t* path;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* content_after;  // of exists.txt, or null
  };
  // Opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS succeeds and still sets
  // ERROR_ALREADY_EXISTS, so the error alone does not mean failure. CREATE_NEW really fails, with
  // a different code. A missing file and a missing folder are told apart as well, and 9 is not a
  // valid disposition.
  const Row rows[] = {
      {u"\\exists.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {u"\\exists.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {u"\\exists.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {u"\\exists.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {u"\\missing.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {u"\\missing.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {u"\\no folder\\missing.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {u"\\no folder\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {u"\\created.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, nullptr},
      {u"\\Windows", OPEN_EXISTING, false, ERROR_ACCESS_DENIED, nullptr},
      {u"\\exists.txt", 9, false, ERROR_INVALID_PARAMETER, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::ToUtf8(row.path) + " disposition " + std::to_string(row.disposition));
    // CREATE_ALWAYS empties the file, so each row that checks the content starts from a fresh
    // copy.
    if (row.content_after != nullptr) WriteHostFile("/exists.txt", "old");
    // A leftover value shows whether the call sets the error on success too, where ERROR_SUCCESS
    // is expected.
    SetLastError(12345);
    HANDLE file =
        CreateFile(row.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, row.disposition, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.opens);
    EXPECT_EQ(GetLastError(), row.error);
    // Closing comes after the error check, since it may set the last error itself.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (row.content_after != nullptr) {
      EXPECT_EQ(ReadHostFile("/exists.txt"), row.content_after);
    }
  }
}

TEST_F(Files, AccessIsEnforced) {
  WriteHostFile("/read.txt", "abc");
  HANDLE file = CreateFile(u"\\read.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 7;
  EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(file);
  // The handle is closed by now, so its old value must be refused.
  EXPECT_FALSE(ReadFile(file, &count, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(ReadHostFile("/read.txt"), "abc");
}

TEST_F(Files, FoldersAndAttributes) {
  EXPECT_TRUE(CreateDirectory(u"\\Sub", nullptr));
  EXPECT_FALSE(CreateDirectory(u"\\Sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectory(u"\\none\\deeper", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributes(u"\\Sub"), FILE_ATTRIBUTE_DIRECTORY);
  WriteHostFile("/Sub/file.txt", "1");
  EXPECT_EQ(GetFileAttributes(u"\\sub\\FILE.txt"), FILE_ATTRIBUTE_NORMAL);
  // The call reports success, but the hidden attribute is not kept, as the next check shows.
  EXPECT_TRUE(SetFileAttributes(u"\\Sub\\file.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributes(u"\\Sub\\file.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributes(u"\\Sub\\gone.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Here the folder is missing too, which gives a different error from a missing file in an
  // existing folder.
  EXPECT_EQ(GetFileAttributes(u"\\Gone\\gone.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // The removal steps depend on their order: the folder is refused while it holds the file, and
  // goes only after the file has been deleted.
  EXPECT_FALSE(RemoveDirectory(u"\\Sub"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectory(u"\\Sub\\file.txt"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // DeleteFile works on files only and refuses a folder with an access error.
  EXPECT_FALSE(DeleteFile(u"\\Sub"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFile(u"\\Sub\\file.txt"));
  EXPECT_FALSE(DeleteFile(u"\\Sub\\file.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectory(u"\\Sub"));
  EXPECT_FALSE(RemoveDirectory(u"\\Sub"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Runs a search to its end and returns the names found. If nothing can be opened, the set is empty
// and the error goes to first_error when that is given. A set loses the order, so order needs a
// check of its own.
std::set<std::string> FindAll(const char16_t* pattern, DWORD* first_error = nullptr) {
  std::set<std::string> names;
  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (first_error != nullptr) *first_error = GetLastError();
    return names;
  }
  // FindFirstFile has already filled in the first match, so it is stored before the next one is
  // asked for.
  do {
    names.insert(platform::ToUtf8(data.cFileName));
  } while (FindNextFile(find, &data));
  // Shows that the loop ended because the names ran out. It must come before FindClose, which
  // could change the last error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(find));
  return names;
}

TEST_F(Files, FindMatchesWildcardsIgnoringCase) {
  mkdir(Host("/skin").c_str(), 0755);
  mkdir(Host("/skin/Folder").c_str(), 0755);
  WriteHostFile("/skin/face.BMP", "12345");
  WriteHostFile("/skin/key1.bmp", "1");
  WriteHostFile("/skin/key22.bmp", "1");
  WriteHostFile("/skin/skin.ini", "1");
  WriteHostFile("/skin/README", "1");
  using Names = std::set<std::string>;
  // Matching ignores case, but the names come back as they are on disk.
  EXPECT_EQ(FindAll(u"\\skin\\*.bmp"), (Names{"face.BMP", "key1.bmp", "key22.bmp"}));
  // A question mark stands for exactly one character, so key22.bmp does not match.
  EXPECT_EQ(FindAll(u"\\skin\\key?.bmp"), (Names{"key1.bmp"}));
  // The pattern also matches names without a dot, such as README and Folder. Five files and one
  // folder make 6, so "." and ".." are not reported.
  EXPECT_EQ(FindAll(u"\\skin\\*.*").size(), 6u);
  EXPECT_EQ(FindAll(u"\\skin\\*"), FindAll(u"\\skin\\*.*"));
  EXPECT_EQ(FindAll(u"\\skin\\*e"), (Names{"README"}));
  EXPECT_EQ(FindAll(u"\\skin\\*.?MP"), (Names{"face.BMP", "key1.bmp", "key22.bmp"}));
  // Each star can cover any run of characters, even an empty one. Only key22.bmp has a 2 after its
  // y.
  EXPECT_EQ(FindAll(u"\\skin\\*y*2*"), (Names{"key22.bmp"}));
  EXPECT_EQ(FindAll(u"\\SKIN\\Skin.INI"), (Names{"skin.ini"}));
  DWORD error = 0;
  EXPECT_TRUE(FindAll(u"\\skin\\*.wav", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  // A missing folder gives a path error, unlike a folder in which nothing matches.
  EXPECT_TRUE(FindAll(u"\\nowhere\\*.*", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);

  WIN32_FIND_DATA data;
  HANDLE find = FindFirstFile(u"\\skin\\f*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // Sorted by name: "Folder" before "face.BMP" (upper case first).
  EXPECT_EQ(std::u16string(data.cFileName), u"Folder");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(FindNextFile(find, &data));
  EXPECT_EQ(std::u16string(data.cFileName), u"face.BMP");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(FindNextFile(find, &data));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_TRUE(FindClose(find));
  // The first close ended the search, so a second one on the same handle must fail.
  EXPECT_FALSE(FindClose(find));
}

TEST_F(Files, MoveCopyAndDelete) {
  WriteHostFile("/a.txt", "alpha");
  WriteHostFile("/b.txt", "beta");
  // MoveFile does not replace an existing target.
  EXPECT_FALSE(MoveFile(u"\\a.txt", u"\\b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFile(u"\\none.txt", u"\\c.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(MoveFile(u"\\a.txt", u"\\Windows\\c.txt"));
  EXPECT_FALSE(HostExists("/a.txt"));
  EXPECT_EQ(ReadHostFile("/Windows/c.txt"), "alpha");

  // TRUE means fail if the target exists, and the target then keeps its content. FALSE overwrites
  // it.
  EXPECT_FALSE(CopyFile(u"\\Windows\\c.txt", u"\\b.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadHostFile("/b.txt"), "beta");
  EXPECT_TRUE(CopyFile(u"\\Windows\\c.txt", u"\\b.txt", FALSE));
  EXPECT_EQ(ReadHostFile("/b.txt"), "alpha");
  EXPECT_TRUE(CopyFile(u"\\b.txt", u"\\d.txt", TRUE));
  EXPECT_EQ(ReadHostFile("/d.txt"), "alpha");
  // Copying a file onto itself must not empty it.
  EXPECT_FALSE(CopyFile(u"\\d.txt", u"\\D.TXT", FALSE));
  // D.TXT resolves to the existing d.txt, so source and target are one file. Opening the target
  // for writing would empty the source before it was read.
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadHostFile("/d.txt"), "alpha");
  EXPECT_FALSE(CopyFile(u"\\none.txt", u"\\e.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(DeleteFile(u"\\d.txt"));
  EXPECT_FALSE(HostExists("/d.txt"));
}

TEST_F(Files, CRuntimeCallsTranslatePaths) {
  // Append mode creates the file when it is missing.
  FILE* file = _wfopen(u"\\Windows\\log.txt", u"ab");
  ASSERT_NE(file, nullptr);
  std::fputs("one\n", file);
  std::fclose(file);
  // The encoding suffix must be accepted in the mode, and the bytes come back as they were
  // written.
  file = _wfopen(u"\\Windows\\log.txt", u"r, ccs=UNICODE");
  ASSERT_NE(file, nullptr);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof(line), file), nullptr);
  EXPECT_STREQ(line, "one\n");
  std::fclose(file);
  EXPECT_EQ(_wfopen(u"\\Windows\\none.txt", u"rb"), nullptr);
  WriteHostFile("/Windows/other.txt", "x");
  // An existing target makes the rename fail, whereas the POSIX rename would silently replace it.
  EXPECT_EQ(_wrename(u"\\Windows\\log.txt", u"\\Windows\\other.txt"), -1);
  EXPECT_EQ(_wrename(u"\\Windows\\log.txt", u"\\Windows\\moved.txt"), 0);
  EXPECT_EQ(_wremove(u"\\Windows\\moved.txt"), 0);
  EXPECT_FALSE(HostExists("/Windows/moved.txt"));
}

TEST_F(Files, ModuleFileNameIsTheProgramAsAHandsetPath) {
  WCHAR path[MAX_PATH];
  DWORD length = GetModuleFileName(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::u16string expected =
      platform::HandsetPath(platform::ProgramFolder()) + u"\\platform_base_tests";
  // The returned length leaves out the terminator.
  EXPECT_EQ(std::u16string(path, length), expected);
  WCHAR small[5];
  // Five characters hold four of the path plus the terminator. The call then returns the buffer
  // size, and the error tells this from a path that fits.
  EXPECT_EQ(GetModuleFileName(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), expected.substr(0, 4));
}

// Adds nothing to its base and serves only as a distinct type, by which the handle's object can be
// recognised.
class FakeDevice : public platform::KernelObject {};

TEST_F(Files, DeviceNamesGoToTheirOpeners) {
  // No opener is registered yet, so the name is simply not found and must not end up as a host
  // file either.
  HANDLE missing = CreateFile(u"RCD1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(missing, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(HostExists("/RCD1:"));
  DWORD asked = 0;
  // The opener holds a reference to the local variable asked, so it must not outlive this test.
  platform::RegisterDeviceOpener(u"RCD1:", [&](DWORD access) {
    asked = access;
    return std::make_shared<FakeDevice>();
  });
  // The name is registered in upper case and opened in lower case, so the lookup ignores case.
  HANDLE device = CreateFile(u"rcd1:", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  EXPECT_EQ(asked, GENERIC_WRITE);
  EXPECT_NE(platform::LookupHandleAs<FakeDevice>(device), nullptr);
  DWORD count = 0;
  // The handle is valid but belongs to a device object, not a file, so WriteFile refuses it.
  EXPECT_FALSE(WriteFile(device, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(device);
  // Registration outlasts the handle, so it is undone separately.
  platform::UnregisterDeviceOpener(u"RCD1:");
}

}  // namespace
