/*
 * Loads an organizations row into a branding record, writes the record back, and stores or fetches
 * the logo picture. The small readers check each column on its way into fromOrgRow, and
 * toUpdatePayload turns the same fields back into columns for updateBranding. Writes check the
 * caller's role before any request goes out, while getBranding takes the organization from the
 * signed-in context. The settings getters keep nothing between calls: each reads the row again
 * through getBranding and picks one field.
 */
#include "app/services/settings/organization_settings_service.h"

#include <cctype>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "app/backend/supabase/database/tables/organizations.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/http/http_client.h"
#include "platform/images/image_fit.h"

namespace app {
namespace {

// A missing column and a null one both give nullptr, so the readers below need a single test. The
// pointer looks into row and holds only while row lives unchanged.
const base::Json* column(const base::Json& row, const char* name) {
  auto it = row.find(name);
  return it == row.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> text(const base::Json& row, const char* name) {
  const base::Json* v = column(row, name);
  if (!v) return std::nullopt;
  // Reading a wrong type as unset would let a later save write null over the stored value, so it
  // throws instead.
  if (!v->is_string()) throw base::JsonTypeError(std::string(name) + " is not text");
  return v->get<std::string>();
}

// The predicate runs first because get<T>() is too lenient: get<int>() on 3.5 would give 3,
// whereas is_number_integer rejects it.
template <typename T>
T typed(const base::Json& row, const char* name, T fallback, bool (base::Json::*is)() const,
        const char* what) {
  const base::Json* v = column(row, name);
  if (!v) return fallback;
  if (!(v->*is)()) throw base::JsonTypeError(std::string(name) + " is not " + what);
  return v->get<T>();
}

// A numeric column, exactly as stored.
Money amount(const base::Json& row, const char* name, Money fallback) {
  const base::Json* v = column(row, name);
  if (!v) return fallback;
  // A number stored as text, such as "85" in quotes, gives none here and so fails below.
  auto value = v->is_number() ? Money::fromJson(*v) : std::nullopt;
  if (!value) throw base::JsonTypeError(std::string(name) + " is not a number");
  return *value;
}

bool isHttpAddress(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

}  // namespace

// Starts from a default-built record and uses its own values as fallbacks, so the defaults are
// kept in one place, the struct. A bad column throws before a half-filled record can get out.
OrganizationBranding OrganizationBranding::fromOrgRow(const base::Json& row) {
  if (!row.is_object()) throw base::JsonTypeError("an organizations row is not an object");
  OrganizationBranding b;
  // A numeric id is written out as digits, so 42 becomes "42"; without an id the field stays
  // empty.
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
  b.defaultHourlyRate = amount(row, "default_hourly_rate", b.defaultHourlyRate);
  b.defaultMarkupPercent = amount(row, "default_markup_percent", b.defaultMarkupPercent);
  b.reminderDaysBeforeDue = typed(row, "reminder_days_before_due", b.reminderDaysBeforeDue,
                                  &base::Json::is_number_integer, "a whole number");
  b.autoSendInvoiceReminders = typed(row, "auto_send_invoice_reminders", b.autoSendInvoiceReminders,
                                     &base::Json::is_boolean, "a flag");
  return b;
}

std::string OrganizationBranding::formattedAddress() const {
  std::string out;
  // Unset and empty parts leave no stray comma: "1 Main St", no city, "TX" and "75001" give "1
  // Main St, TX, 75001".
  for (const auto* part : {&street, &city, &state, &zip}) {
    if (!*part || (*part)->empty()) continue;
    if (!out.empty()) out += ", ";
    out += **part;
  }
  return out;
}

// An unset text goes out as null, which clears the column, and is read back as unset by
// fromOrgRow. A text that is set but empty is written as empty.
std::vector<std::pair<std::string, base::Json>> OrganizationBranding::toUpdatePayload() const {
  auto orNull = [](const std::optional<std::string>& v) {
    return v ? base::Json(*v) : base::Json();
  };
  base::Json sections = base::Json::array();
  for (const auto& section : invoiceWarrantySections) sections.push_back(section.toJson());
  return {
      {"company_logo_url", orNull(logoUrl)},
      {"company_phone", orNull(phone)},
      {"company_email", orNull(email)},
      {"company_street", orNull(street)},
      {"company_city", orNull(city)},
      {"company_state", orNull(state)},
      {"company_zip", orNull(zip)},
      {"payment_provider", std::string(paymentProviderKey(paymentProvider))},
      {"payment_link_url", orNull(paymentLinkUrl)},
      {"invoice_footer", orNull(invoiceFooter)},
      {"po_footer", orNull(poFooter)},
      {"invoice_warranty_sections", std::move(sections)},
      {"default_hourly_rate", defaultHourlyRate.toDouble()},
      {"default_markup_percent", defaultMarkupPercent.toDouble()},
      {"reminder_days_before_due", reminderDaysBeforeDue},
      {"auto_send_invoice_reminders", autoSendInvoiceReminders},
      {"updated_at", base::DateTime::nowUtc().toIso8601String()},
  };
}

namespace {

// Both arguments are taken by value, so the coroutine's own frame holds them while the request is
// pending.
base::Future<void> updateOrganization(std::string orgId, base::Json values) {
  co_await SupaLoom::client()
      ->from("organizations")
      .update(std::move(values))
      .eq("id", orgId)
      .execute();
}

}  // namespace

base::Future<void> OrganizationBrandingService::updateBranding(OrganizationBranding branding) {
  if (!RoleAccessService::instance().canEditCompanyBranding())
    throw std::logic_error("Only permitted roles can update company branding.");
  base::Json values = base::Json::object();
  for (auto& [column, value] : branding.toUpdatePayload()) values[column] = std::move(value);
  // co_await is not allowed inside a catch handler, so the handler only notes that a second
  // attempt is due.
  bool retry = false;
  try {
    // Passes a copy, since values is needed again if this attempt fails.
    co_await updateOrganization(branding.organizationId, values);
  } catch (const std::exception& e) {
    // An older backend has no markup column: the rest of the branding still saves.
    const std::string what = e.what();
    // PGRST204 is PostgREST's code for a column it does not know. An error with neither that code
    // nor the column's name is thrown on, so unrelated failures are not tried twice.
    if (what.find("default_markup_percent") == std::string::npos &&
        what.find("PGRST204") == std::string::npos)
      throw;
    retry = true;
  }
  if (!retry) co_return;
  values.erase("default_markup_percent");
  co_await updateOrganization(branding.organizationId, std::move(values));
}

// The size is checked first, so an oversized file is never decoded. Exactly 5 * 1024 * 1024 =
// 5242880 bytes still pass.
std::optional<LogoFile> OrganizationBrandingService::logoFileFor(const std::string& bytes) {
  if (bytes.size() > kMaxLogoBytes) return std::nullopt;
  const auto format = images::decodedImageFormat(bytes);
  if (format == "png") return LogoFile{"png", "image/png"};
  if (format == "jpeg") return LogoFile{"jpg", "image/jpeg"};
  if (format == "webp") return LogoFile{"webp", "image/webp"};
  return std::nullopt;
}

base::Future<std::string> OrganizationBrandingService::uploadLogo(std::string bytes,
                                                                  std::string fileName,
                                                                  std::string organizationId) {
  (void)fileName;  // the bytes say what the picture is; a name can be wrong
  if (!RoleAccessService::instance().canEditCompanyBranding())
    throw std::logic_error("Only permitted roles can upload a company logo.");
  const auto file = logoFileFor(bytes);
  if (!file) throw std::invalid_argument("Logo must be a PNG, JPEG or WebP image.");
  // The extension follows the decoded format: a JPEG for organization "42" goes to "42/logo.jpg".
  const std::string path = organizationId + "/logo." + file->extension;
  auto bucket = SupaLoom::client()->storage().from("org-assets");
  // upsert lets a new logo replace the one already at this path; without it a second upload of the
  // same format would be refused.
  co_await bucket.upload(
      path, std::move(bytes),
      {.contentType = file->contentType, .cacheControl = "3600", .upsert = true});
  co_return bucket.getPublicUrl(path);
}

base::Future<std::optional<OrganizationBranding>> OrganizationBrandingService::getBranding() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::nullopt;
  // The query gets its own copy of the id, as context may refer to state that changes while the
  // read is pending.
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
    // Any other status leaves bytes unset and, unlike a thrown error, is not logged.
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
  // The member pointer lets one function serve all the getters below. Without an organization or a
  // row the value comes from a default-built record, just as fromOrgRow does for a null column. A
  // failed read is not covered and throws to the caller.
  auto b = co_await OrganizationBrandingService::getBranding();
  co_return b ? (*b).*field : OrganizationBranding{}.*field;
}
}  // namespace

// Not a coroutine itself, it hands on the future from brandingValue. The answer is 85 when no rate
// is stored.
base::Future<Money> OrganizationSettingsService::getDefaultHourlyRate() {
  return brandingValue(&OrganizationBranding::defaultHourlyRate);
}
base::Future<Money> OrganizationSettingsService::getDefaultMarkupPercent() {
  return brandingValue(&OrganizationBranding::defaultMarkupPercent);
}
base::Future<int> OrganizationSettingsService::getReminderDaysBeforeDue() {
  return brandingValue(&OrganizationBranding::reminderDaysBeforeDue);
}
// Gives true when nothing is stored, so reminders count as on until the row says false.
base::Future<bool> OrganizationSettingsService::getAutoSendReminders() {
  return brandingValue(&OrganizationBranding::autoSendInvoiceReminders);
}

}  // namespace app
