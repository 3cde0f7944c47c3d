// The BOM upload screen against the local backend: a three-line file compared with the
// organization's parts and saved as a quality BOM with its inspections, a catalog past the
// server's row cap compared whole, and another organization's parts never compared.
#include <gtest/gtest.h>

#include <string>

#include "app/inventory/bom_upload/bom_upload_screen.h"
#include "app/services/assembly_boms/bom_parser_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/segmented_button.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

class BomUploadBackendTest : public testing::OwnerBackendTest {
 protected:
  BomUploadBackendTest()
      : OwnerBackendTest({.tag = "bom-upload", .organization = "Upload Co", .otherOrganization = true}) {}
  // Runs even when an ASSERT has ended the test early, so a replaced picker cannot reach the next
  // test.
  ~BomUploadBackendTest() override { BomUploadServices::setForTesting(std::nullopt); }

  // Numbers the parts from 1 to count, padded to five digits, and uses the number as the quantity:
  // parts(org_, "OUR-", 1500) ends with OUR-01500, of which there are 1500.
  void parts(const std::string& org, const std::string& prefix, int count) {
    sql("insert into public.parts (organization_id, part_number, quantity) select $1::uuid, "
        "$2 || lpad(n::text, 5, '0'), n from generate_series(1, $3::int) n",
        {org, prefix, std::to_string(count)});
  }
};

TEST_F(BomUploadBackendTest, ACatalogPastTheRowCapIsComparedWholeAndOnlyOurs) {
  parts(org_, "OUR-", 1500);
  parts(otherOrg_, "THEIR-", 3);
  // A read cut off at the first page would return fewer than 1500 rows, and one without the
  // organization filter 1503.
  const auto read = wait(readPartsForBomComparison());
  EXPECT_EQ(read.size(), 1500u);
  const std::vector<BomLineItem> lines = {{.partNumber = "OUR-01500", .lineNumber = 1},
                                          {.partNumber = "THEIR-00001", .lineNumber = 2}};
  const auto rows = BomParserService::instance().compareWithInventory(lines, read);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].matched) << "the last part, past the first page";
  EXPECT_EQ(rows[0].inventoryQuantity, 1500);
  EXPECT_FALSE(rows[1].matched) << "another organization's part";
}

TEST_F(BomUploadBackendTest, ThreeLinesComparedAndSavedAsAQualityBomWithItsInspections) {
  // Against the file below, HP-1 and V-2 are found and X-9 is not, which gives Total 3, In
  // Inventory 2 and Missing 1.
  sql("insert into public.parts (organization_id, part_number, quantity) values "
      "($1::uuid, 'HP-1', 4), ($1::uuid, 'V-2', 1)",
      {org_});
  // Starts from the app's own services and swaps just the picker, so reading parts and saving
  // really go to the backend.
  BomUploadServices services = BomUploadServices::app();
  services.pickFile = [] {
    return base::Future<std::optional<CadExportFile>>::ready(
        CadExportFile{"pump.csv", "Part Number,Description,Qty\nHP-1,Pump,2\nV-2,Valve,1\nX-9,Seal,3\n"});
  };
  // Must come before pumpWidget, because the screen copies its services once, when its state
  // starts.
  BomUploadServices::setForTesting(services);
  WidgetTester t;
  t.setWindowSize({1280, 900});
  t.pumpWidget(App({.home = std::make_shared<BomUploadScreen>()}));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("bom-upload-pick")));
  t.pumpUntil([&] { return t.exists(find::text("Total: 3")); }, "the comparison");
  EXPECT_TRUE(t.exists(find::text("In Inventory: 2")));
  EXPECT_TRUE(t.exists(find::text("Missing: 1")));
  // Calls the button's handler directly. The type changes after the comparison, which stays as it
  // is, and before the save.
  t.props<SegmentedButtonProps>(
       find::byKey(ValueKey("bom-upload-type")))
      .onSelectionChanged({"quality"});
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("bom-upload-save")));
  // The message appears after the record and its inspections have been awaited, so the queries
  // below see finished writes.
  t.pumpUntil([&] { return t.snackBarText() != ""; }, "the save");
  EXPECT_EQ(t.snackBarText(), "Quality BOM saved — inspection queue updated.");
  // The saved name is the file name with the type key in brackets; the query adds the bom_type
  // column after a space.
  EXPECT_EQ(value("select name || ' ' || bom_type from public.bom_records where organization_id = $1::uuid",
                  {org_}),
            "pump.csv (quality) quality");
  EXPECT_EQ(value("select count(*)::text from public.bom_record_items i join public.bom_records r "
                  "on r.id = i.bom_record_id where r.organization_id = $1::uuid",
                  {org_}),
            "3");
  EXPECT_NE(value("select count(*)::text from public.quality_inspections where organization_id = $1::uuid",
                  {org_}),
            "0");
}

}  // namespace
}  // namespace app
