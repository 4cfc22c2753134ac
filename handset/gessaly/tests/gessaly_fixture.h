// A test fixture that gives each test its own device root with the P6060's devices,
// loads Gessaly by name and collects what it writes to the debug output.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/base/modules.h"
#include "platform/base/system.h"
#include "platform/devices/handset_streams.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"
#include "platform/testing/temp_device_root.h"

namespace gessaly_test {

// Gives each test a loaded library and a record of its debug output. SetUp fits the devices,
// installs the output sink and then loads the library, and TearDown unloads it before removing the
// sink. Trace lines may arrive from other threads, so the list is used only under its lock, and
// the search functions work on a copy.
class GessalyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::devices::FitP6060StreamDevices();
    // Installed before the library loads, so that lines written while loading are kept.
    platform::SetDebugOutputSinkForTesting([this](std::u16string_view text) {
      std::lock_guard<std::mutex> guard(trace_lock_);
      traces_.emplace_back(text.begin(), text.end());
    });
    module_ = LoadLibraryW(u"Gessaly.dll");
    ASSERT_NE(module_, nullptr);
  }

  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    // The sink holds a pointer to this fixture and must be gone before the fixture is destroyed.
    platform::SetDebugOutputSinkForTesting(nullptr);
  }

  // An export by its name, as the callers bind it.
  template <typename Function>
  Function Bind(const char* name) {
    FARPROC address = GetProcAddress(module_, name);
    // EXPECT is needed because ASSERT can only be used in functions that return void.
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<Function>(address);
  }

  std::vector<std::string> Traces() {
    std::lock_guard<std::mutex> guard(trace_lock_);
    std::vector<std::string> narrow;
    // Cuts each character to one byte, which keeps ASCII text exact.
    for (const std::u16string& line : traces_) narrow.emplace_back(line.begin(), line.end());
    return narrow;
  }

  bool Traced(const std::string& line) {
    for (const std::string& trace : Traces()) {
      // The whole line must match, including trailing spaces and "\r\n".
      if (trace == line) return true;
    }
    return false;
  }

  bool TracedPrefix(const std::string& prefix) {
    for (const std::string& trace : Traces()) {
      if (trace.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  void ClearTraces() {
    std::lock_guard<std::mutex> guard(trace_lock_);
    traces_.clear();
  }

  static void SetNumber(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
    ASSERT_EQ(RegistrySetDWORD(root, key, name, value), S_OK);
  }

  static bool GetNumber(HKEY root, const char16_t* key, const char16_t* name, DWORD* value) {
    return SUCCEEDED(RegistryGetDWORD(root, key, name, value));
  }

  // A member, so that the device root exists before SetUp and outlasts TearDown.
  platform::testing::TempDeviceRoot root_;
  HMODULE module_ = nullptr;

 private:
  std::mutex trace_lock_;
  std::vector<std::u16string> traces_;
};

}  // namespace gessaly_test
