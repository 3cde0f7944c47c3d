/*
 * Pins down the built-in permission group templates: their order, keys, names, capabilities and
 * the level each gives in every app area. The expected levels stand in a table with a row per area
 * and a column per template, and are compared both with the template and with the group made from
 * it. Other tests check that lookups point into the shared lists, that changing a copy from all()
 * leaves those lists alone, and that a group keeps its rights when turned into a row and read
 * back. A deliberate change to a template has to be repeated in these tables.
 */
#include "app/services/identity/permission_group_templates.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using A = AppArea;
using L = AreaAccessLevel;

// The position here is the column number in the level table, core templates first at 0 to 5 and
// industry ones at 6 to 10. A new template needs an entry here and a further letter in every row.
const char* const kTemplateOrder[] = {
    "owner",
    "admin",
    "office",
    "job_planner",
    "field_technician",
    "hr",
    "hair_salon_stylist",
    "mobile_mechanic",
    "shop_mechanic",
    "weekend_mechanic",
    "panel_builder",
};

// Any character other than E and V counts as none, so a mistyped letter in the table reads as a
// shut area.
L levelOf(char c) {
  return c == 'E' ? L::edit : c == 'V' ? L::view : L::none;
}

TEST(PermissionGroupTemplatesTest, EveryTemplateGivesItsLevelInEveryArea) {
  // One column per template in kTemplateOrder: E edit, V view, - none.
  constexpr std::pair<AppArea, std::string_view> table[] = {
      {A::navToday, "EEEEEVEEEVE"},
      {A::navDashboard, "EEEE-E-----"},
      {A::navClients, "EEEEEVEEEV-"},
      {A::navJobs, "EEEEVVVVVVV"},
      {A::navMessages, "EEEEEEVEV-V"},
      {A::navSettings, "EEEEEVEEEVE"},
      {A::navParts, "EEEV-E--E--"},
      {A::navSupport, "EEE-EE-E---"},
      {A::navFinance, "EEE--E-----"},
      {A::navMake, "EEEV-E-----"},
      {A::dispatch, "EEEEEE-VV--"},
      {A::financeInvoices, "EEEV-------"},
      {A::financeEstimates, "EEEE-------"},
      {A::financeQbo, "EE---------"},
      {A::financeExpenses, "EEE-E--EE--"},
      {A::financeMileage, "EEE--------"},
      {A::financePhoneTime, "EEE--------"},
      {A::financeExport, "EE---------"},
      {A::financeStripe, "EE---------"},
      {A::financePurchasing, "EEEE-------"},
      {A::inventoryOps, "EEEV-E--E-E"},
      {A::cycleCount, "EEE-EE-EE-E"},
      {A::integrationsEnterprise, "EE---------"},
      {A::teamAdmin, "EE---E-----"},
      {A::permissionGroups, "EE---------"},
      {A::workflowSettings, "EE---------"},
      {A::companyBranding, "EE---------"},
      {A::imports, "EE---------"},
      {A::smsSettings, "EE---------"},
      {A::timeAdjustments, "EEEEEEEEEEE"},
      {A::fieldMaintenance, "EEE-EE-EE-E"},
      {A::notificationsPersonal, "EEEEEEEEEVE"},
      {A::clientContact, "EEEEE-EEEV-"},
      {A::fieldDirections, "EEE-E--E-VV"},
      {A::jobPhotos, "EEEEEVEEEVE"},
  };
  // Stops compilation when an area is added or removed without its table row. Together with the
  // order check in the loop, it ensures that each area is covered exactly once.
  static_assert(std::size(table) == kAppAreaCount);
  auto all = PermissionGroupTemplates::all();
  ASSERT_EQ(all.size(), std::size(kTemplateOrder));
  // Asserts instead of expecting, because with templates out of order each later comparison would
  // read the wrong column.
  for (std::size_t t = 0; t < all.size(); ++t) ASSERT_EQ(all[t].key, kTemplateOrder[t]);
  for (std::size_t i = 0; i < kAppAreaCount; ++i) {
    const auto& [area, column] = table[i];
    ASSERT_EQ(area, allAppAreas()[i]) << "the table walks the areas in declaration order";
    for (std::size_t t = 0; t < all.size(); ++t) {
      // For dispatch the column text is EEEEEE-VV--; position 7 is V, so mobile_mechanic must give
      // view, and position 6 is a dash, so hair_salon_stylist must give none. at() would throw if
      // levels() had left the area out.
      EXPECT_EQ(all[t].levels().at(area), levelOf(column[t]))
          << all[t].key << " " << appAreaName(area);
      // Repeats the comparison through the group, so a level lost or altered on the way from
      // template to group is noticed too.
      EXPECT_EQ(all[t].toGroup("org-1").levelFor(area), levelOf(column[t]))
          << all[t].key << " " << appAreaName(area);
    }
  }
}

