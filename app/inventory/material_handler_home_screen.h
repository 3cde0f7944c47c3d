// The material handler's start screen ("/material-handler"): the open pick runs, and for those who
// manage stock a run of a build's open materials or a walk composed for several work areas.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class MaterialHandlerHomeScreen : public ui::StatefulWidget {
 public:
  explicit MaterialHandlerHomeScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "handler-loading", "handler-list", the print action "handler-print-labels", the buttons
// "handler-from-build" and "handler-multi-area", a run's card "handler-run-" + run id; a build
// sheet's row "handler-build-" + build order id, a drop-off row "handler-drop-" + location id; in
// the composer "walk-part", a match "walk-match-" + part id, "walk-qty", "walk-from", "walk-to",
// "walk-add", a line "walk-line-" + its place from 0, "walk-start", and "walk-loading" while the
// parts and locations load.

}  // namespace app
