// Purchase requests: made from shortages, the weekly buy list, one-off buy requests and the
// purchasing list; approved by owners and admins with a supplier; turned into draft purchase
// orders one at a time or one per supplier.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/house_plan/house_purchasing.h"
#include "app/services/online_lookup/purchasing_list.h"
#include "app/utils/money.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct PurchasingAddResult {
  std::optional<std::string> error;
  // The chosen supplier is now the part's preferred vendor at that price.
  bool vendorSaved = false;
};

struct ShortageItem {
  std::optional<std::int64_t> partId;
  std::string description;
  double quantity = 0;
  std::optional<Money> unitPrice;
  std::optional<std::string> affiliateUrl;
  std::optional<std::int64_t> leadTimeDays;
};

// A line of a purchase order made from requests.
struct RequestOrderLine {
  std::string description;
  double quantity = 0;
  Money unitPrice;
  std::optional<std::int64_t> partId;
  bool operator==(const RequestOrderLine&) const = default;
};

class PurchaseRequestService {
 public:
  static constexpr const char* kNoOrganizationForShortages =
      "Organization required to create purchase request.";
  static constexpr const char* kNotSignedIn = "Not signed in.";
  static constexpr const char* kNothingThisWeek = "Nothing to buy this week.";
  static constexpr const char* kSignInForList = "Sign in to add this to the purchasing list.";
  static constexpr const char* kCouldNotAdd = "Could not add to the purchasing list.";
  static constexpr const char* kOnlyAdmins = "Only admins can approve purchases.";
  static constexpr const char* kAlreadyOrdered = "Request already ordered.";
  static constexpr const char* kMustBeApproved = "Request must be approved first.";
  static constexpr const char* kSelectSupplier = "Select a supplier before creating PO.";

  static PurchaseRequestService& instance();

  // Each creator writes the request and its lines in one transaction and answers its id.
  base::Future<std::int64_t> createFromShortageItems(std::vector<ShortageItem> items,
                                                     std::optional<std::string> notes);
  // With house buy item ids, those items are claimed for the request in the same transaction:
  // when none is left open it fails with "Nothing to buy this week.".
  base::Future<std::int64_t> createFromBuyWeek(std::vector<BuyWeekLine> lines,
                                               std::vector<std::string> houseItemIds = {});
  // None without an organization (then nothing is written).
  base::Future<std::optional<std::int64_t>> createBuyRequest(std::string category,
                                                             std::optional<Money> estimatedCost,
                                                             std::string reason,
                                                             std::string title);
  static std::string buyCategoryLabel(const std::string& key);
  // The three lines of a one-off buy request's notes, trimmed.
  static std::string buyRequestNotes(const std::string& category,
                                     const std::optional<Money>& estimatedCost,
                                     const std::string& reason);

  // The organization's draft, pending and approved requests, newest first.
  base::Future<std::vector<base::Json>> listOpen();

  // Never throws.
  base::Future<PurchasingAddResult> addToPurchasingList(PurchaseLine line);
  base::Future<std::vector<PurchaseLine>> linesFor(std::int64_t requestId);
  // A request's line rows as purchasing-list lines.
  static std::vector<PurchaseLine> purchaseLinesFromRows(const base::Json& rows);
  static std::string affiliateUrlFor(const std::string& url);

  // Nothing on success, else the refusal.
  base::Future<std::optional<std::string>> approve(std::int64_t requestId,
                                                   std::int64_t supplierId);
  base::Future<std::optional<std::string>> convertToPurchaseOrder(std::int64_t requestId);
  // A summary, or a text beginning "Error: " when nothing was converted.
  base::Future<std::string> convertApprovedRequestsGroupedBySupplier();

  // A request line as the grouped conversion reads it: description trimmed ("Item" when
  // missing), quantity 1 and price 0 when missing.
  static RequestOrderLine groupedLineFromRow(const base::Json& row);
  // Lines of one part, else of one description in any case, merged into the first at the
  // quantity-weighted price.
  static std::vector<RequestOrderLine> mergeOrderLines(const std::vector<RequestOrderLine>& lines);

 private:
  base::Future<void> refreshPurchasingTotal(std::int64_t requestId);
};

}  // namespace app
