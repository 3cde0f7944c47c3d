// The records of a house plan: the house with its builder fields and homeowner, its phases, draws,
// site records and buy list, the bundle of one house, its two money roll-ups, and the built-in
// plan templates with the new-build kit. Plain values; calendar days are held as local midnight
// and always moved by calendar fields, never by a count of seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"

namespace app {

using HouseDay = base::DateTime;  // local midnight of a calendar day

// One row as the records read it: a JSON tree, or a backend answer read where it lies (a long
// list then builds no tree per row).
class HouseRow {
 public:
  enum class Kind { kAbsent, kNull, kBool, kNumber, kString, kOther };
  virtual ~HouseRow() = default;
  virtual Kind kind(std::string_view column) const = 0;
  virtual std::string text(std::string_view column) const = 0;  // of a kString
  virtual double number(std::string_view column) const = 0;     // of a kNumber
  virtual bool boolean(std::string_view column) const = 0;      // of a kBool
  virtual std::string json(std::string_view column) const = 0;  // any value as JSON text
};

class JsonHouseRow : public HouseRow {
 public:
  explicit JsonHouseRow(const base::Json& row) : row_(row) {}
  Kind kind(std::string_view column) const override;
  std::string text(std::string_view column) const override;
  double number(std::string_view column) const override;
  bool boolean(std::string_view column) const override;
  std::string json(std::string_view column) const override;

 private:
  const base::Json& row_;
};

// Calendar-day helpers shared by the house plan.
namespace house_day {
HouseDay of(int year, int month, int day);
// The same calendar day moved by n days (a day on which clocks change counts as one).
HouseDay addDays(const HouseDay& day, int n);
HouseDay today();
}  // namespace house_day

struct HouseBuilderInfo {
  std::string jobKind = "flip";
  std::optional<std::string> community;
  std::optional<std::string> lotNumber;
  std::optional<std::string> block;
  std::optional<std::string> planName;
  std::optional<double> contractPrice;
  int warrantyMonths = 12;
  std::optional<HouseDay> warrantyStart;
  std::optional<HouseDay> coDate;

  static HouseBuilderInfo fromMap(const base::Json& row);

  static HouseBuilderInfo fromRow(const HouseRow& row);
  base::Json toMap() const;
  // A date or date-time text (extended or basic form, with or without a zone; a zoned value
  // counts in UTC) reduced to its calendar day; none for null or unreadable text.
  static std::optional<HouseDay> parseDate(const base::Json& value);
  // "2025-03-07"; none for no date.
  static std::optional<std::string> dateStr(const std::optional<HouseDay>& day);

  struct Changes {
    std::optional<std::string> community, lotNumber, block, planName;
    std::optional<double> contractPrice;
    std::optional<HouseDay> warrantyStart, coDate;
    bool clearContract = false;
  };
  HouseBuilderInfo copyWith(std::string jobKind) const;
  HouseBuilderInfo copyWith(std::string jobKind, const Changes& changes) const;

  bool isNewBuild() const { return jobKind == "new_build"; }
  std::string lotLabel() const;
  std::optional<HouseDay> warrantyEnd() const;
};

struct BuilderPlanKit {
  static std::optional<HouseDay> warrantyEnd(const std::optional<HouseDay>& start, int months);
};

struct HouseClientRef {
  std::string clientId;
  std::string displayName;
  std::optional<std::int64_t> id;
  std::optional<std::string> street, unit, city, state, zip;

  static HouseClientRef fromMap(const base::Json& row);

  static HouseClientRef fromRow(const HouseRow& row);
  static std::string displayFromMap(const base::Json& row);
  static std::string displayFromRow(const HouseRow& row);
  std::string addressLine() const;
};

struct HouseRecord {
  std::string id;
  std::string organizationId;
  std::string name = "House";
  std::optional<std::string> street, unit, city, state, zip, notes;
  std::optional<double> rehabBudget;
  std::string status = "planning";
  std::optional<std::string> clientId;
  std::optional<std::string> clientDisplayName;
  std::optional<base::DateTime> publishedAt;
  HouseBuilderInfo builder;
  int phaseCount = 0;
  int donePhaseCount = 0;

  static HouseRecord fromMap(const base::Json& row);

  static HouseRecord fromRow(const HouseRow& row);

  struct Changes {
    std::optional<std::string> street, unit, city, state, zip;
    std::optional<double> rehabBudget;
    std::optional<std::string> status, clientId, clientDisplayName;
    std::optional<base::DateTime> publishedAt;
    std::optional<HouseBuilderInfo> builder;
    std::optional<int> phaseCount, donePhaseCount;
    bool clearRehabBudget = false;
    bool clearClient = false;
  };
  HouseRecord copyWith(const Changes& changes) const;

