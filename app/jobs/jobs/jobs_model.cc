/*
 * Holds the jobs page's chosen day ranges, both today at first, and loads the marker days through
 * the query given to the constructor.
 */
#include "app/jobs/jobs/jobs_model.h"

namespace app {

DateRange jobsDayRange(const base::DateTime& day) {
  return {startOfDay(day), endOfDay(day)};
}

JobsModel::JobsModel(DaysWithJobs daysWithJobs) : daysWithJobs_(std::move(daysWithJobs)) {}

JobsModel::~JobsModel() {
  *alive_ = false;
}

void JobsModel::initState(ui::BuildContext&) {
  weekRange = jobsDayRange(base::DateTime::now());
  monthRange = weekRange;
}

void JobsModel::dispose() {
  tabController.reset();
  searchFocusNode.reset();
  jobSearchTFTextController.reset();
}

std::vector<base::DateTime> JobsModel::jobEventDaysList() const {
  if (!jobEventDays) return {};
  return {jobEventDays->begin(), jobEventDays->end()};
}

// For a day in January 2026 the window runs from 1 December 2025 up to, but not including, 1 March
// 2026.
std::pair<base::DateTime, base::DateTime> JobsModel::eventWindow(const base::DateTime& now) {
  // Month fields carry over, so month 0 and 13 land in the neighbouring years.
  return {base::DateTime::local(now.year(), now.month() - 1, 1),
          base::DateTime::local(now.year(), now.month() + 2, 1)};
}

base::Future<void> JobsModel::loadJobEventDays() {
  const auto [start, end] = eventWindow(base::DateTime::now());
  if (!daysWithJobs_) co_return;
  // The coroutine shares the flag, so it can still read it after the destructor has set it to
  // false and the model is gone.
  const std::shared_ptr<bool> alive = alive_;
  std::set<base::DateTime> days = co_await daysWithJobs_(start, end);
  if (*alive) jobEventDays = std::move(days);
}

}  // namespace app
