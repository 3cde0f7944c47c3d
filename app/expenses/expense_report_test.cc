// Grouping expense rows under their reports, and the tolerant reads of ids, amounts and photos.
#include "app/expenses/expense_report.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using base::Json;

// Keeps row order, so the comparisons below check the order of receipts as well as which ones are
// there. Each row must hold a numeric id.
std::vector<std::int64_t> ids(const std::vector<Json>& rows) {
  std::vector<std::int64_t> out;
  for (const auto& row : rows) out.push_back(row["id"].get<std::int64_t>());
  return out;
}

TEST(ExpenseReportTest, ReceiptsGoUnderTheirReportsAndTheRestAreLoose) {
  const std::vector<Json> reports = {
      {{"id", 12.0}, {"title", "  Dallas install "}, {"status", "draft"}, {"kind", "project"}},
      {{"id", 7}, {"title", "   "}, {"status", "submitted"}, {"approval_tier", "owner"}},
      {{"id", "9"}, {"title", "text id"}},  // dropped: its id is not a number
      {{"title", "no id"}},
      {{"id", 3}},  // no status: open, no receipts
  };
  const std::vector<Json> receipts = {
      {{"id", 1}, {"report_id", 12}, {"amount", 10.5}},
      {{"id", 2}, {"report_id", 7}, {"amount", 40}},
      {{"id", 3}, {"report_id", 9}, {"amount", 5}},    // its report was dropped
      {{"id", 4}, {"report_id", 99}, {"amount", 1}},   // not listed
      {{"id", 5}, {"amount", 2}},                      // loose
      {{"id", 6}, {"report_id", 12.0}},                // no amount
      {{"id", 7}, {"report_id", "12"}, {"amount", 3}}, // text report id: loose
  };
  const auto grouped = groupExpenses(reports, receipts);
  // Five rows go in and three come out: the text id "9" and the row with no id give no key. The
  // assertion stops the test before the indexing below could run past the end.
  ASSERT_EQ(grouped.reports.size(), 3u);
  const auto& dallas = grouped.reports[0];
  EXPECT_EQ(dallas.id(), 12);
  EXPECT_EQ(dallas.title(), "Dallas install");
  // Receipt 6 names its report as 12.0 and receipt 1 as 12; both become key 12 and land here in
  // input order.
  EXPECT_EQ(ids(dallas.receipts), (std::vector<std::int64_t>{1, 6}));
  // Receipt 6 has no amount and adds 0, so the sum stays 10.5.
  EXPECT_DOUBLE_EQ(dallas.total(), 10.5);
  EXPECT_TRUE(dallas.isOpen());
  EXPECT_EQ(dallas.kind(), "project");
  const auto& blank = grouped.reports[1];
  EXPECT_EQ(blank.title(), "Report");
  EXPECT_EQ(blank.approvalTier(), "owner");
  EXPECT_FALSE(blank.isOpen());
  const auto& bare = grouped.reports[2];
  EXPECT_EQ(bare.status(), "draft");
  EXPECT_EQ(bare.kind(), "trip");
  EXPECT_FALSE(bare.approvalTier());
  EXPECT_TRUE(bare.receipts.empty());
  EXPECT_DOUBLE_EQ(bare.total(), 0);
  // Receipt 3 points at 9, which never became a known id because that report's id is text. Receipt
  // 7 has the opposite mismatch: its "12" is text and is not converted.
  EXPECT_EQ(ids(grouped.loose), (std::vector<std::int64_t>{3, 4, 5, 7}));

  ASSERT_EQ(grouped.openReports().size(), 2u);
  // Report 7 is skipped, so report 3 moves up to second place among the open ones.
  EXPECT_EQ(grouped.openReports()[1]->id(), 3);
  ASSERT_EQ(grouped.closedReports().size(), 1u);
  EXPECT_EQ(grouped.closedReports()[0]->id(), 7);
}

TEST(ExpenseReportTest, KeysAmountsPhotosAndKinds) {
  // Cutting goes toward zero, so -3.7 gives -3 and not -4. A boolean is not a number and gives no
  // key.
  const struct {
    Json value;
    std::optional<std::int64_t> key;
  } keys[] = {{4, 4}, {12.9, 12}, {-3.7, -3}, {"12", std::nullopt}, {nullptr, std::nullopt},
              {true, std::nullopt}};
  for (const auto& c : keys) EXPECT_EQ(expenseKey(c.value), c.key) << c.value.dump();

  EXPECT_DOUBLE_EQ(expenseAmount({{"amount", 12.5}}), 12.5);
  EXPECT_DOUBLE_EQ(expenseAmount({{"amount", nullptr}}), 0);
  EXPECT_DOUBLE_EQ(expenseAmount(Json::object()), 0);

  // The first row shows that a stored count of 0 beats a photo address; the address counts only
  // when image_count is absent.
  const struct {
    Json row;
    std::int64_t photos;
  } photos[] = {
      {{{"image_count", 0}, {"receipt_image_url", "org/1.jpg"}}, 0},
      {{{"image_count", 3}}, 3},
      {{{"receipt_image_url", "org/1.jpg"}}, 1},
      {{{"receipt_image_url", ""}}, 0},
      {Json::object(), 0},
  };
  for (const auto& c : photos) EXPECT_EQ(expenseImageCount(c.row), c.photos) << c.row.dump();

  EXPECT_EQ(expenseKindLabel("project"), "Project");
  EXPECT_EQ(expenseKindLabel("trip"), "Trip");
  EXPECT_EQ(expenseKindLabel(nullptr), "Trip");
}

TEST(ExpenseReportTest, AReceiptGoesOnlyOnAnOpenReport) {
  EXPECT_EQ(receiptAddBlock(false, std::nullopt), std::nullopt);
  // With no report chosen the status is not looked at, so even "approved" blocks nothing.
  EXPECT_EQ(receiptAddBlock(false, "approved"), std::nullopt);
  EXPECT_EQ(receiptAddBlock(true, "draft"), std::nullopt);
  EXPECT_EQ(receiptAddBlock(true, std::nullopt), "That trip or project was not found.");
  EXPECT_EQ(receiptAddBlock(true, "submitted"), "That trip or project is already submitted.");
}

}  // namespace
}  // namespace app
