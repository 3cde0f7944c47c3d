// The estimate editor drawn by the GTK renderer under the test X server, in the app's light and
// dark themes: a new estimate, an edited one with its lines, deposit, quick picks and host vehicle,
// the add-part sheet, the add-labour dialog and the take-off dialog, saved as PNG files
// (BALTRUNE_SHOTS_DIR, else the build folder) for a developer to look at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "app/estimates/create_estimate_services.h"
#include "app/estimates/create_estimate_widget.h"
#include "app/wexloom_ui/theme/app_fonts.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/build_paths.h"
#include "engine/render_gtk/testing/capture.h"
#include "engine/testing/finders.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Each literal goes through ServiceItem::fromMap, so the shots use the same parsing as stored
// rows. The ids matter: the stored labour line in shownServices points at item 2 through
// service_item_id, so keep the two in step. The rows differ on purpose in shape: a flat price, an
// hourly price with labour hours, and a price with a material cost.
std::vector<ServiceItem> shownPricebook() {
  std::vector<ServiceItem> items;
  for (const Json& r : std::vector<Json>{
           {{"id", 1}, {"category", "Heating"}, {"name", "Furnace tune-up"}, {"base_price", 149}},
           {{"id", 2},
            {"category", "Heating"},
            {"name", "Blower motor install"},
            {"unit_type", "per_hour"},
            {"base_price", 110},
            {"labor_hours", 2.5}},
           {{"id", 3},
            {"category", "Cooling"},
            {"name", "Condenser coil cleaning"},
            {"base_price", 189},
            {"material_cost", 35}},
       }) {
    // The loop variable is const, so the row is copied before the organization column, which is
    // the same for the three items, is added.
    Json row = r;
    row["organization_id"] = "org";
    items.push_back(ServiceItem::fromMap(row));
  }
  return items;
}

// Part 11 is the one the stored estimate's second line names through part_id, with the same
// description and price. The other two cover sparse data: part 12 has a price of 0 but a cost of
// 8, and part 13 has neither description nor cost.
std::vector<PartsRow> shownParts() {
  std::vector<PartsRow> parts;
  for (const Json& r : std::vector<Json>{
           {{"id", 11},
            {"part_number", "BM-2210"},
            {"description", "Blower motor 1/2 HP"},
            {"price", 214.5},
            {"cost", 150}},
           {{"id", 12},
            {"part_number", "FLT-1625"},
            {"description", "Pleated filter 16x25"},
            {"price", 0},
            {"cost", 8}},
           {{"id", 13}, {"part_number", "CAP-45-5"}, {"price", 24}},
       })
    parts.emplace_back(r);
  return parts;
}

// Starts from the app's own services and replaces the loads with futures that are already
// complete, so the editor can fill without a backend. Members not assigned here, such as save,
// getBom and pickClient, remain the app's own; a new shot that reaches one of them needs a fake
// for it first.
CreateEstimateServices shownServices() {
  CreateEstimateServices s = CreateEstimateServices::app();
  s.defaultHourlyRate = [] { return base::Future<Money>::ready(Money::fromInt(95)); };
  s.defaultMarkupPercent = [] { return base::Future<Money>::ready(Money::fromInt(25)); };
  s.pricebookItems = [] { return base::Future<std::vector<ServiceItem>>::ready(shownPricebook()); };
  s.quickPicks = [] {
    return base::Future<std::vector<std::string>>::ready(
        {"Furnace tune-up", "AC tune-up", "Blower replacement", "Duct cleaning"});
  };
  s.hostVehiclePolicy = [] {
    return base::Future<HostVehiclePolicy>::ready(
        {.disclaimer = "Delivery dates depend on chassis arrival."});
  };
  // The one assembly has id 5, which is the bom_id in the stored estimate's host_vehicle below.
  // Change the id or the name in both places, or the edited estimate will refer to an assembly
  // that is not in this list.
  s.hostVehicleBoms = [] {
    AssemblyBom bom;
    bom.id = 5;
    bom.name = "Service body 11 ft";
    bom.includeHostVehicle = true;
    bom.hostVehicleKind = "chassis";
    bom.hostVehicleSpec = "Class 5 cab-chassis, 84 in CA";
    bom.hostPrepChargeMode = "fixed";
    bom.hostPrepChargeAmount = 750;
    return base::Future<std::vector<AssemblyBom>>::ready({bom});
  };
  s.primaryTrade = [] { return base::Future<std::string>::ready("hvac"); };
  s.catalogParts = [] { return base::Future<std::vector<PartsRow>>::ready(shownParts()); };
  s.clientLabel = [](std::int64_t) {
    return base::Future<std::optional<std::string>>::ready("Lee Farms");
  };
  // The id asked for is echoed into the row, so the edit shot's 42 comes back as 42, while the
  // other columns are fixed. The deposit is 30 percent, unlike the 25 that EstimateSaveRequest
  // starts with, so a stored value can be told from the default in the picture.
  s.getEstimate = [](std::int64_t id) {
    return base::Future<std::optional<EstimatesRow>>::ready(EstimatesRow(
        Json{{"id", id},
             {"client_id", 3},
             {"estimate_number", "EST-2026-0042"},
             {"status", "draft"},
             {"amount", 0},
             {"title", "Furnace blower replacement"},
             {"description", "Replace the failed blower motor and check the heat exchanger."},
             {"access_notes", "Side gate code #4781"},
             {"dispatcher_notes", "Customer prefers mornings"},
             {"valid_until", "2027-01-15"},
             {"deposit_type", "percent"},
             {"deposit_percent", 30},
             {"host_vehicle",
              {{"included", true},
               {"kind", "chassis"},
               {"supply", "customer"},
               {"allow_customer_supplied", true},
               {"bom_id", 5},
               {"bom_name", "Service body 11 ft"}}}}));
  };
  // The three lines cover labour tied to a pricebook item, a catalogue part and an optional line.
  // They come to 2.5 x 110 = 275, 214.50 and 189.
  s.getItems = [](std::int64_t id) {
    std::vector<EstimateItemsRow> rows;
    for (const Json& r : std::vector<Json>{
             {{"description", "Labor - Blower motor install"},
              {"quantity", 2.5},
              {"unit_price", 110},
              {"service_item_id", 2}},
             {{"description", "Blower motor 1/2 HP"},
              {"quantity", 1},
              {"unit_price", 214.5},
              {"part_id", 11}},
             {{"description", "Condenser coil cleaning"},
              {"quantity", 1},
              {"unit_price", 189},
              {"is_optional", true}},
         }) {
      Json row = r;
      // Both numbers come from the count of rows before this one is appended: the first line gets
      // id 1 and sort_order 0, the third id 3 and sort_order 2. Appending earlier would shift
      // them.
      row["id"] = rows.size() + 1;
      row["estimate_id"] = id;
      row["sort_order"] = rows.size();
      rows.emplace_back(row);
    }
    return base::Future<std::vector<EstimateItemsRow>>::ready(std::move(rows));
  };
  s.linkedJob = [](std::int64_t) {
    return base::Future<std::optional<EstimateJobConversion>>::ready(std::nullopt);
  };
  // Fixed to true so that the pictures don't depend on the role check the app's own version makes.
  s.canEditMarkup = [] { return true; };
  return s;
}

