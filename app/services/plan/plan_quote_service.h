// Requests for quotation, their supplier quotes and NDAs, and the purchase order drafted from a
// quote. Every supplier e-mail goes to the confirm queue; nothing here sends mail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/plan/plan_confirmation_service.h"
#include "app/services/plan/plan_email_drafts.h"
#include "app/services/plan/plan_forecast_engine.h"
#include "app/services/plan/plan_quote_engine.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

struct PlanRfqLine {
  std::int64_t id = 0;
  std::optional<std::int64_t> partId;
  std::string description;
  double quantity = 0;
  bool isControlled = false;
};

struct PlanRfqRecipient {
  std::optional<std::int64_t> supplierId;
  std::optional<std::string> email;
  std::optional<std::string> supplierName;
};

struct PlanRfq {
  std::int64_t id = 0;
  std::string rfqNumber;
  std::string status = "draft";
  std::optional<base::DateTime> needBy;
  bool hasControlled = false;
  std::vector<PlanRfqLine> lines;
  std::vector<PlanRfqRecipient> recipients;
};

// One priced line of a quote; the RFQ line it prices, when it names one.
struct PlanQuoteLine {
  std::optional<std::int64_t> rfqLineId;
  std::optional<std::int64_t> partId;
  double quantity = 0;
  double unitPrice = 0;
};

struct PlanQuoteRow {
  std::int64_t id = 0;
  std::int64_t supplierId = 0;
  std::string supplierName = "Supplier";
  double unitPrice = 0;  // the lines' amount over their quantity
  double quantity = 0;
  double freight = 0;
  int leadTimeDays = 0;
  std::optional<base::DateTime> validUntil;
  std::vector<PlanQuoteLine> lines;

  double landedUnitCost() const { return planLandedUnitCost(unitPrice, freight, quantity); }
  PlanSupplierQuote asEngine() const {
    return {supplierId, supplierName, unitPrice, quantity, freight, leadTimeDays, validUntil};
  }
};

// A purchase order drafted from a quote: its lines as the e-mail lists them, and the RFQ lines
// the quote does not price, which the order leaves out.
struct PlanPoDraft {
  std::int64_t purchaseOrderId = 0;
  std::string poNumber;
  std::vector<std::string> lineTexts;
  std::vector<std::string> unpricedLines;
};

class PlanQuoteService {
 public:
  static PlanQuoteService& instance();

  static constexpr const char* kNotSignedIn = "Not signed in.";
  static constexpr const char* kNothingToQuote =
      "Select lines that need a buy or an availability quote.";
  static constexpr const char* kNoSupplierEmail = "Add a supplier email before queueing the RFQ.";
  static constexpr const char* kNoSupplier = "Quote has no supplier.";
  static constexpr const char* kAvailabilityNotes =
      "Availability check. Ask whether each quiet part is still offered and the last date it can "
      "be "
      "ordered, and tell engineering if a replacement is required.";

  base::Future<std::int64_t> createRfqFromForecast(std::vector<PlanForecastLine> lines,
                                                   std::vector<std::int64_t> supplierIds);
  base::Future<std::vector<PlanRfq>> listRfqs();
  base::Future<std::optional<PlanRfq>> getRfq(std::int64_t id);
  base::Future<std::vector<PlanQuoteRow>> quotesForRfq(std::int64_t rfqId);
  // One quote line per priced RFQ line.
  base::Future<std::int64_t> addQuote(std::int64_t rfqId, std::int64_t supplierId,
                                      std::vector<PlanQuoteLine> lines, double freight,
                                      int leadTimeDays);
  PlanQuoteRecommendation recommend(const std::vector<PlanQuoteRow>& quotes,
                                    const base::DateTime& needBy) const;
  base::Future<std::optional<PlanNdaRecord>> latestNda(std::int64_t supplierId);
  base::Future<std::string> ndaLabelForSupplier(std::int64_t supplierId);
  base::Future<std::int64_t> createNda(std::int64_t supplierId);
  base::Future<PlanQueueResult> queueRfqSend(PlanRfq rfq);
  base::Future<PlanQueueResult> queueNdaSend(std::string email, std::int64_t supplierId,
                                             std::string supplierName);
  // Each order line takes the quote line of its RFQ line.
  base::Future<PlanPoDraft> draftPoFromQuote(PlanQuoteRow quote, PlanRfq rfq);
  base::Future<PlanQueueResult> queuePoSend(std::string email, std::vector<std::string> lineTexts,
                                            std::optional<base::DateTime> needBy, std::int64_t poId,
                                            std::string poNumber,
                                            std::optional<PlanQuotePickKind> pick);

 private:
  PlanQuoteService() = default;
  const PlanQuoteEngine engine_;
  const PlanEmailDrafts drafts_;
  const PlanNdaGate gate_;
};

// 2 as "2", 2.5 as "2.5", 1.26 as "1.3": an RFQ line's quantity in its e-mail.
std::string planQuantityText(double quantity);
// Plain real-number text: 5 as "5.0", 12.5 as "12.5".
std::string planRealText(double value);
std::string planRfqStatusLabel(const std::string& status);

}  // namespace app
