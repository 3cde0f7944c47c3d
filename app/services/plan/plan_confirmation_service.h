// The plan hub's queue of outbound e-mail (plan_confirmations). Every item is written as a row;
// a trusted one, when the organization lets trusted items skip the queue, is approved and sent
// by the same call. The backend's "plan-send-email" function delivers; afterwards the source
// record is marked sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/plan/plan_settings_service.h"
#include "app/services/plan/plan_trust_policy.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct PlanQueueResult {
  bool sent = false;  // went out without waiting on the Confirm tab
  std::string message;
};

struct PlanConfirmation {
  std::int64_t id = 0;
  std::string kind;
  std::string status;
  std::string title;
  std::optional<std::string> summary;
  base::Json payload = base::Json::object();
  std::optional<std::string> errorText;

  bool isFailed() const { return status == "failed"; }
  bool hasControlled() const;
  static PlanConfirmation fromRow(const base::Json& row);
};

class PlanConfirmationService {
 public:
  static PlanConfirmationService& instance();

  base::Future<PlanQueueResult> queueOrSend(std::string kind, base::Json payload,
                                            std::string summary, std::string title,
                                            PlanQueueOptions options = {});
  // The new row's id; fails with "Not signed in." without an organization.
  base::Future<std::int64_t> queue(std::string kind, base::Json payload, std::string summary,
                                   std::string title);
  // The organization's pending and failed items, newest first, at most 80.
  base::Future<std::vector<PlanConfirmation>> list();
  // None when sent (or, for a capacity item, recorded); else the message to show.
  base::Future<std::optional<std::string>> approveAndSend(std::int64_t id);
  base::Future<void> reject(std::int64_t id);

  static std::string _friendlySendError(const std::string& error);

  static constexpr int kListLimit = 80;

 private:
  PlanConfirmationService() = default;
  base::Future<void> _afterSend(std::string kind, base::Json payload);
  base::Future<void> _fail(std::int64_t id, std::string text);
  base::Future<void> _maybeSmsEstimateSent(std::int64_t estimateId);

  PlanTrustPolicy policy_;
};

}  // namespace app
