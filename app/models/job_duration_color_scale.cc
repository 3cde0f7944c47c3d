/*
 * Picks a job's colour by the band its estimated hours fall in, taking it from the same table the
 * legend shows. The limits in the code and the labels in the table are separate, so change both
 * together.
 */
#include "app/models/job_duration_color_scale.h"

#include <cmath>
#include <string_view>

namespace app {

const std::array<JobDurationColorScale::Band, 6>& JobDurationColorScale::legend() {
  static const std::array<Band, 6> bands = {{{"#2E7D32", "Under 4h"},
                                             {"#7CB342", "4–8h"},
                                             {"#F9A825", "8–16h"},
                                             {"#EF6C00", "16–24h"},
                                             {"#E65100", "24–40h"},
                                             {"#C62828", "40h+"}}};
  return bands;
}

// A limit belongs to the band above it: 4 gives "4–8h" and 40 gives "40h+".
std::string JobDurationColorScale::colorHexForHours(std::optional<double> hours) {
  const double h = hours && std::isfinite(*hours) ? *hours : 2.0;
  const auto& b = legend();
  if (h < 4) return b[0].hex;
  if (h < 8) return b[1].hex;
  if (h < 16) return b[2].hex;
  if (h < 24) return b[3].hex;
  if (h >= 40) return b[5].hex;
  return b[4].hex;
}

// "#2E7D32" becomes "0xFF2E7D32", a prefix stoul accepts in base 16. Text with no leading hex
// digits throws.
std::uint32_t JobDurationColorScale::argbOf(const std::string& hex) {
  std::string text = hex;
  if (auto at = text.find('#'); at != std::string::npos) text.replace(at, 1, "0xFF");
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

}  // namespace app
