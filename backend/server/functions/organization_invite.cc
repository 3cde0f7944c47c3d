// Invites someone into an organization by e-mail. Mail goes to an outside service, so the message
// (with its link) is recorded in the outbox; the caller gets the link too, to pass on. Setting
// "functions-invite-link" is the address the token is appended to.
#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

Response organizationInvite(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const std::string org = textField(call.body, "organization_id");
  const std::string email = textField(call.body, "email");
  const std::string role = textField(call.body, "role");

  // The link is the only place the token is kept; the table holds its digest.
  const std::string token = auth::randomToken(32);
  base::Json made;
  try {
    inTransaction(call.db, nullptr, [&] {
      made = queryJson(call.db,
                       "select app_private.create_organization_invite($1::uuid, $2::uuid, $3, $4, "
                       "$5)::text",
                       {call.caller.subject, org, email, role, auth::sha256Hex(token)});
    });
  } catch (const PgError& e) {
    if (e.sqlstate == "22P02") return refused(400, "No organization found.");
    throw;
  }
  if (made.contains("error")) {
    const std::string sentence = made["error"].get<std::string>();
    return refused(sentence.starts_with("Only admins") ? 403 : 400, sentence);
  }

  const std::string link =
      call.settings.value("functions-invite-link").value_or("baltrune://accept-invite") +
      "?token=" + token;
  const std::string orgName = made.value("organization_name", "");
  call.recordInOutbox({{"to", made.contains("email") ? made["email"] : base::Json(email)},
                       {"subject", "You're invited to join " + orgName + " on Baltrune"},
                       {"invite_url", link},
                       {"invite_id", made["id"]},
                       {"organization_id", org},
                       {"role", role},
                       {"expires_at", made["expires_at"]}});
  return Response::json(200, {{"invite_url", link}});
}

const FunctionRegistration organizationInviteRegistration("organization-invite",
                                                          &organizationInvite);

}  // namespace
}  // namespace backend::functions
