// The owner fixture with a proxy between the app's client and the backend, so that a test can make
// one write fail without changing the schema that tests running beside it use.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/testing/owner_backend_test.h"

namespace app::testing {

class ProxiedOwnerBackendTest : public OwnerBackendTest {
 protected:
  using OwnerBackendTest::OwnerBackendTest;

  std::string backendUrl() override {
    proxy_ = std::make_unique<FaultProxy>(env_->url);
    return proxy_->url();
  }
  // Updates of that row answer as the database raising the message.
  void refuseUpdates(const std::string& table, std::int64_t id, const std::string& message) {
    const std::string path = "/rest/v1/" + table + "?";
    const std::string row = "id=eq." + std::to_string(id);
    const std::string body = base::Json{{"code", "P0001"}, {"message", message}}.dump();
    proxy_->intercept = [=](const ProxyRequest& r) -> std::optional<ProxyAnswer> {
      if (r.method == "PATCH" && r.target.starts_with(path) &&
          r.target.find(row) != std::string::npos)
        return ProxyAnswer{400, body};
      return std::nullopt;
    };
  }
  void allowUpdates() { proxy_->intercept = nullptr; }

  std::unique_ptr<FaultProxy> proxy_;
};

}  // namespace app::testing
