// The navigation apps that directions open in, with the id stored as a device's default and the
// texts the picker shows.
#pragma once

#include <array>
#include <string_view>

namespace app {

class MapNavApp {
 public:
  enum Value { systemDefault, googleMaps, appleMaps, waze, openStreetMap, organicMaps };
  constexpr MapNavApp(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }

  const char* id() const;
  const char* label() const;
  const char* subtitle() const;

  // Every app in declaration order.
  static const std::array<MapNavApp, 6>& values();
  // The app whose stored id is exactly `id` (letter case counts); the system default otherwise.
  static MapNavApp fromId(std::string_view id);

 private:
  Value value_;
};

}  // namespace app
