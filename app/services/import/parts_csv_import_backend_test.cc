// Parts brought in from CSV rows through the catalog, on the local backend: what each row
// becomes, duplicates within the file and against the catalog, row numbers past blank lines,
// numbers that do not read, a header that names no alias, and a member without the right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/import/import_backend_fixture.h"
#include "app/services/foundation/testing/notice_counter.h"
#include "app/services/import/parts_csv_import_service.h"

namespace app {
namespace {

using base::Json;
using supabase::testing::wait;

class PartsCsvImportTest : public testing::ImportBackendTest {
 protected:
  PartsCsvImportTest() : ImportBackendTest({.tag = "parts-import", .organization = "Parts In"}) {}

  PartsImportResult import(const std::string& text) {
    return wait(PartsCsvImportService::instance().importRows(CsvParseUtils::parse(text)));
  }
  Json parts() {
    return rows(
        "select part_number, mfg_part_number, description, barcode, quantity::float8 as quantity, "
        "cost::float8 as cost, price::float8 as price from public.parts "
        "where organization_id = $1::uuid order by id",
        {org_});
  }
};

TEST_F(PartsCsvImportTest, EachRowBecomesAPartOrAReason) {
  const auto result = import(
      "Part Number,Manufacturer Part Number,Description,Barcode,Price,Qty,Cost\n"
      "P-100,,Widget,,,ten,$5\n"
      ",V-200,,,,,\n"
      "\n"
      "P-100,,Other thing,,,,\n"
      ",,,0123456789012,9.99,,\n"
      "02134,,Zip-like number,,12.50,+3,\"1,234.00\"\n");
  EXPECT_EQ(result.imported, 3);
  EXPECT_EQ(result.skipped, 2);
  EXPECT_EQ(result.messages, (std::vector<std::string>{"Row 4: duplicate part_number.",
                                                       "Row 5: missing part identifier."}));

  const Json made = parts();
  ASSERT_EQ(made.size(), 3u) << made.dump();
  EXPECT_EQ(made[0]["part_number"], "P-100");
  EXPECT_EQ(made[0]["quantity"], 0.0);  // "ten" reads as nothing
  EXPECT_TRUE(made[0]["cost"].is_null()) << "a cost of $5 is no number";
  // Only a maker's number: the catalog's fallback names the part.
  EXPECT_EQ(made[1]["mfg_part_number"], "V-200");
  EXPECT_EQ(made[1]["part_number"], "V-200");
  // A leading zero survives the way in.
  EXPECT_EQ(made[2]["part_number"], "02134");
  EXPECT_EQ(made[2]["price"], 12.5);
  EXPECT_EQ(made[2]["quantity"], 3.0);
  EXPECT_TRUE(made[2]["cost"].is_null()) << "thousands separators make no number";

  EXPECT_EQ(events("parts_csv_imported"), Json::parse(R"([{"properties":
      {"imported": 3, "skipped": 2}}])"));
}

// The open catalog reads an import once, at its end, not once a row.
TEST_F(PartsCsvImportTest, AnImportRaisesThePartsNoticeOnce) {
  testing::NoticeCounter notices("parts");
  EXPECT_EQ(import("Part Number,Description\nN-1,Nut\nN-2,Bolt\nN-3,Washer\n").imported, 3);
  EXPECT_EQ(notices.count, 1);
}

TEST_F(PartsCsvImportTest, OneColumnAndHeadersThatNameNoAlias) {
  EXPECT_EQ(import("sku\nA-1\n").imported, 1);
  // "Mfg Part #" is "mfg_part", which is no alias: the maker's number stays absent.
  EXPECT_EQ(import("Part Number,Mfg Part #,Brand,Qty\nQ-1,M-1,Acme,3\n").imported, 1);
  const Json made = parts();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]["part_number"], "A-1");
  EXPECT_EQ(made[1]["part_number"], "Q-1");
  EXPECT_TRUE(made[1]["mfg_part_number"].is_null());
  EXPECT_EQ(made[1]["quantity"], 3.0);

  // The same file again: every row meets the part the first run made.
  const auto again = import("sku\nA-1\n");
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.skipped, 1);
  ASSERT_EQ(again.messages.size(), 1u);
  EXPECT_EQ(again.messages[0].rfind("Row 2: duplicate ", 0), 0u) << again.messages[0];
}

TEST_F(PartsCsvImportTest, AMemberWithoutTheRightGetsAMessagePerRow) {
  actAs("technician");
  const auto result = import("sku,description\nA-1,One\nA-2,Two\n\nA-3,Three\n");
  EXPECT_EQ(result.imported, 0);
  EXPECT_EQ(result.skipped, 0);
  const std::string refusal = "Your group does not have permission to create parts.";
  EXPECT_EQ(result.messages, (std::vector<std::string>{"Row 2: " + refusal, "Row 3: " + refusal,
                                                       "Row 4: " + refusal}));
  EXPECT_TRUE(parts().empty());
}

}  // namespace
}  // namespace app
