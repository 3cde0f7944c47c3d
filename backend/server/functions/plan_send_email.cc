// Delivers a confirmed item of the plan hub's outbound queue: each recipient's subject and body
// to its address. The mail service is out of reach, so every message is recorded in the outbox.
// The item must be one of the caller's organization; its status is left to the app.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/mail_stand_in.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

Response planSendEmail(FunctionCall& call) {
  auto checked = callerOrganization(call, {}, "Not a member of this organization.");
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  const auto idIt = call.body.find("confirmation_id");
  if (idIt == call.body.end() || !idIt->is_number_integer())
    return refused(400, "confirmation_id is required");

  base::Json row;
  inTransaction(call.db, &call.caller, [&] {
    row = queryJson(call.db,
                    "select json_build_object('kind', kind, 'payload', payload) "
                    "from public.plan_confirmations where id = $1::bigint and "
                    "organization_id = $2::uuid",
                    {std::to_string(idIt->get<long long>()), org});
  });
  if (!row.is_object()) return refusedWithSentence("Confirmation not found.");
  const base::Json& payload = row["payload"];
  const auto recipients = payload.is_object() ? payload.find("recipients") : payload.end();
  if (!payload.is_object() || recipients == payload.end() || !recipients->is_array() ||
      recipients->empty())
    return refusedWithSentence("Nothing to send.");
  // All or nothing: one undeliverable address stops the whole item before anything is sent.
  for (const auto& r : *recipients) {
    const std::string email = r.is_object() ? textField(r, "email") : "";
    if (!deliverableAddress(email))
      return refusedWithSentence("Not a deliverable address: \"" + email + "\".");
  }
  for (const auto& r : *recipients)
    call.recordInOutbox({{"organization_id", org},
                         {"confirmation_id", *idIt},
                         {"kind", row["kind"]},
                         {"to", textField(r, "email")},
                         {"subject", textField(r, "subject")},
                         {"body", textField(r, "body")}});
  return Response::json(200, {{"status", "sent"}, {"delivered", recipients->size()}});
}

const FunctionRegistration planSendEmailRegistration("plan-send-email", &planSendEmail);

}  // namespace
}  // namespace backend::functions
