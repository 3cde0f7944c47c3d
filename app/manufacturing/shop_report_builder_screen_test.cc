// The report builder screen headless: columns that keep one and move to the end, the 200-row
// table with its line, presets saved, applied and deleted, errors and export failures.
#include "app/manufacturing/shop_report_builder_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using Id = ShopReportTemplateId;
using Rows = std::vector<ShopReportRow>;
using Service = ShopReportBuilderService;

// Drives the report builder screen through its widget keys, with canned rows per template,
// in-memory preferences and export callbacks that record what they receive. A test sets the rows
// for a template, calls show() to mount the screen, taps and types through the helpers, then reads
// the widgets, the stored presets or the recorded exports. The report service is one shared
// instance, so the fixture puts its sources and the preferences back after each test.
Rows shortages(int n) {
  Rows rows;
  // Counting starts at 1, so index 0 holds PN-1 with 3 days overdue and index 1 holds PN-2 with 0:
  // odd parts are overdue, even ones are not.
  for (int i = 1; i <= n; ++i)
    rows.push_back({{"part_number", "PN-" + std::to_string(i)},
                    {"description", "Hinge pin"},
                    {"short_qty", "2"},
                    {"on_hand", "0"},
                    {"days_overdue", i % 2 ? "3" : "0"},
                    {"source", "Build order"},
                    {"build_order", "BO-7"}});
  return rows;
}

class ShopReportBuilderScreenTest : public ::testing::Test {
 protected:
  // The preferences go in before a test can call show(), so the screen reads presets from this
  // test's empty store.
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(store_);
    rows(Id::shortageAging, shortages(3));
  }
  void TearDown() override {
    // An error the widget tester caught but no check asked about still fails the test here.
    EXPECT_TRUE(t_.takeErrors().empty());
    // Walks the ids from 0 up to woVariance, so it relies on that being the highest id; a source
    // set for a later one would carry over into the next test.
    for (int i = 0; i <= static_cast<int>(Id::woVariance); ++i)
      Service::instance().setSourceForTesting(static_cast<Id>(i), std::nullopt);
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // The rows are captured by value, so repeated runs get the same list. Calling this again
  // replaces the source, which the screen notices only at its next run.
  void rows(Id id, Rows rows) {
    Service::instance().setSourceForTesting(id, [rows] { return base::Future<Rows>::ready(rows); });
  }
  void show() {
    ShopReportBuilderExports exports{
        .csv = [this](const ShopReportResult& r) -> base::Future<void> {
          // The text is recorded before the failure is raised, so csv_ grows even when the export
          // fails.
          csv_.push_back(Service::toCsv(r.columnIds, r.headers(), r.rows));
          // The co_return below makes this lambda a coroutine, so the exception goes to its
          // promise. The failure texts are read through this at call time, which lets a test set
          // them after show().
          if (csvFailure_) throw std::runtime_error(*csvFailure_);
          co_return;
        },
        .pdf =
            [this](const ShopReportResult& r) {
              pdfRows_.push_back(r.rows.size());
              return base::Future<std::optional<std::string>>::ready(pdfFailure_);
            }};
    auto router = std::make_shared<Router>(
        RouterConfig{.routes = {{"Builder", "/shop-report-builder",
                                 [exports](BuildContext&, const RouterState&) -> Widget {
                                   return make<ShopReportBuilderScreen>(exports);
                                 }}},
                     .initialLocation = "/shop-report-builder"});
    // The window is tall so that most of the form fits; tapKey still scrolls to its target before
    // tapping.
    t_.setWindowSize({1200, 2000});
    t_.pumpWidget(App(
        {.localizationsDelegates = AppLocalizations::delegates(),
         .navigatorBuilder = [router](BuildContext&) { return RouterView({.router = router}); }}));
    t_.pumpAndSettle();
  }
  Finder key(const std::string& k) { return find::byKey(ValueKey(k)); }
  void tapKey(const std::string& k) {
    t_.ensureVisible(key(k));
    t_.tap(key(k));
    t_.pumpAndSettle();
  }
  // Calls the dropdown's handler directly instead of opening the menu. The dropdown's values are
  // the template ids as decimal text.
  void pick(Id id) {
    t_.props<DropdownProps>(find::descendant(key("srb-template"), find::byKind("Dropdown")))
        .onChanged(std::to_string(static_cast<int>(id)));
    t_.pumpAndSettle();
  }
  bool chosen(const std::string& column) {
    return t_.props<ChipPrimitiveProps>(key("srb-col-" + column)).selected;
  }
  // Needs at least one CSV export, as back() on an empty vector is undefined.
  std::string headerLine() { return csv_.back().substr(0, csv_.back().find('\n')); }
  void saveAs(const std::string& name) {
    tapKey("srb-save");
    t_.enterText(key("srb-name"), name);
    tapKey("srb-name-save");
  }

  // Each test gets a new fixture and with it a new store, so presets do not pass from one test to
  // another.
  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
  WidgetTester t_;
  std::vector<std::string> csv_;
  std::optional<std::string> csvFailure_, pdfFailure_;
  std::vector<std::size_t> pdfRows_;
};