TEST(PermissionGroupTemplatesTest, KeysNamesAndCapabilities) {
  using C = PermissionCapabilities;
  // Filled by position, so all six switches are on without being named; it is compared with the
  // owner and admin templates.
  const C all6{true, true, true, true, true, true};
  const C inviteApprove{.inviteMembers = true, .approvePlanOutbound = true};
  struct Case {
    std::string_view key;
    std::string_view name;
    C capabilities;
  } cases[] = {
      {"owner", "Owner", all6},
      {"admin", "Admin", all6},
      {"office", "Office", inviteApprove},
      {"job_planner", "Job Planner / Dispatcher", inviteApprove},
      {"field_technician", "Field Technician", {}},
      {"hr", "HR", {.assignPermissionGroups = true, .inviteMembers = true}},
      {"hair_salon_stylist", "Hair Salon Stylist", {}},
      {"mobile_mechanic", "Mobile Mechanic", {}},
      {"shop_mechanic", "Shop Mechanic", {}},
      {"weekend_mechanic", "Weekend / Part-time Mechanic", {}},
      {"panel_builder", "Panel Builder", {}},
  };
  auto all = PermissionGroupTemplates::all();
  ASSERT_EQ(all.size(), std::size(cases));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(all[i].key, c.key) << "position " << i;
    EXPECT_EQ(all[i].name, c.name) << c.key;
    EXPECT_EQ(all[i].capabilities, c.capabilities) << c.key;
    EXPECT_FALSE(all[i].description.empty()) << c.key;
    // The lookup finds this very template, so no key is used twice.
    const PermissionGroupTemplate* found = PermissionGroupTemplates::byKey(c.key);
    // Has to stop the test on null, as the next line dereferences the pointer.
    ASSERT_NE(found, nullptr) << c.key;
    EXPECT_EQ(found->name, c.name);
    // Compares addresses, not contents: byKey must return the shared entry itself. The first six
    // positions belong to core(), so i = 6 is industry()[0] and i = 10 is industry()[4].
    EXPECT_EQ(found, i < 6 ? &PermissionGroupTemplates::core()[i]
                           : &PermissionGroupTemplates::industry()[i - 6]);
  }
  // Counting from zero, field_technician is the fifth core entry, after job_planner.
  EXPECT_EQ(PermissionGroupTemplates::byKey("field_technician"),
            &PermissionGroupTemplates::core()[4]);
  EXPECT_EQ(PermissionGroupTemplates::byKey("Field Technician"), nullptr) << "names are no keys";
  // Differs from the key "owner" in its capital letter alone, which shows that lookup is
  // case-sensitive.
  EXPECT_EQ(PermissionGroupTemplates::byKey("Owner"), nullptr);
  // An empty key matches nothing, so no template may be left without a key.
  EXPECT_EQ(PermissionGroupTemplates::byKey(""), nullptr);
  EXPECT_EQ(PermissionGroupTemplates::byKey("hr")->description,
            "Assign team members to groups without access to financial data.");
}

TEST(PermissionGroupTemplatesTest, AllIsAFreshListEveryCall) {
  auto all = PermissionGroupTemplates::all();
  // Removes owner from the copy, which leaves admin in front to be renamed on the next line. If
  // all() shared its entries, the three checks below would find owner missing, ten templates
  // instead of eleven, or an admin called "Renamed".
  all.erase(all.begin());
  all.front().name = "Renamed";
  EXPECT_EQ(PermissionGroupTemplates::core().front().key, "owner");
  EXPECT_EQ(PermissionGroupTemplates::all().size(), std::size(kTemplateOrder));
  EXPECT_EQ(PermissionGroupTemplates::byKey("admin")->name, "Admin");
}

// Follows each template through its whole path: template to group, group to row, and row back to
// group.
TEST(PermissionGroupTemplatesTest, GroupsFromTemplatesAreUnstoredMemberSystemGroups) {
  for (const auto& t : PermissionGroupTemplates::all()) {
    PermissionGroup g = t.toGroup("org-9");
    EXPECT_EQ(g.id, "") << t.key;
    EXPECT_EQ(g.organizationId, "org-9");
    EXPECT_EQ(g.name, t.name);
    EXPECT_EQ(g.description, t.description);
    EXPECT_EQ(g.baseRole, "member") << t.key << ": also for owner and admin";
    EXPECT_TRUE(g.isSystem);
    EXPECT_EQ(g.templateKey, t.key);
    // Looks for the entry itself, since a comparison of levels might not tell an absent area from
    // one set to none.
    for (AppArea area : allAppAreas())
      EXPECT_TRUE(g.levels.contains(area)) << t.key << " lacks " << appAreaName(area);
    EXPECT_EQ(g.capabilities, t.capabilities);

    // The stored row keeps the key and reads back as the same rights.
    base::Json row = g.toInsertRow();
    EXPECT_EQ(row.at("template_key"), t.key);
    // The group has an empty id, so a made-up one is put into the row to stand for what a stored
    // row would carry.
    row["id"] = "41";
    PermissionGroup back = PermissionGroup::fromRow(row);
    EXPECT_EQ(back.templateKey, t.key);
    EXPECT_EQ(back.capabilities, t.capabilities) << t.key;
    // Compares area by area through levelFor, so the test depends on the rights that result and
    // not on how the row stores them.
    for (AppArea area : allAppAreas()) EXPECT_EQ(back.levelFor(area), g.levelFor(area));
  }
}

}  // namespace
}  // namespace app
