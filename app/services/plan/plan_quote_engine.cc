/*
 * Ranks supplier quotes against a need date and judges from an NDA record whether controlled
 * documents may go to a supplier. The cheapest landed cost wins among quotes that are still valid
 * and arrive in time; if there is none, the quote with the shortest lead time is named instead.
 * Quotes are compared by calendar day, while an NDA's expiry is compared with the exact moment
 * passed in.
 */
#include "app/services/plan/plan_quote_engine.h"

#include <algorithm>
#include <cstdio>

#include "app/services/plan/plan_email_drafts.h"

namespace app {
double planLandedUnitCost(double unitPrice, double freight, double quantity) {
  return quantity > 0 ? unitPrice + freight / quantity : unitPrice;
}

double PlanSupplierQuote::landedUnitCost() const {
  return planLandedUnitCost(unitPrice, freight, quantity);
}

base::DateTime PlanSupplierQuote::arrivesOn(const base::DateTime& from) const {
  // Counts calendar days, not spans of 24 hours, so the result stays at midnight across a clock
  // change. From the 28th with 7 days, day 35 is left to local() to carry into the next month.
  return base::DateTime::local(from.year(), from.month(), from.day() + leadTimeDays);
}

PlanQuoteRecommendation PlanQuoteEngine::recommend(const base::DateTime& needBy,
                                                   const std::vector<PlanSupplierQuote>& quotes,
                                                   const base::DateTime& now) const {
  if (quotes.empty()) return {PlanQuotePickKind::cannotHitDate, std::nullopt, "No quotes yet."};
  const base::DateTime today = planCalendarDay(now.toLocal());
  const base::DateTime needDay = planCalendarDay(needBy);
  std::vector<PlanSupplierQuote> byCost = quotes;
  // The stable sort lets the quote that came first in the input win when two cost the same.
  std::stable_sort(byCost.begin(), byCost.end(), [](const auto& a, const auto& b) {
    return a.landedUnitCost() < b.landedUnitCost();
  });
  for (const PlanSupplierQuote& q : byCost) {
    // Both limits are inclusive: a quote valid until today still counts, and so does an arrival on
    // the need day itself.
    if (q.validUntil && q.validUntil->isBefore(today)) continue;
    if (q.arrivesOn(today).isAfter(needDay)) continue;
    char price[64];
    std::snprintf(price, sizeof price, "%.2f", q.landedUnitCost());
    return {
        PlanQuotePickKind::cheapestOnTime, q,
        q.supplierName + " is the lowest landed cost that arrives on time ($" + price + "/ea)."};
  }
  std::vector<PlanSupplierQuote> byLead = quotes;
  std::stable_sort(byLead.begin(), byLead.end(),
                   [](const auto& a, const auto& b) { return a.leadTimeDays < b.leadTimeDays; });
  // A first element exists because an empty list has returned above.
  const PlanSupplierQuote& fastest = byLead.front();
  return {PlanQuotePickKind::cannotHitDate, fastest,
          "No quote arrives by " + planDateText(needDay) + ". Fastest is " + fastest.supplierName +
              " (" + std::to_string(fastest.leadTimeDays) + " days)."};
}

bool PlanNdaGate::isAccepted(const std::optional<PlanNdaRecord>& record,
                             const base::DateTime& at) const {
  if (!record || record->status != PlanNdaStatus::accepted) return false;
  // An NDA without an expiry date does not run out; one that expires exactly at the given moment
  // no longer counts.
  return !record->expiresAt || record->expiresAt->isAfter(at);
}

std::string PlanNdaGate::statusLabel(const std::optional<PlanNdaRecord>& record,
                                     const base::DateTime& at) const {
  const PlanNdaStatus status = record ? record->status : PlanNdaStatus::none;
  switch (status) {
    case PlanNdaStatus::none:
      return "No NDA \xE2\x80\x94 send one before any controlled document.";
    case PlanNdaStatus::draft:
      return "NDA drafted \xE2\x80\x94 queue it for a quick confirm, then send.";
    case PlanNdaStatus::sent:
      return "NDA sent \xE2\x80\x94 wait for acceptance before controlled docs.";
    case PlanNdaStatus::accepted:
      if (isAccepted(record, at)) {
        return "NDA accepted \xE2\x80\x94 controlled documents may be sent.";
      }
      // An accepted NDA past its date gets the expired text, so the label agrees with isAccepted.
      [[fallthrough]];
    case PlanNdaStatus::expired:
      return "NDA expired \xE2\x80\x94 renew before sending controlled docs.";
    case PlanNdaStatus::declined:
      return "NDA declined \xE2\x80\x94 do not send controlled documents.";
  }
  return {};
}

}  // namespace app
