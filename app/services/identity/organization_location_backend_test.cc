// The organization's sites against the local backend: one primary whatever the order or timing of
// the saves, archiving, the lookups, and the members who may only read.
#include "app/services/identity/organization_location_service.h"

#include <gtest/gtest.h>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "platform/supabase/testing/backend_env.h"

namespace app {
namespace {

using supabase::testing::wait;

// Tests run as the organization's owner until a test signs another user in. They write through the
// service and then read the table with plain SQL through `sql`, so the checks also see inactive
// and archived rows that the service's own lookups leave out.
class OrganizationLocationBackendTest : public testing::OwnerBackendTest {
 protected:
  OrganizationLocationBackendTest()
      : OwnerBackendTest({.tag = "sites-owner", .organization = "Sites", .currentUser = false}) {}

  // Blocks until the backend has answered; a refused save throws here instead of returning a row.
  OrganizationLocationsRow save(OrganizationLocationInput input) {
    return wait(service().saveLocation(std::move(input)));
  }

  // Names of the organization's sites flagged primary, archived ones included.
  std::vector<std::string> primaries(bool withArchived = false) {
    // Query parameters travel as text, so the flag goes as "true" or "false" and is cast in the
    // statement. The order by name makes the result comparable with a fixed list.
    std::vector<std::string> names;
    for (const auto& r :
         sql("select name from public.organization_locations where organization_id = $1::uuid "
             "and is_primary and ($2::boolean or deleted_at is null) order by name",
             {org_, withArchived ? "true" : "false"}))
      names.push_back(r.at("name").get<std::string>());
    return names;
  }

  static OrganizationLocationService& service() { return OrganizationLocationService::instance(); }
};

TEST_F(OrganizationLocationBackendTest, SavingAPrimaryLeavesExactlyOne) {
  // The name is trimmed before it is stored, and a code of three spaces becomes null, which leaves
  // the name alone as the label.
  const auto north = save({.name = "  North Shop ", .code = "   ", .isPrimary = true});
  EXPECT_EQ(north.name(), "North Shop");
  EXPECT_EQ(north.code(), std::nullopt);  // blanks are stored as none
  EXPECT_EQ(north.displayLabel(), "North Shop");
  // 36 is the length of a UUID in text form, 32 hex digits and 4 hyphens. The service sends no
  // location_id, so this shows that the backend filled it in.
  EXPECT_EQ(north.locationId()->size(), 36u);
  EXPECT_EQ(primaries(), std::vector<std::string>{"North Shop"});

  // An inactive former primary is cleared, an archived one keeps its flag.
  auto south = save({.name = "South Yard", .code = "STH", .sortOrder = 1});
  // Old Depot is flagged and archived by SQL, since saving it as primary through the service would
  // take the flag from North Shop.
  const auto old = save({.name = "Old Depot", .isPrimary = false, .sortOrder = 2});
  sql("update public.organization_locations set is_primary = true, deleted_at = now() "
      "where id = $1",
      {std::to_string(old.id())});
  // North Shop is now primary and inactive, a row that the default listing hides. The next primary
  // save has to clear it all the same.
  save({.id = north.id(), .name = "North Shop", .isPrimary = true, .isActive = false});
  // A save writes the whole site, not only what changed, so the code and the sort order are given
  // again; a code left out would be stored as null.
  south = save({.id = south.id(),
                .name = "South Yard",
                .code = " STH ",
                .street = "1 Main St",
                .isPrimary = true,
                .sortOrder = 1});
  EXPECT_EQ(south.displayLabel(), "STH · South Yard");
  EXPECT_EQ(south.street(), "1 Main St");
  EXPECT_EQ(primaries(), std::vector<std::string>{"South Yard"});
  // With archived rows counted there are two primaries: the rule of one covers non-archived sites
  // only.
  EXPECT_EQ(primaries(true), (std::vector<std::string>{"Old Depot", "South Yard"}));
  EXPECT_EQ(wait(service().getPrimary())->name(), "South Yard");

  // Two primary saves at once: both go through, one primary remains.
  auto a = service().saveLocation({.name = "East Lot", .isPrimary = true});
  // Both calls are made before either is waited for, so the two saves may overlap in the backend.
  auto b = service().saveLocation({.name = "West Lot", .isPrimary = true});
  wait(a);
  wait(b);
  // Either lot may win, so the test asks only for one primary that is not the earlier South Yard.
  EXPECT_EQ(primaries().size(), 1u);
  EXPECT_NE(primaries().front(), "South Yard");
}

TEST_F(OrganizationLocationBackendTest, ArchiveListingAndLookups) {
  // South Yard and East Lot share sort order 1 so that the name has to break the tie, while North
  // Shop has 0.
  const auto north = save({.name = "North Shop", .isPrimary = true, .sortOrder = 0});
  const auto south = save({.name = "South Yard", .isActive = false, .sortOrder = 1});
  const auto east = save({.name = "East Lot", .sortOrder = 1});
  // A site whose active flag was never set counts as active.
  sql("update public.organization_locations set is_active = null where id = $1",
      {std::to_string(east.id())});

  auto names = [](const std::vector<OrganizationLocationsRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name());
    return out;
  };
  // Both keys sort descending: 1 comes before 0, and within 1 "South Yard" comes before "East
  // Lot".
  EXPECT_EQ(names(wait(service().listActive({.includeInactive = true}))),
            (std::vector<std::string>{"South Yard", "East Lot", "North Shop"}));
  // Only South Yard, stored as inactive, drops out; East Lot with its null flag stays.
  EXPECT_EQ(names(wait(service().listActive())),
            (std::vector<std::string>{"East Lot", "North Shop"}));

