/*
 * Keeps e-mail campaigns as table rows and leaves audience matching and sending to backend
 * procedures and a function. Methods that create, list or count first ask AuthService for the
 * current organization and return an empty result without one. sendNow, countSegment and
 * previewSegment turn backend failures into a text, 0 or an empty list, while the other methods
 * let them reach whoever awaits the future. The hub figures combine the stored campaign rows with
 * a booking count fetched once for all recent campaigns.
 */
#include "app/services/marketing/email_campaign_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/marketing/marketing_json.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/functions.h"

namespace app {

namespace {

using base::Json;

// 30 days of 86,400 seconds are 2,592,000 seconds, here in microseconds to match
// microsecondsSinceEpoch.
constexpr std::int64_t kThirtyDaysUs = 2'592'000LL * 1'000'000LL;

void fail(const char* operation) {
  marketing_json::logFailure(std::string("EmailCampaignService.") + operation);
}

std::string nowUtc() { return base::DateTime::nowUtc().toIso8601String(); }

// Counting and resolving share these arguments, so both ask about the same audience. The channel
// is added to the request only and is not part of the stored segment_filter.
Json audienceArguments(const std::string& org, const CampaignSegmentFilter& filter) {
  Json f = filter.toJson();
  f["channel"] = "email";
  return {{"p_organization_id", org}, {"p_filter", std::move(f)}};
}

}  // namespace

// The name is the company's if there is one, else first and last name, else a label such as
// "Client #12", so it is never empty. A row without an id throws, which fails the whole list being
// read, not just that row.
CampaignRecipientPreview CampaignRecipientPreview::fromJson(const Json& row) {
  const auto id = marketing_json::whole(row, "client_id");
  if (!id) throw std::runtime_error("audience row without a client_id");
  CampaignRecipientPreview p{.clientId = *id, .email = marketing_json::text(row, "email")};
  p.name = trimText(marketing_json::text(row, "company_name").value_or(""));
  if (p.name.empty()) {
    for (const char* key : {"first_name", "last_name"}) {
      const std::string part = trimText(marketing_json::text(row, key).value_or(""));
      // The space is added only after an earlier part, so a last name alone gets none in front.
      if (!part.empty()) p.name += (p.name.empty() ? "" : " ") + part;
    }
  }
  if (p.name.empty()) p.name = "Client #" + std::to_string(p.clientId);
  return p;
}

EmailCampaignService& EmailCampaignService::instance() {
  // Allocated once and never deleted, so the service stays usable while other statics are
  // destroyed at exit.
  static EmailCampaignService* service = new EmailCampaignService();
  return *service;
}

// Having a trigger is what makes a campaign an automation: it starts as "automated_active",
// otherwise as "draft". Only the name is trimmed; subject and body are stored as typed.
base::Future<std::optional<std::int64_t>> EmailCampaignService::createCampaign(
    std::string name, std::string subject, std::string bodyText, CampaignSegmentFilter filter,
    std::optional<std::int64_t> serviceId, std::optional<std::string> automationTrigger,
    std::optional<std::int64_t> automationTriggerDays) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return std::nullopt;
  Json row = {{"organization_id", *org},
              {"name", trimText(name)},
              {"channel", "email"},
              {"status", automationTrigger ? "automated_active" : "draft"},
              {"subject", subject},
              {"body_html", nullptr},
              {"body_text", bodyText},
              {"template_key", nullptr},
              {"segment_filter", filter.toJson()},
              {"automation_trigger", marketing_json::orNull(automationTrigger)},
              {"automation_trigger_days", marketing_json::orNull(automationTriggerDays)},
              {"created_by", marketing_json::currentUserIdOrNull()}};
  // Sent only when given, so that without it the column is left to the database.
  if (serviceId) row["service_id"] = *serviceId;
  // Selecting the id on the insert returns it in the same request, with no second lookup.
  const Json inserted = co_await SupaLoom::client()
                            ->from("marketing_campaigns")
                            .insert(std::move(row))
                            .select("id")
                            .single();
  co_return marketing_json::whole(inserted, "id");
}

