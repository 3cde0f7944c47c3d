// The CRM and collections report ("/crm-ops-reports"): the lead pipeline, receivables aging,
// messages and campaigns, and technician utilization. A failed load shows its error with Retry;
// a report already shown stays while a new one loads.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/reports/crm_ops_report_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

struct CrmOpsReportSource {
  std::function<base::Future<CrmOpsReport>()> loadReport;

  static CrmOpsReportSource current();
  static void setForTesting(std::optional<CrmOpsReportSource> source);
};

// "12.3h · 2%": the hours with one decimal and the share of capacity, 0 to 200 percent.
std::string crmUtilizationText(const TechUtilization& tech);

class CrmOpsReportScreen : public ui::StatefulWidget {
 public:
  explicit CrmOpsReportScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
