// The job calendar: the locally stored jobs by the day they are scheduled, a week or month view
// with status dots, and the list of the selected day's jobs, each opening the job page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "base/time.h"
#include "engine/core/widget.h"
#include "engine/core/geometry.h"

namespace app {

class JobCalendarScreen : public ui::StatefulWidget {
 public:
  explicit JobCalendarScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// What the router builds for the route JobCalendar.
ui::Widget makeJobCalendarScreen();

// The range one load covers around a day: local midnight of the 1st of the month before, up to
// local midnight of the 1st of the month two months after (exclusive).
struct JobCalendarRange {
  base::DateTime start;
  base::DateTime end;
};
JobCalendarRange jobCalendarRange(const base::DateTime& day);

// A status's colour: green for complete or invoiced, grey for cancelled, the primary colour for
// work in progress or active, orange otherwise.
ui::Color jobCalendarStatusColor(const std::string& status, ui::Color primary);

// The job page's path for a calendar row, each value encoded as a URI component.
std::string jobCalendarJobPath(const GetJobsForMapRow& row);

// Keys: the format button "job-calendar-format", "Today" "job-calendar-today", the add button
// "job-calendar-add", "Schedule a job" "job-calendar-schedule", cards "job-calendar-card-" +
// index, dots "job-calendar-dot-Y-M-D-" + index, the error text "job-calendar-error".

}  // namespace app
