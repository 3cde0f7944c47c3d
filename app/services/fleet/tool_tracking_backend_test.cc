// The tool register on the local backend: registering and finding tools, custody changes with
// their history rows written together, two check-outs at once, and the people a tool can go to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/fleet/fleet_backend_fixture.h"
#include "app/services/fleet/maintenance_service.h"
#include "app/services/fleet/tool_tracking_service.h"
#include "app/services/testing/proxied_owner_backend_test.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

// The helpers toolId(), tool() and moves() read the tables by SQL, so what the service wrote is
// checked without relying on its own reads. whereabouts() goes through the service on purpose, as
// it checks the joined row and the label made from it.
class ToolTrackingTest : public testing::FleetBackendTest<testing::ProxiedOwnerBackendTest> {
 protected:
  ToolTrackingTest()
      : FleetBackendTest({.tag = "tools", .organization = "Tool Co", .otherOrganization = true}) {}

  ToolTrackingService& tools() { return ToolTrackingService::instance(); }
  // Without an organization given, the place belongs to the test's own one, org_.
  std::int64_t place(const std::string& name, const std::string& org = "") {
    return std::stoll(
        value("insert into public.storage_locations (organization_id, name) values ($1::uuid, $2) "
              "returning id::text",
              {org.empty() ? org_ : org, name}));
  }
  // Looks inside org_ only, since another organization can hold the same barcode. The code must be
  // given as stored, that is trimmed.
  std::int64_t toolId(const std::string& barcode) {
    return std::stoll(
        value("select id::text from public.tool_assets where organization_id = "
              "$1::uuid and barcode = $2",
              {org_, barcode}));
  }
  // Takes the first row unchecked, so the id must exist.
  Json tool(std::int64_t id) {
    return rows("select * from public.tool_assets where id = $1::bigint", {std::to_string(id)})[0];
  }
  // Ordered by id so that the rows can be compared by position with an expected list.
  Json moves(std::int64_t id) {
    return rows(
        "select move_type, from_location_id, to_location_id, quantity, barcode_scanned, notes, "
        "created_by from public.inventory_moves where tool_asset_id = $1::bigint order by id",
        {std::to_string(id)});
  }
  // Turns a null name or place into none before asking for the label. The tool must be visible to
  // the current organization, as the result of getTool() is used unchecked.
  std::string whereabouts(std::int64_t id) {
    const auto row = wait(tools().getTool(id));
    const Json place = row->value("storage_locations", Json());
    return ToolCustody::placeLabel(
        row->value("checked_out_name", Json()).is_string()
            ? std::optional((*row)["checked_out_name"].get<std::string>())
            : std::nullopt,
        place.is_object() ? std::optional(place["name"].get<std::string>()) : std::nullopt);
  }
};

