// The device's position: whether the location service is on, the permission to use it, and a
// stream of positions. On Linux this is GeoClue 2 over D-Bus; one facility per process, shared by
// everything that follows the position.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/stream.h"
#include "base/time.h"

namespace device {

struct Position {
  double latitude = 0, longitude = 0;                                        // degrees
  double accuracyMeters = 0;                                                 // horizontal
  std::optional<double> headingDegrees;       // clockwise from north; none when not known
  std::optional<double> speedMetersPerSecond;  // none when not known
  base::DateTime timestamp = base::DateTime::fromMicrosecondsSinceEpoch(0);  // local
};

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

struct PositionSettings {
  bool highAccuracy = true;
  // A new position only after the device moved this far (0: every position).
  std::uint32_t distanceFilterMeters = 0;
};

class Geolocation {
 public:
  virtual ~Geolocation() = default;
  virtual base::Future<bool> isLocationServiceEnabled() = 0;
  virtual base::Future<LocationPermission> checkPermission() = 0;
  virtual base::Future<LocationPermission> requestPermission() = 0;
  // Positions until the subscription is cancelled; errors of single updates go to onError.
  virtual base::Subscription watchPositions(const PositionSettings& settings,
                                            std::function<void(const Position&)> onPosition,
                                            std::function<void(std::exception_ptr)> onError) = 0;
};

// GeoClue 2 decides the permission when a client starts (its agent may ask the user), so
// requesting the permission starts the client and stopping the last watch stops it again; until
// then the permission reads as denied, which makes callers ask.
class GeoClueGeolocation : public Geolocation {
 public:
  static constexpr const char* kService = "org.freedesktop.GeoClue2";
  static constexpr std::uint32_t kAccuracyExact = 8;
  static constexpr std::uint32_t kAccuracyStreet = 6;

  // Without an address, the system bus; tests pass the address of a bus of their own.
  explicit GeoClueGeolocation(std::string busAddress = "", std::string desktopId = "");
  ~GeoClueGeolocation() override;

  base::Future<bool> isLocationServiceEnabled() override;
  base::Future<LocationPermission> checkPermission() override;
  base::Future<LocationPermission> requestPermission() override;
  base::Subscription watchPositions(const PositionSettings& settings,
                                    std::function<void(const Position&)> onPosition,
                                    std::function<void(std::exception_ptr)> onError) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The bus GeoClue is reached on: the setting BALTRUNE_GEOCLUE_BUS (a D-Bus address), else the
// system bus.
std::string geolocationBusAddress();
// The process's facility: the one set with setGeolocation, else GeoClue's, made on first use on
// geolocationBusAddress().
Geolocation& geolocation();
// Puts another facility in the process's place (a page server asks its pages' browsers); it must
// outlive its use. Null goes back to GeoClue's.
void setGeolocation(Geolocation* facility);

}  // namespace device
