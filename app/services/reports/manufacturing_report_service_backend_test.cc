// The fixed reports on the local backend: the shortage aging of open builds and its availability
// fallback, scrap and yield with their defaults, throughput with "unknown", the other
// organization's rows left out, and the shared file's name and text.
#include "app/services/reports/manufacturing_report_service.h"

#include <gtest/gtest.h>

#include "app/services/planning/shop_planning_fixture.h"
#include "app/services/sharing/recorded_shares.h"

namespace app {
namespace {

using supabase::testing::wait;

// Each row lands in ours() or theirs_, and the tests read as ours(), so a row of theirs_ that
// turned up would upset the counts.
class ManufacturingReportsTest : public testing::ShopPlanningFixture {
 protected:
  static ManufacturingReportService& reports() { return ManufacturingReportService::instance(); }
};

TEST_F(ManufacturingReportsTest, WithoutOpenBuildsTheShortPartsOfTheAvailabilityReportShow) {
  const auto bolt = catalogPart(ours(), "BOLT", "2");
  // NUT has stock and no demand, so it is not short; the single line expected below depends on it
  // staying out.
  catalogPart(ours(), "NUT", "9");
  quote(ours(), "sent", bolt, "5");  // 3 short
  build(ours(), "complete");         // not open: no material read
  // An open build, but of the other organization. If it were counted there would be an open build,
  // the availability fallback would not run and the BOLT line would be gone.
  build(theirs_, "planned");
  const auto lines = wait(reports().shortageAging());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].partId, bolt);
  EXPECT_EQ(lines[0].partNumber, "BOLT");
  EXPECT_EQ(lines[0].shortQty, 3);
  EXPECT_EQ(lines[0].onHand, 2);
  EXPECT_EQ(lines[0].source, "ATP");
  // A fallback line belongs to no build and has no order-by date, so there is nothing to age and
  // the days stay 0.
  EXPECT_EQ(lines[0].daysOverdue, 0);
  EXPECT_FALSE(lines[0].buildOrder);
  EXPECT_FALSE(lines[0].orderByDate);
}

TEST_F(ManufacturingReportsTest, OpenBuildLinesAgeByOrderByDateThenQuantity) {
  const auto part = catalogPart(ours(), "P", "0");
  const auto order = build(ours(), "in_progress", "BO-1");
  const auto unnumbered = build(ours(), "draft");
  // Emptied rather than set to null, to tell a build with an empty number from a line that has no
  // build at all.
  sql("update public.build_orders set order_number = '' where id = $1::bigint", {std::to_string(unnumbered)});
  // Dates are set relative to today, so the expected ages hold on whatever day the test runs.
  const std::string fiveAgo = testing::ShopPlanningFixture::daysFromToday(-5);
  // Same date as the next line but 3 to buy against 8. The smaller one goes in first, so the order
  // expected below cannot come from the order of insertion.
  material(ours(), order, part, {.orderBy = fiveAgo, .toPurchase = "3", .available = "1",
                                 .partNumber = "P-3", .description = "Three"});
  material(ours(), order, part, {.orderBy = fiveAgo, .toPurchase = "8", .partNumber = "P-8"});
  // No part number on this line, so the report has to fall back to "#" and the part's id.
  material(ours(), order, part, {.orderBy = daysFromToday(-1), .toPurchase = "1"});
  // Due today, and the next line in three days: both count 0 days overdue, as lateness never goes
  // negative.
  material(ours(), unnumbered, part, {.orderBy = daysFromToday(0), .toPurchase = "2"});
  material(ours(), order, part, {.orderBy = daysFromToday(3), .toPurchase = "0.5"});
  // Left out: picked, nothing or less to buy, no part.
  material(ours(), order, part, {.status = "picked", .toPurchase = "9"});
  material(ours(), order, part, {.toPurchase = "0"});
  material(ours(), order, part, {.toPurchase = "-2"});
  material(ours(), order, part, {.toPurchase = ""});
  // Part id 0 makes a line without a part.
  material(ours(), order, 0, {.toPurchase = "4"});

  const auto lines = wait(reports().shortageAging());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].partNumber, "P-8");
  EXPECT_EQ(lines[0].daysOverdue, 5);
  EXPECT_EQ(lines[1].partNumber, "P-3");
  EXPECT_EQ(lines[1].description, "Three");
  EXPECT_EQ(lines[1].onHand, 1);
  EXPECT_EQ(lines[1].buildOrder, "BO-1");
  EXPECT_EQ(lines[1].source, "Build order");
  EXPECT_EQ(lines[2].daysOverdue, 1);
  EXPECT_EQ(lines[2].partNumber, "#" + std::to_string(part));
  EXPECT_EQ(lines[3].daysOverdue, 0);
  EXPECT_EQ(lines[3].shortQty, 2);
  // The optional holds empty text here, which compares equal to "" where a missing value would
  // not.
  EXPECT_EQ(lines[3].buildOrder, "") << "an empty number is a number";
  EXPECT_EQ(lines[4].daysOverdue, 0);
  EXPECT_EQ(lines[4].shortQty, 0.5);

  // Open builds whose lines need nothing bought: no fallback.
  sql("update public.build_order_materials set to_purchase_qty = 0 where build_order_id in "
      "($1::bigint, $2::bigint)",
      {s(order), s(unnumbered)});
  // The part has no stock, so this demand of 5 would show as a shortage if the fallback ran. The
  // empty result therefore proves that open builds alone keep the fallback off.
  quote(ours(), "sent", part, "5");
  EXPECT_TRUE(wait(reports().shortageAging()).empty());
}

