// Accepts an invitation for the signed-in caller: the token must belong to a pending, unexpired
// invitation sent to the caller's own address. The caller then works in the inviting
// organization.
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

Response organizationAcceptInvite(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const auto token = call.body.find("token");
  if (token == call.body.end() || !token->is_string() || token->get<std::string>().empty())
    return refused(400, "This invitation link is not valid.");

  base::Json result;
  inTransaction(call.db, nullptr, [&] {
    result = queryJson(call.db, "select app_private.accept_organization_invite($1::uuid, $2)::text",
                       {call.caller.subject, auth::sha256Hex(token->get<std::string>())});
  });
  if (result.contains("error")) return refused(400, result["error"].get<std::string>());
  return Response::json(200, {{"organization_id", result["organization_id"]}});
}

const FunctionRegistration organizationAcceptInviteRegistration("organization-accept-invite",
                                                                &organizationAcceptInvite);

}  // namespace
}  // namespace backend::functions
