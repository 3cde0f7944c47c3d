// The accounting service's connection and sync. The service is out of reach, so these stand in for
// it: the authorisation address points at a fake host and carries a single-use state, whose
// callback (which the service's redirect would call) links the company; a sync counts what changed
// since the last one instead of sending it, and logs that. Settings "functions-qbo-authorize-url"
// (the fake authorisation page) and "functions-qbo-redirect-url" (the callback's public address,
// else this server's own) shape the address.
#include "backend/server/functions/qbo.h"

#include <variant>

#include "backend/server/auth/pg_json.h"
#include "backend/server/auth/secrets.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

constexpr const char* kCallbackPath = "/functions/v1/qbo-oauth-callback";

std::variant<std::string, Response> managedOrganization(FunctionCall& call) {
  return callerOrganization(call, {"owner", "admin"}, "Only admins can connect QuickBooks.");
}

std::string callbackAddress(const FunctionCall& call) {
  if (auto configured = call.settings.value("functions-qbo-redirect-url")) return *configured;
  const std::string* host = call.request.header("host");
  return "http://" + (host ? *host : std::string("localhost")) + kCallbackPath;
}

Response qboOAuthStart(FunctionCall& call) {
  auto checked = managedOrganization(call);
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);

  // The address is the only place the state is kept; the table holds its digest.
  const std::string state = auth::randomToken(32);
  inTransaction(call.db, nullptr, [&] {
    queryJson(call.db,
              "insert into app_private.qbo_oauth_states (state_hash, organization_id, user_id) "
              "values ($1, $2::uuid, $3::uuid) returning to_json(state_hash)",
              {auth::sha256Hex(state), org, call.caller.subject});
  });
  const std::string redirect = callbackAddress(call);
  const std::string url =
      call.settings.value("functions-qbo-authorize-url")
          .value_or("https://appcenter.qbo-stand-in.invalid/connect/oauth2") +
      "?client_id=baltrune-stand-in&response_type=code&scope=accounting&redirect_uri=" +
      auth::percentEncode(redirect) + "&state=" + state;
  call.recordInOutbox({{"organization_id", org}, {"redirect_uri", redirect}});
  return Response::json(200, {{"url", url}});
}

Response qboSync(FunctionCall& call) {
  auto checked = managedOrganization(call);
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  const std::string direction = textField(call.body, "direction");
  if (direction != "push" && direction != "pull" && direction != "both")
    return refused(400, "direction must be push, pull or both");

  base::Json result;
  inTransaction(call.db, nullptr, [&] {
    result = queryJson(call.db, "select app_private.run_qbo_sync($1::uuid, $2)", {org, direction});
  });
  if (!result.contains("error"))
    call.recordInOutbox({{"organization_id", org}, {"direction", direction}, {"result", result}});
  return Response::json(200, result);
}

Response page(int status, const std::string& sentence) {
  return htmlPage(status, "QuickBooks", sentence);
}

const FunctionRegistration qboOAuthStartRegistration("qbo-oauth-start", &qboOAuthStart);
const FunctionRegistration qboSyncRegistration("qbo-sync", &qboSync);

}  // namespace

Response qboOAuthCallback(const Request& request, Db& db) {
  if (request.method != "GET") return page(405, "Method not allowed");
  const auto state = request.queryValue("state");
  const auto realm = request.queryValue("realmId");
  if (request.queryValue("error")) return page(400, "QuickBooks authorization was cancelled.");
  if (!state || state->empty() || !request.queryValue("code"))
    return page(400, "This QuickBooks authorization is not valid or was already used.");

  // The code exchange the service would answer: fresh tokens, kept where only the server reads.
  base::Json result;
  inTransaction(db, nullptr, [&] {
    result = queryJson(
        db, "select app_private.complete_qbo_oauth($1, $2, $3, $4, $5)",
        {auth::sha256Hex(*state), realm, realm ? Param("Sandbox Company " + *realm) : Param(),
         auth::randomToken(32), auth::randomToken(32)});
  });
  if (result.contains("error")) return page(400, result["error"].get<std::string>());
  return page(200, "QuickBooks is connected. You can close this window and return to Baltrune.");
}

}  // namespace backend::functions
