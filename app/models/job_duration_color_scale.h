// The colour of a job on the map by its estimated hours, with the legend's labels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct JobDurationColorScale {
  struct Band {
    const char* hex;  // "#RRGGBB"
    const char* label;
  };
  // A missing or non-finite value counts as 2 hours.
  static std::string colorHexForHours(std::optional<double> hours);
  // "#RRGGBB" as opaque ARGB: 0xFFRRGGBB.
  static std::uint32_t argbOf(const std::string& hex);
  // The legend, shortest jobs first.
  static const std::array<Band, 6>& legend();
};

}  // namespace app
