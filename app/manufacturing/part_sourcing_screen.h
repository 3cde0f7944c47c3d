// The part sourcing page ("/part-sourcing"): candidate parts side by side with every quote on
// file, what was last paid, lead time, stock and remaining life, and the parts going away that
// products still use.
#pragma once

#include <memory>
#include <vector>

#include "app/services/sharing/desktop_share.h"
#include "app/services/reports/report_export.h"
#include "app/services/sourcing/part_sourcing_records.h"
#include "engine/core/widget.h"

namespace app {

// "$1,234.50": the locale's grouping and decimals, always the dollar sign.
std::string sourcingMoney(double amount);
// The tables the two tabs copy and export.
ReportTable partComparisonTable(const std::vector<PartSourcing>& parts);
ReportTable obsolescenceTable(const std::vector<ObsolescenceExposure>& items);
// No replacement chosen and the last-time buy at most 120 days off, or passed.
bool exposureIsUrgent(const ObsolescenceExposure& item);

// Keys: "sourcing-tabs"; compare tab: "sourcing-search", "sourcing-result-<id>",
// "sourcing-card-<id>", "sourcing-cheapest", "sourcing-remove-<id>", "sourcing-twin-<id>",
// "sourcing-dup-<group>-<id>"; going-away tab: "exposure-loading", "exposure-retry",
// "exposure-header", "exposure-<part id>", "exposure-urgent-<part id>"; the report actions'
// "report-copy" and "report-export".
class PartSourcingScreen : public ui::StatefulWidget {
 public:
  explicit PartSourcingScreen(ShareFile share = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), share(std::move(share)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ShareFile share;  // the export's share step; the desktop's by default
};

}  // namespace app
