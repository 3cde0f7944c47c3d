// The fleet rows' derived values: how a vehicle is named and described, when its meter reading is
// due, when a maintenance schedule is due and how that reads, checklists and expense labels.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "app/utils/text_format.h"
#include "base/json.h"

namespace app {
namespace {
namespace fleet {

std::string capitals(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The moment is moved to local time before it is split, so the day is the user's calendar day and
// not the UTC one. The order year, month, day lets tuples compare as dates: (2026, 1, 31) is less
// than (2026, 2, 1).
std::tuple<int, int, int> calendarDate(const base::DateTime& moment) {
  const auto local = moment.toLocal();
  return {local.year(), local.month(), local.day()};
}

std::string isoDate(const base::DateTime& moment) {
  const auto [y, m, d] = calendarDate(moment);
  char out[16];
  // A four-digit year makes 10 characters plus the terminator, which fits the 16 bytes; snprintf
  // cuts off anything longer.
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, m, d);
  return out;
}

// The texts of a JSON list: every item but null, as text, trimmed, kept when not empty.
std::vector<std::string> textItems(const base::Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    if (item.is_null()) continue;
    // get() yields a string without its quotes, whereas dump() would keep them. Other kinds have
    // only their JSON form, so the number 3 becomes "3".
    std::string text = trimmedText(item.is_string() ? item.get<std::string>() : item.dump());
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace fleet
}  // namespace

std::optional<double> FleetVehiclesRow::engineHours() const {
  const auto v = column("engine_hours");
  // Only a JSON number counts; hours stored as text give nullopt and are not parsed.
  if (!v || !v->isNumber()) return std::nullopt;
  const double hours = v->number();
  if (!std::isfinite(hours)) return std::nullopt;
  return hours;
}

bool FleetVehiclesRow::isArchived() const {
  return deletedAt().has_value();
}

bool FleetVehiclesRow::isTrailer() const {
  return assetKind() == "trailer";
}

std::string FleetVehiclesRow::displayLabel() const {
  std::vector<std::string> words;
  if (auto y = year()) words.push_back(std::to_string(*y));
  words.push_back(trimmedText(make()));
  words.push_back(trimmedText(model()));
  const std::string description = joinNonEmpty(words, " ");
  // The separator is added only when there is a description, so a bare unit reads "Unit 12" and a
  // described one "Unit 12 · 2019 Ford".
  auto withDescription = [&](const std::string& label) {
    return description.empty() ? label : label + " · " + description;
  };
  // The unit number outranks the nickname, and the nickname is then not shown at all. Plate, VIN
  // and id are reached only when unit, nickname and description are all empty.
  if (auto unit = trimmedText(unitNumber()); !unit.empty()) return withDescription("Unit " + unit);
  if (auto nick = trimmedText(nickname()); !nick.empty()) return withDescription(nick);
  if (!description.empty()) return description;
  if (auto plate = trimmedText(licensePlate()); !plate.empty()) return fleet::capitals(plate);
  if (auto v = trimmedText(vin()); !v.empty()) return "VIN " + v;
  return "Fleet #" + std::to_string(id());
}

std::string FleetVehiclesRow::subtitle() const {
  std::vector<std::string> parts;
  // The usual status is left out so that only exceptions stand out; underscores become blanks, so
  // "in_shop" would show as "in shop".
  if (const std::string s = status(); s != "active") {
    std::string shown = s;
    for (auto& c : shown)
      if (c == '_') c = ' ';
    parts.push_back(shown);
  }
  if (isTrailer()) parts.push_back("Trailer");
  if (auto w = gvwrLbs()) parts.push_back("GVWR " + std::to_string(*w) + " lbs");
  // A towing limit is shown only for vehicles that tow; on a trailer the value is ignored even
  // when the column is filled.
  if (auto tow = maxTrailerLbs(); tow && !isTrailer())
    parts.push_back("Tow " + std::to_string(*tow) + " lbs");
  if (auto plate = trimmedText(licensePlate()); !plate.empty())
    parts.push_back(fleet::capitals(plate));
  if (auto v = trimmedText(vin()); !v.empty()) parts.push_back("VIN " + v);
  if (auto miles = mileage()) parts.push_back(std::to_string(*miles) + " mi");
  if (auto hours = engineHours()) {
    char text[64];
    // One decimal is kept, rounded: 1234.56 reads "1234.6 hrs".
    std::snprintf(text, sizeof text, "%.1f hrs", *hours);
    parts.push_back(text);
  }
  if (meterReminderEnabled()) parts.push_back("meter reminder on");
  return joinNonEmpty(parts, " · ");
}

bool FleetVehiclesRow::meterReminderDue() const {
  if (!meterReminderEnabled()) return false;
  // The wait is counted from the last reading, else from the last prompt, else from the row's
  // creation. A prompt therefore does not restart the wait once a reading exists.
  auto reference = lastMeterRecordedAt();
  if (!reference) reference = lastMeterPromptAt();
  if (!reference) reference = createdAt();
  // With no date to count from, the reminder is due at once.
  if (!reference) return true;
  const auto elapsed = base::DateTime::nowUtc().difference(*reference);
  // A reference in the future, for example from a clock that runs ahead, is not due.
  if (elapsed.count() < 0) return false;
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(elapsed).count();
  // Both divisions drop the remainder: 5 days and 23 hours are 143 hours and count as 5 days,
  // which is not yet due under the 6-day limit.
  const auto days = hours / 24;
  const std::string cadence = meterReminderCadence().value_or("");
  if (cadence == "daily") return hours >= 20;
  if (cadence == "monthly") return days >= 28;
  // Null and unknown cadences land here as well, so they share the 6-day limit.
  return days >= 6;
}

std::vector<std::string> FleetMaintenanceTemplatesRow::checklist() const {
  const auto v = column("checklist_json");
  if (!v) return {};
  // The column may hold a list or a text with JSON inside. Text that doesn't parse, and parsed
  // values that are not lists, both end as an empty checklist.
  if (v->isString()) {
    const auto parsed = base::json::tryParse(std::string(v->string()));
    return parsed ? fleet::textItems(*parsed) : std::vector<std::string>{};
  }
  return fleet::textItems(v->toJson());
}

std::string FleetMaintenanceTemplatesRow::subtitle() const {
  // Miles and days make one phrase, as in "every 5000 mi · or 180 days", followed by the make and
  // model as a single part.
  std::vector<std::string> parts;
  if (auto miles = defaultIntervalMiles())
    parts.push_back("every " + std::to_string(*miles) + " mi");
  if (auto days = defaultIntervalDays()) parts.push_back("or " + std::to_string(*days) + " days");
  std::vector<std::string> applies;
  if (auto make = appliesMake()) applies.push_back(*make);
  if (auto model = appliesModel()) applies.push_back(*model);
  if (!applies.empty()) {
    std::string both = applies[0];
    if (applies.size() > 1) both += " " + applies[1];
    parts.push_back(both);
  }
  return joinNonEmpty(parts, " · ");
}

std::vector<std::string> FleetMaintenanceSchedulesRow::checklist() const {
  const auto v = column("checklist_json");
  // Unlike the template's checklist, a list stored as text is not parsed here and gives an empty
  // result.
  if (!v || !v->isArray()) return {};
  return fleet::textItems(v->toJson());
}

bool FleetMaintenanceSchedulesRow::isDue(std::optional<std::int64_t> currentMileage) const {
  // Whole local days are compared, so a schedule due at 17:00 today is already due in the morning.
  // Either the date or the odometer is enough.
  if (auto due = nextDueAt();
      due && fleet::calendarDate(*due) <= fleet::calendarDate(base::DateTime::now()))
    return true;
  const auto dueOdometer = nextDueOdometer();
  // Without a current mileage the odometer can't make the schedule due. Reaching the exact figure
  // counts: 50000 against 50000 is due.
  return dueOdometer && currentMileage && *currentMileage >= *dueOdometer;
}

std::string FleetMaintenanceSchedulesRow::dueLabel(
    std::optional<std::int64_t> currentMileage) const {
  std::vector<std::string> parts;
  if (auto dueOdometer = nextDueOdometer()) {
    if (!currentMileage) {
      parts.push_back("due at " + std::to_string(*dueOdometer) + " mi");
    } else if (const auto remainder = *dueOdometer - *currentMileage; remainder > 0) {
      parts.push_back("due in " + std::to_string(remainder) + " mi");
    } else {
      parts.push_back("due at " + std::to_string(*dueOdometer) + " mi (overdue)");
    }
  }
  if (auto due = nextDueAt()) parts.push_back("or by " + fleet::isoDate(*due));
  if (parts.empty()) return "No due date set";
  return joinNonEmpty(parts, " ");
}

bool FleetExpensesRow::isPersonalReimbursement() const {
  return paymentMethod() == "personal_reimbursement";
}

std::string FleetExpensesRow::typeLabel() const {
  const std::string type = expenseType();
  if (type == "fuel") return "Fuel";
  if (type == "service") return "Service";
  if (type == "maintenance") return "Maintenance";
  if (type == "toll") return "Toll";
  if (type == "parking") return "Parking";
  return "Other";
}

}  // namespace app
