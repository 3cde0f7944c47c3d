// Delivers an approved item of the plan hub's outbound queue: each recipient's subject and body
// to its address. The mail service is out of reach, so every message is recorded in the outbox.
// The item is found by its id among the caller's organization's; it must be approved, and every
// address must be the one on file for the item's source (the client of the estimate or invoice,
// the supplier of the RFQ, NDA or purchase order), so a changed payload cannot mail anyone else.
// Each recipient is recorded on the row as it goes out: a retry after a failure part-way, or a
// second call at the same time, mails only those not yet mailed.
#include <algorithm>
#include <cctype>
#include <optional>

#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/mail_stand_in.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

constexpr const char* kNotSendable = "Not approved, or already sent.";

std::string comparable(const std::string& email) {
  const auto first = email.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  std::string out = email.substr(first, email.find_last_not_of(" \t\r\n") - first + 1);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The payload's id under key as text; "" when missing or not an id.
std::string idText(const base::Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return "";
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  if (it->is_string()) {
    const std::string text = it->get<std::string>();
    if (!text.empty() && std::all_of(text.begin(), text.end(), ::isdigit)) return text;
  }
  return "";
}

// The address on file for one recipient of an item of the organization; none when the source is
// not the organization's or has no address.
std::optional<std::string> addressOnFile(Db& db, const std::string& org, const std::string& kind,
                                         const base::Json& payload, const base::Json& recipient) {
  std::string sql;
  std::string id;
  if (kind == "estimate" || kind == "invoice") {
    const std::string table = kind == "estimate" ? "estimates" : "invoices";
    sql = "select to_json(c.email) from public." + table +
          " d join public.clients c on c.id = d.client_id and c.organization_id = d.organization_id"
          " where d.id = $1::bigint and d.organization_id = $2::uuid";
    id = idText(payload, kind == "estimate" ? "estimate_id" : "invoice_id");
  } else if (kind == "po" || kind == "nda") {
    const std::string table = kind == "po" ? "purchase_orders" : "supplier_ndas";
    sql = "select to_json(s.supplier_email) from public." + table +
          " d join public.supplier s on s.id = d.supplier_id and s.organization_id = "
          "d.organization_id where d.id = $1::bigint and d.organization_id = $2::uuid";
    id = idText(payload, kind == "po" ? "po_id" : "nda_id");
  } else if (kind == "rfq") {
    sql = "select to_json(s.supplier_email) from public.supplier s where s.id = $1::bigint and "
          "s.organization_id = $2::uuid";
    id = idText(recipient, "supplier_id");
  }
  if (sql.empty() || id.empty()) return std::nullopt;
  const base::Json found = queryJson(db, sql, {id, org});
  if (!found.is_string()) return std::nullopt;
  return found.get<std::string>();
}

// Why the item cannot go out now; none when it can. All or nothing: one address that may not be
// mailed stops the whole item before anything is sent.
std::optional<std::string> whyNotSendable(Db& db, const std::string& org, const base::Json& row) {
  if (!row.is_object()) return "Confirmation not found.";
  if (!row["open"].get<bool>()) return kNotSendable;
  const base::Json& payload = row["payload"];
  const auto recipients = payload.is_object() ? payload.find("recipients") : payload.end();
  if (!payload.is_object() || recipients == payload.end() || !recipients->is_array() ||
      recipients->empty())
    return "Nothing to send.";
  const std::string kind = row["kind"].get<std::string>();
  for (const auto& r : *recipients) {
    const std::string email = r.is_object() ? textField(r, "email") : "";
    if (!deliverableAddress(email)) return "Not a deliverable address: \"" + email + "\".";
    const auto onFile = addressOnFile(db, org, kind, payload, r);
    if (!onFile || comparable(*onFile) != comparable(email))
      return "Not the address on file: \"" + email + "\".";
  }
  return std::nullopt;
}

Response planSendEmail(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const auto idIt = call.body.find("confirmation_id");
  if (idIt == call.body.end() || !idIt->is_number_integer())
    return refused(400, "confirmation_id is required");
  const std::string id = std::to_string(idIt->get<long long>());

  // The caller's row policies decide whether the item is one of their organization's.
  base::Json org;
  inTransaction(call.db, &call.caller, [&] {
    org = queryJson(call.db,
                    "select to_json(organization_id) from public.plan_confirmations where id = "
                    "$1::bigint",
                    {id});
  });
  const std::string named = textField(call.body, "organization_id");
  if (!org.is_string() || (!named.empty() && named != org.get<std::string>()))
    return refusedWithSentence("Confirmation not found.");
  const std::string organization = org.get<std::string>();

  Caller service = serviceCaller();
  base::Json row;
  std::optional<std::string> refusal;
  inTransaction(call.db, &service, [&] {
    row = queryJson(call.db,
                    "select json_build_object('kind', kind, 'payload', payload, 'open', "
                    "status = 'approved' and sent_at is null) from public.plan_confirmations "
                    "where id = $1::bigint",
                    {id});
    refusal = whyNotSendable(call.db, organization, row);
  });
  if (refusal) return refusedWithSentence(*refusal);

  const base::Json& recipients = row["payload"]["recipients"];
  std::size_t mailed = 0;
  for (std::size_t i = 0; i < recipients.size() && !refusal; ++i) {
    const auto& r = recipients[i];
    const std::string index = std::to_string(i);
    // One recipient per transaction, under the row's lock: its record and the note that it went
    // out commit together, and a call running beside this one waits and then skips it.
    inTransaction(call.db, &service, [&] {
      const base::Json state =
          queryJson(call.db,
                    "select json_build_object('status', status, 'done', delivered ? $2) from "
                    "public.plan_confirmations where id = $1::bigint for update",
                    {id, index});
      if (state["status"] != "approved") {
        refusal = kNotSendable;
        return;
      }
      if (state["done"].get<bool>()) return;
      const long long outboxId = call.recordInOutboxWithin({{"organization_id", organization},
                                                            {"confirmation_id", *idIt},
                                                            {"kind", row["kind"]},
                                                            {"to", textField(r, "email")},
                                                            {"subject", headerText(textField(r, "subject"))},
                                                            {"body", textField(r, "body")}});
      queryJson(call.db,
                "update public.plan_confirmations set delivered = delivered || "
                "jsonb_build_object($2::text, $3::bigint), updated_at = now() where id = "
                "$1::bigint returning to_json(id)",
                {id, index, std::to_string(outboxId)});
      ++mailed;
    });
  }
  if (refusal) return refusedWithSentence(*refusal);
  inTransaction(call.db, &service, [&] {
    queryJson(call.db,
              "update public.plan_confirmations set status = 'sent', sent_at = now(), updated_at = "
              "now() where id = $1::bigint and status = 'approved' returning to_json(id)",
              {id});
  });
  return Response::json(200, {{"status", "sent"}, {"delivered", mailed}});
}

const FunctionRegistration planSendEmailRegistration("plan-send-email", &planSendEmail);

}  // namespace
}  // namespace backend::functions
