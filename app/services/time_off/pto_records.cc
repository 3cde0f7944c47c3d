/*
 * Converts time-off rows between JSON and plain structs, and words policies and requests for
 * display. The fromRow methods read through small typed column helpers: an absent or null column
 * becomes a default or an empty optional, while a wrong type, a missing id or an unreadable
 * request date throws. The save methods go the other way and write empty optionals as explicit
 * nulls. Service bands do not come with a policy row; they are attached afterwards through
 * copyWith, and the accrual label depends on them.
 */
#include "app/services/time_off/pto_records.h"

#include <algorithm>
#include <tuple>
#include <stdexcept>

#include "app/services/scheduling/technician_leave_index.h"
#include "app/services/time_off/pto_math.h"
#include "app/utils/money.h"

namespace app {

namespace {

// A missing key and a stored null look the same to the readers below. The reference points into
// the row or at the static null, so it must not outlive the row.
const base::Json& column(const base::Json& row, const char* key) {
  static const base::Json none;
  const auto it = row.find(key);
  return it == row.end() ? none : *it;
}

[[noreturn]] void wrongType(const char* key) {
  throw std::runtime_error(std::string("time-off row: ") + key + " has the wrong type");
}

// Does not throw on an unexpected type: a number 7 reads as "7", and a missing column reads as the
// text "null", not as an empty string.
std::string anyText(const base::Json& row, const char* key) {
  const base::Json& v = column(row, key);
  if (v.is_null()) return "null";
  return v.is_string() ? v.get<std::string>() : v.dump();
}

std::optional<double> optReal(const base::Json& row, const char* key) {
  const base::Json& v = column(row, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) wrongType(key);
  return v.get<double>();
}

// Goes through double, so 2.0 is accepted as 2 and a fraction is cut towards zero, 2.9 giving 2.
std::optional<int> optInt(const base::Json& row, const char* key) {
  const base::Json& v = column(row, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_number()) wrongType(key);
  return static_cast<int>(v.get<double>());
}

std::optional<bool> optBool(const base::Json& row, const char* key) {
  const base::Json& v = column(row, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_boolean()) wrongType(key);
  return v.get<bool>();
}

std::optional<std::string> optText(const base::Json& row, const char* key) {
  const base::Json& v = column(row, key);
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) wrongType(key);
  return v.get<std::string>();
}

// Unlike the optional readers, this throws on a missing or null id as well, because null is not a
// number.
std::int64_t requiredId(const base::Json& row) {
  const base::Json& v = column(row, "id");
  if (!v.is_number()) wrongType("id");
  return static_cast<std::int64_t>(v.get<double>());
}

base::DateTime requiredDay(const base::Json& row, const char* key) {
  auto day = ptoParseDay(column(row, key));
  if (!day) wrongType(key);
  return *day;
}

// Yields an explicit null for an empty value, so a save has the same set of columns whatever is
// filled in.
template <typename T>
base::Json orNull(const std::optional<T>& v) {
  return v ? base::Json(*v) : base::Json();
}

// The rate columns that a policy and a person's override share.
template <typename P>
void readRates(const base::Json& row, P& p) {
  p.hoursPerHourWorked = optReal(row, "hours_per_hour_worked");
  p.hoursPerPeriod = optReal(row, "hours_per_period");
  p.payPeriod = optText(row, "pay_period");
  p.maxBalanceHours = optReal(row, "max_balance_hours");
  p.yearlyAllowanceHours = optReal(row, "yearly_allowance_hours");
  p.carryoverHours = optReal(row, "carryover_hours");
}

// Mirror of readRates: a rate column added to one belongs in the other too, or it is lost between
// reading and saving.
template <typename P>
void writeRates(base::Json& j, const P& p) {
  j["hours_per_hour_worked"] = orNull(p.hoursPerHourWorked);
  j["hours_per_period"] = orNull(p.hoursPerPeriod);
  j["pay_period"] = orNull(p.payPeriod);
  j["max_balance_hours"] = orNull(p.maxBalanceHours);
  j["yearly_allowance_hours"] = orNull(p.yearlyAllowanceHours);
  j["carryover_hours"] = orNull(p.carryoverHours);
}

std::string nowUtcIso() { return base::DateTime::nowUtc().toIso8601String(); }

}  // namespace

std::optional<base::DateTime> ptoParseDay(const base::Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  int y = 0, m = 0, d = 0;
  // Needs three numbers and at least ten characters, so "2026-3-2" is refused. What follows the
  // day is not read: "2026-03-02T10:00" gives the same midnight as "2026-03-02".
  if (text.size() >= 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 && m >= 1 &&
      m <= 12 && d >= 1 && d <= 31)
    return base::DateTime::local(y, m, d);
  return std::nullopt;
}

