// What a set of change orders does to the cost of one machine, and how much change is raised and
// done over the last months. Reads only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/supabase/rows.h"

namespace app {

struct SavingsLine {
  std::string action;
  std::string partNumber;
  std::string description;
  double qtyChange = 0;  // per machine; negative takes out
  double unitCost = 0;   // 0 when not priced
  bool priced = false;
  bool rolledUp = false;  // a sub-assembly, priced as the sum of its lines

  double costChange() const { return priced ? qtyChange * unitCost : 0; }
  bool operator==(const SavingsLine&) const = default;
};

struct ChangeSavings {
  std::vector<SavingsLine> lines;
  std::vector<std::string> ecoNumbers;  // ascending

  double addedPerMachine() const;
  double removedPerMachine() const;  // a magnitude
  double savedPerMachine() const { return removedPerMachine() - addedPerMachine(); }
  std::vector<SavingsLine> unpriced() const;
};

struct ChangeMonth {
  base::DateTime month;  // local midnight of the first day
  int raised = 0;
  int completed = 0;
  int rejected = 0;
  bool operator==(const ChangeMonth&) const = default;
};

struct ChangeRollup {
  int raised = 0;
  int completed = 0;
  int stillOpen = 0;
  int rejected = 0;
  std::vector<ChangeMonth> months;  // oldest first
};

struct EngineeringChangeSummary {
  ChangeRollup orders;
  ChangeRollup requests;
  int convertedRequests = 0;
};

class EngineeringChangeReportService {
 public:
  static EngineeringChangeReportService& instance();

  // Lines of the change orders with the given ids, in order, priced from one cost book. Empty
  // without an organization or ids. Backend failures fail the future.
  base::Future<ChangeSavings> savingsFor(std::vector<std::int64_t> ecoIds);
  // Change orders and requests created since the first day of the month `months` − 1 before
  // this one; every row in the window is counted, past the server's row cap.
  base::Future<EngineeringChangeSummary> summary(int months);

  // Tests on a row's status text (empty when it has none).
  using StatusTest = std::function<bool(std::string_view status)>;
  // Rows whose created_at does not parse count as raised and open, in no month.
  static ChangeRollup rollup(const StatusTest& done, const StatusTest& rejected, int months,
                             const supabase::Rows& rows, const base::DateTime& start);
  // Local midnight of the first day of the month `months` − 1 before today's.
  static base::DateTime windowStart(int months, const base::DateTime& today);
  // Per machine, by action: "add" new or 1; "remove" minus the BOM's, new or 1; others
  // (new, else old') − old', where old' is old, the BOM's or 0.
  static double qtyChange(std::string_view action, std::optional<double> newQty,
                          std::optional<double> oldQty, std::optional<double> bomQty);
  // The first value that is a number above 0.
  static std::optional<double> firstPositive(const std::vector<base::Json>& values);
};

}  // namespace app
