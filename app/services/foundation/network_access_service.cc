#include "app/services/foundation/network_access_service.h"

#include <stdexcept>

#include "app/utils/unicode_text.h"

namespace app {
namespace {

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

}  // namespace

NetworkAccessService& NetworkAccessService::instance() {
  static auto* service = new NetworkAccessService();
  return *service;
}

std::string NetworkAccessService::normalizeSsid(const std::optional<std::string>& text) {
  if (!text) return "";
  std::string t = trimText(*text);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = trimText(t.substr(1, t.size() - 2));
  return t;
}

base::Future<std::optional<std::string>> NetworkAccessService::currentWifiSsid() {
  std::shared_ptr<net::WifiNameReader> reader = reader_;
  std::optional<std::string> name;
  try {
    name = co_await reader->currentSsid();
  } catch (...) {
    co_return std::nullopt;
  }
  if (!name) co_return std::nullopt;
  co_return normalizeSsid(name);
}

base::Future<NetworkAccessResult> NetworkAccessService::evaluate() {
  std::shared_ptr<NetworkAccessBackend> backend = backend_;
  if (!backend) throw std::runtime_error("NetworkAccessService has no backend");
  if (backend->canManageOrganization()) co_return NetworkAccessResult{};
  CompanyWifiRule rule = co_await backend->companyWifiRule();
  if (!rule.requireCompanyWifi || rule.allowedWifiSsids.empty()) co_return NetworkAccessResult{};

  std::string current = normalizeSsid(co_await currentWifiSsid());
  std::string currentLower = toLowerText(current);
  if (!current.empty()) {
    for (const std::string& allowed : rule.allowedWifiSsids) {
      std::string name = normalizeSsid(allowed);
      if (!name.empty() && toLowerText(name) == currentLower)
        co_return NetworkAccessResult{true, current, std::nullopt};
    }
  }
  NetworkAccessResult refused;
  refused.allowed = false;
  if (!current.empty()) {
    refused.ssid = current;
    refused.message =
        "Network \"" + current + "\" is not allowed. Join: " + join(rule.allowedWifiSsids);
  } else {
    refused.message =
        "Connect to company Wi\u2011Fi (" + join(rule.allowedWifiSsids) + ") to access shop data.";
  }
  co_return refused;
}

}  // namespace app
