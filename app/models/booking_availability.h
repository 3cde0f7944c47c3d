// Online booking: the organization's booking settings, its weekly open hours and closures, and the
// slots and booking outcomes the backend's booking procedures answer with. Readers throw
// base::JsonTypeError (or std::invalid_argument for a bad instant) on a column of the wrong type;
// the service decides which callers see that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct BookingServiceOption {
  std::string name;
  std::optional<std::int64_t> durationMinutes;
  std::optional<std::string> description;

  // A bare string is a name alone; an object gives name, duration and description; anything else
  // is named by its text form.
  static BookingServiceOption fromJson(const base::Json& value);
  base::Json toJson() const;
  // "45 min", "1 hr", "1.5 hr"; empty without a duration.
  std::string durationLabel() const;

  bool operator==(const BookingServiceOption&) const = default;
};

struct BookingTime {
  int hour = 0;
  int minute = 0;

  int minutesOfDay() const { return hour * 60 + minute; }
  // "08:00"
  std::string sql() const;
  // "8am", "8:30am", "12pm"
  std::string label() const;

  bool operator==(const BookingTime&) const = default;
};

// A stored time ("08:00", "08:00:00"); nullopt for anything without an hour and a minute.
std::optional<BookingTime> _parseTime(const base::Json& value);

// Optional replacements for copyWith; slug and services always carry over.
struct BookingSettingsChanges {
  std::optional<bool> autoConfirm;
  std::optional<std::int64_t> bufferMinutes;
  std::optional<std::string> capacityMode;
  std::optional<std::int64_t> concurrentJobs;
  std::optional<std::int64_t> defaultDurationMinutes;
  std::optional<bool> enabled;
  std::optional<std::int64_t> horizonDays;
  std::optional<std::int64_t> leadHours;
  std::optional<std::int64_t> maxPerDay;
  std::optional<std::int64_t> slotMinutes;
  std::optional<std::string> timezone;
};

struct BookingSettings {
  std::string timezone = "UTC";
  std::int64_t slotMinutes = 30;
  std::int64_t defaultDurationMinutes = 60;
  std::int64_t bufferMinutes = 0;
  std::int64_t leadHours = 12;
  std::int64_t horizonDays = 30;
  std::string capacityMode = "shop";
  std::int64_t concurrentJobs = 1;
  std::int64_t maxPerDay = 0;
  bool autoConfirm = false;
  bool enabled = false;
  std::optional<std::string> slug;
  std::vector<BookingServiceOption> services;

  // The columns loadSettings reads, in order.
  static constexpr const char* kColumns =
      "slug,portal_booking_enabled,booking_services,booking_timezone,booking_slot_minutes,"
      "booking_default_duration_minutes,booking_buffer_minutes,booking_lead_hours,"
      "booking_horizon_days,booking_capacity_mode,booking_concurrent_jobs,booking_max_per_day,"
      "booking_auto_confirm";

  static BookingSettings fromMap(const base::Json& row);
  // The twelve columns saveSettings writes; never the slug.
  base::Json toUpdate() const;
  BookingSettings copyWith(const BookingSettingsChanges& changes) const;
  bool perTechnician() const { return capacityMode == "technician"; }

  bool operator==(const BookingSettings&) const = default;
};

struct BookingAvailabilityRule {
  std::int64_t id = 0;
  int weekday = 1;  // 0 = Sunday ... 6 = Saturday
  BookingTime start{9, 0};
  BookingTime end{17, 0};
  std::optional<std::int64_t> technicianId;  // none: shop hours
  bool active = true;

  static BookingAvailabilityRule fromMap(const base::Json& row);
  std::string weekdayName() const;
  // "Monday 8am – 5pm"
  std::string describe() const;
};

// "Sunday" ... "Saturday"; out-of-range weekdays are clamped.
std::string bookingWeekdayName(int weekday);

struct BookingTimeOff {
  std::int64_t id = 0;
  base::DateTime startsAt = base::DateTime::fromMicrosecondsSinceEpoch(0);  // local
  base::DateTime endsAt = base::DateTime::fromMicrosecondsSinceEpoch(0);    // local, exclusive
  std::optional<std::string> reason;

  static BookingTimeOff fromMap(const base::Json& row);
};

struct BookingSlot {
  base::DateTime start = base::DateTime::fromMicrosecondsSinceEpoch(0);  // local
  base::DateTime end = base::DateTime::fromMicrosecondsSinceEpoch(0);    // local
  std::int64_t seats = 1;

  // A slot of the public and portal answers: "start", "end", "seats".
  static BookingSlot fromMap(const base::Json& item);
  // A row of the staff slot list: "slot_start", "slot_end", "seats_open".
  static BookingSlot fromSlotRow(const base::Json& row);
};

struct BookingAvailability {
  std::vector<BookingSlot> slots;
  std::vector<BookingServiceOption> services;
  std::optional<std::int64_t> durationMinutes;

  static BookingAvailability fromMap(const base::Json& answer);
  // Slots by the local midnight of their start's day; days in the order first met, slots in the
  // order given.
  std::vector<std::pair<base::DateTime, std::vector<BookingSlot>>> byDay() const;
};

struct BookingResult {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::int64_t> requestId;
  std::optional<std::int64_t> jobId;
  bool confirmed = false;
  std::optional<std::string> cancelToken;
  std::optional<base::DateTime> slotStart;  // local

  static BookingResult fromMap(const base::Json& answer);
  static BookingResult failure(std::string error);
  static constexpr const char* kUnavailable = "Booking unavailable.";
  static constexpr const char* kUnreachable = "Could not reach the booking service.";
};

// ISO-8601 text as a local instant: with an offset it is converted, without one it is local.
base::DateTime bookingInstant(const std::string& text);
// UTC ISO-8601 with milliseconds and "Z".
std::string bookingUtcIso(const base::DateTime& instant);
// An object answer, or the first item of an array answer when that is an object.
std::optional<base::Json> _asMap(const base::Json& answer);

}  // namespace app
