// CUtil's file queries on a temporary device root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "ketrel/support/util.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Checks CUtil's file queries against one directory and one five-byte file under a temporary
// device root. Existence tests tell files from directories, and a missing file gives size -1 and a
// zero time.
TEST(CUtilFilesTest, ExistenceSizeAndTime) {
  platform::testing::TempDeviceRoot root;
  mkdir((root.path() + "/dir").c_str(), 0755);
  // The unnamed stream is destroyed at the end of this statement, which writes the five bytes out
  // before the size is asked for.
  std::ofstream(root.path() + "/dir/file.txt") << "12345";
  EXPECT_TRUE(CUtil::FileExists(u"\\dir\\file.txt"));
  EXPECT_FALSE(CUtil::FileExists(u"\\dir"));
  EXPECT_FALSE(CUtil::FileExists(u"\\dir\\none.txt"));
  EXPECT_TRUE(CUtil::ExistsDirectory(u"\\dir"));
  EXPECT_FALSE(CUtil::ExistsDirectory(u"\\dir\\file.txt"));
  EXPECT_FALSE(CUtil::ExistsDirectory(nullptr));
  EXPECT_EQ(CUtil::FileSize(u"\\dir\\file.txt"), 5);
  EXPECT_EQ(CUtil::FileSize(u"\\dir\\none.txt"), -1);
  FILETIME written = CUtil::FileMTime(u"\\dir\\file.txt");
  EXPECT_NE(written.dwHighDateTime, 0u);
  FILETIME none = CUtil::FileMTime(u"\\dir\\none.txt");
  EXPECT_EQ(none.dwHighDateTime, 0u);
  EXPECT_EQ(none.dwLowDateTime, 0u);
  CString version = CUtil::getOsVersionStr();
  EXPECT_FALSE(version.IsEmpty());
  EXPECT_NE(version.Find(u'('), -1);
}

}  // namespace
