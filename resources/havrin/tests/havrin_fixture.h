// Test fixture: the resource module loaded by its bare name from the program's
// folder, as the softphone loads it, in a device root of the test's own.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/modules.h"
#include "platform/resource/resource.h"
#include "platform/testing/temp_device_root.h"

namespace havrin::testing {

class HavrinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"Havrin.dll");
    ASSERT_NE(module_, nullptr) << "Havrin.so is not beside the test program";
    table_ = platform::ResourceTableOf(module_);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  platform::testing::TempDeviceRoot root_;
  HMODULE module_ = nullptr;
  const platform::ResourceTable* table_ = nullptr;
};

}  // namespace havrin::testing
