/*
 * Keeps each organization's vehicle history settings and turns a VIN into a provider's report
 * page. getConfig reads the settings from the organization's row and saveConfig writes them
 * through a database function; both leave the result in a one-entry cache tagged with the
 * organization's id. The provider's key travels only towards the backend, apart from the settings,
 * and reading reports merely whether one is stored. openReportForVin joins the parts: it gets the
 * settings, fills the URL template and launches the result.
 */
#include "app/services/clients/vin_history_service.h"

#include <glib.h>

#include <cctype>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/clients/vin_decode_service.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/http/http_client.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

struct ProviderInfo {
  VinHistoryProvider value;
  const char* key;
  const char* label;
  const char* description;
  const char* signupUrl;       // may be null
  const char* sampleTemplate;  // may be null
};
// The "none" entry must stay first, because info falls back to the first entry for a value it does
// not find. The keys are what the stored settings contain, so changing one would make saved
// settings read as "none".
constexpr ProviderInfo kProviders[] = {
    {VinHistoryProvider::none, "none", "None (free NHTSA only)",
     "Year / make / model from the free government VIN decoder", nullptr, nullptr},
    {VinHistoryProvider::carfax, "carfax", "CARFAX", "Vehicle history and ownership reports",
     "https://www.carfax.com/business/", "https://www.carfaxonline.com/vhr?vin={vin}"},
    {VinHistoryProvider::autocheck, "autocheck", "AutoCheck", "Experian vehicle history reports",
     "https://www.autocheck.com/", "https://www.autocheck.com/vehiclehistory/?vin={vin}"},
    {VinHistoryProvider::nmvtis, "nmvtis", "NMVTIS / title check",
     "National title / brand history (via an approved provider)",
     "https://vehiclehistory.bja.ojp.gov/", "https://provider.example.com/report?vin={vin}"},
    {VinHistoryProvider::custom, "custom", "Custom / other",
     "Any portal or API that accepts a VIN in the URL", nullptr,
     "https://portal.example.com/lookup?vin={vin}"},
};

std::optional<std::string> optionalText(const char* text) {
  // Building a std::string from a null pointer is undefined, hence the check.
  if (!text) return std::nullopt;
  return std::string(text);
}

const ProviderInfo& info(VinHistoryProvider p) {
  for (const auto& i : kProviders)
    if (i.value == p) return i;
  return kProviders[0];
}

// A missing or null member gives the fallback, but one of the wrong type throws. Callers with a
// text literal as fallback name std::string explicitly, since T would otherwise be deduced as a
// pointer.
template <typename T>
T memberOr(const base::Json& map, const char* key, T fallback) {
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw std::runtime_error(std::string(key) + " is not a boolean");
  } else {
    if (!it->is_string()) throw std::runtime_error(std::string(key) + " is not a text");
  }
  return it->get<T>();
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string_view vinHistoryProviderKey(VinHistoryProvider p) {
  return info(p).key;
}
std::string_view vinHistoryProviderLabel(VinHistoryProvider p) {
  return info(p).label;
}

std::string_view vinHistoryProviderDescription(VinHistoryProvider p) {
  return info(p).description;
}
std::optional<std::string> vinHistoryProviderSignupUrl(VinHistoryProvider p) {
  return optionalText(info(p).signupUrl);
}
std::optional<std::string> vinHistoryProviderSampleTemplate(VinHistoryProvider p) {
  return optionalText(info(p).sampleTemplate);
}

// The match is exact, including case. An unknown key gives none, which isConfigured treats as not
// set up.
VinHistoryProvider vinHistoryProviderFromKey(std::string_view key) {
  for (const auto& i : kProviders)
    if (key == i.key) return i.value;
  return VinHistoryProvider::none;
}

// apiKey is left empty even if the JSON holds one. Absent members take the defaults given here:
// forms show the feature, everything else is off.
VinHistoryConfig VinHistoryConfig::fromJson(const base::Json& map) {
  if (!map.is_object()) throw std::runtime_error("vin_history_config is not an object");
  VinHistoryConfig c;
  c.provider = vinHistoryProviderFromKey(memberOr<std::string>(map, "provider", "none"));
  c.enabled = memberOr(map, "enabled", false);
  c.reportUrlTemplate = memberOr<std::string>(map, "report_url_template", "");
  c.hasApiKey = memberOr(map, "has_api_key", false);
  c.showOnVehicleForms = memberOr(map, "show_on_vehicle_forms", true);
  c.promptOnAdd = memberOr(map, "prompt_on_add", false);
  return c;
}

// The key itself is left out on purpose; saveConfig passes it as a separate argument so that it
// never becomes part of the readable settings.
base::Json VinHistoryConfig::toJson() const {
  return {{"provider", std::string(vinHistoryProviderKey(provider))},
          {"enabled", enabled},
          {"report_url_template", trimmed(reportUrlTemplate)},
          {"has_api_key", hasApiKey},
          {"show_on_vehicle_forms", showOnVehicleForms},
          {"prompt_on_add", promptOnAdd}};
}

