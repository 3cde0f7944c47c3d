// The organization's paid vehicle history report: which provider, and the report link with a
// "{vin}" placeholder. The app only builds and opens the link.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/future.h"
#include "base/json.h"

namespace app {

enum class VinHistoryProvider { none, carfax, autocheck, nmvtis, custom };

std::string_view vinHistoryProviderKey(VinHistoryProvider p);
std::string_view vinHistoryProviderLabel(VinHistoryProvider p);
VinHistoryProvider vinHistoryProviderFromKey(std::string_view key);

struct VinHistoryConfig {
  VinHistoryProvider provider = VinHistoryProvider::none;
  bool enabled = false;
  std::string reportUrlTemplate;
  std::string apiKey;
  bool showOnVehicleForms = true;
  bool promptOnAdd = false;

  // Throws on a member of the wrong type.
  static VinHistoryConfig fromJson(const base::Json& map);
  base::Json toJson() const;
  bool isConfigured() const;
  std::string providerLabel() const { return std::string(vinHistoryProviderLabel(provider)); }
  std::optional<std::string> reportUriForVin(std::string_view vin) const;
};

class VinHistoryService {
 public:
  static VinHistoryService& instance();

  // Never fails: the defaults stand in for anything unreadable.
  base::Future<VinHistoryConfig> getConfig(bool forceRefresh = false);
  // True when a report link was handed to the browser.
  base::Future<bool> openReportForVin(std::string vin);

  void clearCache() { cached_.reset(); }

 private:
  VinHistoryService() = default;
  std::optional<VinHistoryConfig> cached_;
};

}  // namespace app
