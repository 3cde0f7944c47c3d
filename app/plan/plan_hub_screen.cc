/*
 * Shows a hub of four tabs and implements the last one, a list of queued sends to approve or
 * reject. PlanHubState holds the tab controller and a counter; the tabs reach each other through
 * callbacks it hands them. When an RFQ screen closes or a capacity item is queued, the hub raises
 * the counter, and PlanConfirmTabState notices the new number and loads again. Approving or
 * rejecting marks the item busy, calls PlanConfirmationService and ends in another load. The tab
 * order is written down in several places that have to agree: kConfirmTab, planHubTabIndex, the
 * TabBar labels and the TabBarView children.
 */
#include "app/plan/plan_hub_screen.h"

#include "app/plan/plan_capacity_tab.h"
#include "app/plan/plan_forecast_tab.h"
#include "app/plan/plan_quotes_tab.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "app/services/identity/role_access_service.h"
#include "app/services/plan/plan_confirmation_service.h"
#include "app/services/plan/plan_labels.h"
#include "app/services/plan/plan_settings_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/network_access_gate.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// Zero-based position of the Confirm tab. It has to match the fourth child of the TabBarView and
// the fourth label in PlanHubTabs, or afterQueue() would lead to the wrong tab.
constexpr int kConfirmTab = 3;

// Shown by empty() while bypassOn_ is set; without the bypass kEmpty takes its place.
constexpr const char* kEmptyBypass =
    "Nothing waiting. Trusted picks send immediately; hire/slip, late supplier quotes, incomplete "
    "invoices or customer quotes, and controlled docs without an NDA still land here.";
constexpr const char* kEmpty =
    "Nothing waiting. Queue an RFQ, NDA, PO, invoice, or customer quote to review here.";
// Heads a list that has items, where kEmptyBypass serves the empty one. build() may join it with
// kApproverNote.
constexpr const char* kBypassNote =
    "Trusted picks send without this queue. Only exceptions wait here (late supplier quotes, "
    "hire/slip, incomplete invoices or customer quotes, controlled without NDA).";
constexpr const char* kApproverNote =
    "An owner or someone with Approve Plan outbound can send these.";

// Builds the per-item widget keys: id 7 with "-approve" gives "plan-item-7-approve", and without a
// suffix "plan-item-7", the card itself.
std::string idKey(const char* prefix, std::int64_t id, const char* suffix = "") {
  return std::string(prefix) + std::to_string(id) + suffix;
}

class PlanConfirmTab : public StatefulWidget {
 public:
  PlanConfirmTab(int refreshSignal, std::function<void()> onOpenForecast)
      : refreshSignal(refreshSignal), onOpenForecast(std::move(onOpenForecast)) {}
  // Compared with the previous value and nothing else, so the number has no meaning of its own; a
  // parent forces a reload by passing a different one.
  int refreshSignal;
  // Called without a check when the empty state's button is pressed, so it must hold a function.
  std::function<void()> onOpenForecast;
  std::shared_ptr<StateBase> createState() const override;
};

class PlanConfirmTabState : public State<PlanConfirmTab> {
 public:
  void initState() override { load(); }

