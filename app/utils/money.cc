/*
 * Does decimal arithmetic on 128-bit counts of billionths. Products, quotients and roundings split
 * a value into magnitude and sign, work on the unsigned magnitude, round halves up there and put
 * the sign back, which makes halves go away from zero. Products and dividends too wide for 128
 * bits pass through a 256-bit pair of halves. Text is the common gate: doubles come in and go out
 * through parse and toString.
 */
#include "app/utils/money.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace app {
namespace {

using Units = Money::Units;
using Wide = unsigned __int128;

// 2^127 - 1. Results saturate at plus or minus this value, so negating a saturated one cannot
// overflow.
constexpr Units kMax = static_cast<Units>(~Wide{0} >> 1);

constexpr std::array<Wide, 39> makePowers() {
  std::array<Wide, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<Wide, 39> kPow10 = makePowers();

// Subtracting in unsigned arithmetic also handles the most negative value, whose negation does not
// fit the signed type.
Wide magnitude(Units v) { return v < 0 ? Wide(0) - Wide(v) : Wide(v); }

Units withSign(Wide mag, bool negative) {
  if (mag > Wide(kMax)) mag = Wide(kMax);
  Units v = static_cast<Units>(mag);
  return negative ? -v : v;
}

// mag / divisor, halves rounded up (away from zero once the sign is put back).
Wide divRoundHalfUp(Wide mag, Wide divisor) {
  Wide q = mag / divisor;
  Wide r = mag % divisor;
  // Compares the remainder with what is left of the divisor, as doubling it could overflow. For 5
  // / 2, q is 2 and r is 1, and 1 >= 1 makes it 3.
  if (r >= divisor - r) ++q;
  return q;
}

Units roundDiv(Units value, Wide divisor) {
  return withSign(divRoundHalfUp(magnitude(value), divisor), value < 0);
}

int clampPlaces(int places) { return places < 0 ? 0 : (places > Money::kPlaces ? Money::kPlaces : places); }

// A 256-bit unsigned value as two 128-bit halves, for products that do not fit 128 bits.
struct U256 {
  Wide hi = 0;
  Wide lo = 0;
};

// Schoolbook multiplication on 64-bit halves, so each partial product fits 128 bits.
U256 mulWide(Wide a, Wide b) {
  const Wide mask = (Wide{1} << 64) - 1;
  Wide a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
  Wide p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // Sums three values below 2^64; the part above 64 bits is the carry into the high half.
  Wide mid = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  U256 r;
  r.lo = (p00 & mask) | (mid << 64);
  r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
  return r;
}

// n / d rounded half up; nullopt when the quotient does not fit 128 bits.
std::optional<Wide> divWideRoundHalfUp(U256 n, Wide d) {
  if (n.hi == 0) return divRoundHalfUp(n.lo, d);
  // A high half of at least d means a quotient of 2^128 or more. Past this check the remainder
  // starts below d, as the loop needs.
  if (n.hi >= d) return std::nullopt;
  // Long division bit by bit; the remainder stays below d, with a carry bit for d >= 2^127.
  Wide rem = n.hi;
  Wide q = 0;
  for (int i = 127; i >= 0; --i) {
    bool carry = (rem >> 127) != 0;
    rem = (rem << 1) | ((n.lo >> i) & 1);
    q <<= 1;
    if (carry || rem >= d) {
      // With the carry set the true remainder is 2^128 larger than rem, and the wrapping
      // subtraction still gives the right result.
      rem -= d;
      q |= 1;
    }
  }
  if (rem >= d - rem) {
    if (q == ~Wide{0}) return std::nullopt;
    ++q;
  }
  return q;
}

std::string digitsOf(Wide mag) {
  if (mag == 0) return "0";
  char buf[48];
  int n = 0;
  while (mag != 0) {
    buf[n++] = static_cast<char>('0' + static_cast<int>(mag % 10));
    mag /= 10;
  }
  std::string out;
  out.reserve(n);
  while (n > 0) out.push_back(buf[--n]);
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<Money> Money::parse(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Significant digits (leading zeros dropped) and the power of ten of the last one.
  std::string digits;
  long long exponent = 0;
  bool anyDigit = false;
  bool seenPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      // Counted before leading zeros are dropped: "0.05" keeps the digit 5 with exponent -2,
      // giving shift 7 and 5 × 10^7 units.
      if (seenPoint) --exponent;
      if (digits.empty() && c == '0') continue;
      digits.push_back(c);
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    if (i >= text.size()) return std::nullopt;
    long long e = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Stops the exponent growing before it can overflow, yet still consumes the remaining digits
      // so the end-of-text check holds.
      if (e < 100000) e = e * 10 + (text[i] - '0');
    }
    exponent += expNegative ? -e : e;
  }
  if (i != text.size()) return std::nullopt;
  // Zero whatever the exponent, so "0e99" is accepted.
  if (digits.empty()) return Money();

  // units = digits × 10^(exponent + 9), the dropped digits rounding half away from zero.
  long long shift = exponent + kPlaces;
  size_t keep = digits.size();
  bool roundUp = false;
  if (shift < 0) {
    long long drop = -shift;
    // More places dropped than there are digits leaves less than a tenth of a unit, which rounds
    // to zero.
    if (drop > static_cast<long long>(digits.size())) return Money();
    keep = digits.size() - static_cast<size_t>(drop);
    // The first dropped digit alone decides a half-up rounding. "0.0000000015" has digits 15 and
    // shift -1: keep 1, drop 5, result 2 units.
    roundUp = digits[keep] >= '5';
    shift = 0;
  }
  if (static_cast<long long>(keep) + shift > 39) return std::nullopt;
  Wide mag = 0;
  for (size_t k = 0; k < keep; ++k) mag = mag * 10 + static_cast<Wide>(digits[k] - '0');
  if (roundUp) ++mag;
  if (shift > 0) {
    // Dividing the limit tests the range without forming a product that could overflow.
    if (mag > Wide(kMax) / kPow10[shift]) return std::nullopt;
    mag *= kPow10[shift];
  }
  if (mag > Wide(kMax)) return std::nullopt;
  return Money(withSign(mag, negative));
}

Money Money::fromDouble(double value) {
  if (!std::isfinite(value)) return Money();
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return Money();
  if (auto m = parse(std::string_view(buf, static_cast<size_t>(end - buf)))) return *m;
  // The text of a finite double is well formed, so a failed parse here means out of range.
  return Money(value < 0 ? -kMax : kMax);
}

Money Money::fromCents(std::int64_t cents) { return Money(Units(cents) * 10'000'000); }

Money Money::fromInt(std::int64_t whole) { return Money(Units(whole) * kUnitsPerOne); }

std::optional<Money> Money::fromJson(const base::Json& value) {
  // Tested first so that numbers above the signed 64-bit maximum do not pass through int64.
  if (value.is_number_unsigned()) return Money(Units(value.get<std::uint64_t>()) * kUnitsPerOne);
  if (value.is_number_integer()) return fromInt(value.get<std::int64_t>());
  if (value.is_number_float()) return fromDouble(value.get<double>());
  if (value.is_string()) return parse(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<Money> Money::divide(Money dividend, Money divisor, int places) {
  if (divisor.isZero()) return std::nullopt;
  places = clampPlaces(places);
  // (a / b) at 10^-places is a·10^places / b in units; one rounding, then back to units.
  bool negative = dividend.isNegative() != divisor.isNegative();
  // The units of both operands cancel. For 2 / 3 at 2 places, 2×10^9 × 100 / 3×10^9 rounds to 67,
  // and 67 × 10^7 units is 0.67.
  U256 n = mulWide(magnitude(dividend.units_), kPow10[places]);
  auto q = divWideRoundHalfUp(n, magnitude(divisor.units_));
  if (!q || *q > Wide(kMax) / kPow10[kPlaces - places]) return Money(negative ? -kMax : kMax);
  return Money(withSign(*q * kPow10[kPlaces - places], negative));
}

Money Money::operator*(Money other) const {
  bool negative = isNegative() != other.isNegative();
  U256 p = mulWide(magnitude(units_), magnitude(other.units_));
  // Multiplying two counts of billionths gives 10^-18 steps; one division by 10^9 returns to
  // units.
  auto q = divWideRoundHalfUp(p, kPow10[kPlaces]);
  return Money(q ? withSign(*q, negative) : (negative ? -kMax : kMax));
}

Money Money::roundedTo(int places) const {
  Wide step = kPow10[kPlaces - clampPlaces(places)];
  Wide q = divRoundHalfUp(magnitude(units_), step);
  // Rounding up near the limit could pass it, so the result is held to the largest multiple of the
  // step that fits.
  if (q > Wide(kMax) / step) q = Wide(kMax) / step;
  return Money(withSign(q * step, isNegative()));
}

std::int64_t Money::toCents() const {
  Units cents = roundDiv(units_, kPow10[kPlaces - 2]);
  if (cents > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (cents < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(cents);
}

double Money::toDouble() const {
  std::string text = toString();
  double out = 0;
  // Parsing the exact decimal text gives the nearest double with a single rounding.
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

std::string Money::toString(int places) const {
  places = clampPlaces(places);
  Wide mag = divRoundHalfUp(magnitude(units_), kPow10[kPlaces - places]);
  std::string digits = digitsOf(mag);
  if (places > 0) {
    if (digits.size() <= static_cast<size_t>(places)) {
      // Pads so that one digit stands before the point: 4 at 2 places becomes "004", then "0.04".
      digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<size_t>(places), 1, '.');
  }
  // Tests the rounded magnitude, so -0.004 at 2 places prints "0.00" without a minus.
  if (isNegative() && mag != 0) digits.insert(0, 1, '-');
  return digits;
}

std::string Money::toString() const {
  std::string text = toString(kPlaces);
  size_t point = text.find('.');
  size_t last = text.find_last_not_of('0');
  // For a whole value the search stops at the point, which goes too; zeros before it stay, so 100
  // prints "100".
  if (last == point) --last;
  text.erase(last + 1);
  return text;
}

base::Json Money::toJson() const {
  if (units_ % kUnitsPerOne == 0) {
    Units whole = units_ / kUnitsPerOne;
    // Whole values beyond 64 bits are written as doubles instead.
    if (whole >= std::numeric_limits<std::int64_t>::min() &&
        whole <= std::numeric_limits<std::int64_t>::max()) {
      return base::Json(static_cast<std::int64_t>(whole));
    }
  }
  return base::Json(toDouble());
}

}  // namespace app
