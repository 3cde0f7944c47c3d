// The business key figures of the home screen and the key-figure panel: money from the backend,
// jobs and stock from the device. A figure that cannot be worked out is zero; the others still
// come.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/sqlite/queries/read.h"
#include "app/utils/money.h"
#include "base/future.h"

namespace app {

struct DashboardKpiData {
  Money incomeThisMonth;
  Money outstandingBalance;
  int activeJobs = 0;
  int todaysJobs = 0;  // the size of todaysJobRows
  int lowStockParts = 0;
  int outstandingInvoices = 0;
  std::vector<GetJobsCopyRow> todaysJobRows;  // by scheduled start
  bool showTodaysJobs = true;                 // the planning group's flag at the load
  bool showLowStock = true;                   // the purchasing group's flag at the load

  // "$1,234.50" in the default locale.
  std::string incomeThisMonthFormatted() const;
  std::string outstandingBalanceFormatted() const;
};

// Where the figures are read from; an empty member stands for the app's own.
struct DashboardKpiSources {
  struct Groups {
    bool planning = true;
    bool purchasing = true;
  };
  std::function<Groups()> groups;
  std::function<base::Future<Money>()> incomeThisMonth;
  std::function<base::Future<Money>()> outstandingBalance;
  std::function<base::Future<int>()> outstandingInvoices;  // how many
  std::function<base::Future<std::vector<GetJobsRow>>()> jobs;
  // The jobs of [dayStartUs, dayEndUs).
  std::function<base::Future<std::vector<GetJobsCopyRow>>(std::int64_t dayStartUs,
                                                          std::int64_t dayEndUs)>
      jobsOfDay;
  std::function<base::Future<std::vector<GetPartsRow>>()> parts;
};

class DashboardDataService {
 public:
  static DashboardDataService& instance();
  explicit DashboardDataService(DashboardKpiSources sources = {});

  // Never fails. The backend figures are read at once and taken in turn (income, balance,
  // invoices), then the local ones are read in turn (active jobs, today's jobs, low stock); a
  // failure zeroes its figure and every later one of its group, and is written to the debug
  // console.
  base::Future<DashboardKpiData> loadKpis();

  // Exactly "Completed", "Invoiced" and "Cancelled" are finished; any other text is open work.
  static bool isActiveStatus(const std::string& status);
  // Both numbers present and the quantity at or below the safety stock.
  static bool isLowStock(std::optional<double> quantity, std::optional<double> safetyStock);

  void setSourcesForTesting(DashboardKpiSources sources) { sources_ = std::move(sources); }

 private:
  DashboardKpiSources sources_;
};

}  // namespace app
