#include "app/jobs/job_sheet_services.h"

#include <stdexcept>

namespace app {

namespace {
std::optional<JobSheetServices>& overridden() {
  static std::optional<JobSheetServices> services;
  return services;
}

[[noreturn]] void notBuilt(const char* what) {
  throw std::logic_error(std::string(what) + ": not built yet");
}
}  // namespace

JobSheetServices JobSheetServices::app() {
  JobSheetServices s;
  s.suggestNextJobId = []() -> base::Future<std::string> { notBuilt("suggestNextJobId"); };
  s.isJobIdTaken = [](std::string) -> base::Future<bool> { notBuilt("isJobIdTaken"); };
  s.recordAllocatedJobId = [](std::string) -> base::Future<void> {
    notBuilt("recordAllocatedJobId");
  };
  s.pickClient = [](ui::BuildContext&) -> base::Future<std::optional<GetClientsRow>> {
    notBuilt("ClientSelectorSheet");
  };
  return s;
}

JobSheetServices JobSheetServices::current() { return overridden() ? *overridden() : app(); }

void JobSheetServices::setForTesting(std::optional<JobSheetServices> services) {
  overridden() = std::move(services);
}

}  // namespace app
