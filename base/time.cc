/*
 * Converts between microseconds since the epoch, calendar fields and ISO-8601 text. A DateTime is
 * one instant plus a flag that decides whether its fields are read in UTC or in the local zone.
 * Building from fields goes through timegm, and local times are then shifted by the zone's offset;
 * reading goes the other way through fields(). Parsing checks the text first and hands the numbers
 * to the same builders. Division rounds down throughout, so instants before 1970 work like later
 * ones.
 */
#include "base/time.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace base {
namespace {

// Rounds towards minus infinity where C++ rounds towards zero: -1 / 1000 gives 0 with remainder
// -1, the signs differ, and the result becomes -1. The divisor must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// For a positive b the result lies in 0 to b - 1: floorMod(-1, 1000) is -1 + 1000 = 999.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Reading position for tryParse. A failed take or digits leaves i where it was, so optional parts
// can be tried without backing up, and peek gives a NUL at the end instead of reading past it.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  // Exactly n digits.
  std::optional<int> digits(int n) {
    if (i + n > s.size()) return std::nullopt;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + k];
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    i += n;
    return v;
  }
};

// The instant whose local wall clock reads `wall` (the wall clock's fields counted as if UTC).
// mktime would do, but glibc's re-reads the zone file's status on every call when TZ is unset,
// which made reading a page of dated rows cost a file-system lookup per date. This gives
// mktime's answers (tm_isdst = -1): in an overlap the earlier instant; in a gap the offset of the
// side that is not summer time, else the one before it.
std::time_t localInstantOf(std::time_t wall) {
  const auto at = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return local;
  };
  // A first guess that uses the offset in force at the wrong instant; near a change it may be off
  // by the size of that change, which the candidates below settle.
  const std::time_t guess = wall - at(wall).tm_gmtoff;
  // Offsets in force half a day either side: a change of offset near the wall clock lies
  // between them.
  const std::tm before = at(guess - 43200);
  const std::tm after = at(guess + 43200);
  const long offsets[] = {before.tm_gmtoff, at(guess).tm_gmtoff, after.tm_gmtoff};
  std::optional<std::time_t> best;
  for (const long offset : offsets) {
    const std::time_t candidate = wall - offset;
    // An offset counts only if it is really in force at the instant it leads to. Berlin's 02:30 on
    // 2026-10-25 fits both +2 h and +1 h, and the smaller candidate, 00:30 UTC, wins.
    if (at(candidate).tm_gmtoff == offset && (!best || candidate < *best)) best = candidate;
  }
  if (best) return *best;
  // Reached only in a gap, where no offset fits. New York's 02:30 on 2026-03-08 takes the earlier
  // offset of -5 h, giving 07:30 UTC, which reads as 03:30 EDT.
  const bool afterIsStandard = before.tm_isdst > 0 && after.tm_isdst == 0;
  return wall - (afterIsStandard ? after.tm_gmtoff : before.tm_gmtoff);
}

}  // namespace

DateTime DateTime::now() { return DateTime(Clock::current().utcMicros(), false); }
DateTime DateTime::nowUtc() { return DateTime(Clock::current().utcMicros(), true); }

