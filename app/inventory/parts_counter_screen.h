// The receiving desk ("/parts-counter"): parts scanned, photographed or searched are received
// into one chosen location with the quantity set on the screen, which then returns to 1. What was
// received this session is listed beside the controls and totalled; neither is stored.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class PartsCounterScreen : public ui::StatefulWidget {
 public:
  explicit PartsCounterScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "counter-loading", "counter-busy", "counter-clear", "counter-location", "counter-less",
// "counter-qty", "counter-more", "counter-search", "counter-results", a result row
// "counter-result-" + part id, "counter-scan" (around the scanner field), "counter-camera",
// "counter-session-count", "counter-recent", "counter-divider"; the dialogs' buttons
// "counter-skip", "counter-create", "counter-search-instead", the picker's options
// "counter-pick-" + part id and "counter-pick-none".

}  // namespace app
