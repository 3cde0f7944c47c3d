// The shop report builder: nine fixed report templates whose rows come from the planning,
// stock, shop-floor and sales computations, every value turned into text, filtered and cut to the
// chosen columns; their CSV text; and the named presets kept in the shared preferences.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "base/json.h"

namespace prefs {
class Preferences;
}

namespace app {

struct InventoryAvailabilityLine;
struct ShortageAgingLine;
struct ScrapYieldRow;
struct BuildThroughputRow;
struct MrpRequirementLine;
struct InventoryValuationLine;
struct SoMarginLine;
struct ShopLoadLine;
struct WoVarianceLine;

// The names are stored in presets and used in file names.
enum class ShopReportTemplateId {
  shortageAging,
  scrapYield,
  throughput,
  atp,
  valuation,
  mrp,
  soMargin,
  shopLoad,
  woVariance,
};
std::string shopReportTemplateName(ShopReportTemplateId id);
std::optional<ShopReportTemplateId> shopReportTemplateFromName(std::string_view name);

struct ShopReportColumn {
  std::string id;
  std::string label;
};

struct ShopReportTemplate {
  ShopReportTemplateId id;
  std::string title;
  std::string description;
  std::vector<ShopReportColumn> columns;
  std::vector<std::string> defaultColumnIds() const;
  bool hasColumn(std::string_view columnId) const;
};

struct ShopReportFilters {
  std::string search;
  bool shortsOnly = false;
  bool overdueOnly = false;
  std::string statusContains;

  ShopReportFilters copy() const { return *this; }
  base::Json toJson() const;
  // Each missing or mistyped member keeps its default.
  static ShopReportFilters fromJson(const base::Json& json);
  bool operator==(const ShopReportFilters&) const = default;
};

struct ShopReportPreset {
  std::string name;
  ShopReportTemplateId templateId = ShopReportTemplateId::shortageAging;
  std::vector<std::string> columnIds;
  ShopReportFilters filters;

  // Members in the stored order: name, templateId, columnIds, filters.
  std::string toJsonText() const;
  base::Json toJson() const;
  // "Saved report" without a name; an unknown template opens as shortage aging.
  static ShopReportPreset fromJson(const base::Json& json);
  bool operator==(const ShopReportPreset&) const = default;
};

// Column id to cell text.
using ShopReportRow = std::map<std::string, std::string>;

struct ShopReportResult {
  const ShopReportTemplate* reportTemplate = nullptr;
  std::vector<std::string> columnIds;
  std::vector<ShopReportRow> rows;
  // The template's label of each shown column, else the id itself.
  std::vector<std::string> headers() const;
};

class ShopReportBuilderService {
 public:
  static constexpr const char* kPresetsKey = "shop_report_presets_v1";

  static ShopReportBuilderService& instance();

  // The nine templates in the enumeration's order.
  static const std::vector<ShopReportTemplate>& templates();
  static const ShopReportTemplate& templateById(ShopReportTemplateId id);

  // Backend failures of the template's source reach the caller.
  base::Future<ShopReportResult> run(std::vector<std::string> columnIds, ShopReportFilters filters,
                                     ShopReportTemplateId templateId);

  static std::vector<ShopReportRow> projectRows(const std::vector<std::string>& columnIds,
                                                const ShopReportFilters& filters,
                                                const std::vector<ShopReportRow>& sourceRows,
                                                ShopReportTemplateId templateId);
  // Header line and one line a row, each ended by a line feed; cells as the report CSV writes them.
  static std::string toCsv(const std::vector<std::string>& columnIds,
                           const std::vector<std::string>& headers,
                           const std::vector<ShopReportRow>& rows);

  // An unreadable stored value reads as no presets; failures of the store reach the caller.
  base::Future<std::vector<ShopReportPreset>> loadPresets();
  // Replaces every preset of exactly that name and appends the new one at the end.
  base::Future<void> savePreset(ShopReportPreset preset);
  base::Future<void> deletePreset(std::string name);

  // Whole numbers without decimals (12), any other with two (12.50, 0.33).
  static std::string numberCell(double value);
  // The source rows of the templates whose lines come from other services.
  static std::vector<ShopReportRow> shortageAgingRows(const std::vector<ShortageAgingLine>& lines);
  static std::vector<ShopReportRow> scrapYieldRows(const std::vector<ScrapYieldRow>& rows);
  static std::vector<ShopReportRow> throughputRows(const std::vector<BuildThroughputRow>& rows);
  static std::vector<ShopReportRow> mrpRows(const std::vector<MrpRequirementLine>& lines);
  static std::vector<ShopReportRow> atpRows(const std::vector<InventoryAvailabilityLine>& lines);
  static std::vector<ShopReportRow> valuationRows(const std::vector<InventoryValuationLine>& lines);
  static std::vector<ShopReportRow> soMarginRows(const std::vector<SoMarginLine>& lines);
  static std::vector<ShopReportRow> shopLoadRows(const std::vector<ShopLoadLine>& lines);
  static std::vector<ShopReportRow> woVarianceRows(const std::vector<WoVarianceLine>& lines);

  using Source = std::function<base::Future<std::vector<ShopReportRow>>()>;
  // For tests: the rows a template draws from (none restores the real source).
  void setSourceForTesting(ShopReportTemplateId id, std::optional<Source> source);

 private:
  ShopReportBuilderService() = default;
  base::Future<std::vector<ShopReportRow>> sourceRows(ShopReportTemplateId id);
  std::map<ShopReportTemplateId, Source> testSources_;
};

}  // namespace app