TEST_F(ToolTrackingTest, RegisteringRefusesBlanksAndDuplicates) {
  const auto shelf = place("Shelf");
  // The service answers none on success and a message for the user on refusal. The spaces here are
  // trimmed before storing, and the blank model is stored as null.
  EXPECT_EQ(
      wait(tools().registerTool(" 0012345678905 ", shelf, " Core drill ", " Hilti ", " ", "SN-1")),
      std::nullopt);
  const Json row = tool(toolId("0012345678905"));
  EXPECT_EQ(row["name"], "Core drill");
  EXPECT_EQ(row["brand"], "Hilti");
  EXPECT_EQ(row["model"], nullptr);
  EXPECT_EQ(row["serial_number"], "SN-1");
  EXPECT_EQ(row["current_location_id"], shelf);
  EXPECT_EQ(row["checked_out_name"], nullptr);

  // The last case repeats the code registered above, so it depends on that registration having
  // come first.
  const struct {
    const char* barcode;
    const char* name;
    const char* refusal;
  } refused[] = {
      {"T-2", "  ", "Enter a name for the tool."},
      {"  ", "Saw", "A barcode or tool code is required."},
      {"0012345678905", "Other drill", "A tool with this barcode is already in inventory."},
  };
  for (const auto& r : refused)
    EXPECT_EQ(wait(tools().registerTool(r.barcode, std::nullopt, r.name)), r.refusal) << r.name;
  // Another organization may use the same code.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = otherOrg_, .role = "owner"});
  // Setting the context alone gives no membership, so some refusal is expected; its wording is
  // left open. The lookups further down need the first organization again, hence the switch back
  // to the owner.
  EXPECT_NE(wait(tools().registerTool("0012345678905", std::nullopt, "Theirs")), std::nullopt)
      << "not a member there";
  actAs("owner");

  // A scanned code finds the tool through its variants.
  EXPECT_EQ((*wait(tools().findByBarcode("012345678905")))["name"], "Core drill");
  // The lookup above leaves out one leading zero of the 13 digits; this one uses the code as
  // stored. The row found carries its place as a nested object.
  EXPECT_EQ((*wait(tools().findByBarcode("0012345678905")))["storage_locations"]["name"], "Shelf");
  EXPECT_EQ(wait(tools().findByBarcode("  ")), std::nullopt);
  EXPECT_EQ(wait(tools().findByBarcode("999")), std::nullopt);
  // The event keeps the barcode exactly as passed, spaces included, while the stored row has it
  // trimmed.
  EXPECT_EQ(value("select count(*)::text from public.analytics_events where organization_id = "
                  "$1::uuid and event_name = 'tool_registered' and properties->>'barcode' = "
                  "' 0012345678905 '",
                  {org_}),
            "1");
}

// Four changes are accepted and three calls are refused. The history must hold exactly the four,
// so neither a refusal nor the registration may leave a row.
TEST_F(ToolTrackingTest, CustodyChangesAndMovesEachLeaveOneHistoryRow) {
  const auto shelf = place("Shelf"), van = place("Van 2");
  ASSERT_EQ(wait(tools().registerTool("T-1", shelf, "Bender")), std::nullopt);
  const auto id = toolId("T-1");
  EXPECT_EQ(whereabouts(id), "Shelf");

  EXPECT_EQ(wait(tools().checkInTool(van, id)), "This tool is already in.");
  EXPECT_EQ(wait(tools().checkoutTool("  ", std::nullopt, id)), "Choose who is taking the tool.");
  // The name is trimmed, and a blank user id is stored as null: a tool can go to someone without
  // an account.
  EXPECT_EQ(wait(tools().checkoutTool(" Sam Ruiz ", " ", id)), std::nullopt);
  Json row = tool(id);
  EXPECT_EQ(row["checked_out_name"], "Sam Ruiz");
  EXPECT_EQ(row["checked_out_user_id"], nullptr);
  EXPECT_NE(row["checked_out_at"], nullptr);
  // A check-out leaves the tool's location in place, which is why the label can still say where it
  // was last.
  EXPECT_EQ(whereabouts(id), "With Sam Ruiz \u00b7 last at Shelf");
  EXPECT_EQ(wait(tools().checkoutTool("Ann", ownerId_, id)), "Already checked out to Sam Ruiz.");

  // A tool that is out can move and stays out.
  EXPECT_EQ(wait(tools().moveTool(van, id, "scanned-variant")), std::nullopt);
  EXPECT_EQ(tool(id)["checked_out_name"], "Sam Ruiz");
  // The tool was moved to the van while out, so this check-in must be recorded as coming from the
  // van and not from the shelf it was taken from.
  EXPECT_EQ(wait(tools().checkInTool(shelf, id)), std::nullopt);
  EXPECT_EQ(whereabouts(id), "Shelf");
  EXPECT_EQ(tool(id)["checked_out_at"], nullptr);
  EXPECT_EQ(wait(tools().moveTool(van, id)), std::nullopt);

  // A check-out has no destination, as the tool goes to a person. The scanned code is stored where
  // one was passed; the other rows fall back to the tool's own barcode, T-1.
  const Json want = Json::array({
      {{"move_type", "tool_checkout"},
       {"from_location_id", shelf},
       {"to_location_id", nullptr},
       {"quantity", 1},
       {"barcode_scanned", "T-1"},
       {"notes", "Checked out to Sam Ruiz"},
       {"created_by", ownerId_}},
      {{"move_type", "tool_move"},
       {"from_location_id", shelf},
       {"to_location_id", van},
       {"quantity", 1},
       {"barcode_scanned", "scanned-variant"},
       {"notes", nullptr},
       {"created_by", ownerId_}},
      {{"move_type", "tool_checkin"},
       {"from_location_id", van},
       {"to_location_id", shelf},
       {"quantity", 1},
       {"barcode_scanned", "T-1"},
       {"notes", "Checked in"},
       {"created_by", ownerId_}},
      {{"move_type", "tool_move"},
       {"from_location_id", shelf},
       {"to_location_id", van},
       {"quantity", 1},
       {"barcode_scanned", "T-1"},
       {"notes", nullptr},
       {"created_by", ownerId_}},
  });
  EXPECT_EQ(moves(id), want);
  // Check-out and check-in are counted under the same event name as the moves, which makes four.
  EXPECT_EQ(value("select count(*)::text from public.analytics_events where organization_id = "
                  "$1::uuid and event_name = 'tool_moved'",
                  {org_}),
            "4");
}

