// The fixed manufacturing reports ("/manufacturing-reports"): shortages with their age, scrap and
// yield, and build orders by status, each tab shared as its CSV file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/reports/manufacturing_report_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// "unknown" → "Unknown", "on_hold" → "On Hold"; the five known statuses by their own labels.
std::string buildStatusLabel(const std::string& status);

// The reads behind the screen; each empty one reads the report service.
struct ManufacturingReportsSources {
  std::function<base::Future<std::vector<ShortageAgingLine>>()> shortages;
  std::function<base::Future<std::vector<ScrapYieldRow>>()> yields;
  std::function<base::Future<std::vector<BuildThroughputRow>>()> throughput;
};

// Keys: "mfg-reports-builder", "mfg-reports-export", "mfg-reports-refresh", "mfg-reports-loading",
// "mfg-reports-tab-<0..2>", "mfg-shortage-<i>", "mfg-yield-<id>", "mfg-status-<status>".
class ManufacturingReportsScreen : public ui::StatefulWidget {
 public:
  explicit ManufacturingReportsScreen(ManufacturingReportsSources sources = {}, ui::Key key = {})
      : StatefulWidget(std::move(key)), sources(std::move(sources)) {}
  std::shared_ptr<ui::StateBase> createState() const override;

  ManufacturingReportsSources sources;
};

}  // namespace app
