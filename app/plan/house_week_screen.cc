/*
 * Shows one week's house phases as cards, with a button that copies the week as text and a tap
 * that opens the phase's house. The state loads an owner desk when the page starts, and body()
 * chooses between an error page, a spinner, an empty note and the list from desk_ and error_
 * alone. Both fields are written only by reload(), which also runs on retry, on a pull and after
 * returning from a house. Overlapping loads are told apart by a counter, so an older answer cannot
 * overwrite a newer one.
 */
#include "app/plan/house_week_screen.h"

#include <exception>
#include <vector>

#include "app/models/two_product_ops.h"
#include "app/plan/house_board_view.h"
#include "app/plan/house_plan_screen.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

// Adds six days, not seven, because both ends belong to the week: March 3 gives "Mar 3 – Mar 9".
// The argument is taken as the week's first day without checking which weekday it is.
std::string houseWeekHeading(const HouseDay& weekStart) {
  return intl::formatDate("MMMd", weekStart) + " \u2013 " +
         intl::formatDate("MMMd", house_day::addDays(weekStart, 6));
}

std::string houseWeekSubtitle(const std::string& houseName, const std::optional<HouseDay>& start,
                              const std::optional<HouseDay>& end,
                              const std::optional<std::string>& blockedReason) {
  std::string text = houseName;
  // An end without a start adds no dates. Only the word "Blocked" is added, never the reason
  // itself, and a reason of spaces counts as none. House "Maple" with March 5 to March 9 and a
  // reason of " " gives "Maple · Mar 5 – Mar 9".
  if (start) text += " \u00b7 " + housePhaseDaysText(start, end);
  if (blockedReason && !trimText(*blockedReason).empty()) text += " \u00b7 Blocked";
  return text;
}

namespace {

class HouseWeekState : public State<HouseWeekScreen> {
 public:
  void initState() override { reload(); }

  Widget build(BuildContext& context) override {
    return housePlanPage(context, ValueKey("house-week-back"), "This week", body(context));
  }

 private:
  // The desk shown so far stays while a reload runs; only the newest load may replace it.
  Task<> reload() {
    // If a pull starts load 2 while load 1 is still waiting, seq_ becomes 2. Load 1 then finds its
    // own 1 out of date and stops, whichever of the two answers first.
    const std::uint64_t seq = ++seq_;
    // Clearing the error at once turns the error page back into the spinner during a retry,
    // because desk_ is still empty then.
    setState([&] { error_.reset(); });
    std::optional<HouseOwnerDesk> desk;
    std::optional<std::string> failure;
    try {
      desk = co_await HousePlanService::instance().loadOwnerDesk();
    } catch (...) {
      // The failure is kept as text instead of being shown here, so that the check below drops an
      // outdated failure just as it drops an outdated desk.
      failure = failureText(std::current_exception());
    }
    if (seq != seq_) co_return;
    setState([&] {
      if (failure)
        error_ = failure;
      else
        desk_ = std::move(desk);
    });
  }

  Task<> copyWeek() {
    // The copy button exists only in the list, which is built only when desk_ is set, and desk_ is
    // never cleared afterwards, so the dereference holds. The message waits for the clipboard
    // call, so it is not shown if that call throws.
    co_await Clipboard::setText(ZivoZoreOps::ownerWeekText(desk_->week, desk_->weekStart));
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text("Week copied"), .duration = std::chrono::seconds(4)})));
  }

  // The id is taken by value because the coroutine outlives the tap that started it. The push
  // completes when the house page is left, and the reload then picks up changes made there.
  Task<> openHouse(std::string houseId) {
    co_await Router::of(context()).push(HousePlanScreen::pathFor(houseId));
    reload();
  }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // The desk is tested before the error, so the error page appears only until a first load
    // succeeds; a failed refresh leaves the list in place.
    if (!desk_ && error_)
      return housePlanLoadError(context, *error_, "house-week", [this] { reload(); });
    if (!desk_) return Center(CircularProgressIndicator({.key = ValueKey("house-week-loading")}));
    const HouseOwnerDesk& desk = *desk_;
    // Returns a future that is already complete, so the pull indicator does not wait for the load;
    // the result arrives later through setState.
    const auto refresh = [this]() -> base::Future<void> {
      reload();
      return base::readyFuture();
    };
    std::vector<Widget> rows;
    // An empty week offers neither heading nor copy button. Its message comes from the same
    // function that builds the copied text.
    if (desk.week.empty()) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 48, 0, 0),
           .child = Column(
               {.children = {Text(ZivoZoreOps::ownerWeekText(desk.week, desk.weekStart),
                                  {.key = ValueKey("house-week-empty"),
                                   .style = theme.titleMedium(),
                                   .textAlign = TextAlign::center}),
                             SizedBox({.height = 8}),
                             Text("Lay out phases on a house and they show up here.",
                                  {.style = theme.bodyMedium().merge(
                                       {.color = theme.secondaryText()}),
                                   .textAlign = TextAlign::center})}})}));
    } else {
      rows.push_back(Text(houseWeekHeading(desk.weekStart),
                          {.key = ValueKey("house-week-heading"), .style = theme.titleMedium()}));
      rows.push_back(Align({.alignment = Alignments::centerLeft,
                            .child = TextButton({.key = ValueKey("house-week-copy"),
                                                 .onPressed = [this] { copyWeek(); },
                                                 .child = Row({.mainAxisSize = MainAxisSize::min,
                                                               .children = {Icon(Icons::content_copy),
                                                                            SizedBox({.width = 6}),
                                                                            Text("Copy for text")}})})}));
      for (std::size_t i = 0; i < desk.week.size(); ++i) {
        const HouseWeekItem& item = desk.week[i];
        // A copy for the tap handler: item refers into desk_, which the next reload replaces.
        const std::string houseId = item.houseId;
        rows.push_back(Card({.key = ValueKey("house-week-item-" + std::to_string(i)),
                             .child = ListTile(
                                 {.title = Text(item.title),
                                  .subtitle = Text(houseWeekSubtitle(item.houseName, item.start,
                                                                     item.end, item.blockedReason)),
                                  .trailing = Icon(Icons::chevron_right),
                                  .onTap = [this, houseId] { openHouse(houseId); }})}));
      }
    }
    // The empty note sits in the same list as the cards, so pulling to refresh works there too.
    return RefreshIndicator(
        {.onRefresh = refresh,
         .child = ListView({.padding = EdgeInsets::all(16), .children = std::move(rows)})});
  }

  std::optional<HouseOwnerDesk> desk_;
  std::optional<std::string> error_;
  // Number of the latest load started; it only grows.
  std::uint64_t seq_ = 0;
};

}  // namespace

HouseWeekScreen::HouseWeekScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> HouseWeekScreen::createState() const {
  return std::make_shared<HouseWeekState>();
}

}  // namespace app
