#include "app/widgets/job_forms_section.h"

#include "engine/widgets/basic.h"

namespace app {

JobFormsServices& JobFormsServices::overrides() {
  static JobFormsServices s;
  return s;
}

namespace {
class JobFormsSectionState : public ui::State<JobFormsSection> {
 public:
  ui::Widget build(ui::BuildContext&) override { return ui::SizedBox({}); }
};
}  // namespace

JobFormsSection::JobFormsSection(std::string id, std::optional<std::string> type, ui::Key key)
    : ui::StatefulWidget(std::move(key)), jobId(std::move(id)), jobType(std::move(type)) {}

std::shared_ptr<ui::StateBase> JobFormsSection::createState() const {
  return std::make_shared<JobFormsSectionState>();
}

ui::Widget jobFormsSection(std::string jobId, std::optional<std::string> jobType, ui::Key key) {
  return std::make_shared<JobFormsSection>(std::move(jobId), std::move(jobType), std::move(key));
}

}  // namespace app