// Only changes that hold a value are applied, so an empty text replaces the old one while an unset
// field keeps it. hasApiKey is always carried over.
VinHistoryConfig VinHistoryConfig::copyWith(const VinHistoryConfigChanges& changes) const {
  VinHistoryConfig c = *this;
  if (changes.provider) c.provider = *changes.provider;
  if (changes.enabled) c.enabled = *changes.enabled;
  if (changes.reportUrlTemplate) c.reportUrlTemplate = *changes.reportUrlTemplate;
  if (changes.apiKey) c.apiKey = *changes.apiKey;
  if (changes.showOnVehicleForms) c.showOnVehicleForms = *changes.showOnVehicleForms;
  if (changes.promptOnAdd) c.promptOnAdd = *changes.promptOnAdd;
  return c;
}

// All conditions must hold: without "{vin}" in the template each vehicle would open the same page.
bool VinHistoryConfig::isConfigured() const {
  const std::string t = trimmed(reportUrlTemplate);
  return enabled && provider != VinHistoryProvider::none && !t.empty() &&
         t.find("{vin}") != std::string::npos;
}

std::optional<std::string> VinHistoryConfig::reportUriForVin(std::string_view vin) const {
  if (!isConfigured()) return std::nullopt;
  const auto normalized = VinDecodeService::normalizeVin(vin);
  if (!normalized) return std::nullopt;
  const std::string encoded = http::encodeComponent(*normalized);
  const std::string templ = trimmed(reportUrlTemplate);
  // The search runs on a lower-cased copy, so a "{VIN}" beside the required "{vin}" is replaced
  // too. Lower-casing works byte by byte and keeps the length, so positions found in the copy fit
  // the template.
  const std::string folded = lower(templ);
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = folded.find("{vin}", at)) != std::string::npos; at = hit + 5)
    out += templ.substr(at, hit - at) + encoded;
  out += templ.substr(at);
  GUri* uri = g_uri_parse(out.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  // Only a web page: a "javascript:" or "file:" template must not run or open anything.
  const std::string scheme = lower(g_uri_get_scheme(uri));
  const bool web = (scheme == "http" || scheme == "https") && g_uri_get_host(uri) &&
                   *g_uri_get_host(uri) != '\0';
  g_uri_unref(uri);
  if (!web) return std::nullopt;
  return out;
}

VinHistoryService& VinHistoryService::instance() {
  static VinHistoryService* service = new VinHistoryService();
  return *service;
}

base::Future<VinHistoryConfig> VinHistoryService::getConfig(bool forceRefresh) {
  const auto& context = AuthService::instance().organizationContext();
  // The id is copied before the first wait, so the query and the cache entry name the same
  // organization even if the context changes meanwhile.
  const std::string org = context ? context->organizationId : "";
  if (!forceRefresh && cached_ && cached_->first == org) co_return cached_->second;
  VinHistoryConfig config;
  if (!org.empty()) {
    try {
      auto query = SupaLoom::client()->from("organizations");
      query.select("vin_history_config").eq("id", org).limit(1);
      auto row = co_await query.maybeSingle();
      if (row && row->is_object()) {
        if (auto value = row->find("vin_history_config"); value != row->end() && value->is_object())
          config = VinHistoryConfig::fromJson(*value);
      }
    } catch (const std::exception& e) {
      // A failed query or a member of the wrong type is logged and ends as default settings, which
      // are cached like any others. Passing forceRefresh asks again.
      base::debugConsole(std::string("VinHistoryService.getConfig: ") + e.what());
      config = VinHistoryConfig{};
    }
  }
  cached_ = {org, config};
  co_return config;
}

base::Future<void> VinHistoryService::saveConfig(VinHistoryConfig config, bool removeKey) {
  const auto& context = AuthService::instance().organizationContext();
  const std::string org = context ? context->organizationId : "";
  if (org.empty()) throw std::runtime_error("Organization not found. Sign out and back in.");
  // Trimming first means that a key of nothing but spaces counts as no key. A real key takes
  // precedence over removeKey.
  const std::string key = trimmed(config.apiKey);
  const base::Json saved = co_await SupaLoom::client()->rpc(
      "save_vin_history_config", {{"p_organization_id", org},
                                  {"p_config", config.toJson()},
                                  // "" removes the stored key, none keeps it.
                                  {"p_api_key", !key.empty() ? base::Json(key)
                                                : removeKey  ? base::Json("")
                                                             : base::Json()}});
  // The cache takes what the backend returned, not what was sent, so hasApiKey reflects the key
  // now stored. If the call fails, the exception skips this line and the earlier entry stays.
  cached_ = {org, VinHistoryConfig::fromJson(saved)};
}

// False covers settings that are not configured, a VIN without letters or digits, a template that
// gives no web address, and a launch that throws.
base::Future<bool> VinHistoryService::openReportForVin(std::string vin) {
  const VinHistoryConfig config = co_await getConfig();
  const auto url = config.reportUriForVin(vin);
  if (!url) co_return false;
  try {
    co_await plugins::launchUrl(*url);
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

}  // namespace app
