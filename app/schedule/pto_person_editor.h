// The sheet where an owner or admin looks after one person's time off: the hire date, a rule of
// the person's own for one kind (or the company's again), and hours added to the bank by hand.
// Writes go through the time-off service; the backend refuses members.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/schedule/pto_add_leave_sheet.h"
#include "app/services/time_off/pto_records.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/element.h"

namespace app {

// The rule block of one kind as its pickers and fields hold it.
struct PtoPersonRule {
  bool custom = false;
  std::string method;
  std::string payPeriod;
  std::string excess;
  std::string yearEnd;
  int fiscalMonth = 1;
  std::string perHour, perPeriod, cap, carry, weeks;

  // The person's own values where they hold one, else the company's.
  static PtoPersonRule from(const PtoPolicy& company, const PtoEmployeePolicy* own);
  // The override a save stores: what the method and year-end action leave out stays empty.
  PtoEmployeePolicy toOverride(const std::string& userId, const std::string& leaveType) const;
};

// The hours "Add hours" sends; none (refused) when blank, unreadable, zero or negative.
std::optional<double> ptoGrantAmount(const std::string& typed);

// "Hire date", or "Hired March 4, 2019".
std::string ptoHireTitle(const std::optional<base::DateTime>& hiredOn);
// "Years of service start on this date.", or "6 years with the company" (one included).
std::string ptoHireSubtitle(const std::optional<base::DateTime>& hiredOn,
                            const base::DateTime& now);

// Opens the editor full-height over the person's rows; true after a save or grant went through.
base::Future<bool> showPtoPersonEditor(ui::BuildContext& context, PtoPerson person,
                                       std::vector<PtoPolicy> policies,
                                       std::vector<PtoBalance> balances,
                                       std::vector<PtoEmployeePolicy> overrides,
                                       PtoSheetHooks hooks = {});

}  // namespace app
