// The report builder without a backend: projection and filters over fixed source rows, the
// number texts of the source rows, the CSV text and the presets in an in-memory store.
#include "app/services/reports/shop_report_builder_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/services/inventory/inventory_availability_service.h"
#include "app/services/planning/mrp_planning_service.h"
#include "app/services/reports/manufacturing_report_service.h"
#include "app/services/sales_orders/sales_order_records.h"
#include "app/services/shop_floor/shop_floor_service.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using Id = ShopReportTemplateId;
using Rows = std::vector<ShopReportRow>;
using Ids = std::vector<std::string>;
using Service = ShopReportBuilderService;

// Two shortage aging source rows with cells as text, chosen so that P-100 passes the shorts,
// overdue and build order filters and P-200 fails them with its zero quantities and empty build
// order. Changing a cell here shifts the expected parts in the projection cases and in the column
// tests of run.
const Rows kShorts = {
    {{"part_number", "P-100"},
     {"description", "Hinge pin"},
     {"short_qty", "4"},
     {"on_hand", "1"},
     {"order_by", "2026-03-01"},
     {"days_overdue", "3"},
     {"source", "Build order"},
     {"build_order", "BO-7"}},
    {{"part_number", "P-200"},
     {"description", "Gusset plate"},
     {"short_qty", "0"},
     {"on_hand", "9"},
     {"order_by", ""},
     {"days_overdue", "0"},
     {"source", "ATP"},
     {"build_order", ""}},
};

// Reduces rows to their part numbers in row order, so that one comparison checks both which rows
// survived and their sequence. A row projected without that column shows as "?" instead of making
// at() throw.
std::vector<std::string> partsOf(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.count("part_number") ? r.at("part_number") : "?");
  return out;
}

// Filters look at the full source row, before the cut to the shown columns. The search "  bo-7 "
// finds P-100 through its build order although just part_number and short_qty are shown, which
// also proves that the term is trimmed and compared without regard to case.
TEST(ShopReportProjection, FiltersKeepRowsAndColumnsAsAsked) {
  const struct {
    const char* what;
    ShopReportFilters filters;
    std::vector<std::string> parts;
  } cases[] = {
      {"no filter", {}, {"P-100", "P-200"}},
      // The build order is not among the shown columns below.
      {"search in a hidden column", {.search = "  bo-7 "}, {"P-100"}},
      {"search misses", {.search = "flange"}, {}},
      {"shorts only", {.shortsOnly = true}, {"P-100"}},
      {"overdue only", {.overdueOnly = true}, {"P-100"}},
      // The template has no status column, so nothing matches.
      {"status on a template without status", {.statusContains = "open"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rows rows =
        Service::projectRows({"part_number", "short_qty"}, c.filters, kShorts, Id::shortageAging);
    EXPECT_EQ(partsOf(rows), c.parts);
    // The source rows carry eight cells, so a size of two shows that the filter's input columns do
    // not leak into the output. For the cases that expect no parts this loop has nothing to check.
    for (const auto& r : rows) EXPECT_EQ(r.size(), 2u);
  }
}

// What counts as short depends on the template: a negative available for atp, a net_short above
// zero for mrp. Throughput has no such notion, so the flag leaves both of its rows in place, even
// the one with a count of 0.
TEST(ShopReportProjection, ShortsOnlyAppliesToItsThreeTemplatesAlone) {
  const Rows throughput = {{{"status", "planned"}, {"count", "3"}},
                           {{"status", "complete"}, {"count", "0"}}};
  EXPECT_EQ(
      Service::projectRows({"status"}, {.shortsOnly = true}, throughput, Id::throughput).size(),
      2u);
  // The cell text is read back as a number: -2.50 is short, 0 sits on the boundary and is not, and
  // "n/a" is no number, so its row drops out instead of raising an error.
  const Rows atp = {{{"part_number", "A"}, {"available", "-2.50"}},
                    {{"part_number", "B"}, {"available", "0"}},
                    {{"part_number", "C"}, {"available", "n/a"}}};
  EXPECT_EQ(partsOf(Service::projectRows({"part_number"}, {.shortsOnly = true}, atp, Id::atp)),
            (std::vector<std::string>{"A"}));
  const Rows mrp = {{{"part_number", "M1"}, {"net_short", "0"}},
                    {{"part_number", "M2"}, {"net_short", "0.33"}}};
  EXPECT_EQ(partsOf(Service::projectRows({"part_number"}, {.shortsOnly = true}, mrp, Id::mrp)),
            (std::vector<std::string>{"M2"}));
  // A missing cell projects as empty text.
  const Rows shown = Service::projectRows({"part_number", "gross"}, {}, mrp, Id::mrp);
  // The requested column is present in the row with empty text, so at() on a shown column does not
  // throw even where the source had no such cell.
  EXPECT_EQ(shown[0].at("gross"), "");
}

// Runs the service with replaced row sources, so no backend is needed. The service is a
// process-wide singleton, so a source set in one test would stay in force for later ones unless it
// is taken out again.
class ShopReportRunTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Walks the enumeration by number and relies on woVariance being its last value. A template
    // added after it would keep its test source beyond the test unless this bound moves too.
    for (int i = 0; i <= static_cast<int>(Id::woVariance); ++i)
      Service::instance().setSourceForTesting(static_cast<Id>(i), std::nullopt);
  }
  void source(Id id, Rows rows) {
    // The lambda holds its own copy of the rows, so the source stays valid after this helper
    // returns and can be called for several runs, as the column test does.
    Service::instance().setSourceForTesting(id, [rows] { return base::Future<Rows>::ready(rows); });
  }
};