  EXPECT_EQ(wait(service().getById(north.id()))->name(), "North Shop");
  EXPECT_EQ(wait(service().getById(south.id())), std::nullopt);  // inactive, though listed
  EXPECT_EQ(wait(service().getById(-1)), std::nullopt);

  wait(service().archiveLocation(north.id()));
  EXPECT_EQ(wait(service().getById(north.id())), std::nullopt);
  // North Shop still carries the flag, but the listing skips archived rows and no other site is
  // primary. There is no fallback to some other active site.
  EXPECT_EQ(wait(service().getPrimary()), std::nullopt);
  EXPECT_EQ(names(wait(service().listActive({.includeInactive = true}))),
            (std::vector<std::string>{"South Yard", "East Lot"}));
  // The two times are compared inside the database, on the stored values. They are equal because
  // archiving sends one timestamp for both columns.
  const auto row =
      sql("select is_active, is_primary, deleted_at = updated_at as same "
          "from public.organization_locations where id = $1",
          {std::to_string(north.id())});
  // Booleans come back from this query in PostgreSQL's text form, "t" or "f".
  EXPECT_EQ(row.at(0).at("is_active"), "f");
  EXPECT_EQ(row.at(0).at("is_primary"), "t");  // archiving leaves the flag
  EXPECT_EQ(row.at(0).at("same"), "t");
}

TEST_F(OrganizationLocationBackendTest, RefusalsOfTheServiceAndTheBackend) {
  // Gives the message of the exception, or "" when the call succeeds. Comparing with "" therefore
  // asks for some refusal without fixing the backend's wording.
  auto failure = [](auto future) -> std::string {
    try {
      wait(future);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(failure(service().saveLocation({.name = "   "})), "Location name is required.");
  const auto north = save({.name = "North Shop"});

  // A member of the organization.
  const std::string memberEmail = supabase::testing::uniqueEmail("sites-member");
  // Signing up replaces the owner's session on the shared client, so the calls below reach the
  // backend as the new member.
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signUp(memberEmail, kPassword)).session);
  sql("insert into public.organization_members (organization_id, user_id, role) "
      "select $1::uuid, id, 'member' from auth.users where email = $2",
      {org_, memberEmail});
  actAs("member");
  // The name is valid here, so the missing right is the one reason for the refusal.
  EXPECT_EQ(failure(service().saveLocation({.name = "Mine"})),
            "Only admins can manage shop locations.");
  EXPECT_EQ(failure(service().archiveLocation(north.id())),
            "Only admins can manage shop locations.");
  EXPECT_EQ(wait(service().listActive()).size(), 1u);  // members still read

  // Past the app's check, the backend refuses the member too.
  EXPECT_NE(failure(SupaLoom::client()->rpc(
                "save_organization_location",
                {{"p_id", nullptr}, {"p_values", {{"organization_id", org_}, {"name", "Mine"}}}})),
            "");
  // Writing to the table directly must fail as well, not only the call of the procedure.
  EXPECT_NE(
      failure(OrganizationLocationsTable().insert({{"organization_id", org_}, {"name", "Mine"}})),
      "");
  // This update ends without an error even though it changes nothing, so the stored name, read
  // back with SQL, is what proves the refusal.
  wait(OrganizationLocationsTable().update(
      {{"name", "Taken"}}, [&](supabase::PostgrestQuery q) { return q.eq("id", north.id()); }));
  EXPECT_EQ(sql("select name from public.organization_locations where id = $1",
                {std::to_string(north.id())})
                .at(0)
                .at("name"),
            "North Shop");

  // Without an organization every call names the way out.
  AuthService::instance().setOrganizationContext(std::nullopt);
  // Clearing the context is not enough: the service refreshes an empty one, and a session still
  // signed in could bring the organization back.
  wait(SupaLoom::client()->auth().signOut());
  EXPECT_EQ(failure(service().listActive()),
            "Organization not found. Sign out and back in, then try again.");
  // The organization is looked up before the rights are checked, so this message comes and not the
  // one about admins.
  EXPECT_EQ(failure(service().saveLocation({.name = "North"})),
            "Organization not found. Sign out and back in, then try again.");
}

}  // namespace
}  // namespace app
