// The organization's paid vehicle history report: which provider, and the report link with a
// "{vin}" placeholder. The app only builds and opens the link.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/future.h"
#include "base/json.h"

namespace app {

enum class VinHistoryProvider { none, carfax, autocheck, nmvtis, custom };

std::string_view vinHistoryProviderKey(VinHistoryProvider p);
std::string_view vinHistoryProviderLabel(VinHistoryProvider p);
std::string_view vinHistoryProviderDescription(VinHistoryProvider p);
// Where a business opens an account with the provider; none for none and custom.
std::optional<std::string> vinHistoryProviderSignupUrl(VinHistoryProvider p);
// A report link with the "{vin}" placeholder; none for none.
std::optional<std::string> vinHistoryProviderSampleTemplate(VinHistoryProvider p);
VinHistoryProvider vinHistoryProviderFromKey(std::string_view key);

struct VinHistoryConfigChanges {
  std::optional<VinHistoryProvider> provider;
  std::optional<bool> enabled;
  std::optional<std::string> reportUrlTemplate;
  std::optional<std::string> apiKey;
  std::optional<bool> showOnVehicleForms;
  std::optional<bool> promptOnAdd;
};

struct VinHistoryConfig {
  VinHistoryProvider provider = VinHistoryProvider::none;
  bool enabled = false;
  std::string reportUrlTemplate;
  // Only ever a key being typed in: a stored key is never read back, the settings only say
  // whether there is one.
  std::string apiKey;
  bool hasApiKey = false;
  bool showOnVehicleForms = true;
  bool promptOnAdd = false;

  // Throws on a member of the wrong type.
  static VinHistoryConfig fromJson(const base::Json& map);
  // Without the key.
  base::Json toJson() const;
  VinHistoryConfig copyWith(const VinHistoryConfigChanges& changes) const;
  bool isConfigured() const;
  std::string providerLabel() const { return std::string(vinHistoryProviderLabel(provider)); }
  // An http or https address only.
  std::optional<std::string> reportUriForVin(std::string_view vin) const;
};

class VinHistoryService {
 public:
  static VinHistoryService& instance();

  // The current organization's; never fails: the defaults stand in for anything unreadable.
  base::Future<VinHistoryConfig> getConfig(bool forceRefresh = false);
  // Owners and admins only; a typed key replaces the stored one, an empty one keeps it unless
  // `removeKey`. Fails without an organization or with the backend's refusal.
  base::Future<void> saveConfig(VinHistoryConfig config, bool removeKey = false);
  // True when a report link was handed to the browser.
  base::Future<bool> openReportForVin(std::string vin);

  void clearCache() { cached_.reset(); }

 private:
  VinHistoryService() = default;
  std::optional<std::pair<std::string, VinHistoryConfig>> cached_;  // by organization
};

}  // namespace app
