// The vehicles section against the local backend: the primary first with its line, the work
// history under a tapped card, a removal that keeps the jobs, and the same screens in Spanish.
#include <gtest/gtest.h>

#include <string>

#include "app/backend/supabase/supa_loom.h"
#include "app/clients/client_vehicles_section.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// The base class supplies the sql() helper and the org_ and client_ ids used below.
class ClientVehiclesSectionBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientVehiclesSectionBackendTest()
      : OwnerBackendTest({.tag = "vehicles-section",
                          .organization = "Section",
                          .currentUser = false,
                          .client = "Lu"}) {}
};

// Both screens work on the same rows in sequence: the English pass removes the Ram, so the Spanish
// one starts with just the Ford and ends with an empty list.
TEST_F(ClientVehiclesSectionBackendTest, ListsOpensHistoryAndRemoves) {
  const std::string client = std::to_string(client_);
  // Year, model and plate are fixed, so a card's title differs by make alone: "Ram" shows as "2020
  // Ram Van". Returns the new row's id as text.
  auto vehicle = [&](const std::string& make, const std::string& primary) {
    return sql("insert into public.client_vehicles (organization_id, client_id, year, make, "
               "model, license_plate, is_primary) values ($1::uuid, $2, 2020, $3, 'Van', 'PL8', "
               "$4::boolean) returning id",
               {org_, client, make, primary})
        .at(0)
        .at("id")
        .get<std::string>();
  };
  // The primary goes in second, so insertion order alone would not put it first.
  vehicle("Ford", "false");
  const std::string main = vehicle("Ram", "true");
  // The job belongs to the Ram: it fills that card's history here and must still point at it after
  // the removal.
  sql("insert into public.jobs (organization_id, job_id, title, status, client_vehicle_id, "
      "scheduled_date) values ($1::uuid, 'J-7', 'Brake job', 'completed', $2, "
      "'2026-03-04T12:00:00Z')",
      {org_, main});

  {
    WidgetTester t;
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold({.body = SingleChildScrollView(
                                   {.child = make<ClientVehiclesSection>(std::stoll(client))})})}));
    t.pumpUntil([&] { return t.exists(find::text("2020 Ram Van")); }, "the vehicles");
    // The Ram's line joins the primary mark to the plate; the Ford has the same plate without a
    // mark, which gives the bare "PL8".
    EXPECT_TRUE(t.exists(find::text("Primary · PL8")));
    EXPECT_TRUE(t.exists(find::text("PL8")));
    t.tap(find::text("2020 Ram Van"));
    t.pumpUntil([&] { return t.exists(find::text("Brake job")); }, "the history");
    // The key ends in the row's id, which picks the Ram's menu while two cards are listed.
    t.tap(find::byKey(ValueKey("vehicle-menu-" + main)));
    t.pumpAndSettle();
    t.tap(find::text("Remove"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(
        find::text("Remove 2020 Ram Van from this customer? Past jobs stay linked in history.")));
    t.tap(find::byKey(ValueKey("vehicle-remove-confirm")));
    // Waits for both conditions, so a list that is momentarily blank while it reloads doesn't
    // count as the removal.
    t.pumpUntil(
        [&] {
          return !t.exists(find::text("2020 Ram Van")) && t.exists(find::text("2020 Ford Van"));
        },
        "the removal");
    // The history was open under the removed card and has to go with it.
    EXPECT_FALSE(t.exists(find::text("Brake job")));
  }
  {
    // In Spanish: the same list, its menu, an empty history, the removal question.
    const std::string other =
        sql("select id from public.client_vehicles where client_id = $1 and deleted_at is null",
            {client})
            .at(0)
            .at("id")
            .get<std::string>();
    WidgetTester t;
    t.pumpWidget(
        App({.locale = Locale{"es", ""},
             .localizationsDelegates = AppLocalizations::delegates(),
             .home = Scaffold({.body = SingleChildScrollView(
                                   {.child = make<ClientVehiclesSection>(std::stoll(client))})})}));
    t.pumpUntil([&] { return t.exists(find::text("2020 Ford Van")); }, "the vehicles");
    // The query above skips rows with deleted_at set, so this id is the Ford's.
    t.tap(find::byKey(ValueKey("vehicle-menu-" + other)));
    t.pumpAndSettle();
    // Mixes the section's own texts with the entries of the menu just opened, so the check has to
    // run before an entry is tapped.
    const char* shown[] = {
        "Vehículos",
        "Agregar",
        ("Escanea o busca un VIN para llenar año, marca y modelo. Agrega color y notas de mejoras. "
         "Los trabajos vinculados al vehículo arman el historial de servicio."),
        "Historial de trabajo",
        "Editar",
        "Quitar",
    };
    for (const char* text : shown) EXPECT_TRUE(t.exists(find::text(text))) << text;
    t.tap(find::text("Historial de trabajo"));
    // No job was inserted for the Ford, so its history shows the empty message.
    t.pumpUntil(
        [&] {
          return t.exists(find::text(
              "Aún no hay trabajos vinculados a este vehículo. Selecciónalo al crear un trabajo."));
        },
        "the empty history");
    // With the history open, the same menu entry now offers to hide it.
    t.tap(find::byKey(ValueKey("vehicle-menu-" + other)));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Ocultar historial")));
    t.tap(find::text("Quitar"));
    t.pumpAndSettle();
    for (const char* text : {"¿Quitar vehículo?",
                             ("¿Quitar 2020 Ford Van de este cliente? Los trabajos anteriores "
                              "siguen en el historial."),
                             "Cancelar"})
      EXPECT_TRUE(t.exists(find::text(text))) << text;
    t.tap(find::byKey(ValueKey("vehicle-remove-confirm")));
    // The Ford was the last vehicle, so removing it brings up the empty list's message.
    t.pumpUntil(
        [&] {
          return t.exists(
              find::text("Aún no hay vehículos. Agrega autos, camiones o equipo del cliente."));
        },
        "the empty list");
  }
  // The job still names the removed vehicle.
  EXPECT_EQ(sql("select title from public.jobs where client_vehicle_id = $1", {main})
                .at(0)
                .at("title")
                .get<std::string>(),
            "Brake job");
  // The organization context and the backend connection are process-wide and would otherwise carry
  // over into the next test.
  AuthService::instance().setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

}  // namespace
}  // namespace app
