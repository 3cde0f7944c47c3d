/*
 * Loads an organization's marketing settings from its row, saves them back, and picks the review
 * text and link to use. A read goes through settingsOf to fromOrgRow, and a save sends
 * toUpdatePayload for the row with the same id. Link and message texts are kept as stored when
 * read and trimmed when written, so a blank one becomes null only on saving. The service holds no
 * settings between calls: a save writes the whole set of columns, including those the caller
 * didn't touch, with the values of the caller's copy.
 */
#include "app/services/marketing/marketing_settings_service.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/marketing/marketing_json.h"
#include "app/utils/unicode_text.h"
#include "base/time.h"

namespace app {

namespace {

// Null keeps the default; a value of another type is a broken row, not a setting.
bool boolColumn(const base::Json& row, const char* key, bool fallback) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw std::runtime_error(std::string(key) + " is not a boolean");
  return it->get<bool>();
}

// Missing, null and wrongly typed values all read as off and nothing is raised, so even the string
// "true" leaves the switch off.
bool exactlyTrue(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

// A blank text becomes JSON null, so clearing a field in the settings clears its column.
base::Json trimmedOrNull(const std::optional<std::string>& text) {
  std::string trimmed = trimText(text.value_or(""));
  return trimmed.empty() ? base::Json() : base::Json(std::move(trimmed));
}

// Missing and null give the fallback, and any other non-number raises, "12" in quotes included. A
// fraction is cut toward zero: 12.9 gives 12.
int intColumn(const base::Json& row, const char* key, int fallback) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw std::runtime_error(std::string(key) + " is not a number");
  return static_cast<int>(it->get<double>());
}

}  // namespace

MarketingSettings MarketingSettings::fromOrgRow(const base::Json& row) {
  MarketingSettings s;
  // An id that isn't a string is kept in its JSON form. A null one leaves organizationId empty.
  if (const auto it = row.find("id"); it != row.end() && !it->is_null())
    s.organizationId = it->is_string() ? it->get<std::string>() : it->dump();
  s.reviewRequestsEnabled = exactlyTrue(row, "review_requests_enabled");
  s.googleReviewUrl = marketing_json::text(row, "google_review_url");
  s.yelpReviewUrl = marketing_json::text(row, "yelp_review_url");
  s.facebookReviewUrl = marketing_json::text(row, "facebook_review_url");
  s.reviewRequestMessage = marketing_json::text(row, "review_request_message");
  s.autoSendReviewAfterSignoff = boolColumn(row, "auto_send_review_after_signoff", true);
  s.reviewRequestDelayHours = intColumn(row, "review_request_delay_hours", 0);
  s.autoSendJobReminders = boolColumn(row, "auto_send_job_reminders", true);
  s.jobReminderHoursBefore = intColumn(row, "job_reminder_hours_before", 24);
  s.portalBookingEnabled = exactlyTrue(row, "portal_booking_enabled");
  s.portalBookingHeadline = marketing_json::text(row, "portal_booking_headline");
  s.portalBookingWelcome = marketing_json::text(row, "portal_booking_welcome");
  // The order is the precedence, and the break keeps a slug already found from being replaced by
  // the portal's.
  for (const char* key : {"slug", "quote_portal_slug"}) {
    const std::string slug = trimText(marketing_json::text(row, key).value_or(""));
    if (!slug.empty()) {
      s.bookingSlug = slug;
      break;
    }
  }
  if (const auto it = row.find("booking_services"); it != row.end() && it->is_array())
    for (const auto& entry : *it) {
      std::string text = trimText(entry.is_string() ? entry.get<std::string>() : entry.dump());
      // A null entry has become the text "null" by now, so the check for blank text alone would
      // let it in as a service.
      if (!text.empty() && !entry.is_null()) s.bookingServices.push_back(std::move(text));
    }
  return s;
}

base::Json MarketingSettings::toUpdatePayload() const {
  base::Json services = base::Json::array();
  for (const auto& entry : bookingServices)
    if (std::string text = trimText(entry); !text.empty()) services.push_back(std::move(text));
  // Unset texts are sent as null, not left out, because a column missing from an update keeps its
  // old value. Of the two numbers, only the review delay is clamped.
  return {{"review_requests_enabled", reviewRequestsEnabled},
          {"google_review_url", trimmedOrNull(googleReviewUrl)},
          {"yelp_review_url", trimmedOrNull(yelpReviewUrl)},
          {"facebook_review_url", trimmedOrNull(facebookReviewUrl)},
          {"review_request_message", trimmedOrNull(reviewRequestMessage)},
          {"auto_send_review_after_signoff", autoSendReviewAfterSignoff},
          {"review_request_delay_hours",
           std::clamp(reviewRequestDelayHours, 0, kMaxReviewDelayHours)},
          {"auto_send_job_reminders", autoSendJobReminders},
          {"job_reminder_hours_before", jobReminderHoursBefore},
          {"portal_booking_enabled", portalBookingEnabled},
          {"portal_booking_headline", trimmedOrNull(portalBookingHeadline)},
          {"portal_booking_welcome", trimmedOrNull(portalBookingWelcome)},
          {"booking_services", std::move(services)},
          {"updated_at", base::DateTime::nowUtc().toIso8601String()}};
}

std::string MarketingSettings::buildReviewMessage(const std::string& businessName) const {
  // A custom message is used whole, and businessName goes only into the standard text.
  if (std::string custom = trimText(reviewRequestMessage.value_or("")); !custom.empty())
    return custom;
  return "Thanks for choosing " + businessName +
         "! If you had a great experience, we would appreciate a quick review:";
}

std::optional<std::string> MarketingSettings::primaryReviewUrl() const {
  for (const auto* link : {&googleReviewUrl, &yelpReviewUrl, &facebookReviewUrl})
    if (*link && !(*link)->empty()) return **link;
  return std::nullopt;
}

MarketingSettingsService& MarketingSettingsService::instance() {
  // Created on first use and never deleted, so no destructor runs at exit while other static
  // objects may still use it.
  static MarketingSettingsService* service = new MarketingSettingsService();
  return *service;
}

base::Future<std::optional<MarketingSettings>> MarketingSettingsService::getSettings() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::nullopt;
  // The id is copied into the call, so a change of organization during the request doesn't
  // redirect it.
  co_return co_await settingsOf(SupaLoom::client(), context->organizationId);
}

// Client and id are taken by value because the coroutine's frame then owns them across the wait;
// references could outlive what the caller passed.
base::Future<std::optional<MarketingSettings>> MarketingSettingsService::settingsOf(
    std::shared_ptr<supabase::SupabaseClient> client, std::optional<std::string> organizationId) {
  if (!organizationId || organizationId->empty()) co_return std::nullopt;
  base::Json rows =
      co_await client->from("organizations").select("*").eq("id", *organizationId).limit(1).list();
  if (rows.empty()) co_return std::nullopt;
  co_return MarketingSettings::fromOrgRow(rows.front());
}

base::Future<void> MarketingSettingsService::updateSettings(MarketingSettings settings) {
  // The check comes before the body is built or sent. As this is a coroutine, the error is
  // delivered through the future, to whoever waits for it.
  if (!AuthService::instance().canManageOrganization()) throw std::runtime_error(kAdminsOnly);
  // The row is chosen by the id inside the settings, not by the current context, so the values go
  // back to the organization they were read from.
  co_await SupaLoom::client()
      ->from("organizations")
      .update(settings.toUpdatePayload())
      .eq("id", settings.organizationId)
      .execute();
}

}  // namespace app
