// The app sign-in fixture with a fault proxy between the app and the backend, so that a test can
// refuse or drop the app's requests; every request is passed on again before signing out.
#pragma once

#include <memory>
#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/testing/app_backend_test.h"

namespace app::testing {

class ProxiedAppBackendTest : public AppBackendTest {
 protected:
  using AppBackendTest::AppBackendTest;

  std::string backendUrl() override {
    proxy_ = std::make_unique<FaultProxy>(env_.url);
    return proxy_->url();
  }
  void SetUp() override {
    // What an earlier test's refused requests logged is not this test's.
    AppLogger::resetInstanceForTesting();
    AppBackendTest::SetUp();
  }
  void TearDown() override {
    if (proxy_) proxy_->policy = [](const ProxyRequest&) { return FaultProxy::Step::kForward; };
    AppBackendTest::TearDown();
    proxy_.reset();
  }

  std::unique_ptr<FaultProxy> proxy_;
};

}  // namespace app::testing
