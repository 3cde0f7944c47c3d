// The vehicles section against the local backend: the primary first with its line, the work
// history under a tapped card, and a removal that keeps the jobs.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/clients/client_vehicles_section.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::sql;
using supabase::testing::wait;

TEST(ClientVehiclesSectionBackendTest, ListsOpensHistoryAndRemoves) {
  auto env = supabase::testing::BackendEnv::fromEnvironment();
  if (!env) GTEST_SKIP() << "BALTRUNE_BACKEND_URL is not set";
  SupaLoom::reinitialize(env->anonKey, env->url);
  const std::string email = supabase::testing::uniqueEmail("vehicles-section");
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(email, "a long enough password 1")).session);
  const std::string org = supabase::testing::organizationOwnedBy(*env, email, "Section");
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = org, .role = "owner"});
  const std::string client =
      sql(*env,
          "insert into public.clients (organization_id, client_id, first_name) values ($1::uuid, "
          "gen_random_uuid()::text, 'Lu') returning id",
          {org})
          .at(0).at("id").get<std::string>();
  auto vehicle = [&](const std::string& make, const std::string& primary) {
    return sql(*env,
               "insert into public.client_vehicles (organization_id, client_id, year, make, "
               "model, license_plate, is_primary) values ($1::uuid, $2, 2020, $3, 'Van', 'PL8', "
               "$4::boolean) returning id",
               {org, client, make, primary})
        .at(0).at("id").get<std::string>();
  };
  vehicle("Ford", "false");
  const std::string main = vehicle("Ram", "true");
  sql(*env,
      "insert into public.jobs (organization_id, job_id, title, status, client_vehicle_id, "
      "scheduled_date) values ($1::uuid, 'J-7', 'Brake job', 'completed', $2, "
      "'2026-03-04T12:00:00Z')",
      {org, main});

  {
    WidgetTester t;
    t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                      .home = Scaffold({.body = SingleChildScrollView(
                                            {.child = make<ClientVehiclesSection>(std::stoll(client))})})}));
    t.pumpUntil([&] { return t.exists(find::text("2020 Ram Van")); }, "the vehicles");
    EXPECT_TRUE(t.exists(find::text("Primary · PL8")));
    EXPECT_TRUE(t.exists(find::text("PL8")));
    t.tap(find::text("2020 Ram Van"));
    t.pumpUntil([&] { return t.exists(find::text("Brake job")); }, "the history");
    t.tap(find::byKey(ValueKey("vehicle-menu-" + main)));
    t.pumpAndSettle();
    t.tap(find::text("Remove"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(
        find::text("Remove 2020 Ram Van from this customer? Past jobs stay linked in history.")));
    t.tap(find::byKey(ValueKey("vehicle-remove-confirm")));
    t.pumpUntil([&] { return !t.exists(find::text("2020 Ram Van")) &&
                             t.exists(find::text("2020 Ford Van")); },
                "the removal");
    EXPECT_FALSE(t.exists(find::text("Brake job")));
  }
  // The job still names the removed vehicle.
  EXPECT_EQ(sql(*env, "select title from public.jobs where client_vehicle_id = $1", {main})
                .at(0).at("title").get<std::string>(),
            "Brake job");
  AuthService::instance().setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
