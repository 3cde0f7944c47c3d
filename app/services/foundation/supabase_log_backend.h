// The logger's and the usage events' link to the backend client. The auth service's user and
// organization context are hooks it fills in; without them the backend client's signed-in user
// stands alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/foundation/analytics_service.h"
#include "app/services/foundation/app_logger.h"
#include "platform/http/http_client.h"
#include "platform/supabase/supabase_client.h"

namespace app {

struct BackendHooks {
  // The backend client in force at the moment of each request (it is replaced when the endpoint
  // changes); may return null before it is set up.
  std::function<std::shared_ptr<supabase::SupabaseClient>()> client;
  std::function<std::optional<LogBackend::User>()> authUser;
  std::function<std::optional<LogBackend::Organization>()> organization;
  std::function<base::Future<void>()> refreshOrganization;
  std::function<base::Future<std::optional<std::string>>()> deviceId;
};

class SupabaseLogBackend : public LogBackend {
 public:
  explicit SupabaseLogBackend(BackendHooks hooks);

  std::optional<User> authUser() override;
  std::optional<User> clientUser() override;
  std::optional<Organization> organization() override;
  base::Future<void> refreshOrganization() override;
  base::Future<std::optional<std::string>> membershipOrganizationId(
      const std::string& userId) override;
  base::Future<std::optional<std::string>> deviceId() override;
  base::Future<void> insertAppLog(const base::Json& row) override;
  std::string endpointUrl() override;
  std::string anonKey() override;
  std::optional<std::string> accessToken() override;
  base::Future<HttpReply> post(const std::string& url, const http::Headers& headers,
                               const std::string& body) override;
  // Follows the sign-ins of the client in force when it is called.
  base::Subscription onSignedIn(std::function<void()> fn) override;

 private:
  std::shared_ptr<supabase::SupabaseClient> client() const;

  BackendHooks hooks_;
  std::shared_ptr<http::HttpClient> http_ = std::make_shared<http::HttpClient>();
};

class SupabaseAnalyticsBackend : public AnalyticsBackend {
 public:
  explicit SupabaseAnalyticsBackend(BackendHooks hooks) : hooks_(std::move(hooks)) {}
  std::optional<std::string> organizationId() override;
  std::optional<std::string> userId() override;
  base::Future<void> insertEvent(const base::Json& row) override;

 private:
  BackendHooks hooks_;
};

}  // namespace app
