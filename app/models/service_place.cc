/*
 * Converts a job's service location between database columns, an editable value and display text.
 * hasWhere() is the gate in both directions: a row without a usable place reads as none, and a
 * place without one is written as nulls. The line methods build on each other, from street, city
 * and pin up to whereLine() and summary(). Texts are trimmed when read from a row, and again when
 * shown or written, because places built elsewhere may hold raw input.
 */
#include "app/models/service_place.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

#include "app/backend/sqlite/sqlite_row.h"
#include "app/utils/text_format.h"

namespace app {
namespace {

// Folds blank text into "none", so later code has one form of absence to handle.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& s) {
  auto t = trimmedText(s);
  if (t.empty()) return std::nullopt;
  return t;
}

// Numbers and text follow different rules: any number but 0 is true, while text must be "1" or
// "true" in any case, so the number 2 is true and the text "2" is not. Null is false.
bool readFlag(const sqlite::Value& v) {
  if (v.isInteger()) return v.asInteger() != 0;
  if (v.isReal()) return v.asReal() != 0;
  if (!v.isText()) return false;
  std::string t = trimmedText(v.asText());
  std::transform(t.begin(), t.end(), t.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t == "1" || t == "true";
}

std::optional<std::int64_t> readInteger(const sqlite::Value& v) {
  if (v.isNull()) return std::nullopt;
  if (v.isInteger()) return v.asInteger();
  if (v.isReal()) {
    const double d = v.asReal();
    // Converting a double outside the 64-bit range is undefined; the limit sits just under 2^63,
    // about 9.223e18. Within it the fraction is dropped, so 7.9 gives 7.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return parseInteger(*textFormOf(v));
}

base::Json orNull(const std::optional<std::string>& s) {
  auto t = trimmedOrNone(s);
  return t ? base::Json(*t) : base::Json();
}

base::Json orNull(const std::optional<double>& d) {
  return d ? base::Json(*d) : base::Json();
}

}  // namespace

std::optional<ServicePlace> ServicePlace::fromJobRow(const sqlite::Row& row) {
  const SqliteRow r(row);
  auto text = [&](const char* column) { return trimmedOrNone(textFormOf(row[column])); };
  ServicePlace place;
  place.name = trimmedText(textFormOf(row["service_location_name"]));
  place.street = text("service_street");
  place.unit = text("service_unit");
  place.city = text("service_city");
  place.state = text("service_state");
  place.zip = text("service_zip");
  place.note = text("service_location_note");
  place.temporary = readFlag(row["service_location_temporary"]);
  // A temporary place belongs to the job alone, so a saved location's id left in the row is
  // ignored. This depends on the flag being read first.
  if (!place.temporary) place.clientLocationId = readInteger(row["client_location_id"]);
  place.latitude = r.readDouble("service_latitude");
  place.longitude = r.readDouble("service_longitude");
  // The name does not count, so a row with only a name gives no place.
  if (!place.hasWhere()) return std::nullopt;
  return place;
}

ServicePlace ServicePlace::customer(std::optional<std::string> street,
                                    std::optional<std::string> unit,
                                    std::optional<std::string> city,
                                    std::optional<std::string> state,
                                    std::optional<std::string> zip) {
  return ServicePlace{.name = "Customer address",
                      .street = std::move(street),
                      .unit = std::move(unit),
                      .city = std::move(city),
                      .state = std::move(state),
                      .zip = std::move(zip)};
}

// The same columns as for the cloud, except that the flag is stored as 1 or 0 instead of a JSON
// boolean.
base::Json ServicePlace::toJobColumns() const {
  base::Json columns = toCloudColumns();
  columns["service_location_temporary"] = hasWhere() && temporary ? 1 : 0;
  return columns;
}

base::Json ServicePlace::toCloudColumns() const {
  const bool where = hasWhere();
  // The keys are present even without a place, with null values, so that writing them clears an
  // earlier place instead of leaving parts of it behind.
  auto col = [&](base::Json v) { return where ? std::move(v) : base::Json(); };
  return base::Json{
      {"client_location_id",
       col(clientLocationId && !temporary ? base::Json(*clientLocationId) : base::Json())},
      {"service_location_name", col(orNull(std::optional<std::string>(name)))},
      {"service_street", col(orNull(street))},
      {"service_unit", col(orNull(unit))},
      {"service_city", col(orNull(city))},
      {"service_state", col(orNull(state))},
      {"service_zip", col(orNull(zip))},
      {"service_location_note", col(orNull(note))},
      {"service_latitude", col(orNull(latitude))},
      {"service_longitude", col(orNull(longitude))},
      {"service_location_temporary", where && temporary},
  };
}

bool ServicePlace::hasWhere() const {
  // A pin needs both coordinates; a latitude alone is no place.
  if (latitude && longitude) return true;
  for (const auto* part : {&street, &unit, &city, &state, &zip, &note}) {
    if (!trimmedText(*part).empty()) return true;
  }
  return false;
}

std::string ServicePlace::streetLine() const {
  return joinNonEmpty({trimmedText(street), trimmedText(unit)}, " ");
}

std::string ServicePlace::cityLine() const {
  return joinNonEmpty(
      {joinNonEmpty({trimmedText(city), trimmedText(state)}, ", "), trimmedText(zip)}, " ");
}

std::string ServicePlace::pinLine() const {
  if (!latitude || !longitude) return "";
  // to_chars, not printf: the decimal point must not follow the user's locale.
  auto fixed5 = [](double d) {
    // Large enough for any double: 309 digits before the point, a sign, the point and five
    // decimals make 316 characters. If the conversion failed, the text would be empty.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 5);
    return std::string(buf, ec == std::errc() ? end : buf);
  };
  return fixed5(*latitude) + ", " + fixed5(*longitude);
}

std::string ServicePlace::whereLine() const {
  return joinNonEmpty({streetLine(), cityLine(), pinLine(), trimmedText(note)}, " · ");
}

std::string ServicePlace::summary() const {
  return joinNonEmpty({trimmedText(name), whereLine()}, " · ");
}

ServicePlace ServicePlace::asTemporary() const {
  ServicePlace copy = *this;
  // A blank name turns into "Roadside" here, so the copy has a name to show.
  copy.name = resolvedName(name, true);
  copy.clientLocationId.reset();
  copy.temporary = true;
  return copy;
}

std::string ServicePlace::resolvedName(const std::string& name, bool jobOnly) {
  std::string trimmed = trimmedText(name);
  if (trimmed.empty() && jobOnly) return "Roadside";
  return trimmed;
}

// Returns the message to show, or nothing when the input will do. The name is checked first, but
// for a job-only place that check cannot fail, as resolvedName() fills in a blank one.
std::optional<std::string> ServicePlace::validate(bool jobOnly, std::optional<double> latitude,
                                                  std::optional<double> longitude,
                                                  const std::string& name, const std::string& note,
                                                  const std::string& street) {
  if (resolvedName(name, jobOnly).empty())
    return std::string("Name this place, for example Main home or Cabin.");
  if (!trimmedText(street).empty() || !trimmedText(note).empty() || (latitude && longitude))
    return std::nullopt;
  return std::string("Add a street, a note, or a pin the customer sent.");
}

// The first primary place wins, then the customer's address, then the first saved place. With
// places 4 and 9, of which 9 is primary, the key is "saved:9"; with no primary it is "customer" if
// there is an address, else "saved:4".
std::optional<std::string> defaultServiceLocationKey(bool customerHasAddress,
                                                     const std::vector<SavedPlaceMark>& places) {
  for (const auto& [id, isPrimary] : places)
    if (isPrimary) return "saved:" + std::to_string(id);
  if (customerHasAddress) return std::string("customer");
  // Must come before front(), which is undefined on an empty list.
  if (places.empty()) return std::nullopt;
  return "saved:" + std::to_string(places.front().first);
}

}  // namespace app
