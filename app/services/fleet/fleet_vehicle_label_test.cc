// How a fleet vehicle is named wherever it is offered: unit number, else nickname, each with the
// year, make and model; then those alone, the plate, the VIN and the id.
#include <gtest/gtest.h>

#include "app/backend/supabase/database/tables/all_tables.h"

namespace app {
namespace {

using base::Json;

TEST(FleetVehiclesRow, DisplayLabelTakesTheFirstNameItHas) {
  const struct {
    Json row;
    const char* want;
  } cases[] = {
      {{{"id", 3},
        {"unit_number", " 7 "},
        {"year", 2019},
        {"make", "Ford"},
        {"model", " Transit "}},
       "Unit 7 \u00b7 2019 Ford Transit"},
      {{{"id", 3}, {"unit_number", "7"}, {"nickname", "Blue"}}, "Unit 7"},
      {{{"id", 3}, {"unit_number", "  "}, {"nickname", " Blue "}, {"make", "Ford"}},
       "Blue \u00b7 Ford"},
      {{{"id", 3}, {"year", 2021}, {"model", "Utility"}, {"license_plate", "abc"}}, "2021 Utility"},
      {{{"id", 3}, {"make", " "}, {"license_plate", " abc 12 "}, {"vin", "1FT"}}, "ABC 12"},
      {{{"id", 3}, {"vin", " 1FTBW3XM "}}, "VIN 1FTBW3XM"},
      {{{"id", 3}, {"asset_kind", "trailer"}}, "Fleet #3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FleetVehiclesRow(c.row).displayLabel(), c.want) << c.row;
}

}  // namespace
}  // namespace app