  // A rebuild of the hub with the same number keeps the loaded list: 1 to 1 does nothing, 1 to 2
  // loads again.
  void didUpdateWidget(const PlanConfirmTab& old) override {
    if (old.refreshSignal != widget().refreshSignal) load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Asked before items_.empty(), because the list is also empty until the first load ends and
    // would otherwise claim that nothing is waiting.
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("plan-confirm-loading")}));
    if (items_.empty()) return empty(theme);
    // Read anew on each build instead of being kept by load(). Without the right the cards stay
    // readable, but their buttons are disabled and kApproverNote says who can send.
    const bool mayApprove = RoleAccessService::instance().canApprovePlanOutbound();
    std::vector<std::string> notes;
    if (bypassOn_) notes.push_back(kBypassNote);
    if (!mayApprove) notes.push_back(kApproverNote);
    std::string explanation;
    // Puts a blank line between the notes and none before the first. With no notes the text stays
    // empty, yet the header row is still built for its refresh button.
    for (const auto& n : notes) explanation += (explanation.empty() ? "" : "\n\n") + n;
    // The indicator is given the load's future, so it can tell when the reload has ended.
    return RefreshIndicator(
        {.onRefresh = [this] { return load().future(); },
         .child = ListViewBuilder(
             {.key = ValueKey("plan-confirm-list"),
              .padding = EdgeInsets::fromLTRB(12, 8, 12, 24),
              .itemCount = static_cast<int>(items_.size()) + 1,
              .itemBuilder = [this, explanation, mayApprove](BuildContext& c, int i) -> Widget {
                // Row 0 is the header, so rows and items are shifted by one: three items make an
                // itemCount of 4, and rows 1 to 3 show items_[0] to items_[2]. The builder runs
                // after build() has returned, which is why the explanation and the right are
                // captured by value.
                if (i == 0) return header(c, explanation);
                return card(c, items_[static_cast<std::size_t>(i - 1)], mayApprove);
              }})});
  }

 private:
  Widget empty(const WexloomTheme& theme) {
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child =
             Column({.key = ValueKey("plan-confirm-empty"),
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 12,
                     .children = {Text(bypassOn_ ? kEmptyBypass : kEmpty,
                                       {.style = TextStyleHelper::override(
                                            theme.bodyMedium(), {.color = theme.secondaryText()}),
                                        .textAlign = TextAlign::center}),
                                  TextButton({.key = ValueKey("plan-confirm-open-forecast"),
                                              .onPressed = [this] { widget().onOpenForecast(); },
                                              .child = Text("Open Forecast & settings")})}})}));
  }

  // The explanation, beside the refresh button that stands in for pulling the list down.
  Widget header(BuildContext& context, const std::string& explanation) {
    const auto& theme = WexloomTheme::of(context);
    return Row(
        {.crossAxisAlignment = CrossAxisAlignment::start,
         .children = {
             Expanded({.child = Padding(
                           {.padding = EdgeInsets::fromLTRB(4, 8, 8, 8),
                            .child = Text(explanation, {.key = ValueKey("plan-confirm-explanation"),
                                                        .style = TextStyleHelper::override(
                                                            theme.bodySmall(),
                                                            {.color = theme.secondaryText()})})})}),
             IconButton({.key = ValueKey("plan-confirm-refresh"),
                         .onPressed = [this] { load(); },
                         .tooltip = "Refresh",
                         .child = Icon(Icons::refresh)})}});
  }

  Widget card(BuildContext& context, const PlanConfirmation& item, bool mayApprove) {
    const auto& theme = WexloomTheme::of(context);
    const TextStyle secondary =
        TextStyleHelper::override(theme.bodySmall(), {.color = theme.secondaryText()});
    // Used for the status of a failed item and for its error text; other secondary lines keep the
    // quieter style.
    const TextStyle error = TextStyleHelper::override(theme.bodySmall(), {.color = theme.error()});
    std::vector<Widget> lines{
        Row({.crossAxisAlignment = CrossAxisAlignment::start,
             .spacing = 8,
             .children = {Expanded({.child = Text(item.title,
                                                  {.style = TextStyleHelper::override(
                                                       theme.titleSmall(), {.fontWeight = 700})})}),
                          Text(planConfirmationStatusLabel(item.status),
                               {.style = item.isFailed() ? error : secondary})}}),
        Text(planConfirmationKindLabel(item.kind), {.style = secondary}),
    };
    if (item.summary) lines.push_back(Text(*item.summary, {.style = theme.bodyMedium()}));
    if (const auto preview = planRecipientPreview(item.payload))
      lines.push_back(Text(*preview, {.style = secondary}));
    // An error text on an item that is not in the failed state is left out, and a failed item with
    // an empty text gets no blank line.
    if (item.isFailed() && item.errorText && !item.errorText->empty())
      lines.push_back(Text(*item.errorText, {.style = error}));
    // A notice and no more: the buttons below depend on the approver right and busy_, not on this.
    if (item.hasControlled())
      lines.push_back(Text("Controlled content: NDA must be accepted before drawings go out.",
                           {.style = secondary}));
    // Both buttons wait while this item's send or rejection runs, so it cannot go twice.
    const bool enabled = mayApprove && !busy_.contains(item.id);
    // The callbacks take copies of the id and title, since item refers into items_, which load()
    // replaces while a card's callback may still be held.
    const std::int64_t id = item.id;
    const std::string title = item.title;
    // A null onPressed is what disables a button. The std::function has to be spelled out because
    // a capturing lambda and nullptr have no common type for the conditional.
    lines.push_back(Row(
        {.children = {
             TextButton({.key = ValueKey(idKey("plan-item-", id, "-reject")),
                         .onPressed = enabled ? std::function<void()>(
                                                    [this, id, title] { reject(id, title); })
                                              : nullptr,
                         .child = Text("Reject")}),
             Spacer(),
             FilledButton({.key = ValueKey(idKey("plan-item-", id, "-approve")),
                           .onPressed = enabled ? std::function<void()>([this, id] { approve(id); })
                                                : nullptr,
                           .child = Text(item.isFailed() ? "Retry send" : "Approve & send")})}}));
    // The key follows the item id and not the row number, so it still names the same item after
    // entries above it have left the list.
    return Card({.key = ValueKey(idKey("plan-item-", id)),
                 .margin = EdgeInsets::fromLTRB(0, 6, 0, 6),
                 .child = Padding({.padding = EdgeInsets::all(14),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .spacing = 6,
                                                    .children = std::move(lines)})})});
  }

  // Waits for both answers before changing any field, so the list and the bypass flag change in
  // one rebuild. If either call throws, setState is not reached and the old values stay.
  Task<> load() {
    auto items = co_await PlanConfirmationService::instance().list();
    const auto settings = co_await PlanSettingsService::instance().load();
    setState([&] {
      items_ = std::move(items);
      bypassOn_ = settings.bypassConfirmWhenTrusted;
      // Nothing sets this back to true, so later reloads keep the old list on screen instead of
      // the progress circle.
      loading_ = false;
    });
  }

  Task<> approve(std::int64_t id) {
    // Marked before the first wait, so the rebuilt card has its buttons disabled while the service
    // works.
    setState([&] { busy_.insert(id); });
    std::optional<std::string> result;
    try {
      result = co_await PlanConfirmationService::instance().approveAndSend(id);
    } catch (...) {
      // Without this a failed call would leave the id in busy_ and the card's buttons disabled.
      // The exception then goes on to the caller.
      setState([&] { busy_.erase(id); });
      throw;
    }
    setState([&] { busy_.erase(id); });
    // Not awaited, so the reload below does not wait for the snack bar. A text returned by the
    // service is shown as it is; no text means the plain success message.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(result.value_or("Approved and sent."))})));
    co_await load();
  }

  // The title is taken by value so that the coroutine owns it across its waits.
  Task<> reject(std::int64_t id, std::string title) {
    const bool sure = co_await confirmDialog(context(), {.title = "Reject this send?",
                                                         .message = title,
                                                         .confirmLabel = "Reject",
                                                         .keyPrefix = "plan-reject",
                                                         .cancelLabel = "Keep"});
    // Answering "Keep" ends here, before the item is marked busy or the service is called.
    if (!sure) co_return;
    setState([&] { busy_.insert(id); });
    try {
      co_await PlanConfirmationService::instance().reject(id);
    } catch (...) {
      setState([&] { busy_.erase(id); });
      throw;
    }
    setState([&] { busy_.erase(id); });
    co_await load();
  }

  bool loading_ = true;
  std::vector<PlanConfirmation> items_;
  bool bypassOn_ = false;
  // Ids of the items with a send or rejection under way. As a set it lets several cards run at
  // once, each blocking its own buttons.
  std::set<std::int64_t> busy_;
};

