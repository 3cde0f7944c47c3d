// The business report ("/reports"): key figures, six months of income, invoice health, revenue
// by technician and the top clients, on one scrolling page. A failed load shows its error with
// Retry; a report already shown stays while a new one loads.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/reports/business_report_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Where the screen gets its report: the business report service unless a test set another.
struct BusinessReportSource {
  std::function<base::Future<BusinessReport>()> loadReport;

  static BusinessReportSource current();
  static void setForTesting(std::optional<BusinessReportSource> source);
};

// The report's money text ("$1,234.50", "-$5.00").
std::string reportMoney(double amount);
// A ratio as whole percent ("87%") or with one decimal ("2.5%"), halves away from zero.
std::string reportPercent(double fraction, int decimals);

class BusinessReportScreen : public ui::StatefulWidget {
 public:
  explicit BusinessReportScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