TEST_F(ShopReportRunTest, ColumnsChosenFromTheTemplate) {
  source(Id::shortageAging, kShorts);
  // An empty column list stands for the template's default columns, in the template's order.
  const ShopReportResult all = Service::instance().run({}, {}, Id::shortageAging).get();
  EXPECT_EQ(all.columnIds, Service::templateById(Id::shortageAging).defaultColumnIds());
  EXPECT_EQ(all.headers().front(), "Part");
  EXPECT_EQ(all.headers().back(), "Build order");
  EXPECT_EQ(all.rows.size(), 2u);

  // The request decides the order, so build_order comes before part_number here although the
  // template lists them the other way round. The unknown id revenue is dropped without an error.
  const ShopReportResult picked =
      Service::instance()
          .run({"build_order", "revenue", "part_number"}, {}, Id::shortageAging)
          .get();
  EXPECT_EQ(picked.columnIds, (Ids{"build_order", "part_number"}));
  EXPECT_EQ(picked.headers(), (Ids{"Build order", "Part"}));

  // A list made up of unknown ids is not the same as an empty list: it does not fall back to the
  // defaults. The result has no columns, yet both rows remain as empty maps, so the row count
  // still reflects the filters.
  const ShopReportResult none =
      Service::instance().run({"revenue", "margin"}, {}, Id::shortageAging).get();
  EXPECT_TRUE(none.columnIds.empty());
  EXPECT_EQ(none.rows.size(), 2u);
  EXPECT_TRUE(none.rows[0].empty());
}

TEST_F(ShopReportRunTest, ASourceFailureReachesTheCaller) {
  Service::instance().setSourceForTesting(Id::soMargin, [] {
    return base::Future<Rows>::failed(std::make_exception_ptr(std::runtime_error("boom")));
  });
  EXPECT_THROW(Service::instance().run({}, {}, Id::soMargin).get(), std::runtime_error);
}

// The check for a whole number comes before rounding, so 2.999 gives "3.00" and not "3". A tie
// rounds away from zero, 0.125 to "0.13", where plain printf formatting would usually give 0.12.
// Negative zero loses its sign.
TEST(ShopReportCells, NumbersTwoDecimalsUnlessWhole) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{12, "12"},  {12.5, "12.50"},   {1.0 / 3, "0.33"}, {0, "0"},
               {-0.0, "0"}, {-37.5, "-37.50"}, {2.999, "3.00"},   {0.125, "0.13"}};
  for (const auto& c : cases) EXPECT_EQ(Service::numberCell(c.value), c.text) << c.value;

  const Rows margin = Service::soMarginRows(
      {SoMarginLine{.orderNumber = "SO-1", .revenue = 0, .materialCost = 12.5},
       SoMarginLine{.orderNumber = "SO-2",
                    .revenue = 200,
                    .materialCost = 50,
                    .laborCost = 25,
                    .freight = 12.5}});
  // Margin is revenue less material, labor and freight: 0 - 12.5 = -12.50, and 200 - 50 - 25 -
  // 12.5 = 112.50. With zero revenue the percentage is "0.0" instead of a division by zero;
  // otherwise 112.5 / 200 is 56.25 %, shown with one decimal as 56.3.
  EXPECT_EQ(margin[0].at("margin"), "-12.50");
  EXPECT_EQ(margin[0].at("margin_pct"), "0.0");
  EXPECT_EQ(margin[1].at("margin"), "112.50");
  EXPECT_EQ(margin[1].at("margin_pct"), "56.3");

  InventoryAvailabilityLine line{.partId = 1,
                                 .partNumber = "P-1",
                                 .onHand = 5,
                                 .onOrder = 2,
                                 .safetyStock = 1,
                                 .buildDemand = 4,
                                 .serviceDemand = 2.5,
                                 .quotedDemand = 1};
  const ShopReportRow atp = Service::atpRows({line}).at(0);
  // Demand adds build, service and quoted demand: 4 + 2.5 + 1 = 7.50. Available is on hand plus on
  // order, less safety stock and demand: 5 + 2 - 1 - 7.5 = -1.50, a negative value that the shorts
  // filter would keep.
  EXPECT_EQ(atp.at("demand"), "7.50");
  EXPECT_EQ(atp.at("available"), "-1.50");

  const ShopReportRow load = Service::shopLoadRows({ShopLoadLine{"Weld", 12.5, 3}}).at(0);
  EXPECT_EQ(load, (ShopReportRow{
                      {"work_center", "Weld"}, {"open_hours", "12.50"}, {"order_count", "3"}}));
  const ShopReportRow variance =
      Service::woVarianceRows({WoVarianceLine{.orderNumber = "BO-1",
                                              .estimatedMaterialCost = 100,
                                              .actualMaterialCost = 90,
                                              .estimatedLaborCost = 45,
                                              .actualLaborCost = 60.25}})
          .at(0);
  // Variance is actual less estimated, so a saving is negative: 90 - 100 = -10 for material, and
  // 60.25 - 45 = 15.25 for labor.
  EXPECT_EQ(variance.at("mat_var"), "-10");
  EXPECT_EQ(variance.at("labor_var"), "15.25");
}

