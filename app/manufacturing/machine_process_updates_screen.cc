/*
 * Shows the updates recorded for the machine of one build order and lets permitted users send new
 * ones. Loading starts when the state is created: it fetches the order, resolves its machine and
 * lists the updates, then stores all three results in one step for build to draw. Sending opens
 * the compose dialog, posts the result with the machine and order left by the last successful
 * load, and loads again. Work that resumes after a wait tests mounted() before it changes state or
 * shows a message.
 */
#include <exception>

#include "app/manufacturing/machine_screens.h"
#include "app/manufacturing/machine_update_compose.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "app/widgets/refresh_keys.h"
#include "engine/core/focus.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kHistoryIcon{0xe889}, kSendPhoto{0xe439};

const MachineUpdateDialogTexts kShopFloorDialog{.title = "Send machine update",
                                                .stageLabel = "When / stage",
                                                .processLabel = "Process",
                                                .titleLabel = "Title / station (optional)",
                                                .notesLabel = "Caption / note",
                                                .confirm = "Send"};

class MachineProcessUpdatesState : public State<MachineProcessUpdatesScreen> {
 public:
  void initState() override {
    // Must come before _load, which calls through services_.
    services_ = MachineScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    // Decides both the stage menu and the send button. A user without the permission still gets
    // the list and the history button.
    const bool poster = canPostMachineUpdates();
    BuildContext* ctx = &context;
    std::vector<Widget> actions;
    if (machineId_) {
      // The callback holds its own copy of the id, so it doesn't depend on machineId_ when it is
      // pressed later. The button appears only once a load has found a machine id.
      const std::string id = *machineId_;
      actions.push_back(IconButton({.key = ValueKey("process-updates-history"),
                                    .onPressed = [ctx, id] {
                                      (void)Router::of(*ctx).push("/machines/" + id);
                                    },
                                    .tooltip = "Full machine history",
                                    .child = Icon(kHistoryIcon)}));
    }
    if (poster) {
      actions.push_back(PopupMenuButton(
          {.key = ValueKey("process-updates-menu"),
           .itemBuilder =
               [](BuildContext&) {
                 std::vector<PopupMenuItem> items;
                 // The item's value is what onSelected receives, so picking a stage opens the
                 // compose dialog with it preset. The other stage is left out of this menu.
                 for (const auto& c : MachineProcessUpdate::stageChoices())
                   if (c.value != "other")
                     items.push_back({std::string(c.value), Text(std::string(c.label))});
                 return items;
               },
           .onSelected = [this](const std::string& stage) { _send(stage); },
           .icon = Icon(Icons::more_vert)}));
    }
    Widget fab;
    if (poster)
      fab = FloatingActionButton::extended({.key = ValueKey("process-updates-send"),
                                            .onPressed = [this] { _send(); },
                                            .icon = Icon(kSendPhoto),
                                            .label = Text("Send update")});
    // The order number is optional: with 1042 the title reads "Machine updates · 1042", without
    // one the separator goes too.
    const auto& number = widget().orderNumber;
    return NetworkAccessGate(
        {.child = Scaffold({
             .appBar = BaltruneAppBar(
                 {.title = number ? "Machine updates · " + *number : "Machine updates",
                  .actions = std::move(actions),
                  .leading = baltruneAppBarBack(
                      context, "/build-orders/" + std::to_string(widget().buildOrderId))}),
             .body = body(context),
             .floatingActionButton = std::move(fab),
         })});
  }

