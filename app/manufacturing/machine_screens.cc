/*
 * Draws the machine list and a single machine's history, and supplies the table of service
 * functions both work through. Each state takes its copy of that table from
 * MachineScreenServices::current() in initState, then starts _load, which fetches into locals and
 * publishes them to the fields inside setState; build and body only read those fields. User
 * actions on the history page run as coroutines that ask, call one service function, report a
 * failure in a snack bar and, after a successful post or shipment, run _load again. Because the
 * user can leave during a wait, these coroutines test mounted() before touching the context or
 * state.
 */
#include "app/manufacturing/machine_screens.h"

#include <algorithm>
#include <exception>

#include "app/manufacturing/machine_update_compose.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/machines/machine_portal_service.h"
#include "app/services/machines/machine_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "app/widgets/refresh_keys.h"
#include "engine/core/clipboard.h"
#include "engine/core/focus.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/images/image_pick.h"

namespace app {
namespace {

using namespace ui;

const IconData kLink{0xe157}, kHistoryAddPhoto{0xe439};

// Holds the replacement table installed by setForTesting, or nothing in normal use. The
// function-local static is built on first call, so it does not depend on initialization order
// between source files, and the returned reference lets the setter assign to it.
std::optional<MachineScreenServices>& testServices() {
  static std::optional<MachineScreenServices> services;
  return services;
}

// Shows a message without waiting for it to close. Being a plain function rather than a coroutine,
// it can be called from the catch blocks below, where C++ forbids co_await.
void snack(BuildContext& context, const std::string& text,
           base::Duration duration = std::chrono::seconds(4)) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = duration})));
}

const MachineUpdateDialogTexts kHistoryDialog{.title = "Add machine update",
                                              .stageLabel = "Lifecycle stage",
                                              .processLabel = "Process / work type",
                                              .titleLabel = "Title (optional)",
                                              .notesLabel = "Notes",
                                              .confirm = "Save"};

// ---- the list

class MachineListState : public State<MachineListScreen> {
 public:
  void initState() override {
    // The table is copied once per state, so a screen that is already open keeps the functions it
    // started with. A test has to install its replacements before the screen is created.
    services_ = MachineScreenServices::current();
    _load();
  }
  void dispose() override {
    // Drops this state's reference to the controller, leaving search_ null. _load uses search_
    // only before its first co_await, so a request that finishes after this point does not reach
    // through the null pointer.
    search_.reset();
    State::dispose();
  }

