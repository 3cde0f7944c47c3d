/*
 * Checks decimal amounts through their public operations, mostly as tables of input text and
 * expected text. Expected values are compared as strings, so an error in the last of nine decimals
 * shows up. The tables concentrate on exact halves, negative values, range limits and malformed
 * input. Most cases build their amounts with one shared parsing helper.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/utils/money.h"
#include "base/json.h"

namespace app {
namespace {

// Bad text records a failure but still returns zero, so the calling test runs on.
Money m(const char* text) {
  auto v = Money::parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(Money());
}

TEST(MoneyTest, CentsRoundHalfAwayFromZeroOnTheExactValue) {
  struct Case {
    const char* in;
    const char* cents;
  } cases[] = {
      {"0.125", "0.13"},   {"-0.125", "-0.13"}, {"1.005", "1.01"},  {"4.9995", "5.00"},
      {"0.249975", "0.25"}, {"0.124999999", "0.12"}, {"-0.004", "0.00"}, {"2", "2.00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m(c.in).roundedTo(2).toString(2), c.cents) << c.in;
    // Printing rounds by itself, so it must agree with rounding first and printing afterwards.
    EXPECT_EQ(m(c.in).toString(2), c.cents) << c.in;
  }
  EXPECT_EQ(m("1.005").toCents(), 101);
  EXPECT_EQ(m("-0.125").toCents(), -13);
}

TEST(MoneyTest, DoublesEnterThroughTheirShortestText) {
  // 1.005 and 0.015 lie just below their halves in binary; their shortest texts do not.
  struct Case {
    double in;
    // The full value after entry, before cents rounding; it tells an entry error from a rounding
    // error.
    const char* exact;
    const char* cents;
  } cases[] = {
      {1.005, "1.005", "1.01"},   {0.015, "0.015", "0.02"},     {100.125, "100.125", "100.13"},
      {0.1, "0.1", "0.10"},       {-2.675, "-2.675", "-2.68"},  {1e-7, "0.0000001", "0.00"},
      {1234567.89, "1234567.89", "1234567.89"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Money::fromDouble(c.in).toString(), c.exact) << c.in;
    EXPECT_EQ(Money::fromDouble(c.in).toString(2), c.cents) << c.in;
  }
  EXPECT_TRUE(Money::fromDouble(std::numeric_limits<double>::quiet_NaN()).isZero());
  EXPECT_TRUE(Money::fromDouble(std::numeric_limits<double>::infinity()).isZero());
  // 1e300 saturates at about 1.7 × 10^29, still well above the largest 64-bit integer.
  EXPECT_GT(Money::fromDouble(1e300), Money::fromInt(std::numeric_limits<std::int64_t>::max()));
  EXPECT_TRUE(Money::fromDouble(-1e300).isNegative());
}

TEST(MoneyTest, SumsAreExact) {
  Money total;
  // Adding 0.1 a thousand times in doubles would drift away from 100.
  for (int i = 0; i < 1000; ++i) total += m("0.10");
  EXPECT_EQ(total, Money::fromInt(100));
  EXPECT_EQ(total.toString(2), "100.00");

  const auto a = Money::fromJson(base::Json::parse("0.1"));
  const auto b = Money::fromJson(base::Json::parse("0.2"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a + *b, m("0.3"));
  EXPECT_EQ((*a + *b).toString(), "0.3");
  EXPECT_EQ(m("5") - m("7.25"), m("-2.25"));
}

// In units, 0.000000001 × 0.5 is 1 × 500,000,000; divided by 10^9 this leaves exactly half, so it
// becomes 1. With 0.4 the remainder is below half and the product is 0.
TEST(MoneyTest, ProductsRoundToNineDecimalsAndDivisionRoundsOnce) {
  struct Product {
    const char *a, *b, *want;
  } products[] = {
      {"1234.56", "0.056", "69.13536"},
      {"2.5", "-4", "-10"},
      {"0.000000001", "0.5", "0.000000001"},  // half a unit goes away from zero
      {"-0.000000001", "0.5", "-0.000000001"},
      {"0.000000001", "0.4", "0"},
      // Past 128 bits in the intermediate product.
      {"12345678901234.5", "1000000000.25", "12345678904320919725308.625"},
  };
  for (const auto& p : products) EXPECT_EQ((m(p.a) * m(p.b)).toString(), p.want) << p.a;

  // The last row, 10 / 4 at 0 places, is 2.5 and goes to 3; the row for 1 / -8 is -0.125 and goes
  // to -0.13.
  struct Quotient {
    const char *a, *b;
    int places;
    const char* want;
  } quotients[] = {
      {"40", "100", 4, "0.4"},  {"1", "3", 2, "0.33"},  {"2", "3", 2, "0.67"},
      {"-2", "3", 2, "-0.67"},  {"1", "-8", 2, "-0.13"}, {"0.125", "1", 2, "0.13"},
      {"1", "3", 9, "0.333333333"}, {"10", "4", 0, "3"},
  };
  for (const auto& q : quotients) {
    auto got = Money::divide(m(q.a), m(q.b), q.places);
    ASSERT_TRUE(got) << q.a << "/" << q.b;
    EXPECT_EQ(got->toString(), q.want) << q.a << "/" << q.b;
  }
  EXPECT_FALSE(Money::divide(m("1"), Money(), 2));
}

// "1.5E+3" keeps the digits 15 with exponent 2, so 15 × 10^11 units make 1500. "-0" comes back
// without its sign.
TEST(MoneyTest, ParsesDecimalTextAndRejectsTheRest) {
  struct Case {
    const char* in;
    const char* exact;
  } good[] = {
      {"12", "12"},           {" -0.125 ", "-0.125"}, {"+3.50", "3.5"},   {".5", "0.5"},
      {"5.", "5"},            {"1e-7", "0.0000001"},  {"1.5E+3", "1500"}, {"-0", "0"},
      {"0.0000000015", "0.000000002"},  // past nine decimals, rounded
      {"0.0000000004", "0"},  {"007.10", "7.1"},
  };
  for (const auto& c : good) {
    auto v = Money::parse(c.in);
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ(v->toString(), c.exact) << c.in;
  }
  // Most fail on syntax, such as a missing digit or a character left over. The last two are well
  // formed but out of range: 33 nines would need 42 digits of units.
  for (const char* bad : {"", " ", "abc", "1,000", "1.2.3", "--1", "1e", "e5", "12abc", "$5",
                          ".", "1e99", "999999999999999999999999999999999"})
    EXPECT_FALSE(Money::parse(bad)) << bad;
}

TEST(MoneyTest, ReadsJsonNumbersAndText) {
  struct Case {
    const char* json;
    // Nullopt where the JSON value must be refused. The largest unsigned 64-bit number is included
    // because it does not fit int64.
    std::optional<std::string> exact;
  } cases[] = {
      {"0.1", "0.1"},    {"3", "3"},          {"18446744073709551615", "18446744073709551615"},
      {"-7", "-7"},      {"\"12.345\"", "12.345"}, {"\"x\"", std::nullopt},
      {"null", std::nullopt}, {"true", std::nullopt}, {"[1]", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = Money::fromJson(base::Json::parse(c.json));
    EXPECT_EQ(v ? std::optional(v->toString()) : std::nullopt, c.exact) << c.json;
  }
  EXPECT_EQ(m("0.3").toJson().dump(), "0.3");
  EXPECT_EQ(m("12").toJson().dump(), "12");
  // -0.5 has an exact binary form, so plain equality is right here.
  EXPECT_EQ(m("-0.5").toDouble(), -0.5);
}

TEST(MoneyTest, TextSignsAndHelpers) {
  EXPECT_EQ(m("-0.004").toString(2), "0.00");  // no minus on a rounded zero
  // The magnitude 1.5 rounds up to 2 before the sign returns, hence -2 and not -1.
  EXPECT_EQ(m("-1.5").toString(0), "-2");
  EXPECT_EQ(m("0.5").toString(3), "0.500");
  EXPECT_EQ(Money::fromCents(-1999).toString(), "-19.99");
  EXPECT_EQ(m("-3.2").abs(), m("3.2"));
  // One unit below zero, the smallest negative amount.
  EXPECT_TRUE(m("-0.000000001").isNegative());
  EXPECT_TRUE((m("0.1") - m("0.1")).isZero());
  EXPECT_LT(m("-1"), m("0.5"));
}

}  // namespace
}  // namespace app
