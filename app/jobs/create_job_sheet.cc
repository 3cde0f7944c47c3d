#include "app/jobs/create_job_sheet.h"

#include <stdexcept>

#include "engine/core/element.h"
#include "engine/widgets/basic.h"

namespace app {

using namespace ui;

CreateJobSheet::CreateJobSheet(std::optional<std::string> existingJobId, Key key)
    : StatefulWidget(std::move(key)), existingJobId(std::move(existingJobId)) {}

namespace {
class CreateJobSheetState : public State<CreateJobSheet> {
 public:
  Widget build(BuildContext&) override { return SizedBox({}); }
};
}  // namespace

std::shared_ptr<StateBase> CreateJobSheet::createState() const {
  return std::make_shared<CreateJobSheetState>();
}

base::Future<std::optional<bool>> CreateJobSheet::show(BuildContext&, std::optional<std::string>) {
  throw std::logic_error("CreateJobSheet::show: not built yet");
}

}  // namespace app