  // The search field and the explanatory text sit outside body(), so they stay in place while a
  // load swaps the list for the progress ring. Typing alone does not search: the refresh button,
  // the keyboard's search action and the pull gesture all call _load, which reads the controller
  // itself, and that is why onSubmitted ignores its argument.
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    return NetworkAccessGate(
        {.child = Scaffold({
             .appBar = BaltruneAppBar(
                 {.title = "Machines", .leading = baltruneAppBarBack(context, "/make")}),
             .body = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .children =
                      {Padding({.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                                .child = TextField(
                                    {.key = ValueKey("machines-search"),
                                     .controller = search_,
                                     .decoration = {.hintText = "Search VIN, serial, customer…",
                                                    .prefixIcon = Icon(Icons::search),
                                                    .suffixIcon = IconButton(
                                                        {.key = ValueKey("machines-refresh"),
                                                         .onPressed = [this] { _load(); },
                                                         .tooltip = "Refresh",
                                                         .child = Icon(Icons::refresh)})},
                                     .textInputAction = TextInputAction::search,
                                     .onSubmitted = [this](const std::string&) { _load(); }})}),
                       Padding({.padding = EdgeInsets::fromLTRB(16, 4, 16, 8),
                                .child = Text("One record per machine. Build, inspection, rework, "
                                              "warranty, and service photos stay attached for "
                                              "every future build.",
                                              {.style = theme.bodySmall().merge(
                                                   {.color = theme.secondaryText()})})}),
                       Expanded({.child = body(context)})}}),
         })});
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("machines-loading")}));
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> rows;
    // The empty message is added as a row instead of being returned on its own, so it sits in the
    // same ListView as real machines and the page can still be refreshed by pulling.
    if (machines_.empty()) {
      rows.push_back(Padding(
          {.padding = EdgeInsets::all(32),
           .child = Center(Text("No machines yet.\nAssign a chassis VIN or serial on a build to "
                                "start the life history.",
                                {.key = ValueKey("machines-empty"),
                                 .textAlign = TextAlign::center}))}));
    }
    for (const MachineRecord& m : machines_) {
      // The tap handler outlives this loop, and m refers into machines_, which the next _load
      // replaces. The handler therefore owns a copy of the id; machine "m1" opens "/machines/m1".
      const std::string id = m.id;
      rows.push_back(Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                           .child = ListTile({.key = ValueKey("machine-" + id),
                                              .title = Text(m.title(),
                                                            {.style = theme.titleMedium().merge(
                                                                 {.fontWeight = 600})}),
                                              .subtitle = Text(m.subtitle()),
                                              .trailing = Icon(Icons::chevron_right),
                                              .onTap = [ctx, id] {
                                                (void)Router::of(*ctx).push("/machines/" + id);
                                              }})}));
    }
    // The load's future is passed on so that the refresh widget has something to wait for. The
    // focus node comes from the state, which keeps it the same across rebuilds.
    return RefreshKeys(context, {.key = ValueKey("machines-pull"),
                                 .focusNode = keys_,
                                 .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                 .child = ListView({.key = ValueKey("machines-list"),
                                                    .padding = EdgeInsets::fromLTRB(12, 4, 12, 24),
                                                    .children = std::move(rows)})});
  }

  // Fetches the machines that match the trimmed search text, so a box holding only spaces searches
  // for the empty string. On failure machines_ is left alone: the rows from the last successful
  // load come back under the error message.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      auto machines = co_await services_.listMachines(trimText(search_->text()));
      // The state may have been disposed while the request was pending, and setState must not run
      // on it then. The catch block needs the same test, since a failure can arrive just as late.
      if (!mounted()) co_return;
      setState([&] {
        machines_ = std::move(machines);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      setState([&] { loading_ = false; });
      snack(context(), "Failed to load machines: " + failureText(std::current_exception()));
    }
  }

  MachineScreenServices services_;
  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "machines", .skipTraversal = true});
  std::vector<MachineRecord> machines_;
  // Starts true so that the first build shows the progress ring and not the "No machines yet"
  // message.
  bool loading_ = true;
};

// ---- one machine's history

class MachineHistoryState : public State<MachineHistoryScreen> {
 public:
  void initState() override {
    services_ = MachineScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    // Decides on every build whether the posting controls exist at all. Without a posting role the
    // menu and the floating button are left out, while the button that copies the customer link
    // remains.
    const bool poster = canPostMachineUpdates();
    std::vector<Widget> actions{IconButton({.key = ValueKey("machine-history-link"),
                                            .onPressed = [this] { _copyLink(); },
                                            .tooltip = "Copy customer status link",
                                            .child = Icon(kLink)})};
    if (poster) {
      actions.push_back(PopupMenuButton(
          {.key = ValueKey("machine-history-menu"),
           .itemBuilder =
               [](BuildContext&) {
                 // The first string of an item is what _menu receives. "link", "ship" and "other"
                 // have branches there; any other value is handed to the compose dialog as the
                 // preset stage, so these strings must match lifecycle stage values. A further
                 // stage item needs no new branch.
                 return std::vector<PopupMenuItem>{
                     {"inspection_in_process", Text("In-process inspection photo")},
                     {"inspection_final", Text("Final / after-build inspection")},
                     {"rework", Text("Rework")},
                     {"warranty", Text("Warranty")},
                     {"service", Text("Service")},
                     {"link", Text("Copy customer status link")},
                     {"ship", Text("Ship machine…")},
                     {"other", Text("Other update")}};
               },
           .onSelected = [this](const std::string& v) { _menu(v); },
           .icon = Icon(Icons::more_vert)}));
    }
    // Stays a default-constructed Widget when the member may not post, and is passed to the
    // Scaffold that way.
    Widget fab;
    if (poster)
      fab = FloatingActionButton::extended({.key = ValueKey("machine-history-add"),
                                            .onPressed = [this] { _compose(); },
                                            .icon = Icon(kHistoryAddPhoto),
                                            .label = Text("Add update")});
    return NetworkAccessGate(
        {.child = Scaffold({
             .appBar = BaltruneAppBar({.title = machine_ ? machine_->title() : "Machine history",
                                       .actions = std::move(actions),
                                       .leading = baltruneAppBarBack(context, "/machines")}),
             .body = body(context),
             .floatingActionButton = std::move(fab),
         })});
  }

