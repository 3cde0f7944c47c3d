#include "app/services/settings/organization_settings_service.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "app/backend/supabase/database/tables/organizations.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/http/http_client.h"

namespace app {
namespace {

const base::Json* column(const base::Json& row, const char* name) {
  auto it = row.find(name);
  return it == row.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> text(const base::Json& row, const char* name) {
  const base::Json* v = column(row, name);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw base::JsonTypeError(std::string(name) + " is not text");
  return v->get<std::string>();
}

template <typename T>
T typed(const base::Json& row, const char* name, T fallback, bool (base::Json::*is)() const,
        const char* what) {
  const base::Json* v = column(row, name);
  if (!v) return fallback;
  if (!(v->*is)()) throw base::JsonTypeError(std::string(name) + " is not " + what);
  return v->get<T>();
}

bool isHttpAddress(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

}  // namespace

OrganizationBranding OrganizationBranding::fromOrgRow(const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("an organizations row is not an object");
  OrganizationBranding b;
  if (const base::Json* id = column(row, "id"))
    b.organizationId = id->is_string() ? id->get<std::string>() : id->dump();
  b.name = text(row, "name").value_or(b.name);
  b.logoUrl = text(row, "company_logo_url");
  b.phone = text(row, "company_phone");
  b.email = text(row, "company_email");
  b.street = text(row, "company_street");
  b.city = text(row, "company_city");
  b.state = text(row, "company_state");
  b.zip = text(row, "company_zip");
  b.paymentProvider = paymentProviderFromString(text(row, "payment_provider"));
  b.paymentLinkUrl = text(row, "payment_link_url");
  b.invoiceFooter = text(row, "invoice_footer");
  b.poFooter = text(row, "po_footer");
  b.invoiceWarrantySections =
      InvoiceDocumentSection::listFromJson(row.value("invoice_warranty_sections", base::Json()));
  b.defaultHourlyRate =
      typed(row, "default_hourly_rate", b.defaultHourlyRate, &base::Json::is_number, "a number");
  b.defaultMarkupPercent = typed(row, "default_markup_percent", b.defaultMarkupPercent,
                                 &base::Json::is_number, "a number");
  b.reminderDaysBeforeDue = typed(row, "reminder_days_before_due", b.reminderDaysBeforeDue,
                                  &base::Json::is_number_integer, "a whole number");
  b.autoSendInvoiceReminders = typed(row, "auto_send_invoice_reminders", b.autoSendInvoiceReminders,
                                     &base::Json::is_boolean, "a flag");
  return b;
}

std::string OrganizationBranding::formattedAddress() const {
  std::string out;
  for (const auto* part : {&street, &city, &state, &zip}) {
    if (!*part || (*part)->empty()) continue;
    if (!out.empty()) out += ", ";
    out += **part;
  }
  return out;
}

base::Future<std::optional<OrganizationBranding>> OrganizationBrandingService::getBranding() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::nullopt;
  const std::string orgId = context->organizationId;
  auto row = co_await OrganizationsTable().firstRow(
      [orgId](supabase::PostgrestQuery q) { return q.eq("id", orgId); });
  if (!row) co_return std::nullopt;
  co_return OrganizationBranding::fromOrgRow(row->data());
}

base::Future<std::optional<std::string>> OrganizationBrandingService::fetchLogoBytes(
    std::optional<std::string> url) {
  if (!url || url->empty()) co_return std::nullopt;
  if (!isHttpAddress(*url)) {
    base::debugConsole("OrganizationBrandingService.fetchLogoBytes: not an http(s) address");
    co_return std::nullopt;
  }
  auto client = std::make_shared<http::HttpClient>();
  http::Request request;
  request.url = *url;
  request.maxBodyBytes = kMaxLogoBytes;
  std::optional<std::string> bytes;
  try {
    http::Response response = co_await client->send(std::move(request));
    if (response.status == 200) bytes = std::move(response.body);
  } catch (const std::exception& e) {
    base::debugConsole(std::string("OrganizationBrandingService.fetchLogoBytes: ") + e.what());
  }
  co_return bytes;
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
