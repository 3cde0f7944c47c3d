// Sends an e-mail campaign to the audience its filter selects now: one recipient row and one mail
// per client, the first name filled in and an unsubscribe link of the recipient's own added. The
// mail service is out of reach, so each mail is recorded in the outbox. Owners and admins of the
// campaign's organization only; a campaign goes out once, and its rows, mails and counts commit
// together.
//
// The unsubscribe link answers a browser: a recipient's token sets the client's marketing
// opt-out.
#include <optional>
#include <regex>

#include "backend/server/auth/pg_json.h"
#include "backend/server/functions/mail_stand_in.h"
#include "backend/server/functions/marketing.h"
#include "backend/server/functions/registry.h"

namespace backend::functions {

// Turns one campaign row into recipient rows and outbox mails, and later turns the token in such a
// mail into an opt-out. Sending takes two transactions: the first, as the caller, settles whether
// the campaign may be sent and for which organization; the second, as the service, locks the
// campaign, picks the audience, writes rows and mails and stores the counts. The token returned by
// the recipient insert links the two halves: it goes into the mail's link and comes back to
// marketingUnsubscribe as a query value.
constexpr const char* kUnsubscribePath = "/functions/v1/marketing-unsubscribe";

namespace {

// The search goes on behind the inserted name, so a name that itself contains the placeholder is
// not expanded again and the loop ends. In "Hi {{first_name}}!" with "Ann" the match is at 3 and
// the next search starts at 6. An empty name just removes the placeholder.
std::string filledIn(std::string text, const std::string& firstName) {
  static const std::string kPlaceholder = "{{first_name}}";
  for (auto at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + firstName.size()))
    text.replace(at, kPlaceholder.size(), firstName);
  return text;
}

// Blank text returns early, since substr from npos would throw. For two spaces, "a b" and a
// newline, the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

Response sendMarketingCampaign(FunctionCall& call) {
  if (call.request.method != "POST") return refused(405, "Method not allowed");
  if (!call.body.is_object()) return refused(400, "The body must be a JSON object");
  if (call.caller.subject.empty()) return refused(401, "Sign-in required");
  const auto idIt = call.body.find("campaign_id");
  if (idIt == call.body.end() || !idIt->is_number_integer())
    return refused(400, "campaign_id is required");
  const std::string id = std::to_string(idIt->get<long long>());

  // The caller's row policies decide whether the campaign is theirs to see; the role whether it
  // is theirs to send. The audience is resolved as the caller, under the same policies.
  base::Json found;
  inTransaction(call.db, &call.caller, [&] {
    found = queryJson(
        call.db,
        "select json_build_object('org', c.organization_id, 'admin', "
        "public.has_org_role(c.organization_id, array['owner', 'admin'])) "
        "from public.marketing_campaigns c where c.id = $1::bigint",
        {id});
  });
  if (!found.is_object()) return refusedWithSentence("Campaign not found.");
  if (found["admin"] != true) return refused(403, "Only admins can send campaigns.");
  const std::string org = found["org"].get<std::string>();

  const std::string* host = call.request.header("host");
  const std::string linkBase =
      "http://" + (host ? *host : std::string("localhost")) + kUnsubscribePath + "?token=";

  Caller service = serviceCaller();
  // Filled inside the transaction's lambda, where a return leaves only the lambda; the answer is
  // built from it afterwards. The refusals come before the first write, so they leave nothing
  // behind.
  std::optional<std::string> refusal;
  long long sent = 0, failed = 0;
  inTransaction(call.db, &service, [&] {
    // The row lock makes two sends of one campaign take turns: the second waits here, then reads
    // sent_at as set by the first and is refused.
    const base::Json campaign = queryJson(
        call.db,
        "select json_build_object('status', status, 'channel', coalesce(channel, 'email'), "
        "'subject', subject, 'body', body_text, 'filter', coalesce(segment_filter, '{}'), "
        "'sent', sent_at is not null) from public.marketing_campaigns where id = $1::bigint "
        "for update",
        {id});
    if (campaign["channel"] != "email") {
      refusal = "Only e-mail campaigns can be sent.";
      return;
    }
    if (campaign["sent"] == true || campaign["status"] == "sent") {
      refusal = "This campaign was already sent.";
      return;
    }
    base::Json filter = campaign["filter"].is_object() ? campaign["filter"] : base::Json::object();
    // Set after the stored filter is copied, so it overrides whatever the filter says under this
    // key.
    filter["require_email"] = true;
    const base::Json audience =
        queryJson(call.db,
                  "select coalesce(jsonb_agg(to_jsonb(a) order by a.client_id), '[]') from "
                  "marketing_engine.audience($1::uuid, $2::jsonb) a",
                  {org, filter.dump()});
    if (!audience.is_array() || audience.empty()) {
      refusal = "No recipients";
      return;
    }
    const std::string subject =
        headerText(campaign["subject"].is_string() ? campaign["subject"].get<std::string>() : "");
    const std::string body =
        campaign["body"].is_string() ? campaign["body"].get<std::string>() : "";
    for (const auto& client : audience) {
      const std::string email = trimmed(textField(client, "email"));
      const bool deliverable = deliverableAddress(email);
      // An undeliverable address gets its row too, marked failed and with a blank address stored
      // as null; it only gets no mail.
      const base::Json token = queryJson(
          call.db,
          "insert into public.marketing_campaign_recipients (organization_id, campaign_id, "
          "client_id, email, status) values ($1::uuid, $2::bigint, $3::bigint, nullif($4, ''), "
          "$5) returning to_json(unsubscribe_token)",
          {org, id, std::to_string(client["client_id"].get<long long>()), email,
           deliverable ? "sent" : "failed"});
      if (!deliverable) {
        ++failed;
        continue;
      }
      // The subject was cleaned before the name goes in, so the name needs headerText of its own
      // there; the body takes it as it is.
      const std::string firstName = trimmed(textField(client, "first_name"));
      call.recordInOutboxWithin(
          {{"organization_id", org},
           {"campaign_id", *idIt},
           {"kind", "marketing_campaign"},
           {"to", email},
           {"subject", filledIn(subject, headerText(firstName))},
           {"body", filledIn(body, firstName) + "\n\nUnsubscribe: " + linkBase +
                        token.get<std::string>()}});
      ++sent;
    }
    // sent_at is set even when no mail went out, so a campaign whose addresses all failed counts
    // as gone out too. With 3 sent and 1 failed the status is 'sent'; with 0 and 2 it is 'failed'.
    queryJson(call.db,
              "update public.marketing_campaigns set sent_at = now(), sent_count = $2::bigint, "
              "failed_count = $3::bigint, status = case when $2::bigint > 0 then 'sent' else "
              "'failed' end, updated_at = now() where id = $1::bigint returning to_json(id)",
              {id, std::to_string(sent), std::to_string(failed)});
  });
  if (refusal) return refusedWithSentence(*refusal);
  return Response::json(200, {{"status", sent > 0 ? "sent" : "failed"},
                              {"sent", sent},
                              {"failed", failed}});
}

const FunctionRegistration sendMarketingCampaignRegistration("send-marketing-campaign",
                                                             &sendMarketingCampaign);

}  // namespace

