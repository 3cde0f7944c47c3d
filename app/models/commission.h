// Commission plans, the entries recorded under them and a month's payout totals per technician.
// Money is integer cents; only a plan's rate is a real number (percent, or dollars per job).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

enum class CommissionBasis { percentRevenue, percentGrossProfit, flatPerJob };

inline constexpr CommissionBasis kCommissionBases[] = {CommissionBasis::percentRevenue,
                                                       CommissionBasis::percentGrossProfit,
                                                       CommissionBasis::flatPerJob};

struct CommissionBasisX {
  static const char* wire(CommissionBasis basis);
  static const char* label(CommissionBasis basis);
  // Anything but the two other wire values, absent included, is a percent of revenue.
  static CommissionBasis fromWire(const base::Json& value);
};

struct CommissionPlan {
  std::int64_t id = 0;
  std::string name = "Plan";
  CommissionBasis basis = CommissionBasis::percentRevenue;
  double rate = 0;
  bool isActive = true;

  // Throws std::invalid_argument for a row without a numeric id.
  static CommissionPlan fromRow(const base::Json& row);
  // 8 -> "8", 7.5 -> "7.50", 0.333 -> "0.33".
  static std::string _trim(double rate);
  // "$50 / job" for a flat plan, "8%" otherwise.
  std::string rateText() const;
};

struct CommissionEntry {
  std::int64_t id = 0;
  std::string userId;
  std::int64_t amountCents = 0;
  std::optional<std::int64_t> basisCents;
  std::optional<double> rate;
  std::string status = "pending";
  base::DateTime periodMonth =
      base::DateTime::fromMicrosecondsSinceEpoch(0);  // local midnight of the month's first day
  std::optional<std::int64_t> jobId, invoiceId, planId;
  std::optional<std::string> note;

  // `now` gives the month of an entry whose period is missing or no date.
  static CommissionEntry fromRow(const base::Json& row, base::DateTime now);
  bool isPending() const { return status == "pending"; }
};

struct CommissionPayout {
  std::string userId;
  std::int64_t pendingCents = 0, approvedCents = 0, paidCents = 0;
  std::int64_t owedCents() const { return pendingCents + approvedCents; }
  bool operator==(const CommissionPayout&) const = default;
};

struct CommissionMath {
  // Cents, halves away from zero: a flat plan pays its rate in dollars, a percent plan the rate
  // of the basis; a rate of 0 or less pays nothing.
  static std::int64_t amountCents(CommissionBasis basis, std::int64_t basisCents, double rate);
};

// Cents from typed dollars: trimmed, read as a decimal number (0 when unreadable), times 100,
// halves away from zero.
std::int64_t centsFromDollarText(const std::string& text);
// A typed decimal number, 0 when unreadable.
double numberFromText(const std::string& text);

}  // namespace app
