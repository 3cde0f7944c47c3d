// The overview page's model: it holds nothing of its own.
#pragma once

#include "app/wexloom/wexloom_model.h"

namespace app {

class DashboardWidget;

class DashboardModel : public WexloomModel<DashboardWidget> {
 public:
  void initState(ui::BuildContext&) override {}
  void dispose() override {}
};

}  // namespace app
