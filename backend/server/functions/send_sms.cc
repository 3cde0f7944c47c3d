// Sends a text message for an organization. The gateway is an outside service, so the message is
// recorded in the outbox; every attempt is logged in sms_messages (queued, or failed with why). An organization with texts off
// gets the reason under "error" in a success answer, which the app shows as it is; so does a
// caller without the SMS area who names a number that is not one of the organization's clients'.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

Param textParam(const base::Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Ids arrive as JSON numbers; anything else is no id.
Param idParam(const base::Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return std::to_string(it->get<long long>());
}

Response sendSms(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const Param org = textParam(call.body, "organization_id");
  const Param to = textParam(call.body, "to_phone");
  const Param text = textParam(call.body, "body");
  if (!org || !to || !text) return refused(400, "organization_id, to_phone and body are required");
  const std::string type = textParam(call.body, "message_type").value_or("general");
  // The gateway refuses a destination that cannot be a phone number; so does its stand-in.
  int digits = 0;
  for (char c : *to) digits += c >= '0' && c <= '9';

  // Read as the caller: a row the caller's membership does not show is no organization of theirs.
  base::Json state;
  try {
    const PgResult r = queryInTransaction(
        call.db, call.caller,
        "select json_build_object('enabled', coalesce(o.sms_enabled, false), 'may', "
        "public.can_text_number(o.id, $2)) "
        "from public.organizations o where o.id = $1::uuid and public.is_org_member(o.id)",
        {org, to}, "", "", true);
    if (r.rows() == 1 && !r.isNull(0, 0)) state = base::Json::parse(r.text(0, 0));
  } catch (const PgError& e) {
    if (e.sqlstate == "22P02") return refused(400, "No organization found.");
    throw;
  }
  if (state.is_null()) return refused(403, "Not a member of this organization.");
  if (!state["enabled"].get<bool>())
    return Response::json(200, {{"error", "SMS is not enabled for this organization."}});
  // Said in a success answer, as the app shows only those sentences.
  if (!state["may"].get<bool>())
    return refusedWithSentence(
        "Texting a number that is not a client's requires access to SMS settings.");

  const Param failure = digits < 7 ? Param("The number is not a valid phone number.") : std::nullopt;

  const Param client = idParam(call.body, "client_id");
  const Param invoice = idParam(call.body, "invoice_id");
  const Param estimate = idParam(call.body, "estimate_id");
  // The attempt logged and, when the gateway would take it, put in the outbox: one statement, so
  // that a text is never queued without its log row nor logged as queued without going out.
  // A client of another organization is not recorded against this one.
  const PgResult r = queryInTransaction(
      call.db, serviceCaller(),
      "with logged as (insert into public.sms_messages (organization_id, direction, to_phone, "
      "body, message_type, status, error_message, client_id, invoice_id, estimate_id, "
      "created_at) values ($1::uuid, 'outbound', $2, $3, $4, case when $8::text is null then "
      "'queued' else 'failed' end, $8, (select c.id from public.clients c where c.id = "
      "$5::bigint and c.organization_id = $1::uuid), $6::bigint, $7::bigint, now()) "
      "returning id, client_id), "
      "queued as (insert into public.function_outbox (function_name, body, caller, caller_role) "
      "select $9, jsonb_build_object('organization_id', $10::text, 'to_phone', $2::text, 'body', "
      "$3::text, 'message_type', $4::text, 'client_id', l.client_id, 'sms_message_id', l.id), "
      "$11::uuid, $12 from logged l where $8::text is null) "
      "select json_build_object('id', id, 'client_id', client_id) from logged",
      {org, to, text, type, client, invoice, estimate, failure, call.name, org,
       call.caller.subject, call.caller.role});
  const base::Json logged = base::Json::parse(r.text(0, 0));
  // Every attempt is logged; only one the gateway would take goes out.
  if (failure) return Response::json(200, {{"error", *failure}});
  return Response::json(200, {{"status", "queued"}, {"message_id", logged["id"]}});
}

const FunctionRegistration sendSmsRegistration("send-sms", &sendSms);

}  // namespace
}  // namespace backend::functions
