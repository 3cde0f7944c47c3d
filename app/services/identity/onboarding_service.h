// Whether the current organization still has to go through the setup wizard.
#pragma once

#include "base/future.h"

namespace app {

class OnboardingService {
 public:
  static OnboardingService& instance();

  // False without a signed-in user or an organization; true while the organization's row is missing
  // or has no onboarding_completed_at. Errors of the read reach the caller.
  base::Future<bool> needsOnboarding();

 private:
  OnboardingService() = default;
};

}  // namespace app
