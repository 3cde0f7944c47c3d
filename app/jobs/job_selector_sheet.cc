#include "app/jobs/job_selector_sheet.h"

#include "engine/widgets/basic.h"

namespace app {

namespace {
class JobSelectorSheetState : public ui::State<JobSelectorSheet> {
 public:
  ui::Widget build(ui::BuildContext&) override { return ui::SizedBox({}); }
};
}  // namespace

std::shared_ptr<ui::StateBase> JobSelectorSheet::createState() const {
  return std::make_shared<JobSelectorSheetState>();
}

base::Future<std::optional<GetJobsRow>> JobSelectorSheet::show(ui::BuildContext&) {
  return base::Future<std::optional<GetJobsRow>>::ready(std::nullopt);
}

void sortJobsForPicker(std::vector<GetJobsRow>&) {}
std::vector<GetJobsRow> filterJobsForPicker(const std::vector<GetJobsRow>& all,
                                            const std::string&) {
  return all;
}
std::string jobPickerDateText(std::int64_t) {
  return "";
}

}  // namespace app
