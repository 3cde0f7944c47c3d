// The setup wizard a signed-in user meets while the organization has not finished onboarding: a
// short fixed sequence of pages that ends on the dashboard.
#pragma once

#include <functional>
#include <memory>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// What the wizard calls; an empty member uses OnboardingService and AuthService.
struct OnboardingWizardActions {
  std::function<base::Future<void>(int step)> markStep;
  std::function<base::Future<void>()> complete;
  std::function<base::Future<void>()> refreshOrganizationContext;
};

class OnboardingWizardWidget : public ui::StatefulWidget {
 public:
  explicit OnboardingWizardWidget(OnboardingWizardActions actions = {}, ui::Key key = {});
  OnboardingWizardActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
