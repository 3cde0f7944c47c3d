// The clients' places, vehicles and contact preferences against the local backend: listing order,
// archived rows left out, one usual place (also for saves at once), the refusals, and rows of
// another organization.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/client_location_service.h"
#include "app/services/clients/client_vehicle_service.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

// Tests write through the services for client_ and check the tables with sql, which also reaches
// rows the services hold back: archived ones and those of another organization.
class ClientServicesBackendTest : public testing::OwnerBackendTest {
 protected:
  ClientServicesBackendTest()
      : OwnerBackendTest({.tag = "places-owner",
                          .organization = "Places",
                          .currentUser = false,
                          .client = "Dana"}) {}

  // Without an id a new place is added, with one that place is edited. A refused save leaves here
  // as an exception through wait, which the EXPECT_THROW checks below rely on.
  ClientLocationsRow save(ClientLocationService::PlaceFields fields, bool primary = false,
                          std::optional<std::int64_t> id = std::nullopt) {
    return wait(places().save(client_, std::move(fields), primary, id));
  }

  std::vector<std::string> listedNames(std::int64_t clientId) {
    std::vector<std::string> names;
    const std::vector<ClientLocationsRow> rows = wait(places().listForClient(clientId));
    for (const auto& row : rows) names.push_back(row.name());
    return names;
  }

  // Names of the client's places flagged usual, archived ones included.
  std::vector<std::string> usual() {
    std::vector<std::string> names;
    // Reads the table itself, since listForClient would hide an archived row that still has its
    // flag. A null is_primary is not true and drops out, and the order by name makes a result with
    // two names comparable.
    for (const auto& r : sql("select name from public.client_locations where client_id = $1 "
                             "and is_primary order by name",
                             {std::to_string(client_)}))
      names.push_back(r.at("name").get<std::string>());
    return names;
  }

  static ClientLocationService& places() { return ClientLocationService::instance(); }
};

TEST_F(ClientServicesBackendTest, PlacesListUsualFirstThenByNameWithoutArchived) {
  const auto cabin = save({.name = "Cabin", .street = "12 Oak Rd"});
  save({.name = "Barn", .notes = "Behind the silo"});
  const auto shed = save({.name = "Shed", .street = "1 Lane"});
  EXPECT_EQ(listedNames(client_), (std::vector<std::string>{"Barn", "Cabin", "Shed"}));

  // A place whose flag was never set sorts with the others, not first.
  sql("update public.client_locations set is_primary = null where id = $1",
      {std::to_string(shed.id())});
  // PostgreSQL puts nulls first in a descending sort, so ordering by the bare flag that way would
  // list Shed, whose flag is null, ahead of Cabin.
  save({.name = "Cabin", .street = "12 Oak Rd"}, /*primary=*/true, cabin.id());
  EXPECT_EQ(listedNames(client_), (std::vector<std::string>{"Cabin", "Barn", "Shed"}));

  // usual() also sees archived rows, so its empty result shows that archive clears the flag and
  // does not merely hide the place.
  wait(places().archive(cabin.id()));
  EXPECT_EQ(listedNames(client_), (std::vector<std::string>{"Barn", "Shed"}));
  EXPECT_TRUE(usual().empty());  // the archived usual place is no longer usual
}

TEST_F(ClientServicesBackendTest, SaveTrimsBlanksKeepsTheRowAndLeavesOneUsualPlace) {
  const auto home = save({.name = "  Main home ",
                          .street = " 12 Oak Rd ",
                          .unit = "   ",
                          .city = "Mesa",
                          .notes = "",
                          .latitude = 33.9686,
                          .longitude = -112.7298},
                         /*primary=*/true);
  EXPECT_EQ(home.name(), "Main home");
  EXPECT_EQ(home.street(), "12 Oak Rd");
  EXPECT_EQ(home.unit(), std::nullopt);
  EXPECT_EQ(home.notes(), std::nullopt);
  // Joins the parts that have a value, so the blank unit leaves no empty slot. Coordinates are
  // written with five decimals: 33.9686 becomes 33.96860.
  EXPECT_EQ(home.displayLabel(), "Main home · 12 Oak Rd · Mesa · 33.96860, -112.72980");
  const auto stored = sql("select organization_id::text as org, created_at::text as created "
                          "from public.client_locations where id = $1",
                          {std::to_string(home.id())})
                          .at(0);
  EXPECT_EQ(stored.at("org"), org_);

  // An archived usual place keeps its flag; the listed ones are cleared.
  const auto old = save({.name = "Old farm", .street = "9 Rd"});
  // Flag and deleted_at are set in one statement because Main home still holds the flag: the
  // database refuses a second unarchived place with it, as the next test shows.
  sql("update public.client_locations set is_primary = true, deleted_at = now() where id = $1",
      {std::to_string(old.id())});
  // Saves from a ServicePlace, whose note ends up in the row's notes. Being saved as usual takes
  // the flag from Main home, and being temporary does not keep the place out of the list.
  const auto cabin = wait(places().savePlace(
      client_, true, ServicePlace{.name = "Cabin", .note = "Gate by the barn", .temporary = true}));
  EXPECT_EQ(usual(), (std::vector<std::string>{"Cabin", "Old farm"}));

  // Editing updates the row in place; created_at stays.
  const auto edited = save({.name = "Main home", .street = "14 Oak Rd"}, false, home.id());
  EXPECT_EQ(edited.id(), home.id());
  EXPECT_EQ(edited.street(), "14 Oak Rd");
  // An edit replaces the whole set of fields: latitude was 33.9686 and is cleared because this
  // save did not pass it. A caller must hand in the values it wants to keep.
  EXPECT_EQ(edited.latitude(), std::nullopt);
  EXPECT_EQ(sql("select created_at::text as created from public.client_locations where id = $1",
                {std::to_string(home.id())})
                .at(0)
                .at("created"),
            stored.at("created"));
  EXPECT_EQ(listedNames(client_), (std::vector<std::string>{"Cabin", "Main home"}));
  EXPECT_EQ(cabin.notes(), "Gate by the barn");
}

