// A report's table as CSV and tab-separated text, its file name, its copy notice, and the two
// actions sharing and copying what the screen holds when pressed.
#include "app/services/reports/report_export.h"

#include <gtest/gtest.h>

#include "app/services/sharing/recorded_shares.h"
#include "base/run_loop.h"
#include "engine/core/clipboard.h"
#include "engine/testing/widget_tester.h"
#include "engine/core/builders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

// Each cell is written as the first of two, so the expected line also shows where its quoting ends
// and the separator begins.
TEST(ReportTableTest, CsvQuotesOnlyWhatMustBeQuotedAndGuardsFormulas) {
  struct Case {
    const char* name;
    std::string cell, written;
  } cases[] = {
      {"comma", "a,b", "\"a,b\""},
      {"double quote", "6\" pipe", "\"6\"\" pipe\""},
      {"line break kept inside quotes", "two\nlines", "\"two\nlines\""},
      {"carriage return", "cr\rx", "\"cr\rx\""},
      {"spaces kept", "  padded  ", "  padded  "},
      {"empty", "", ""},
      {"formula", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"sum", "=SUM(A1)", "'=SUM(A1)"},
      {"plus", "+cmd", "'+cmd"},
      {"at", "@cmd", "'@cmd"},
      {"minus before a letter", "-x", "'-x"},
      {"negative number", "-3.00", "-3.00"},
      {"number", "12.50", "12.50"},
  };
  for (const auto& c : cases) {
    const ReportTable table{.title = "T", .headers = {"A", "B"}, .rows = {{c.cell, "z"}}};
    EXPECT_EQ(table.toCsv(), "A,B\n" + c.written + ",z\n") << c.name;
  }
  // Rows keep the cells they have; no rows leaves the header line alone.
  const ReportTable ragged{.title = "T", .headers = {"A", "B", "C"}, .rows = {{"1"}, {"1", "2", "3", "4"}}};
  EXPECT_EQ(ragged.toCsv(), "A,B,C\n1\n1,2,3,4\n");
  EXPECT_EQ((ReportTable{.title = "T", .headers = {"A", "B"}}).toCsv(), "A,B\n");
  // Even a table without headers writes its header line, here just the line feed.
  EXPECT_EQ(ReportTable{}.toCsv(), "\n");
}

TEST(ReportTableTest, TsvFlattensBreaksTrimsAndNeverQuotes) {
  // The cells hold what would break a pasted table: outer spaces, a double line break, a tab,
  // quotes with a comma, and a cell of nothing but breaks.
  const ReportTable table{.title = "T",
                          .headers = {" Part ", "Note"},
                          .rows = {{"  padded  ", "two\r\n\r\nwords"},
                                   {"tab\there", "say \"hi\", ok"},
                                   {"\t\n", "=SUM(A1)"}}};
  // In the last row "\t\n" shrinks to one space and is then trimmed away, leaving the tab that
  // separates it from the next cell. The formula text is copied as it stands, unlike in the CSV.
  EXPECT_EQ(table.toTsv(),
            "Part\tNote\n"
            "padded\ttwo words\n"
            "tab here\tsay \"hi\", ok\n"
            "\t=SUM(A1)\n");
  EXPECT_EQ((ReportTable{.headers = {"A"}}).toTsv(), "A\n");
}

