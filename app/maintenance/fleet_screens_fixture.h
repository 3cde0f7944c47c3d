// The fleet screens' backend tests: the owner of an organization signed in, vehicles, schedules
// and expenses written straight into the tables, and the app around a screen with its theme,
// languages and a button that opens a dialog flow.
#pragma once

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/clients/vin_history_service.h"
#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/json.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

inline ui::Finder keyed(const std::string& k) { return ui::find::byKey(ui::ValueKey(k)); }

// A dialog task started from the opener: the page around the button owns it, as the app's
// pages own theirs, and `done` has its result only when it finished before that page went.
template <typename T>
base::Future<void> onPage(ui::Task<T> task, std::function<void(T)> done) {
  auto f = task.future();
  f.onComplete([f, done]() mutable {
    if (!f.error() && done) done(std::move(f).get());
  });
  return base::readyFuture();
}
inline ui::StateBase& pageOf(ui::BuildContext& c) { return *c.findAncestorState<ui::StateBase>(); }

class FleetScreensTest : public FleetBackendTest<OwnerBackendTest> {
 protected:
  explicit FleetScreensTest(const std::string& tag)
      : FleetBackendTest({.tag = tag, .organization = "Fleet Screens Co"}) {}

  void SetUp() override {
    FleetBackendTest::SetUp();
    VinHistoryService::instance().clearCache();
  }
  void TearDown() override {
    VinHistoryService::instance().clearCache();
    FleetBackendTest::TearDown();
  }

  // A vehicle of the organization added ten days before the widget tester's clock starts, with
  // the given columns set.
  std::int64_t vehicle(const base::Json& columns = base::Json::object()) {
    const std::string id =
        value("insert into public.fleet_vehicles (organization_id, created_at) values ($1::uuid, "
              "'2025-12-22T00:00:00Z') returning id::text",
              {org_});
    for (const auto& [column, v] : columns.items())
      sql("update public.fleet_vehicles t set " + column + " = r." + column +
              " from jsonb_populate_record(null::public.fleet_vehicles, $1::jsonb) r where t.id = "
              "$2::bigint",
          {base::Json{{column, v}}.dump(), id});
    return std::stoll(id);
  }
  base::Json vehicleRow(std::int64_t id) {
    return rows("select * from public.fleet_vehicles where id = $1::bigint",
                {std::to_string(id)})[0];
  }
  FleetVehiclesRow loaded(std::int64_t id) {
    return *supabase::testing::wait(FleetVehicleService::instance().getById(id));
  }
  std::int64_t schedule(std::int64_t vehicleId, const std::string& title,
                        const std::string& extra = "") {
    return std::stoll(value(
        "insert into public.fleet_maintenance_schedules (organization_id, fleet_vehicle_id, "
        "title, interval_miles, next_due_odometer, checklist_json) values ($1::uuid, $2::bigint, "
        "$3, 5000, nullif($4, '')::integer, '[\"Oil\", \"Filter\"]') returning id::text",
        {org_, std::to_string(vehicleId), title, extra}));
  }
  std::int64_t expense(std::int64_t vehicleId, const std::string& type, double amount,
                       const std::string& date, const std::string& scheduleId = "") {
    return std::stoll(
        value("insert into public.fleet_expenses (organization_id, fleet_vehicle_id, "
              "expense_type, amount, mileage, expense_date, maintenance_schedule_id) values "
              "($1::uuid, $2::bigint, $3, $4::float8, 1000, $5::date, nullif($6, '')::bigint) "
              "returning id::text",
              {org_, std::to_string(vehicleId), type, std::to_string(amount), date, scheduleId}));
  }

  // The app with `home`; `open` (when given) runs from the "Open" button on a page of its own.
  void pumpApp(ui::WidgetTester& t, ui::Widget home) {
    t.pumpWidget(ui::App({.theme = WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
                          .darkTheme = WexloomTheme::forBrightness(ui::Brightness::dark).toThemeData(),
                          .localizationsDelegates = AppLocalizations::delegates(),
                          .home = std::move(home)}));
  }
  void pumpOpener(ui::WidgetTester& t, std::function<base::Future<void>(ui::BuildContext&)> open) {
    pumpApp(t, ui::Builder({.builder = [open](ui::BuildContext& c) {
              ui::BuildContext* ctx = &c;
              return ui::Scaffold({.body = ui::TextButton(
                                       {.onPressed = [open, ctx] { base::unawaited(open(*ctx)); },
                                        .child = ui::Text("Open")})});
            }}));
    t.tap(ui::find::text("Open"));
  }

  // Without a signed-in user or organization, every fleet read fails; restore() undoes it.
  void dropOrganization() {
    savedUser_ = AuthService::instance().currentUser();
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
  }
  void restoreOrganization() { AuthService::instance().setCurrentUser(savedUser_); }

  std::string fieldText(ui::WidgetTester& t, const std::string& key) {
    return t
        .props<ui::EditableTextProps>(
            ui::find::descendant(keyed(key), ui::find::byKind("EditableText")))
        .text;
  }

  std::optional<supabase::User> savedUser_;
};

}  // namespace app::testing