// Defined down here because make_shared needs the complete state class.
std::shared_ptr<StateBase> PlanConfirmTab::createState() const {
  return std::make_shared<PlanConfirmTabState>();
}

class PlanHubState : public State<PlanHubScreen> {
 public:
  // The length has to equal the number of labels and children. initialTab is read here once, so a
  // later change of it does not move the hub.
  void initState() override {
    tabs_ = std::make_shared<TabController>(TabController::Options{
        .length = 4, .initialIndex = planHubTabIndex(widget().initialTab), .vsync = this});
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The back button uses this pointer after build() has returned, so it relies on the context
    // still existing then.
    BuildContext* ctx = &context;
    const TextStyle title = TextStyleHelper::override(
        theme.headlineSmall(), {.color = theme.primaryText(),
                                .font = appFont(WexloomTheme::kHeadingFamily, 800),
                                .fontWeight = 800,
                                .letterSpacing = 0});
    return NetworkAccessGate(
        {.child = Scaffold(
             {.appBar = AppBar({.leading = IconButton({.key = ValueKey("plan-hub-back"),
                                                       .onPressed = [ctx] { back(*ctx); },
                                                       .tooltip = "Back",
                                                       .child = Icon(Icons::arrow_back)}),
                                .automaticallyImplyLeading = false,
                                .title = Text("Baltrune Plan", {.style = title}),
                                .bottom = PlanHubTabs(tabs_),
                                .backgroundColor = theme.primaryBackground(),
                                .foregroundColor = theme.primaryText(),
                                .elevation = 0}),
              .body = TabBarView(
                  {.controller = tabs_,
                   .children = {PlanForecastTab([this](std::int64_t id) { openRfq(id); },
                                                [this] { tabs_->animateTo(1); }),
                                PlanQuotesTab([this](std::int64_t id) { openRfq(id); },
                                              refreshSignal_, [this] { tabs_->animateTo(0); }),
                                PlanCapacityTab([this] { afterQueue(); }),
                                make<PlanConfirmTab>(refreshSignal_,
                                                     [this] { tabs_->animateTo(0); })}}),
              .backgroundColor = theme.primaryBackground()})});
  }