TEST(ShopReportCells, FixedReportAndPlanningLinesAsText) {
  const ShopReportRow aging =
      Service::shortageAgingRows(
          {ShortageAgingLine{.partId = 4,
                             .partNumber = "P-4",
                             .shortQty = 12.5,
                             .onHand = 0,
                             .orderByDate = base::DateTime::local(2024, 3, 5, 23, 30),
                             .daysOverdue = 6,
                             .source = "Build order",
                             .buildOrder = "BO-7"},
           ShortageAgingLine{.partId = 5, .partNumber = "#5", .shortQty = 1, .source = "ATP"}})
          .at(1);
  // Comparing the whole map also catches extra cells, such as the part id, which is not a report
  // column. A line without an order-by date gives an empty cell, while unset numbers appear as
  // "0".
  EXPECT_EQ(aging, (ShopReportRow{{"part_number", "#5"},
                                  {"description", ""},
                                  {"short_qty", "1"},
                                  {"on_hand", "0"},
                                  {"order_by", ""},
                                  {"days_overdue", "0"},
                                  {"source", "ATP"},
                                  {"build_order", ""}}));
  const ShopReportRow dated =
      Service::shortageAgingRows(
          {ShortageAgingLine{.orderByDate = base::DateTime::local(2024, 3, 5, 23, 30),
                             .daysOverdue = 6,
                             .buildOrder = "BO-7"}})
          .at(0);
  // The day comes from the local time. At 23:30, a conversion to UTC would move the date to 6
  // March in zones west of Greenwich.
  EXPECT_EQ(dated.at("order_by"), "2024-03-05");
  EXPECT_EQ(dated.at("days_overdue"), "6");

  const Rows yield = Service::scrapYieldRows(
      {ScrapYieldRow{.orderNumber = "BO-1",
                     .bom = "Body",
                     .quantity = 12,
                     .qtyGood = 11,
                     .qtyScrap = 1,
                     .yieldPct = 91.666,
                     .status = "complete"},
       ScrapYieldRow{.orderNumber = "BO-2", .bom = "BOM", .quantity = 1.0 / 3, .status = "draft"}});
  // Yield has one decimal, unlike the quantities. A line without a yield gives an empty cell,
  // which keeps "not known" apart from a yield of zero.
  EXPECT_EQ(yield[0].at("yield_pct"), "91.7");
  EXPECT_EQ(yield[1].at("yield_pct"), "");
  EXPECT_EQ(yield[1].at("quantity"), "0.33");
  EXPECT_EQ(Service::throughputRows({BuildThroughputRow{"unknown", 4}}).at(0),
            (ShopReportRow{{"status", "unknown"}, {"count", "4"}}));
  const ShopReportRow mrp =
      Service::mrpRows({MrpRequirementLine{.partNumber = "P-9",
                                           .gross = 24,
                                           .onHand = 10,
                                           .allocated = 15,
                                           .netShort = 29,
                                           .needBy = base::DateTime::local(2026, 1, 5)}})
          .at(0);
  EXPECT_EQ(mrp.at("need_by"), "2026-01-05");
  EXPECT_EQ(mrp.at("net_short"), "29");
  EXPECT_EQ(mrp.at("on_order"), "0");
}

