// What the client portal page shows, read from the backend's answers. Rows of the table layer are
// made from the column maps the answer carries; the portal's own fields follow one type rule: a
// key whose value has the wrong JSON type throws base::JsonTypeError, failing the whole record.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/database/tables/estimates.h"
#include "app/backend/supabase/database/tables/invoices.h"
#include "app/backend/supabase/database/tables/jobs.h"
#include "app/utils/money.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

class PortalFields;

struct ClientPortalSession {
  ClientsRow client{base::Json::object()};
  std::optional<std::string> organizationName;
  // The organization's general online-payment link.
  std::optional<std::string> paymentLinkUrl;
  bool portalWhiteLabel = false;

  static ClientPortalSession fromFields(const PortalFields& session);
};

struct PortalJobProgress {
  std::int64_t percent = 0;
  std::string phase = "Scheduled";
  std::int64_t tasksTotal = 0;
  std::int64_t tasksDone = 0;

  // "3 of 7 steps done"; none without steps.
  std::optional<std::string> taskSummary() const;

  static PortalJobProgress fromFields(const PortalFields& progress);
};

struct PortalJobPhoto {
  std::optional<std::int64_t> id;
  std::string fileUrl;
  std::optional<std::string> fileName;
  std::optional<std::string> caption;
  std::optional<base::DateTime> uploadedAt;

  static PortalJobPhoto fromFields(const PortalFields& photo);
};

class PortalJob {
 public:
  // The whole job object, so every column the backend sends is readable from `row`.
  static PortalJob fromFields(const PortalFields& job);

  JobsRow row{base::Json::object()};
  PortalJobProgress progress;
  // Only photos with a file address.
  std::vector<PortalJobPhoto> photos;

  std::int64_t id() const { return id_; }
  // The customer has signed the work off, whatever its status.
  bool isSignedOff() const { return signedOff_; }
  // Not signed off, and its status is "complete" or "completed" in any letter case.
  bool awaitsSignOff() const { return !signedOff_ && finished_; }
  bool isActive() const { return !signedOff_ && !finished_; }

 private:
  std::int64_t id_ = 0;
  bool signedOff_ = false;
  bool finished_ = false;
};

struct ClientPortalBundle {
  ClientPortalSession session;
  std::vector<InvoicesRow> invoices;
  // Balance owing by invoice id, one entry per invoice.
  std::map<std::int64_t, Money> balances;
  std::vector<EstimatesRow> estimates;
  std::vector<PortalJob> jobs;
  // Service agreements waiting for the customer's signature, as column maps.
  std::vector<JsonMap> pendingAgreements;

  // Each job is in exactly one of these, in the order received.
  std::vector<PortalJob> signedOffJobs() const;
  std::vector<PortalJob> jobsAwaitingSignOff() const;
  std::vector<PortalJob> jobsInProgress() const;

  // The bundle of a "resolve_client_portal" answer whose "ok" is exactly true; none for any other
  // answer. Throws base::JsonTypeError (or the row layer's errors) for a malformed one.
  static std::optional<ClientPortalBundle> fromAnswer(const base::Json& answer);
};

struct PortalQuoteTotals {
  Money subtotal;
  Money tax;
  Money total;
  Money depositDue;
  Money balanceAfterDeposit;
  // The tier the backend priced.
  std::optional<std::string> tier;

  static PortalQuoteTotals fromFields(const PortalFields& totals);
};

struct PortalQuoteItem {
  std::int64_t id = 0;
  std::string description;
  Money quantity;
  Money unitPrice;
  Money lineTotal;
  bool isOptional = false;
  bool isSelected = true;
  std::optional<std::string> optionGroup;
  // "good", "better" or "best" for tiered lines.
  std::optional<std::string> tierKey;

  static PortalQuoteItem fromFields(const PortalFields& item);
};

struct PortalQuote {
  EstimatesRow estimate{base::Json::object()};
  std::vector<PortalQuoteItem> items;
  PortalQuoteTotals totals;

  std::vector<PortalQuoteItem> requiredItems() const;
  std::vector<PortalQuoteItem> optionalItems() const;
  // Those of "good", "better", "best", in this order, that some item names.
  std::vector<std::string> tiers() const;

  // Read from the whole "get_portal_quote" answer.
  static PortalQuote fromAnswer(const base::Json& answer);
};

}  // namespace app