 private:
  Widget body(BuildContext& context) {
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("machine-history-loading")}));
    // Reached only after loading has ended, with either no machine for the id or a first load that
    // failed. Everything below may dereference machine_ because of this return.
    if (!machine_)
      return Center(Text("Machine not found", {.key = ValueKey("machine-history-not-found")}));
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    const MachineRecord& m = *machine_;
    const auto heading = [&](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 8),
                      .child = Text(text, {.style = theme.titleMedium()})});
    };
    std::vector<Widget> rows{Text(m.subtitle(), {.key = ValueKey("machine-history-subtitle"),
                                                 .style = theme.bodyLarge()})};
    // Treats an absent value and an empty string alike, so blank database fields leave no gaps in
    // the chassis line.
    const auto filled = [](const std::optional<std::string>& v) { return v && !v->empty(); };
    // The year alone does not produce a line; a make or model has to be present. With 2024, "FORD"
    // and "F-550" the text is "2024 FORD F-550", and with an empty make it is "2024 F-550",
    // because the separator is added only once the line has content.
    if (filled(m.chassisMake) || filled(m.chassisModel)) {
      std::vector<std::string> words;
      if (m.chassisYear) words.push_back(std::to_string(*m.chassisYear));
      if (filled(m.chassisMake)) words.push_back(*m.chassisMake);
      if (filled(m.chassisModel)) words.push_back(*m.chassisModel);
      std::string line;
      for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
      rows.push_back(Text(line, {.key = ValueKey("machine-history-chassis"),
                                 .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    }
    rows.push_back(heading("Builds on this machine"));
    if (builds_.empty()) rows.push_back(Text("No linked builds yet."));
    for (const BuildOrder& b : builds_) {
      const std::int64_t id = b.id;
      // An absent or empty BOM name falls back to the number, so a build with bomId 3 and no name
      // reads "BOM #3".
      const std::string bom = b.bomName && !b.bomName->empty() ? *b.bomName
                                                               : "BOM #" + std::to_string(b.bomId);
      rows.push_back(Card({.margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
                           .child = ListTile({.key = ValueKey("machine-build-" + std::to_string(id)),
                                              .title = Text(b.orderNumber),
                                              .subtitle = Text(bom + " · " + b.statusLabel()),
                                              .trailing = Icon(Icons::chevron_right),
                                              .onTap = [ctx, id] {
                                                (void)Router::of(*ctx).push("/build-orders/" +
                                                                            std::to_string(id));
                                              }})}));
    }
    rows.push_back(heading("Life history"));
    std::vector<DropdownMenuItem<std::string>> stages;
    for (const auto& c : MachineProcessUpdate::stageChoices())
      stages.push_back({std::string(c.value), Text(std::string(c.label))});
    // Choosing "All stages" delivers no value, which clears stageFilter_. The filter works on the
    // updates already fetched and starts no request, and since _load does not touch it, the choice
    // survives a refresh.
    rows.push_back(DropdownButton<std::string>(
        {.key = ValueKey("machine-history-stage-filter"),
         .value = stageFilter_,
         .items = std::move(stages),
         .onChanged = [this](std::optional<std::string> v) { setState([&] { stageFilter_ = v; }); },
         .decoration = {.labelText = "Filter stage"},
         .isExpanded = true,
         .noValue = Text("All stages")}));
    std::vector<Widget> cards;
    for (std::size_t i = 0; i < updates_.size(); ++i) {
      const MachineProcessUpdate& u = updates_[i];
      // Stages are compared exactly, and the order in which the service returned the updates is
      // kept. With "service" chosen, updates at the stages service, inspection_final and build
      // shrink to the first one.
      if (stageFilter_ && u.lifecycleStage != *stageFilter_) continue;
      cards.push_back(MachineUpdateCard(context, u, "machine-history-update-" + u.id));
    }
    // Tests the filtered cards and not updates_, so the message appears both for a machine without
    // updates and for a filter that matches none of them.
    if (cards.empty()) {
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 0),
                              .child = Text("No photos or notes for this filter yet.",
                                            {.key = ValueKey("machine-history-no-updates")})}));
    } else {
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
                              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .spacing = 12,
                                               .children = std::move(cards)})}));
    }
    return RefreshKeys(context, {.key = ValueKey("machine-history-pull"),
                                 .focusNode = keys_,
                                 .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                                 .child = ListView({.key = ValueKey("machine-history-page"),
                                                    .padding = EdgeInsets::fromLTRB(16, 12, 16, 96),
                                                    .children = {Column(
                                                        {.crossAxisAlignment =
                                                             CrossAxisAlignment::stretch,
                                                         .children = std::move(rows)})}})});
  }

  // Runs the three requests one after another and keeps the results in locals until all have
  // arrived. A single setState then swaps them in together, so the page does not pair a new
  // machine with old updates. If any request throws, the previous machine, updates and builds stay
  // as they were.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      // Copied before the first wait so that all three requests ask about the same machine, even
      // if the widget's configuration changes in between.
      const std::string id = widget().machineId;
      auto machine = co_await services_.getMachine(id);
      auto updates = co_await services_.listForMachine(id);
      auto builds = co_await services_.listBuilds(id);
      if (!mounted()) co_return;
      setState([&] {
        machine_ = std::move(machine);
        updates_ = std::move(updates);
        builds_ = std::move(builds);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      setState([&] { loading_ = false; });
      snack(context(), "Failed to load history: " + failureText(std::current_exception()));
    }
  }

  // Both "other" and "service" open the dialog on the service stage: the first through the default
  // argument of _compose, the second by its own value.
  void _menu(const std::string& value) {
    if (value == "link") {
      _copyLink();
    } else if (value == "ship") {
      _ship();
    } else if (value == "other") {
      _compose();
    } else {
      _compose(value);
    }
  }

  // Takes the stage by value because a coroutine keeps its parameters in its frame. A reference to
  // the menu's string could dangle once the dialog suspends the function.
  Task<> _compose(std::string presetStage = "service") {
    const auto composed =
        co_await composeMachineUpdate(context(), kHistoryDialog, presetStage, services_.pickImage);
    // An empty result means that the dialog closed without an update to post, so nothing is sent
    // and no message appears.
    if (!composed || !mounted()) co_return;
    NewMachineUpdate update = composed->toNewUpdate();
    // Ties the update to this page's machine, which has to happen before the update is moved into
    // createUpdate.
    update.machineId = widget().machineId;
    const auto failure = co_await services_.createUpdate(std::move(update));
    if (!mounted()) co_return;
    // createUpdate returns the text to show when it fails and nothing when it succeeds. Only
    // success goes on to the reload that brings the new entry into the list.
    if (failure) {
      snack(context(), *failure);
      co_return;
    }
    co_await _load();
  }

  // A failed settings read or ready-to-ship check is not ours to word: it goes on to the global
  // error handler.
  Task<> _ship() {
    // Asks for the settings at the start of each shipment instead of keeping them in the state, so
    // a change to the required fields shows up the next time the dialog opens.
    const OrgWorkflowSettings settings = co_await services_.reloadWorkflowSettings();
    if (!mounted()) co_return;
    const std::vector<std::string> keys = shipDialogFields(settings);
    // One controller per key, matched by index. The dialog's builder may run more than once, so
    // the controllers are made outside it and shared: a rebuild keeps the typed text, and they are
    // still alive when the values are read after the dialog has closed.
    auto controllers = std::make_shared<std::vector<std::shared_ptr<TextEditingController>>>();
    for (std::size_t i = 0; i < keys.size(); ++i)
      controllers->push_back(TextEditingController::create());
    const auto ship = co_await showDialog<bool>(
        context(), {.builder = [keys, controllers](BuildContext& c) -> Widget {
          BuildContext* d = &c;
          std::vector<Widget> fields{
              Text("Quality inspection stops must be signed off first. Enter shipping details "
                   "required by admin.")};
          for (std::size_t i = 0; i < keys.size(); ++i)
            fields.push_back(TextField({.key = ValueKey("machine-ship-" + keys[i]),
                                        .controller = (*controllers)[i],
                                        .decoration = {.labelText = MachineService::shippingFieldLabel(
                                                           keys[i])}}));
          return AlertDialog(
              {.key = ValueKey("machine-ship-dialog"),
               .title = Text("Ship machine"),
               .content = SingleChildScrollView(
                   {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 12,
                                     .children = std::move(fields)})}),
               .actions = {TextButton({.key = ValueKey("machine-ship-cancel"),
                                       .onPressed = [d] { Navigator::pop(*d, false); },
                                       .child = Text("Cancel")}),
                           TextButton({.key = ValueKey("machine-ship-confirm"),
                                       .onPressed = [d] { Navigator::pop(*d, true); },
                                       .child = Text("Ship")})},
               .width = 460});
        }});
    // The buttons answer true or false, and a dialog dismissed in another way gives no value. Only
    // an explicit "Ship" continues.
    if (!ship.value_or(false) || !mounted()) co_return;
    std::map<std::string, std::string> details;
    // Every key gets an entry, with an empty string for a field left blank. Missing required
    // fields are not checked here; a refusal comes back as the failure text of shipMachine.
    for (std::size_t i = 0; i < keys.size(); ++i)
      details[keys[i]] = trimText((*controllers)[i]->text());
    // Prefers the machine's current build order and otherwise takes the first loaded build. With
    // no current order and builds 7 and 4 in that order, 7 is sent; with no builds either, the
    // service receives no build order and only the machine id.
    std::optional<std::int64_t> buildOrderId = machine_ ? machine_->currentBuildOrderId : std::nullopt;
    if (!buildOrderId && !builds_.empty()) buildOrderId = builds_.front().id;
    const auto failure =
        co_await services_.shipMachine(buildOrderId, widget().machineId, std::move(details));
    if (!mounted()) co_return;
    if (failure) {
      snack(context(), *failure);
      co_return;
    }
    snack(context(), "Machine shipped · customer update posted", std::chrono::seconds(4));
    co_await _load();
  }

  Task<> _copyLink() {
    // Declared outside the try block because the success message below needs it after the block
    // has ended.
    std::string address;
    try {
      address = co_await services_.statusLink(widget().machineId);
      co_await Clipboard::setText(address);
    } catch (...) {
      // Covers a failed link request as well as a failed clipboard write. Only the message depends
      // on mounted(): if the user leaves while the link is being created, it is still copied.
      if (mounted())
        snack(context(), "Could not create status link: " + failureText(std::current_exception()));
      co_return;
    }
    if (mounted()) snack(context(), "Customer status link copied:\n" + address);
  }

  MachineScreenServices services_;
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "machine-history", .skipTraversal = true});
  std::optional<MachineRecord> machine_;
  std::vector<MachineProcessUpdate> updates_;
  std::vector<BuildOrder> builds_;
  std::optional<std::string> stageFilter_;
  bool loading_ = true;
};

}  // namespace

