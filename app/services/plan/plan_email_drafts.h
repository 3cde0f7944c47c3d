// The fixed texts of the plan hub's e-mails to customers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/time.h"

namespace app {

// A calendar date as the plan texts write it (2025-03-07).
std::string planDateText(const base::DateTime& date);
// An amount as the plan texts write it: two decimals, no thousands separators (1250.00).
std::string planAmountText(double amount);

// Quantity, unit price and lead time read from a supplier's pasted reply.
struct PlanPastedQuote {
  double quantity = 0;
  double unitPrice = 0;
  std::optional<int> leadTimeDays;
  bool operator==(const PlanPastedQuote&) const = default;
};

class PlanEmailDrafts {
 public:
  std::string rfqBody(bool held, const std::vector<std::string>& lines,
                      const std::optional<base::DateTime>& needBy, const std::string& rfqNumber,
                      const std::string& company) const;
  void writelnNeed(std::string& buffer, const base::DateTime& date) const;
  std::string poSubject(const std::string& poNumber) const;
  std::string poBody(const std::vector<std::string>& lines,
                     const std::optional<base::DateTime>& needBy, const std::string& poNumber,
                     const std::string& company) const;
  std::string ndaSubject(const std::string& company) const;
  std::string ndaBody(const std::string& company, const std::string& supplierName) const;
  // "10 @ 12.50, 14 days", "ABC-1 25 @ $3.10", or a table row "ABC-1 25 3.10 14"; none when
  // neither form is found.
  std::optional<PlanPastedQuote> parsePastedQuote(const std::string& text) const;

  std::string estimateSubject(const std::string& number) const;
  std::string estimateBody(const std::optional<std::string>& clientName, const std::string& number,
                           const std::optional<std::string>& portalUrl,
                           const std::string& companyName,
                           const std::optional<base::DateTime>& validUntil, double amount) const;
  std::string invoiceSubject(const std::string& number) const;
  std::string invoiceBody(const std::optional<std::string>& clientName,
                          const std::optional<base::DateTime>& dueDate, const std::string& number,
                          const std::optional<std::string>& portalUrl,
                          const std::string& companyName, double amount) const;
};

}  // namespace app
