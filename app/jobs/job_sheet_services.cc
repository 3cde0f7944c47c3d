/*
 * Bundles the calls the job sheet makes to other screens and to job numbering as replaceable
 * functions. current() hands out the app's own set unless setForTesting has put another in its
 * place.
 */
#include "app/jobs/job_sheet_services.h"

#include "app/clients/client_selector_sheet.h"
#include "app/services/jobs/job_id_service.h"
#include "app/widgets/trade_settings_screen.h"

namespace app {

namespace {
// Returned by reference, so the same static is read by current() and written by setForTesting.
std::optional<JobSheetServices>& overridden() {
  static std::optional<JobSheetServices> services;
  return services;
}
}  // namespace

JobSheetServices JobSheetServices::app() {
  JobSheetServices s;
  // The service instance is looked up when the function is called, not when the set is built.
  s.suggestNextJobId = [] { return JobIdService::instance().suggestNextJobId(); };
  s.isJobIdTaken = [](std::string id) {
    return JobIdService::instance().isJobIdTaken(std::move(id));
  };
  s.recordAllocatedJobId = [](std::string id) {
    return JobIdService::instance().recordAllocatedJobId(std::move(id));
  };
  s.pickClient = [](ui::BuildContext& c) { return ClientSelectorSheet::show(c); };
  s.editPlace = [](ui::BuildContext& c, bool usual, LocationEditorOptions o) {
    return ClientLocationsSection::showEditor(c, usual, std::move(o));
  };
  s.addVehicle = [](ui::StateBase& page, std::int64_t clientId, bool primary) {
    return ClientVehiclesSection::showEditor(page, clientId, primary).future();
  };
  s.openTradeSettings = openTradeSettingsScreen;
  return s;
}

// Returns a copy, so a later override does not reach a set already handed out.
JobSheetServices JobSheetServices::current() {
  return overridden() ? *overridden() : app();
}

// Passing nullopt brings back the app's own set.
void JobSheetServices::setForTesting(std::optional<JobSheetServices> services) {
  overridden() = std::move(services);
}

}  // namespace app
