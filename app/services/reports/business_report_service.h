// The business report of the current organization over six calendar months: income by month,
// revenue by technician, top clients, invoice health, the average ticket and job completion.
// Everything is read afresh for each report, in one call, and nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/time.h"

namespace app {

struct MonthlyIncome {
  base::DateTime month;  // local midnight of the month's first day
  double amount = 0;
  // The month's abbreviated name ("Jan").
  std::string label() const;
};

struct TechRevenue {
  std::string name;
  double revenue = 0;
};

struct ClientRevenue {
  std::string name;
  double revenue = 0;
};

struct InvoiceSummary {
  double totalInvoiced = 0, totalCollected = 0, totalWrittenOff = 0;
  int paidCount = 0, overdueCount = 0;
};

struct JobCompletionStats {
  int totalJobs = 0, completedJobs = 0;
};

struct BusinessReport {
  std::vector<MonthlyIncome> monthlyIncome;  // six months, oldest first
  std::vector<TechRevenue> techRevenue;      // at most 8, highest first
  std::vector<ClientRevenue> topClients;     // at most 10, highest first
  InvoiceSummary invoiceSummary;
  double avgTicket = 0;
  JobCompletionStats jobCompletion;

  static BusinessReport empty() { return {}; }
};

class BusinessReportService {
 public:
  static BusinessReportService& instance();

  // Without an organization the empty report, with no backend call. A failed read fails the
  // report (after the debug line), so that the screen can say so rather than show zeros.
  base::Future<BusinessReport> loadReport();
  // The same with `now` as the current moment.
  base::Future<BusinessReport> loadReportAt(base::DateTime now);

  // Local midnight of the first day of the month five months before now's.
  static base::DateTime windowStart(base::DateTime now);

 private:
  BusinessReportService() = default;
};

}  // namespace app
