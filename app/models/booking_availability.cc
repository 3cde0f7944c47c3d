/*
 * Converts booking settings, open hours, closures, slots and booking outcomes from JSON into
 * structs, and formats times and durations for display. The readers share a few helpers:
 * wholeNumber for counts and ids, member for nested values, and bookingInstant for times, which
 * makes them local. Settings travel in a loop: fromMap reads a row, copyWith returns a changed
 * copy, and toUpdate produces the columns to store. bookingUtcIso turns an instant back into UTC
 * text.
 */
#include "app/models/booking_availability.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace app {
namespace {

using base::Json;
namespace json = base::json;

// A number column read as a whole number, truncated toward zero; none when absent or null.
std::optional<std::int64_t> wholeNumber(const Json& obj, std::string_view key) {
  // Something that is not an object counts as a row without columns.
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  // Integers are taken directly, because a detour through double would round values beyond 2^53.
  if (auto n = json::as<std::int64_t>(*it)) return n;
  if (it->is_number()) {
    const double d = std::trunc(it->get<double>());
    // Casting a double outside the int64 range is undefined, so the bound sits just below the
    // maximum of about 9.22e18. 45.9 gives 45 and -1.5 gives -1; infinities, NaN and larger values
    // fall through to the throw.
    if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
  }
  throw base::JsonTypeError("field \"" + std::string(key) + "\" is not a number");
}

// Null becomes empty text rather than the word "null", and strings lose their JSON quotes.
std::string textForm(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::optional<std::string> optionalText(const Json& obj, std::string_view key) {
  return json::optional<std::string>(obj, key);
}

// A value that is not an array means no services, but an entry inside an array can still throw,
// for example over a duration that is text.
std::vector<BookingServiceOption> servicesOf(const Json& value) {
  std::vector<BookingServiceOption> out;
  if (!value.is_array()) return out;
  for (const auto& item : value) out.push_back(BookingServiceOption::fromJson(item));
  return out;
}

// A missing key yields a shared static null, so callers can test the kind without checking for
// presence first. Otherwise the reference leads into obj, which must outlive it.
const Json& member(const Json& obj, std::string_view key) {
  static const Json kNull;
  if (!obj.is_object()) return kNull;
  auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

base::DateTime requiredInstant(const Json& obj, std::string_view key) {
  const Json& value = member(obj, key);
  // A missing or null column arrives here as null and throws as well; there is no default instant.
  if (!value.is_string())
    throw base::JsonTypeError("field \"" + std::string(key) + "\" is not an instant");
  return bookingInstant(value.get<std::string>());
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// Accepts an optional sign and digits only, so "08" gives 8 while " 8", "8.5" and a lone "-" give
// none.
std::optional<int> wholeText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') i = 1;
  if (i == text.size()) return std::nullopt;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Checking inside the loop keeps value small enough that the next multiplication by ten cannot
    // overflow, however long the text is.
    if (value > 1000000) return std::nullopt;
  }
  return static_cast<int>(text[0] == '-' ? -value : value);
}

}  // namespace

BookingServiceOption BookingServiceOption::fromJson(const Json& value) {
  BookingServiceOption option;
  if (value.is_string()) {
    option.name = value.get<std::string>();
  } else if (value.is_object()) {
    option.name = textForm(member(value, "name"));
    option.durationMinutes = wholeNumber(value, "duration_minutes");
    option.description = optionalText(value, "description");
  } else {
    // A number 45 becomes an option named "45", and null one with an empty name.
    option.name = textForm(value);
  }
  return option;
}

// Unset values leave their keys out, and an empty description is dropped, so it reads back as
// none. An option that came as a bare string is written as an object.
Json BookingServiceOption::toJson() const {
  Json out = {{"name", name}};
  if (durationMinutes) out["duration_minutes"] = *durationMinutes;
  if (description && !description->empty()) out["description"] = *description;
  return out;
}

std::string BookingServiceOption::durationLabel() const {
  if (!durationMinutes) return "";
  const std::int64_t minutes = *durationMinutes;
  if (minutes < 60) return std::to_string(minutes) + " min";
  if (minutes % 60 == 0) return std::to_string(minutes / 60) + " hr";
  char text[32];
  // Hours are rounded to one decimal: 90 minutes give "1.5 hr" and 100 give "1.7 hr".
  std::snprintf(text, sizeof text, "%.1f hr", static_cast<double>(minutes) / 60.0);
  return text;
}

std::string BookingTime::sql() const {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
  return text;
}

std::string BookingTime::label() const {
  const char* suffix = hour > 11 ? "pm" : "am";
  int twelve = hour % 12;
  // Hours 0 and 12 both leave remainder 0 and must read as 12: hour 0 is "12am", hour 12 is
  // "12pm", and 13:05 is "1:05pm".
  if (twelve == 0) twelve = 12;
  char text[24];
  if (minute == 0) {
    std::snprintf(text, sizeof text, "%d%s", twelve, suffix);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d%s", twelve, minute, suffix);
  }
  return text;
}

std::optional<BookingTime> _parseTime(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = textForm(value);
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto second = text.find(':', colon + 1);
  // Only the part between the first and second colon is the minute. In "08:30:15" the colons are
  // at 2 and 5, so two characters, "30", are taken and the seconds are ignored.
  const std::string_view rest =
      std::string_view(text).substr(colon + 1, second == std::string::npos
                                                   ? std::string::npos
                                                   : second - colon - 1);
  const auto hour = wholeText(std::string_view(text).substr(0, colon));
  const auto minute = wholeText(rest);
  if (!hour || !minute) return std::nullopt;
  return BookingTime{*hour, *minute};
}

BookingSettings BookingSettings::fromMap(const Json& row) {
  BookingSettings s;
  if (auto zone = optionalText(row, "booking_timezone")) {
    const std::string t = trimmed(*zone);
    // A blank zone leaves the member's "UTC" in place.
    if (!t.empty()) s.timezone = t;
  }
  // The fallbacks from here on repeat the struct's member initialisers, so a changed default must
  // be changed in both places.
  s.slotMinutes = wholeNumber(row, "booking_slot_minutes").value_or(30);
  s.defaultDurationMinutes = wholeNumber(row, "booking_default_duration_minutes").value_or(60);
  s.bufferMinutes = wholeNumber(row, "booking_buffer_minutes").value_or(0);
  s.leadHours = wholeNumber(row, "booking_lead_hours").value_or(12);
  s.horizonDays = wholeNumber(row, "booking_horizon_days").value_or(30);
  s.capacityMode = optionalText(row, "booking_capacity_mode").value_or("shop");
  s.concurrentJobs = wholeNumber(row, "booking_concurrent_jobs").value_or(1);
  s.maxPerDay = wholeNumber(row, "booking_max_per_day").value_or(0);
  s.autoConfirm = json::optional<bool>(row, "booking_auto_confirm").value_or(false);
  s.enabled = json::optional<bool>(row, "portal_booking_enabled").value_or(false);
  s.slug = optionalText(row, "slug");
  s.services = servicesOf(member(row, "booking_services"));
  return s;
}

Json BookingSettings::toUpdate() const {
  Json services = Json::array();
  // this-> is needed because the local array hides the member of the same name.
  for (const auto& option : this->services) services.push_back(option.toJson());
  return {{"booking_timezone", timezone},
          {"booking_slot_minutes", slotMinutes},
          {"booking_default_duration_minutes", defaultDurationMinutes},
          {"booking_buffer_minutes", bufferMinutes},
          {"booking_lead_hours", leadHours},
          {"booking_horizon_days", horizonDays},
          {"booking_capacity_mode", capacityMode},
          {"booking_concurrent_jobs", concurrentJobs},
          {"booking_max_per_day", maxPerDay},
          {"booking_auto_confirm", autoConfirm},
          {"portal_booking_enabled", enabled},
          {"booking_services", services}};
}

BookingSettings BookingSettings::copyWith(const BookingSettingsChanges& c) const {
  BookingSettings s = *this;
  // Presence decides, not the value, so false, 0 and an empty text are real replacements.
  if (c.autoConfirm) s.autoConfirm = *c.autoConfirm;
  if (c.bufferMinutes) s.bufferMinutes = *c.bufferMinutes;
  if (c.capacityMode) s.capacityMode = *c.capacityMode;
  if (c.concurrentJobs) s.concurrentJobs = *c.concurrentJobs;
  if (c.defaultDurationMinutes) s.defaultDurationMinutes = *c.defaultDurationMinutes;
  if (c.enabled) s.enabled = *c.enabled;
  if (c.horizonDays) s.horizonDays = *c.horizonDays;
  if (c.leadHours) s.leadHours = *c.leadHours;
  if (c.maxPerDay) s.maxPerDay = *c.maxPerDay;
  if (c.slotMinutes) s.slotMinutes = *c.slotMinutes;
  if (c.timezone) s.timezone = *c.timezone;
  return s;
}

std::string bookingWeekdayName(int weekday) {
  static const char* const kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
  // The clamp keeps the index inside the array: -1 gives "Sunday" and 9 gives "Saturday".
  return kNames[std::clamp(weekday, 0, 6)];
}

BookingAvailabilityRule BookingAvailabilityRule::fromMap(const Json& row) {
  BookingAvailabilityRule rule;
  rule.id = wholeNumber(row, "id").value_or(0);
  // This clamp only makes the narrowing to int lossless. It does not limit the value to a week;
  // bookingWeekdayName does that when the name is asked for.
  rule.weekday = static_cast<int>(std::clamp<std::int64_t>(
      wholeNumber(row, "weekday").value_or(1), -1000000, 1000000));
  // _parseTime gives none for missing and for unreadable times alike, so both fall back to opening
  // at 9:00, and below to closing at 17:00.
  rule.start = _parseTime(member(row, "starts_at")).value_or(BookingTime{9, 0});
  rule.end = _parseTime(member(row, "ends_at")).value_or(BookingTime{17, 0});
  rule.technicianId = wholeNumber(row, "technician_id");
  rule.active = json::optional<bool>(row, "active").value_or(true);
  return rule;
}

std::string BookingAvailabilityRule::weekdayName() const { return bookingWeekdayName(weekday); }

std::string BookingAvailabilityRule::describe() const {
  return weekdayName() + " " + start.label() + " \u2013 " + end.label();
}

BookingTimeOff BookingTimeOff::fromMap(const Json& row) {
  BookingTimeOff off;
  off.id = wholeNumber(row, "id").value_or(0);
  off.startsAt = requiredInstant(row, "starts_at");
  off.endsAt = requiredInstant(row, "ends_at");
  off.reason = optionalText(row, "reason");
  return off;
}

BookingSlot BookingSlot::fromMap(const Json& item) {
  return BookingSlot{requiredInstant(item, "start"), requiredInstant(item, "end"),
                     wholeNumber(item, "seats").value_or(1)};
}

BookingSlot BookingSlot::fromSlotRow(const Json& row) {
  return BookingSlot{requiredInstant(row, "slot_start"), requiredInstant(row, "slot_end"),
                     wholeNumber(row, "seats_open").value_or(1)};
}

BookingAvailability BookingAvailability::fromMap(const Json& answer) {
  BookingAvailability out;
  const Json& slots = member(answer, "slots");
  if (slots.is_array()) {
    // Entries that are not objects are skipped, but an object without a readable start or end
    // throws, and the whole answer is lost with it.
    for (const auto& item : slots)
      if (item.is_object()) out.slots.push_back(BookingSlot::fromMap(item));
  }
  out.services = servicesOf(member(answer, "services"));
  out.durationMinutes = wholeNumber(answer, "duration_minutes");
  return out;
}

std::vector<std::pair<base::DateTime, std::vector<BookingSlot>>> BookingAvailability::byDay()
    const {
  std::vector<std::pair<base::DateTime, std::vector<BookingSlot>>> days;
  for (const auto& slot : slots) {
    // The day is taken from local time, so a slot late in the UTC evening can belong to the next
    // local day.
    const base::DateTime local = slot.start.toLocal();
    const base::DateTime midnight = base::DateTime::local(local.year(), local.month(), local.day());
    // Searching all days found so far joins slots of one day even when others lie between them,
    // and keeps the days in the order first met.
    auto it = std::find_if(days.begin(), days.end(),
                           [&](const auto& day) { return day.first == midnight; });
    if (it == days.end()) {
      days.emplace_back(midnight, std::vector<BookingSlot>{});
      // emplace_back may move the storage and invalidate the iterator, so it is taken again.
      it = days.end() - 1;
    }
    it->second.push_back(slot);
  }
  return days;
}

BookingResult BookingResult::fromMap(const Json& answer) {
  BookingResult r;
  // Only a JSON true counts. A missing key, 1 or "true" reads as false without throwing.
  r.ok = member(answer, "ok") == Json(true);
  r.confirmed = member(answer, "confirmed") == Json(true);
  r.error = optionalText(answer, "error");
  r.requestId = wholeNumber(answer, "request_id");
  r.jobId = wholeNumber(answer, "job_id");
  r.cancelToken = optionalText(answer, "cancel_token");
  // The start may be absent, but text that is present must parse or the read fails.
  if (auto start = optionalText(answer, "slot_start")) r.slotStart = bookingInstant(*start);
  return r;
}

// ok and confirmed keep their initial false, so only the message is set.
BookingResult BookingResult::failure(std::string error) {
  BookingResult r;
  r.error = std::move(error);
  return r;
}

base::DateTime bookingInstant(const std::string& text) {
  return base::DateTime::parse(text).toLocal();
}

std::string bookingUtcIso(const base::DateTime& instant) {
  // Rebuilding from whole milliseconds drops the microseconds, and the true marks the result as
  // UTC.
  return base::DateTime::fromMillisecondsSinceEpoch(instant.millisecondsSinceEpoch(), true)
      .toIso8601String();
}

std::optional<Json> _asMap(const Json& answer) {
  if (answer.is_object()) return answer;
  // front() needs an element, so the empty test has to come first. Later items are ignored.
  if (answer.is_array() && !answer.empty() && answer.front().is_object()) return answer.front();
  return std::nullopt;
}

}  // namespace app
