// The planned materials of the job sheet: how a local part becomes a planned line (its fallbacks
// and the typed quantity), and the section with its pick-part sheet over a scratch database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/backend/sqlite/test_support.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_planned_materials_section.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {

// Googletest finds this by argument-dependent lookup, so it has to stand in the namespace of
// PlannedMaterialDraft and not in the test's own. A failed comparison then prints the fields
// instead of raw bytes.
void PrintTo(const PlannedMaterialDraft& d, std::ostream* os) {
  *os << d.partId << " \"" << d.partNumber << "\" \"" << d.description << "\" " << d.quantity
      << " x " << d.unitPrice;
}

namespace planned_materials_test {
namespace {

using namespace ui;

Finder byKey(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// The rows fail for different reasons: "0" and "-2" parse but are not above zero, "abc" does not
// parse, "2x" leaves a rest, "1e999" is out of a double's range and "nan" is not finite. The
// accepted values are exact in binary, so plain equality will do.
TEST(PlannedMaterials, TheTypedQuantityIsOneUnlessItIsANumberAboveZero) {
  struct Case {
    const char* typed;
    double quantity;
  } cases[] = {{"2.5", 2.5}, {" 3 ", 3}, {"+4", 4}, {"0", 1},     {"-2", 1},
               {"", 1},      {"abc", 1}, {"2x", 1}, {"1e999", 1}, {"nan", 1}};
  for (const auto& c : cases) EXPECT_EQ(plannedQuantity(c.typed), c.quantity) << c.typed;
}

TEST(PlannedMaterials, APartFallsBackToItsNumberCostAndTheDefaultWords) {
  using V = sqlite::Value;
  // The rows give raw column values, some of them in another type than usual: the id "505" and the
  // price "3.25" are texts and must still arrive as numbers.
  struct Case {
    const char* what;
    sqlite::ColumnValues part;
    std::optional<PlannedMaterialDraft> planned;
  } cases[] = {
      {"everything known",
       {{"id", 501},
        {"organization_id", "org-1"},
        {"part_number", "PN-1"},
        {"description", "Ball valve"},
        {"price", 12.5},
        {"cost", 4.0}},
       PlannedMaterialDraft{501, "PN-1", "Ball valve", 2, 12.5}},
      {"no price: the cost",
       {{"id", 502},
        {"organization_id", "org-1"},
        {"part_number", "PN-2"},
        {"description", "Tee"},
        {"price", V()},
        {"cost", 4.5}},
       PlannedMaterialDraft{502, "PN-2", "Tee", 2, 4.5}},
      {"neither price nor cost",
       {{"id", 503}, {"organization_id", "org-1"}, {"part_number", "PN-3"}, {"description", "Cap"}},
       PlannedMaterialDraft{503, "PN-3", "Cap", 2, 0}},
      {"no description: the number",
       {{"id", 504}, {"organization_id", "org-1"}, {"part_number", "PN-4"}, {"price", "3.25"}},
       PlannedMaterialDraft{504, "PN-4", "PN-4", 2, 3.25}},
      {"neither number nor description",
       {{"id", "505"}, {"organization_id", "org-1"}},
       PlannedMaterialDraft{505, "Part", "Materials", 2, 0}},
      {"an empty description is one",
       {{"id", 506}, {"organization_id", "org-1"}, {"part_number", "PN-6"}, {"description", ""}},
       PlannedMaterialDraft{506, "PN-6", "", 2, 0}},
      {"no id", {{"id", V()}, {"organization_id", "org-1"}, {"part_number", "PN-7"}}, std::nullopt},
      // Until its first push a part's id is only the local one, and it names no organization.
      {"only on the device", {{"id", 8}, {"synced", 0}, {"part_number", "PN-8"}}, std::nullopt},
      {"a blank organization", {{"id", 9}, {"organization_id", " "}, {"part_number", "PN-9"}},
       std::nullopt},
      {"edited since its last push",
       {{"id", 10}, {"organization_id", "org-1"}, {"synced", 0}, {"part_number", "PN-10"}},
       PlannedMaterialDraft{10, "PN-10", "PN-10", 2, 0}},
  };
  // The quantity is 2 for each row, as it plays no part in the fallbacks. Comparing optionals lets
  // the same line check the rows that must give no draft.
  for (const auto& c : cases)
    EXPECT_EQ(plannedMaterialOf(GetPartsRow(sqlite::Row(c.part)), 2), c.planned) << c.what;
}

// Sets up two local parts and a parent that holds the plan, so a test can follow a change from the
// tap to the redrawn section.
class PlannedMaterialsSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(prefs_);
    SupaLoom::reinitialize("anon", "http://127.0.0.1:9");  // nothing listens there
    // P-1 has an organization and a price, so it can be planned. P-2 has neither: the list shows
    // its cost of 4.5, and confirming it must fail. Because the table is not empty, opening the
    // sheet does not pull parts from the backend.
    db_.db()
        .rawInsert(
            "INSERT INTO local_parts (id, part_id, part_number, description, price, cost, "
            "quantity, synced, organization_id) VALUES "
            "(501, 'P-1', 'PN-1', 'Ball valve', 12.5, 6, 10, 1, 'org-1'), "
            "(7, 'P-2', 'PN-2', 'Gasket kit', NULL, 4.5, 3, 0, NULL)")
        .get();
  }
  // Undoes the static instances that SetUp replaced, so that they do not carry over into the next
  // test.
  void TearDown() override {
    SupaLoom::dispose();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  // The section under a parent that keeps the plan, as the job sheet does.
  void show(WidgetTester& t) {
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .home = Scaffold(
            {.body = SingleChildScrollView(
                 {.child = StatefulBuilder(
                      {.builder = [this](BuildContext&,
                                         const StateSetter& set) { return section(set); }})})}),
    }));
  }

  // Builds from plan_ each time. The handler stores the reported list inside set(), which runs
  // this builder again; without that the section would go on showing the old plan.
  Widget section(const StateSetter& set) {
    return JobPlannedMaterialsSection(
        {.plannedMaterials = plan_,
         .onChanged = [this, set](std::vector<PlannedMaterialDraft> next) {
           ++changes_;
           set([&] { plan_ = std::move(next); });
         }});
  }

  // The sheet reads its parts asynchronously, so this waits for a row and not just for the sheet.
  // P-1 on screen means the first load has finished.
  void openSheet(WidgetTester& t) {
    t.tap(byKey("planned-add-part"));
    t.pumpUntil([&] { return t.exists(byKey("planned-part-P-1")); }, "the parts are listed");
  }

  testing::ManagedDatabase db_;
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::vector<PlannedMaterialDraft> plan_;
  // Counts the reports, which tells a sheet that reported nothing from one that reported an
  // unchanged list.
  int changes_ = 0;
};