// Defaults replace absent or null columns only. A stored per_hours_worked of 0 stays 0, which is
// why ptoBandSentence guards its division.
PtoServiceBand PtoServiceBand::fromRow(const base::Json& row) {
  PtoServiceBand b;
  b.leaveType = anyText(row, "leave_type");
  b.minYears = optInt(row, "min_years").value_or(0);
  b.maxYears = optInt(row, "max_years");
  b.hoursEarned = optReal(row, "hours_earned").value_or(0);
  b.perHoursWorked = optReal(row, "per_hours_worked").value_or(40);
  b.yearlyHours = optReal(row, "yearly_hours");
  return b;
}

// The id is the one column that must be present. The rest fall back to defaults when absent, but a
// present value of the wrong type still throws, except in leave_type and name, which take any type
// as text.
PtoPolicy PtoPolicy::fromRow(const base::Json& row) {
  PtoPolicy p;
  p.id = requiredId(row);
  p.leaveType = anyText(row, "leave_type");
  p.name = anyText(row, "name");
  p.isActive = optBool(row, "is_active").value_or(true);
  p.accrualMethod = optText(row, "accrual_method").value_or("none");
  p.requiresApproval = optBool(row, "requires_approval").value_or(true);
  p.hoursPerDay = optReal(row, "hours_per_day").value_or(8);
  readRates(row, p);
  p.autoApproveHours = optReal(row, "auto_approve_hours");
  p.minNoticeDays = optInt(row, "min_notice_days").value_or(0);
  p.requiresProof = optBool(row, "requires_proof").value_or(false);
  p.tracksBalance = optBool(row, "tracks_balance").value_or(true);
  p.excessAction = optText(row, "excess_action").value_or("stop");
  p.yearEndAction = optText(row, "year_end_action").value_or("keep");
  p.fiscalYearStartMonth = optInt(row, "fiscal_year_start_month").value_or(1);
  // Left empty when absent instead of defaulting to 1, so that toUpdate can tell it was not set
  // and use the fiscal month.
  p.annualOnMonth = optInt(row, "annual_on_month");
  p.annualOnDay = optInt(row, "annual_on_day").value_or(1);
  p.yearlyWeeks = optReal(row, "yearly_weeks");
  return p;
}

// An empty optional means "leave unchanged". To remove the bands, pass an empty vector;
// std::nullopt keeps the current ones.
PtoPolicy PtoPolicy::copyWith(std::optional<bool> active,
                              std::optional<std::vector<PtoServiceBand>> bands) const {
  PtoPolicy p = *this;
  if (active) p.isActive = *active;
  if (bands) p.serviceBands = std::move(*bands);
  return p;
}

// Leaves out id, leave_type and the service bands, so whoever sends this must select the row and
// save the bands separately.
base::Json PtoPolicy::toUpdate() const {
  base::Json j = base::Json::object();
  j["name"] = name;
  j["is_active"] = isActive;
  j["accrual_method"] = accrualMethod;
  writeRates(j, *this);
  j["requires_approval"] = requiresApproval;
  j["auto_approve_hours"] = orNull(autoApproveHours);
  j["min_notice_days"] = minNoticeDays;
  j["hours_per_day"] = hoursPerDay;
  j["requires_proof"] = requiresProof;
  j["tracks_balance"] = tracksBalance;
  j["excess_action"] = excessAction;
  j["year_end_action"] = yearEndAction;
  j["fiscal_year_start_month"] = fiscalYearStartMonth;
  // With no month set and a fiscal year starting in 4, this writes 4.
  j["annual_on_month"] = annualOnMonth.value_or(fiscalYearStartMonth);
  j["annual_on_day"] = annualOnDay;
  // Weeks left over from an earlier method are saved as null; the value in this object stays.
  j["yearly_weeks"] = accrualMethod == "yearly_weeks" ? orNull(yearlyWeeks) : base::Json();
  j["updated_at"] = nowUtcIso();
  return j;
}

std::string PtoPolicy::accrualLabel() const {
  static const char* const months[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};
  if (accrualMethod == "per_hour_worked") {
    return Money::fromDouble(hoursPerHourWorked.value_or(0)).toString(4) +
           " hours per hour worked";
  }
  if (accrualMethod == "per_month") return ptoHours(hoursPerPeriod) + " hours each month";
  if (accrualMethod == "per_pay_period")
    return ptoHours(hoursPerPeriod) + " hours " + payPeriod.value_or("per period");
  if (accrualMethod == "front_load") {
    // The month comes unchecked from the row, so it is clamped before indexing: 0 reads as January
    // and 13 as December.
    const int month = std::clamp(fiscalYearStartMonth, 1, 12);
    // The yearly allowance wins, the per-period hours stand in for it, and with neither the text
    // says 0 hours.
    return ptoHours(yearlyAllowanceHours ? yearlyAllowanceHours : hoursPerPeriod) +
           " hours at the start of the fiscal year (" + months[month - 1] + ")";
  }
  // Describes the first band in stored order, without sorting by years, so the caller's order
  // decides which one is shown.
  if (accrualMethod == "service_years")
    return serviceBands.empty() ? "By years of service, from hours on the time card"
                                : ptoBandSentence(serviceBands.front());
  if (accrualMethod == "yearly_weeks") return ptoWeeksSentence(yearlyWeeks.value_or(0), hoursPerDay);
  return "No automatic accrual";
}