TEST_F(ToolTrackingTest, OfTwoCheckOutsAtOnceOneWins) {
  ASSERT_EQ(wait(tools().registerTool("T-9", std::nullopt, "Threader")), std::nullopt);
  const auto id = toolId("T-9");
  // Both calls are made before either is waited for. Waiting for the first one here would settle
  // it before the second began, and nothing would compete.
  auto first = tools().checkoutTool("Ann", std::nullopt, id);
  auto second = tools().checkoutTool("Bo", std::nullopt, id);
  const auto a = wait(first), b = wait(second);
  // Exactly one of the two may carry a refusal. Which one is left open, so the checks below take
  // the holder's name from the stored row.
  EXPECT_NE(a.has_value(), b.has_value()) << a.value_or("-") << " / " << b.value_or("-");
  const std::string holder = tool(id)["checked_out_name"];
  EXPECT_EQ(a ? *a : *b, "Already checked out to " + holder + ".");
  const Json history = moves(id);
  // The loser must leave no history row. This has to be an ASSERT because the next line reads the
  // first element.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["notes"], "Checked out to " + holder);
}

TEST_F(ToolTrackingTest, NothingOfAnotherOrganizationAndNothingWithoutOne) {
  // Inserted by SQL, because the service works for the current organization only.
  const auto theirs = std::stoll(value(
      "insert into public.tool_assets (organization_id, barcode, name) values ($1::uuid, 'X', "
      "'Theirs') returning id::text",
      {otherOrg_}));
  // A place of the test's own organization, so that the refusals below come from the tool and not
  // from the place.
  const auto mine = place("Mine");
  EXPECT_EQ(wait(tools().getTool(theirs)), std::nullopt);
  EXPECT_EQ(wait(tools().checkoutTool("Ann", std::nullopt, theirs)), "Tool not found.");
  EXPECT_EQ(wait(tools().checkInTool(mine, theirs)), "Tool not found.");
  EXPECT_EQ(wait(tools().moveTool(mine, theirs)), "Tool not found.");
  EXPECT_TRUE(wait(tools().listTools()).empty());
  // Read by SQL, as the service can't see this tool: the refused check-out must not have changed
  // it.
  EXPECT_EQ(tool(theirs)["checked_out_name"], nullptr);

  // From here on the context is empty. Changes answer with a refusal, while the lists come back
  // empty.
  AuthService::instance().setOrganizationContext(std::nullopt);
  for (const auto& refusal :
       {wait(tools().registerTool("Y", std::nullopt, "Y")),
        wait(tools().checkoutTool("Ann", std::nullopt, theirs)),
        wait(tools().checkInTool(mine, theirs)), wait(tools().moveTool(mine, theirs))})
    EXPECT_EQ(refusal, "Not signed in.");
  EXPECT_TRUE(wait(tools().listTools()).empty());
  EXPECT_TRUE(wait(tools().listHolders()).empty());
}