// Only the fields that are set are sent, and the others keep their stored value. An unset field
// therefore cannot clear a column to null. A given segment filter replaces the stored one as a
// whole.
base::Future<void> EmailCampaignService::updateCampaign(std::int64_t campaignId,
                                                        CampaignChanges c) {
  Json changes = Json::object();
  if (c.name) changes["name"] = trimText(*c.name);
  if (c.subject) changes["subject"] = *c.subject;
  if (c.bodyText) changes["body_text"] = *c.bodyText;
  if (c.segmentFilter) changes["segment_filter"] = c.segmentFilter->toJson();
  if (c.status) changes["status"] = *c.status;
  if (c.automationTrigger) changes["automation_trigger"] = *c.automationTrigger;
  if (c.automationTriggerDays) changes["automation_trigger_days"] = *c.automationTriggerDays;
  // Written on each call, so the update is never an empty object even when no field is set.
  changes["updated_at"] = nowUtc();
  co_await SupaLoom::client()
      ->from("marketing_campaigns")
      .update(std::move(changes))
      .eq("id", campaignId)
      .execute();
}

base::Future<std::optional<MarketingCampaignsRow>> EmailCampaignService::getCampaign(
    std::int64_t campaignId) {
  // Read as a list of at most one row, so an unknown id gives an empty list and then none, not an
  // error.
  const Json rows = co_await SupaLoom::client()
                        ->from("marketing_campaigns")
                        .select("*")
                        .eq("id", campaignId)
                        .limit(1)
                        .list();
  if (rows.empty()) co_return std::nullopt;
  co_return MarketingCampaignsRow(rows.front());
}

base::Future<std::vector<MarketingCampaignsRow>> EmailCampaignService::listCampaigns() {
  std::vector<MarketingCampaignsRow> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  const Json rows = co_await SupaLoom::client()
                        ->from("marketing_campaigns")
                        .select("*")
                        .eq("organization_id", *org)
                        .order("created_at", /*ascending=*/false)
                        .listAll();
  for (const auto& row : rows) out.emplace_back(row);
  co_return out;
}

base::Future<void> EmailCampaignService::deleteCampaign(std::int64_t campaignId) {
  co_await SupaLoom::client()->from("marketing_campaigns").deleteRows().eq("id", campaignId).execute();
}

base::Future<void> EmailCampaignService::pauseAutomation(std::int64_t campaignId) {
  // updateCampaign takes its changes by value, so this temporary lives on in the coroutine after
  // the return here.
  return updateCampaign(campaignId, {.status = "automated_paused"});
}

base::Future<void> EmailCampaignService::resumeAutomation(std::int64_t campaignId) {
  return updateCampaign(campaignId, {.status = "automated_active"});
}

base::Future<std::optional<std::string>> EmailCampaignService::sendNow(std::int64_t campaignId) {
  // Checked before the call, so a user without the right causes no request at all.
  if (!AuthService::instance().canManageOrganization()) co_return std::string(kAdminsOnly);
  try {
    const auto answer = co_await SupaLoom::client()->functions().invoke(
        "send-marketing-campaign", Json{{"campaign_id", campaignId}});
    // The function can report a problem inside a successful answer. A non-null "error" is returned
    // as the text to show, dumped as JSON if it is no string; a null or missing one counts as
    // sent.
    if (answer.data.is_object()) {
      const auto error = answer.data.find("error");
      if (error != answer.data.end() && !error->is_null())
        co_return error->is_string() ? error->get<std::string>() : error->dump();
    }
  } catch (...) {
    fail("sendNow");
    co_return std::string(kCouldNotSend);
  }
  co_return std::nullopt;
}

