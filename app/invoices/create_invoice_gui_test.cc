// The invoice editor drawn by the GTK renderer under the test X server, in the app's light and
// dark themes: a new invoice, edits with lines taxed by a profile, a lump sum at a custom rate and
// one taxed at a shop, the parts search sheet, the quick-add sheet and a form drafted from a job,
// saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/invoices/create_invoice_services.h"
#include "app/invoices/create_invoice_widget.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Builds a profile whose rates keep the order given, numbered from 0. Rates are fractions written
// as text, and each must parse, since the result of Money::parse is dereferenced unchecked.
TaxProfile profile(std::int64_t id, std::string name, TaxLocationBasis basis,
                   std::vector<std::pair<std::string, const char*>> rates, bool isDefault = false,
                   std::optional<std::int64_t> location = std::nullopt) {
  TaxProfile p;
  p.id = id;
  p.name = std::move(name);
  p.locationBasis = basis;
  p.isDefault = isDefault;
  p.organizationLocationId = location;
  std::int64_t order = 0;
  for (auto& [rateName, rate] : rates)
    p.rates.push_back({.name = rateName, .rate = *Money::parse(rate), .sortOrder = order++});
  return p;
}

// The tax setup that the other sample data refers to by id. County adds up to 0.0625 + 0.02 =
// 0.0825 and goes by the customer; Shop city is 0.07 and is bound to location 5, the main shop
// below.
InvoiceTaxDefaults shownTax() {
  InvoiceTaxDefaults d;
  d.taxLabel = "Sales tax";
  d.profiles = {profile(1, "County", TaxLocationBasis::customer,
                        {{"State", "0.0625"}, {"County", "0.02"}}, true),
                profile(2, "Shop city", TaxLocationBasis::shop, {{"City", "0.07"}}, false, 5)};
  // Copies the first profile, so the one flagged as default has to stay at the front of the list.
  d.defaultProfile = d.profiles.front();
  d.shopLocations = {
      OrganizationLocationsRow(Json{{"id", 5},
                                    {"name", "Main shop"},
                                    {"code", "MS"},
                                    {"is_primary", true},
                                    {"is_active", true}}),
      OrganizationLocationsRow(
          Json{{"id", 6}, {"name", "North yard"}, {"is_primary", false}, {"is_active", true}})};
  return d;
}

// Item 2 is the hourly one: 3 labor hours at 95 come to 285, the same quantity and price as the
// labor line of stored invoice 41.
std::vector<ServiceItem> shownPricebook() {
  std::vector<ServiceItem> items;
  for (Json row : std::vector<Json>{
           {{"id", 1}, {"category", "Plumbing"}, {"name", "Drain clearing"}, {"base_price", 129}},
           {{"id", 2},
            {"category", "Plumbing"},
            {"name", "Water heater install"},
            {"unit_type", "per_hour"},
            {"base_price", 95},
            {"labor_hours", 3}},
           {{"id", 3}, {"category", "Fees"}, {"name", "Trip charge"}, {"base_price", 49}},
       }) {
    // Added to every row here, before fromMap reads it, to keep the rows above short.
    row["organization_id"] = "org";
    items.push_back(ServiceItem::fromMap(row));
  }
  return items;
}

// Parts 11 and 12 are referred to by the lines of invoice 41, and part 11 by the job draft, so
// their ids must stay in step. Part 13 has no description, which gives the parts sheet a row with
// only a number and a price.
std::vector<PartsRow> shownParts() {
  std::vector<PartsRow> parts;
  for (const Json& r : std::vector<Json>{
           {{"id", 11},
            {"part_number", "WH-40G"},
            {"description", "40 gal water heater"},
            {"price", 689}},
           {{"id", 12},
            {"part_number", "VLV-075"},
            {"description", "3/4\" ball valve"},
            {"price", 18.4}},
           {{"id", 13}, {"part_number", "TAPE-PTFE"}, {"price", 2.5}},
       })
    parts.emplace_back(r);
  return parts;
}