std::int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(us_, 1000); }
int DateTime::millisecond() const { return static_cast<int>(floorMod(us_, 1'000'000) / 1000); }
int DateTime::microsecond() const { return static_cast<int>(floorMod(us_, 1000)); }

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second,
                         int millisecond, int microsecond) {
  std::tm tm{};
  // Normalise months ourselves so that huge month counts cannot overflow tm_mon arithmetic.
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  // Month 13 gives m0 = 12, so January of the next year; month 0 gives m0 = -1, so December of the
  // year before.
  tm.tm_year = static_cast<int>(year + floorDiv(m0, 12) - 1900);
  tm.tm_mon = static_cast<int>(floorMod(m0, 12));
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm carries out-of-range days, hours, minutes and seconds and yields the wall clock counted
  // as if UTC, which is the form localInstantOf expects.
  const std::time_t secs = localInstantOf(timegm(&tm));
  // Added after the zone is settled, so these parts count as elapsed time and may be negative or
  // above 999.
  std::int64_t us = static_cast<std::int64_t>(secs) * 1'000'000 +
                    static_cast<std::int64_t>(millisecond) * 1000 + microsecond;
  return DateTime(us, false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, int microsecond) {
  std::tm tm{};
  std::int64_t m0 = static_cast<std::int64_t>(month) - 1;
  tm.tm_year = static_cast<int>(year + floorDiv(m0, 12) - 1900);
  tm.tm_mon = static_cast<int>(floorMod(m0, 12));
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  std::time_t secs = timegm(&tm);
  std::int64_t us = static_cast<std::int64_t>(secs) * 1'000'000 +
                    static_cast<std::int64_t>(millisecond) * 1000 + microsecond;
  return DateTime(us, true);
}

DateTime::Fields DateTime::fields() const {
  // Rounding down puts -1 microsecond in second -1, 23:59:59 on 31 December 1969, and leaves
  // 999999 microseconds for millisecond() and microsecond() to split.
  std::time_t secs = static_cast<std::time_t>(floorDiv(us_, 1'000'000));
  std::tm tm{};
  if (utc_) {
    gmtime_r(&secs, &tm);
  } else {
    localtime_r(&secs, &tm);
  }
  Fields f;
  f.year = tm.tm_year + 1900;
  f.month = tm.tm_mon + 1;
  f.day = tm.tm_mday;
  f.hour = tm.tm_hour;
  f.minute = tm.tm_min;
  f.second = tm.tm_sec;
  // The C library counts Sunday as 0; here the week ends with it.
  f.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
  f.offsetSeconds = utc_ ? 0 : tm.tm_gmtoff;
  f.zone = utc_ ? "UTC" : (tm.tm_zone ? tm.tm_zone : "");
  return f;
}

std::string DateTime::timeZoneName() const { return fields().zone; }
Duration DateTime::timeZoneOffset() const {
  return std::chrono::seconds(fields().offsetSeconds);
}

std::string DateTime::toIso8601String() const {
  Fields f = fields();
  char buf[64];
  int y = f.year;
  if (y >= 0 && y <= 9999) {
    std::snprintf(buf, sizeof buf, "%04d", y);
  } else {
    // Years outside four digits get a sign and six digits, such as +012345, the form tryParse
    // expects after a sign.
    std::snprintf(buf, sizeof buf, "%c%06d", y < 0 ? '-' : '+', y < 0 ? -y : y);
  }
  std::string out = buf;
  std::snprintf(buf, sizeof buf, "-%02d-%02dT%02d:%02d:%02d.%03d", f.month, f.day, f.hour, f.minute,
                f.second, millisecond());
  out += buf;
  if (int us = microsecond(); us != 0) {
    std::snprintf(buf, sizeof buf, "%03d", us);
    out += buf;
  }
  // Local values carry no suffix, so tryParse reads them back as local time.
  if (utc_) out += 'Z';
  return out;
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
  Cursor c{text};
  while (!c.done() && std::isspace(static_cast<unsigned char>(c.peek()))) ++c.i;
  // Shortens only the view. For all-blank text i ends up beyond the new size, which is why done()
  // compares with >=.
  while (!c.s.empty() && std::isspace(static_cast<unsigned char>(c.s.back())))
    c.s.remove_suffix(1);

  int sign = 1;
  std::optional<int> year;
  if (c.peek() == '+' || c.peek() == '-') {
    sign = c.peek() == '-' ? -1 : 1;
    ++c.i;
    year = c.digits(6);
  } else {
    year = c.digits(4);
  }
  if (!year) return std::nullopt;
  // The first dash decides the form: with it a second dash is required, without it the date must
  // be compact, as in 20261215.
  bool extended = c.take('-');
  auto month = c.digits(2);
  if (!month) return std::nullopt;
  if (extended && !c.take('-')) return std::nullopt;
  auto day = c.digits(2);
  if (!day) return std::nullopt;

  int hour = 0, minute = 0, second = 0;
  std::int64_t fractionUs = 0;
  bool hasZone = false;
  long offsetMinutes = 0;
  if (!c.done()) {
    if (!(c.take('T') || c.take('t') || c.take(' '))) return std::nullopt;
    auto h = c.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    bool colon = c.take(':');
    if (auto mi = c.digits(2)) {
      minute = *mi;
      // In the colon form a missing second colon ends the time at the minutes; in the compact form
      // two more digits are simply tried as seconds.
      if (colon ? c.take(':') : true) {
        if (auto se = c.digits(2)) {
          second = *se;
          if (c.take('.') || c.take(',')) {
            // The first digit is worth 100000 microseconds, so .5 gives 500000. The seventh digit
            // only rounds and later ones are skipped: .1234567 gives 123457. Rounding .9999995 up
            // to a full second is harmless, as the fraction is added to the instant.
            std::int64_t scale = 100'000;
            int count = 0;
            bool roundUp = false;
            while (std::isdigit(static_cast<unsigned char>(c.peek()))) {
              int d = c.peek() - '0';
              if (count < 6) {
                fractionUs += d * scale;
                scale /= 10;
              } else if (count == 6) {
                roundUp = d >= 5;
              }
              ++count;
              ++c.i;
            }
            if (count == 0) return std::nullopt;
            if (roundUp) ++fractionUs;
          }
        } else if (colon) {
          return std::nullopt;
        }
      }
    } else if (colon) {
      return std::nullopt;
    }
    if (c.take('Z') || c.take('z')) {
      hasZone = true;
    } else if (c.peek() == '+' || c.peek() == '-') {
      int zsign = c.peek() == '-' ? -1 : 1;
      ++c.i;
      auto zh = c.digits(2);
      if (!zh) return std::nullopt;
      int zm = 0;
      bool zcolon = c.take(':');
      if (auto m = c.digits(2)) {
        zm = *m;
      } else if (zcolon) {
        return std::nullopt;
      }
      if (*zh > 23 || zm > 59) return std::nullopt;
      hasZone = true;
      offsetMinutes = zsign * (*zh * 60 + zm);
    }
    // Text left over after the zone makes the whole input invalid.
    if (!c.done()) return std::nullopt;
  }
  // Only plain ranges are checked here; the builders carry the rest, so 30 February 2026 becomes 2
  // March and hour 24 falls on the next day.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || hour > 24 || minute > 59 ||
      second > 59)
    return std::nullopt;

  int y = sign * *year;
  if (hasZone) {
    DateTime base = utc(y, *month, *day, hour, minute, second);
    // The offset is subtracted to reach UTC: 08:30 at -0530 has offsetMinutes -330 and becomes
    // 14:00.
    return DateTime(base.us_ + fractionUs - static_cast<std::int64_t>(offsetMinutes) * 60'000'000,
                    true);
  }
  DateTime base = local(y, *month, *day, hour, minute, second);
  return DateTime(base.us_ + fractionUs, false);
}

DateTime DateTime::parse(std::string_view text) {
  auto v = tryParse(text);
  if (!v) throw std::invalid_argument("Invalid date format: " + std::string(text));
  return *v;
}

std::string localTimeZoneName() { return DateTime::now().timeZoneName(); }

}  // namespace base
