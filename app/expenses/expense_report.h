// Reading expense rows: receipts grouped under their trip or project reports, open reports apart
// from closed ones, the receipts that belong to no listed report, and tolerant reads of ids,
// amounts and photo counts. Pure: nothing here talks to the backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace app {

// An integer id of a row: an integer as it is, any other number cut toward zero, else none.
std::optional<std::int64_t> expenseKey(const base::Json& value);
// The row's "amount" in dollars; 0 when missing.
double expenseAmount(const base::Json& row);
// The row's "image_count", else 1 for a stored photo address, else 0.
std::int64_t expenseImageCount(const base::Json& row);
std::string expenseKindLabel(const base::Json& kind);
// Why a receipt may not go on the chosen report (none chosen: never).
std::optional<std::string> receiptAddBlock(bool reportChosen,
                                           const std::optional<std::string>& reportStatus);

struct ExpenseReportGroup {
  base::Json report;
  std::vector<base::Json> receipts;

  std::int64_t id() const;
  std::string title() const;
  std::string status() const;
  std::string kind() const;
  std::optional<std::string> approvalTier() const;
  double total() const;
  bool isOpen() const { return status() == "draft"; }
};

struct GroupedExpenses {
  std::vector<ExpenseReportGroup> reports;
  std::vector<base::Json> loose;

  std::vector<const ExpenseReportGroup*> openReports() const;
  std::vector<const ExpenseReportGroup*> closedReports() const;
};

GroupedExpenses groupExpenses(const std::vector<base::Json>& reports,
                              const std::vector<base::Json>& receipts);

}  // namespace app
