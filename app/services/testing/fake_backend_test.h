// A fixture for service tests with the backend played by a local server: the backend client
// pointed at it, "org-1" as the current organization, and the debug console's lines kept. A test
// answers each request in handle(); every request's path is in paths_ first.
#pragma once

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/http/testing/local_server.h"

namespace app::testing {

class FakeBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kOrganizationId = "org-1";

  void SetUp() override {
    SupaLoom::reinitialize("anon-key", server_.url());
    setOrganization(kOrganizationId);
    base::setDebugConsoleSink([this](std::string_view line) { console_.emplace_back(line); });
  }
  void TearDown() override {
    base::setDebugConsoleSink(nullptr);
    setOrganization(std::nullopt);
    SupaLoom::dispose();
  }

  virtual void handle(SoupServerMessage* msg, const std::string& path) = 0;

  static void setOrganization(const std::optional<std::string>& id) {
    if (id)
      AuthService::instance().setOrganizationContext(
          OrganizationContext{.organizationId = *id, .role = "owner"});
    else
      AuthService::instance().setOrganizationContext(std::nullopt);
  }

  std::vector<std::string> paths_, console_;
  http::testing::LocalServer server_{[this](SoupServerMessage* msg, const std::string& path) {
    paths_.push_back(path);
    handle(msg, path);
  }};
};

}  // namespace app::testing
