// An exact decimal for amounts, prices, quantities, rates and hours: a signed 128-bit count of
// billionths. Doubles enter only through their shortest round-trip text, so 0.1 is 0.1 and not
// its binary expansion; sums are exact and every rounding is half away from zero on the exact
// value.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace app {

class Money {
 public:
  using Units = __int128;
  static constexpr int kPlaces = 9;
  static constexpr std::int64_t kUnitsPerOne = 1'000'000'000;

  constexpr Money() = default;

  // Decimal text: optional sign, digits, optional fraction and exponent ("12", "-0.125", "1e-7",
  // " 3.50 " with surrounding blanks). Digits past the ninth decimal are rounded half away from
  // zero. Nullopt for anything else, including a value out of range.
  static std::optional<Money> parse(std::string_view text);
  // Through the double's shortest round-trip text; not-finite values give zero and values out of
  // range saturate.
  static Money fromDouble(double value);
  static Money fromCents(std::int64_t cents);
  static Money fromInt(std::int64_t whole);
  static constexpr Money fromUnits(Units units) { return Money(units); }
  // A JSON number (through its shortest text) or a decimal string, as a numeric column arrives;
  // nullopt for null, other types and bad text.
  static std::optional<Money> fromJson(const base::Json& value);

  // The quotient rounded once to `places` decimals (0-9); nullopt when `divisor` is zero.
  static std::optional<Money> divide(Money dividend, Money divisor, int places);

  constexpr Units units() const { return units_; }

  // Half away from zero to `places` decimals (0-9).
  Money roundedTo(int places) const;
  // Rounded to whole cents, half away from zero; saturates at the 64-bit range.
  std::int64_t toCents() const;
  double toDouble() const;
  // Exactly `places` decimals after rounding ("0.13", "-5.00", "100").
  std::string toString(int places) const;
  // The shortest text of the exact value ("0.3", "-12", "0.000000001").
  std::string toString() const;
  // A JSON number: an integer when whole, otherwise the nearest double (which writes back as the
  // shortest text, "0.3").
  base::Json toJson() const;

  constexpr bool isZero() const { return units_ == 0; }
  constexpr bool isNegative() const { return units_ < 0; }
  constexpr Money abs() const { return Money(units_ < 0 ? -units_ : units_); }

  constexpr Money operator-() const { return Money(-units_); }
  constexpr Money operator+(Money other) const { return Money(units_ + other.units_); }
  constexpr Money operator-(Money other) const { return Money(units_ - other.units_); }
  // The exact product rounded to nine decimals, half away from zero.
  Money operator*(Money other) const;
  Money& operator+=(Money other) {
    units_ += other.units_;
    return *this;
  }
  Money& operator-=(Money other) {
    units_ -= other.units_;
    return *this;
  }
  Money& operator*=(Money other) { return *this = *this * other; }

  constexpr bool operator==(const Money&) const = default;
  constexpr std::strong_ordering operator<=>(const Money& other) const {
    return units_ <=> other.units_;
  }

 private:
  constexpr explicit Money(Units units) : units_(units) {}

  Units units_ = 0;
};

}  // namespace app
