#include "app/jobs/job_contact.h"

namespace app {

std::string jobContactClientLabel(const OptText&, const OptText&, const OptText&) {
  return {};
}
JobClientContact jobClientContactOf(const LocalClientRowReads&) {
  return {};
}
base::Future<std::optional<JobClientContact>> refreshJobClientLabel(std::optional<std::string>) {
  co_return std::nullopt;
}
std::string jobSmsLinkPath(const std::string&) {
  return {};
}
std::string jobEmailSubject(const AppLocalizations&, const std::optional<std::string>&) {
  return {};
}
std::string jobEmailUrl(const std::string&, const std::string&) {
  return {};
}
ui::Task<> openJobClientContact(ui::StateBase&, JobContactInputs) {
  co_return;
}
ui::Task<> showJobDeviceContactSheet(ui::StateBase&, JobContactInputs) {
  co_return;
}
ui::Task<> openJobClientRecord(ui::StateBase&, JobContactInputs) {
  co_return;
}
ui::Task<std::optional<std::string>> pickAndAssignJobClient(ui::StateBase&, JobContactInputs) {
  co_return std::nullopt;
}
ui::Task<> changeJobClient(ui::StateBase&, JobContactInputs) {
  co_return;
}
ui::Widget JobContactButton(std::function<void()>, ui::Key) {
  return nullptr;
}
ui::Widget JobChangeClientButton(bool, bool, std::function<void()>, ui::Key) {
  return nullptr;
}
JobContactServices& JobContactServices::overrides() {
  static JobContactServices s;
  return s;
}

}  // namespace app
