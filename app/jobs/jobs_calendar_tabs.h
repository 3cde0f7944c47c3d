// The week and month tabs of the jobs page: a calendar, and under it the jobs of the chosen day.
// The page owns the chosen days, the event days and the job-row actions; the tabs only draw them
// and report a newly chosen day.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/wexloom_ui/widgets/wexloom_calendar.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// What a day row asks of the page, the same operations the search list's rows use.
struct JobDayRowActions {
  // Opens the job page with "jobID", "clientID" and "jobTitle" and reloads after the return.
  std::function<void(const std::string& clientId, const std::optional<std::string>& jobId,
                     const std::string& title)>
      openJobDetail;
  // Checks the right to edit jobs, then opens the job page with its timer set to start.
  std::function<void(const std::string& clientId, const std::optional<std::string>& jobId,
                     const std::string& title)>
      startScheduledJob;
  // Directions to the client's address: none on success, else the text to show.
  std::function<base::Future<std::optional<std::string>>(const std::string& clientId,
                                                         const std::string& label)>
      openDirections;
};

struct JobsCalendarTabProps {
  ui::Key key;
  // The tab's chosen day (00:00 to 23:59 local); none reads as today.
  std::optional<DateRange> range;
  // Days with a job starting on them (local midnights); empty until the page's first load.
  std::vector<base::DateTime> eventDays;
  // The calendar chose a day: the page stores it as the tab's range and rebuilds.
  std::function<void(const DateRange&)> onRangeChanged;
  JobDayRowActions actions;
};

// Tab key "week": a one-week strip, the chosen day written out, that day's jobs.
ui::Widget JobsWeekTab(JobsCalendarTabProps props);
// Tab key "month": a month grid and the chosen day's jobs.
ui::Widget JobsMonthTab(JobsCalendarTabProps props);

// The query window of a day list: from the day's local midnight to the next local midnight, in
// microseconds, so a 23- or 25-hour day is covered exactly.
struct JobDayWindow {
  std::int64_t startUs = 0;
  std::int64_t endUs = 0;
};
JobDayWindow jobDayWindow(const base::DateTime& day);

// Day rows are keyed "job-day-row-" + index, their start buttons "job-day-start-" + index and
// directions buttons "job-day-directions-" + index; the list's error text "job-day-error".

}  // namespace app