std::string out(const std::string& file) {
  return ui::testing::shotPath(base::testing::buildPath(CREATE_ESTIMATE_OUTPUT_DIR), file);
}

// A button that isn't found is reported with its key but doesn't stop the test, because EXPECT
// carries on; the capture is still taken.
void press(Element& root, const std::string& key) {
  EXPECT_TRUE(ui::testing::pressButton(root, key)) << key;
}

// Five shots in two themes give ten files, named like create-estimate-edit-dark.png. The checks
// catch an empty or flat picture; layout and wording are left to the person who looks at the
// files.
TEST(CreateEstimateGuiTest, TheFormTheSheetAndTheDialogInLightAndDark) {
  registerAppFonts(appFontsDir(base::testing::sourceDir()));
  // Without a display the test ends here, before the replacement services are installed, so the
  // early return leaves nothing to undo.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "run the gui tests through scripts/test";
  CreateEstimateServices::setForTesting(shownServices());
  // No estimateId opens the editor for a new estimate. The during callback gets the root element
  // to press a button for the shots that show a sheet or dialog, and is null for the plain forms.
  // The form shots are tall so that more of the page fits in one picture.
  struct Shot {
    std::string name;
    std::optional<std::int64_t> estimateId;
    Size size;
    std::function<void(Element&)> during;
  } shots[] = {
      {"new", std::nullopt, {900, 1900}, nullptr},
      {"edit", 42, {900, 2700}, nullptr},
      {"add-part",
       std::nullopt,
       {900, 800},
       [](Element& root) { press(root, "estimate-add-part"); }},
      {"add-labor",
       std::nullopt,
       {900, 800},
       [](Element& root) { press(root, "estimate-add-labor"); }},
      {"takeoff", std::nullopt, {900, 800}, [](Element& root) { press(root, "estimate-takeoff"); }},
  };
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string theme = b == Brightness::dark ? "dark" : "light";
    for (const Shot& s : shots) {
      SCOPED_TRACE(s.name + " " + theme);
      // Both themes are handed over each time and themeMode picks one, so the shot goes through
      // the app's own theme switch.
      auto shot = ui::testing::capture(
          App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
               .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
               .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
               .home = make<CreateEstimateWidget>(3, s.estimateId)}),
          out("create-estimate-" + s.name + "-" + theme + ".png"), s.size, s.during);
      EXPECT_GT(shot.width, 0);
      // At least 9 colours are needed: a count of 8 fails.
      EXPECT_GT(shot.colours, 8u) << "the picture looks blank or flat";
    }
  }
  // The replacement is held in a static that outlives this test, so it is cleared for whatever
  // runs next in the process.
  CreateEstimateServices::setForTesting(std::nullopt);
}

}  // namespace
}  // namespace app
