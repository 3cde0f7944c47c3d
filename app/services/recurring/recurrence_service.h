// Recurring schedules on the backend: their rows, and the procedures that make, move and remove
// their visits. The app never works out a series itself; even the editor's preview is the
// backend's date rule, so it shows the visits that generation will make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/job_recurrence.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

struct RecurrenceDraft {
  std::int64_t clientId = 0;
  std::string title;
  std::string description;
  RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
  std::int64_t interval = 1;
  std::vector<std::int64_t> weekdays;
  std::optional<std::int64_t> monthDay, monthWeek, monthWeekday;
  base::DateTime startsOn = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<base::DateTime> endsOn;
  std::optional<std::int64_t> occurrenceLimit;
  std::optional<std::string> timeOfDay;
  std::optional<std::int64_t> durationMinutes;
  std::optional<double> estimatedHours;
  RecurrenceBilling billing = RecurrenceBilling::perVisit;
  bool reminderEnabled = true;
  std::optional<std::int64_t> reminderHoursBefore;
  std::string reminderMessage;
  bool prepRequired = false;
  std::string prepInstructions;
  std::optional<std::int64_t> prepDeadlineHours;
  PrepUnconfirmedAction prepUnconfirmedAction = PrepUnconfirmedAction::flag;
};

struct RecurrencePreviewRequest {
  std::optional<base::DateTime> endsOn;
  RecurrenceFrequency frequency = RecurrenceFrequency::weekly;
  std::int64_t interval = 1;
  std::int64_t count = 6;
  std::optional<std::int64_t> monthDay, monthWeek, monthWeekday;
  base::DateTime startsOn = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::vector<std::int64_t> weekdays;
};

class RecurrenceService {
 public:
  static RecurrenceService& instance();
  virtual ~RecurrenceService() = default;

  static constexpr int kHorizonDays = 90;

  // Newest first; none without an organization.
  virtual base::Future<std::vector<JobRecurrence>> listForOrganization();
  // Saves the schedule and asks for its first visits; a failed generation leaves it saved.
  virtual base::Future<JobRecurrence> create(RecurrenceDraft draft);
  // Writes the changed columns (none: no write) and always re-plans the visits from today.
  virtual base::Future<void> update(base::Json changes, std::string recurrenceId);
  // The number of booked visits removed.
  virtual base::Future<std::int64_t> end(std::string recurrenceId, bool keepScheduled);
  // The pattern's next `count` dates; empty on any failure.
  virtual base::Future<std::vector<base::DateTime>> previewDates(RecurrencePreviewRequest request);
  // Visits made; 0 on any failure.
  virtual base::Future<std::int64_t> generateVisits(std::string recurrenceId);
  virtual base::Future<std::int64_t> generateDueVisits();
  // Highest visit number first.
  virtual base::Future<std::vector<RecurrenceVisit>> visitsFor(std::string recurrenceId);

  // The last day a preview of `count` dates asks for: the start plus interval x count periods
  // (1, 7, 31, 31 and 366 days by frequency), or the end date when that comes first.
  static base::DateTime previewWindowEnd(const RecurrencePreviewRequest& request);
  // The local calendar date, "yyyy-MM-dd".
  static std::string dateOnly(const base::DateTime& when);
};

}  // namespace app
