// One day's booked hours against capacity, per active technician and per active bookable
// resource, with the jobs behind them. Computed on demand; nothing of it is stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/scheduling/dispatch_board_entry.h"

namespace app {

enum class CapacityRowKind { technician, resource };

struct CapacityRow {
  // Booked hours within this much of capacity still fit.
  static constexpr double kTolerance = 0.05;

  CapacityRowKind kind = CapacityRowKind::technician;
  std::string name;
  std::optional<std::string> resourceType;  // resources only
  double capacityHours = 0;
  double bookedHours = 0;
  std::vector<std::string> skillNames;  // technicians only
  std::vector<DispatchBoardEntry> jobs;
  std::optional<std::string> leaveBadge;  // "Off · Sick" when the technician is off that day

  // Someone who is off is never overbooked; their remaining work needs cover instead.
  bool isOverbooked() const { return !leaveBadge && bookedHours > capacityHours + kTolerance; }
  bool needsCoverage() const { return leaveBadge.has_value() && bookedHours > kTolerance; }
  int jobCount() const { return static_cast<int>(jobs.size()); }
};

struct CapacityDayBoard {
  std::vector<CapacityRow> rows;  // technicians in roster order, then resources in catalog order

  std::vector<CapacityRow> technicians() const { return ofKind(CapacityRowKind::technician); }
  std::vector<CapacityRow> resources() const { return ofKind(CapacityRowKind::resource); }

 private:
  std::vector<CapacityRow> ofKind(CapacityRowKind kind) const {
    std::vector<CapacityRow> out;
    for (const auto& row : rows)
      if (row.kind == kind) out.push_back(row);
    return out;
  }
};

}  // namespace app