 private:
  // With nothing to pop, as when the hub is the first location, it goes to "/finance" instead.
  static void back(BuildContext& context) {
    Router& router = Router::of(context);
    if (router.canPop())
      router.pop();
    else
      router.go("/finance");
  }

  // A queued item waits on the Confirm tab; every tab reads afresh.
  void afterQueue() {
    // Raised before the move, so the new number is already set when the animation starts. It is
    // passed to the Quotes and Confirm tabs.
    setState([&] { ++refreshSignal_; });
    tabs_->animateTo(kConfirmTab);
  }

  Task<> openRfq(std::int64_t id) {
    // Resumes when the pushed screen is done, and only then asks for a reload, so changes made
    // there are picked up. The id travels as the route's extra value, not in its query.
    co_await Router::of(context()).pushNamed("PlanRfq", {}, {}, base::Json{{"rfqId", id}});
    setState([&] { ++refreshSignal_; });
  }

  std::shared_ptr<TabController> tabs_;
  int refreshSignal_ = 0;
};

}  // namespace

PlanHubScreen::PlanHubScreen(std::optional<std::string> initialTab, Key key)
    : StatefulWidget(std::move(key)), initialTab(std::move(initialTab)) {}

std::shared_ptr<StateBase> PlanHubScreen::createState() const {
  return std::make_shared<PlanHubState>();
}

// A missing tab is treated like an empty one. The result stays within 0 to 3, which makes it a
// valid initialIndex for the controller.
int planHubTabIndex(const std::optional<std::string>& tab) {
  const std::string t = toLowerText(tab.value_or(""));
  if (t == "quotes") return 1;
  if (t == "capacity") return 2;
  if (t == "confirm") return kConfirmTab;
  return 0;
}

// The Builder supplies the context that the theme is read from, as the function itself receives
// none.
Widget PlanHubTabs(std::shared_ptr<TabController> controller) {
  return Builder({.builder = [controller](BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return SizedBox({.height = 48,
                     .child = TabBar({.key = ValueKey("plan-hub-tabs"),
                                      .controller = controller,
                                      .tabs = {{.text = "Forecast"},
                                               {.text = "Quotes"},
                                               {.text = "Capacity"},
                                               {.text = "Confirm"}},
                                      .isScrollable = true,
                                      .labelColor = theme.primaryText()})});
  }});
}

}  // namespace app
