/*
 * Asks a job's client for a review. sendForJob, started by hand, and _maybeAutoSchedule, started
 * automatically, both gather settings, link, client and message and meet in _deliverNow, which
 * tries a text, then mail, then for manual requests the share step, and stops at the first that
 * works. With a delay the automatic path stores a pending row instead and sends nothing. By hand
 * the caller gets the reason for a failure; the automatic path logs exceptions and drops reasons.
 * listRecent reads the stored requests back for display.
 */
#include "app/services/marketing/review_request_service.h"

#include <chrono>

#include "app/backend/supabase/database/tables/clients.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/communication_preference_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/marketing/marketing_json.h"
#include "app/services/marketing/marketing_settings_service.h"
#include "app/services/notify/sms_service.h"
#include "app/utils/unicode_text.h"
#include "platform/http/http_client.h"
#include "platform/supabase/functions.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using base::Json;
using Prefs = CommunicationPreferenceService;

constexpr const char* kNoOrganization = "No organization context.";
constexpr const char* kNoReviewLink =
    "Add a Google, Yelp, or Facebook review link in Marketing settings.";
constexpr const char* kJobNotFound = "Job not found.";
constexpr const char* kJobHasNoClient = "Job has no client.";
constexpr const char* kClientNotFound = "Client not found.";
// Given for automatic requests alone, whose answer _maybeAutoSchedule does not use; a manual
// request passes this check.
constexpr const char* kPrefersPhone =
    "Client prefers phone contact — use Send Review Request manually.";
constexpr const char* kEmailFailed = "Email send failed. Deploy send-review-request-email.";
constexpr const char* kUnreachable =
    "Could not reach client by SMS or email. Add a phone/email or use Share.";

// The mailto has no recipient, so the person sharing picks one. Both parts are percent-encoded,
// since a bare & in the text would start a new field and cut the body short. The strings are taken
// by value so that they live in the coroutine's frame across the suspension.
base::Future<void> shareInMailComposer(std::string text, std::string subject) {
  co_await plugins::launchUrl("mailto:?subject=" + http::encodeComponent(subject) +
                              "&body=" + http::encodeComponent(text));
}

// The job's client, none for a missing job; a job without a client answers 0.
base::Future<std::optional<std::int64_t>> jobClient(std::int64_t jobId) {
  // Limited to one row, as id picks a single job. A job the caller may not read comes back as no
  // row, just like one that does not exist.
  const Json rows = co_await SupaLoom::client()
                        ->from("jobs")
                        .select("id, client_id")
                        .eq("id", jobId)
                        .limit(1)
                        .list();
  if (rows.empty()) co_return std::nullopt;
  co_return marketing_json::whole(rows.front(), "client_id").value_or(0);
}

// Returns the trimmed text, with "" for null; callers test empty() themselves.
std::string nonBlank(const std::optional<std::string>& text) { return trimText(text.value_or("")); }

}  // namespace

ReviewRequestService& ReviewRequestService::instance() {
  static ReviewRequestService* service = new ReviewRequestService();
  return *service;
}

ReviewRequestService::ReviewRequestService() : share_(&shareInMailComposer) {}

// An empty function restores the mail composer, so share_ is callable at all times and _deliverNow
// can use it without a check.
void ReviewRequestService::setShareText(ShareText share) {
  share_ = share ? std::move(share) : ShareText(&shareInMailComposer);
}

base::Future<std::optional<std::string>> ReviewRequestService::_orgName(
    std::string organizationId) {
  const Json rows = co_await SupaLoom::client()
                        ->from("organizations")
                        .select("id, name")
                        .eq("id", organizationId)
                        .limit(1)
                        .list();
  if (rows.empty()) co_return std::nullopt;
  // A missing row and a null name both come back as none, and the callers then put "us" in the
  // message.
  co_return marketing_json::text(rows.front(), "name");
}

// None means sent, a text says why not. Neither the enabled switch nor the delay nor earlier
// requests are looked at, so asking again for the same job sends again.
base::Future<std::optional<std::string>> ReviewRequestService::sendForJob(std::int64_t jobId) {
  const auto settings = co_await MarketingSettingsService::instance().getSettings();
  if (!settings) co_return std::string(kNoOrganization);
  const auto link = settings->primaryReviewUrl();
  if (!link) co_return std::string(kNoReviewLink);
  const auto client = co_await jobClient(jobId);
  if (!client) co_return std::string(kJobNotFound);
  // 0 is jobClient's mark for a job without a client and must not reach _deliverNow as an id.
  if (*client == 0) co_return std::string(kJobHasNoClient);
  const auto name = co_await _orgName(settings->organizationId);
  const std::string message = settings->buildReviewMessage(name.value_or("us"));
  co_return co_await _deliverNow(true, *client, jobId, message, settings->organizationId, *link);
}

