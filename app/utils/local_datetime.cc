/*
 * Turns stored numbers and texts into date-times and steps local dates by calendar day. Stored
 * epochs are told apart by size alone, while job-session texts are first tried as a whole number
 * and then as an ISO date-time. Day steps work on local calendar fields instead of adding hours.
 */
#include "app/utils/local_datetime.h"

#include <cctype>
#include <charconv>

#include "app/utils/unicode_text.h"

namespace app {
namespace {

// As milliseconds 10^14 falls in the year 5138, as microseconds in March 1973; microsecond values
// nearer the epoch than that are read as milliseconds.
constexpr std::int64_t kMillisThreshold = 100'000'000'000'000;
// The widest instant a date-time can hold, in milliseconds either side of the epoch.
constexpr std::int64_t kMaxEpochMillis = 8'640'000'000'000'000;

std::optional<std::int64_t> wholeInteger(std::string_view s) {
  std::string t = trimText(s);
  std::string_view v = t;
  // from_chars takes a minus sign but no plus.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

bool endsWithZoneOffset(const std::string& s) {
  auto digits = [&](std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i)
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
  };
  auto sign = [&](std::size_t i) { return s[i] == '+' || s[i] == '-'; };
  std::size_t n = s.size();
  if (n >= 5 && sign(n - 5) && digits(n - 4, 4)) return true;
  // The colon test keeps a bare date such as "2024-05-01" from matching, since its tail "-05-01"
  // also starts with a sign and two digits.
  return n >= 6 && sign(n - 6) && digits(n - 5, 2) && s[n - 3] == ':' && digits(n - 2, 2);
}

}  // namespace

bool isLikelyMillisecondsEpoch(std::int64_t value) {
  return value > -kMillisThreshold && value < kMillisThreshold;
}

base::DateTime dateTimeFromSqliteEpoch(std::int64_t value) {
  if (isLikelyMillisecondsEpoch(value)) return base::DateTime::fromMillisecondsSinceEpoch(value);
  return base::DateTime::fromMicrosecondsSinceEpoch(value);
}

base::DateTime localMidnight(const base::DateTime& t, int addDays) {
  const base::DateTime local = t.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day() + addDays);
}

base::DateTime sameTimeDaysAway(const base::DateTime& t, int days) {
  const base::DateTime local = t.toLocal();
  // The day may fall outside the month: 31 December plus 1 comes out as 1 January.
  return base::DateTime::local(local.year(), local.month(), local.day() + days, local.hour(),
                               local.minute(), local.second(), local.millisecond(),
                               local.microsecond());
}

std::optional<base::DateTime> parseJobSessionTimestamp(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  if (auto n = wholeInteger(*text)) {
    std::optional<std::int64_t> millis;
    // Above 10^12 counts as milliseconds, above 10^9 as seconds: 1714550400 becomes 1714550400000.
    // Smaller numbers go on to the date parser.
    if (*n > 1'000'000'000'000) {
      millis = *n;
    } else if (*n > 1'000'000'000) {
      millis = *n * 1000;
    }
    if (millis) {
      if (*millis > kMaxEpochMillis) return std::nullopt;
      return base::DateTime::fromMillisecondsSinceEpoch(*millis);
    }
  }
  std::string t = trimText(*text);
  if (t.find('T') == std::string::npos) {
    if (auto sp = t.find(' '); sp != std::string::npos) t[sp] = 'T';
  }
  // A text without a zone is taken as UTC, then converted to local time on return.
  if (t.empty() || (t.back() != 'Z' && !endsWithZoneOffset(t))) t += 'Z';
  auto parsed = base::DateTime::tryParse(t);
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

}  // namespace app
