// The three fixed manufacturing reports (shortage aging, scrap and yield, build throughput), read
// for the current organization, their CSV texts, and their sharing as files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/sharing/desktop_share.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

struct ShortageAgingLine {
  std::int64_t partId = 0;
  std::string partNumber;  // "#" and the id when the line has none
  std::string description;
  double shortQty = 0;
  double onHand = 0;
  std::optional<base::DateTime> orderByDate;
  int daysOverdue = 0;
  std::string source;  // "Build order" or "ATP"
  std::optional<std::string> buildOrder;
};

struct ScrapYieldRow {
  std::int64_t id = 0;
  std::string orderNumber;
  std::string bom;  // "BOM" without one
  double quantity = 0;
  double qtyGood = 0;  // the planned quantity when none is recorded
  double qtyScrap = 0;
  std::optional<double> yieldPct;
  std::string status;
};

struct BuildThroughputRow {
  std::string status;  // "unknown" for build orders without one
  int count = 0;
};

class ManufacturingReportService {
 public:
  static ManufacturingReportService& instance();

  // Each is empty without an organization; backend failures reach the caller.
  // Most overdue first, then most to buy. Without open build orders: the parts the availability
  // report shows short, as "ATP" lines.
  base::Future<std::vector<ShortageAgingLine>> shortageAging();
  // The 50 most recently updated build orders.
  base::Future<std::vector<ScrapYieldRow>> scrapYieldSummary();
  // Most build orders first; ties in the order first met.
  base::Future<std::vector<BuildThroughputRow>> throughputByStatus();

  // Whole calendar days from the order-by date (as the value holds it) to today; 0 when none or
  // not yet past.
  static int daysOverdue(const std::optional<base::DateTime>& orderBy, const base::DateTime& today);

  static std::string shortageAgingCsv(const std::vector<ShortageAgingLine>& lines);
  static std::string scrapYieldCsv(const std::vector<ScrapYieldRow>& rows);
  static std::string throughputCsv(const std::vector<BuildThroughputRow>& rows);
  // One line without its line end; text a spreadsheet would run as a formula gets a leading "'".
  static std::string csvRow(const std::vector<std::string>& cells);
  static std::string csvEscape(const std::string& cell);
  // 5 → "5.0", 2.25 → "2.25"; an exponent only from 1e21 up and below 1e-6.
  static std::string csvNumber(double value);

 private:
  ManufacturingReportService() = default;
};

class ManufacturingReportExportService {
 public:
  static ManufacturingReportExportService& instance();

  // Each writes its CSV into the private temporary folder as <stem>_yyyyMMdd_HHmm.csv and hands
  // it on; failures reach the caller.
  base::Future<void> shareShortageAging(std::vector<ShortageAgingLine> lines);
  base::Future<void> shareScrapYield(std::vector<ScrapYieldRow> rows);
  base::Future<void> shareThroughput(std::vector<BuildThroughputRow> rows);

  // Replaces a file of that name; the file stays in the folder.
  base::Future<void> _share(std::string csv, std::string fileStem, std::string subject);

  // Where files go; the desktop's save dialog and mail composer unless replaced (tests record).
  void setShare(ShareFile share) { share_ = std::move(share); }
  const ShareFile& share() const { return share_; }

 private:
  ManufacturingReportExportService() = default;
  ShareFile share_;
};

}  // namespace app
