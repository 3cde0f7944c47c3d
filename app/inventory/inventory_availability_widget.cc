/*
 * Lists each part's availability with an icon for short ones, and can turn the shortages into a
 * purchase request. load() fills lines_ from the compute action, at the start, on refresh and
 * quietly whenever one of the watched tables changes; build() and body() then draw from lines_,
 * loading_ and error_. The switch only filters what is already in memory. requestFromShortages()
 * runs beside the loads with its own flag, creating_, and opens the purchase requests page when
 * one was made. Reads may overlap, and generation_ lets only the latest one change the state.
 */
#include "app/inventory/inventory_availability_widget.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/inventory/stock_report_text.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/planning/mrp_planning_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/time.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const IconData kCheckCircleOutline{0xe92d};
const IconData kShoppingCart{0xe8cc};

// Today's date as in "2026-03-05". The ten characters and the closing zero fit the 16 bytes, and
// snprintf would cut a longer text instead of writing past the end.
std::string localDate() {
  const auto today = base::DateTime::now();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year(), today.month(), today.day());
  return text;
}

class InventoryAvailabilityState : public State<InventoryAvailabilityWidget> {
 public:
  void initState() override {
    actions_ = widget().actions;
    // Each action is filled in by itself, so a caller can replace the computation and still use
    // the planning service for requests, or the other way round.
    if (!actions_.compute)
      actions_.compute = [] {
        return InventoryAvailabilityService::instance().computeAvailability();
      };
    if (!actions_.requestFromShortages)
      actions_.requestFromShortages = [](std::string notes) {
        return MrpPlanningService::instance().generatePurchaseRequestFromShortages(
            std::move(notes));
      };
    load();
    // What is on hand, reserved and on order changes with writes made elsewhere.
    reloadWhenNotified(*this, TableChanges::ofEach({"parts", "build_orders", "purchase_orders"}),
                       [this] { return load(/*quiet=*/true).future(); });
  }

