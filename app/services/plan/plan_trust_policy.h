// Whether an item of the plan queue may skip the Confirm tab: a pure decision from the item's
// kind, the sender's options and the organization's settings.
#pragma once

#include <optional>
#include <string>

#include "app/services/plan/plan_models.h"
#include "app/services/plan/plan_settings_service.h"
#include "base/json.h"

namespace app {

struct PlanTrustDecision {
  bool trustedBypass = false;
  std::string trustReason;
};

struct PlanQueueOptions {
  std::optional<PlanCapacityLever> capacityLever;
  bool controlledHeldForNda = true;
  bool documentTrusted = false;
  bool hasControlledAttachment = false;
  bool ndaAccepted = false;
  std::optional<PlanQuotePickKind> quotePick;
};

class PlanTrustPolicy {
 public:
  PlanTrustDecision canBypass(const std::string& kind, const PlanQueueOptions& options,
                              bool hasRecipientEmail, const PlanSettingsSnapshot& settings) const;
};

// The payload's "recipients" list; empty when missing or not a list.
const base::Json& planRecipientsOf(const base::Json& payload);
// A capacity item needs none; any other kind at least one recipient whose e-mail holds "@".
bool planHasRecipientEmail(const std::string& kind, const base::Json& payload);

}  // namespace app
