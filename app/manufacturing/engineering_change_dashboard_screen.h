// The engineering change dashboard ("/engineering-change-dashboard"): change orders and requests
// raised, done, open and rejected over recent months, how many requests became orders, and orders
// raised per month.
#pragma once

#include <memory>
#include <string>

#include "app/services/sharing/desktop_share.h"
#include "app/services/engineering/engineering_change_report_service.h"
#include "app/services/reports/report_export.h"
#include "engine/core/widget.h"

namespace app {

// The share of decided items that went ahead, rounded half away from zero; none without any.
std::optional<int> decidedPercent(int completed, int rejected);
// The count of a full bar: the most orders and requests raised together in one month, at least 1.
int changeTrendScale(const EngineeringChangeSummary& summary);
ReportTable changeDashboardTable(const EngineeringChangeSummary* summary, int months);

// Keys: "ecd-loading", "ecd-none", "ecd-window", "ecd-window-<n>", "ecd-caption",
// "ecd-orders", "ecd-requests", "ecd-conversion", "ecd-conversion-count",
// "ecd-conversion-note", "ecd-trend", and the report actions' "report-copy" and "report-export".
class EngineeringChangeDashboardScreen : public ui::StatefulWidget {
 public:
  explicit EngineeringChangeDashboardScreen(ShareFile share = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), share(std::move(share)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ShareFile share;
};

}  // namespace app
