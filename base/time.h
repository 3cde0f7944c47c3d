// Points in time at microsecond resolution, in UTC or local time, with ISO-8601 text.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace base {

class DateTime {
 public:
  // Now, from the current clock (a FakeClock in tests).
  static DateTime now();
  static DateTime nowUtc();

  static DateTime fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc = false) {
    return DateTime(us, isUtc);
  }
  static DateTime fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc = false) {
    return DateTime(ms * 1000, isUtc);
  }
  // Calendar fields in local time; out-of-range fields carry over (month 13 is January next year).
  // Daylight-saving gaps and overlaps resolve as the C library does.
  static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                        int second = 0, int millisecond = 0, int microsecond = 0);
  static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0,
                      int second = 0, int millisecond = 0, int microsecond = 0);

  // ISO-8601: a date alone, or date and time joined by "T" or a space; an optional fraction;
  // "Z" or an offset. Without a zone the text is local time; with one the result is UTC.
  static std::optional<DateTime> tryParse(std::string_view text);
  // As tryParse, throwing std::invalid_argument on bad text.
  static DateTime parse(std::string_view text);

  std::int64_t microsecondsSinceEpoch() const { return us_; }
  std::int64_t millisecondsSinceEpoch() const;
  bool isUtc() const { return utc_; }
  DateTime toUtc() const { return DateTime(us_, true); }
  DateTime toLocal() const { return DateTime(us_, false); }

  int year() const { return fields().year; }
  int month() const { return fields().month; }
  int day() const { return fields().day; }
  int hour() const { return fields().hour; }
  int minute() const { return fields().minute; }
  int second() const { return fields().second; }
  int millisecond() const;
  int microsecond() const;
  int weekday() const { return fields().weekday; }  // 1 = Monday ... 7 = Sunday

  // The zone's abbreviation ("UTC", "CET", ...) and offset at this instant.
  std::string timeZoneName() const;
  Duration timeZoneOffset() const;

  // "2026-12-15T03:30:55.123" plus three more digits when there are microseconds, plus "Z" in UTC.
  std::string toIso8601String() const;

  DateTime add(Duration d) const { return DateTime(us_ + d.count(), utc_); }
  DateTime subtract(Duration d) const { return DateTime(us_ - d.count(), utc_); }
  Duration difference(const DateTime& other) const { return Duration(us_ - other.us_); }

  bool isBefore(const DateTime& o) const { return us_ < o.us_; }
  bool isAfter(const DateTime& o) const { return us_ > o.us_; }
  // Same instant (a UTC and a local value may be equal).
  bool operator==(const DateTime& o) const { return us_ == o.us_; }
  std::strong_ordering operator<=>(const DateTime& o) const { return us_ <=> o.us_; }

 private:
  DateTime(std::int64_t us, bool utc) : us_(us), utc_(utc) {}
  struct Fields {
    int year, month, day, hour, minute, second, weekday;
    long offsetSeconds;
    std::string zone;
  };
  Fields fields() const;

  std::int64_t us_ = 0;
  bool utc_ = false;
};

// Name of the local time zone now ("CET", "UTC", ...).
std::string localTimeZoneName();

}  // namespace base
