// The migration screen headless over a backend held in memory: the pickers and their hints, an
// upload with its progress, the column and preview cards, remapping, the import and undo with
// their dialogs and messages, removal, the batch menus, the failed-rows sheet, and failures that
// end on the message line; and its pictures.
#include "app/csv_import/data_migration_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/csv_import/screen_test_helpers.h"
#include "engine/channels/method_channel.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Builds one row as the preview or the failed-rows list would hold it. rowNumber counts from 1,
// unlike the keys "migration-preview-row-<n>", so row 1 sits under key 0.
MigrationPreviewRow previewRow(std::int64_t n, TextPairs mapped,
                               std::vector<std::string> problems = {},
                               std::string status = "pending") {
  return {.rowNumber = n,
          .mapped = std::move(mapped),
          .problems = std::move(problems),
          .status = std::move(status)};
}

// external_id is never described, even when it is filled, and a field holding only spaces counts
// as empty. A row with nothing else to show gets the fixed sentence instead of an empty string.
TEST(DescribeMigrationRowTest, FirstFourFilledFieldsByLabel) {
  EXPECT_EQ(describeMigrationRow(previewRow(1, {{"external_id", "C-1"}, {"email", " "}})),
            "Nothing recognised on this row");
  EXPECT_EQ(describeMigrationRow(previewRow(1, {})), "Nothing recognised on this row");
  // Seven fields go in and four come out: external_id is skipped, the empty phone is skipped, and
  // notes is dropped because it is the fifth filled one. The value " x " is printed untrimmed,
  // which gives the two spaces after "Postal Code:".
  EXPECT_EQ(describeMigrationRow(previewRow(1, {{"external_id", "C-1"},
                                                {"company_name", "Acme"},
                                                {"email", "a@b.c"},
                                                {"phone", ""},
                                                {"zip", "02134"},
                                                {"postal_code", " x "},
                                                {"notes", "late"}})),
            "Company name: Acme · Email: a@b.c · Zip: 02134 · Postal Code:  x ");
}

