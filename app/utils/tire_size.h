// What a tyre is, read from the recognised text of its sidewall or label: size, load
// index, speed rating, ply rating or load range, brand and model, and the texts screens show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct TireSpec {
  std::optional<std::string> brand;         // title case
  std::optional<std::string> model;         // upper case
  std::optional<std::string> serviceType;   // "P", "LT", "ST", "T", "C"
  std::optional<int> sectionWidth;          // millimetres
  std::optional<int> aspectRatio;           // percent
  std::optional<std::string> construction;  // "R", "D", "B"
  std::optional<double> rimDiameter;        // inches
  std::optional<int> loadIndex;
  std::optional<int> dualLoadIndex;
  std::optional<std::string> speedRating;
  std::optional<int> plyRating;
  std::optional<std::string> loadRange;  // "A" to "N"

  // Never fails; absent or blank text gives an empty reading.
  static TireSpec parse(const std::optional<std::string>& text);

  bool hasCompleteSize() const { return sectionWidth && aspectRatio && rimDiameter; }
  std::optional<std::string> size() const;       // "LT245/75R16", "225/70R19.5"
  std::optional<std::string> loadSpeed() const;  // "121/118R", "102H"
  std::optional<int> effectivePlyRating() const;
  std::optional<int> maxLoadSingleLb() const;
  std::optional<int> maxLoadDualLb() const;
  std::optional<int> maxSpeedMph() const;
  std::optional<std::string> serviceTypeLabel() const;
  std::string specSummary() const;
  std::string displayName() const;
  std::vector<std::string> detailLines() const;
  std::vector<std::string> missingFields() const;

  bool operator==(const TireSpec&) const = default;
};

}  // namespace app
