// A map pin read from what the user pastes into a place's pin field. Only plain coordinate pairs
// are read so far; map links and short share links are read by the maps area, which is not
// available yet.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"

namespace app {

struct PinDrop {
  double latitude = 0;
  double longitude = 0;

  // Both coordinates with exactly five decimals, joined by ", ".
  std::string coordinateText() const;

  // A coordinate pair such as "33.9686, -112.7298" (optionally in parentheses); none otherwise.
  static std::optional<PinDrop> parse(const std::string& text);
  // Whether the text looks like a map link.
  static bool looksLikeShare(const std::string& text);
  // Whether the text is a short map link whose target must be fetched. Always false until
  // short links are followed.
  static bool needsResolve(const std::string& text);
  // parse, for now; never fails.
  static base::Future<std::optional<PinDrop>> resolve(std::string text);
};

}  // namespace app
