#include "app/services/marketing/marketing_settings_service.h"

#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

namespace {

// Null keeps the default; a value of another type is a broken row, not a setting.
bool boolColumn(const base::Json& row, const char* key, bool fallback) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw std::runtime_error(std::string(key) + " is not a boolean");
  return it->get<bool>();
}

int intColumn(const base::Json& row, const char* key, int fallback) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw std::runtime_error(std::string(key) + " is not a number");
  return static_cast<int>(it->get<double>());
}

}  // namespace

MarketingSettings MarketingSettings::fromOrgRow(const base::Json& row) {
  MarketingSettings s;
  if (const auto it = row.find("id"); it != row.end() && !it->is_null())
    s.organizationId = it->is_string() ? it->get<std::string>() : it->dump();
  s.autoSendJobReminders = boolColumn(row, "auto_send_job_reminders", true);
  s.jobReminderHoursBefore = intColumn(row, "job_reminder_hours_before", 24);
  return s;
}

MarketingSettingsService& MarketingSettingsService::instance() {
  static MarketingSettingsService* service = new MarketingSettingsService();
  return *service;
}

base::Future<std::optional<MarketingSettings>> MarketingSettingsService::getSettings() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::nullopt;
  co_return co_await settingsOf(SupaLoom::client(), context->organizationId);
}

base::Future<std::optional<MarketingSettings>> MarketingSettingsService::settingsOf(
    std::shared_ptr<supabase::SupabaseClient> client, std::optional<std::string> organizationId) {
  if (!organizationId || organizationId->empty()) co_return std::nullopt;
  base::Json rows =
      co_await client->from("organizations").select("*").eq("id", *organizationId).limit(1).list();
  if (rows.empty()) co_return std::nullopt;
  co_return MarketingSettings::fromOrgRow(rows.front());
}

ReviewRequestService& ReviewRequestService::instance() {
  static ReviewRequestService* service = new ReviewRequestService();
  return *service;
}

base::Future<std::optional<std::string>> ReviewRequestService::sendForJob(std::int64_t) {
  co_return std::string(kNotAvailable);
}

base::Future<void> ReviewRequestService::_maybeAutoSchedule(std::int64_t) {
  co_return;
}

}  // namespace app