// The backend is the fixture's own members: a test sets the inputs (picked_, batches_, preview_,
// the step lists, the flags) and reads back the recorded calls. The members are read when an
// action runs, not when the screen is built, so a test may change them between taps.
class DataMigrationScreenTest : public ::testing::Test {
 protected:
  DataMigrationActions actions() {
    // The lambdas hold a pointer to the fixture, which outlives the WidgetTester declared inside a
    // test body. They are coroutines without any co_await; one that began to wait would also need
    // its lambda object kept alive, since captures are reached through it.
    return {.pickFile = [this]() -> base::Future<std::optional<PickedCsvFile>> {
              // Stands for a desktop without a usable file selector; the code "no-portal" is the
              // part that ends up in the message.
              if (pickFailure_) throw PlatformException("no-portal", "");
              co_return picked_;
            },
            .listBatches = [this]() -> base::Future<std::vector<MigrationBatch>> {
              co_return batches_;
            },
            .createBatch = [this](MigrationSource source, MigrationEntity entity,
                                  std::optional<std::string> name, std::vector<CsvRow> rows,
                                  DataMigrationService::UploadProgress progress)
                -> base::Future<std::optional<std::string>> {
              // One line per upload, "source/kind/file name/row count". The count has to be taken
              // here, before the rows are moved away below.
              uploads_.push_back(std::string(migrationSourceValue(source)) + "/" +
                                 std::string(migrationEntityValue(entity)) + "/" +
                                 name.value_or("") + "/" + std::to_string(rows.size()));
              uploadedRows_ = std::move(rows);
              // The steps are reported before the action returns, so a test that only taps and
              // settles sees the finished upload. To look at the button in between, a test holds
              // the upload open with a Completer instead.
              for (const auto& [sent, total] : uploadSteps_) progress(sent, total);
              if (!stageOk_) co_return std::nullopt;
              // The new batch goes to the front of the list under the fixed id "new". Its 120 rows
              // are independent of both the uploaded rows and preview_.totalRows, so a wrong
              // source for a count on the cards would show up as a wrong number.
              batches_.insert(batches_.begin(), MigrationBatch{.id = "new",
                                                               .source = source,
                                                               .entityType = entity,
                                                               .totalRows = 120,
                                                               .fileName = name});
              co_return "new";
            },
            .saveFieldMap = [this](std::string id, TextPairs map) -> base::Future<bool> {
              saved_.emplace_back(id, map);
              // Keeps the map for the next preview call, which is how a remapped field comes back
              // with its new column when the screen reads the batch again.
              preview_.fieldMap = map;
              co_return true;
            },
            .preview = [this](std::string id) -> base::Future<std::optional<MigrationPreview>> {
              // Recorded before the failure check, so a preview that cannot be read is counted as
              // well.
              previewed_.push_back(id);
              if (!previewOk_) co_return std::nullopt;
              co_return preview_;
            },
            .apply = [this](std::string id, DataMigrationService::ApplyProgress progress)
                -> base::Future<MigrationApplyResult> {
              applied_.push_back(id);
              // Arguments are applied, failed and remaining, in that order. The steps do not feed
              // the result: applyResult_ is set separately and decides the closing message.
              for (const auto& [a, f, r] : applySteps_) progress(a, f, r);
              co_return applyResult_;
            },
            .revert = [this](std::string id) -> base::Future<MigrationApplyResult> {
              reverted_.push_back(id);
              // A fixed count of 3, different from the 740 imported rows of the test batch, tells
              // the text taken from this result apart from the text taken from the batch. The
              // batch itself stays unchanged, so it can still be opened and removed after an undo.
              co_return MigrationApplyResult{.ok = true, .applied = 3};
            },
            .failedRows = [this](std::string) -> base::Future<std::vector<MigrationPreviewRow>> {
              co_return failed_;
            },
            .deleteBatch = [this](std::string id) -> base::Future<bool> {
              deleted_.push_back(id);
              // Takes the batch out of what listBatches answers, so a list read after the removal
              // no longer has it.
              std::erase_if(batches_, [&](const MigrationBatch& b) { return b.id == id; });
              co_return true;
            }};
  }
  void open(WidgetTester& t, Brightness b = Brightness::light) {
    testing::openThemed(t, make<DataMigrationScreen>(actions()), b);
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
  // Taps the last match because the same words can be on the page and in the menu or dialog above
  // it. The tests rely on the upper one being found last.
  static void tapText(WidgetTester& t, const std::string& text) {
    t.tap(find::text(text).last());
    t.pumpAndSettle();
  }

  // Fills preview_ with a new customers preview. total and problems set the counts, while listed
  // sets how many rows are actually present, so 25 rows can stand for a file of 750. Email is a
  // column and a field but has no entry in fieldMap, which leaves it as the unmatched field for
  // the remapping test.
  void customersPreview(std::int64_t total, std::int64_t problems, int listed) {
    preview_ =
        MigrationPreview{.entityType = MigrationEntity::clients,
                         .totalRows = total,
                         .problemRows = problems,
                         .columns = {"Company", "Customer ID", "Email"},
                         .fields = {"external_id", "company_name", "email"},
                         .fieldMap = {{"external_id", "Customer ID"}, {"company_name", "Company"}}};
    // The first rows carry the problems. With (750, 10, 25), rows 1 to 10 have two problems each,
    // 11 to 24 are pending and 25 is already applied. With (3, 3, 3) every row has problems, and
    // row 3 stays pending because the problem case is chosen first.
    for (int i = 1; i <= listed; ++i)
      preview_.rows.push_back(i <= problems
                                  ? previewRow(i, {{"external_id", "C-" + std::to_string(i)}},
                                               {"No name: needs a company, first or last name.",
                                                "\"x\" is not a date (scheduled date)."})
                                  : previewRow(i,
                                               {{"external_id", "C-" + std::to_string(i)},
                                                {"company_name", "Co " + std::to_string(i)},
                                                {"email", "c@mail.example"}},
                                               {}, i == listed ? "applied" : "pending"));
  }
  // The total is fixed at 750, so 740 applied and 10 failed make a finished import, and 0 and 0
  // one that was uploaded but never run. The time 15:04 is the "3:04 PM" expected on the batch's
  // row.
  static MigrationBatch batch(std::string id, std::int64_t applied, std::int64_t failed) {
    return {.id = std::move(id),
            .source = MigrationSource::jobber,
            .entityType = MigrationEntity::clients,
            .totalRows = 750,
            .appliedRows = applied,
            .failedRows = failed,
            .fileName = "customers.csv",
            .createdAt = base::DateTime::local(2026, 12, 19, 15, 4)};
  }
  // Opens the batch's menu and leaves it open, so the caller must next pick an item or tap the
  // barrier. Some tests call it only for that and ignore the result.
  std::vector<std::string> menuOf(WidgetTester& t, const std::string& id) {
    tap(t, "migration-batch-menu-" + id);
    std::vector<std::string> items;
    // The result follows the order of this list, not the order on screen, so it proves which items
    // exist but not how they are arranged. The search covers the whole screen, not just the menu.
    for (const char* item : {"Open", "See what failed", "Undo import", "Remove this file"})
      if (t.exists(find::text(item))) items.push_back(item);
    return items;
  }

  // Empty means the user closed the file selector without choosing.
  std::optional<PickedCsvFile> picked_;
  bool pickFailure_ = false, stageOk_ = true, previewOk_ = true;
  // Pairs of rows sent and rows in total.
  std::vector<std::pair<std::int64_t, std::int64_t>> uploadSteps_;
  // Applied, failed and remaining rows.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> applySteps_;
  std::vector<MigrationBatch> batches_;
  MigrationPreview preview_;
  MigrationApplyResult applyResult_{.ok = true};
  std::vector<MigrationPreviewRow> failed_;
  std::vector<std::string> uploads_, previewed_, applied_, reverted_, deleted_;
  // Batch id and the complete map sent with each save, in call order.
  std::vector<std::pair<std::string, TextPairs>> saved_;
  std::vector<CsvRow> uploadedRows_;
};

TEST_F(DataMigrationScreenTest, PickersAndTheirHints) {
  WidgetTester t({.size = {900, 1600}});
  open(t);
  EXPECT_EQ(textOf(t, "migration-source-hint"),
            "Clients, Quotes, Jobs and Invoices each export from their own list: open the list, "
            "then More → Export.");
  // The kind selected at the start depends on nothing, so the line is absent.
  EXPECT_FALSE(exists(t, "migration-prerequisites"));
  struct Case {
    const char* kind;
    const char* prerequisites;
  };
  const Case cases[] = {
      {"jobs", "Import customers before this, or these rows will not find what they belong to."},
      {"estimate_items",
       "Import quotes before this, or these rows will not find what they belong to."},
      {"payments", "Import invoices before this, or these rows will not find what they belong to."},
      {"technicians", ""},
      {"parts", ""},
  };
  for (const auto& c : cases) {
    tap(t, std::string("migration-kind-") + c.kind);
    // textOf gives an empty string when the key is not there, so "" in the table covers a missing
    // line too.
    EXPECT_EQ(textOf(t, "migration-prerequisites"), c.prerequisites) << c.kind;
  }
  tap(t, "migration-source-csv");
  EXPECT_EQ(textOf(t, "migration-source-hint"),
            "Any spreadsheet saved as CSV. Baltrune will try to recognise your column names, and "
            "you can correct anything it gets wrong.");
}

TEST_F(DataMigrationScreenTest, UploadShowsProgressThenTheCards) {
  // Latin-1 bytes: the accented letter arrives whole.
  picked_ = PickedCsvFile{"customers.csv", "Customer ID,Company,Phone,Phone\nC-1,Caf\xE9,1,2\n"};
  uploadSteps_ = {{500, 1234}, {1000, 1234}};
  customersPreview(100, 0, 25);
  WidgetTester t({.size = {900, 2000}});
  open(t);
  tap(t, "migration-source-housecall_pro");
  tap(t, "migration-upload");
  EXPECT_EQ(uploads_, std::vector<std::string>{"housecall_pro/clients/customers.csv/1"});
  ASSERT_EQ(uploadedRows_.size(), 1u);
  // Byte E9 is é in Latin-1 and becomes the two UTF-8 bytes C3 A9; passing the byte through
  // unchanged would leave invalid UTF-8 in the rows.
  EXPECT_EQ(*uploadedRows_[0].find("Company"), "Caf\xC3\xA9");
  // A repeated header gets a number, so the second Phone column does not overwrite the first.
  EXPECT_EQ(*uploadedRows_[0].find("Phone (2)"), "2");
  EXPECT_EQ(textOf(t, "migration-file"), "File: customers.csv");
  EXPECT_EQ(previewed_, std::vector<std::string>{"new"});
  EXPECT_EQ(textOf(t, "migration-preview-summary"), "100 rows, all readable.");
  // Eight rows are drawn, keys 0 to 7. The rest is counted from the total, 100 - 8 = 92, and not
  // from the 25 rows the preview holds.
  EXPECT_TRUE(exists(t, "migration-preview-row-7"));
  EXPECT_FALSE(exists(t, "migration-preview-row-8"));
  EXPECT_EQ(textOf(t, "migration-preview-more"), "and 92 more");
  EXPECT_EQ(textOf(t, "migration-import"), "Import 100 customers");
  EXPECT_TRUE(t.exists(find::text("Customers from Housecall Pro")));

  // Another source keeps the cards; another kind closes them.
  tap(t, "migration-source-epicor");
  EXPECT_TRUE(exists(t, "migration-preview"));
  tap(t, "migration-kind-jobs");
  EXPECT_FALSE(exists(t, "migration-preview"));
  EXPECT_FALSE(exists(t, "migration-columns"));
}

TEST_F(DataMigrationScreenTest, UploadProgressShowsInTheButton) {
  picked_ = PickedCsvFile{"customers.csv", "Company\nA\n"};
  WidgetTester t({.size = {900, 1600}});
  open(t);
  // The upload waits on the test, so the button shows where it is.
  base::Completer<std::optional<std::string>> staged;
  std::function<void(std::int64_t, std::int64_t)> report;
  // Only createBatch is replaced; the other actions still use the fixture. It returns the
  // Completer's future, so the upload stays unfinished until the test completes it.
  auto held = actions();
  held.createBatch = [&](MigrationSource, MigrationEntity, std::optional<std::string>,
                         std::vector<CsvRow>, DataMigrationService::UploadProgress progress) {
    // Keeps the progress callback so that the test can report after the call has returned.
    report = std::move(progress);
    return staged.future();
  };
  t.pumpWidget(App({.home = make<DataMigrationScreen>(held)}));
  t.pumpAndSettle();
  tap(t, "migration-upload");
  // Shown before any progress arrives: the total comes from the one row read from the file.
  EXPECT_EQ(textOf(t, "migration-upload"), "Uploading 0 of 1…");
  EXPECT_FALSE(enabled(t, "migration-upload"));
  report(1, 1);
  t.pump();
  EXPECT_EQ(textOf(t, "migration-upload"), "Uploading 1 of 1…");
  // An empty id means the file was not staged. The screen must then show the message and also free
  // the button for another try.
  staged.complete(std::nullopt);
  t.pumpAndSettle();
  EXPECT_EQ(textOf(t, "migration-message"), "Baltrune could not stage that file.");
  EXPECT_EQ(textOf(t, "migration-upload"), "Choose a CSV file");
  EXPECT_TRUE(enabled(t, "migration-upload"));
}

TEST_F(DataMigrationScreenTest, ATwentyMegabyteFileIsReadWholeAndTheScreenDrawsWhileItUploads) {
  std::string text = "Customer ID,Company,First Name,Email,Phone,Street,City,Notes\n";
  // The size is checked before each row is added, so the text ends at or slightly above 20,000,000
  // bytes and the last row is complete.
  for (int i = 0; text.size() < 20'000'000; ++i) {
    const std::string n = std::to_string(i);
    // Company and notes hold commas inside quotes, so splitting lines at each comma would shift
    // the columns.
    text += "C-" + n + ",\"Company " + n + ", LLC\",Ann,ann" + n + "@mail.example,555" + n + "," +
            n + " Main Street,Mesa,\"Gate code " + n +
            ", dog in the yard; call before arriving "
            "at the side door of the workshop, please\"\n";
  }
  // No quoted value contains a line break, so records are line breaks less one for the header.
  // This must be counted before the text is moved into picked_.
  const auto records = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n') - 1);
  picked_ = PickedCsvFile{"big.csv", std::move(text)};
  WidgetTester t({.size = {900, 1600}});
  base::Completer<std::optional<std::string>> staged;
  std::function<void(std::int64_t, std::int64_t)> report;
  std::size_t uploaded = 0;
  auto held = actions();
  held.createBatch = [&](MigrationSource, MigrationEntity, std::optional<std::string>,
                         std::vector<CsvRow> rows, DataMigrationService::UploadProgress progress) {
    uploaded = rows.size();
    report = std::move(progress);
    return staged.future();
  };
  testing::openThemed(t, make<DataMigrationScreen>(held), Brightness::light);
  tap(t, "migration-upload");
  // The upload gets the complete set of rows in one call; the progress figures below come from the
  // test, not from separate calls.
  EXPECT_EQ(static_cast<std::int64_t>(uploaded), records);
  for (std::int64_t sent : {std::int64_t{500}, std::int64_t{1000}}) {
    report(sent, records);
    t.pump();
    EXPECT_EQ(textOf(t, "migration-upload"),
              "Uploading " + std::to_string(sent) + " of " + std::to_string(records) + "…");
  }
  staged.complete(std::nullopt);
  t.pumpAndSettle();
}

TEST_F(DataMigrationScreenTest, FailuresEndOnTheMessageLine) {
  struct Case {
    const char* name;
    // Empty for both the cancelled and the failed selector; pickFailure is what tells them apart,
    // as it throws before the file is looked at.
    std::optional<PickedCsvFile> file;
    bool pickFailure;
    bool previewOk;
    std::string message;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, false, true, ""},
      {"no contents", PickedCsvFile{"a.csv", ""}, false, true, "Could not read that file."},
      {"header only", PickedCsvFile{"a.csv", "Company,Phone\n"}, false, true,
       "That file has a header row but no records in it."},
      {"selector failed", std::nullopt, true, true, "Could not open the file picker: no-portal"},
      {"preview unreadable", PickedCsvFile{"a.csv", "Company\nA\n"}, false, false,
       "Could not read that import back."},
  };
  // The fixture is shared by all cases, so each one sets all three inputs again, clears the
  // recorded uploads and starts a new tester with a new screen.
  for (const auto& c : cases) {
    picked_ = c.file;
    pickFailure_ = c.pickFailure;
    previewOk_ = c.previewOk;
    uploads_.clear();
    WidgetTester t({.size = {900, 1600}});
    open(t);
    tap(t, "migration-upload");
    EXPECT_EQ(textOf(t, "migration-message"), c.message) << c.name;
    EXPECT_TRUE(enabled(t, "migration-upload")) << c.name;
    // The first four cases must stop before anything is sent. The last one does upload, and fails
    // only when the staged batch is read back.
    if (std::string(c.name) != "preview unreadable") EXPECT_TRUE(uploads_.empty()) << c.name;
  }
}

