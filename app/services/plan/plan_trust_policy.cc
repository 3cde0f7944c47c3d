/*
 * Decides whether a queued item may go out without a person confirming it. The two helpers read
 * the payload's recipients, while canBypass takes the address question as a ready flag and so
 * never touches JSON. Its rules run in order and the first match decides: the refusals shared by
 * several kinds come before those of a single kind.
 */
#include "app/services/plan/plan_trust_policy.h"

namespace app {

const base::Json& planRecipientsOf(const base::Json& payload) {
  // Static because a reference is returned; otherwise the result points into payload and lives
  // only as long as it does.
  static const base::Json none = base::Json::array();
  if (!payload.is_object()) return none;
  const auto it = payload.find("recipients");
  return it != payload.end() && it->is_array() ? *it : none;
}

bool planHasRecipientEmail(const std::string& kind, const base::Json& payload) {
  if (kind == "ot") return true;
  for (const auto& r : planRecipientsOf(payload)) {
    // An entry that is not an object is passed over, like one without an e-mail.
    const auto it = r.is_object() ? r.find("email") : r.end();
    if (it != r.end() && it->is_string() &&
        it->get<std::string>().find('@') != std::string::npos)
      return true;
  }
  return false;
}

PlanTrustDecision PlanTrustPolicy::canBypass(const std::string& kind, const PlanQueueOptions& o,
                                             bool hasRecipientEmail,
                                             const PlanSettingsSnapshot& settings) const {
  if (!settings.bypassConfirmWhenTrusted)
    return {false,
            "Confirm is on. Turn on \xE2\x80\x9CSend trusted picks without confirm\xE2\x80\x9D in "
            "Plan settings if the recommendations are accurate."};
  if (!hasRecipientEmail && kind != "ot")
    return {false, "No supplier email \xE2\x80\x94 still needs a person."};
  // The default controlledHeldForNda of true lets the item pass, as the documents are not going
  // out with it.
  if (o.hasControlledAttachment && !o.controlledHeldForNda && !o.ndaAccepted)
    return {false, "Controlled documents require an accepted NDA before send."};
  if (kind == "rfq" || kind == "nda")
    return {true, "Trusted: template send with a complete recipient."};
  if (kind == "po") {
    // A missing pick is refused like one that misses the date.
    if (!o.quotePick || *o.quotePick == PlanQuotePickKind::cannotHitDate)
      return {false, "Quote does not hit the need-by date \xE2\x80\x94 confirm the send."};
    return {true, "Trusted: on-time landed-cost (or preferred-in-band) pick."};
  }
  if (kind == "ot") {
    // An unset lever equals neither value and is let through.
    if (o.capacityLever == PlanCapacityLever::hire || o.capacityLever == PlanCapacityLever::slip)
      return {false, "Hire / slip is a judgment call \xE2\x80\x94 leave it on Confirm."};
    return {true, "Trusted: straight time or OT from the capacity engine."};
  }
  // Past this check the kind is invoice or estimate, which the final return relies on.
  if (kind != "invoice" && kind != "estimate")
    return {false, "Unknown action still needs confirm."};
  if (!o.documentTrusted)
    return {false, "Invoice or quote is incomplete \xE2\x80\x94 confirm the send."};
  if (kind == "invoice") return {true, "Trusted: complete invoice with a client email."};
  return {true, "Trusted: complete quote with a client email."};
}

}  // namespace app
