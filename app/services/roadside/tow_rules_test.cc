// The tow rating rules: what is missing before a tow can be confirmed and which ratings it exceeds.
#include "app/services/roadside/tow_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace app {
namespace {

using Texts = std::vector<std::string>;

// These texts are compared with evaluateTow's output character by character, so a change of
// wording there has to be repeated here.
constexpr const char* kNoLoad = "Enter the loaded weight this job will tow.";
// Expected only when the truck has a GCWR but no curb weight. With neither on file, the case below
// expects no note at all.
constexpr const char* kNoCurb =
    "Truck curb weight is not on file, so the combined rating cannot be checked.";
constexpr const char* kNoTongue = "Tongue weight or the hitch rating is not on file.";

// Together these two allow any load from 1 to 7000 lbs: the trailer GVWR is the lowest limit,
// ahead of the 10000 lbs tow rating and the 11000 lbs that the GCWR leaves after the curb weight
// (20000 - 9000).
const TowSpecs kTrailer{.gvwrLbs = 7000, .tongueWeightLbs = 700};
const TowSpecs kTruck{.gcwrLbs = 20000,
                      .maxTrailerLbs = 10000,
                      .maxTongueLbs = 1000,
                      .curbWeightLbs = 9000};

// Each case runs one load, trailer and truck through evaluateTow and compares both lists whole.
// Ratings are inclusive: 7000 lbs against a rating of 7000 is no problem, and 9000 is. A load of 0
// or below counts as not entered and skips the checks that need a load: with load -1, a curb
// weight of 9000 over a GCWR of 100 is not reported.
TEST(EvaluateTow, MissingNotesAndProblemsInOrder) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> load;
    TowSpecs trailer, truck;
    // Order counts, because vectors compare element by element. In the last case INT64_MAX plus
    // 9000 does not fit the type, and the expected sum stays at 9223372036854775807.
    Texts problems, missing;
  } cases[] = {
      {"all within", 5000, kTrailer, kTruck, {}, {}},
      {"equal to every rating", 7000, {.gvwrLbs = 7000, .tongueWeightLbs = 1000},
       {.maxTrailerLbs = 7000, .maxTongueLbs = 1000}, {}, {}},
      {"over the trailer", 9000, kTrailer, kTruck,
       {"The load (9000 lbs) is over the trailer GVWR (7000 lbs)."}, {}},
      {"over everything", 12000, {.gvwrLbs = 11000, .tongueWeightLbs = 1200}, kTruck,
       {"The load (12000 lbs) is over the trailer GVWR (11000 lbs).",
        "The load (12000 lbs) is over the truck tow rating (10000 lbs).",
        "The trailer GVWR (11000 lbs) is higher than the truck tow rating (10000 lbs).",
        "Truck curb weight plus the load (21000 lbs) is over the GCWR (20000 lbs).",
        "Trailer tongue weight (1200 lbs) is over the truck hitch rating (1000 lbs)."},
       {}},
      {"no load", std::nullopt, {.gvwrLbs = 11000, .tongueWeightLbs = 1200}, kTruck,
       {"The trailer GVWR (11000 lbs) is higher than the truck tow rating (10000 lbs).",
        "Trailer tongue weight (1200 lbs) is over the truck hitch rating (1000 lbs)."},
       {kNoLoad}},
      {"load 0", 0, kTrailer, kTruck, {}, {kNoLoad}},
      {"load -1", -1, kTrailer, {.gcwrLbs = 100, .maxTrailerLbs = 10000, .maxTongueLbs = 1000,
                                 .curbWeightLbs = 9000},
       {}, {kNoLoad}},
      {"GCWR without curb weight", 12000, kTrailer,
       {.gcwrLbs = 20000, .maxTrailerLbs = 20000, .maxTongueLbs = 1000},
       {"The load (12000 lbs) is over the trailer GVWR (7000 lbs)."}, {kNoCurb}},
      {"neither GCWR nor curb weight", 5000, kTrailer,
       {.maxTrailerLbs = 10000, .maxTongueLbs = 1000}, {}, {}},
      {"nothing on file", 1, {}, {}, {},
       {"Trailer GVWR is not on file. Scan its certification label.",
        "Truck tow rating is not on file. Scan its certification label.", kNoTongue}},
      {"load of 1e9", 1000000000, kTrailer, kTruck,
       {"The load (1000000000 lbs) is over the trailer GVWR (7000 lbs).",
        "The load (1000000000 lbs) is over the truck tow rating (10000 lbs).",
        "Truck curb weight plus the load (1000009000 lbs) is over the GCWR (20000 lbs)."},
       {}},
      {"curb weight plus load past the integer range", INT64_MAX, {}, {.gcwrLbs = 20000,
                                                                       .curbWeightLbs = 9000},
       {"Truck curb weight plus the load (9223372036854775807 lbs) is over the GCWR (20000 lbs)."},
       {"Trailer GVWR is not on file. Scan its certification label.",
        "Truck tow rating is not on file. Scan its certification label.", kNoTongue}},
  };
  for (const auto& c : cases) {
    const auto verdict = evaluateTow(c.load, c.trailer, c.truck);
    // The case name is streamed so that a failure tells which row of the table it came from.
    EXPECT_EQ(verdict.problems, c.problems) << c.name;
    EXPECT_EQ(verdict.missing, c.missing) << c.name;
    // One entry in either list is enough to leave the tow unconfirmed.
    EXPECT_EQ(verdict.confirmed(), c.problems.empty() && c.missing.empty()) << c.name;
  }
}

// Covers the kinds of value a column can hold: whole number, fraction, null, text and no key at
// all.
TEST(TowSpecs, ReadFromAFleetRow) {
  const auto specs = TowSpecs::fromRow({{"gvwr_lbs", 7000},
                                        {"gcwr_lbs", 19999.9},
                                        {"max_trailer_lbs", nullptr},
                                        {"max_tongue_lbs", "900"},
                                        {"tongue_weight_lbs", 650}});
  EXPECT_EQ(specs.gvwrLbs, 7000);
  // The fraction is cut off, not rounded: 19999.9 becomes 19999, so a rating is never read as
  // higher than it was entered.
  EXPECT_EQ(specs.gcwrLbs, 19999);
  EXPECT_FALSE(specs.maxTrailerLbs);
  // Digits held as text are not parsed; "900" reads as none, the same as null or an absent column.
  EXPECT_FALSE(specs.maxTongueLbs);
  EXPECT_FALSE(specs.curbWeightLbs);
  EXPECT_EQ(specs.tongueWeightLbs, 650);
}

}  // namespace
}  // namespace app