TEST_F(DataMigrationScreenTest, RemappingStoresTheMapAndReadsAgain) {
  batches_ = {batch("b-1", 0, 0)};
  customersPreview(5, 0, 5);
  WidgetTester t({.size = {900, 2000}});
  open(t);
  tap(t, "migration-batch-b-1");
  // All five rows fit within the eight that are drawn, so there is nothing more to count.
  EXPECT_FALSE(exists(t, "migration-preview-more"));
  EXPECT_EQ(textOf(t, "migration-field-company_name"), "Company");
  // The text for a field without an entry in the map.
  EXPECT_EQ(textOf(t, "migration-field-email"), "Work it out");
  tap(t, "migration-field-email");
  tapText(t, "Email");
  ASSERT_EQ(saved_.size(), 1u);
  EXPECT_EQ(saved_[0].first, "b-1");
  // The whole map is sent, not just the change: the two existing pairs keep their place and the
  // new one follows.
  EXPECT_EQ(
      saved_[0].second,
      (TextPairs{{"external_id", "Customer ID"}, {"company_name", "Company"}, {"email", "Email"}}));
  // One read for opening the batch and one after the save.
  EXPECT_EQ(previewed_.size(), 2u);
  EXPECT_EQ(textOf(t, "migration-field-email"), "Email");
  tap(t, "migration-field-company_name");
  tapText(t, "Work it out");
  // Going back to "Work it out" removes the pair from the map; it does not store the field with an
  // empty column.
  EXPECT_EQ(saved_.back().second, (TextPairs{{"external_id", "Customer ID"}, {"email", "Email"}}));
}

