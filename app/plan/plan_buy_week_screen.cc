/*
 * Shows the store run twice over: merged lines that can be marked bought by title, and below them
 * the single items of each house. The state loads the week and body() builds everything from it,
 * so marking something bought writes through a service and then reloads instead of editing the
 * list in place. Sending to purchasing passes the merged lines and the item ids to the request
 * service, then opens the requests page. Each of these writes first asks a role gate and stops
 * there if refused.
 */
#include "app/plan/plan_buy_week_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/plan/house_plan_screen.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/services/house_plan/house_purchasing.h"
#include "app/services/identity/app_area.h"
#include "app/services/purchasing/purchase_request_service.h"
#include "app/utils/failure_text.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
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

namespace app {

using namespace ui;

std::string buyWeekQuantityText(double quantity) {
  // The bound keeps the cast inside the range of long long. Larger whole numbers and infinity take
  // the path below, as does NaN, which is not equal to itself. 16 gives "16", 2.5 gives "2.50",
  // and 2.999 rounds to "3.00".
  if (quantity == std::floor(quantity) && std::abs(quantity) < 1e15)
    return std::to_string(static_cast<long long>(quantity));
  char buffer[64];
  // Passing the buffer size makes an extremely long number get cut off instead of running past the
  // end.
  std::snprintf(buffer, sizeof buffer, "%.2f", quantity);
  return buffer;
}

namespace {

const IconData kCheckoutIcon{0xeb88};

std::string joined(const std::vector<std::string>& parts, const std::string& by) {
  std::string out;
  // The separator goes in front of a part only once there is text, so "A" and "B" give "A, B" with
  // none at either end, and an empty list gives an empty string.
  for (const auto& part : parts) out += (out.empty() ? "" : by) + part;
  return out;
}

class PlanBuyWeekState : public State<PlanBuyWeekScreen> {
 public:
  void initState() override { reload(); }

  Widget build(BuildContext& context) override {
    return housePlanPage(context, ValueKey("buy-week-back"), "Store run", body(context));
  }