TEST_F(ShopReportBuilderScreenTest, TheLastColumnStaysAndAReselectedColumnGoesLast) {
  show();
  const std::vector<std::string> all = Service::templateById(Id::shortageAging).defaultColumnIds();
  // Taps in column order, so the last tap falls on the only column still selected and must be
  // ignored.
  for (const std::string& id : all) tapKey("srb-col-" + id);
  // Every chip but the last one turned off; the last stays on.
  for (std::size_t i = 0; i + 1 < all.size(); ++i) EXPECT_FALSE(chosen(all[i])) << all[i];
  EXPECT_TRUE(chosen(all.back()));

  // Only Build order is left at this point. The two columns come back in the order tapped, behind
  // it, and not in the template's own order.
  for (const std::string& id : {"description", "part_number"}) tapKey(std::string("srb-col-") + id);
  tapKey("srb-run");
  tapKey("srb-csv");
  EXPECT_EQ(headerLine(), "Build order,Description,Part");
  tapKey("srb-pdf");
  // The PDF callback received the 3 rows from SetUp.
  EXPECT_EQ(pdfRows_, (std::vector<std::size_t>{3}));
}

TEST_F(ShopReportBuilderScreenTest, ATableOf250ShowsTheFirst200AndSaysSo) {
  rows(Id::shortageAging, shortages(250));
  show();
  // There is nothing to export until a report has run.
  EXPECT_FALSE(t_.props<ButtonProps>(key("srb-csv")).enabled);
  tapKey("srb-run");
  EXPECT_TRUE(t_.exists(find::text("250 rows \u00b7 Shortage aging")));
  // Indexes run from 0, so 199 is the 200th and last row shown.
  EXPECT_TRUE(t_.exists(key("srb-row-199")));
  EXPECT_FALSE(t_.exists(key("srb-row-200")));
  EXPECT_TRUE(
      t_.exists(find::text("Showing first 200 of 250 rows. Export CSV/PDF for the full set.")));
  tapKey("srb-csv");
  ASSERT_EQ(csv_.size(), 1u);
  // The export is not cut at 200: 250 rows and the header line make 251 line ends.
  EXPECT_EQ(std::count(csv_[0].begin(), csv_[0].end(), '\n'), 251);

  rows(Id::shortageAging, shortages(1));
  tapKey("srb-run");
  EXPECT_TRUE(t_.exists(find::text("1 rows \u00b7 Shortage aging")));
  EXPECT_FALSE(t_.exists(key("srb-more")));

  // The overdue filter stays on for the next run, whose single row is PN-2 with 0 days overdue, so
  // nothing is left to show.
  tapKey("srb-overdue");
  rows(Id::shortageAging, {shortages(2)[1]});
  tapKey("srb-run");
  EXPECT_TRUE(t_.exists(find::text("No rows matched. Clear filters or pick another template.")));
}

