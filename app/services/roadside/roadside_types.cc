/*
 * Converts the roadside enums to the strings stored by the backend and to the labels shown to
 * people, and turns stored strings back into enums. Each enum has one table whose rows stand in
 * the order of its enumerators, so writing is an index lookup and reading is a search for the row.
 * A stored string that matches no row becomes a fallback value for statuses and service types, and
 * an empty optional for location sources and tire positions.
 */
#include "app/services/roadside/roadside_types.h"

#include <array>
#include <cstddef>
#include <optional>

namespace app {
namespace {

// Both views point at string literals, so what the functions below return stays valid for the
// whole run.
struct Entry {
  std::string_view wire;
  std::string_view label;
};

// Row order must follow RoadsideStatus: enRoute has the value 2 and so reads the third row. A row
// too few still compiles and leaves an empty entry at the end.
constexpr std::array<Entry, 6> kStatuses{{
    {"new", "New"},
    {"dispatched", "Dispatched"},
    {"en_route", "On the way"},
    {"on_site", "On site"},
    {"completed", "Completed"},
    {"canceled", "Canceled"},
}};

constexpr std::array<Entry, 8> kServiceTypes{{
    {"tire_change", "Tire change"},
    {"jump_start", "Jump start"},
    {"battery", "Battery replacement"},
    {"lockout", "Lockout"},
    {"fuel_delivery", "Fuel delivery"},
    {"tow", "Tow"},
    {"winch_recovery", "Winch / recovery"},
    {"other", "Other"},
}};

constexpr std::array<Entry, 4> kLocationSources{{
    {"customer_gps", "Customer phone GPS"},
    {"customer_typed", "Customer described it"},
    {"staff", "Entered by our team"},
    {"geocoded", "Looked up from an address"},
}};

constexpr std::array<Entry, 5> kTirePositionEntries{{
    {"front_driver", "Front driver side"},
    {"front_passenger", "Front passenger side"},
    {"rear_driver", "Rear driver side"},
    {"rear_passenger", "Rear passenger side"},
    {"unknown", "Not sure"},
}};

// The index of the matching row is cast straight to the enum, so "on_site" at index 3 becomes
// onSite. This is the reverse of the lookup by value and depends on the same order.
template <typename Enum, std::size_t N>
std::optional<Enum> optionalFromWire(const std::array<Entry, N>& table, std::string_view wire) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].wire == wire) return static_cast<Enum>(i);
  return std::nullopt;
}

template <typename Enum, std::size_t N>
Enum fromWire(const std::array<Entry, N>& table, std::string_view wire, Enum fallback) {
  return optionalFromWire<Enum>(table, wire).value_or(fallback);
}

}  // namespace

// The value indexes the table without a range check, as in the other lookups here, so it must be a
// declared enumerator.
std::string_view roadsideStatusWire(RoadsideStatus status) {
  return kStatuses[static_cast<std::size_t>(status)].wire;
}
std::string_view roadsideStatusLabel(RoadsideStatus status) {
  return kStatuses[static_cast<std::size_t>(status)].label;
}
RoadsideStatus roadsideStatusFromWire(std::string_view wire) {
  // A status not recognized therefore also counts as open.
  return fromWire(kStatuses, wire, RoadsideStatus::newCall);
}
bool roadsideStatusIsOpen(RoadsideStatus status) {
  // Names the finished statuses, so one added to the enum later is open unless it is listed here.
  return status != RoadsideStatus::completed && status != RoadsideStatus::canceled;
}

std::string_view roadsideServiceTypeWire(RoadsideServiceType type) {
  return kServiceTypes[static_cast<std::size_t>(type)].wire;
}
std::string_view roadsideServiceTypeLabel(RoadsideServiceType type) {
  return kServiceTypes[static_cast<std::size_t>(type)].label;
}
RoadsideServiceType roadsideServiceTypeFromWire(std::string_view wire) {
  return fromWire(kServiceTypes, wire, RoadsideServiceType::other);
}

std::string_view roadsideLocationSourceWire(RoadsideLocationSource source) {
  return kLocationSources[static_cast<std::size_t>(source)].wire;
}
std::string_view roadsideLocationSourceLabel(RoadsideLocationSource source) {
  return kLocationSources[static_cast<std::size_t>(source)].label;
}
std::optional<RoadsideLocationSource> roadsideLocationSourceFromWire(std::string_view wire) {
  return optionalFromWire<RoadsideLocationSource>(kLocationSources, wire);
}

std::string_view tirePositionWire(TirePosition position) {
  return kTirePositionEntries[static_cast<std::size_t>(position)].wire;
}
std::string_view tirePositionLabel(TirePosition position) {
  return kTirePositionEntries[static_cast<std::size_t>(position)].label;
}
// The stored word "unknown" is a real position, the answer "Not sure"; an empty result means the
// text matched no row.
std::optional<TirePosition> tirePositionFromWire(std::string_view wire) {
  return optionalFromWire<TirePosition>(kTirePositionEntries, wire);
}

bool roadsideServiceTypeIsWheelRelated(RoadsideServiceType type) {
  // Since unrecognized service types are read as other, they count as wheel related too.
  return type == RoadsideServiceType::tireChange || type == RoadsideServiceType::other;
}

}  // namespace app
