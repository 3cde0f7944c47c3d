// The organization's card-payment account ("/stripe-connect"): an owner or admin connects it,
// sees how far it is set up and asks for a fresh status.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/services/payments/stripe_connect_service.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the screen reads and runs: the payment account service unless a test set others.
struct StripeConnectScreenServices {
  std::function<bool()> canManageOrganization;
  std::function<base::Future<StripeConnectStatus>()> getStatus;
  std::function<base::Future<std::optional<std::string>>()> refreshAccountStatus;
  std::function<base::Future<std::optional<std::string>>()> startOnboarding;

  static StripeConnectScreenServices app();
  static StripeConnectScreenServices current();
  static void setForTesting(std::optional<StripeConnectScreenServices> services);
};

class StripeConnectScreen : public ui::StatefulWidget {
 public:
  explicit StripeConnectScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