TEST_F(ShopReportBuilderScreenTest, PresetsSaveApplyAndDelete) {
  show();
  tapKey("srb-save");
  EXPECT_EQ(t_.props<EditableTextProps>(key("srb-name")).text, "Shortage aging saved");
  // A blank name used to close the dialog and save nothing without a word.
  t_.enterText(key("srb-name"), "   ");
  tapKey("srb-name-save");
  EXPECT_TRUE(t_.exists(find::text("This field is required.")));
  EXPECT_FALSE(t_.exists(find::textContaining("Saved")));
  // The message alone would not prove that nothing was stored, so the store is read too.
  EXPECT_TRUE(Service::instance().loadPresets().get().empty());
  tapKey("srb-name-cancel");

  pick(Id::scrapYield);
  t_.enterText(key("srb-search"), "BO-1");
  t_.enterText(key("srb-status"), "complete");
  // Turns one column off, so that the preset differs from the template's defaults and has 6
  // columns.
  tapKey("srb-col-bom");
  // The spaces around the name are trimmed before it is stored, and the trimmed name is also what
  // the chip's key uses.
  saveAs("  Yield week ");
  EXPECT_EQ(t_.snackBarText(), "Saved \u201cYield week\u201d");
  auto presets = Service::instance().loadPresets().get();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].templateId, Id::scrapYield);
  EXPECT_EQ(presets[0].filters.statusContains, "complete");
  EXPECT_EQ(presets[0].columnIds.size(), 6u);

  // Moves to a template without a status field, so the checks after applying the preset can pass
  // only if template, filter text and columns are all restored.
  pick(Id::atp);
  EXPECT_FALSE(t_.exists(key("srb-status")));
  tapKey("srb-preset-Yield week");
  EXPECT_TRUE(t_.exists(find::text("Recent build orders with good/scrap quantities.")));
  EXPECT_EQ(t_.props<EditableTextProps>(key("srb-status")).text, "complete");
  EXPECT_FALSE(chosen("bom"));

  // Tapping the chip itself would apply the preset; its close icon is what deletes it.
  t_.tap(find::descendant(key("srb-preset-Yield week"), find::icon(Icons::close.codePoint)));
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(key("srb-preset-Yield week")));
  EXPECT_TRUE(Service::instance().loadPresets().get().empty());
}

TEST_F(ShopReportBuilderScreenTest, AHiddenStatusTextStillFiltersTheNextRun) {
  // The row has no status value, so a filter on "complete" drops it. With the filter cleared on
  // the template change, the count would be 1.
  rows(Id::atp, {{{"part_number", "A-1"}, {"available", "-2"}}});
  show();
  pick(Id::scrapYield);
  t_.enterText(key("srb-status"), "complete");
  pick(Id::atp);
  tapKey("srb-run");
  EXPECT_TRUE(t_.exists(find::text("0 rows \u00b7 ATP availability")));
}

TEST_F(ShopReportBuilderScreenTest, FailuresShowTheirText) {
  show();
  // A good run comes first, so there is a result for the failed run to leave in place and for the
  // exports to use.
  tapKey("srb-run");
  Service::instance().setSourceForTesting(Id::shortageAging, [] {
    return base::Future<Rows>::failed(std::make_exception_ptr(std::runtime_error("backend down")));
  });
  tapKey("srb-run");
  EXPECT_TRUE(t_.exists(find::text("backend down")));
  // The earlier result stays.
  EXPECT_TRUE(t_.exists(find::text("3 rows \u00b7 Shortage aging")));

  csvFailure_ = "disk full";
  tapKey("srb-csv");
  EXPECT_EQ(t_.snackBarText(), "CSV export failed: disk full");
  // Lets the CSV message time out, so that the next check reads the PDF message and not this one.
  t_.pump(std::chrono::seconds(10));
  t_.pumpAndSettle();
  pdfFailure_ = "no viewer";
  tapKey("srb-pdf");
  EXPECT_EQ(t_.snackBarText(), "PDF export failed: no viewer");

  // Choosing another template clears the error left by the failed run.
  pick(Id::throughput);
  EXPECT_FALSE(t_.exists(key("srb-error")));
}

}  // namespace
}  // namespace app
