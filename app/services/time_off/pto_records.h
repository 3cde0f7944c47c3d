// Time-off records as the app reads and writes them: policies per leave kind, years-of-service
// bands, per-person overrides, banks and requests. Plain values; rows that do not have the
// expected shape make fromRow throw so the whole read fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

struct PtoServiceBand {
  std::string leaveType;
  int minYears = 0;
  std::optional<int> maxYears;  // none: "and after"
  double hoursEarned = 0;
  double perHoursWorked = 40;
  std::optional<double> yearlyHours;  // the bank stops growing past it

  static PtoServiceBand fromRow(const base::Json& row);
};

struct PtoPolicy {
  std::int64_t id = 0;
  std::string leaveType;
  std::string name;
  bool isActive = true;
  std::string accrualMethod = "none";
  bool requiresApproval = true;
  double hoursPerDay = 8;
  std::optional<double> hoursPerHourWorked;
  std::optional<double> hoursPerPeriod;
  std::optional<std::string> payPeriod;
  std::optional<double> maxBalanceHours;
  std::optional<double> yearlyAllowanceHours;
  std::optional<double> carryoverHours;
  std::optional<double> autoApproveHours;
  int minNoticeDays = 0;
  bool requiresProof = false;
  bool tracksBalance = true;
  std::string excessAction = "stop";
  std::string yearEndAction = "keep";
  int fiscalYearStartMonth = 1;
  std::optional<int> annualOnMonth;
  int annualOnDay = 1;
  std::optional<double> yearlyWeeks;
  std::vector<PtoServiceBand> serviceBands;

  static PtoPolicy fromRow(const base::Json& row);
  PtoPolicy copyWith(std::optional<bool> isActive = std::nullopt,
                     std::optional<std::vector<PtoServiceBand>> serviceBands = std::nullopt) const;
  // Columns of a save, in the order the backend gets them.
  base::Json toUpdate() const;
  std::string accrualLabel() const;
  std::string yearEndLabel() const;
};

struct PtoEmployeePolicy {
  std::string userId;
  std::string leaveType;
  std::optional<std::string> accrualMethod;
  std::optional<double> hoursPerHourWorked;
  std::optional<double> hoursPerPeriod;
  std::optional<std::string> payPeriod;
  std::optional<double> maxBalanceHours;
  std::optional<double> yearlyAllowanceHours;
  std::optional<double> carryoverHours;
  std::optional<std::string> excessAction;
  std::optional<std::string> yearEndAction;
  std::optional<int> fiscalYearStartMonth;
  std::optional<double> yearlyWeeks;

  static PtoEmployeePolicy fromRow(const base::Json& row);
  base::Json toUpsert(const std::string& organizationId) const;
};

struct PtoBalance {
  std::string userId;
  std::string leaveType;
  double hours = 0;

  static PtoBalance fromRow(const base::Json& row);
};

struct PtoRequest {
  std::int64_t id = 0;
  std::string userId;
  std::string leaveType;
  base::DateTime startsOn = base::DateTime::fromMicrosecondsSinceEpoch(0);  // local midnight
  base::DateTime endsOn = base::DateTime::fromMicrosecondsSinceEpoch(0);  // last day, included
  double hours = 0;
  std::string status;
  std::optional<std::string> reason;
  std::optional<std::string> proofUrl;

  static PtoRequest fromRow(const base::Json& row);
  bool isApproved() const { return status == "approved" || status == "auto_approved"; }
  bool isPending() const { return status == "pending"; }
  bool hasProof() const;
  std::string statusLabel() const;
  std::vector<base::DateTime> days() const;
};

struct PtoPerson {
  std::string userId;
  std::string name;
  std::optional<base::DateTime> hiredOn;
};

struct PtoSnapshot {
  std::vector<PtoPolicy> policies;
  std::vector<PtoBalance> myBalances;
  std::vector<PtoRequest> myRequests;
  std::vector<PtoRequest> pendingRequests;
  std::vector<PtoRequest> upcomingLeave;
  std::map<std::string, std::string> namesByUser;
};

// The stored name of the kind's first policy with a name that is not blank, else ptoLeaveLabel.
std::string ptoLeaveLabelFor(const std::string& kind, const std::vector<PtoPolicy>& policies);

// "yyyy-MM-dd" as local midnight of that date; none for anything else.
std::optional<base::DateTime> ptoParseDay(const base::Json& value);

}  // namespace app
