// The organization's recurring schedules: their rhythm, client and generated visits, with the
// editor, a schedule's visits and ending one a tap away. A page of its own, or the jobs page's
// tab (embedded: no title bar).
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class RecurringJobsScreen : public ui::StatefulWidget {
 public:
  explicit RecurringJobsScreen(bool embedded, ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;

  bool embedded = false;
};

}  // namespace app
