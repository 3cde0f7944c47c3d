// The texts of tool rows and hub rows, the tools search, and the numbers typed in the dialogs and
// the preferences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/maintenance/company_tools.h"
#include "app/maintenance/maintenance_hub.h"
#include "app/maintenance/maintenance_hub_dialogs.h"
#include "app/services/fleet/tool_preferences_service.h"

namespace app {
namespace {

using base::Json;

// The brand and model are trimmed and joined by a dot, and one that is blank drops out together
// with the dot, so a blank brand with M18 gives just "M18". The barcode, trimmed too, stands in
// only when neither has text. A value of another type counts as missing: brand 7 with a null
// barcode gives an empty text, not an error.
TEST(CompanyToolTexts, DetailIsBrandAndModelElseTheBarcode) {
  const struct {
    Json row;
    const char* detail;
  } cases[] = {
      {{{"brand", " Hilti "}, {"model", " TE 30 "}, {"barcode", "X1"}}, "Hilti · TE 30"},
      {{{"brand", "  "}, {"model", "M18"}}, "M18"},
      {{{"brand", nullptr}, {"model", ""}, {"barcode", " 0123 "}}, "0123"},
      {{{"brand", 7}, {"barcode", nullptr}}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(toolDetail(c.row), c.detail) << c.row.dump();
}

// The query is trimmed and compared without case as one run of text, not word by word: "hilti
// core" finds nothing although the first tool has both words, in separate fields. "12" finds only
// the third tool, through its barcode, because the second one's model is the number 12 and not
// text.
TEST(CompanyToolTexts, TheSearchFindsHolderAndPlaceIgnoringCaseAndSpaces) {
  const std::vector<Json> tools = {
      {{"name", "Core Drill"},
       {"brand", "Hilti"},
       {"checked_out_name", "Dana Reyes"},
       {"storage_locations", nullptr}},
      {{"name", "Band saw"},
       {"serial_number", "SN-77"},
       {"model", 12},
       {"storage_locations", {{"name", "North Yard"}, {"location_type", "other"}}}},
      {{"name", nullptr}, {"barcode", "0012345678905"}},
  };
  // Results are positions in this list, so the expected numbers below depend on its order.
  const CompanyToolSearch search(tools);
  const struct {
    const char* query;
    std::vector<std::size_t> found;
  } cases[] = {
      {"", {0, 1, 2}},  {"   ", {0, 1, 2}}, {" dana ", {0}}, {"NORTH YARD", {1}}, {"sn-77", {1}},
      {"0012345", {2}}, {"hilti core", {}}, {"12", {2}},     {"dril", {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(search.matches(c.query), c.found) << c.query;
  EXPECT_EQ(toolLocationName(tools[1]), "North Yard");
  EXPECT_EQ(toolLocationName(tools[0]), std::nullopt);
}

// The order of the choices is what counts here. A tool map wins over a place map, and either wins
// over the title, even when its name is null: "Brakes" with an unnamed place still reads "Truck".
// Without them come the trimmed title, then the asset type, then "Asset".
TEST(MaintenanceHubTexts, TheAssetOfARequest) {
  const struct {
    Json row;
    const char* label;
  } cases[] = {
      {{{"tool_assets", {{"name", "Core drill"}}}, {"storage_locations", {{"name", "Van 2"}}}},
       "Core drill"},
      {{{"tool_assets", {{"name", nullptr}}}}, "Tool"},
      {{{"title", " Leaking hose "}, {"asset_type", "truck"}}, "Leaking hose"},
      {{{"title", "  "}, {"asset_type", "truck"}, {"tool_assets", nullptr}}, "truck"},
      {{{"title", nullptr}}, "Asset"},
      {{{"title", "Brakes"}, {"storage_locations", {{"name", nullptr}}}}, "Truck"},
      {{{"storage_locations", {{"name", "Service Truck"}}}}, "Service Truck"},
  };
  for (const auto& c : cases) EXPECT_EQ(maintenanceAssetLabel(c.row), c.label) << c.row.dump();
}

TEST(MaintenanceHubTexts, CostsAndTypedNumbers) {
  EXPECT_EQ(maintenanceCostLabel(Json(12.5)), "$12.50");
  EXPECT_EQ(maintenanceCostLabel(Json(40)), "$40.00");
  EXPECT_EQ(maintenanceCostLabel(Json()), "");

  // The whole text must be a finite number, so "12abc" and "inf" give none. "0" gives 0.0, which
  // is distinct from none.
  const struct {
    const char* text;
    std::optional<double> value;
  } numbers[] = {{" 12.5 ", 12.5},        {"", std::nullopt},    {"abc", std::nullopt},
                 {"12abc", std::nullopt}, {"inf", std::nullopt}, {"0", 0.0}};
  for (const auto& n : numbers) EXPECT_EQ(maintenanceNumber(n.text), n.value) << n.text;

  // Whatever is not a whole number falls back to 1 and is not rounded, while 0 and negative
  // numbers pass unchanged.
  const struct {
    const char* text;
    std::int64_t priority;
  } priorities[] = {{"3", 3}, {" 2 ", 2}, {"", 1}, {"1.5", 1}, {"abc", 1}, {"0", 0}, {"-1", -1}};
  for (const auto& p : priorities) EXPECT_EQ(toolPreferencePriority(p.text), p.priority) << p.text;
  EXPECT_EQ(toolBrandLabel("ridgid"), "Ridgid");
  EXPECT_EQ(toolCategoryLabel("battery_platform"), "battery platform");
}

}  // namespace
}  // namespace app
