/*
 * Evaluates capacity for a horizon of 1 to 12 weeks, lists the priced scenarios and queues the
 * recommended one. load() asks PlanCapacityService for a result, build() renders it, and queue()
 * hands that same result back to the service. The slider sets weeks_, which the next load() reads,
 * so the figures catch up with the slider on release. PlanCapacityTab() is the way in; the widget
 * and its state are private to this source.
 */
#include "app/plan/plan_capacity_tab.h"

#include "app/plan/plan_quotes_tab.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/services/plan/plan_capacity_service.h"
#include "app/services/plan/plan_queue_snack_bar.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kRecommendIcon{0xe9d2};

class CapacityTab : public StatefulWidget {
 public:
  explicit CapacityTab(std::function<void()> onQueued) : onQueued(std::move(onQueued)) {}
  std::function<void()> onQueued;
  std::shared_ptr<StateBase> createState() const override;
};

class CapacityTabState : public State<CapacityTab> {
 public:
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The result_ test guards the dereference below. During a reload the spinner also replaces the
    // slider and the queue button, so an outdated result can't be queued from here.
    if (loading_ || !result_)
      return Center(CircularProgressIndicator({.key = ValueKey("plan-capacity-loading")}));
    const PlanCapacityResult& r = *result_;
    std::vector<Widget> children{
        Text(planCapacityHeadline(r),
             {.key = ValueKey("plan-capacity-headline"), .style = theme.titleMedium()}),
        Text("Recommended: " + std::string(planName(r.recommended)) +
                 (r.chronic ? " (chronic load \xE2\x80\x94 do not keep buying OT)" : ""),
             {.key = ValueKey("plan-capacity-recommended"), .style = theme.bodyMedium()}),
        Slider(
            {.key = ValueKey("plan-capacity-weeks"),
             .value = static_cast<double>(weeks_),
             .min = 1,
             .max = 12,
             .divisions = 11,
             .label = std::to_string(weeks_) + " weeks",
             .onChanged =
                 [this](double v) { setState([&] { weeks_ = static_cast<int>(std::lround(v)); }); },
             .onChangeEnd =
                 [this](double v) {
                   // Eleven divisions over 1 to 12 put a stop on each whole week. Rounding matters
                   // because a stop may arrive as 6.9999, which a plain cast would turn into 6.
                   // Evaluating on release keeps a drag across several stops to one evaluate()
                   // call.
                   weeks_ = static_cast<int>(std::lround(v));
                   load();
                 }}),
    };
    for (const PlanCapacityScenario& s : r.scenarios) {
      const bool picked = s.lever == r.recommended;
      const std::string name(planName(s.lever));
      children.push_back(Card(
          {.key = ValueKey("plan-scenario-" + name),
           .color = picked ? std::optional<Color>(theme.primary().withOpacity(0.08)) : std::nullopt,
           .child = ListTile(
               {.leading = Icon(picked ? kRecommendIcon : Icons::radio_button_unchecked),
                .title = Text(name),
                .subtitle = Text(s.note + "\nShop cost " + planCurrencyText(s.shopCost) +
                                 " \xC2\xB7 margin left " + planCurrencyText(s.marginLeft) +
                                 " \xC2\xB7 " + (s.hitsDate ? "hits date" : "slips")),
                .isThreeLine = true})}));
    }
    // The empty callback while queueing_ is set keeps a second press from starting another
    // queue().
    children.push_back(
        FilledButton({.key = ValueKey("plan-capacity-queue"),
                      .onPressed = queueing_ ? std::function<void()>()
                                             : std::function<void()>([this] { queue(); }),
                      .child = Text("Queue recommendation for a quick confirm")}));
    return ListView({.padding = EdgeInsets::all(16), .children = std::move(children)});
  }

 private:
  // Each release starts an evaluation; only the latest one's result is shown.
  Task<> load() {
    // The ticket is taken before the wait and compared after it. With tickets 2 and 3 in flight,
    // call 2 returns to find ticket_ at 3 and leaves loading_ alone, since call 3 will clear it.
    const int ticket = ++ticket_;
    setState([&] { loading_ = true; });
    PlanCapacityResult result = co_await PlanCapacityService::instance().evaluate(weeks_);
    if (ticket != ticket_) co_return;
    setState([&] {
      result_ = std::move(result);
      loading_ = false;
    });
  }

  Task<> queue() {
    if (!result_) co_return;
    setState([&] { queueing_ = true; });
    PlanQueueResult queued;
    // queueing_ has to drop on failure too, or the button would stay without a callback. The
    // exception then leaves through the task, and neither the snack bar nor onQueued runs.
    try {
      queued = co_await PlanCapacityService::instance().queueRecommendation(*result_);
    } catch (...) {
      setState([&] { queueing_ = false; });
      throw;
    }
    setState([&] { queueing_ = false; });
    showPlanQueueSnackBar(context(), queued);
    widget().onQueued();
  }

  bool loading_ = true;
  bool queueing_ = false;
  int weeks_ = 4;
  int ticket_ = 0;
  std::optional<PlanCapacityResult> result_;
};

// Defined down here because it needs the complete CapacityTabState.
std::shared_ptr<StateBase> CapacityTab::createState() const {
  return std::make_shared<CapacityTabState>();
}

}  // namespace

Widget PlanCapacityTab(std::function<void()> onQueued) {
  return make<CapacityTab>(std::move(onQueued));
}

}  // namespace app
