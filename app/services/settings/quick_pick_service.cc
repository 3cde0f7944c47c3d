#include "app/services/settings/quick_pick_service.h"

#include <stdexcept>

namespace app {

#define NOT_BUILT throw std::logic_error("not built yet")

QuickPickStepsMap QuickPickSteps::decode(const base::Json&) { NOT_BUILT; }
QuickPickStepsMap QuickPickSteps::decode(const std::optional<std::string>&) { NOT_BUILT; }
std::optional<std::string> QuickPickSteps::encode(const QuickPickStepsMap&) { NOT_BUILT; }
std::vector<std::string> QuickPickSteps::resolve(const QuickPickStepsMap&, const std::string&,
                                                 const std::string&) { NOT_BUILT; }
QuickPickStepsMap QuickPickSteps::prune(const QuickPickStepsMap&, const std::vector<std::string>&) {
  NOT_BUILT;
}
QuickPickStepsMap QuickPickSteps::rename(const QuickPickStepsMap&, const std::string&,
                                         const std::string&, const std::string&) { NOT_BUILT; }
bool QuickPickSteps::nameTaken(const std::vector<std::string>&, const std::string&) { NOT_BUILT; }
std::string QuickPickSteps::duplicateName(const std::vector<std::string>&, const std::string&) {
  NOT_BUILT;
}
QuickPickResourcesMap QuickPickResources::decode(const base::Json&) { NOT_BUILT; }
QuickPickResourcesMap QuickPickResources::decode(const std::optional<std::string>&) { NOT_BUILT; }
std::optional<std::string> QuickPickResources::encode(const QuickPickResourcesMap&) { NOT_BUILT; }
std::vector<AssignedResource> QuickPickResources::resolve(const QuickPickResourcesMap&,
                                                          const std::string&) { NOT_BUILT; }
QuickPickResourcesMap QuickPickResources::prune(const QuickPickResourcesMap&,
                                                const std::vector<std::string>&) { NOT_BUILT; }
QuickPickResourcesMap QuickPickResources::rename(const QuickPickResourcesMap&, const std::string&,
                                                 const std::string&) { NOT_BUILT; }
std::optional<std::string> QuickPickResources::encodeList(const std::vector<AssignedResource>&) {
  NOT_BUILT;
}
std::vector<AssignedResource> QuickPickResources::decodeList(const base::Json&) { NOT_BUILT; }
std::vector<AssignedResource> QuickPickResources::decodeList(const std::optional<std::string>&) {
  NOT_BUILT;
}

QuickPickService& QuickPickService::instance() {
  static QuickPickService service([] { return SyncContext::current(); });
  return service;
}
QuickPickService::QuickPickService(ContextSource context) : context_(std::move(context)) {}

base::Future<std::string> QuickPickService::getPrimaryTrade() { NOT_BUILT; }
base::Future<std::vector<std::string>> QuickPickService::getQuickPicks() { NOT_BUILT; }
base::Future<QuickPickStepsMap> QuickPickService::getCustomSteps() { NOT_BUILT; }
base::Future<QuickPickResourcesMap> QuickPickService::getCustomResources() { NOT_BUILT; }
base::Future<std::vector<std::string>> QuickPickService::stepsForPick(std::string, std::string) {
  NOT_BUILT;
}
base::Future<std::vector<AssignedResource>> QuickPickService::resourcesForPick(std::string) {
  NOT_BUILT;
}
base::Future<bool> QuickPickService::getRequireHomeownerVerification() { NOT_BUILT; }
base::Future<std::optional<std::string>> QuickPickService::saveQuickPicks(
    std::vector<std::string>, QuickPickResourcesMap, QuickPickStepsMap) { NOT_BUILT; }
base::Future<void> QuickPickService::setPrimaryTrade(std::string) { NOT_BUILT; }
base::Future<void> QuickPickService::resetToTradeDefaults() { NOT_BUILT; }
base::Future<void> QuickPickService::setRequireHomeownerVerification(bool) { NOT_BUILT; }

}  // namespace app
