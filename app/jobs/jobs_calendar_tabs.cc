#include "app/jobs/jobs_calendar_tabs.h"

#include "app/wexloom_ui/widgets/wexloom_calendar.h"
#include "engine/widgets/basic.h"

namespace app {

JobDayWindow jobDayWindow(const base::DateTime& day) {
  const base::DateTime local = day.toLocal();
  const base::DateTime start = base::DateTime::local(local.year(), local.month(), local.day());
  // Built from the calendar fields, so the next midnight is found on 23- and 25-hour days too.
  const base::DateTime next = base::DateTime::local(local.year(), local.month(), local.day() + 1);
  return {start.microsecondsSinceEpoch(), next.microsecondsSinceEpoch()};
}

ui::Widget JobsWeekTab(JobsCalendarTabProps) {
  return ui::SizedBox({});
}
ui::Widget JobsMonthTab(JobsCalendarTabProps) {
  return ui::SizedBox({});
}

}  // namespace app
