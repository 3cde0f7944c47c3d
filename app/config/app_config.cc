#include "app/config/app_config.h"

#include <cstdlib>

namespace app {
namespace {

constexpr std::string_view kGoogleClientIdSuffix = ".apps.googleusercontent.com";
constexpr const char* kGoogleWebClientId = BALTRUNE_GOOGLE_WEB_CLIENT_ID;
constexpr const char* kMicrosoftClientId = BALTRUNE_MICROSOFT_CLIENT_ID;
constexpr const char* kHostedWebOrigin = BALTRUNE_HOSTED_WEB_ORIGIN;
constexpr const char* kPublicWebOrigin = BALTRUNE_PUBLIC_WEB_ORIGIN;
constexpr const char* kSupportEmail = BALTRUNE_SUPPORT_EMAIL;
// The desktop app is loaded from a file on disk.
constexpr const char* kAppLoadedFrom = "file:///";

std::optional<std::string>& googleWebClientIdOverride() {
  static std::optional<std::string> id;
  return id;
}

std::string googleWebClientId() {
  return googleWebClientIdOverride().value_or(kGoogleWebClientId);
}

}  // namespace

void AppConfig::overrideGoogleWebClientId(std::optional<std::string> id) {
  googleWebClientIdOverride() = std::move(id);
}

bool AppConfig::isRealGoogleClientId(std::string_view id) {
  return !id.empty() && id.find("YOUR_") == std::string_view::npos &&
         id.ends_with(kGoogleClientIdSuffix);
}

bool AppConfig::isMicrosoftClientIdConfigured(std::string_view id) {
  return id.find("YOUR_") == std::string_view::npos;
}

std::optional<std::string> AppConfig::googleSignInServerClientId() {
  if (!isRealGoogleClientId(googleWebClientId())) return std::nullopt;
  return googleWebClientId();
}

bool AppConfig::isGoogleOAuthConfigured() {
  return isRealGoogleClientId(googleWebClientId());
}

bool AppConfig::isMicrosoftOAuthConfigured() {
  return isMicrosoftClientIdConfigured(kMicrosoftClientId);
}

std::string AppConfig::microsoftClientId() {
  return kMicrosoftClientId;
}

std::string AppConfig::shareableOriginFor(std::string_view loadedFrom) {
  auto schemeEnd = loadedFrom.find("://");
  if (schemeEnd != std::string_view::npos) {
    std::string_view scheme = loadedFrom.substr(0, schemeEnd);
    if (scheme == "http" || scheme == "https") {
      std::string_view rest = loadedFrom.substr(schemeEnd + 3);
      std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
      if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
      std::string_view host = authority.substr(0, authority.rfind(':') == std::string_view::npos
                                                      ? authority.size()
                                                      : authority.rfind(':'));
      if (!host.empty()) return std::string(scheme) + "://" + std::string(authority);
    }
  }
  return kHostedWebOrigin;
}

std::string AppConfig::shareableAppOrigin() {
  // Where oskendel_web serves the public pages on this machine (scripts/run sets it), else the
  // hosted web app.
  return serviceAddress("BALTRUNE_WEB_ORIGIN", shareableOriginFor(kAppLoadedFrom).c_str());
}

std::string AppConfig::serviceAddress(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::string out = value && *value ? value : fallback;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string AppConfig::supportEmail() {
  return kSupportEmail;
}

std::string AppConfig::downloadsPageUrl() {
  return BALTRUNE_DOWNLOADS_URL;
}

std::string AppConfig::helpSiteUrl() {
  return kPublicWebOrigin;
}

namespace {
// The portal a payment returns to: where oskendel_web serves it when it is named (it names
// itself), else the build's public web origin.
std::string portalReturnOrigin() {
  return AppConfig::serviceAddress("BALTRUNE_WEB_ORIGIN", kPublicWebOrigin);
}
}  // namespace

std::string AppConfig::portalCheckoutSuccessUrl(std::string_view token) {
  return portalReturnOrigin() + "/portal/" + std::string(token) + "?paid=1";
}

std::string AppConfig::portalCheckoutCancelUrl(std::string_view token) {
  return portalReturnOrigin() + "/portal/" + std::string(token) + "?cancelled=1";
}

}  // namespace app
