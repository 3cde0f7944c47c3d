#include "app/services/settings/organization_settings_service.h"

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"

namespace app {

base::Future<std::optional<OrganizationBranding>> OrganizationBrandingService::getBranding() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::nullopt;
  auto query = SupaLoom::client()->from("organizations");
  query
      .select("default_hourly_rate,default_markup_percent,reminder_days_before_due,"
              "auto_send_invoice_reminders")
      .eq("id", context->organizationId)
      .limit(1);
  auto row = co_await query.maybeSingle();
  if (!row || !row->is_object()) co_return std::nullopt;
  OrganizationBranding b;
  auto number = [&](const char* column, double fallback) {
    auto it = row->find(column);
    return it != row->end() && it->is_number() ? it->get<double>() : fallback;
  };
  b.defaultHourlyRate = number("default_hourly_rate", b.defaultHourlyRate);
  b.defaultMarkupPercent = number("default_markup_percent", b.defaultMarkupPercent);
  if (auto it = row->find("reminder_days_before_due"); it != row->end() && it->is_number_integer())
    b.reminderDaysBeforeDue = it->get<int>();
  if (auto it = row->find("auto_send_invoice_reminders"); it != row->end() && it->is_boolean())
    b.autoSendInvoiceReminders = it->get<bool>();
  co_return b;
}

namespace {
// One value of the branding, or its default when there is none.
template <typename T>
base::Future<T> brandingValue(T OrganizationBranding::*field) {
  auto b = co_await OrganizationBrandingService::getBranding();
  co_return b ? (*b).*field : OrganizationBranding{}.*field;
}
}  // namespace

base::Future<double> OrganizationSettingsService::getDefaultHourlyRate() {
  return brandingValue(&OrganizationBranding::defaultHourlyRate);
}
base::Future<double> OrganizationSettingsService::getDefaultMarkupPercent() {
  return brandingValue(&OrganizationBranding::defaultMarkupPercent);
}
base::Future<int> OrganizationSettingsService::getReminderDaysBeforeDue() {
  return brandingValue(&OrganizationBranding::reminderDaysBeforeDue);
}
base::Future<bool> OrganizationSettingsService::getAutoSendReminders() {
  return brandingValue(&OrganizationBranding::autoSendInvoiceReminders);
}

}  // namespace app
