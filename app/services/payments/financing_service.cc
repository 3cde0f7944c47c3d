#include "app/services/payments/financing_service.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "base/debug_log.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

constexpr FinancingProviderInfo kInfo[] = {
    {"wisetack", "Wisetack", "Home service financing for your clients", 0xff00a651, "W",
     "https://www.wisetack.com/contractors", 500, 25000,
     "Best for home services. 0% APR options available. Clients apply in 60 seconds."},
    {"affirm", "Affirm", "Buy now, pay over time", 0xff000000, "A",
     "https://www.affirm.com/business", 50, 30000,
     "Widely recognized brand. Monthly payment options. No late fees."},
    {"klarna", "Klarna", "Flexible payment options", 0xffffb3c7, "K",
     "https://www.klarna.com/business/", 35, 10000,
     "Pay in 4 installments (0% APR) or longer-term monthly plans."},
};

base::Future<void> openAddress(std::string url) {
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr))
    throw std::invalid_argument("Not a web address: " + url);
  co_await plugins::launchUrl(url);
}

// The keys of the providers set up; empty (and on the console) when the read fails.
base::Future<std::vector<std::string>> configuredKeys() {
  std::vector<std::string> keys;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return keys;
  try {
    const base::Json answer = co_await SupaLoom::client()->rpc(
        "financing_configured_providers", base::Json{{"p_organization_id", *org}});
    if (answer.is_array())
      for (const auto& key : answer)
        if (key.is_string()) keys.push_back(key.get<std::string>());
  } catch (...) {
    base::debugConsole("FinancingService._getConfig error: " +
                       base::describeError(std::current_exception()));
  }
  co_return keys;
}

}  // namespace

const FinancingProviderInfo& financingProviderInfo(FinancingProvider provider) {
  return kInfo[static_cast<int>(provider)];
}

FinancingService& FinancingService::instance() {
  static auto* service = new FinancingService();
  return *service;
}

base::Future<std::vector<FinancingProvider>> FinancingService::enabledProviders() {
  const auto keys = co_await configuredKeys();
  std::vector<FinancingProvider> providers;
  for (auto provider : kFinancingProviders)
    if (std::ranges::count(keys, financingProviderInfo(provider).key))
      providers.push_back(provider);
  co_return providers;
}

base::Future<bool> FinancingService::isProviderConfigured(FinancingProvider provider) {
  const auto keys = co_await configuredKeys();
  co_return std::ranges::count(keys, financingProviderInfo(provider).key) > 0;
}

base::Future<void> FinancingService::saveProviderKey(FinancingProvider provider, std::string apiKey,
                                                     std::string merchantId) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return;
  co_await SupaLoom::client()->rpc("save_financing_provider",
                                   base::Json{{"p_organization_id", *org},
                                              {"p_provider", financingProviderInfo(provider).key},
                                              {"p_api_key", apiKey},
                                              {"p_merchant_id", merchantId}});
}

base::Future<std::optional<std::string>> FinancingService::createSession(std::int64_t invoiceId,
                                                                         FinancingProvider provider,
                                                                         Money amount) {
  const std::string key = financingProviderInfo(provider).key;
  const auto org = AuthService::instance().currentOrganizationId();
  try {
    nlohmann::ordered_json body;
    body["invoice_id"] = invoiceId;
    body["amount"] = amount.toJson();
    body["customer_name"] = "";
    body["customer_email"] = "";
    body["customer_phone"] = "";
    body["organization_id"] = org ? nlohmann::ordered_json(*org) : nlohmann::ordered_json();
    const auto answer =
        co_await SupaLoom::client()->functions().invokeOrdered(key + "-session", std::move(body));
    const base::Json& data = answer.data;
    if (!data.is_object()) throw std::runtime_error("the answer is not a JSON object");
    const auto url = data.find("checkout_url");
    if (url != data.end() && !url->is_null()) {
      if (!url->is_string()) throw std::runtime_error("checkout_url is not text");
      const auto session = data.find("session_id");
      std::string sessionText;
      if (session != data.end() && !session->is_null())
        sessionText = session->is_string() ? session->get<std::string>() : session->dump();
      auto prefs = co_await prefs::Preferences::getInstance();
      co_await prefs->setString(kSessionKeyPrefix + std::to_string(invoiceId),
                                key + ":" + sessionText);
      co_return url->get<std::string>();
    }
    const auto error = data.find("error");
    base::debugConsole("FinancingService.createSession: edge fn returned " +
                       (error == data.end() || error->is_null() ? std::string("null")
                        : error->is_string()                    ? error->get<std::string>()
                                                                : error->dump()));
  } catch (...) {
    base::debugConsole("FinancingService.createSession error: " +
                       base::describeError(std::current_exception()));
  }
  co_return std::nullopt;
}

base::Future<bool> FinancingService::launchCheckout(std::string url) {
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr))
    throw std::invalid_argument("Not a web address: " + url);
  try {
    co_await plugins::launchUrl(url);
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

base::Future<void> FinancingService::openSignUpPage(FinancingProvider provider) {
  try {
    co_await openAddress(financingProviderInfo(provider).signUpUrl);
  } catch (const std::exception&) {
    // Nothing to open the page with: nothing happens.
  }
}

}  // namespace app
