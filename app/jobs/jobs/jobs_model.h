// The jobs page's screen model: its tab controller, the search field's controller and focus, the
// chosen day of the week and month tabs and the days that carry a job marker.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/wexloom/wexloom_model.h"
#include "app/wexloom_ui/widgets/wexloom_calendar.h"
#include "base/future.h"
#include "base/time.h"
#include "engine/core/controllers.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"

namespace app {

class JobsWidget;

// A chosen day: its local 00:00 and 23:59.
DateRange jobsDayRange(const base::DateTime& day);

class JobsModel : public WexloomModel<JobsWidget> {
 public:
  // The local dates (at 00:00) on which jobs of [start, end) begin.
  using DaysWithJobs =
      std::function<base::Future<std::set<base::DateTime>>(base::DateTime, base::DateTime)>;

  explicit JobsModel(DaysWithJobs daysWithJobs = {});
  ~JobsModel() override;

  void initState(ui::BuildContext& context) override;
  void dispose() override;

  std::shared_ptr<ui::TabController> tabController;
  std::shared_ptr<ui::FocusNode> searchFocusNode;
  std::shared_ptr<ui::TextEditingController> jobSearchTFTextController;
  std::optional<DateRange> weekRange;
  std::optional<DateRange> monthRange;
  std::optional<std::set<base::DateTime>> jobEventDays;

  // Empty while the days are not loaded yet.
  std::vector<base::DateTime> jobEventDaysList() const;
  // Loads the marker days of the month before, this month and the next one. A model gone by the
  // time they arrive (the page closed) takes nothing.
  base::Future<void> loadJobEventDays();

  // The marker window around `now`: the 1st of last month, 00:00, to the 1st of the month after
  // next, 00:00 (exclusive).
  static std::pair<base::DateTime, base::DateTime> eventWindow(const base::DateTime& now);

 private:
  DaysWithJobs daysWithJobs_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
