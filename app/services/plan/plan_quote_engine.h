// Which supplier quote to take for one RFQ, and whether controlled drawings may go to a
// supplier. Pure: "now" is an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/plan/plan_models.h"
#include "base/time.h"

namespace app {

struct PlanSupplierQuote {
  std::int64_t supplierId = 0;
  std::string supplierName;
  double unitPrice = 0;
  double quantity = 0;
  double freight = 0;
  int leadTimeDays = 0;
  std::optional<base::DateTime> validUntil;

  // Freight spread over the quantity; the unit price alone for no quantity.
  double landedUnitCost() const;
  // Local midnight of from's date plus the lead time.
  base::DateTime arrivesOn(const base::DateTime& from) const;
};

// Unit price plus freight per unit, the unit price alone when the quantity is zero or less.
double planLandedUnitCost(double unitPrice, double freight, double quantity);

struct PlanQuoteRecommendation {
  PlanQuotePickKind pick = PlanQuotePickKind::cannotHitDate;
  std::optional<PlanSupplierQuote> quote;
  std::string reason;
};

class PlanQuoteEngine {
 public:
  PlanQuoteRecommendation recommend(const base::DateTime& needBy,
                                    const std::vector<PlanSupplierQuote>& quotes,
                                    const base::DateTime& now) const;
};

struct PlanNdaRecord {
  PlanNdaStatus status = PlanNdaStatus::none;
  std::optional<base::DateTime> expiresAt;
};

class PlanNdaGate {
 public:
  bool isAccepted(const std::optional<PlanNdaRecord>& record, const base::DateTime& at) const;
  bool canSendControlled(const std::optional<PlanNdaRecord>& record,
                         const base::DateTime& now) const {
    return isAccepted(record, now);
  }
  bool mustSendNdaFirst(bool hasControlled, const std::optional<PlanNdaRecord>& record,
                        const base::DateTime& now) const {
    return hasControlled && !canSendControlled(record, now);
  }
  std::string statusLabel(const std::optional<PlanNdaRecord>& record,
                          const base::DateTime& at) const;
};

}  // namespace app
