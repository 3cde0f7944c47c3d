// Client vehicles and the VIN history settings against the local backend: saves trimmed and
// upper-cased, edits that keep the key, archiving, one primary also when two saves race, the work
// history by client_vehicle_id, and the organization's report settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/services/clients/vin_history_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "platform/supabase/testing/backend_env.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using supabase::testing::wait;
using Fields = ClientVehicleService::VehicleFields;

class ClientVehiclesBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientVehiclesBackendTest()
      : OwnerBackendTest({.tag = "vehicles-owner", .organization = "Vehicles", .client = "Rae"}) {}
  void TearDown() override {
    OwnerBackendTest::TearDown();
    // The service is one object for the whole process, so settings kept from this test's
    // organization would otherwise answer in the next test.
    VinHistoryService::instance().clearCache();
  }

  ClientVehiclesRow save(Fields fields, bool primary = false,
                         std::optional<std::int64_t> id = std::nullopt) {
    return wait(service().saveVehicle(client_, id, std::move(fields), primary));
  }

  // Makes of the client's vehicles flagged primary and not archived.
  std::vector<std::string> primaries() {
    std::vector<std::string> makes;
    // Read from the table and sorted by make, so a result with two primaries looks the same each
    // time. Archived rows are left out because they may keep their flag.
    for (const auto& r : sql("select make from public.client_vehicles where client_id = $1 "
                             "and is_primary and deleted_at is null order by make",
                             {std::to_string(client_)}))
      makes.push_back(r.at("make").get<std::string>());
    return makes;
  }

  static ClientVehicleService& service() { return ClientVehicleService::instance(); }
};

