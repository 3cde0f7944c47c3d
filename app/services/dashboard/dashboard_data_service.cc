/*
 * Gathers the dashboard's figures in one coroutine, loadKpis, which works on its own copy of the
 * sources with each gap filled from the app's singletons. The group flags are read first; the
 * money reads are then started together and awaited in order, and the device's job and part reads
 * follow one by one. These two halves have separate try blocks, so an error in one is reported and
 * the other still runs.
 */
#include "app/services/dashboard/dashboard_data_service.h"

#include <exception>
#include <optional>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/services/foundation/app_state.h"
#include "app/services/invoices/invoice_service.h"
#include "app/utils/local_datetime.h"
#include "base/debug_log.h"
#include "base/future.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

// The amount goes to the formatter as decimal text rather than as a double, so no binary rounding
// enters on the way.
std::string currency(const Money& amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

DashboardKpiSources withAppDefaults(DashboardKpiSources s) {
  // Each member is tested by itself, so a caller may replace one source and keep the app's own for
  // the others.
  if (!s.groups) {
    s.groups = [] {
      const WxAppState& state = WxAppState::instance();
      return DashboardKpiSources::Groups{state.showPlanningGroup, state.showPurchasingGroup};
    };
  }
  if (!s.incomeThisMonth)
    s.incomeThisMonth = [] { return InvoiceService::instance().getIncomeThisMonth(); };
  if (!s.outstandingBalance)
    s.outstandingBalance = [] { return InvoiceService::instance().getOutstandingBalance(); };
  if (!s.outstandingInvoices)
    s.outstandingInvoices = [] { return InvoiceService::instance().countOutstandingInvoices(); };
  if (!s.jobs) s.jobs = [] { return SQLiteManager::instance().getJobs(); };
  if (!s.jobsOfDay) {
    s.jobsOfDay = [](std::int64_t start, std::int64_t end) {
      return SQLiteManager::instance().getJobsCopy(start, end);
    };
  }
  if (!s.parts) s.parts = [] { return SQLiteManager::instance().getParts(); };
  return s;
}

// Must be called from inside a catch block, because std::current_exception returns null when no
// exception is being handled.
void report(const char* what) {
  base::debugConsole(std::string("DashboardDataService ") + what +
                     " KPIs error: " + base::describeError(std::current_exception()));
}

}  // namespace

std::string DashboardKpiData::incomeThisMonthFormatted() const {
  return currency(incomeThisMonth);
}

std::string DashboardKpiData::outstandingBalanceFormatted() const {
  return currency(outstandingBalance);
}

DashboardDataService& DashboardDataService::instance() {
  // Allocated once and never deleted, so no destructor runs for it at program exit.
  static DashboardDataService* service = new DashboardDataService();
  return *service;
}

DashboardDataService::DashboardDataService(DashboardKpiSources sources)
    : sources_(std::move(sources)) {}

bool DashboardDataService::isActiveStatus(const std::string& status) {
  return status != "Completed" && status != "Invoiced" && status != "Cancelled";
}

bool DashboardDataService::isLowStock(std::optional<double> quantity,
                                      std::optional<double> safetyStock) {
  return quantity && safetyStock && *quantity <= *safetyStock;
}

base::Future<DashboardKpiData> DashboardDataService::loadKpis() {
  // Copied so that a test swapping the sources mid-load cannot pull them away from under us.
  const DashboardKpiSources s = withAppDefaults(sources_);
  DashboardKpiData data;
  const DashboardKpiSources::Groups groups = s.groups();
  data.showTodaysJobs = groups.planning;
  data.showLowStock = groups.purchasing;

  // The three are asked for at once, as one after another took the sum of their times. Each
  // figure is written only once it is whole and in turn, so a failure leaves it and the later
  // ones at 0.
  std::optional<base::Future<Money>> balance;
  // Empty until its read has been started, which tells the handler below whether there is a future
  // to attend to.
  std::optional<base::Future<int>> invoices;
  try {
    base::Future<Money> income = s.incomeThisMonth();
    balance = s.outstandingBalance();
    invoices = s.outstandingInvoices();
    data.incomeThisMonth = co_await income;
    data.outstandingBalance = co_await *balance;
    data.outstandingInvoices = co_await *invoices;
  } catch (...) {
    report("Supabase");
    // What the later reads answer is of no interest now.
    if (balance) balance->onComplete([] {});
    if (invoices) invoices->onComplete([] {});
  }

  try {
    int active = 0;
    for (const auto& job : co_await s.jobs())
      if (isActiveStatus(job.status())) ++active;
    // Set after the loop, so an error while the rows are being counted leaves 0 and not a partial
    // count.
    data.activeJobs = active;

    const base::DateTime today = localMidnight(base::DateTime::now());
    // The end is the next local midnight, not the start plus 24 hours, which matters on days when
    // the clocks change.
    auto rows = co_await s.jobsOfDay(today.microsecondsSinceEpoch(),
                                     localMidnight(today, 1).microsecondsSinceEpoch());
    // Taken before the move, after which rows can no longer be relied on for its size.
    const int count = static_cast<int>(rows.size());
    data.todaysJobRows = std::move(rows);
    data.todaysJobs = count;

    // With the purchasing group hidden the parts are not read and the figure stays 0; the jobs
    // above are read whatever the planning flag says.
    if (data.showLowStock) {
      int low = 0;
      for (const auto& part : co_await s.parts())
        if (isLowStock(part.quantity(), part.safetyStock())) ++low;
      data.lowStockParts = low;
    }
  } catch (...) {
    report("SQLite");
  }
  co_return data;
}

}  // namespace app
