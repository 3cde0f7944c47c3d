// The CSV import hub headless, with the file, the imports and the clipboard held in memory: what a
// loaded file shows, cancelling, a header alone, switching tabs, the outcome lines, an import that
// fails as a whole, the selector's failures and the template on the clipboard; and its pictures.
#include "app/csv_import/csv_import_hub_widget.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/csv_import/screen_test_helpers.h"
#include "engine/channels/method_channel.h"

namespace app {
namespace {

using namespace ui;

// Stands in for the file selector, the imports and the clipboard: tests set what the next call
// will give, and read afterwards what the screen asked for. The lambdas hold this fixture's
// address, which works because each test's WidgetTester is a local of the test body and is gone
// before the fixture.
class CsvImportHubTest : public ::testing::Test {
 protected:
  CsvImportHubActions actions() {
    // picked_ and pickFailure_ are read when the button is tapped, not when the screen is built,
    // so one test can serve several files in turn. A set pickFailure_ wins over any picked_ value.
    return {.pickFile = [this]() -> base::Future<std::optional<PickedCsvFile>> {
              if (pickFailure_) throw PlatformException("picker", *pickFailure_);
              co_return picked_;
            },
            .importClients = [this](std::vector<CsvRow> rows) -> base::Future<CsvImportResult> {
              // The call is recorded before the failure is thrown, so a failing import is listed
              // too. An entry is the kind and the row count, such as "clients:12".
              imported_.push_back("clients:" + std::to_string(rows.size()));
              if (importFailure_) throw std::runtime_error(*importFailure_);
              co_return result_;
            },
            .importParts = [this](std::vector<CsvRow> rows) -> base::Future<CsvImportResult> {
              imported_.push_back("parts:" + std::to_string(rows.size()));
              co_return result_;
            },
            .copyText = [this](std::string text) -> base::Future<void> {
              copied_.push_back(std::move(text));
              co_return;
            }};
  }
  void open(WidgetTester& t, Brightness b = Brightness::light) {
    testing::openThemed(t, make<CsvImportHubWidget>(actions()), b);
  }
  static void tap(WidgetTester& t, const std::string& key) { testing::tapKey(t, key); }
  static std::string textOf(WidgetTester& t, const std::string& key) {
    return testing::textOf(t, key);
  }
  static bool exists(WidgetTester& t, const std::string& key) { return testing::keyExists(t, key); }
  static bool enabled(WidgetTester& t, const std::string& key) {
    return testing::buttonEnabled(t, key);
  }
  static void picture(WidgetTester& t, const std::string& name) { testing::picture(t, name); }

  // Rows are numbered from 1. The accented letters are spelled as UTF-8 bytes, and each escape is
  // followed by a space or comma, since a hex digit there would be read as part of it. The phone's
  // last digit is i % 10, so row 1 ends in 0101 and row 10 in 0100.
  static std::string clientsFile(int rows) {
    std::string text = "Company Name,First Name,Last Name,Email,Phone,City,Zip\n";
    for (int i = 1; i <= rows; ++i)
      text += "Caf\xC3\xA9 " + std::to_string(i) + ",Ren\xC3\xA9,Lee,r" + std::to_string(i) +
              "@mail.example,555-010" + std::to_string(i % 10) + ",Boston,02134\n";
    return text;
  }

  // An empty picked_ stands for a selector that was cancelled.
  std::optional<PickedCsvFile> picked_;
  std::optional<std::string> pickFailure_, importFailure_;
  CsvImportResult result_;
  std::vector<std::string> imported_, copied_;
};

TEST_F(CsvImportHubTest, ALoadedFileShowsItsRowsAndImportsThem) {
  picked_ = PickedCsvFile{"customers.csv", clientsFile(12)};
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "csv-import-choose");
  EXPECT_EQ(textOf(t, "csv-import-file"), "File: customers.csv · 12 rows");
  EXPECT_EQ(textOf(t, "csv-import-run"), "Import 12 rows");
  // Rows 0 to 4 are previewed, so five of the twelve, while the button still counts them all.
  EXPECT_TRUE(exists(t, "csv-import-preview-4"));
  EXPECT_FALSE(exists(t, "csv-import-preview-5"));
  // UTF-8 letters arrive whole, and zip codes as written.
  EXPECT_EQ(textOf(t, "csv-import-preview-0"),
            "Caf\xC3\xA9 1 · Ren\xC3\xA9 · Lee"
            "company_name: Caf\xC3\xA9 1, first_name: Ren\xC3\xA9, last_name: Lee, "
            "email: r1@mail.example, phone: 555-0101, city: Boston");
  picture(t, "csv_import_clients_light");

  // The counts differ from the twelve rows sent, which shows that the outcome line repeats the
  // result and not the file. Five messages go in and three are expected out.
  result_ = {.imported = 7,
             .skipped = 3,
             .messages = {"Row 2: missing name.", "Row 3: a", "Row 4: b", "Row 5: c", "Row 6: d"}};
  tap(t, "csv-import-run");
  // All twelve rows reach the import, not just the five previewed.
  EXPECT_EQ(imported_, std::vector<std::string>{"clients:12"});
  EXPECT_EQ(textOf(t, "csv-import-message"),
            "Imported 7 clients, skipped 3.\nRow 2: missing name.\nRow 3: a\nRow 4: b");
  EXPECT_TRUE(exists(t, "csv-import-run")) << "the rows stay for another run";
}

TEST_F(CsvImportHubTest, CancellingHeaderOnlyAndSwitchingTabs) {
  picked_ = PickedCsvFile{"customers.csv", clientsFile(3)};
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "csv-import-choose");
  // Cancelling after a good pick keeps the file's name but drops its rows, so the import button
  // goes away, and no message is shown.
  picked_.reset();
  tap(t, "csv-import-choose");
  EXPECT_EQ(textOf(t, "csv-import-file"), "File: customers.csv · 0 rows");
  EXPECT_FALSE(exists(t, "csv-import-run"));
  EXPECT_FALSE(exists(t, "csv-import-message"));