TEST_F(ClientVehiclesBackendTest, SaveCleansTheTextsAndAnEditKeepsTheKey) {
  // Only the ends are trimmed: the blank inside the vin stays, so "  1ftfw1et 9dfc10312 " becomes
  // "1FTFW1ET 9DFC10312". The line break after the notes goes as well, and texts with nothing left
  // become no value.
  const ClientVehiclesRow added = save({.year = 2019,
                                        .mileage = 42000,
                                        .make = "  Ford ",
                                        .model = "F-150",
                                        .trim = "   ",
                                        .color = " Blue ",
                                        .vin = "  1ftfw1et 9dfc10312 ",
                                        .licensePlate = " abc-123 ",
                                        .nickname = "",
                                        .notes = "  lift kit\n"});
  EXPECT_EQ(added.make(), "Ford");
  EXPECT_EQ(added.vin(), "1FTFW1ET 9DFC10312");
  EXPECT_EQ(added.licensePlate(), "ABC-123");
  EXPECT_EQ(added.trim(), std::nullopt);
  EXPECT_EQ(added.nickname(), std::nullopt);
  EXPECT_EQ(added.notes(), "lift kit");
  EXPECT_EQ(added.year(), 2019);
  EXPECT_EQ(added.mileage(), 42000);
  EXPECT_EQ(added.organizationId(), org_);
  EXPECT_EQ(added.userId(), SupaLoom::client()->auth().currentUser()->id);
  ASSERT_TRUE(added.vehicleId());
  // The text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(added.vehicleId()->size(), 36u);
  EXPECT_FALSE(added.isPrimary());

  const ClientVehiclesRow edited = save({.make = "Ford", .model = "Ranger"}, false, added.id());
  EXPECT_EQ(edited.id(), added.id());
  // vehicleId, userId and createdAt are sent only for a new vehicle, so an edit must hand back the
  // ones from the first save.
  EXPECT_EQ(edited.vehicleId(), added.vehicleId());
  EXPECT_EQ(edited.userId(), added.userId());
  EXPECT_EQ(edited.createdAt(), added.createdAt());
  EXPECT_EQ(edited.model(), "Ranger");
  // The year was 2019 and the edit did not pass it: fields left out are cleared, not kept.
  EXPECT_EQ(edited.year(), std::nullopt);
  EXPECT_EQ(edited.vin(), std::nullopt);

  const auto read = wait(service().getById(added.id()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->model(), "Ranger");
}

TEST_F(ClientVehiclesBackendTest, PrimarySavesLeaveOnePrimary) {
  const auto a = save({.make = "A"}, true);
  const auto b = save({.make = "B"}, true);
  EXPECT_EQ(primaries(), (std::vector<std::string>{"B"}));
  save({.make = "A"}, true, a.id());
  EXPECT_EQ(primaries(), (std::vector<std::string>{"A"}));
  // A save without the flag leaves the others as they were.
  save({.make = "C"});
  save({.make = "B2"}, false, b.id());
  EXPECT_EQ(primaries(), (std::vector<std::string>{"A"}));
  // Saving the primary itself without the flag takes it away, and no other vehicle moves up. A
  // client may have no primary.
  save({.make = "A"}, false, a.id());
  EXPECT_TRUE(primaries().empty());

  // Two primary saves at once: one wins, never both.
  auto first = service().saveVehicle(client_, std::nullopt, {.make = "X"}, true);
  // Called before the first is waited for, so the two saves can overlap. Both must succeed: a save
  // that lost with an exception would throw out of wait and fail the test.
  auto second = service().saveVehicle(client_, std::nullopt, {.make = "Y"}, true);
  wait(first);
  wait(second);
  const auto left = primaries();
  // ASSERT stops the test on an empty list, since left[0] is read next.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0] == "X" || left[0] == "Y") << left[0];

  // The index holds even against a direct write.
  EXPECT_THROW(sql("update public.client_vehicles set is_primary = true where client_id = $1",
                   {std::to_string(client_)}),
               std::exception);
}

TEST_F(ClientVehiclesBackendTest, ArchivingHidesTheVehicleAndKeepsItsJobs) {
  const auto car = save({.make = "Mazda"}, true);
  const auto other = save({.make = "Kia"});
  auto job = [&](const std::string& title, const std::string& scheduled, const std::string& created,
                 std::int64_t vehicle) {
    // An empty scheduled text becomes a null date through nullif. The times are given, so the
    // order does not depend on when the test runs.
    sql("insert into public.jobs (organization_id, job_id, title, client_vehicle_id, "
        "scheduled_date, created_at) values ($1::uuid, gen_random_uuid()::text, $2, $3, "
        "nullif($4, '')::timestamptz, $5::timestamptz)",
        {org_, title, std::to_string(vehicle), scheduled, created});
  };
  job("Brakes", "2026-03-01T00:00:00Z", "2026-01-01T00:00:00Z", car.id());
  // Has the newest created_at but no date, and still comes last: the scheduled date decides first,
  // nulls go to the end, and created_at counts only between equal dates.
  job("Unscheduled", "", "2026-05-01T00:00:00Z", car.id());
  job("Oil", "2026-06-01T00:00:00Z", "2026-01-01T00:00:00Z", car.id());
  // Belongs to the other vehicle, and its date lies between Oil and Brakes, so a missing filter
  // would show in the middle of the list.
  job("Tyres", "2026-04-01T00:00:00Z", "2026-01-01T00:00:00Z", other.id());

  auto titles = [&](std::int64_t vehicle) {
    std::vector<std::string> out;
    const std::vector<JobsRow> jobs = wait(service().listWorkHistory(vehicle));
    for (const auto& j : jobs) out.push_back(j.title());
    return out;
  };
  EXPECT_EQ(titles(car.id()), (std::vector<std::string>{"Oil", "Brakes", "Unscheduled"}));

  // The jobs point at the row by id, and archiving keeps the row, so the history below is
  // unchanged while getById and the list no longer give the vehicle.
  wait(service().archiveVehicle(car.id()));
  EXPECT_EQ(wait(service().getById(car.id())), std::nullopt);
  std::vector<std::int64_t> listed;
  const std::vector<ClientVehiclesRow> rows = wait(service().listForClient(client_));
  for (const auto& v : rows) listed.push_back(v.id());
  EXPECT_EQ(listed, (std::vector<std::int64_t>{other.id()}));
  EXPECT_EQ(titles(car.id()), (std::vector<std::string>{"Oil", "Brakes", "Unscheduled"}));
  // The archived primary no longer blocks a new one.
  save({.make = "Kia"}, true, other.id());
  EXPECT_EQ(primaries(), (std::vector<std::string>{"Kia"}));
}

TEST_F(ClientVehiclesBackendTest, AnotherOrganizationsVehiclesAreNotSeenNorChanged) {
  const std::string foreignOrg =
      sql("insert into public.organizations (name) values ('Elsewhere') returning id")
          .at(0)
          .at("id")
          .get<std::string>();
  const std::int64_t foreignClient = newClient(foreignOrg, "Rae");
  const std::int64_t foreignCar = std::stoll(
      sql("insert into public.client_vehicles (organization_id, client_id, make, is_primary) "
          "values ($1::uuid, $2, 'Theirs', true) returning id",
          {foreignOrg, std::to_string(foreignClient)})
          .at(0)
          .at("id")
          .get<std::string>());
  // An id of another organization answers like one that does not exist, with no value rather than
  // an exception.
  EXPECT_EQ(wait(service().getById(foreignCar)), std::nullopt);
  EXPECT_TRUE(wait(service().listForClient(foreignClient)).empty());
  // Both ids belong to the other organization and fit together, so the refusal cannot come from a
  // mismatch between client and vehicle.
  EXPECT_ANY_THROW(wait(service().saveVehicle(foreignClient, foreignCar, {.make = "Mine"}, true)));
  EXPECT_EQ(
      sql("select make from public.client_vehicles where id = $1", {std::to_string(foreignCar)})
          .at(0)
          .at("make")
          .get<std::string>(),
      "Theirs");
}

TEST_F(ClientVehiclesBackendTest, WithoutAnOrganizationNothingIsWritten) {
  AuthService::instance().setOrganizationContext(std::nullopt);
  // The refresh finds this user's organization; sign out so that it cannot.
  wait(SupaLoom::client()->auth().signOut());
  // Caught by hand because the message counts too. An exception of another type is not caught here
  // and fails the test.
  try {
    wait(service().saveVehicle(client_, std::nullopt, {.make = "Ghost"}, false));
    ADD_FAILURE() << "saved";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), ClientVehicleService::kNoOrganization);
  }
  EXPECT_TRUE(
      sql("select id from public.client_vehicles where client_id = $1", {std::to_string(client_)})
          .empty());
}

