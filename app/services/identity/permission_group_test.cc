/*
 * Checks how a permission group is read from a stored JSON row, written back as an insert row and
 * copied with changes, together with its capability switches. Reading is lenient about missing,
 * null or unknown values and strict about wrongly typed ones, and the tests pin both sides.
 * Capabilities are resolved from the stored switches first and the base role second, so many cases
 * vary the two together. No shared state is involved: each test builds its own rows and groups.
 */
#include "app/services/identity/permission_group.h"

#include <gtest/gtest.h>

#include "base/time.h"

namespace app {
namespace {

using L = AreaAccessLevel;
using base::Json;

// The row mixes one good example of each kind of entry with entries that must leave no trace, so a
// single exact comparison of the map covers them all.
TEST(PermissionGroupTest, FromRowReadsKnownAreasAndIgnoresTheRest) {
  Json row = {
      {"id", 7},
      {"organization_id", "org-uuid"},
      {"name", "Crew"},
      {"description", nullptr},
      {"base_role", "member"},
      {"area_permissions",
       {{"navToday", "edit"},
        {"navJobs", "view"},
        {"navDashboard", "none"},
        {"navClients", "Edit"},  // no level's stored text
        {"navParts", nullptr},
        {"navSpaceship", "edit"},  // no such area
        {"navLegacy", 42}}},       // unknown keys are not read at all
      {"capabilities", nullptr},
      {"is_system", true},
  };
  auto g = PermissionGroup::fromRow(row);
  // The numeric 7 in the row comes out as text.
  EXPECT_EQ(g.id, "7");
  EXPECT_EQ(g.organizationId, "org-uuid");
  EXPECT_EQ(g.name, "Crew");
  EXPECT_EQ(g.description, std::nullopt);
  EXPECT_EQ(g.baseRole, "member");
  EXPECT_TRUE(g.isSystem);
  // Without a "jobPhotos" key the photos follow the jobs area.
  std::map<AppArea, L> want = {
      {AppArea::navToday, L::edit}, {AppArea::navJobs, L::view}, {AppArea::jobPhotos, L::view}};
  // Compares the whole map, so an entry stored at none would fail the test. "none", the misspelt
  // "Edit" and the null all have to be left out, and the number under navLegacy must not throw
  // because that key names no area.
  EXPECT_EQ(g.levels, want);
  EXPECT_EQ(g.capabilities,
            (PermissionCapabilities{.inviteMembers = true, .approvePlanOutbound = true}))
      << "no stored capabilities: the member's defaults";
}

// Presence of the key decides, not its value: with navJobs at edit, a missing jobPhotos gives
// edit, while a null jobPhotos gives none. The last case shows that a present key can also be
// higher than the jobs level.
TEST(PermissionGroupTest, JobPhotosFollowJobsOnlyWhenTheKeyIsAbsent) {
  struct Case {
    Json areas;
    L want;
  } cases[] = {
      {{{"navJobs", "edit"}}, L::edit},
      {Json::object(), L::none},
      {{{"navJobs", "edit"}, {"jobPhotos", "none"}}, L::none},
      {{{"navJobs", "edit"}, {"jobPhotos", nullptr}}, L::none},
      {{{"navJobs", "none"}, {"jobPhotos", "view"}}, L::view},
  };
  for (const auto& c : cases) {
    // Asks through levelFor, which answers none for an area without an entry, so a level left out
    // of the map and a stored none need no separate expectations.
    auto g = PermissionGroup::fromRow({{"id", "g"}, {"area_permissions", c.areas}});
    EXPECT_EQ(g.levelFor(AppArea::jobPhotos), c.want) << c.areas.dump();
  }
}

TEST(PermissionGroupTest, MissingColumnsGetTheirDefaults) {
  // An empty row and a row of explicit nulls run through the same expectations, since a null
  // column has to behave like a missing one.
  for (const Json& row : {Json::object(), Json{{"name", nullptr},
                                               {"area_permissions", nullptr},
                                               {"is_system", nullptr},
                                               {"id", nullptr}}}) {
    auto g = PermissionGroup::fromRow(row);
    EXPECT_EQ(g.id, "");
    EXPECT_EQ(g.name, "Group");
    EXPECT_TRUE(g.levels.empty());
    EXPECT_FALSE(g.isSystem);
    EXPECT_EQ(g.baseRole, std::nullopt);
    EXPECT_EQ(g.capabilities,
              (PermissionCapabilities{.inviteMembers = true, .approvePlanOutbound = true}))
        << "no base role counts as member";
  }
}

// Marks the border between tolerated and rejected input. An unknown text such as "Edit" is read as
// none, but a number or boolean in its place throws, and so does JSON handed over as a string
// instead of an object.
TEST(PermissionGroupTest, ValuesOfTheWrongTypeMakeTheRowUnreadable) {
  const Json rows[] = {
      {{"area_permissions", {{"navJobs", 2}}}},
      {{"area_permissions", {{"navJobs", true}}}},
      {{"area_permissions", "{\"navJobs\":\"edit\"}"}},
      {{"area_permissions", Json::array()}},
      {{"capabilities", {{"invite_members", "yes"}}}},
      {{"capabilities", {{"organize_job_photos", 1}}}},
      {{"capabilities", "{}"}},
      {{"is_system", "true"}},
      {{"name", 5}},
      {{"base_role", false}},
  };
  // One bad value fails the whole row; no partly filled group comes back. The dump tells which row
  // did not throw.
  for (const auto& row : rows)
    EXPECT_THROW(PermissionGroup::fromRow(row), base::JsonTypeError) << row.dump();
  // The row itself must be an object, even when the array is empty.
  EXPECT_THROW(PermissionGroup::fromRow(Json::array()), base::JsonTypeError);
}

TEST(PermissionCapabilitiesTest, StoredSwitchesAndBaseRoleFallbacks) {
  using C = PermissionCapabilities;
  // Filled by position, so the six values follow the declaration order of the switches.
  const C all6{true, true, true, true, true, true};
  const C member{.inviteMembers = true, .approvePlanOutbound = true};
  // The case that stores only manage_permission_groups for a technician is the least obvious. A
  // technician's own defaults are all off, yet organizeJobPhotos and sendControlledDocuments come
  // out on: when their keys are absent, a stored manage switch turns them on too. The last case
  // shows the reverse, where a stored false for managing leaves organizeJobPhotos off. The role
  // match is exact, so "Owner" gets the member's defaults.
  struct Case {
    Json json;
    std::optional<std::string> baseRole;
    C want;
  } cases[] = {
      // Nothing stored: the base role's defaults.
      {nullptr, "owner", all6},
      {nullptr, "admin", all6},
      {nullptr, "member", member},
      {nullptr, "technician", {}},
      {nullptr, "Owner", member},
      {nullptr, std::nullopt, member},
      // An absent key falls back to the base role too.
      {Json::object(), "member", member},
      {Json::object(), "technician", {}},
      {{{"manage_permission_groups", true}},
       "technician",
       {.managePermissionGroups = true,
        .organizeJobPhotos = true,
        .sendControlledDocuments = true}},
      // A present key decides, a null one as false.
      {{{"organize_job_photos", nullptr}, {"approve_plan_outbound", false}},
       "owner",
       {.managePermissionGroups = true,
        .assignPermissionGroups = true,
        .inviteMembers = true,
        .sendControlledDocuments = true}},
      {{{"invite_members", false}, {"assign_permission_groups", nullptr}},
       "admin",
       {.managePermissionGroups = true,
        .organizeJobPhotos = true,
        .approvePlanOutbound = true,
        .sendControlledDocuments = true}},
      {{{"send_controlled_documents", true}, {"manage_permission_groups", false}},
       "technician",
       {.sendControlledDocuments = true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(C::fromJson(c.json, c.baseRole), c.want)
        << c.json.dump() << " / " << c.baseRole.value_or("(none)");
  }
}

TEST(PermissionCapabilitiesTest, JsonRoundTripKeepsEverySwitch) {
  PermissionCapabilities c{.assignPermissionGroups = true, .approvePlanOutbound = false};
  Json j = c.toJson();
  // All six keys are written, the false ones included. Leaving a false out would make the key
  // absent, and reading with an owner's base role would then turn that switch on.
  EXPECT_EQ(j.size(), 6u);
  EXPECT_EQ(j.at("assign_permission_groups"), true);
  EXPECT_EQ(j.at("organize_job_photos"), false);
  // Stored false stays false even for an owner's base role.
  EXPECT_EQ(PermissionCapabilities::fromJson(j, "owner"), c);
}

TEST(PermissionGroupTest, InsertRowWritesEveryAreaAndReadsBack) {
  // The levels hold no entry at none on purpose: reading drops such entries, so the comparison
  // after the round trip would fail with one in the map.
  PermissionGroup g{
      .id = "g-1",
      .organizationId = "org-1",
      .name = "Dispatch",
      .description = "Office staff",
      .baseRole = "member",
      .levels = {{AppArea::dispatch, L::edit},
                 {AppArea::navJobs, L::view},
                 {AppArea::jobPhotos, L::view}},
      .capabilities = {.inviteMembers = true},
      .isSystem = true,
  };
  Json row = g.toInsertRow();
  // The insert row carries no id, which is why the test puts one in before reading the row back.
  EXPECT_FALSE(row.contains("id"));
  EXPECT_EQ(row.at("organization_id"), "org-1");
  EXPECT_EQ(row.at("capabilities"), g.capabilities.toJson());
  const Json& areas = row.at("area_permissions");
  // Every area gets a key, not just the three in the group. This matters for jobPhotos: without
  // its key, a reader would take over the jobs level instead of none.
  EXPECT_EQ(areas.size(), kAppAreaCount);
  EXPECT_EQ(areas.at("dispatch"), "edit");
  EXPECT_EQ(areas.at("navFinance"), "none");
  auto updated = base::DateTime::tryParse(row.at("updated_at").get<std::string>());
  // Stops the test here on an unreadable time, because the next line dereferences the result.
  ASSERT_TRUE(updated);
  EXPECT_TRUE(updated->isUtc()) << row.at("updated_at");

  row["id"] = "g-1";
  EXPECT_EQ(PermissionGroup::fromRow(row), g);

  // Unset optional fields must appear as explicit nulls; at() needs the keys to be there.
  PermissionGroup bare{.organizationId = "org-1"};
  Json bareRow = bare.toInsertRow();
  EXPECT_TRUE(bareRow.at("description").is_null());
  EXPECT_TRUE(bareRow.at("base_role").is_null());
}

TEST(PermissionCapabilitiesTest, CopyWithReplacesOnlyTheGivenSwitches) {
  const PermissionCapabilities base{.inviteMembers = true, .approvePlanOutbound = true};
  EXPECT_EQ(base.copyWith(PermissionCapabilityChanges{}), base);
  // Each change is optional, so an explicit false differs from a switch not mentioned:
  // inviteMembers goes off, while approvePlanOutbound keeps its true.
  EXPECT_EQ(base.copyWith({.managePermissionGroups = true, .inviteMembers = false}),
            (PermissionCapabilities{.managePermissionGroups = true, .approvePlanOutbound = true}));
  // By enum value: each switch lands on its own flag.
  for (int i = 0; i <= static_cast<int>(PermissionCapability::sendControlledDocuments); ++i) {
    // Relies on the enum values running from 0 without gaps and on sendControlledDocuments being
    // the last. A capability added after it stays untested until both loop bounds move.
    const auto capability = static_cast<PermissionCapability>(i);
    const PermissionCapabilities on = PermissionCapabilities{}.copyWith(capability, true);
    // Reads all six switches after setting one, so a setter or getter wired to a neighbouring flag
    // shows up as a mismatch of i and j.
    for (int j = 0; j <= static_cast<int>(PermissionCapability::sendControlledDocuments); ++j)
      EXPECT_EQ(on.value(static_cast<PermissionCapability>(j)), i == j) << i << " " << j;
    EXPECT_EQ(on.copyWith(capability, false), PermissionCapabilities{});
  }
}

TEST(PermissionGroupTest, CopyWithKeepsIdentityAndADescriptionOfNone) {
  const PermissionGroup g{.id = "g-1",
                          .organizationId = "org-1",
                          .name = "Dispatch",
                          .description = "Office staff",
                          .baseRole = "member",
                          .levels = {{AppArea::dispatch, L::edit}},
                          .capabilities = {.inviteMembers = true},
                          .isSystem = true,
                          .templateKey = "office"};
  // Leaves the description out of the changes, which has to keep the old text instead of clearing
  // it.
  const PermissionGroup changed =
      g.copyWith({.name = "Desk",
                  .levels = std::map<AppArea, AreaAccessLevel>{{AppArea::navJobs, L::view}},
                  .capabilities = PermissionCapabilities{.managePermissionGroups = true}});
  EXPECT_EQ(changed.id, "g-1");
  EXPECT_EQ(changed.organizationId, "org-1");
  EXPECT_EQ(changed.baseRole, "member");
  EXPECT_TRUE(changed.isSystem);
  EXPECT_EQ(changed.templateKey, "office");
  EXPECT_EQ(changed.name, "Desk");
  EXPECT_EQ(changed.description, "Office staff");
  // The new levels replace the old map as a whole. Dispatch was at edit and is not in the new map,
  // so it drops to none; a merge would have kept it.
  EXPECT_EQ(changed.levelFor(AppArea::dispatch), L::none);
  EXPECT_EQ(changed.levelFor(AppArea::navJobs), L::view);
  EXPECT_EQ(changed.capabilities, PermissionCapabilities{.managePermissionGroups = true});
  EXPECT_EQ(g.copyWith({.description = "Front desk"}).description, "Front desk");
}

}  // namespace
}  // namespace app
