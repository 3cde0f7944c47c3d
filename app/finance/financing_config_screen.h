// The consumer-financing settings ("/financing-config"): one card per provider, where an owner or
// admin pastes the merchant account's credentials. A stored key is never shown.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/payments/financing_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the cards read and write: the financing service unless a test set others.
struct FinancingConfigServices {
  std::function<base::Future<bool>(FinancingProvider)> isConfigured;
  std::function<base::Future<void>(FinancingProvider, std::string apiKey, std::string merchantId)>
      save;
  std::function<base::Future<void>(FinancingProvider)> openSignUpPage;

  static FinancingConfigServices app();
  static FinancingConfigServices current();
  static void setForTesting(std::optional<FinancingConfigServices> services);
};

// "$500–$25000 range".
std::string financingRangeLine(const FinancingProviderInfo& info);

class FinancingConfigScreen : public ui::StatefulWidget {
 public:
  explicit FinancingConfigScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
