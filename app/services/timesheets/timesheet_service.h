// Weekly timesheets from the organization's job sessions: per technician hours, overtime and pay,
// and the two CSV exports (a detail + summary file for payroll services and a per-day file for
// QuickBooks time import). Weeks are local calendar weeks, Monday 00:00 up to the next Monday
// 00:00 (excluded), so a daylight-saving week is 167 or 169 hours long and nothing falls between
// two weeks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app {

struct TimesheetEntry {
  std::optional<std::int64_t> technicianId;
  std::string title;
  base::DateTime startTime;
  std::optional<base::DateTime> endTime;
  std::int64_t durationMinutes = 0;
  std::optional<std::string> notes;
  // Who recorded the session; places a session without a technician with the user's technician.
  std::optional<std::string> userId;

  std::string date() const;        // local "yyyy-MM-dd"
  std::string startLabel() const;  // local "h:mm a"
  std::string endLabel() const;    // local "h:mm a", or "—" while open
};

struct TechnicianSummary {
  std::string name;
  Money hourlyRate;
  std::vector<TimesheetEntry> entries;

  Money totalHours() const;
  Money regularHours() const;  // up to 40 a week
  Money overtimeHours() const;
  Money regularPay() const;
  Money overtimePay() const;  // at 1.5 times the rate
  Money totalPay() const;
};

// An active technician as the roster gives it.
struct TimesheetTechnician {
  std::int64_t id = 0;
  std::string fullName;
  Money hourlyRate;
  std::optional<std::string> userId;
};

class TimesheetService {
 public:
  static TimesheetService& instance();
  virtual ~TimesheetService() = default;

  static base::DateTime weekStart(const base::DateTime& date);
  // The next week's start: the end is not part of the week.
  static base::DateTime weekEnd(const base::DateTime& start);
  // The Sunday of the week, for labels.
  static base::DateTime weekLastDay(const base::DateTime& start);
  static base::DateTime previousWeek(const base::DateTime& start);
  static base::DateTime nextWeek(const base::DateTime& start);

  // Sessions starting in [start, end), newest first: those of the organization's that the backend
  // lets the signed-in user read.
  virtual base::Future<std::vector<TimesheetEntry>> loadEntries(base::DateTime start,
                                                               base::DateTime end);
  // Sorted by name, character code by character code.
  virtual base::Future<std::vector<TechnicianSummary>> buildSummaries(base::DateTime start,
                                                                      base::DateTime end);

  // The pure steps of the two loads, for reuse with rows read elsewhere.
  static std::vector<TimesheetEntry> entriesFromRows(const base::Json& rows,
                                                     const std::string& organizationId);
  static std::vector<TimesheetEntry> entriesFromRows(const supabase::Rows& rows,
                                                     const std::string& organizationId);
  static std::vector<TimesheetTechnician> techniciansFromRows(const base::Json& rows);
  static std::vector<TechnicianSummary> summarize(std::vector<TimesheetEntry> entries,
                                                  const std::vector<TimesheetTechnician>& roster);

  static std::string buildCsv(const std::vector<TechnicianSummary>& summaries,
                              const base::DateTime& weekStart);
  static std::string buildQuickBooksPayrollCsv(const std::vector<TechnicianSummary>& summaries,
                                               const base::DateTime& weekStart);
  // One CSV field: quoted when needed; a text a spreadsheet would run as a formula gets a
  // leading "'".
  static std::string csvField(const std::string& text);
};

}  // namespace app