TEST(ReportExportTest, FileNamesAndTheCopyNotice) {
  // A fixed time with one-digit month, day and minute, so the stamp shows the zero padding:
  // 20240305_1407.
  const auto at = base::DateTime::local(2024, 3, 5, 14, 7);
  struct Case {
    std::string title, name;
  } cases[] = {
      {"Part comparison", "part-comparison-20240305_1407.csv"},
      {"?!", "-20240305_1407.csv"},
      {"Caf\u00e9 list", "caf-list-20240305_1407.csv"},
      {"  --Obsolescence: 2024--  ", "obsolescence-2024-20240305_1407.csv"},
      {"../../etc", "etc-20240305_1407.csv"},
  };
  // "?!" leaves no slug and the name starts with the hyphen before the stamp. In "../../etc" the
  // dots and slashes form one run, whose leading hyphen is dropped, so no path separator gets into
  // the name.
  for (const auto& c : cases) EXPECT_EQ(ReportExport::fileName(c.title, at), c.name) << c.title;

  const auto notice = [](std::size_t rows) {
    ReportTable table{.title = "Part comparison", .headers = {"A"}};
    // Only the number of rows matters to the notice; 1 takes the singular, 0 and 2 the plural.
    table.rows.resize(rows, {"x"});
    return ReportExport::copyNotice(table);
  };
  EXPECT_EQ(notice(0),
            "Part comparison copied \u2014 0 rows. Paste into Excel, Word or a slide and it lands "
            "as a table.");
  EXPECT_EQ(notice(1),
            "Part comparison copied \u2014 1 row. Paste into Excel, Word or a slide and it lands "
            "as a table.");
  EXPECT_TRUE(notice(2).starts_with("Part comparison copied \u2014 2 rows.")) << notice(2);
}

TEST(ReportExportTest, TheActionsExportWhatTheScreenHoldsWhenPressed) {
  ui::WidgetTester t;
  testing::RecordedShares recorded;
  ReportTable current{.title = "Part comparison", .headers = {"Part"}, .rows = {{"P-1"}}};
  // The Builder supplies a context inside the app, which copy() needs to find the messenger for
  // its notice. The table is captured by reference, so a later change to `current` is what the
  // buttons see.
  t.pumpWidget(ui::App({.home = ui::Scaffold({.body = ui::Builder({.builder = [&](ui::BuildContext& c) {
                           return ui::Row({.children = ReportExport::actions(
                                               c, [&] { return current; }, recorded.sink())});
                         }})})}));
  current.rows = {{"P-2"}, {"=SUM(A1)"}};  // changed after the buttons were built
  t.tap(ui::find::byKey(ui::ValueKey("report-export")));
  // The share is started by the press and not waited for there; pumping lets it run before the
  // recorded shares are read.
  t.pump();
  ASSERT_EQ(recorded.shares.size(), 1u);
  const SharedFile& file = recorded.shares[0].file;
  EXPECT_TRUE(file.path.empty()) << "held in memory, never written";
  EXPECT_EQ(file.mimeType, "text/csv");
  EXPECT_EQ(file.subject, "Baltrune \u2014 Part comparison");
  // The stamp comes from the clock, so only the two ends of the name can be checked.
  EXPECT_TRUE(file.name.starts_with("part-comparison-")) << file.name;
  EXPECT_TRUE(file.name.ends_with(".csv")) << file.name;
  EXPECT_EQ(recorded.shares[0].text, "Part\nP-2\n'=SUM(A1)\n");

  t.tap(ui::find::byKey(ui::ValueKey("report-copy")));
  t.pump();
  // The notice is shown after the clipboard write has finished, so it needs a further frame and a
  // little time to appear.
  t.pump(std::chrono::milliseconds(100));
  // Both exports hold the changed rows, but only the CSV above puts a "'" before the formula.
  EXPECT_EQ(base::runUntil(ui::Clipboard::getText()).value_or(""), "Part\nP-2\n=SUM(A1)\n");
  EXPECT_TRUE(t.exists(ui::find::textContaining("Part comparison copied \u2014 2 rows.")));

  // A failed share shows no notice; the failure goes to the error handler.
  recorded.failure = "no share";
  t.tap(ui::find::byKey(ui::ValueKey("report-export")));
  t.pump();
  // Still the one share from before, as a refused one is not recorded.
  EXPECT_EQ(recorded.shares.size(), 1u);
  // The button drops the future, so the tester's error list is where the failure can be seen.
  const auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no share"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace app
