// The umbrella header brings every part of platform/base together without clashes.
#include <gtest/gtest.h>

#include "platform/base/base.h"

namespace {

TEST(BaseHeader, EveryPartIsReachable) {
  CString text(u"x");
  EXPECT_EQ(text.GetLength(), 1);
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(platform::ToUtf8(u"\\Windows").empty());
}

}  // namespace
