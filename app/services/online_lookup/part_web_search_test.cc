// The web search text for a part: numbers once and first, the brand unless it repeats a number,
// then the description's distinctive words that no number already holds.
#include "app/services/online_lookup/part_web_search.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Opt = std::optional<std::string>;

TEST(PartWebSearch, SearchQueryTakesNumbersBrandAndDistinctiveWords) {
  const struct {
    const char* what;
    Opt partNumber, description, brand, mfgPartNumber;
    const char* want;
  } cases[] = {
      {"nothing to search for", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
      {"blanks and generic words only", " ", "The new black part for your outlet", " ",
       std::nullopt, ""},
      {"one number typed twice, the maker's form first", "abc 123", std::nullopt, std::nullopt,
       "ABC-123", "ABC-123"},
      {"two numbers", " P-77 ", std::nullopt, std::nullopt, "X9", "X9 P-77"},
      {"brand equal to a number is not repeated", "RIDGE-1", std::nullopt, "ridge 1", std::nullopt,
       "RIDGE-1"},
      {"brand after the numbers", "P-77", std::nullopt, " Ridge ", std::nullopt, "P-77 Ridge"},
      {"words inside a number are left out", "TH300", "Ridge threader th300 pipe", std::nullopt,
       std::nullopt, "TH300 ridge threader pipe"},
      {"short words kept only with a digit, each once", std::nullopt,
       "3/4 in pipe Pipe ok 2x elbow", std::nullopt, std::nullopt, "pipe 2x elbow"},
      {"at most six words", std::nullopt, "copper brass steel nickel zinc chrome iron lead",
       std::nullopt, std::nullopt, "copper brass steel nickel zinc chrome"},
      {"the seventh word counts once one is inside a number", "zinc",
       "copper zinc brass steel "
       "nickel chrome iron",
       std::nullopt, std::nullopt, "zinc copper brass steel nickel chrome iron"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PartWebSearch::searchQuery(c.partNumber, c.description, c.brand, c.mfgPartNumber),
              c.want)
        << c.what;
}

}  // namespace
}  // namespace app
