// Test fixture: the real message core behind a server socket (UDP and TCP,
// dispatch thread) on free loopback ports, with default settings, for tests
// that send raw requests from a peer socket and read the answers.
#pragma once

#include <gtest/gtest.h>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/support/file_logger.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/testing/temp_device_root.h"

namespace ketrel_test {

// `Base` is ::testing::Test or a ::testing::TestWithParam<...>. A fixture that
// overrides SetUp or TearDown calls these first and last.
template <class Base = ::testing::Test>
class CoreOnServerTest : public Base {
 protected:
  void SetUp() override {
    // The core logs the broken messages it meets: into the test's own root, not
    // beside the library.
    config_.GetLogger()->setLogDirectory(u"\\logs");
    core_.SetConfig(&config_);
    core_.SetConnManager(server_.GetManager());
    server_.SetConfig(&config_);
    ASSERT_TRUE(StartOnFreePort(server_));
  }
  void TearDown() override {
    server_.Stop();
    core_.ClearTables();
  }

  platform::testing::TempDeviceRoot root_;
  CSipConfig config_;
  BasicOperator core_;
  CSrvSocket server_{&core_, false};
};

}  // namespace ketrel_test
