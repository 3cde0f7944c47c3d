// The client portal's server functions. The customer's page calls them with a portal token,
// signed in or not; the token alone decides. Each action is a database function
// app_private.<function>_<action>(p_token text, p_body jsonb) returning the answer, so a feature
// adds an action with one migration. It runs as the service and checks the token first: a
// refused token comes back as {"ok": false, "error": ...} like any other refusal. The page names
// a document by its "document_type", so that key is the action of "portal-document".
#include <regex>

#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/portal.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

Response runAction(FunctionCall& call, const std::string& prefix,
                   const char* actionKey = "action") {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  static const std::regex kActionName("[a-z][a-z0-9_]{0,39}");
  const std::string action = textField(call.body, actionKey);
  if (!std::regex_match(action, kActionName)) return refused(400, "Unknown action.");
  // The name is checked above and looked up in the catalog, never spliced unchecked.
  const std::string function = "app_private." + prefix + action;
  const auto known = queryJson(call.db, "select to_jsonb(to_regprocedure($1) is not null)::text",
                               {function + "(text, jsonb)"});
  if (known != true) return refused(400, "Unknown action.");
  base::Json answer;
  try {
    inTransaction(call.db, nullptr, [&] {
      answer = queryJson(call.db, "select " + function + "($1, $2::jsonb)::text",
                         {textField(call.body, "access_token"), call.body.dump()});
    });
  } catch (const PgError& e) {
    if (e.sqlstate != kPortalTokenRefused) throw;
    return Response::json(200, {{"ok", false}, {"error", e.message}});
  }
  if (!answer.is_object()) return refused(500, "The action gave no answer.");
  return Response::json(200, answer);
}

const FunctionRegistration portalData("portal-data", [](FunctionCall& call) {
  return runAction(call, "portal_data_");
});
const FunctionRegistration portalSign("portal-sign", [](FunctionCall& call) {
  return runAction(call, "portal_sign_");
});
const FunctionRegistration portalDocument("portal-document", [](FunctionCall& call) {
  return runAction(call, "portal_document_", "document_type");
});

}  // namespace
}  // namespace backend::functions