// More tools than the server answers in one read.
TEST_F(ToolTrackingTest, EveryToolIsListedPastTheRowCap) {
  sql("insert into public.tool_assets (organization_id, barcode, name) select $1::uuid, "
      "'C-' || n, 'Clamp ' || lpad(n::text, 4, '0') from generate_series(1, 1005) n",
      {org_});
  const auto listed = wait(tools().listTools());
  // An ASSERT, since front() and back() below need a list that isn't empty.
  ASSERT_EQ(listed.size(), 1005u);
  EXPECT_EQ(listed.front()["name"], "Clamp 1005");
  EXPECT_EQ(listed.back()["name"], "Clamp 0001");
  // The maintenance service has a tool list of its own, which must get past the same cap.
  EXPECT_EQ(wait(MaintenanceService::instance().listTools()).size(), 1005u);
}

TEST_F(ToolTrackingTest, HoldersAreTheMembersByNameInBatchesOfProfiles) {
  // Creates the user if missing, then writes or overwrites the profile. Empty strings become null,
  // but a text of spaces is stored as it is, so both kinds of missing name can be tried.
  auto profile = [&](const std::string& id, const std::string& display, const std::string& full,
                     const std::string& email) {
    sql("insert into auth.users (id, email) values ($1::uuid, $2) on conflict do nothing",
        {id, "user-" + id + "@example.test"});
    sql("insert into public.user_profiles (id, organization_id, display_name, full_name, email) "
        "values ($1::uuid, $2::uuid, nullif($3, ''), nullif($4, ''), nullif($5, '')) "
        "on conflict (id) do update set organization_id = excluded.organization_id, "
        "display_name = excluded.display_name, full_name = excluded.full_name, "
        "email = excluded.email",
        {id, org_, display, full, email});
  };
  profile(ownerId_, " Owner Olga ", "", "");
  // 249 more members, three of them with profiles.
  sql("with u as (insert into auth.users (id, email) select id, 'holder-' || id || "
      "'@example.test' from (select gen_random_uuid() as id from generate_series(1, 249)) g "
      "returning id) insert into public.organization_members (organization_id, user_id, role) "
      "select $1::uuid, id, 'member' from u",
      {org_});
  const auto named = rows(
      "select user_id::text as id from public.organization_members where organization_id = "
      "$1::uuid and user_id <> $2::uuid order by user_id limit 3",
      {org_, ownerId_});
  // The three profiles cover the fallbacks in turn: a blank display name gives way to the full
  // name, missing names to the part of the email before the @, and a display name is used
  // directly.
  profile(named[0]["id"], "  ", "zoe Full", "z@x.test");
  profile(named[1]["id"], "", "", "amy.local@x.test");
  profile(named[2]["id"], "Bea", "", "");

  // Requests made so far are left out of the count, so only those of listHolders() are looked at.
  const std::size_t before = proxy_->seen().size();
  const auto holders = wait(tools().listHolders());
  int profileReads = 0;
  for (std::size_t i = before; i < proxy_->seen().size(); ++i)
    if (proxy_->seen()[i].target.starts_with("/rest/v1/user_profiles")) ++profileReads;
  // 250 members in three reads: one read per member would make 250, and a single read would mean
  // no batches.
  EXPECT_EQ(profileReads, 3);

  ASSERT_EQ(holders.size(), 250u);
  // The owner comes first although "Owner" sorts after "amy" and "Bea". The others are ordered
  // without regard to case, as plain byte order would put "Bea" before "amy.local". The 246
  // members without a profile are named "Teammate" and fill the places between "Bea" and "zoe
  // Full".
  EXPECT_EQ(holders[0], (ToolHolderOption{ownerId_, "Owner Olga"}));
  EXPECT_EQ(holders[1].name, "amy.local");
  EXPECT_EQ(holders[2].name, "Bea");
  EXPECT_EQ(holders[3].name, "Teammate");
  EXPECT_EQ(holders.back().name, "zoe Full");
}

}  // namespace
}  // namespace app
