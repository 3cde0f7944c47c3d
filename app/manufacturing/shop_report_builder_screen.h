// The shop report builder ("/shop-report-builder"): pick a template, filters and columns, run it,
// keep the settings as named presets, and export the result as CSV or PDF.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/services/reports/shop_report_builder_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Empty members use the real exports.
struct ShopReportBuilderExports {
  std::function<base::Future<void>(const ShopReportResult&)> csv;
  // Nothing on success, else the failure's text.
  std::function<base::Future<std::optional<std::string>>(const ShopReportResult&)> pdf;
};

// The table shows this many rows; the exports hold them all.
inline constexpr std::size_t kShopReportShownRows = 200;

// Keys: actions "srb-save", "srb-csv", "srb-pdf"; "srb-template"; preset chips "srb-preset-" +
// name; "srb-search", "srb-status", "srb-shorts", "srb-overdue"; column chips "srb-col-" + id;
// "srb-run", "srb-error", "srb-count", "srb-table", rows "srb-row-" + index, "srb-empty",
// "srb-more"; the save dialog's "srb-name", "srb-name-cancel", "srb-name-save".
class ShopReportBuilderScreen : public ui::StatefulWidget {
 public:
  explicit ShopReportBuilderScreen(ShopReportBuilderExports exports = {}, ui::Key key = {});
  ShopReportBuilderExports exports;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
