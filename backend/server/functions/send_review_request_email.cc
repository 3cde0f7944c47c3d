// Sends a client the review request for a job by e-mail and records the request, in one
// transaction, so the app's check for a request already made sees it. The mail service is out of
// reach, so the mail is recorded in the outbox. Any member of the organization may send one; the
// client must be the organization's own, reachable by e-mail and not opted out of marketing mail.
#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/mail_stand_in.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {
namespace {

constexpr const char* kSubject = "Thank you for your business";

Param idParam(const base::Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return std::to_string(it->get<long long>());
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Response sendReviewRequestEmail(FunctionCall& call) {
  auto org = callerOrganization(call, {}, "Not a member of this organization.");
  if (auto* refusal = std::get_if<Response>(&org)) return std::move(*refusal);
  const std::string organizationId = std::get<std::string>(org);
  const Param client = idParam(call.body, "client_id");
  const Param job = idParam(call.body, "job_id");
  const std::string message = trimmed(textField(call.body, "message"));
  const std::string link = trimmed(textField(call.body, "review_url"));
  if (!client || message.empty() || link.empty())
    return refused(400, "client_id, message and review_url are required");

  std::optional<std::string> refusal;
  base::Json recorded;
  Caller service = serviceCaller();
  inTransaction(call.db, &service, [&] {
    const base::Json found = queryJson(
        call.db,
        "select json_build_object('email', btrim(coalesce(c.email, '')), 'opted_out', "
        "coalesce(c.marketing_email_opt_out, false), 'job_ok', $3::bigint is null or exists "
        "(select 1 from public.jobs j where j.id = $3::bigint and j.organization_id = "
        "$1::uuid)) from public.clients c where c.id = $2::bigint and c.organization_id = "
        "$1::uuid",
        {organizationId, *client, job});
    if (!found.is_object()) {
      refusal = "Client not found.";
      return;
    }
    if (found["job_ok"] != true) {
      refusal = "Job not found.";
      return;
    }
    if (found["opted_out"] == true) {
      refusal = "This client has opted out of marketing e-mail.";
      return;
    }
    const std::string email = found["email"].get<std::string>();
    if (!deliverableAddress(email)) {
      refusal = "This client has no e-mail address we can send to.";
      return;
    }
    recorded = queryJson(
        call.db,
        "insert into public.review_requests (organization_id, client_id, job_id, status, "
        "sent_via, review_url, sent_at) values ($1::uuid, $2::bigint, $3::bigint, 'sent', "
        "'email', $4, now()) returning to_json(id)",
        {organizationId, *client, job, link});
    call.recordInOutboxWithin({{"organization_id", organizationId},
                               {"kind", "review_request"},
                               {"review_request_id", recorded},
                               {"to", email},
                               {"subject", kSubject},
                               {"body", message + "\n\n" + link}});
  });
  if (refusal) return refusedWithSentence(*refusal);
  return Response::json(200, {{"status", "sent"}, {"review_request_id", recorded}});
}

const FunctionRegistration sendReviewRequestEmailRegistration("send-review-request-email",
                                                              &sendReviewRequestEmail);

}  // namespace
}  // namespace backend::functions
