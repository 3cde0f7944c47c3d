#include "app/utils/job_display.h"

namespace app {

std::string jobListTitle(const std::optional<std::string>&, std::int64_t,
                         const std::optional<std::string>& title) {
  return title.value_or("");
}
std::string jobClientLabel(const std::optional<std::string>& displayName,
                           const std::string& fallback) {
  return displayName.value_or(fallback);
}
std::string jobEstimatedHoursLabel(std::optional<double>) { return ""; }
JobContactAction jobContactAction(const std::optional<std::string>&, bool, bool) {
  return JobContactAction::pickClient;
}

}  // namespace app
