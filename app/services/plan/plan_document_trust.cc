/*
 * Judges whether an estimate or invoice is complete enough to go out without a person, and words
 * the reason. Both evaluations return at the first check that fails, in the order status, address,
 * lines, amount, so the reason names only the first obstacle. No state is kept between calls.
 */
#include "app/services/plan/plan_document_trust.h"

#include "app/utils/unicode_text.h"

namespace app {

namespace {

// Makes " Paid " equal to "paid". A missing status becomes "", which matches none of the blocked
// ones and lets the later checks decide.
std::string statusKey(const std::optional<std::string>& status) {
  return toLowerText(trimText(status.value_or("")));
}

}  // namespace

// Tests for presence, not address syntax: "a@b" fails for want of a dot, and a missing address
// reads as "" and fails too.
bool PlanDocumentTrust::hasEmail(const std::optional<std::string>& email) {
  const std::string e = trimText(email.value_or(""));
  return e.find('@') != std::string::npos && e.find('.') != std::string::npos;
}

PlanDocumentTrustResult PlanDocumentTrust::evaluateEstimate(
    const std::optional<std::string>& email, int itemCount,
    const std::optional<std::string>& status, double amount) const {
  const std::string s = statusKey(status);
  if (s == "accepted") return {false, "Quote is already accepted."};
  if (s == "declined") return {false, "Quote was declined and should not be sent."};
  if (!hasEmail(email)) return {false, "No client email \xE2\x80\x94 still needs a person."};
  if (itemCount < 1)
    return {false, "No line items \xE2\x80\x94 confirm before sending an empty quote."};
  // Trust needs an amount above zero: 0.01 passes, 0 does not.
  if (amount > 0) return {true, "Trusted: quote has a client email, line items, and a total."};
  return {false, "Amount is $0 \xE2\x80\x94 confirm before sending."};
}

PlanDocumentTrustResult PlanDocumentTrust::evaluateInvoice(int lineCount,
                                                           const std::optional<std::string>& email,
                                                           const std::optional<std::string>& status,
                                                           double amount) const {
  const std::string s = statusKey(status);
  if (s == "paid") return {false, "Invoice is already paid."};
  // Both spellings of cancelled are matched and share the wording for void.
  if (s == "void" || s == "cancelled" || s == "canceled")
    return {false, "Invoice is void and should not be sent."};
  if (!hasEmail(email)) return {false, "No client email \xE2\x80\x94 still needs a person."};
  if (lineCount < 1)
    return {false, "No line items \xE2\x80\x94 confirm before sending an empty invoice."};
  if (amount > 0) return {true, "Trusted: invoice has a client email, line items, and a balance."};
  return {false, "Amount is $0 \xE2\x80\x94 confirm before sending."};
}

}  // namespace app
