#include "app/services/jobs_display/job_field_display_service.h"

#include "app/backend/sqlite/queries/read.h"

namespace app {

bool JobCustomFieldData::isProductionFocus() const { return false; }

JobFieldDisplayService& JobFieldDisplayService::instance() {
  static JobFieldDisplayService service;
  return service;
}

JobCustomFieldData JobFieldDisplayService::parseCustomFields(
    const std::optional<std::string>&) const {
  return {};
}
bool JobFieldDisplayService::isProductionJobType(const std::optional<std::string>&) const {
  return false;
}
std::vector<std::string> JobFieldDisplayService::buildSummaryLines(const JobCustomFieldData&, bool,
                                                                   const GetJobsCopyRow&) const {
  return {};
}
std::string JobFieldDisplayService::_truncate(const std::string& text, std::size_t) { return text; }

}  // namespace app