// Tries the routes in order and answers none once one has worked. channel is the proof of
// delivery: while it is empty the next route is tried. error holds the latest failure, and a later
// success clears it.
base::Future<std::optional<std::string>> ReviewRequestService::_deliverNow(
    bool manual, std::int64_t clientId, std::int64_t jobId, std::string message,
    std::string organizationId, std::string reviewUrl) {
  auto rows = co_await ClientsTable().queryRows(
      [clientId](supabase::PostgrestQuery q) { return q.eq("id", clientId); }, 1);
  if (rows.empty()) co_return std::string(kClientNotFound);
  // Refers into rows, which stays in the coroutine's frame, so the reference holds across the
  // awaits below.
  const ClientsRow& row = rows.front();
  // Texts and the share step get message and link as one line. The mail function gets the two
  // apart and sets the link in a paragraph of its own.
  const std::string fullText = message + " " + reviewUrl;
  const std::string method = Prefs::preferenceOf(row);
  // Comes before any route, so an automatic request to a client who prefers the phone sends and
  // stores nothing.
  if (Prefs::shouldSkipAutomated(method) && !manual) co_return std::string(kPrefersPhone);

  std::optional<std::string> channel;
  std::optional<std::string> error;
  const std::string phone = nonBlank(row.phone());
  // A client who opted out of texts is never texted, whatever their preferred route.
  if (Prefs::acceptsTexts(row) && !phone.empty() && co_await SmsService::instance().isEnabled()) {
    const auto problem = co_await SmsService::instance().sendSms(
        fullText, phone, {.messageType = "review_request", .clientId = clientId});
    if (problem) {
      // Not final: a number the text service refuses, such as "12", still lets mail or the share
      // step have a turn.
      error = problem;
    } else {
      channel = "sms";
    }
  }
  // Mail needs four things: no text went out, the preference allows mail, the address is not
  // blank, and the client has not opted out of marketing mail.
  if (!channel && Prefs::shouldSendEmail(method) && !nonBlank(row.email()).empty() &&
      !row.marketingEmailOptOut()) {
    try {
      const auto answer = co_await SupaLoom::client()->functions().invoke(
          "send-review-request-email", Json{{"organization_id", organizationId},
                                            {"client_id", clientId},
                                            {"job_id", jobId},
                                            {"message", message},
                                            {"review_url", reviewUrl}});
      // find is only valid on an object here, so any other answer takes end() and the object test
      // is repeated below. An answer counts as a failure when it has an "error" that is not null;
      // one that is not a string is kept as its JSON text.
      const auto found =
          answer.data.is_object() ? answer.data.find("error") : answer.data.end();
      if (answer.data.is_object() && found != answer.data.end() && !found->is_null()) {
        error = found->is_string() ? found->get<std::string>() : found->dump();
      } else {
        channel = "email";
        error.reset();
      }
    } catch (...) {
      // The exception stops here, so a manual request can go on to the share step when the mail
      // call breaks down.
      marketing_json::logFailure("ReviewRequestService email");
      error = kEmailFailed;
    }
  }
  if (!channel && manual) {
    // Counted as sent only when the text reached the person who passes it on.
    try {
      co_await share_(fullText, kShareSubject);
      channel = "share_sheet";
      error.reset();
    } catch (...) {
      // Returns before the insert below, so a failed hand-off leaves no row marked "sent".
      co_return base::describeError(std::current_exception());
    }
  }
  // Only automatic requests get here without a channel: a manual one has been shared by now or has
  // already returned.
  if (!channel) co_return error.value_or(kUnreachable);
  // The mail function stores its own row, so another insert here would list a mailed request
  // twice.
  if (*channel != "email") {
    co_await SupaLoom::client()
        ->from("review_requests")
        .insert(Json{{"organization_id", organizationId},
                     {"client_id", clientId},
                     {"job_id", jobId},
                     {"sent_via", *channel},
                     {"review_url", reviewUrl},
                     {"status", "sent"}})
        .execute();
  }
  co_return std::nullopt;
}

