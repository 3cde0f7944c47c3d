#include "app/services/roadside/roadside_types.h"

#include <array>
#include <cstddef>

namespace app {
namespace {

struct Entry {
  std::string_view wire;
  std::string_view label;
};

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

template <typename Enum, std::size_t N>
Enum fromWire(const std::array<Entry, N>& table, std::string_view wire, Enum fallback) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].wire == wire) return static_cast<Enum>(i);
  return fallback;
}

}  // namespace

std::string_view roadsideStatusWire(RoadsideStatus status) {
  return kStatuses[static_cast<std::size_t>(status)].wire;
}
std::string_view roadsideStatusLabel(RoadsideStatus status) {
  return kStatuses[static_cast<std::size_t>(status)].label;
}
RoadsideStatus roadsideStatusFromWire(std::string_view wire) {
  return fromWire(kStatuses, wire, RoadsideStatus::newCall);
}
bool roadsideStatusIsOpen(RoadsideStatus status) {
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

}  // namespace app