base::Future<std::int64_t> EmailCampaignService::countSegment(CampaignSegmentFilter filter) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return 0;
  try {
    const Json answer = co_await SupaLoom::client()->rpc("count_campaign_audience",
                                                         audienceArguments(*org, filter));
    // The procedure answers with a bare value, while whole reads from an object by key, so the
    // answer is wrapped under "n" first.
    co_return marketing_json::whole(Json{{"n", answer}}, "n").value_or(0);
  } catch (...) {
    fail("countSegment");
  }
  co_return 0;
}

base::Future<std::vector<CampaignRecipientPreview>> EmailCampaignService::resolveSegment(
    CampaignSegmentFilter filter) {
  std::vector<CampaignRecipientPreview> out;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return out;
  const Json answer =
      co_await SupaLoom::client()->rpc("resolve_campaign_audience", audienceArguments(*org, filter));
  // Throwing keeps a malformed answer from passing as an audience of nobody.
  if (!answer.is_array()) throw std::runtime_error("The audience answer is not a list");
  for (const auto& row : answer) out.push_back(CampaignRecipientPreview::fromJson(row));
  co_return out;
}

base::Future<std::vector<CampaignRecipientPreview>> EmailCampaignService::previewSegment(
    CampaignSegmentFilter filter) {
  try {
    // The co_await has to stay inside the try: returning resolveSegment's future directly would
    // let its failure get past the catch.
    co_return co_await resolveSegment(std::move(filter));
  } catch (...) {
    fail("previewSegment");
  }
  co_return std::vector<CampaignRecipientPreview>{};
}

// One count for all the campaigns, by the backend: reading each recipient's jobs would move every
// job of the audience.
base::Future<Json> EmailCampaignService::bookedByCampaign(std::vector<std::int64_t> campaignIds) {
  // No ids means no request. The answer is an object keyed by the campaign id as text, which is
  // how both callers read it.
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org || campaignIds.empty()) co_return Json::object();
  co_return co_await SupaLoom::client()->rpc(
      "campaign_clients_booked", {{"p_organization_id", *org}, {"p_campaign_ids", campaignIds}});
}

base::Future<std::int64_t> EmailCampaignService::jobsBookedSince(MarketingCampaignsRow campaign) {
  // A campaign that was never sent has no bookings after it, so the backend is not asked.
  if (!campaign.sentAt()) co_return 0;
  const Json booked = co_await bookedByCampaign({campaign.id()});
  // For campaign 12 this looks up the key "12"; if it is missing, the result is 0.
  co_return marketing_json::whole(booked, std::to_string(campaign.id()).c_str()).value_or(0);
}

base::Future<CampaignHubInsights> EmailCampaignService::hubInsights() {
  // Works from the full campaign list, so the window and the channel are checked here and not in
  // the query.
  const auto campaigns = co_await listCampaigns();
  const std::int64_t cutOff = base::DateTime::nowUtc().microsecondsSinceEpoch() - kThirtyDaysUs;
  CampaignHubInsights out;
  std::vector<std::int64_t> recent;
  for (const auto& c : campaigns) {
    const auto sentAt = c.sentAt();
    // The comparison includes equality, so a campaign sent exactly thirty days ago is left out, as
    // is one with no send time.
    if (c.channel() != "email" || !sentAt || sentAt->microsecondsSinceEpoch() <= cutOff) continue;
    // A campaign without stored counts adds 0 but still takes part in the booking count.
    out.sent30d += c.sentCount().value_or(0);
    out.failed30d += c.failedCount().value_or(0);
    recent.push_back(c.id());
  }
  const Json booked = co_await bookedByCampaign(recent);
  // Per-campaign counts are simply added. A client counted under two campaigns adds 2 to the
  // total.
  for (const auto id : recent)
    out.clientsBooked += marketing_json::whole(booked, std::to_string(id).c_str()).value_or(0);
  co_return out;
}

}  // namespace app
