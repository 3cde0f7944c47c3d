/*
 * Sends a trimmed description to the "house-draft-agent" function and parses the answer into a
 * HouseDraftPlan. Too short a text is refused before any request. From the request on, a failure
 * of any kind is written to the debug console and then passed on to the caller.
 */
#include "app/services/house_plan/house_draft_agent_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "platform/supabase/errors.h"

namespace app {

HouseDraftAgentService& HouseDraftAgentService::instance() {
  static HouseDraftAgentService service;
  return service;
}

base::Future<HouseDraftPlan> HouseDraftAgentService::draft(std::string description,
                                                           std::string jobKind,
                                                           HouseDay startDate) {
  // Refusals are state errors: a screen shows them as "Bad state: " and the sentence.
  const std::string text = trimText(description);
  // Counts code points, not bytes, after trimming: "  1234567  " has 7 and is refused, " 12345678
  // " has 8 and is sent.
  if (codePoints(text).size() < 8) throw std::logic_error("Tell Baltrune about the house first.");
  const auto org = AuthService::instance().currentOrganizationId();
  nlohmann::ordered_json body;
  body["text"] = text;
  // Without an organization the key is still sent, as null, whereas a blank job_kind below is left
  // out altogether.
  body["organization_id"] = org ? nlohmann::ordered_json(*org) : nlohmann::ordered_json();
  if (const std::string kind = trimText(jobKind); !kind.empty()) body["job_kind"] = kind;
  body["start_date"] = *HouseBuilderInfo::dateStr(startDate);
  try {
    base::Json data;
    try {
      data = (co_await SupaLoom::client()->functions().invokeOrdered("house-draft-agent",
                                                                     std::move(body)))
                 .data;
    } catch (const supabase::FunctionException& e) {
      // A refusal carries its sentence under "error"; show that rather than the status line.
      const auto& details = e.details();
      if (details.is_object() && details.contains("error") && details["error"].is_string())
        throw std::logic_error(details["error"].get<std::string>());
      // Without such a sentence the original exception goes on unchanged, to be logged by the
      // outer handler.
      throw;
    }
    if (!data.is_object()) throw std::logic_error("Draft agent returned nothing.");
    // A call that succeeded can still carry an "error" in its body, so it is looked at before the
    // draft; a null one counts as none.
    if (const auto it = data.find("error"); it != data.end() && !it->is_null())
      throw std::logic_error(it->is_string() ? it->get<std::string>() : it->dump());
    const auto draft = data.find("draft");
    if (draft == data.end() || !draft->is_object())
      throw std::logic_error("Draft agent did not return a house plan.");
    // Parsing stays inside the outer try, so a malformed draft is logged like a failed call.
    co_return parseHouseDraft(*draft);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("HouseDraftAgentService.draft: ") + e.what());
    throw;
  }
}

}  // namespace app
