// The client portal's one service. Staff (signed in) issue or reuse a client's portal token and
// build the link; the customer's page (signed out) loads and acts through the backend's portal
// procedures and functions, every call carrying the token, which the backend alone checks.
// Customer-side calls never raise: loads give none, writes none or one sentence for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/portal/client_portal_records.h"
#include "app/services/portal/portal_payment_row.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

// Issuing a link without a signed-in user or an organization.
class PortalStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct PortalPayments {
  std::vector<PortalPaymentRow> payments;
  Money totalPaid;
};

struct PortalQuoteSelectionResult {
  std::optional<std::string> error;
  std::optional<PortalQuoteTotals> totals;
};

class ClientPortalService {
 public:
  static ClientPortalService& instance();

  static constexpr const char* kNotSignedIn = "Must be signed in to generate portal links.";
  static constexpr const char* kNoOrganization = "No organization context.";
  static constexpr const char* kQuoteNotUpdated = "Could not update quote.";
  static constexpr const char* kSignatureFailed = "Could not complete signature.";
  static constexpr const char* kSignatureUnavailable = "Signature unavailable.";
  static constexpr const char* kPaymentNotStarted = "Could not start payment.";
  static constexpr const char* kPaymentUnavailable = "Online payment unavailable.";
  // How long a new link lasts.
  static constexpr std::int64_t kLinkLifetimeSeconds = 7'776'000;  // 90 days

  // Fills the buffer with random bytes.
  using RandomBytes = std::function<void(void*, std::size_t)>;
  // 38 lower-case hex digits: a version 4 UUID without its dashes, then six digits of a number
  // below 0xFFFFFF, drawn again while the three bytes give the bound or more.
  static std::string newPortalToken(const RandomBytes& randomBytes);

  // Staff side. The newest token of the client in the current organization while it has not
  // expired, else a new one valid for 90 days. Raises PortalStateError signed out or without an
  // organization; backend errors reach the caller.
  base::Future<std::string> createOrRefreshPortalLink(std::int64_t clientId);
  // The shareable origin + "/portal/" + token, and "?estimate=<id>" to open one quote.
  std::string portalUrlForToken(std::string_view token,
                                std::optional<std::int64_t> estimateId = std::nullopt) const;
  std::string portalPathForToken(std::string_view token) const;

  // Customer side.
  base::Future<std::optional<ClientPortalBundle>> loadPortal(std::string token);
  base::Future<std::optional<PortalPayments>> getPaymentsForPortal(std::string token);
  // The "list_payments" answer; none when it is not ok.
  static std::optional<PortalPayments> paymentsFromAnswer(const base::Json& answer);
  base::Future<std::optional<PortalQuote>> getQuote(std::string token, std::int64_t estimateId);
  // Sends the item ids and the tier only when given; gives the backend's recomputed totals.
  base::Future<PortalQuoteSelectionResult> setQuoteSelection(
      std::string token, std::int64_t estimateId,
      std::optional<std::vector<std::int64_t>> selectedItemIds = std::nullopt,
      std::optional<std::string> tier = std::nullopt);
  // The signature image is the drawn signature as a PNG data URL; sent only when given.
  base::Future<std::optional<std::string>> acceptEstimateFromPortal(
      std::string token, std::int64_t estimateId, std::string signerName,
      std::optional<std::string> signatureImage = std::nullopt);
  base::Future<std::optional<std::string>> declineEstimateFromPortal(std::string token,
                                                                     std::int64_t estimateId);
  base::Future<std::optional<std::string>> completeJobFromPortal(
      std::string token, std::int64_t jobId, std::string signerName,
      std::optional<std::string> signatureImage = std::nullopt);
  base::Future<std::optional<std::string>> acceptServiceAgreementFromPortal(
      std::string token, std::int64_t agreementId, std::string signerName,
      std::optional<std::string> signatureImage = std::nullopt);
  // Opens the payment provider's checkout page in the system browser. Without an amount the
  // whole balance is paid.
  base::Future<std::optional<std::string>> payInvoiceFromPortal(
      std::string token, std::int64_t invoiceId, std::optional<Money> amount = std::nullopt);

 private:
  ClientPortalService() = default;
  base::Future<std::optional<std::string>> invokePortalSign(std::string token,
                                                            nlohmann::ordered_json body);
};

}  // namespace app
