// How complete a customer estimate or invoice is for an e-mail that needs no person to look at it.
#pragma once

#include <optional>
#include <string>

namespace app {

struct PlanDocumentTrustResult {
  bool trusted = false;
  std::string reason;
};

class PlanDocumentTrust {
 public:
  // Trimmed, holding both "@" and ".".
  static bool hasEmail(const std::optional<std::string>& email);
  PlanDocumentTrustResult evaluateEstimate(const std::optional<std::string>& email, int itemCount,
                                           const std::optional<std::string>& status,
                                           double amount) const;
  PlanDocumentTrustResult evaluateInvoice(int lineCount, const std::optional<std::string>& email,
                                          const std::optional<std::string>& status,
                                          double amount) const;
};

}  // namespace app