TEST_F(ManufacturingReportsTest, ScrapYieldAndThroughputTakeTheirDefaults) {
  const auto bom = assembly(ours(), "Dump body");
  const auto done = build(ours(), "complete", "BO-1", "", bom);
  // The older updated_at puts BO-1 behind the builds just made, which is why it is read with
  // rows.back().
  sql("update public.build_orders set quantity = 4, qty_good = 3, qty_scrap = 1, yield_pct = 75, "
      "updated_at = now() - interval '1 day' where id = $1::bigint",
      {s(done)});
  const auto fresh = build(ours(), "", "BO-2");
  // A null status reads as empty text in the yield rows and as "unknown" in the throughput counts.
  sql("update public.build_orders set quantity = 2, status = null where id = $1::bigint", {s(fresh)});
  build(ours(), "planned", "BO-3");
  build(ours(), "planned", "BO-4");
  build(ours(), "", "BO-5");
  sql("update public.build_orders set status = null where order_number = 'BO-5'");
  // If it were read, there would be six yield rows and a "cancelled" status among the counts.
  build(theirs_, "cancelled", "BO-X");

  const auto rows = wait(reports().scrapYieldSummary());
  ASSERT_EQ(rows.size(), 5u);
  const auto& older = rows.back();
  EXPECT_EQ(older.orderNumber, "BO-1");
  EXPECT_EQ(older.bom, "Dump body");
  EXPECT_EQ(older.qtyGood, 3);
  EXPECT_EQ(older.yieldPct, 75);
  // BO-1 alone has a set date, so BO-2 is looked up by its number instead of by its place.
  const auto second = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.orderNumber == "BO-2"; });
  ASSERT_NE(second, rows.end());
  EXPECT_EQ(second->qtyGood, 2) << "no good count recorded: the planned quantity";
  EXPECT_EQ(second->qtyScrap, 0);
  EXPECT_FALSE(second->yieldPct);
  EXPECT_EQ(second->status, "");
  // Planned 2, good 2 and scrap 0, then two empty cells for the missing yield and the missing
  // status.
  EXPECT_NE(ManufacturingReportService::scrapYieldCsv({*second}).find("BO-2,Body,2.0,2.0,0.0,,\n"),
            std::string::npos);

  // The five builds count as two without a status (BO-2, BO-5), two planned (BO-3, BO-4) and one
  // complete (BO-1).
  const auto counts = wait(reports().throughputByStatus());
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0].status, "unknown");
  EXPECT_EQ(counts[0].count, 2);
  EXPECT_EQ(counts[1].status, "planned");
  EXPECT_EQ(counts[1].count, 2) << "ties keep the order first met";
  EXPECT_EQ(counts[2].status, "complete");
}

TEST_F(ManufacturingReportsTest, WithoutAnOrganizationNothingIsRead) {
  // With nobody signed in there is no current organization, and each read must come back empty
  // instead of throwing.
  AuthService::instance().clearSignedInState();
  EXPECT_TRUE(wait(reports().shortageAging()).empty());
  EXPECT_TRUE(wait(reports().scrapYieldSummary()).empty());
  EXPECT_TRUE(wait(reports().throughputByStatus()).empty());
}

TEST(ManufacturingReportExportTest, EachReportGoesOutAsItsOwnFile) {
  testing::RecordedShares recorded;
  auto& exports = ManufacturingReportExportService::instance();
  exports.setShare(recorded.sink());
  wait(exports.shareShortageAging({}));
  wait(exports.shareScrapYield({{.id = 1, .orderNumber = "=cmd", .bom = "BOM"}}));
  wait(exports.shareThroughput({{"planned", 2}}));
  wait(exports.shareThroughput({{"planned", 3}}));  // the same minute: replaced
  // From here on the sink refuses, and the failure has to reach whoever waits for the share.
  recorded.failure = "refused";
  EXPECT_THROW(wait(exports.shareThroughput({})), std::runtime_error);
  // The service is a singleton that outlives `recorded`, so the sink is taken out before the test
  // ends.
  exports.setShare(nullptr);

  // Five shares were asked for; the refused one was not recorded.
  ASSERT_EQ(recorded.shares.size(), 4u);
  struct Want {
    std::string stem, subject;
  } want[] = {{"shortage_aging_", "Baltrune shortage aging"},
              {"scrap_yield_", "Baltrune scrap / yield"},
              {"build_throughput_", "Baltrune build throughput"}};
  for (int i = 0; i < 3; ++i) {
    const SharedFile& f = recorded.shares[i].file;
    const std::string name = f.fileName();
    EXPECT_TRUE(name.starts_with(want[i].stem) && name.ends_with(".csv")) << name;
    // 13 characters of stamp (8 for the date, the underscore, 4 for the time) and 4 for ".csv".
    EXPECT_EQ(name.size(), want[i].stem.size() + 13 + 4) << name;  // yyyyMMdd_HHmm
    EXPECT_EQ(f.mimeType, "text/csv");
    EXPECT_EQ(f.subject, want[i].subject);
    EXPECT_TRUE(f.path.starts_with(files::PrivateTempDir::instance().path())) << f.path;
  }
  // Quantities left unset are written 0.0, while an unset yield and an empty status leave their
  // cells empty.
  EXPECT_EQ(recorded.shares[1].text,
            "order_number,bom,quantity,qty_good,qty_scrap,yield_pct,status\n'=cmd,BOM,0.0,0.0,0.0,,\n");
  EXPECT_EQ(recorded.shares[3].text, "status,count\nplanned,3\n");
}

}  // namespace
}  // namespace app