  std::string addressLine() const;
  bool hasHomeowner() const;
  double progress() const;
};

struct HousePhaseRecord {
  std::string id;
  std::string houseId;
  std::string organizationId;
  std::string title = "Phase";
  int sortOrder = 0;
  std::optional<HouseDay> startDate, endDate;
  std::string status = "planned";
  std::optional<std::string> notes;
  std::optional<std::string> jobId;
  std::optional<std::int64_t> supabaseJobId;
  std::optional<double> budget, actualCost;
  std::optional<std::string> blockedReason;
  std::optional<HouseDay> blockedUntil;
  std::vector<std::int64_t> technicianIds;

  static HousePhaseRecord fromMap(const base::Json& row);

  static HousePhaseRecord fromRow(const HouseRow& row);

  struct Changes {
    std::optional<HouseDay> startDate, endDate;
    std::optional<std::string> status, notes, jobId;
    std::optional<std::int64_t> supabaseJobId;
    std::optional<double> budget, actualCost;
    std::optional<std::string> blockedReason;
    std::optional<HouseDay> blockedUntil;
    std::optional<std::vector<std::int64_t>> technicianIds;
    bool clearBudget = false, clearActualCost = false, clearBlocked = false,
         clearBlockedUntil = false;
  };
  HousePhaseRecord copyWith(const Changes& changes) const;

  bool isBlocked() const;
};

// One line of a house's buy list.
struct HouseBuyItem {
  std::string id;
  std::string houseId;
  std::string title;
  std::optional<std::string> phaseId;
  double quantity = 1;
  std::optional<std::string> unit;
  std::optional<std::string> store;
  bool isBought = false;
  std::optional<double> estimatedCost;
  std::optional<double> actualCost;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<double> unitPrice;
  std::optional<std::int64_t> purchaseRequestId;
  std::optional<std::string> source;

  // Fails on a row without its text keys or with a value of the wrong kind.
  static HouseBuyItem fromMap(const base::Json& row);

  static HouseBuyItem fromRow(const HouseRow& row);
  // "3 box Drywall screws (Depot) · $42": quantity, unit, title, store, and the actual cost
  // once bought, else the estimate.
  std::string displayLine() const;
};

// One open buy item, ready to hand to purchasing.
struct HousePurchaseDemandLine {
  HouseBuyItem item;
  std::string houseId;
  std::string houseName;
  std::optional<std::string> phaseTitle;
};

// A buy line not saved yet.
struct HouseBuyItemDraft {
  std::string title;
  std::optional<std::string> phaseId;
  double quantity = 1;
  std::optional<std::string> unit, store;
  std::optional<double> estimatedCost, actualCost;
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<double> unitPrice;
};

struct HouseDrawRecord {
  std::string id, houseId, organizationId;
  std::string title = "Draw";
  int sortOrder = 0;
  std::optional<int> percent;
  std::optional<double> amount;
  std::string status = "planned";
  std::optional<HouseDay> dueDate, paidAt;
  std::optional<std::string> notes;
  std::optional<std::int64_t> invoiceId;

  static HouseDrawRecord fromMap(const base::Json& row);

  static HouseDrawRecord fromRow(const HouseRow& row);
  // Never clears a field: a value not given keeps the current one.
  HouseDrawRecord copyWith(std::optional<std::string> status,
                           std::optional<HouseDay> paidAt = std::nullopt,
                           std::optional<std::int64_t> invoiceId = std::nullopt) const;
};

struct HousePermitRecord {
  std::string id, houseId, organizationId;
  std::string title = "Permit";
  std::optional<std::string> number;
  std::string status = "needed";
  std::optional<HouseDay> issuedAt, expiresAt;
  int sortOrder = 0;
  std::optional<std::string> notes;

  static HousePermitRecord fromMap(const base::Json& row);

  static HousePermitRecord fromRow(const HouseRow& row);
  HousePermitRecord copyWith(std::string status, std::optional<std::string> number = std::nullopt,
                             std::optional<HouseDay> issuedAt = std::nullopt) const;
};

struct HouseInspectionRecord {
  std::string id, houseId, organizationId;
  std::string title = "Inspection";
  int sortOrder = 0;
  std::string status = "needed";
  std::optional<HouseDay> scheduledDate, completedAt;
  std::optional<std::string> inspector, notes;

  static HouseInspectionRecord fromMap(const base::Json& row);

