// The public store's live availability. Visitors call it signed out; app_private.show_mrp_live
// answers from the finished part's stock of a public product, and null for anything else.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

const FunctionRegistration showMrpLive("show-mrp-live", [](FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (textField(call.body, "action") != "lookup") return refused(400, "Unknown action.");
  base::Json answer;
  inTransaction(call.db, nullptr, [&] {
    answer =
        queryJson(call.db, "select app_private.show_mrp_live($1::jsonb)::text", {call.body.dump()});
  });
  if (!answer.is_object()) return refused(500, "The action gave no answer.");
  return Response::json(200, answer);
});

}  // namespace
}  // namespace backend::functions
