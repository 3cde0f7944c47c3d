/*
 * Checks the number guards, the typed-money parser and both number-to-text functions by exact
 * comparison with expected values. Most tests hold a table of inputs and wanted results and run
 * one loop over it, so a new case is one more row. The inputs centre on edges: missing values, NaN
 * and infinities, halves, range limits and misplaced separators.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/utils/real_text.h"
#include "app/utils/safe_numbers.h"

namespace app {
namespace {

// NaN compares unequal even to itself, so it serves as an input and never as an expected number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SafeNumbersTest, RoundOrHalvesAwayFromZero) {
  struct Case {
    std::optional<double> in;
    std::int64_t want;
  } cases[] = {
      {std::nullopt, 2},
      {kNaN, 2},
      {kInf, 2},
      {-kInf, 2},
      {2.5, 3},
      {-2.5, -3},
      {0.5, 1},
      {-0.5, -1},
      {2.4999, 2},
      {0.0, 0},
      {1e30, std::numeric_limits<std::int64_t>::max()},
  };
  // The missing, NaN and infinite rows expect the fallback of 2; 1e30 is finite, so it saturates
  // instead of falling back.
  for (const auto& c : cases) EXPECT_EQ(SafeNumbers::roundOr(c.in, 2), c.want);
}

TEST(SafeNumbersTest, FiniteOr) {
  EXPECT_EQ(SafeNumbers::finiteOr(std::nullopt, 2), 2);
  EXPECT_EQ(SafeNumbers::finiteOr(kNaN, 2), 2);
  EXPECT_EQ(SafeNumbers::finiteOr(-kInf, 2), 2);
  EXPECT_EQ(SafeNumbers::finiteOr(3.25, 2), 3.25);
}

TEST(SafeNumbersTest, LatLngValidity) {
  struct Case {
    std::optional<double> lat, lng;
    bool valid;
  } cases[] = {
      {90, 180, true},  {-90, -180, true}, {90.0001, 0, false},      {0, -180.5, false},
      {kNaN, 0, false}, {0, kInf, false},  {std::nullopt, 0, false}, {40.7, -74.0, true},
  };
  // Both limits are inclusive: 90 and 180 pass while 90.0001 fails.
  for (const auto& c : cases) EXPECT_EQ(SafeNumbers::isValidLatLng(c.lat, c.lng), c.valid);
}

TEST(SafeNumbersTest, TypedMoneyTakesASignAndSeparatorsOnly) {
  struct Case {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"120", 120},          {" $120 ", 120},        {"$1,250.50", 1250.5},
      {"1,234,567", 1234567}, {"-$3", -3},            {"$-3", -3},
      {"$ 40", 40},          {"+12.5", 12.5},        {".5", 0.5},
      {"0", 0},              {"", std::nullopt},      {"$", std::nullopt},
      {".", std::nullopt},   {"ten dollars", std::nullopt}, {"12abc", std::nullopt},
      {"1e999", std::nullopt}, {"1e5", std::nullopt}, {"1.2.3", std::nullopt},
      {"1,25", std::nullopt}, {"12,34,567", std::nullopt}, {",125", std::nullopt},
      {"1,2345", std::nullopt}, {"--1", std::nullopt}, {"-$-1", std::nullopt},
      {"USD 120", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseTypedMoney(c.text), c.want) << c.text;
  // 400 nines pass the digit checks and fail only when the number is converted, while "1e999"
  // already stops at the letter.
  EXPECT_EQ(parseTypedMoney(std::string(400, '9')), std::nullopt) << "too large to be finite";
}

TEST(RealTextTest, ShortestRoundTripForm) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {1, "1.0"},           {-74.006, "-74.006"},
      {40.7128, "40.7128"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},      {1e20, "100000000000000000000.0"},
      {1.5e-7, "1.5e-7"},   {1e-6, "0.000001"},
      {-0.0, "-0.0"},       {kNaN, "NaN"},
      {-kInf, "-Infinity"}, {123456.5, "123456.5"},
  };
  // Comparing text tells -0.0 from 0.0, which are equal as numbers.
  for (const auto& c : cases) EXPECT_EQ(realToText(c.in), c.want);
}

TEST(RealTextTest, EditableNumbersReadBackUnchanged) {
  const struct {
    double in;
    const char* want;
  } cases[] = {{85, "85"}, {87.5, "87.5"},   {12.25, "12.25"},
               {0, "0"},   {49.99, "49.99"}, {-3, "-3"}};
  for (const auto& c : cases) EXPECT_EQ(editableNumberText(c.in), c.want);
}

}  // namespace
}  // namespace app
