// The wire values and labels of a roadside call's status and service, as stored by the backend and
// shown to staff and customers.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace app {

enum class RoadsideStatus { newCall, dispatched, enRoute, onSite, completed, canceled };

enum class RoadsideServiceType {
  tireChange,
  jumpStart,
  battery,
  lockout,
  fuelDelivery,
  tow,
  winchRecovery,
  other,
};

// In the order choices offer them.
inline constexpr std::array kRoadsideStatuses = {
    RoadsideStatus::newCall,   RoadsideStatus::dispatched, RoadsideStatus::enRoute,
    RoadsideStatus::onSite,    RoadsideStatus::completed,  RoadsideStatus::canceled};
inline constexpr std::array kRoadsideServiceTypes = {
    RoadsideServiceType::tireChange,   RoadsideServiceType::jumpStart,
    RoadsideServiceType::battery,      RoadsideServiceType::lockout,
    RoadsideServiceType::fuelDelivery, RoadsideServiceType::tow,
    RoadsideServiceType::winchRecovery, RoadsideServiceType::other};

// How a call's stored position was obtained.
enum class RoadsideLocationSource { customerGps, customerTyped, staff, geocoded };

enum class TirePosition { frontDriver, frontPassenger, rearDriver, rearPassenger, unknown };
inline constexpr std::array kTirePositions = {TirePosition::frontDriver, TirePosition::frontPassenger,
                                              TirePosition::rearDriver, TirePosition::rearPassenger,
                                              TirePosition::unknown};

std::string_view roadsideStatusWire(RoadsideStatus status);
std::string_view roadsideStatusLabel(RoadsideStatus status);
// Exact, case-sensitive; anything else is a new call.
RoadsideStatus roadsideStatusFromWire(std::string_view wire);
// Completed and canceled calls are finished.
bool roadsideStatusIsOpen(RoadsideStatus status);

std::string_view roadsideServiceTypeWire(RoadsideServiceType type);
std::string_view roadsideServiceTypeLabel(RoadsideServiceType type);
// Exact, case-sensitive; anything else is `other`.
RoadsideServiceType roadsideServiceTypeFromWire(std::string_view wire);
// Only for a tire change or another trouble are the spare and the wheel lock key asked about.
bool roadsideServiceTypeIsWheelRelated(RoadsideServiceType type);

std::string_view roadsideLocationSourceWire(RoadsideLocationSource source);
std::string_view roadsideLocationSourceLabel(RoadsideLocationSource source);
// Exact, case-sensitive; anything else is no source.
std::optional<RoadsideLocationSource> roadsideLocationSourceFromWire(std::string_view wire);

std::string_view tirePositionWire(TirePosition position);
std::string_view tirePositionLabel(TirePosition position);
// Exact, case-sensitive; anything else is no position.
std::optional<TirePosition> tirePositionFromWire(std::string_view wire);

}  // namespace app