  // A header without records counts as a file with 0 rows: its name is shown and there is nothing
  // to run. The column names are those of parts although the clients tab is open, and no message
  // is expected at this point either.
  picked_ = PickedCsvFile{"empty.csv", "part_number,description\n"};
  tap(t, "csv-import-choose");
  EXPECT_EQ(textOf(t, "csv-import-file"), "File: empty.csv · 0 rows");
  EXPECT_FALSE(exists(t, "csv-import-run"));

  picked_ = PickedCsvFile{"customers.csv", clientsFile(3)};
  tap(t, "csv-import-choose");
  ASSERT_TRUE(exists(t, "csv-import-run"));
  EXPECT_TRUE(exists(t, "csv-import-where"));
  // The rows were loaded for clients, so changing tabs has to drop them; otherwise they could be
  // sent to the parts import. The section on where to export from belongs to the clients tab
  // alone.
  t.tap(find::text("Parts"));
  t.pumpAndSettle();
  EXPECT_FALSE(exists(t, "csv-import-file"));
  EXPECT_FALSE(exists(t, "csv-import-run"));
  EXPECT_FALSE(exists(t, "csv-import-where"));
  EXPECT_EQ(textOf(t, "csv-import-intro"),
            "Import parts catalog with manufacturer fields — internal PN optional.");

  picked_ = PickedCsvFile{"parts.csv", "sku,qty\nA-1,2\n"};
  result_ = {.imported = 1, .skipped = 0};
  tap(t, "csv-import-choose");
  picture(t, "csv_import_parts_light");
  tap(t, "csv-import-run");
  // A single entry also proves that none of the client files loaded earlier in this test was
  // imported by picking it or by changing tabs.
  EXPECT_EQ(imported_, std::vector<std::string>{"parts:1"});
  EXPECT_EQ(textOf(t, "csv-import-message"), "Imported 1 parts, skipped 0.");
}

TEST_F(CsvImportHubTest, FailuresEndInAMessageAndTheButtonsWorkAgain) {
  picked_ = PickedCsvFile{"customers.csv", clientsFile(2)};
  // The exception's own text is expected after the "Could not import: " prefix.
  importFailure_ = "network down";
  WidgetTester t({.size = {900, 1400}});
  open(t);
  tap(t, "csv-import-choose");
  tap(t, "csv-import-run");
  EXPECT_EQ(textOf(t, "csv-import-message"), "Could not import: network down");
  // Both buttons must come back after the failure, so that the same rows can be tried again or
  // another file chosen.
  EXPECT_TRUE(enabled(t, "csv-import-run"));
  EXPECT_TRUE(enabled(t, "csv-import-choose"));

  // Without even a header line the file counts as unreadable, unlike the header-only file, which
  // gives 0 rows and no message.
  picked_ = PickedCsvFile{"nothing.csv", ""};
  tap(t, "csv-import-choose");
  EXPECT_EQ(textOf(t, "csv-import-message"), "Could not read file.");

  // picked_ still holds a file here, but the selector throws before handing it over.
  pickFailure_ = "No portal";
  tap(t, "csv-import-choose");
  EXPECT_EQ(textOf(t, "csv-import-message"), "Could not open the file picker: No portal");
  EXPECT_TRUE(enabled(t, "csv-import-choose"));
}

TEST_F(CsvImportHubTest, TheTemplateGoesOnTheClipboard) {
  WidgetTester t({.size = {900, 1400}});
  open(t);
  // No file has been picked, so copying the template does not depend on one. The second copy,
  // after the tab change, must give the other column list.
  tap(t, "csv-import-copy-template");
  t.tap(find::text("Parts"));
  t.pumpAndSettle();
  tap(t, "csv-import-copy-template");
  EXPECT_EQ(copied_,
            (std::vector<std::string>{"company_name,first_name,last_name,email,phone,street,city,"
                                      "state,zip,notes,preferred_contact_method",
                                      "part_number,mfg_part_number,manufacturer,description,"
                                      "barcode,quantity,cost,price,website_url,part_type"}));
  EXPECT_TRUE(t.exists(find::text("Template header copied to clipboard.")));
}

TEST_F(CsvImportHubTest, DarkPictures) {
  picked_ = PickedCsvFile{"customers.csv", clientsFile(12)};
  // The brightness goes to the tester as well as to the themed app that open() builds.
  WidgetTester t({.size = {900, 1400}, .brightness = Brightness::dark});
  open(t, Brightness::dark);
  tap(t, "csv-import-choose");
  picture(t, "csv_import_clients_dark");
  t.tap(find::text("Parts"));
  t.pumpAndSettle();
  picture(t, "csv_import_parts_dark");
}

}  // namespace
}  // namespace app
