// Values read from the recognised text of a vehicle's tyre-and-loading placard or certification
// label: tyre sizes and pressures, seating, weight ratings, towing limits, paint code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

struct VehicleTagOcrResult {
  std::optional<std::string> summary;  // "Tires: ...", "GVWR: 6000 lbs", ... one per line
  std::optional<std::string> frontTireSize, rearTireSize, spareTireSize;
  std::optional<int> frontPsi, rearPsi, sparePsi;
  std::optional<int> seatingCapacity;
  std::optional<int> occupantCargoLimitLbs;
  std::optional<int> gvwrLbs, gcwrLbs;
  std::optional<int> maxTrailerLbs, maxTongueLbs;
  std::optional<int> curbWeightLbs;
  std::optional<int> tongueWeightLbs;  // not labelled as a maximum
  std::optional<std::string> paintCode;

  bool hasUsefulData() const;
  bool operator==(const VehicleTagOcrResult&) const = default;
};

class VehicleTagOcrService {
 public:
  static VehicleTagOcrService& instance();

  // Never fails; blank text gives the empty result.
  VehicleTagOcrResult parse(std::string_view text) const;
  // The notes with "Spec tag:" and the summary added once.
  static std::string mergeIntoNotes(const std::string& notes, const VehicleTagOcrResult& result);
};

}  // namespace app
