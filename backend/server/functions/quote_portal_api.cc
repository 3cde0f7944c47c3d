// The public quote page's server function. Visitors call it signed out with the anonymous key;
// both actions ("resolve", "submit") are app_private.quote_portal_api, run as the service, which
// answers only for a published page and stores the request itself, as many an hour from one
// address as the procedure allows.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

const FunctionRegistration quotePortalApi("quote-portal-api", [](FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  const std::string action = textField(call.body, "action");
  if (action != "resolve" && action != "submit") return refused(400, "Unknown action.");
  base::Json answer;
  inTransaction(call.db, nullptr, [&] {
    // The sender's address, which the requests' hourly limit counts by.
    call.db.exec("select set_config('request.client_address', $1, true)",
                 {call.request.remoteAddress});
    answer = queryJson(call.db, "select app_private.quote_portal_api($1::jsonb)::text",
                       {call.body.dump()});
  });
  if (!answer.is_object()) return refused(500, "The action gave no answer.");
  return Response::json(200, answer);
});

}  // namespace
}  // namespace backend::functions
