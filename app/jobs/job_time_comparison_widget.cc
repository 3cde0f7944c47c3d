#include "app/jobs/job_time_comparison_widget.h"

#include "engine/widgets/basic.h"

namespace app {

ui::Widget JobTimeComparisonWidget(std::string, std::optional<std::string>, std::int64_t,
                                   ui::Key) {
  return ui::SizedBox({});
}

}  // namespace app