TEST_F(DataMigrationScreenTest, ImportAsksFirstAndReportsTheOutcome) {
  batches_ = {batch("b-1", 0, 0)};
  customersPreview(750, 10, 25);
  applySteps_ = {{250, 0, 500}, {740, 10, 0}};
  applyResult_ = {.ok = true, .applied = 740, .failed = 10};
  WidgetTester t({.size = {900, 2000}});
  open(t);
  tap(t, "migration-batch-b-1");
  // Ready rows are the total less the problem rows, 750 - 10 = 740. The same number appears on the
  // import button and in the dialog's title.
  EXPECT_EQ(textOf(t, "migration-preview-summary"),
            "740 of 750 rows are ready. 10 cannot be read yet.");
  // textOf joins separate texts without a space, hence "Row 1No name".
  EXPECT_EQ(textOf(t, "migration-preview-row-0"),
            "Row 1No name: needs a company, first or last name. · \"x\" is not a date (scheduled "
            "date).");
  EXPECT_EQ(textOf(t, "migration-import"), "Import 740 customers");

  tap(t, "migration-import");
  EXPECT_TRUE(t.exists(find::text("Import 740 customers?")));
  EXPECT_TRUE(
      t.exists(find::text("10 rows cannot be read and will be listed afterwards so you can "
                          "fix them and run the file again.\n\nYou can undo this import "
                          "from this screen.")));
  tapText(t, "Cancel");
  // The dialog alone must not start anything: apply runs only after it is confirmed.
  EXPECT_TRUE(applied_.empty());

  tap(t, "migration-import");
  tapText(t, "Import");
  EXPECT_EQ(applied_, std::vector<std::string>{"b-1"});
  EXPECT_EQ(textOf(t, "migration-message"), "Imported 740 customers. 10 could not be read.");
  EXPECT_EQ(previewed_.size(), 2u) << "read again after the import";

  // A run that stopped part way. The message is the result's own error text, although the progress
  // steps still end with 0 remaining.
  applyResult_ = {.ok = false,
                  .applied = 250,
                  .remaining = 500,
                  .error = "500 rows were not imported. Run the import again."};
  tap(t, "migration-import");
  tapText(t, "Import");
  EXPECT_EQ(textOf(t, "migration-message"), "500 rows were not imported. Run the import again.");
  // Assigning a whole new result also clears the earlier error, so the screen has to fall back to
  // its general sentence.
  applyResult_ = {.ok = false};
  tap(t, "migration-import");
  tapText(t, "Import");
  EXPECT_EQ(textOf(t, "migration-message"), "The import could not be run.");
}

