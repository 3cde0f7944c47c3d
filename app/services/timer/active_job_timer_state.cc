#include "app/services/timer/active_job_timer_state.h"

#include <stdexcept>

namespace app {

const ActiveJobTimerState& ActiveJobTimerState::idle() {
  static const ActiveJobTimerState kIdle;
  return kIdle;
}

std::int64_t ActiveJobTimerState::elapsedMs(const base::DateTime&) const { return accumulatedMs; }
std::int64_t ActiveJobTimerState::breakElapsedMs(const base::DateTime&) const { return 0; }
std::string ActiveJobTimerState::formattedElapsed(const base::DateTime&) const {
  throw std::logic_error("not built yet");
}
std::string ActiveJobTimerState::deepLinkPath() const { return "/"; }
ActiveJobTimerState ActiveJobTimerState::copyWith(const Changes&) const { return *this; }
base::Json ActiveJobTimerState::toJson() const { throw std::logic_error("not built yet"); }
ActiveJobTimerState ActiveJobTimerState::fromJson(const base::Json&) { return idle(); }
base::Json ActiveJobTimerState::toBackendRow(const std::string&, const std::optional<std::string>&,
                                             const base::DateTime&) const {
  throw std::logic_error("not built yet");
}
ActiveJobTimerState ActiveJobTimerState::fromBackendRow(const base::Json&, const base::DateTime&) {
  return idle();
}

std::optional<std::int64_t> JobSessionDurations::elapsedSecs(const std::optional<base::DateTime>&,
                                                             const std::optional<base::DateTime>&,
                                                             bool) {
  return std::nullopt;
}

}  // namespace app