TEST_F(ClientServicesBackendTest, UsualSavesAtOnceLeaveOneUsualPlace) {
  const auto barn = save({.name = "Barn", .street = "2 Rd"}, /*primary=*/true);
  // Started together: a new usual place and an edit that makes another place usual.
  const auto shed = save({.name = "Shed", .street = "3 Rd"});
  // Both saves are called before either is waited for, so their requests can overlap. Waiting for
  // one first would only test saves in sequence.
  auto adding = places().save(client_, {.name = "Cabin", .street = "1 Rd"}, true);
  auto editing = places().save(client_, {.name = "Shed", .street = "3 Rd"}, true, shed.id());
  wait(adding);
  wait(editing);
  EXPECT_EQ(usual().size(), 1u) << "usual places: " << ::testing::PrintToString(usual());
  // A single usual place would also be the result if neither save had taken the flag from Barn;
  // this rules that out.
  EXPECT_NE(usual(), std::vector<std::string>{"Barn"});

  // The backend itself holds the rule, whoever writes.
  EXPECT_THROW(sql("update public.client_locations set is_primary = true where id = $1",
                   {std::to_string(barn.id())}),
               std::exception);
  // An edit of a place that is not there writes nothing, not even the unmarking.
  const auto before = usual();
  // The id is a million past Barn's, so no place of this test has it. The save asks for the usual
  // flag, so clearing the other places before finding the row missing would change usual().
  EXPECT_THROW(save({.name = "Ghost", .street = "0 Rd"}, true, barn.id() + 1000000),
               std::exception);
  EXPECT_EQ(usual(), before);
}

TEST_F(ClientServicesBackendTest, RefusalsWriteNothing) {
  auto count = [&] {
    return sql("select count(*)::text as n from public.client_locations where client_id = $1",
               {std::to_string(client_)})
        .at(0)
        .at("n")
        .get<std::string>();
  };
  // Turns the outcome into text, so a save that goes through compares as "saved" against the
  // expected message and fails the check.
  auto message = [&](base::Future<ClientLocationsRow> f) {
    try {
      wait(f);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("saved");
  };
  EXPECT_EQ(message(places().save(client_, {.name = "   ", .street = "1 Rd"}, false)),
            "Name this place before saving it.");

  // A user of no organization: the context is refreshed once and is still missing.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(supabase::testing::uniqueEmail("places-loner"),
                                                     kPassword))
                  .session);
  // The context set for the owner would still name an organization, so it is dropped and the save
  // has to look it up for the user who has just signed up.
  AuthService::instance().setOrganizationContext(std::nullopt);
  EXPECT_EQ(message(places().save(client_, {.name = "Cabin", .street = "1 Rd"}, false)),
            "Organization not found. Sign out and back in, then try again.");
  EXPECT_EQ(count(), "0");
}

TEST_F(ClientServicesBackendTest, AnotherOrganizationsRowsAreNotSeenNorChanged) {
  const std::string stranger = sql("insert into auth.users (email) values ($1) returning id",
                                   {supabase::testing::uniqueEmail("places-stranger")})
                                   .at(0)
                                   .at("id")
                                   .get<std::string>();
  const std::string otherOrg =
      sql("insert into public.organizations (name, created_by) values ('Other', $1) "
          "returning id",
          {stranger})
          .at(0)
          .at("id")
          .get<std::string>();
  const std::int64_t otherClient = newClient(otherOrg, "Dana");
  const std::string otherPlace =
      sql("insert into public.client_locations (organization_id, client_id, name, is_primary) "
          "values ($1::uuid, $2, 'Their cabin', true) returning id",
          {otherOrg, std::to_string(otherClient)})
          .at(0)
          .at("id")
          .get<std::string>();
  sql("insert into public.client_vehicles (organization_id, client_id, make) "
      "values ($1::uuid, $2, 'Ford')",
      {otherOrg, std::to_string(otherClient)});
  // Both values differ from the answers given for no data, "any" and false. If the other
  // organization's row were read, the checks below would get "phone" and true.
  sql("update public.clients set preferred_contact_method = 'phone', sms_opt_out = true "
      "where id = $1",
      {std::to_string(otherClient)});

  EXPECT_TRUE(wait(places().listForClient(otherClient)).empty());
  EXPECT_TRUE(wait(ClientVehicleService::instance().listForClient(otherClient)).empty());
  auto& prefs = CommunicationPreferenceService::instance();
  EXPECT_EQ(wait(prefs.preferredMethodForClient(otherClient)), "any");
  EXPECT_FALSE(wait(prefs.hasOptedOutOfSms(otherClient)));

  // Pairs the test's own client with the id of the foreign place, the case where an update by id
  // alone would take the row over.
  EXPECT_THROW(save({.name = "Mine now", .street = "1 Rd"}, false, std::stoll(otherPlace)),
               std::exception);
  EXPECT_EQ(sql("select name, organization_id::text as org from public.client_locations "
                "where id = $1",
                {otherPlace})
                .at(0),
            (base::Json{{"name", "Their cabin"}, {"org", otherOrg}}));
}

