// The company overview page behind "/Dashboard" opened with parameters: the live key-figure
// panel above sample cards, tables, progress bars and rings that nothing feeds and no control
// changes. The width class decides which sections and columns show.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class DashboardWidget : public ui::StatefulWidget {
 public:
  explicit DashboardWidget(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
