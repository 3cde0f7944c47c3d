// The fixed reports' pure parts: days overdue, and the three CSV texts with their numbers,
// quoting and formula cells.
#include <gtest/gtest.h>

#include "app/services/reports/manufacturing_report_service.h"

namespace app {
namespace {

using Reports = ManufacturingReportService;

TEST(ManufacturingReportTextTest, DaysOverdueCountsCalendarDaysNeverBelowZero) {
  // Midnight, passed in as today. "yesterday late" is then only half an hour back and still counts
  // 1, because dates are compared and not elapsed hours. From 27 February to 5 March is 7 days as
  // 2024 has a 29 February, which also makes the year back 366. The UTC case counts from 1 March
  // as held; turned into local time, a zone ahead of UTC could make it 2 March and give 3.
  const auto today = base::DateTime::local(2024, 3, 5);
  struct Case {
    const char* name;
    std::optional<base::DateTime> orderBy;
    int days;
  } cases[] = {
      {"none", std::nullopt, 0},
      {"today", base::DateTime::local(2024, 3, 5, 23, 59), 0},
      {"tomorrow", base::DateTime::local(2024, 3, 6), 0},
      {"yesterday late", base::DateTime::local(2024, 3, 4, 23, 30), 1},
      {"over the leap day", base::DateTime::local(2024, 2, 27), 7},
      {"a year back", base::DateTime::local(2023, 3, 5), 366},
      {"date as held in UTC", base::DateTime::parse("2024-03-01T23:00:00Z"), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(Reports::daysOverdue(c.orderBy, today), c.days) << c.name;
}

TEST(ManufacturingReportTextTest, CsvTextsWriteNumbersShortestAndGuardFormulas) {
  // Without rows the header line is still written, so the file always names its columns.
  EXPECT_EQ(Reports::shortageAgingCsv({}),
            "part_number,description,short_qty,on_hand,order_by,days_overdue,source,build_order\n");
  EXPECT_EQ(Reports::scrapYieldCsv({}), "order_number,bom,quantity,qty_good,qty_scrap,yield_pct,status\n");
  EXPECT_EQ(Reports::throughputCsv({}), "status,count\n");

  // The second line leaves the date and the build order unset, which must give empty cells, and
  // has a description that starts like a formula.
  const std::vector<ShortageAgingLine> lines = {
      {.partId = 7,
       .partNumber = "P-7",
       .description = "Bolt, \"M8\"",
       .shortQty = 5,
       .onHand = 2.25,
       .orderByDate = base::DateTime::local(2024, 3, 5),
       .daysOverdue = 3,
       .source = "Build order",
       .buildOrder = "BO-1"},
      {.partId = 8,
       .partNumber = "#8",
       .description = "=HYPERLINK(\"http://x\",\"y\")",
       .shortQty = 0.1,
       .onHand = -3,
       .source = "ATP"},
  };
  // The guarding "'" goes inside the quotes, in front of the formula. The on-hand of -3 is a
  // number, so its minus sign gets no guard.
  EXPECT_EQ(Reports::shortageAgingCsv(lines),
            "part_number,description,short_qty,on_hand,order_by,days_overdue,source,build_order\n"
            "P-7,\"Bolt, \"\"M8\"\"\",5.0,2.25,2024-03-05,3,Build order,BO-1\n"
            "#8,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",0.1,-3.0,,0,ATP,\n");

  // The second row has numbers whose shortest form uses an exponent, no yield and a status
  // starting with "@".
  const std::vector<ScrapYieldRow> rows = {
      {.id = 1, .orderNumber = "BO-1", .bom = "Body", .quantity = 4, .qtyGood = 3, .qtyScrap = 1,
       .yieldPct = 75, .status = "complete"},
      {.id = 2, .orderNumber = "", .bom = "BOM", .quantity = 1e21, .qtyGood = 1e-7,
       .status = "@run"},
  };
  EXPECT_EQ(Reports::scrapYieldCsv(rows),
            "order_number,bom,quantity,qty_good,qty_scrap,yield_pct,status\n"
            "BO-1,Body,4.0,3.0,1.0,75.0,complete\n"
            ",BOM,1e+21,1e-7,0.0,,'@run\n");
  EXPECT_EQ(Reports::throughputCsv({{"unknown", 2}, {"line\nbreak", 1}}),
            "status,count\nunknown,2\n\"line\nbreak\",1\n");
  // A leading minus is guarded before text (-x) but not when the whole cell is a number (-2.5).
  EXPECT_EQ(Reports::csvRow({"a,b", "-x", "-2.5", ""}), "\"a,b\",'-x,-2.5,");
  EXPECT_EQ(Reports::csvEscape("=SUM(A1)"), "'=SUM(A1)");
}

}  // namespace
}  // namespace app
