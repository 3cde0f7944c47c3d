/*
 * Turns one loosely typed database row into a RoadsideCall and derives from its fields the texts a
 * dispatcher reads. Number and date columns are read leniently, so a value that does not parse
 * becomes absent, while text and yes/no columns raise when they hold another type. The label and
 * list methods are const and compute afresh from the fields, so nothing needs refreshing when a
 * field changes. A position counts as present only when latitude and longitude are both set.
 */
#include "app/services/roadside/roadside_call.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>
#include <system_error>

#include "app/utils/text_format.h"

namespace app {
namespace {

constexpr const char* kDot = " \u00b7 ";

// A missing column and a null one give the same nullptr. The pointer looks into row, so it is good
// only while row lives unchanged.
const base::Json* valueOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

// A string is taken without its quotes, because dump() would keep them and a number parse of "42"
// would then stop at its first character.
std::string textOfValue(const base::Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::int64_t> integerOf(const base::Json& row, const char* key) {
  const auto* value = valueOf(row, key);
  return value ? roadsideIntegerOf(*value) : std::nullopt;
}

std::optional<double> realOf(const base::Json& row, const char* key) {
  const auto* value = valueOf(row, key);
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  const std::string text = textOfValue(*value);
  double out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // from_chars stops at the first character it cannot use, so the end check refuses 33.5N; it also
  // reads inf and nan, which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out))
    return std::nullopt;
  return out;
}

std::optional<std::string> textOf(const base::Json& row, const char* key) {
  return base::json::optional<std::string>(row, key);
}

std::optional<bool> boolOf(const base::Json& row, const char* key) {
  return base::json::optional<bool>(row, key);
}

std::optional<base::DateTime> dateOf(const base::Json& row, const char* key) {
  const auto* value = valueOf(row, key);
  if (!value || !value->is_string()) return std::nullopt;
  return base::DateTime::tryParse(value->get<std::string>());
}

std::string fiveDecimals(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", value);
  return buf;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, so
// 33.448123456 stays whole and 45.5 gains no zeros.
std::string shortest(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

std::optional<std::int64_t> roadsideIntegerOf(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // A fraction lands here too: 7.5 becomes text, the parse stops at the point, and the result is
  // nothing rather than 7.
  const std::string text = textOfValue(value);
  std::int64_t out = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::vector<std::string> roadsideUrlList(const base::Json& object, const char* key) {
  std::vector<std::string> urls;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return urls;
  for (const auto& element : *it) {
    // A null element must not reach textOfValue, which would give the word null and let it pass as
    // an address.
    std::string text = element.is_null() ? std::string() : textOfValue(element);
    if (!text.empty()) urls.push_back(std::move(text));
  }
  return urls;
}

RoadsideCall RoadsideCall::fromRow(const base::Json& row) {
  RoadsideCall call;
  call.id = integerOf(row, "id").value_or(0);
  call.organizationId = textOf(row, "organization_id").value_or("");
  call.serviceType = roadsideServiceTypeFromWire(textOf(row, "service_type").value_or(""));
  call.status = roadsideStatusFromWire(textOf(row, "status").value_or(""));
  call.jobId = integerOf(row, "job_id");
  call.clientId = integerOf(row, "client_id");
  call.latitude = realOf(row, "latitude");
  call.longitude = realOf(row, "longitude");
  call.locationAccuracyM = realOf(row, "location_accuracy_m");
  // The wire reader may itself give nothing for a word it does not know, so a filled column can
  // still leave locationSource unset.
  if (const auto source = textOf(row, "location_source"))
    call.locationSource = roadsideLocationSourceFromWire(*source);
  call.locationCapturedAt = dateOf(row, "location_captured_at");
  call.locationNote = textOf(row, "location_note");
  call.vehicleYear = integerOf(row, "vehicle_year");
  call.vehicleMake = textOf(row, "vehicle_make");
  call.vehicleModel = textOf(row, "vehicle_model");
  call.vehicleColor = textOf(row, "vehicle_color");
  call.vehiclePlate = textOf(row, "vehicle_plate");
  call.isSafeLocation = boolOf(row, "is_safe_location");
  // Missing is folded into false for this column. The other yes/no fields stay unset, which
  // readinessGaps needs to tell a question not yet asked from a no.
  call.onHighway = boolOf(row, "on_highway").value_or(false);
  call.occupantsStaying = boolOf(row, "occupants_staying");
  call.occupantCount = integerOf(row, "occupant_count");
  call.hazardNotes = textOf(row, "hazard_notes");
  call.spareAvailable = boolOf(row, "spare_available");
  call.wheelLockKeyAvailable = boolOf(row, "wheel_lock_key_available");
  if (const auto tire = textOf(row, "tire_position")) call.tirePosition = tirePositionFromWire(*tire);
  call.contactName = textOf(row, "contact_name");
  call.contactPhone = textOf(row, "contact_phone");
  call.customerNotes = textOf(row, "customer_notes");
  call.promisedEtaAt = dateOf(row, "promised_eta_at");
  call.dispatchedAt = dateOf(row, "dispatched_at");
  call.arrivedAt = dateOf(row, "arrived_at");
  call.completedAt = dateOf(row, "completed_at");
  call.createdAt = dateOf(row, "created_at");
  call.customerPhotoUrls = roadsideUrlList(row, "customer_photo_urls");
  return call;
}

bool RoadsideCall::isWheelRelated() const { return roadsideServiceTypeIsWheelRelated(serviceType); }

std::string RoadsideCall::title() const {
  return std::string(roadsideServiceTypeLabel(serviceType)) + kDot + vehicleLabel();
}

// Trims each text and drops blank parts before joining, so a make of spaces leaves no double gap.
// The colour goes in front: " Red " with 2015, Ford and F-150 gives "Red 2015 Ford F-150".
std::string RoadsideCall::vehicleLabel() const {
  const std::string parts =
      joinNonEmpty({vehicleYear ? std::to_string(*vehicleYear) : std::string(),
                    trimmedText(vehicleMake), trimmedText(vehicleModel)},
                   " ");
  const std::string color = trimmedText(vehicleColor);
  if (parts.empty() && color.empty()) return "Vehicle not described";
  if (color.empty()) return parts;
  if (parts.empty()) return color;
  return color + " " + parts;
}

std::string RoadsideCall::coordinateLabel() const {
  if (!latitude || !longitude) return "";
  return fiveDecimals(*latitude) + ", " + fiveDecimals(*longitude);
}

std::string RoadsideCall::locationLabel() const {
  const std::string note = trimmedText(locationNote);
  if (latitude && longitude) return note.empty() ? coordinateLabel() : note + kDot + coordinateLabel();
  return note.empty() ? "No location yet" : note;
}

std::optional<std::string> RoadsideCall::accuracyLabel() const {
  if (!locationAccuracyM) return std::nullopt;
  // llround takes halves away from zero, so 12.5 reads as 13 m.
  return "accurate to about " + std::to_string(std::llround(*locationAccuracyM)) + " m";
}

bool RoadsideCall::locationIsVague() const {
  if (!latitude || !longitude) return true;
  // Exactly 150 passes, while 150.4 is vague although accuracyLabel shows 150 for it. A position
  // with no accuracy recorded is not vague.
  return locationAccuracyM && *locationAccuracyM > 150;
}

// The host comes with its scheme and without a closing slash, since the path added here starts
// with one.
std::string RoadsideCall::mapsUrl(std::string_view host) const {
  if (!latitude || !longitude) return "";
  return std::string(host) + "/maps/search/?api=1&query=" + shortest(*latitude) + "," +
         shortest(*longitude);
}

std::vector<std::string> RoadsideCall::safetyAlerts() const {
  std::vector<std::string> alerts;
  if (onHighway) alerts.emplace_back("On a highway \u2014 approach with caution");
  // Comparing the optional with false matches only a recorded no; an unanswered question adds no
  // alert.
  if (isSafeLocation == false) alerts.emplace_back("Customer says the spot is unsafe");
  if (occupantsStaying == true) {
    // A count of 0 or a missing one falls through to the wording without a number, because the
    // customer did say that people are staying.
    if (occupantCount && *occupantCount >= 1)
      alerts.push_back(std::to_string(*occupantCount) +
                       (*occupantCount == 1 ? " person is" : " people are") +
                       " waiting with the vehicle");
    else
      alerts.emplace_back("People are waiting with the vehicle");
  }
  if (auto notes = trimmedText(hazardNotes); !notes.empty()) alerts.push_back(std::move(notes));
  return alerts;
}

std::vector<std::string> RoadsideCall::readinessGaps() const {
  std::vector<std::string> gaps;
  // The missing fix has to be tested first: locationIsVague is also true without a position and
  // would ask to confirm a spot nobody has.
  if (!latitude || !longitude)
    gaps.emplace_back("No GPS fix \u2014 send the customer a location link");
  else if (locationIsVague())
    gaps.emplace_back("GPS fix is rough \u2014 confirm the spot before dispatching");
  if (trimmedText(contactPhone).empty()) gaps.emplace_back("No callback number");
  // Tests for an answer, not its value: a recorded no is no gap here, and safetyAlerts reports it.
  if (!isSafeLocation) gaps.emplace_back("Ask whether they are somewhere safe");
  if (isWheelRelated()) {
    if (!spareAvailable) gaps.emplace_back("Ask if they have a usable spare");
    if (!wheelLockKeyAvailable) gaps.emplace_back("Ask if they have the wheel lock key");
  }
  return gaps;
}

// Takes over where readinessGaps stops: an unset spare or lock key is a question there, a recorded
// no is something to bring here, and a yes appears in neither.
std::vector<std::string> RoadsideCall::equipmentReminders() const {
  std::vector<std::string> reminders;
  if (!isWheelRelated()) return reminders;
  if (spareAvailable == false)
    reminders.emplace_back("No usable spare \u2014 bring a loaner wheel or plan a tow");
  if (wheelLockKeyAvailable == false)
    reminders.emplace_back("No wheel lock key \u2014 bring the lock removal set");
  if (tirePosition && *tirePosition != TirePosition::unknown)
    reminders.push_back("Wheel: " + std::string(tirePositionLabel(*tirePosition)));
  return reminders;
}

std::optional<std::pair<double, double>> parseRoadsideCoordinates(std::string_view text) {
  // Compiled once, on the first call. Each number has one to three whole digits, and a comma,
  // slash or space must stand between the two, so "33.1N 111.9W" holds no pair.
  static const std::regex kPair(R"((-?\d{1,3}(?:\.\d+)?)\s*[,/ ]\s*(-?\d{1,3}(?:\.\d+)?))");
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The degree sign is two bytes in UTF-8. This skips the second byte and the loop's own step
    // moves past the first, so the digits before it stay next to their separator.
    if (text.compare(i, 2, "\u00b0") == 0) {
      ++i;
      continue;
    }
    cleaned += text[i];
  }
  std::smatch match;
  // Only the first match counts. In "mile 120 / 33.1, -111.9" that is 120 and 33.1, the range
  // check refuses 120 as a latitude, and the later pair is not tried.
  if (!std::regex_search(cleaned, match, kPair)) return std::nullopt;
  const double lat = std::stod(match[1].str());
  const double lng = std::stod(match[2].str());
  if (lat < -90 || lat > 90 || lng < -180 || lng > 180) return std::nullopt;
  return std::pair{lat, lng};
}

}  // namespace app