std::string PtoPolicy::yearEndLabel() const {
  // An absent carryover means no limit, while a stored 0 is a limit and reads "Roll over 0 hours".
  if (yearEndAction == "rollover")
    return "Roll over " +
           (carryoverHours ? ptoHours(carryoverHours) + " hours" : std::string("the full balance"));
  if (yearEndAction == "payout") return "Pay out unused hours";
  if (yearEndAction == "forfeit") return "Drop unused hours";
  return "Keep the balance";
}

// No defaults are filled in here, unlike for a policy: an empty field keeps "not set for this
// person" apart from a value that happens to equal a default.
PtoEmployeePolicy PtoEmployeePolicy::fromRow(const base::Json& row) {
  PtoEmployeePolicy p;
  p.userId = anyText(row, "user_id");
  p.leaveType = anyText(row, "leave_type");
  p.accrualMethod = optText(row, "accrual_method");
  readRates(row, p);
  p.excessAction = optText(row, "excess_action");
  p.yearEndAction = optText(row, "year_end_action");
  p.fiscalYearStartMonth = optInt(row, "fiscal_year_start_month");
  p.yearlyWeeks = optReal(row, "yearly_weeks");
  return p;
}

base::Json PtoEmployeePolicy::toUpsert(const std::string& organizationId) const {
  base::Json j = base::Json::object();
  j["organization_id"] = organizationId;
  j["user_id"] = userId;
  j["leave_type"] = leaveType;
  j["accrual_method"] = orNull(accrualMethod);
  writeRates(j, *this);
  j["excess_action"] = orNull(excessAction);
  j["year_end_action"] = orNull(yearEndAction);
  j["fiscal_year_start_month"] = orNull(fiscalYearStartMonth);
  // An override with no method of its own compares unequal, so its weeks are written as null too.
  j["yearly_weeks"] = accrualMethod == std::optional<std::string>("yearly_weeks")
                          ? orNull(yearlyWeeks)
                          : base::Json();
  j["updated_at"] = nowUtcIso();
  return j;
}

PtoBalance PtoBalance::fromRow(const base::Json& row) {
  optReal(row, "accrued_ytd");  // checked for type only
  optReal(row, "used_ytd");
  // Positional initialisation: the order here must follow the order of the fields in PtoBalance.
  return {anyText(row, "user_id"), anyText(row, "leave_type"), optReal(row, "hours").value_or(0)};
}

PtoRequest PtoRequest::fromRow(const base::Json& row) {
  PtoRequest r;
  r.id = requiredId(row);
  r.userId = anyText(row, "user_id");
  r.leaveType = anyText(row, "leave_type");
  r.status = anyText(row, "status");
  r.startsOn = requiredDay(row, "starts_on");
  r.endsOn = requiredDay(row, "ends_on");
  r.hours = optReal(row, "hours").value_or(0);
  r.reason = optText(row, "reason");
  r.proofUrl = optText(row, "proof_url");
  return r;
}

bool PtoRequest::hasProof() const {
  return proofUrl && proofUrl->find_first_not_of(" \t\r\n") != std::string::npos;
}

// An unknown status is shown as stored, so a new backend status still yields some text.
std::string PtoRequest::statusLabel() const {
  if (status == "pending") return "Waiting for approval";
  if (status == "approved") return "Approved";
  if (status == "auto_approved") return "Approved automatically";
  if (status == "rejected") return "Declined";
  if (status == "cancelled") return "Cancelled";
  return status;
}

std::vector<base::DateTime> PtoRequest::days() const {
  std::vector<base::DateTime> out;
  const base::DateTime s = startsOn.toLocal(), e = endsOn.toLocal();
  // Step by calendar date: the day number overflows into the next month by itself.
  for (int i = 0;; ++i) {
    // Built from the date each time, not by adding 24 hours, which would leave midnight when the
    // clocks change. From 30 March, i = 3 asks for day 33 and gets 2 April.
    const base::DateTime day = base::DateTime::local(s.year(), s.month(), s.day() + i);
    // Compares dates without times, so the last day is included whatever its hour. When the end
    // lies before the start, the loop stops at i = 0 and the result is empty.
    if (std::make_tuple(day.year(), day.month(), day.day()) >
        std::make_tuple(e.year(), e.month(), e.day()))
      break;
    out.push_back(day);
  }
  return out;
}

// The first match in list order wins, active or not. Blank names are skipped, but a name with
// outer spaces is returned with them.
std::string ptoLeaveLabelFor(const std::string& kind, const std::vector<PtoPolicy>& policies) {
  for (const auto& p : policies)
    if (p.leaveType == kind && p.name.find_first_not_of(" \t\r\n") != std::string::npos)
      return p.name;
  return ptoLeaveLabel(kind);
}

}  // namespace app