Response marketingUnsubscribe(const Request& request, Db& db) {
  constexpr const char* kTitle = "Unsubscribe";
  if (request.method != "GET") return htmlPage(405, kTitle, "Method not allowed");
  const std::string token = request.queryValue("token").value_or("");
  static const std::regex kToken("^[0-9a-f]{32}$");
  base::Json done;
  // Anything but 32 lower-case hex digits skips the database and ends in the same 404 as an
  // unknown token.
  if (std::regex_match(token, kToken)) {
    Caller service = serviceCaller();
    inTransaction(db, &service, [&] {
      // Opening the link again keeps the first unsubscribed_at but still returns the client, so a
      // repeat visit gets the same confirmation.
      done = queryJson(db,
                       "with r as (update public.marketing_campaign_recipients set "
                       "unsubscribed_at = coalesce(unsubscribed_at, now()) where "
                       "unsubscribe_token = $1 returning client_id, organization_id) "
                       "update public.clients c set marketing_email_opt_out = true, updated_at "
                       "= now() from r where c.id = r.client_id and c.organization_id = "
                       "r.organization_id returning to_json(c.id)",
                       {token});
    });
  }
  if (done.is_null()) return htmlPage(404, kTitle, "This unsubscribe link is not valid.");
  return htmlPage(200, kTitle, "You will no longer receive marketing e-mail from us.");
}

}  // namespace backend::functions
