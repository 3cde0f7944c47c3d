#include "app/widgets/job_form_fill_screen.h"

#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"

namespace app {

namespace {
class JobFormFillScreenState : public ui::State<JobFormFillScreen> {
 public:
  ui::Widget build(ui::BuildContext&) override { return ui::SizedBox({}); }
};
}  // namespace

JobFormFillScreen::JobFormFillScreen(std::int64_t id, JobFormTemplate t,
                                     std::optional<JobFormSubmission> e, ui::Key key)
    : ui::StatefulWidget(std::move(key)), jobId(id), tmpl(std::move(t)), existing(std::move(e)) {}

std::shared_ptr<ui::StateBase> JobFormFillScreen::createState() const {
  return std::make_shared<JobFormFillScreenState>();
}

base::Future<std::optional<bool>> openJobFormFillScreen(ui::BuildContext& context,
                                                        std::int64_t jobId, JobFormTemplate tmpl,
                                                        std::optional<JobFormSubmission> existing) {
  return ui::Navigator::push<bool>(
      context, ui::PageRoute([jobId, tmpl, existing](ui::BuildContext&) -> ui::Widget {
        return std::make_shared<JobFormFillScreen>(jobId, tmpl, existing);
      }));
}

}  // namespace app
