// Delivers a confirmed item of the plan hub's outbound queue: each recipient's subject and body
// to its address. The mail service is out of reach, so every message is recorded in the outbox.
// The item must be one of the caller's organization and approved; it goes out once, marked
// "sent" with its time before anything is recorded, so a second call finds nothing to deliver.
#include <optional>

#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/mail_stand_in.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

// Why the item cannot go out now; none when it can.
std::optional<std::string> whyNotSendable(const base::Json& row) {
  if (!row.is_object()) return "Confirmation not found.";
  if (!row["open"].get<bool>()) return "Not approved, or already sent.";
  const base::Json& payload = row["payload"];
  const auto recipients = payload.is_object() ? payload.find("recipients") : payload.end();
  if (!payload.is_object() || recipients == payload.end() || !recipients->is_array() ||
      recipients->empty())
    return "Nothing to send.";
  // All or nothing: one undeliverable address stops the whole item before anything is sent.
  for (const auto& r : *recipients) {
    const std::string email = r.is_object() ? textField(r, "email") : "";
    if (!deliverableAddress(email)) return "Not a deliverable address: \"" + email + "\".";
  }
  return std::nullopt;
}

Response planSendEmail(FunctionCall& call) {
  auto checked = callerOrganization(call, {}, "Not a member of this organization.");
  if (auto* refusal = std::get_if<Response>(&checked)) return *refusal;
  const std::string org = std::get<std::string>(checked);
  const auto idIt = call.body.find("confirmation_id");
  if (idIt == call.body.end() || !idIt->is_number_integer())
    return refused(400, "confirmation_id is required");

  const std::string id = std::to_string(idIt->get<long long>());
  base::Json row;
  std::optional<std::string> refusal;
  inTransaction(call.db, &call.caller, [&] {
    row = queryJson(call.db,
                    "select json_build_object('kind', kind, 'payload', payload, 'open', "
                    "status = 'approved' and sent_at is null) from public.plan_confirmations "
                    "where id = $1::bigint and organization_id = $2::uuid for update",
                    {id, org});
    refusal = whyNotSendable(row);
    if (!refusal)
      queryJson(call.db,
                "update public.plan_confirmations set status = 'sent', sent_at = now(), "
                "updated_at = now() where id = $1::bigint returning to_json(id)",
                {id});
  });
  if (refusal) return refusedWithSentence(*refusal);
  const base::Json& recipients = row["payload"]["recipients"];
  try {
    for (const auto& r : recipients)
      call.recordInOutbox({{"organization_id", org},
                           {"confirmation_id", *idIt},
                           {"kind", row["kind"]},
                           {"to", textField(r, "email")},
                           {"subject", headerText(textField(r, "subject"))},
                           {"body", textField(r, "body")}});
  } catch (...) {
    // Nothing may have gone out: open for another try.
    inTransaction(call.db, &call.caller, [&] {
      queryJson(call.db,
                "update public.plan_confirmations set status = 'approved', sent_at = null "
                "where id = $1::bigint returning to_json(id)",
                {id});
    });
    throw;
  }
  return Response::json(200, {{"status", "sent"}, {"delivered", recipients.size()}});
}

const FunctionRegistration planSendEmailRegistration("plan-send-email", &planSendEmail);

}  // namespace
}  // namespace backend::functions
