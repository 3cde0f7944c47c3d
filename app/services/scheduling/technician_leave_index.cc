#include "app/services/scheduling/technician_leave_index.h"

namespace app {

std::string ptoLeaveLabel(const std::string& kind) { return kind; }

bool coversDay(const base::DateTime&, const base::DateTime&, const base::DateTime&) {
  return false;
}

std::vector<TechnicianLeave> TechnicianLeaveIndex::onDay(const base::DateTime&) const { return {}; }
std::vector<TechnicianLeave> TechnicianLeaveIndex::sickOn(const base::DateTime&) const {
  return {};
}
std::optional<TechnicianLeave> TechnicianLeaveIndex::forTechOn(std::optional<std::int64_t>,
                                                               const base::DateTime&) const {
  return std::nullopt;
}

}  // namespace app
