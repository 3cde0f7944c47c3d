// The change savings page ("/change-savings"): tick the change orders of a cost-reduction project
// and see what they take off, or add to, the cost of one machine and of a year's production.
#pragma once

#include <memory>
#include <string>

#include "app/services/sharing/desktop_share.h"
#include "app/services/engineering/engineering_change_report_service.h"
#include "app/services/reports/report_export.h"
#include "engine/core/widget.h"

namespace app {

// "$1,234.50" in the current locale; with `signed`, a leading "+" above zero too.
std::string savingsMoney(double amount, bool withSign = false);
// The table the copy and export actions hand on.
ReportTable changeSavingsTable(const ChangeSavings* result, int machinesPerYear);

// Keys: "savings-loading", "savings-empty", "savings-eco-<id>", "savings-price",
// "savings-result", "savings-machines", "savings-yearly", "savings-unpriced", "savings-line-<i>",
// and the report actions' "report-copy" and "report-export".
class ChangeSavingsScreen : public ui::StatefulWidget {
 public:
  explicit ChangeSavingsScreen(ShareFile share = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), share(std::move(share)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ShareFile share;  // the export's share step; the desktop's by default
};

}  // namespace app
