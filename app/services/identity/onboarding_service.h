// Whether the current organization still has to go through the setup wizard, and the wizard's
// progress events and completion.
#pragma once

#include "base/future.h"

namespace app {

class OnboardingService {
 public:
  static OnboardingService& instance();

  // False without a signed-in user or an organization; true while the organization's row is missing
  // or has no onboarding_completed_at. Errors of the read reach the caller.
  base::Future<bool> needsOnboarding();

  // Records "onboarding_step" with the 0-based index of the step being left; never fails.
  base::Future<void> markStep(int step);
  // Marks the current organization as onboarded (any member may) and records
  // "onboarding_completed". Nothing happens without an organization; backend errors reach the
  // caller.
  base::Future<void> complete();

 private:
  OnboardingService() = default;
};

}  // namespace app
