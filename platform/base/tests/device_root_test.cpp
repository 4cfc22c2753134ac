/*
 * Checks which host folders stand for the device root and the program folder. A temporary root
 * object names the root, the next DeviceRoot call creates the folders below it, and stat then
 * looks at the host directly.
 */
#include "platform/base/device_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testing/temp_device_root.h"

namespace {

TEST(DeviceRoot, FollowsTheEnvironmentAndCreatesItsFolders) {
  platform::testing::TempDeviceRoot root;
  EXPECT_EQ(platform::DeviceRoot(), root.path());
  struct stat info {};
  EXPECT_EQ(stat((root.path() + "/Windows").c_str(), &info), 0);
  EXPECT_EQ(stat((root.path() + "/run").c_str(), &info), 0);
}

// Asked again for the same root, it makes nothing: a folder gone since stays gone.
// A root named anew is made again.
TEST(DeviceRoot, MakesTheFoldersOncePerRoot) {
  platform::testing::TempDeviceRoot root;
  ASSERT_EQ(platform::DeviceRoot(), root.path());
  // Only an empty folder can be removed this way, so this fails if anything puts a file in it.
  ASSERT_EQ(rmdir((root.path() + "/run").c_str()), 0);
  EXPECT_EQ(platform::DeviceRoot(), root.path());
  struct stat info {};
  EXPECT_NE(stat((root.path() + "/run").c_str(), &info), 0);
  {
    platform::testing::TempDeviceRoot other;
    EXPECT_EQ(platform::DeviceRoot(), other.path());
    EXPECT_EQ(stat((other.path() + "/run").c_str(), &info), 0);
  }
}

TEST(DeviceRoot, ProgramFolderIsTheTestsOwnFolder) {
  std::string folder = platform::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  struct stat info {};
  // The check looks for the test binary by name and must change if that is renamed.
  EXPECT_EQ(stat((folder + "/platform_base_tests").c_str(), &info), 0);
}

}  // namespace