TEST_F(ClientServicesBackendTest, VehiclesListPrimaryFirstThenMostRecentlyChanged) {
  // Inserts directly because saveVehicle stamps updated_at itself and the order needs fixed times.
  // An empty primary or deleted text becomes null through nullif.
  auto vehicle = [&](const std::string& make, const std::string& primary,
                     const std::string& updated, const std::string& deleted = "") {
    sql("insert into public.client_vehicles (organization_id, client_id, make, is_primary, "
        "updated_at, deleted_at) values ($1::uuid, $2, $3, nullif($4, '')::boolean, "
        "$5::timestamptz, "
        "nullif($6, '')::timestamptz)",
        {org_, std::to_string(client_), make, primary, updated, deleted});
  };
  vehicle("Old", "false", "2026-01-01T00:00:00Z");
  vehicle("New", "false", "2026-06-01T00:00:00Z");
  vehicle("Main", "true", "2025-01-01T00:00:00Z");
  // Flagged and changed last, so Gone would lead the list if archived rows were not removed.
  vehicle("Gone", "true", "2026-09-01T00:00:00Z", "2026-09-02T00:00:00Z");
  // The flag decides before the time: Unset changed in March, after Old in January, yet comes last
  // because a null flag sorts behind false.
  vehicle("Unset", "", "2026-03-01T00:00:00Z");
  std::vector<std::string> makes;
  const std::vector<ClientVehiclesRow> rows =
      wait(ClientVehicleService::instance().listForClient(client_));
  for (const auto& row : rows) makes.push_back(*row.make());
  EXPECT_EQ(makes, (std::vector<std::string>{"Main", "New", "Old", "Unset"}));
}

TEST_F(ClientServicesBackendTest, ContactPreferenceReadsAndWrites) {
  auto& prefs = CommunicationPreferenceService::instance();
  const std::string id = std::to_string(client_);
  // No value, and no row at all.
  EXPECT_EQ(wait(prefs.preferredMethodForClient(client_)), "any");
  EXPECT_FALSE(wait(prefs.hasOptedOutOfSms(client_)));
  // No client has the id -1, so this is the answer for a missing row, the same as for an unset
  // value.
  EXPECT_EQ(wait(prefs.preferredMethodForClient(-1)), "any");
  EXPECT_FALSE(wait(prefs.hasOptedOutOfSms(-1)));

  // A value outside the four comes back exactly as stored.
  sql("update public.clients set preferred_contact_method = ' EMAIL', sms_opt_out = true "
      "where id = $1",
      {id});
  EXPECT_EQ(wait(prefs.preferredMethodForClient(client_)), " EMAIL");
  EXPECT_TRUE(wait(prefs.hasOptedOutOfSms(client_)));

  // A device six hours behind UTC.
  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the text that getenv points to. From here on oldTz is
  // only tested for null.
  std::string savedTz = oldTz ? oldTz : "";
  setenv("TZ", "America/Chicago", 1);
  // Makes the C library take up the new zone at once. Chicago local time stored as if it were UTC
  // would be 5 or 6 hours off, 18000 or 21600 seconds, far outside the 120 allowed below.
  tzset();
  wait(prefs.updateClientPreference(client_, "phone"));
  if (oldTz) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    // An empty TZ is a setting of its own, so a variable that was absent is removed and not set to
    // "".
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(wait(prefs.preferredMethodForClient(client_)), "phone");
  EXPECT_EQ(
      sql("select sms_opt_out::text as o from public.clients where id = $1", {id}).at(0).at("o"),
      "true");  // the opt-out is never written here
  // The change is stamped with the moment it was made, whatever the device's time zone.
  EXPECT_EQ(sql("select (abs(extract(epoch from (now() - updated_at))) < 120)::text as fresh "
                "from public.clients where id = $1",
                {id})
                .at(0)
                .at("fresh"),
            "true");
}

}  // namespace
}  // namespace app
