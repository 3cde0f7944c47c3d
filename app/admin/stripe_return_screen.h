// The page a return from the payment provider's onboarding or checkout lands on (route
// "/stripe/:action"): it refreshes what the return changed, then moves on with a short notice.
#pragma once

#include <functional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

inline constexpr const char* kReturningText = "Returning to Baltrune…";

// What the page refreshes before it moves on.
struct StripeReturnRefresh {
  // The organization's payment-provider account status (the payment service's refresh).
  std::function<base::Future<void>()> accountStatus;
  // The signed-in organization's context (the auth service's reload).
  std::function<base::Future<void>()> organizationContext;
};
// The process's refreshers, the auth service's context reload installed.
StripeReturnRefresh& stripeReturnRefresh();

struct StripeReturnScreenProps {
  ui::Key key;
  std::string action;  // "connect-return", "connect-refresh", "invoice-paid" or "invoice-cancel"
};
ui::Widget StripeReturnScreen(StripeReturnScreenProps props);

}  // namespace app
