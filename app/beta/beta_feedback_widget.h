// The page of "/beta-feedback": a short review of the app (rating, what works, what could be
// better, what should go, a feedback call) sent once, then a thank-you.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class BetaFeedbackWidget : public ui::StatefulWidget {
 public:
  static constexpr const char* kRouteName = "BetaFeedback";
  static constexpr const char* kRoutePath = "/beta-feedback";
  static constexpr int kInitialRating = 4;

  BetaFeedbackWidget();
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
