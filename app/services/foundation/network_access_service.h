// The company Wi-Fi rule: members who are not owners or administrators may be held to listed Wi-Fi
// networks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "platform/net/wifi.h"

namespace app {

struct NetworkAccessResult {
  bool allowed = true;
  std::optional<std::string> ssid;
  std::optional<std::string> message;
};

// The part of the organization's workflow settings that the rule reads.
struct CompanyWifiRule {
  bool requireCompanyWifi = false;
  std::vector<std::string> allowedWifiSsids;
};

class NetworkAccessBackend {
 public:
  virtual ~NetworkAccessBackend() = default;
  // Owner or admin of the current organization.
  virtual bool canManageOrganization() = 0;
  // Read afresh from the backend; failures reach the caller.
  virtual base::Future<CompanyWifiRule> companyWifiRule() = 0;
};

class NetworkAccessService {
 public:
  static NetworkAccessService& instance();
  void setBackend(std::shared_ptr<NetworkAccessBackend> backend) { backend_ = std::move(backend); }
  // NetworkManager unless a test installs another reader.
  void setWifiReader(std::shared_ptr<net::WifiNameReader> reader) { reader_ = std::move(reader); }

  base::Future<NetworkAccessResult> evaluate();
  // The normalised current network name; none when it cannot be read.
  base::Future<std::optional<std::string>> currentWifiSsid();
  static std::string normalizeSsid(const std::optional<std::string>& text);

 private:
  std::shared_ptr<NetworkAccessBackend> backend_;
  std::shared_ptr<net::WifiNameReader> reader_ = std::make_shared<net::NetworkManagerWifiReader>();
};

}  // namespace app