// Stored invoices by id: 41 with lines under the default profile, 42 a lump sum at a custom rate,
// 43 a lump sum taxed at the main shop.
Json storedRow(std::int64_t id) {
  // The fields common to all stored invoices; the branches below add amounts and tax. An id
  // without a branch gives a row that has no amount.
  Json row = {{"id", id},
              {"client_id", 3},
              {"invoice_number", "INV-0" + std::to_string(id)},
              {"status", "draft"},
              {"payment_terms", "net_15"},
              {"notes", "Thank you for your business."}};
  // The stored rate is the sum of the two County rates, and the profile id points to that same
  // profile.
  if (id == 41)
    row.update({{"amount", 1008.4},
                {"tax_amount", 0},
                {"tax_rate", 0.0825},
                {"tax_profile_id", 1},
                {"tax_location_basis", "customer"}});
  // The amount includes the tax: 100 at 0.0825 gives 8.25, together 108.25. With no profile id on
  // the row, the rate stands as a custom one.
  if (id == 42) row.update({{"amount", 108.25}, {"tax_amount", 8.25}, {"tax_rate", 0.0825}});
  // Here 500 at 0.07 gives 35 of tax and 535 in all. Profile 2 and location 5 must both exist in
  // shownTax() for the editor to find them.
  if (id == 43)
    row.update({{"amount", 535},
                {"tax_amount", 35},
                {"tax_rate", 0.07},
                {"tax_profile_id", 2},
                {"tax_location_basis", "shop"},
                {"organization_location_id", 5},
                {"due_date", "2027-02-01T17:00:00Z"}});
  return row;
}

// Starts from the app's own services and replaces the loads with futures that are already
// complete, so the editor needs no backend or database for them. save, markJobInvoiced, pickClient
// and pickJob keep the app's own functions, so a picture step must not set them off.
CreateInvoiceServices shownServices() {
  CreateInvoiceServices s = CreateInvoiceServices::app();
  s.taxDefaults = [] { return base::Future<InvoiceTaxDefaults>::ready(shownTax()); };
  s.taxProfiles = [] { return base::Future<std::vector<TaxProfile>>::ready(shownTax().profiles); };
  s.shopLocations = [] {
    return base::Future<std::vector<OrganizationLocationsRow>>::ready(shownTax().shopLocations);
  };
  s.pricebookItems = [] { return base::Future<std::vector<ServiceItem>>::ready(shownPricebook()); };
  s.catalogParts = [] { return base::Future<std::vector<PartsRow>>::ready(shownParts()); };
  s.defaultHourlyRate = [] { return base::Future<Money>::ready(Money::fromInt(95)); };
  // Answers for whatever id is asked and echoes it in the row. The local id "C-3" is the one the
  // sample job carries.
  s.localClient = [](std::int64_t id) {
    return base::Future<std::optional<GetClientsRow>>::ready(
        GetClientsRow(sqlite::Row({{"id", sqlite::Value(id)},
                                   {"client_id", sqlite::Value("C-3")},
                                   {"first_name", sqlite::Value("Ann")},
                                   {"last_name", sqlite::Value("Lee")},
                                   {"company_name", sqlite::Value("Lee Farms")}})));
  };
  s.getInvoice = [](std::int64_t id) {
    return base::Future<std::optional<InvoicesRow>>::ready(InvoicesRow(storedRow(id)));
  };
  s.getItems = [](std::int64_t id) {
    std::vector<InvoiceItemsRow> rows;
    // Only invoice 41 has lines; the others come back with none, which makes them lump sums.
    if (id != 41) return base::Future<std::vector<InvoiceItemsRow>>::ready(std::move(rows));
    for (Json row : std::vector<Json>{
             {{"description", "Labor - Water heater install"},
              {"quantity", 3},
              {"unit_price", 95},
              {"unit", "hours"},
              {"service_item_id", 2}},
             {{"description", "40 gal water heater"},
              {"quantity", 1},
              {"unit_price", 689},
              {"part_id", 11}},
             {{"description", "3/4\" ball valve"},
              {"quantity", 2},
              {"unit_price", 18.4},
              {"part_id", 12}},
         }) {
      // The size is read before the row is appended, so the lines get the ids 1, 2 and 3.
      row["id"] = rows.size() + 1;
      row["invoice_id"] = id;
      rows.emplace_back(row);
    }
    return base::Future<std::vector<InvoiceItemsRow>>::ready(std::move(rows));
  };
  // The job the editor is opened for, drafted as its billing choices ask.
  s.localJobs = [] {
    // "JOB007" has to match the localJobId of the "from-job" picture. Its client "C-3" maps to
    // backend client 3 below, the client the editor is opened with.
    return base::Future<std::vector<GetJobsRow>>::ready(
        {GetJobsRow(sqlite::Row({{"job_Id", "JOB007"},
                                 {"client_id", "C-3"},
                                 {"title", "Water heater swap"}}))});
  };
  s.backendJobId = [](std::string) { return base::Future<std::optional<std::int64_t>>::ready(70); };
  s.backendClientId = [](std::string) {
    return base::Future<std::optional<std::int64_t>>::ready(3);
  };
  // The arguments are ignored, so the draft is the same for every billing choice: 2.5 hours at 95
  // is 237.50, and with the heater at 689 the lines come to 926.50.
  s.buildDraft = [](JobLaborBillingMode, std::string, JobMaterialsInvoiceMode,
                    std::optional<std::int64_t>) {
    return base::Future<JobInvoiceDraft>::ready(
        {.lines = {{.description = "Labor - Water heater swap",
                    .quantity = Money::fromDouble(2.5),
                    .unitPrice = Money::fromInt(95),
                    .unit = "hours"},
                   {.description = "40 gal water heater",
                    .quantity = Money::fromInt(1),
                    .unitPrice = Money::fromInt(689),
                    .partId = 11}},
         .jobTitle = "Water heater swap",
         .jobNotes = "Shut-off valve is in the crawl space.",
         .workPerformed = "Drained tank\nFitted new unit"});
  };
  return s;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(CREATE_INVOICE_OUTPUT_DIR), file);
}