// Answers false when no organization is loaded or the membership has no role. Role names are
// compared exactly, so a role outside the five listed here, or one spelled in another case, cannot
// post. A new role has to be added here before its members see the posting controls.
bool canPostMachineUpdates() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || !context->role) return false;
  const std::string& role = *context->role;
  return role == "owner" || role == "admin" || role == "manager" || role == "technician" ||
         role == "member";
}

// Required fields "po_number" and "carrier" give po_number, carrier, tracking_number, destination,
// notes: carrier is already there and is not added twice. With no required fields the four
// standard ones remain, so the ship dialog is never without fields.
std::vector<std::string> shipDialogFields(const OrgWorkflowSettings& settings) {
  std::vector<std::string> keys = settings.requiredShippingFields;
  for (const char* extra : {"carrier", "tracking_number", "destination", "notes"})
    if (std::find(keys.begin(), keys.end(), extra) == keys.end()) keys.push_back(extra);
  return keys;
}

// Builds the table that uses the real services. The lambdas capture nothing and look up the
// service instance when called, so building the table does not touch the services itself.
MachineScreenServices MachineScreenServices::app() {
  MachineScreenServices s;
  s.listMachines = [](std::string search) {
    return MachineService::instance().list(std::move(search));
  };
  s.getMachine = [](std::string id) { return MachineService::instance().getById(std::move(id)); };
  s.listForMachine = [](std::string id) {
    return MachineProcessUpdateService::instance().listForMachine(std::move(id));
  };
  s.listForBuildOrder = [](std::int64_t id) {
    return MachineProcessUpdateService::instance().listForBuildOrder(id);
  };
  s.listBuilds = [](std::string id) {
    return MachineService::instance().listBuildsForMachine(std::move(id));
  };
  s.getBuildOrder = [](std::int64_t id) { return BuildOrderService::instance().getBuildOrder(id); };
  s.ensureForBuildOrder = [](BuildOrder order) {
    return MachineService::instance().ensureForBuildOrder(std::move(order));
  };
  s.createUpdate = [](NewMachineUpdate update) {
    return MachineProcessUpdateService::instance().create(std::move(update));
  };
  s.reloadWorkflowSettings = [] { return OrgWorkflowSettingsService::instance().getSettings(true); };
  s.shipMachine = [](std::optional<std::int64_t> bo, std::string machineId,
                     std::map<std::string, std::string> details) {
    return MachineService::instance().shipMachine(bo, std::move(machineId), std::move(details));
  };
  // The token must exist before its address can be formed, hence the two steps. As a coroutine
  // without captures, it keeps all it needs in its own frame and does not depend on the lambda
  // object outliving the wait.
  s.statusLink = [](std::string machineId) -> base::Future<std::string> {
    auto& portal = MachinePortalService::instance();
    const std::string token = co_await portal.createOrRefreshLink(std::move(machineId));
    co_return portal.portalUrlForToken(token);
  };
  // The flag only selects the picker's title; both choices make the same call with the same JPEG
  // quality.
  s.pickImage = [](bool camera) -> base::Future<std::optional<images::EncodedImage>> {
    co_return co_await images::pickImage(
        {.title = camera ? "Take photo" : "Choose from gallery", .jpegQuality = 85});
  };
  return s;
}

// Returns the replacement table whole or the real one whole, without mixing them member by member.
// A replacement that leaves a member empty throws std::bad_function_call when a screen calls it,
// so a test that changes only a few should start from app().
MachineScreenServices MachineScreenServices::current() {
  return testServices() ? *testServices() : app();
}

// Passing no value removes the replacement, and states created afterwards use the real services
// again.
void MachineScreenServices::setForTesting(std::optional<MachineScreenServices> services) {
  testServices() = std::move(services);
}

std::shared_ptr<StateBase> MachineListScreen::createState() const {
  return std::make_shared<MachineListState>();
}

std::shared_ptr<StateBase> MachineHistoryScreen::createState() const {
  return std::make_shared<MachineHistoryState>();
}

}  // namespace app