TEST_F(PlannedMaterialsSectionTest, APickedPartIsPlannedAndRemovedAgain) {
  WidgetTester t;
  show(t);
  EXPECT_TRUE(t.exists(find::text("No materials planned yet.")));
  EXPECT_TRUE(t.exists(find::text("Special tools needed"))) << "the picker sits below";

  openSheet(t);
  EXPECT_TRUE(t.exists(find::text("Add planned part")));
  // This is the row of P-2, whose price is NULL.
  EXPECT_TRUE(t.exists(find::text("$4.50"))) << "without a price the cost is shown";
  EXPECT_FALSE(t.props<ButtonProps>(byKey("planned-part-confirm")).enabled);

  t.enterText(byKey("planned-part-search"), "valve");
  // The narrowed list comes from another asynchronous read, so the test waits until the row that
  // does not match is gone.
  t.pumpUntil([&] { return !t.exists(byKey("planned-part-P-2")); }, "the search narrows");
  EXPECT_TRUE(t.exists(byKey("planned-part-P-1")));
  t.tap(byKey("planned-part-P-1"));
  // plannedQuantity turns the 0 into 1, which is the quantity expected in the plan below.
  t.enterText(byKey("planned-part-quantity"), "0");
  t.tap(byKey("planned-part-confirm"));
  t.pumpAndSettle();

  EXPECT_FALSE(t.exists(find::text("Add planned part")));
  ASSERT_EQ(plan_, (std::vector<PlannedMaterialDraft>{{501, "PN-1", "Ball valve", 1, 12.5}}));
  EXPECT_TRUE(t.exists(find::text("Ball valve")));
  EXPECT_TRUE(t.exists(find::text("PN-1 \u00b7 1.0 \u00d7 $12.50")));
  EXPECT_FALSE(t.exists(find::text("No materials planned yet.")));

  t.tap(byKey("planned-remove-0"));
  EXPECT_TRUE(plan_.empty());
  // One report for the added part and one for the removed one.
  EXPECT_EQ(changes_, 2);
  EXPECT_TRUE(t.exists(find::text("No materials planned yet.")));
  // The row was inserted with 10 in stock and must still hold 10 after a part was planned and
  // removed.
  auto stock = db_.db().rawQuery("SELECT quantity FROM local_parts WHERE part_id = 'P-1'").get();
  EXPECT_EQ(stock.at(0)["quantity"], sqlite::Value(10.0)) << "planning takes no stock";
}

// Choosing P-2 enables the button, as any chosen row does. The refusal comes from confirm(),
// because a row without an organization has no catalog id.
TEST_F(PlannedMaterialsSectionTest, APartOnlyOnTheDeviceCannotBePlanned) {
  WidgetTester t;
  show(t);
  openSheet(t);
  t.tap(byKey("planned-part-P-2"));
  t.tap(byKey("planned-part-confirm"));
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Select a synced part (with catalog id).");
  EXPECT_TRUE(t.exists(find::text("Add planned part"))) << "the sheet stays open";
  EXPECT_EQ(changes_, 0);

  // Closing the sheet by its barrier ends addPart() without a draft, so onChanged is not called.
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Add planned part")));
  EXPECT_EQ(changes_, 0) << "a dismissed sheet changes nothing";
}

}  // namespace
}  // namespace planned_materials_test
}  // namespace app
