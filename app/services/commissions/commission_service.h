// Commission plans and entries of the current organization on the backend, and a month's payout
// run: totals per technician and the month's bulk moves from pending to approved to paid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/models/commission.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

class CommissionService {
 public:
  static CommissionService& instance();

  // Plans by name descending; empty without an organization or on any failure (logged).
  base::Future<std::vector<CommissionPlan>> listPlans();
  // The plan's id as stored; none without an organization. Failures reach the caller.
  base::Future<std::optional<std::int64_t>> upsertPlan(std::optional<std::int64_t> id,
                                                       std::string name, CommissionBasis basis,
                                                       double rate, bool isActive);
  // Entries that name the plan keep their amounts. Failures reach the caller.
  base::Future<void> deletePlan(std::int64_t id);
  // The month's entries, newest first; empty without an organization or on any failure (logged).
  base::Future<std::vector<CommissionEntry>> listEntries(base::DateTime month);
  // A pending entry of the plan's amount for the technician's user id, in the month.
  base::Future<void> addEntry(std::string userId, CommissionPlan plan, std::int64_t basisCents,
                              base::DateTime month);
  // Every entry of the month in status `from` moves to `to` in one statement; "paid" stamps
  // paid_at. Failures reach the caller.
  base::Future<void> setStatusForPeriod(base::DateTime month, std::string from, std::string to);

  // One row a technician, in the order they first appear, highest owed first.
  static std::vector<CommissionPayout> payouts(const std::vector<CommissionEntry>& entries);
  // Local midnight of the first day of the date's month.
  static base::DateTime monthKey(base::DateTime date);
  // "2026-03-01".
  static std::string _monthWire(base::DateTime month);

 private:
  CommissionService() = default;
};

}  // namespace app
