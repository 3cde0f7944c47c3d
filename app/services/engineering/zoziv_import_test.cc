// Numbers and result lines of the legacy MRP import.
#include <gtest/gtest.h>

#include <optional>

#include "app/services/engineering/zoziv_import_service.h"

namespace app {
namespace {

// The wanted values are exact in binary, so plain equality is enough. "nan" and "inf" must give
// none although common number parsers accept them, and " 7 " shows that outer blanks are allowed.
TEST(ZozivImportTest, ReadsNumbersWithoutDollarsAndGrouping) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"$1,234.50", 1234.5}, {"12.50", 12.5}, {" 7 ", 7.0},      {"-3", -3.0},
      {"+2", 2.0},           {"1e3", 1000.0}, {"twelve", std::nullopt},
      {"", std::nullopt},    {"$", std::nullopt}, {"12 pcs", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ZozivImportService::readNumber(c.text), c.want) << c.text;
}

TEST(ZozivImportTest, SummaryGivesTheMessageOrTheCounts) {
  // The extra parentheses keep the macro from splitting its arguments at the initializer's commas.
  EXPECT_EQ((ZozivImportResult{.created = 3, .updated = 1, .skipped = 12}).summary(),
            "Import complete · 3 created · 1 updated · 12 skipped");
  EXPECT_EQ(ZozivImportResult{}.summary(), "Import complete · 0 created · 0 updated · 0 skipped");
  // A message replaces the counts, even with 2 rows created.
  EXPECT_EQ((ZozivImportResult{.created = 2, .message = "Sign in required."}).summary(),
            "Sign in required.");
}

}  // namespace
}  // namespace app