  Widget build(BuildContext& context) override {
    // Looks at all the lines and not at the filtered ones, so the request button doesn't depend on
    // the switch. It stays away while a loud load is running, and when nothing is short.
    const bool anyShort =
        std::any_of(lines_.begin(), lines_.end(), [](const auto& l) { return l.isShort(); });
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Inventory availability",
            .actions = {IconButton({.key = ValueKey("availability-refresh"),
                                    .onPressed = [this] { load(); },
                                    .tooltip = "Refresh",
                                    .child = Icon(Icons::refresh)})},
        }),
        .body = body(context),
        .floatingActionButton = loading_ || !anyShort ? Widget() : requestButton(),
    });
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator());
    const auto& wx = WexloomTheme::of(context);
    // The pointers lead into lines_ and are good only until load() replaces it. That happens
    // inside setState, so that a rebuild collects new ones. The item builder keeps its own copy of
    // this vector, because body() has returned by the time rows are built.
    std::vector<const InventoryAvailabilityLine*> listed;
    for (const auto& line : lines_)
      if (!shortagesOnly_ || line.isShort()) listed.push_back(&line);
    std::vector<Widget> top = {
        SwitchListTile({.key = ValueKey("availability-shortages-only"),
                        .value = shortagesOnly_,
                        .onChanged = [this](bool on) { setState([&] { shortagesOnly_ = on; }); },
                        .title = Text("Show shortages only")}),
        Padding({.padding = EdgeInsets::fromLTRB(16, 0, 16, 8),
                 .child = Text("Available = on-hand + on-order − demand − safety stock (builds, "
                               "jobs, open quotes, mBOM). Draft POs excluded.",
                               {.style = TextStyle{.color = wx.secondaryText(), .fontSize = 12}})}),
    };
    // A failed computation says so where the lines would be; refresh tries again.
    Widget list =
        error_ ? Center(Padding({.padding = EdgeInsets::all(24),
                                 .child = Text(*error_, {.style = TextStyle{.color = wx.error()},
                                                         .textAlign = TextAlign::center})}))
        : listed.empty()
            ? Center(Text("No shortages — looking good."))
            : ListViewBuilder({
                  .key = ValueKey("availability-list"),
                  .itemCount = static_cast<int>(listed.size()),
                  .itemBuilder = [this, listed](BuildContext& c,
                                                int i) { return rowOf(c, *listed[i]); },
                  .itemExtent = 72,
              });
    // Expanded gives the list, or the text in its place, the height that the switch and the note
    // leave over.
    top.push_back(Expanded({.child = std::move(list)}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(top)});
  }

  // The icon follows the same isShort() as the filter, so with the switch on every row carries the
  // warning.
  Widget rowOf(BuildContext& context, const InventoryAvailabilityLine& line) {
    const auto& wx = WexloomTheme::of(context);
    return ListTile({
        .key = ValueKey("availability-" + std::to_string(line.partId)),
        .leading = line.isShort() ? Icon(Icons::warning, {.color = wx.error()})
                                  : Icon(kCheckCircleOutline, {.color = wx.success()}),
        .title = Text(line.partNumber + " — " + line.description),
        .subtitle = Text(availabilitySubtitle(line)),
    });
  }

  // While a request is being made the button gets an empty function instead of a handler, a
  // spinner for its icon and the label "Creating…".
  Widget requestButton() {
    Widget icon = creating_ ? SizedBox({.width = 18,
                                        .height = 18,
                                        .child = CircularProgressIndicator({.strokeWidth = 2})})
                            : Icon(kShoppingCart);
    return FloatingActionButton::extended({
        .key = ValueKey("availability-request"),
        .onPressed = creating_ ? std::function<void()>() : [this] { requestFromShortages(); },
        .icon = std::move(icon),
        .label = Text(creating_ ? "Creating…" : "PR from shorts"),
    });
  }

  // A quiet load keeps the lines in view, and keeps them when it fails.
  Task<> load(bool quiet = false) {
    // Every load takes a new number, quiet or not. If a table changes while load 1 is waiting,
    // load 2 starts, and the answer to load 1 is dropped because 1 is no longer the current
    // number.
    const int generation = ++generation_;
    // Without this step loading_ stays as it was, so body() goes on drawing the list instead of
    // the spinner while a quiet load waits.
    if (!quiet)
      setState([&] {
        loading_ = true;
        error_.reset();
      });
    try {
      auto lines = co_await actions_.compute();
      // The widget may have been removed during the wait, and then its state must not be set any
      // more.
      if (!mounted() || generation != generation_) co_return;
      setState([&] {
        lines_ = std::move(lines);
        loading_ = false;
      });
    } catch (...) {
      // A quiet load stops here before it touches lines_ or error_, which is how the lines stay in
      // view.
      if (!mounted() || generation != generation_ || quiet) co_return;
      const std::string error = base::describeError(std::current_exception());
      setState([&] {
        // With the lines gone nothing counts as short, so the request button goes too and no
        // request can be started from figures that failed to refresh.
        lines_.clear();
        error_ = error;
        loading_ = false;
      });
    }
  }

  // Ends in one of three ways: an error, no id because nothing was short, or the id of a new
  // request. Each has its message, and only the last one leaves for another page.
  Task<> requestFromShortages() {
    // The flag is set before the first wait, so a second tap that arrives before the button is
    // redrawn returns here and makes no second request.
    if (creating_) co_return;
    setState([&] { creating_ = true; });
    std::optional<std::int64_t> id;
    std::optional<std::string> failure;
    try {
      // The note carries the day, as in "From ATP shortages · 2026-03-05".
      id = co_await actions_.requestFromShortages("From ATP shortages · " + localDate());
    } catch (...) {
      // The failure is kept as text and shown after the handler, so all three endings share the
      // mounted check and the reset of creating_.
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      snack(*failure);
    } else if (!id) {
      snack("No shortages to request.");
    } else {
      snack("Purchase request #" + std::to_string(*id) + " created.");
      // The push is not awaited, so the button is freed right below and doesn't wait for whatever
      // the push still has to finish.
      base::unawaited(Router::of(context()).push("/purchase-requests"));
    }
    // Checked once more, because showing the message and pushing the page ran since the last
    // check.
    if (mounted()) setState([&] { creating_ = false; });
  }

  void snack(const std::string& text) {
    // The result of showing the message is dropped on purpose; waiting for it would hold up the
    // caller.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  InventoryAvailabilityActions actions_;
  std::vector<InventoryAvailabilityLine> lines_;
  // The switch starts on, so the screen opens with the short parts only.
  bool loading_ = true, shortagesOnly_ = true, creating_ = false;
  std::optional<std::string> error_;
  int generation_ = 0;
};

}  // namespace

// The parts appear in a fixed order, and demand and availability are there even at 0. With 4 on
// hand, 3 in demand and nothing on order or in safety stock it reads "On hand 4 · Demand 3 · Avail
// 1".
std::string availabilitySubtitle(const InventoryAvailabilityLine& line) {
  std::string out = "On hand " + wholeNumber(line.onHand);
  if (line.onOrder > 0) out += " · On order " + wholeNumber(line.onOrder);
  if (line.safetyStock > 0) out += " · Safety " + wholeNumber(line.safetyStock);
  out += " · Demand " + wholeNumber(line.demand()) + " · Avail " + wholeNumber(line.available());
  return out;
}

std::shared_ptr<StateBase> InventoryAvailabilityWidget::createState() const {
  return std::make_shared<InventoryAvailabilityState>();
}

}  // namespace app
