// The fixed texts of the plan hub's e-mails to customers.
#pragma once

#include <optional>
#include <string>

#include "base/time.h"

namespace app {

// An amount as the plan texts write it: two decimals, no thousands separators (1250.00).
std::string planAmountText(double amount);

class PlanEmailDrafts {
 public:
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