 private:
  // The run shown so far stays while a reload runs; only the newest load may replace it.
  Task<> reload() {
    // Each load remembers its own number. One that finds a higher number on return stops before
    // touching the state or showing a message, so an outdated failure stays silent.
    const std::uint64_t seq = ++seq_;
    setState([&] { error_.reset(); });
    std::optional<HouseBuyWeek> week;
    std::optional<std::string> failure;
    try {
      week = co_await PlanBuyWeekService::instance().load();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (seq != seq_) co_return;
    setState([&] {
      // The failure is copied, not moved, because it is read again after setState.
      if (failure)
        error_ = failure;
      else
        week_ = std::move(week);
    });
    // With a week on screen, body() does not show error_, so a failed refresh is reported in a
    // snack bar. Before the first successful load the error page does that job, and no snack bar
    // is needed.
    if (failure && week_) snack(*failure);
  }

  void snack(const std::string& text) {
    // Nothing depends on the snack bar closing, so its future is not awaited.
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Shared by the single and the merged "bought" buttons, which change the same kind of record.
  // Sending to purchasing asks the gate for a different area and table.
  bool mayEditItems() {
    return RecordEditGate::allow(context(), AppArea::navJobs, "house_buy_items");
  }

  Task<> markBought(std::string itemId) {
    if (!mayEditItems()) co_return;
    // The row is not removed locally; the reload after the write brings the new list. If the write
    // throws, the reload is skipped and the list stays as it was.
    co_await HousePlanService::instance().setBuyItemBought(itemId, true);
    reload();
  }

  Task<> buyAll(std::string title) {
    if (!mayEditItems()) co_return;
    // Passes the merged line's title, not the item ids on screen, so the service decides which
    // items that title covers.
    co_await PlanBuyWeekService::instance().markTitleBought(title);
    reload();
  }

  // Both lists are taken by value because a reload may replace week_ while the request is being
  // created. The coroutine owns its copies and moves them into the call.
  Task<> sendPurchasing(std::vector<BuyWeekLine> lines, std::vector<std::string> itemIds) {
    if (!RecordEditGate::allow(context(), AppArea::financePurchasing, "purchase_requests"))
      co_return;
    std::optional<std::int64_t> id;
    std::string failure;
    try {
      id = co_await PurchaseRequestService::instance().createFromBuyWeek(std::move(lines),
                                                                         std::move(itemIds));
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // An empty id is the sign of failure; the text was filled in by the catch above. The page
    // stays open in that case, so the user can try again.
    if (!id) {
      snack(failure);
      co_return;
    }
    snack("Purchase request #" + std::to_string(*id) + " is ready to approve.");
    co_await open("/purchase-requests");
  }

  // Awaited here so that a page still open when this one goes is not reported as a failure.
  Task<> open(std::string location) { co_await Router::of(context()).push(location); }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // The error takes the whole page only while no week has ever loaded. Afterwards week_ is never
    // cleared, so neither this page nor the spinner comes back.
    if (!week_ && error_)
      return housePlanLoadError(context, *error_, "buy-week", [this] { reload(); });
    if (!week_) return Center(CircularProgressIndicator({.key = ValueKey("buy-week-loading")}));
    const HouseBuyWeek& week = *week_;
    std::vector<Widget> rows;
    if (week.items.empty()) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 48, 0, 0),
           .child = Column(
               {.children = {Text("Nothing to buy.", {.key = ValueKey("buy-week-empty"),
                                                      .style = theme.titleMedium(),
                                                      .textAlign = TextAlign::center}),
                             SizedBox({.height = 8}),
                             Text("Add buy items on each house. They land here so you make one "
                                  "store run for every job.",
                                  {.style = theme.bodyMedium().merge(
                                       {.color = theme.secondaryText()}),
                                   .textAlign = TextAlign::center})}})}));
    } else {
      rows.push_back(Text("Buy once. Cover every house.", {.style = theme.titleMedium()}));
      // The first number counts merged lines, the second the single items behind them: the same
      // title on two houses reads "1 unique items across 2 lines."
      rows.push_back(Text(std::to_string(week.lines.size()) + " unique items across " +
                              std::to_string(week.items.size()) + " lines.",
                          {.key = ValueKey("buy-week-summary"),
                           .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
      rows.push_back(SizedBox({.height = 8}));
      const Color tint = theme.primary().withOpacity(0.06);
      for (std::size_t i = 0; i < week.lines.size(); ++i) {
        const BuyWeekLine& line = week.lines[i];
        const std::string key = "buy-week-line-" + std::to_string(i);
        // The unit and the sources are added only when present. A quantity of 16 with unit "ft"
        // and sources "A" and "B" reads "Buy 16 ft · A, B".
        std::string subtitle = "Buy " + buyWeekQuantityText(line.quantity);
        if (line.unit && !line.unit->empty()) subtitle += " " + *line.unit;
        if (!line.sources.empty()) subtitle += " \u00b7 " + joined(line.sources, ", ");
        // The handler keeps its own copy, since line refers into week_ and a reload replaces that.
        const std::string title = line.label;
        rows.push_back(Card(
            {.key = ValueKey(key),
             .color = tint,
             .child = ListTile({.title = Text(line.label),
                                .subtitle = Text(subtitle, {.key = ValueKey(key + "-subtitle")}),
                                .trailing = TextButton({.key = ValueKey(key + "-bought"),
                                                        .onPressed = [this, title] { buyAll(title); },
                                                        .child = Text("Bought all")})})}));
      }
      // Only items merged into a line go to purchasing, and only those are claimed for it.
      std::vector<std::string> sent;
      // An item with quantity 0 is left out of the ids sent, yet it still appears in the check-off
      // list below and in the summary's second count.
      for (const HouseBuyWeekItem& entry : week.items)
        if (entry.item.quantity > 0) sent.push_back(entry.item.id);
      rows.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 8),
           .child = Align({.alignment = Alignments::centerLeft,
                           .child = FilledButton(
                               {.key = ValueKey("buy-week-send"),
                                .onPressed = [this, lines = week.lines, sent] {
                                  // Lines and ids were both captured in the same build, so the
                                  // request and the items claimed for it describe the same list
                                  // even if week_ changes before the press.
                                  sendPurchasing(lines, sent);
                                },
                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                              .children = {Icon(kCheckoutIcon),
                                                           SizedBox({.width = 6}),
                                                           Text("Send to purchasing")}})})})}));
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 4),
                              .child = Text("Check off as you buy", {.style = theme.titleMedium()})}));
      // One row per house item, unmerged, so a shopper can mark one house's share bought while the
      // others stay open.
      for (const HouseBuyWeekItem& entry : week.items) {
        const std::string id = entry.item.id;
        const std::string houseId = entry.item.houseId;
        // Keyed by item id and not by position, so a row keeps its identity when a bought item
        // above it disappears. The merged lines above are keyed by index.
        const std::string key = "buy-week-item-" + id;
        rows.push_back(Card(
            {.key = ValueKey(key),
             .child = ListTile(
                 {.title = Text(entry.item.displayLine()),
                  .subtitle = Text(entry.houseName),
                  .trailing = TextButton({.key = ValueKey(key + "-bought"),
                                          .onPressed = [this, id] { markBought(id); },
                                          .child = Text("Bought")}),
                  .onTap = [this, houseId] { open(HousePlanScreen::pathFor(houseId)); }})}));
      }
    }
    return RefreshIndicator(
        {.onRefresh =
             [this] {
               // The load is started but not waited for, so the pull indicator is released at once
               // and the list changes when the load finishes.
               reload();
               return base::readyFuture();
             },
         .child = ListView({.padding = EdgeInsets::all(16), .children = std::move(rows)})});
  }

  // Empty until the first load succeeds, then replaced whole by each newer one.
  std::optional<HouseBuyWeek> week_;
  std::optional<std::string> error_;
  std::uint64_t seq_ = 0;
};

}  // namespace

PlanBuyWeekScreen::PlanBuyWeekScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> PlanBuyWeekScreen::createState() const {
  return std::make_shared<PlanBuyWeekState>();
}

}  // namespace app
