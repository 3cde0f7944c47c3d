#include "app/calendar/job_calendar_screen.h"

#include "engine/widgets/basic.h"

namespace app {

namespace {
class JobCalendarScreenState : public ui::State<JobCalendarScreen> {
 public:
  ui::Widget build(ui::BuildContext&) override { return ui::SizedBox({}); }
};
}  // namespace

std::shared_ptr<ui::StateBase> JobCalendarScreen::createState() const {
  return std::make_shared<JobCalendarScreenState>();
}

ui::Widget makeJobCalendarScreen() {
  return ui::make<JobCalendarScreen>();
}

JobCalendarRange jobCalendarRange(const base::DateTime& day) {
  return {day, day};
}
ui::Color jobCalendarStatusColor(const std::string&, ui::Color primary) {
  return primary;
}
std::string jobCalendarJobPath(const GetJobsForMapRow&) {
  return "";
}

}  // namespace app
