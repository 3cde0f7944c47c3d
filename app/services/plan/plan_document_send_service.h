// Customer estimates and invoices go out by e-mail through the plan hub's queue: checked, tested
// for completeness, drafted with a portal link when one can be made, then queued or sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/services/plan/plan_confirmation_service.h"
#include "app/services/plan/plan_document_trust.h"
#include "app/services/plan/plan_email_drafts.h"
#include "app/services/plan/plan_labels.h"
#include "base/future.h"
#include "base/time.h"

namespace app {

// The current organization's name for plan e-mails, "Baltrune" when it has none.
std::string planCompanyName();

class PlanDocumentSendService {
 public:
  static PlanDocumentSendService& instance();

  // Fail with std::logic_error carrying the refusal ("Quote not found.", "Add a client email
  // before sending quote EST-1.", ...); backend errors pass through. Nothing is queued then.
  base::Future<PlanQueueResult> queueEstimateSend(std::int64_t estimateId);
  base::Future<PlanQueueResult> queueInvoiceSend(std::int64_t invoiceId);

  base::Future<std::optional<ClientsRow>> _clientFor(std::optional<std::int64_t> clientId);
  // None when no link can be made; the e-mail then goes without one.
  base::Future<std::optional<std::string>> _portalUrl(
      std::optional<std::int64_t> clientId, std::optional<std::int64_t> estimateId = std::nullopt);

 private:
  PlanDocumentSendService() = default;
  PlanDocumentTrust trust_;
  PlanEmailDrafts drafts_;
};

}  // namespace app
