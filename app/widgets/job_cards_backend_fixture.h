// What the job page's backend cards test against: the local backend behind a fault proxy, a
// signed-in owner of a fresh organization, a scratch local database, and the cards placed in an
// app with a router.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/testing/fault_proxy.h"
#include "app/services/foundation/app_logger.h"
#include "app/services/identity/auth_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

class JobCardsBackendTest : public ::testing::Test {
 protected:
  static constexpr const char* kPassword = "a long enough password 1";

  void SetUp() override {
    // Sign-off times read the same on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
    env_ = *env;
    AppLogger::resetInstanceForTesting();
    prefs::Preferences::setInstanceForTesting(prefs_);
    proxy_ = std::make_unique<FaultProxy>(env_.url);
    SupaLoom::reinitialize(env_.anonKey, proxy_->url());
    email_ = supabase::testing::uniqueEmail("job-cards");
    ASSERT_TRUE(
        supabase::testing::wait(SupaLoom::client()->auth().signUp(email_, kPassword)).session);
    org_ = supabase::testing::organizationOwnedBy(env_, email_, "Crew Co");
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = org_, .role = "owner"});
  }

  void TearDown() override {
    if (env_.url.empty()) return;
    AuthService::instance().setOrganizationContext(std::nullopt);
    SupaLoom::dispose();
    prefs::Preferences::setInstanceForTesting(nullptr);
    proxy_.reset();
  }

  base::Json sql(const std::string& statement, const std::vector<std::string>& params = {}) {
    return supabase::testing::sql(env_, statement, params);
  }
  std::string sqlValue(const std::string& statement, const std::vector<std::string>& params = {}) {
    const auto rows = sql(statement, params);
    if (rows.empty() || rows[0].begin() == rows[0].end() || rows[0].begin()->is_null()) return "";
    return rows[0].begin()->get<std::string>();
  }

  // A backend job of the organization; gives its backend id. columns/values: further columns
  // as SQL expressions.
  std::int64_t backendJob(const std::string& jobId, const std::string& columns = "",
                          const std::string& values = "") {
    return std::stoll(sqlValue("insert into public.jobs (organization_id, job_id, title" +
                                   (columns.empty() ? "" : ", " + columns) +
                                   ") values ($1::uuid, $2, 'Boiler service'" +
                                   (values.empty() ? "" : ", " + values) + ") returning id::text",
                               {org_, jobId}));
  }

  // Requests whose target holds `part` are refused before they reach the backend.
  void refuse(std::string part) {
    proxy_->policy = [part](const ProxyRequest& r) {
      return r.target.find(part) != std::string::npos ? FaultProxy::Step::kRefuse
                                                      : FaultProxy::Step::kForward;
    };
  }
  void forwardAll() {
    proxy_->policy = [](const ProxyRequest&) { return FaultProxy::Step::kForward; };
  }

  // The card as the job page places it, under a router that also knows the messenger's screen.
  void show(ui::WidgetTester& t, ui::Widget card) {
    ui::RouterConfig config;
    config.routes = {
        {"Job", "/",
         [card](ui::BuildContext&, const ui::RouterState&) {
           return ui::Scaffold({.body = ui::SingleChildScrollView({.child = card})});
         }},
        {"Conversation", "/messages/:id",
         [](ui::BuildContext&, const ui::RouterState& s) {
           return ui::Scaffold({.body = ui::Text("conversation " + s.pathParameters.at("id"))});
         }},
    };
    router_ = std::make_shared<ui::Router>(std::move(config));
    t.pumpWidget(ui::App({
        .theme = WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
        .navigatorBuilder =
            [r = router_](ui::BuildContext&) { return ui::RouterView({.router = r}); },
    }));
  }

  supabase::testing::BackendEnv env_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  ManagedDatabase db_;
  std::unique_ptr<FaultProxy> proxy_;
  std::string email_, org_;
  std::shared_ptr<ui::Router> router_;
};

}  // namespace app::testing
