// What the accounting tests against the local backend share: an owner of a new organization
// signed in, its company linked through the stand-in's authorisation, the analytics events the
// services record, and the sync calls the stand-in answered.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services/accounting/qbo_sync_service.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/channels/message_hub.h"
#include "platform/http/http_client.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/testing/fake_url_launcher.h"

namespace app::testing {

class RecordedAnalytics : public AnalyticsBackend {
 public:
  std::optional<std::string> organizationId() override {
    return AuthService::instance().currentOrganizationId();
  }
  std::optional<std::string> userId() override { return std::nullopt; }
  base::Future<void> insertEvent(const base::Json& row) override {
    rows.push_back(row);
    co_return;
  }
  // The properties of each event of that name, in order.
  std::vector<base::Json> named(const std::string& name) const {
    std::vector<base::Json> found;
    for (const auto& r : rows)
      if (r["event_name"] == name) found.push_back(r["properties"]);
    return found;
  }
  std::vector<base::Json> rows;
};

class QboBackendTest : public OwnerBackendTest {
 protected:
  QboBackendTest() : OwnerBackendTest({.tag = "qbo-owner", .organization = "Ledger Co"}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui::setAppEndpoint(&hub_.app());
    prefs::Preferences::setInstanceForTesting(prefs_);
    AnalyticsService::instance().setBackend(analytics_);
  }
  void TearDown() override {
    AnalyticsService::instance().setBackend(nullptr);
    prefs::Preferences::setInstanceForTesting(nullptr);
    ui::setAppEndpoint(nullptr);
    OwnerBackendTest::TearDown();
  }

  // Starts the authorisation as the current user and completes it as the service's redirect
  // would; gives the callback's status.
  int connect(const std::string& realm = "4620") {
    const auto before = launcher_.opened.size();
    EXPECT_EQ(supabase::testing::wait(QboSyncService::instance().startOAuth()), std::nullopt);
    if (launcher_.opened.size() != before + 1) return 0;
    const std::string url = launcher_.opened.back();
    const std::string state = url.substr(url.find("&state=") + 7);
    return callback(state, realm);
  }
  int callback(const std::string& state, const std::string& realm) {
    return supabase::testing::wait(
               http_.get(env_->url + "/functions/v1/qbo-oauth-callback?code=c&realmId=" + realm +
                         "&state=" + state))
        .status;
  }

  // The sync runs the stand-in answered without an error, oldest first: their directions.
  std::vector<std::string> syncRuns() {
    std::vector<std::string> runs;
    for (const auto& r : sql("select body->>'direction' as d from public.function_outbox where "
                             "function_name = 'qbo-sync' and body->>'organization_id' = $1 "
                             "order by id",
                             {org_}))
      runs.push_back(r.at("d").get<std::string>());
    return runs;
  }
  // Makes the stand-in's next syncs fail as with revoked credentials, or work again.
  void revokeTokens() {
    sql("delete from app_private.qbo_tokens where organization_id = $1::uuid", {org_});
  }
  void restoreTokens() {
    sql("insert into app_private.qbo_tokens (organization_id, access_token, refresh_token, "
        "expires_at) values ($1::uuid, 'a', 'r', now() + interval '1 hour')",
        {org_});
  }
  void setConnection(const std::string& assignments, const std::vector<std::string>& params = {}) {
    std::vector<std::string> all{org_};
    all.insert(all.end(), params.begin(), params.end());
    sql("update public.qbo_connections set " + assignments + " where organization_id = $1::uuid",
        all);
  }

  ui::MessageHub hub_;
  plugins::testing::FakeUrlLauncher launcher_{hub_};
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<RecordedAnalytics> analytics_ = std::make_shared<RecordedAnalytics>();
  http::HttpClient http_;
};

}  // namespace app::testing