TEST_F(DataMigrationScreenTest, EveryRowAProblemLeavesNothingToImport) {
  batches_ = {batch("b-1", 0, 0)};
  // Three rows with three problems leave 3 - 3 = 0 to import.
  customersPreview(3, 3, 3);
  WidgetTester t({.size = {900, 1600}});
  open(t);
  tap(t, "migration-batch-b-1");
  EXPECT_FALSE(enabled(t, "migration-import"));
}

TEST_F(DataMigrationScreenTest, BatchMenusUndoRemoveAndFailures) {
  batches_ = {batch("b-1", 740, 10), batch("b-2", 0, 0)};
  // The second row has no mapped fields, so its title has only the row number to fall back on,
  // which reads "Row 7: Row 7".
  failed_ = {previewRow(12, {{"company_name", "Acme"}}, {"No name.", "Bad zip"}),
             previewRow(7, {}, {"Something"})};
  customersPreview(5, 0, 5);
  WidgetTester t({.size = {900, 1600}});
  open(t);
  EXPECT_EQ(textOf(t, "migration-batch-b-1"),
            "Customers from Jobbercustomers.csv · Dec 19, 3:04 PM740 of 750 imported · 10 could "
            "not be read");
  // Nothing was imported from b-2 and nothing failed, so it offers neither undo nor the list of
  // failures.
  EXPECT_EQ(menuOf(t, "b-2"), (std::vector<std::string>{"Open", "Remove this file"}));
  // Closes the menu that menuOf left open, without choosing an item.
  t.tapBarrier();
  t.pumpAndSettle();
  menuOf(t, "b-1");
  tapText(t, "Open");
  EXPECT_EQ(previewed_, std::vector<std::string>{"b-1"});
  ASSERT_TRUE(exists(t, "migration-preview"));
  EXPECT_EQ(menuOf(t, "b-1"), (std::vector<std::string>{"Open", "See what failed", "Undo import",
                                                        "Remove this file"}));
  tapText(t, "Undo import");
  EXPECT_TRUE(t.exists(find::text(
      "This removes the 740 customers this file created. Anything you have since built on top "
      "of them is kept, and Baltrune will say which records it left in place.")));
  // The menu item and the dialog's button have the same words: the first tap opened the dialog,
  // this one confirms it.
  tapText(t, "Undo import");
  EXPECT_EQ(reverted_, std::vector<std::string>{"b-1"});
  // The dialog counted 740 from the batch, but the message reports what the undo says it removed.
  EXPECT_EQ(textOf(t, "migration-message"), "Removed 3 records.");

  menuOf(t, "b-1");
  tapText(t, "See what failed");
  EXPECT_TRUE(t.exists(find::text("Rows that could not be read")));
  EXPECT_TRUE(t.exists(find::text("Row 12: Acme")));
  EXPECT_TRUE(t.exists(find::text("No name. · Bad zip")));
  EXPECT_TRUE(t.exists(find::text("Row 7: Row 7")));
  picture(t, "migration_failed_rows_light");
  t.tap(find::text("Rows that could not be read"));  // inside the sheet: it stays
  t.pumpAndSettle();
  EXPECT_TRUE(exists(t, "migration-failed-sheet"));
  t.tapBarrier();
  t.pumpAndSettle();
  EXPECT_FALSE(exists(t, "migration-failed-sheet"));

  // Removing another batch leaves the open one; removing it closes the cards.
  menuOf(t, "b-2");
  tapText(t, "Remove this file");
  EXPECT_TRUE(t.exists(find::text("The uploaded file is removed. Nothing was imported from it.")));
  tapText(t, "Remove");
  EXPECT_EQ(deleted_, std::vector<std::string>{"b-2"});
  EXPECT_TRUE(exists(t, "migration-preview"));
  menuOf(t, "b-1");
  tapText(t, "Remove this file");
  // The wording depends on the batch's applied rows. b-1 still has its 740 because the undo above
  // does not change the batch held in memory.
  EXPECT_TRUE(t.exists(find::text(
      "The 740 records it imported stay in Baltrune. Only the uploaded file and its history are "
      "removed, and you will no longer be able to undo this import.")));
  tapText(t, "Remove");
  EXPECT_FALSE(exists(t, "migration-preview"));
}

// Draws the screen in both themes. A picture is checked only for having been written, not compared
// with a stored one, so a changed look does not fail here.
TEST_F(DataMigrationScreenTest, Pictures) {
  for (const auto b : {Brightness::light, Brightness::dark}) {
    batches_ = {batch("b-1", 740, 10), batch("b-2", 0, 0)};
    // Replaces preview_ completely, so the rows of the light round are not added to those of the
    // dark one.
    customersPreview(750, 3, 25);
    WidgetTester t({.size = {900, 2400}, .brightness = b});
    open(t, b);
    tap(t, "migration-batch-b-1");
    picture(t, b == Brightness::dark ? "migration_dark" : "migration_light");
    // The light picture of this sheet is taken in the batch menu test, so only the dark one is
    // needed here.
    if (b == Brightness::dark) {
      failed_ = {previewRow(12, {{"company_name", "Acme"}}, {"No name.", "Bad zip"})};
      menuOf(t, "b-1");
      tapText(t, "See what failed");
      picture(t, "migration_failed_rows_dark");
    }
  }
}

}  // namespace
}  // namespace app