// Text starting with = or @ gets a leading apostrophe so that a spreadsheet takes it as text. A
// leading minus gets one too, unless the cell is a number: -37.50 stays as it is, -x becomes '-x.
// Commas and quotes put the cell in quotes, with inner quotes doubled, and a missing cell leaves
// nothing between the separators.
TEST(ShopReportCsv, HeaderRowsAndCellsAsTheReportWriterWritesThem) {
  const Rows rows = {{{"part_number", "=HYPERLINK(\"http://x\",\"y\")"}, {"margin", "-37.50"}},
                     {{"part_number", "P, 2"}},
                     {{"part_number", "@SUM(A1)"}, {"margin", "-x"}}};
  EXPECT_EQ(Service::toCsv({"part_number", "margin"}, {"Part", "Margin"}, rows),
            "Part,Margin\n"
            "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",-37.50\n"
            "\"P, 2\",\n"
            "'@SUM(A1),'-x\n");
  EXPECT_EQ(Service::toCsv({"a"}, {"A"}, {}), "A\n");
}

// Puts an in-memory store in place of the shared preferences. GoogleTest builds a new fixture for
// each test, so every one starts without presets, and store_ lets a test seed or read the raw text
// without going through the service.
class ShopReportPresetsTest : public ::testing::Test {
 protected:
  void SetUp() override { prefs::Preferences::setInstanceForTesting(store_); }
  void TearDown() override { prefs::Preferences::setInstanceForTesting(nullptr); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& p : Service::instance().loadPresets().get()) out.push_back(p.name);
    return out;
  }
  std::optional<std::string> stored() { return store_->getString(Service::kPresetsKey); }

  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
};

TEST_F(ShopReportPresetsTest, SavedPresetsReadBackAsWritten) {
  EXPECT_TRUE(Service::instance().loadPresets().get().empty());
  const ShopReportPreset margin{
      .name = "Margins",
      .templateId = Id::soMargin,
      .columnIds = {"margin", "order_number"},
      .filters = {
          .search = "SO-1", .shortsOnly = true, .overdueOnly = false, .statusContains = "open"}};
  Service::instance().savePreset(margin).get();
  // Pins the stored text itself, since presets already saved must stay readable: the member order,
  // the template by name, and the chosen columns in the user's order.
  EXPECT_EQ(stored(),
            "[{\"name\":\"Margins\",\"templateId\":\"soMargin\",\"columnIds\":[\"margin\","
            "\"order_number\"],\"filters\":{\"search\":\"SO-1\",\"shortsOnly\":true,"
            "\"overdueOnly\":false,\"statusContains\":\"open\"}}]");
  const auto loaded = Service::instance().loadPresets().get();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], margin);
}

TEST_F(ShopReportPresetsTest, ASameNameReplacesAndMovesToTheEndCaseApart) {
  for (const char* name : {"Weekly", "weekly", "Shorts", "Weekly"})
    Service::instance().savePreset({.name = name, .templateId = Id::atp}).get();
  // The fourth save removes the first "Weekly" and appends its own, while "weekly" survives
  // because names match exactly. Deleting follows the same rule and leaves "Weekly" alone.
  EXPECT_EQ(names(), (std::vector<std::string>{"weekly", "Shorts", "Weekly"}));
  Service::instance().deletePreset("weekly").get();
  EXPECT_EQ(names(), (std::vector<std::string>{"Shorts", "Weekly"}));
}

TEST_F(ShopReportPresetsTest, StoredValuesFillWhatIsMissing) {
  (void)store_
      ->setString(
          Service::kPresetsKey,
          "[{\"templateId\":\"retired\"},"
          "{\"name\":\"Yield\",\"templateId\":\"scrapYield\",\"filters\":{\"search\":\"x\"}}]")
      .get();
  const auto loaded = Service::instance().loadPresets().get();
  ASSERT_EQ(loaded.size(), 2u);
  // An entry with a retired template and no name is kept under the defaults, so it does not cost
  // the user the valid preset behind it.
  EXPECT_EQ(loaded[0], (ShopReportPreset{.name = "Saved report", .templateId = Id::shortageAging}));
  EXPECT_EQ(loaded[1].templateId, Id::scrapYield);
  EXPECT_EQ(loaded[1].filters, (ShopReportFilters{.search = "x"}));
}

TEST_F(ShopReportPresetsTest, UnreadableValuesAreNoPresetsAndStayUntilTheNextSave) {
  for (const char* text : {"not json", "{\"name\":\"x\"}", "[3]", "[{\"name\":7}]",
                           "[{\"columnIds\":[1]}]", "[{\"filters\":{\"shortsOnly\":\"yes\"}}]"}) {
    SCOPED_TRACE(text);
    (void)store_->setString(Service::kPresetsKey, text).get();
    EXPECT_TRUE(Service::instance().loadPresets().get().empty());
    // Loading has no side effect on the store: text that cannot be read is still there afterwards,
    // unchanged.
    EXPECT_EQ(stored(), text);
  }
  Service::instance().savePreset({.name = "Fresh"}).get();
  // The save starts from the empty list that the unreadable text loads as, so the new preset
  // replaces that text and stands alone.
  EXPECT_EQ(names(), (std::vector<std::string>{"Fresh"}));
}

}  // namespace
}  // namespace app
