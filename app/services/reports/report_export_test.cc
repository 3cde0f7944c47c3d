// A report's table as tab-separated text, as CSV, and the name of its file.
#include "app/services/reports/report_export.h"

#include <gtest/gtest.h>

namespace app {
namespace {

const ReportTable kTable{.title = "Parts \"A/B\"",
                         .columns = {"Part", "Note", "Qty"},
                         .rows = {{"P-1", "two\tcols\nand a line", "-3.00"},
                                  {"P,2", "say \"hi\"", "4"}}};

TEST(ReportTableTest, TabSeparatedKeepsEachRowOnOneLine) {
  EXPECT_EQ(kTable.tabSeparated(),
            "Part\tNote\tQty\nP-1\ttwo cols and a line\t-3.00\nP,2\tsay \"hi\"\t4");
}

TEST(ReportTableTest, CsvQuotesWhatMustBeQuoted) {
  EXPECT_EQ(kTable.csv(),
            "Part,Note,Qty\r\nP-1,\"two\tcols\nand a line\",-3.00\r\n\"P,2\",\"say \"\"hi\"\"\",4\r\n");
  EXPECT_EQ(ReportTable{}.csv(), "\r\n");
}

TEST(ReportTableTest, FileStemKeepsTheTitleReadable) {
  const auto at = base::DateTime::local(2026, 3, 5, 14, 7);
  EXPECT_EQ(ReportExport::fileStem(kTable.title, at), "Parts AB 20260305-1407");
  EXPECT_EQ(ReportExport::fileStem("../..", at), "report 20260305-1407");
}

}  // namespace
}  // namespace app