TEST_F(ClientVehiclesBackendTest, HistorySettingsComeFromTheOrganizationRow) {
  ui::MessageHub hub;
  ui::setAppEndpoint(&hub.app());
  std::vector<std::string> opened;
  ui::MethodChannel desktop(plugins::kUrlLauncherChannel, &hub.platform());
  // Plays the desktop side: notes the url and answers null. opened is declared before the channel,
  // so it outlives the handler that refers to it.
  desktop.setMethodCallHandler([&](const ui::MethodCall& call) -> base::Future<base::Json> {
    opened.push_back(ui::requireArgument<std::string>(call, "url"));
    co_return base::Json();
  });
  auto& history = VinHistoryService::instance();
  history.clearCache();
  // This read also fills the cache with the unconfigured answer, which is what the second read
  // gets although the row has changed by then.
  EXPECT_FALSE(wait(history.getConfig()).isConfigured());

  sql("update public.organizations set vin_history_config = $2::jsonb where id = $1::uuid",
      {org_, R"({"provider":"carfax","enabled":true,"prompt_on_add":true,
                   "report_url_template":"https://reports.example/r?vin={vin}&v={VIN}"})"});
  // Kept from the first read until a refresh.
  EXPECT_FALSE(wait(history.getConfig()).isConfigured());
  const VinHistoryConfig config = wait(history.getConfig(/*forceRefresh=*/true));
  EXPECT_TRUE(config.isConfigured());
  EXPECT_TRUE(config.promptOnAdd);
  EXPECT_EQ(config.providerLabel(), "CARFAX");
  // Both {vin} and {VIN} are filled with the upper-cased number.
  EXPECT_TRUE(wait(history.openReportForVin("1ftfw1et9dfc10312")));
  // A blank and a hyphen hold no number, so the answer is false and opened keeps its single entry.
  EXPECT_FALSE(wait(history.openReportForVin(" - ")));
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "https://reports.example/r?vin=1FTFW1ET9DFC10312&v=1FTFW1ET9DFC10312"}));

  // A template whose only placeholder is upper case is not configured; a member of the wrong
  // type gives the defaults.
  sql("update public.organizations set vin_history_config = $2::jsonb where id = $1::uuid",
      {org_, R"({"provider":"carfax","enabled":true,"report_url_template":"https://r/{VIN}"})"});
  EXPECT_FALSE(wait(history.getConfig(true)).isConfigured());
  sql("update public.organizations set vin_history_config = '{\"enabled\":\"yes\"}' "
      "where id = $1::uuid",
      {org_});
  EXPECT_FALSE(wait(history.getConfig(true)).isConfigured());
  // hub ends with this test, so the global endpoint is cleared first.
  ui::setAppEndpoint(nullptr);
}

}  // namespace
}  // namespace app