// Runs the tap handler of the keyed widget directly, without a pointer event. The key may sit on a
// wrapper, so it looks inside for a Button first and falls back to an InkWell. A failed ASSERT
// leaves only this helper, and the capture then goes on without the tap.
void press(Element& root, const std::string& key) {
  auto buttons = findAll(root, find::byKey(ValueKey(key)));
  ASSERT_FALSE(buttons.empty()) << key;
  auto inner = findAll(*buttons.front(), find::byKind("Button"));
  if (!inner.empty()) {
    static_cast<RenderElement*>(inner.front())->propsAs<ButtonProps>()->gestures.onTap();
  } else {
    auto wells = findAll(*buttons.front(), find::byKind("InkWell"));
    ASSERT_FALSE(wells.empty()) << key;
    static_cast<RenderElement*>(wells.front())->propsAs<InkWellPrimitiveProps>()->gestures.onTap();
  }
  // Gives the sheet frames to open in before the picture is taken.
  ui::testing::spinFrames(15);
}

// Draws seven states of the editor in both themes, fourteen pictures in all, named like
// "create-invoice-edit-items-dark.png". Nothing is compared with a stored picture; how they look
// is left to the person who opens them.
TEST(CreateInvoiceGuiTest, TheFormAndBothSheetsInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  // Must come before the first editor is built. It also follows the GTK check, whose early return
  // would otherwise leave the sample services in place for later tests.
  CreateInvoiceServices::setForTesting(shownServices());
  // A null `during` captures the form as it first settles; otherwise it acts on the tree before
  // the capture. Only the last entry names a job, the rest leave localJobId empty.
  struct Shot {
    std::string name;
    std::optional<std::int64_t> invoiceId;
    Size size;
    std::function<void(Element&)> during;
    std::optional<std::string> localJobId;
  } shots[] = {
      {"new", std::nullopt, {900, 1500}, nullptr},
      {"edit-items", 41, {900, 2100}, nullptr},
      {"edit-lump-sum", 42, {900, 1400}, nullptr},
      {"edit-shop-tax", 43, {900, 1500}, nullptr},
      {"parts-sheet",
       std::nullopt,
       {900, 800},
       [](Element& root) { press(root, "line-search-parts"); }},
      {"quick-add",
       std::nullopt,
       {900, 800},
       [](Element& root) { press(root, "invoice-quick-add"); }},
      {"from-job", std::nullopt, {900, 2000}, nullptr, "JOB007"},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are handed over every time and themeMode picks one, so the pictures take the
      // same path to a theme as the app does.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = make<CreateInvoiceWidget>(3, std::nullopt, s.localJobId, s.invoiceId)}),
          out("create-invoice-" + s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      // A low bar that only catches an empty or single-toned picture; it does not show that the
      // right form was drawn.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // Clears the override, which is static and would otherwise last into other tests of the process.
  CreateInvoiceServices::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace app