 private:
  Widget body(BuildContext& context) {
    // Applies to reloads as well: during a refresh or after a send the spinner replaces the whole
    // list.
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("process-updates-loading")}));
    std::vector<Widget> rows;
    if (updates_.empty()) {
      // The empty message is a row of the same list, so refreshing works there too. The gap above
      // it is a fifth of the window height, for example 160 in a window 800 high.
      rows.push_back(SizedBox({.height = MediaQuery::sizeOf(context).height / 5}));
      rows.push_back(Center(Text(
          "No photos yet for this machine.\nAdd cutting, welding, paint, assembly, and inspection "
          "photos during the build — then rework, warranty, and service stay on the same record.",
          {.key = ValueKey("process-updates-empty"), .textAlign = TextAlign::center})));
    } else {
      std::vector<Widget> cards;
      for (const MachineProcessUpdate& u : updates_)
        cards.push_back(MachineUpdateCard(context, u, "process-update-" + u.id));
      rows.push_back(Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .spacing = 12,
                             .children = std::move(cards)}));
    }
    // The refresh ends when _load does. Load errors are caught and reported in there, so they
    // don't come out through this future.
    return RefreshKeys(context, {.key = ValueKey("process-updates-pull"),
                                 .focusNode = keys_,
                                 .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                 .child = ListView({.key = ValueKey("process-updates-list"),
                                                    .padding = EdgeInsets::fromLTRB(16, 12, 16, 96),
                                                    .children = std::move(rows)})});
  }

  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      BuildOrder order = co_await services_.getBuildOrder(widget().buildOrderId);
      const auto machine = co_await services_.ensureForBuildOrder(order);
      // A machine's list is asked for by machine id; with no machine the updates are looked up by
      // build order instead.
      auto updates = machine ? co_await services_.listForMachine(machine->id)
                             : co_await services_.listForBuildOrder(widget().buildOrderId);
      if (!mounted()) co_return;
      // Reached only when all the requests succeeded, so a failed load leaves the earlier machine,
      // order and updates as they were.
      setState([&] {
        // The resolved machine wins over the id stored on the order. This line must stay above the
        // move of order, because it may still read order.machineId.
        machineId_ = machine ? std::optional<std::string>(machine->id) : order.machineId;
        order_ = std::move(order);
        updates_ = std::move(updates);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      setState([&] { loading_ = false; });
      snack("Failed to load updates: " + failureText(std::current_exception()));
    }
  }

  // A machine that cannot be resolved at send time is not ours to word: it goes on to the global
  // error handler.
  Task<> _send(std::string presetStage = "build") {
    // The default stage serves the send button; the menu passes its own. An empty result from the
    // dialog ends the task without a message.
    const auto composed = co_await composeMachineUpdate(context(), kShopFloorDialog, presetStage,
                                                        services_.pickImage);
    if (!composed || !mounted()) co_return;
    NewMachineUpdate update = composed->toNewUpdate();
    update.machineId = machineId_;
    update.buildOrderId = widget().buildOrderId;
    update.buildOrder = order_;
    // Returns an optional failure text instead of a result. When it is set, the text is shown and
    // the list is not reloaded.
    const auto failure = co_await services_.createUpdate(std::move(update));
    if (!mounted()) co_return;
    if (failure) {
      snack(*failure);
      co_return;
    }
    snack("Update saved to machine history");
    // Fetches the list again rather than adding the new entry locally, so the screen shows what
    // the service returns.
    co_await _load();
  }

  // Needs a mounted context, which callers check after their waits. The future is dropped on
  // purpose, so a task doesn't wait on the message.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  MachineScreenServices services_;
  // Kept in the state so that the same node serves each rebuild, and left out of keyboard
  // traversal.
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "process-updates", .skipTraversal = true});
  // Empty until the first successful load, which sets it together with the two fields below; an
  // update sent earlier carries no order.
  std::optional<BuildOrder> order_;
  std::optional<std::string> machineId_;
  std::vector<MachineProcessUpdate> updates_;
  // Starts true so that the first frame shows the spinner and not the text for an empty list.
  bool loading_ = true;
};

}  // namespace

std::shared_ptr<StateBase> MachineProcessUpdatesScreen::createState() const {
  return std::make_shared<MachineProcessUpdatesState>();
}

}  // namespace app
