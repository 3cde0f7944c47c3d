// Whether quality holds a build back, decided from its inspections' statuses alone: a failed or
// unfinished inspection holds it; a conditional one does not, but may still be corrected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

class QualityInspectionGate {
 public:
  // Statuses are compared trimmed and in lower case.
  static bool blocksBuild(const std::vector<std::string>& statuses);
  static std::string blockReason(const std::vector<std::string>& statuses);
  static bool canMarkCorrected(std::string_view status);
  static std::string reasonForCounts(int failed, int unfinished);
};

}  // namespace app