  static HouseInspectionRecord fromRow(const HouseRow& row);
  HouseInspectionRecord copyWith(std::string status,
                                 std::optional<HouseDay> scheduledDate = std::nullopt,
                                 std::optional<HouseDay> completedAt = std::nullopt) const;
};

struct HouseSelectionRecord {
  std::string id, houseId, organizationId;
  std::string category = "Other";
  std::string title = "Selection";
  std::optional<std::string> choice;
  std::optional<double> allowance, actualCost;
  std::string status = "pending";
  std::optional<std::string> vendor;
  int sortOrder = 0;
  std::optional<std::string> notes;

  static HouseSelectionRecord fromMap(const base::Json& row);

  static HouseSelectionRecord fromRow(const HouseRow& row);
  HouseSelectionRecord copyWith(std::string status,
                                std::optional<std::string> choice = std::nullopt,
                                std::optional<double> allowance = std::nullopt,
                                std::optional<double> actualCost = std::nullopt,
                                std::optional<std::string> vendor = std::nullopt) const;
};

struct HouseDailyLog {
  std::string id, houseId, organizationId;
  HouseDay logDate = base::DateTime::fromMicrosecondsSinceEpoch(0);
  std::optional<std::string> notes, weather;

  static HouseDailyLog fromMap(const base::Json& row);

  static HouseDailyLog fromRow(const HouseRow& row);
};

struct HousePunch {
  std::string id, houseId, organizationId;
  std::string title = "Punch";
  bool isDone = false;
  int sortOrder = 0;
  std::optional<std::string> notes;

  static HousePunch fromMap(const base::Json& row);

  static HousePunch fromRow(const HouseRow& row);
};

struct HouseChangeOrder {
  std::string id, houseId, organizationId;
  std::string title = "Change order";
  std::optional<double> amount;
  std::string status = "draft";
  std::optional<std::string> notes;

  static HouseChangeOrder fromMap(const base::Json& row);

  static HouseChangeOrder fromRow(const HouseRow& row);
};

struct HouseSpendItem {
  bool isBought = false;
  std::optional<double> estimatedCost, actualCost;
};

struct HouseBudgetLine {
  double budget = 0;
  double allocated = 0;
  double spent = 0;

  static HouseBudgetLine rollup(const std::vector<HouseSpendItem>& buyItems,
                                const std::vector<std::optional<double>>& phaseActuals,
                                const std::vector<std::optional<double>>& phaseBudgets,
                                std::optional<double> rehabBudget);
  bool isOver() const { return budget > 0 && spent > budget; }
  double usedRatio() const;
  double difference() const;
};

struct BuilderLedger {
  double contract = 0;
  double cost = 0;
  double drawsPaid = 0;
  double allowanceTotal = 0;
  double actualTotal = 0;

  struct Draw {
    std::optional<double> amount;
    bool paid = false;
  };
  struct Selection {
    std::optional<double> actual, allowance;
  };
  static BuilderLedger rollup(std::optional<double> contractPrice, const HouseBudgetLine& cost,
                              const std::vector<Draw>& draws,
                              const std::vector<Selection>& selections);
  double margin() const { return contract - cost; }
  double selectionOver() const;
  double drawnRatio() const;
};

struct HousePlanBundle {
  HouseRecord house;
  std::vector<HousePhaseRecord> phases;
  std::vector<HouseBuyItem> buyItems;
  std::optional<HouseClientRef> homeowner;
  std::vector<HouseDrawRecord> draws;
  std::vector<HouseInspectionRecord> inspections;
  std::vector<HouseSelectionRecord> selections;
  std::vector<HousePermitRecord> permits;
  std::vector<HouseChangeOrder> changeOrders;
  std::vector<HouseDailyLog> dailyLogs;
  std::vector<HousePunch> punches;

  HouseBudgetLine budget() const;
  BuilderLedger ledger() const;
  HousePlanBundle replacePermit(const HousePermitRecord& permit) const;
};

struct FlipPhaseSpec {
  std::string title;
  int days = 1;
  std::vector<std::string> tasks;
};

struct HousePlanTemplate {
  std::string id, name, description;
  std::vector<FlipPhaseSpec> phases;

  // In picker order: flip, renovation, new build.
  static const std::vector<HousePlanTemplate>& all();
  // The flip template for any id that is not exactly one of the three.
  static const HousePlanTemplate& byId(const std::string& id);
};

struct BuilderDrawSpec {
  std::string title;
  int percent;
};
struct BuilderSelectionSpec {
  std::string category, title;
};

namespace builder_kit {
const std::vector<BuilderDrawSpec>& draws();
const std::vector<std::string>& inspections();
const std::vector<BuilderSelectionSpec>& selections();
const std::vector<std::string>& permits();
}  // namespace builder_kit

}  // namespace app