// Stores or sends at most one request per call, and leaves quietly when a setting, the link or the
// client is missing. Every exception is caught and logged, so a failing review request cannot
// break the work that triggered it.
base::Future<void> ReviewRequestService::_maybeAutoSchedule(std::int64_t jobId) {
  try {
    const auto settings = co_await MarketingSettingsService::instance().getSettings();
    if (!settings || !settings->reviewRequestsEnabled || !settings->autoSendReviewAfterSignoff)
      co_return;
    const auto link = settings->primaryReviewUrl();
    if (!link) co_return;
    const auto client = co_await jobClient(jobId);
    if (!client || *client == 0) co_return;
    // Any earlier request for this client and job counts, whether pending, sent or failed, so
    // marking the same job again adds nothing.
    const Json existing = co_await SupaLoom::client()
                              ->from("review_requests")
                              .select("id")
                              .eq("organization_id", settings->organizationId)
                              .eq("client_id", *client)
                              .eq("job_id", jobId)
                              .limit(1)
                              .list();
    if (!existing.empty()) co_return;
    const auto name = co_await _orgName(settings->organizationId);
    const std::string message = settings->buildReviewMessage(name.value_or("us"));
    if (settings->reviewRequestDelayHours <= 0) {
      // The answer is dropped. Where no route worked no row is inserted here, so a later call for
      // the job can try again.
      co_await _deliverNow(false, *client, jobId, message, settings->organizationId, *link);
      co_return;
    }
    // Computed in UTC, so the stored time does not depend on the device's zone: with a delay of 3,
    // a call at 09:00Z stores 12:00Z.
    const std::string sendAfter = base::DateTime::nowUtc()
                                      .add(std::chrono::hours(settings->reviewRequestDelayHours))
                                      .toIso8601String();
    // Neither the route nor the message is stored. Both are settled when the hourly pass picks the
    // row up, so reachability is not checked here.
    co_await SupaLoom::client()
        ->from("review_requests")
        .insert(Json{{"organization_id", settings->organizationId},
                     {"client_id", *client},
                     {"job_id", jobId},
                     {"review_url", *link},
                     {"status", "pending"},
                     {"send_after", sendAfter}})
        .execute();
  } catch (...) {
    marketing_json::logFailure("ReviewRequestService._maybeAutoSchedule");
  }
}

// Turns one JSON row into a list entry. client_id is the only field it insists on; gaps in the
// others get a default or stay empty.
ReviewRequestRow ReviewRequestService::rowOf(const Json& row) {
  ReviewRequestRow out;
  const auto client = marketing_json::whole(row, "client_id");
  if (!client) throw std::runtime_error("client_id is missing");
  out.clientId = *client;
  out.status = marketing_json::text(row, "status").value_or("sent");
  out.channel = marketing_json::text(row, "sent_via");
  const auto created = marketing_json::text(row, "created_at");
  const auto parsedCreated = created ? base::DateTime::tryParse(*created) : std::nullopt;
  // A missing or unreadable time becomes the present one, so the entry can still be shown.
  out.createdAt = parsedCreated.value_or(base::DateTime::now());
  if (const auto after = marketing_json::text(row, "send_after"))
    out.sendAfter = base::DateTime::tryParse(*after);
  out.errorMessage = marketing_json::text(row, "error_message");
  // The client arrives as a nested object from the clients(...) part of the select. When it is
  // null or absent the entry has no name.
  const auto embedded = row.find("clients");
  if (embedded != row.end() && embedded->is_object()) {
    const std::string company = marketing_json::text(*embedded, "company_name").value_or("");
    if (!company.empty()) {
      out.clientName = company;
    } else {
      // The trim removes the joining space when one part is missing: "" and "Reyes" give "Reyes".
      // With both missing nothing is left, and the name stays unset instead of blank.
      const std::string joined =
          trimText(marketing_json::text(*embedded, "first_name").value_or("") + " " +
                   marketing_json::text(*embedded, "last_name").value_or(""));
      if (!joined.empty()) out.clientName = joined;
    }
  }
  return out;
}

base::Future<std::vector<ReviewRequestRow>> ReviewRequestService::listRecent() {
  std::vector<ReviewRequestRow> out;
  // Without an organization there is nothing to filter by, so the list is empty and no query is
  // made.
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  const Json rows = co_await SupaLoom::client()
                        ->from("review_requests")
                        .select("id, client_id, job_id, status, sent_via, review_url, created_at, "
                                "send_after, error_message, clients(first_name, last_name, "
                                "company_name)")
                        .eq("organization_id", *org)
                        .order("created_at", false)
                        .limit(kListLimit)
                        .list();
  // An exception from rowOf is not caught here: a row without client_id fails the whole list
  // rather than dropping out of it.
  for (const auto& row : rows) out.push_back(rowOf(row));
  co_return out;
}

}  // namespace app
