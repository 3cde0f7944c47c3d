/*
 * Shows the maintenance hub: open requests, the fleet, company tools and the service log as four
 * tabs, with an action button that depends on the tab. The page's state reads requests, logs,
 * tools and trucks in one load; the first two fill its own lists and the other two are handed to
 * the dialogs. Most actions run a dialog or a service call and then load again. The fleet and
 * tools tabs keep their own state, and the hub makes them start afresh by raising a number in
 * their key. Nothing but a spinner or a failure notice is shown until a first load has succeeded.
 */
#include "app/maintenance/maintenance_hub.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "app/maintenance/company_tools.h"
#include "app/maintenance/company_tools_tab.h"
#include "app/maintenance/fleet_vehicle_editor.h"
#include "app/maintenance/fleet_vehicles_tab.h"
#include "app/maintenance/maintenance_hub_dialogs.h"
#include "app/maintenance/maintenance_rows.h"
#include "app/services/fleet/maintenance_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/asking_state.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kRepair{0xf10b}, kHistory{0xe889}, kTruck{0xe558}, kCar{0xe531}, kScanner{0xf206},
    kNote{0xe89c}, kCart{0xe8cc};

// Returns a pointer into the given row, so it is valid only while that row lives unchanged. A
// missing key, a JSON null and any value that isn't an object all give null, which lets callers
// test for a related record in one step.
const base::Json* embedded(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_object() ? &*it : nullptr;
}

// Gives an empty string when the time is missing or can't be parsed. The conversion to local time
// comes before formatting because it can change the day: 01:00 UTC falls on the previous day in a
// zone five hours behind.
std::string logDate(const base::Json& row) {
  const auto at = rowText(row, "performed_at");
  if (!at) return "";
  const auto when = base::DateTime::tryParse(*at);
  return when ? intl::formatDate("yMMMd", when->toLocal()) : "";
}

Widget linkCard(const char* key, IconData icon, const char* title, const char* subtitle,
                std::function<void()> onTap) {
  return Card({.key = ValueKey(key),
               .margin = EdgeInsets::fromLTRB(8, 4, 8, 0),
               .child = ListTile({.leading = Icon(icon),
                                  .title = Text(title),
                                  .subtitle = Text(subtitle),
                                  .trailing = Icon(Icons::chevron_right),
                                  .onTap = std::move(onTap)})});
}

Widget emptyMaintenance(const WexloomTheme& theme, IconData icon, const char* message,
                        const char* action, std::function<void()> onAction) {
  return Center(
      Column({.key = ValueKey("hub-empty"),
              .mainAxisSize = MainAxisSize::min,
              .spacing = 12,
              .children = {
                  Icon(icon, {.size = 56, .color = theme.secondaryText()}),
                  Text(message, {.style = theme.bodyLarge(), .textAlign = TextAlign::center}),
                  FilledButton({.key = ValueKey("hub-empty-action"),
                                .onPressed = std::move(onAction),
                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                              .spacing = 8,
                                              .children = {Icon(Icons::add), Text(action)}})})}}));
}

// A root tab shows the mark, a pushed hub the back button; dialogs above it change neither.
bool routeCanPop(BuildContext& context) {
  // Compares this route with the bottom of the navigator's history instead of asking whether
  // anything can be popped. With the history hub, dialog the answer is false; with home, hub,
  // dialog it is true. Without a route or navigator it is false as well.
  const ModalRoute* route = ModalRoute::of(context);
  if (!route || !route->navigator()) return false;
  const auto& history = route->navigator()->history();
  return !history.empty() && history.front().get() != route;
}

// The default fleet page, used when the widget wasn't given one. It takes just a key, like the
// replacement, so body() can call either in the same way.
Widget fleetTab(Key key) {
  return make<FleetVehiclesTab>(std::move(key));
}

// True only when the editor hands back a value; closing it without one gives false, and so does a
// hub that is already gone. The caller reloads the fleet tab on true.
base::Future<bool> addVehicle(BuildContext& context) {
  // The editor runs as a task of the hub that asks, so it stops with it.
  auto hub = askingState(context).lock();
  if (!hub) co_return false;
  auto editing = showFleetVehicleEditor(*hub);
  // The strong reference is needed only to start the editor. Dropping it before the wait keeps
  // this suspended coroutine from holding the hub's state alive after the page has closed.
  hub.reset();
  co_return (co_await editing).has_value();
}

// Two fields decide what the page shows. While loading_ is true, error_ chooses between the
// failure notice and the spinner; once a load has succeeded the tabs are shown for good, and later
// failures go to a snack bar.
class MaintenanceHubState : public State<MaintenanceHubWidget> {
 public:
  void initState() override {
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 4, .vsync = this});
    // The cards in body() and the button in fab() depend on the tab index but don't listen to the
    // controller, so a change of tab has to rebuild the page. Notifications sent while the index
    // is still changing are skipped, leaving one rebuild when the move is done.
    listener_ = tabs_->addListener([this] {
      if (!tabs_->indexIsChanging() && mounted()) setState();
    });
    // Not waited for: the page is built with the spinner while the load runs on as a task.
    load();
  }

  void dispose() override {
    // The listener captures this state, while the controller is shared with the tab bar and the
    // tab view. It has to be removed before the state goes away, or a late notification would
    // reach a dead object.
    tabs_->removeListener(listener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = "Maintenance",
                          .actions = {IconButton({.key = ValueKey("hub-prefs"),
                                                  .onPressed = [this] { openPreferences(); },
                                                  .tooltip = "Tool preferences",
                                                  .child = Icon(Icons::handyman)}),
                                      IconButton({.key = ValueKey("hub-new-request"),
                                                  .onPressed = [this] { newRequest(); },
                                                  .tooltip = "New request",
                                                  .child = Icon(Icons::add)})},
                          .leading = baltruneAppBarLeading(*ctx, routeCanPop(*ctx))}),
                     .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = {TabBar({.key = ValueKey("hub-tabs"),
                                                          .controller = tabs_,
                                                          .tabs = {{.text = "Requests"},
                                                                   {.text = "Fleet"},
                                                                   {.text = "Tools"},
                                                                   {.text = "Service log"}},
                                                          .isScrollable = true,
                                                          .labelColor = theme.primaryText()}),
                                                  Expanded({.child = body(context, theme)})}}),
                     .floatingActionButton = fab(),
                     .backgroundColor = theme.primaryBackground()});
  }

 private:
  Widget body(BuildContext& context, const WexloomTheme& theme) {
    // The tab view isn't built in this branch, so the fleet and tools tabs don't start their own
    // loading before the hub's first load has succeeded.
    if (loading_) {
      if (error_)
        return BaltruneLoadFailure(
            "Could not load maintenance", *error_, [this] { retry(); }, "hub-retry");
      return Center(CircularProgressIndicator({.key = ValueKey("hub-loading")}));
    }
    std::vector<Widget> children;
    // Index 2 is the Tools tab, which gets the full height; the other three show both link cards
    // above their content.
    if (tabs_->index() != 2) {
      children.push_back(linkCard("hub-prefs-card", Icons::handyman, "Tool Preferences",
                                  "Org-wide tool brand preferences for the field",
                                  [this] { openPreferences(); }));
      children.push_back(
          linkCard("hub-buy-card", kCart, "Request to buy",
                   "Special tool, vehicle, manufacturing equipment, or R&D — with reason",
                   [this] { buy(); }));
    }
    // A kept-alive tab holds its state across tab changes, so a rebuild alone wouldn't reload it.
    // Raising the counter turns "hub-fleet-0" into "hub-fleet-1", and a widget with a new key gets
    // a new state, which loads from the start.
    const std::string fleetKey = "hub-fleet-" + std::to_string(fleetGeneration_);
    const std::string toolsKey = "hub-tools-" + std::to_string(toolsGeneration_);
    // A fleet page passed in with the widget takes precedence over the default. Either one
    // receives the generation key and must put it on the widget it returns, or the reload has no
    // effect.
    auto fleet = widget().fleet.tab ? widget().fleet.tab : fleetTab;
    children.push_back(Expanded(
        {.child = TabBarView({.controller = tabs_,
                              .children = {requestsPage(context, theme),
                                           KeepAlive({.child = fleet(ValueKey(fleetKey))}),
                                           KeepAlive({.child = make<CompanyToolsTab>(
                                                          [this] { load(); }, ValueKey(toolsKey))}),
                                           logsPage(context, theme)}})}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = children});
  }

  EdgeInsets listPadding(BuildContext& context) const {
    return EdgeInsets::fromLTRB(8, 8, 8, scrollBottomInset(context, 24));
  }

  Widget requestsPage(BuildContext& context, const WexloomTheme& theme) {
    if (requests_.empty())
      return emptyMaintenance(theme, kRepair, "No open maintenance requests.", "New request",
                              [this] { newRequest(); });
    // Rows are built on demand with a fixed height, so the list can work out positions without
    // laying out every row. A card that needs more than 76 has to change the extent too.
    return ListViewBuilder({.key = ValueKey("hub-requests"),
                            .padding = listPadding(context),
                            .itemCount = static_cast<int>(requests_.size()),
                            .itemBuilder =
                                [this](BuildContext&, int i) {
                                  return requestCard(requests_[static_cast<std::size_t>(i)]);
                                },
                            .itemExtent = 76});
  }

  Widget requestCard(const base::Json& row) {
    // The null fallback makes a missing id take the same path as one that isn't a number: both end
    // up as 0, and the card's key becomes "request-0".
    const auto id = row.value("id", base::Json());
    const std::int64_t requestId = id.is_number() ? id.get<std::int64_t>() : 0;
    const std::string key = "request-" + std::to_string(requestId);
    const std::string status = rowText(row, "status").value_or("");
    const std::string subtitle =
        maintenanceAssetLabel(row) + " · " + rowText(row, "priority").value_or("") + " · " + status;
    Widget menu;
    // Completed and cancelled requests get no menu, so their status can't be changed from here;
    // the empty widget then leaves the trailing place free. A missing status reads as an empty
    // string and does get the menu.
    if (status != "completed" && status != "cancelled") {
      menu = PopupMenuButton(
          {.key = ValueKey(key + "-menu"),
           .itemBuilder =
               [](BuildContext&) {
                 // The first item of each pair is the status passed to setStatus() and written to
                 // the database, so it must stay a value the service accepts. Only the second is
                 // the visible label.
                 return std::vector<PopupMenuItem>{{"in_progress", Text("In progress")},
                                                   {"completed", Text("Complete & log")},
                                                   {"cancelled", Text("Cancel")}};
               },
           .onSelected = [this, requestId](const std::string& s) { setStatus(requestId, s); },
           .icon = Icon(Icons::more_vert)});
    }
    return Card({.key = ValueKey(key),
                 .child = ListTile({.title = Text(rowText(row, "title").value_or("")),
                                    .subtitle = Text(subtitle),
                                    .trailing = menu})});
  }

  Widget logsPage(BuildContext& context, const WexloomTheme& theme) {
    if (logs_.empty())
      return emptyMaintenance(theme, kHistory, "No maintenance logged yet.", "Log service",
                              [this] { logService(std::nullopt); });
    return ListViewBuilder(
        {.key = ValueKey("hub-logs"),
         .padding = listPadding(context),
         .itemCount = static_cast<int>(logs_.size()),
         .itemBuilder = [this](BuildContext&,
                               int i) { return logRow(logs_[static_cast<std::size_t>(i)]); },
         .itemExtent = 64});
  }

  Widget logRow(const base::Json& row) {
    std::string asset;
    // The name comes from the related tool, or else from the related storage location. Only when
    // neither record is embedded does the plain asset type stand in; a record without a name
    // leaves the text empty.
    if (const auto* tool = embedded(row, "tool_assets")) {
      asset = rowText(*tool, "name").value_or("");
    } else if (const auto* truck = embedded(row, "storage_locations")) {
      asset = rowText(*truck, "name").value_or("");
    } else {
      asset = rowText(row, "asset_type").value_or("");
    }
    const auto id = row.value("id", base::Json());
    const std::string cost = maintenanceCostLabel(row.value("cost", base::Json()));
    return ListTile(
        {.key = ValueKey("log-" + (id.is_number() ? std::to_string(id.get<std::int64_t>()) : "")),
         .leading = Icon(rowText(row, "asset_type") == "truck" ? kTruck : Icons::build),
         .title = Text(rowText(row, "description").value_or("")),
         .subtitle =
             Text(asset + " · " + rowText(row, "log_type").value_or("") + " · " + logDate(row)),
         .trailing = cost.empty() ? Widget() : Text(cost)});
  }

  // Reads the index at build time and relies on the tab listener to be built again. Tabs 0 and 3
  // share the "Log service" button, and all variants use one key because only one of them exists
  // at a time.
  Widget fab() {
    const int tab = tabs_->index();
    if (tab == 1) {
      return FloatingActionButton::extended({.key = ValueKey("hub-fab"),
                                             .onPressed = [this] { addVehicleThenRefresh(); },
                                             .icon = Icon(kCar),
                                             .label = Text("Add vehicle")});
    }
    if (tab == 2) {
      return FloatingActionButton::extended({.key = ValueKey("hub-fab"),
                                             .onPressed = [this] { addTool(); },
                                             .icon = Icon(kScanner),
                                             .label = Text("Add tool")});
    }
    return FloatingActionButton::extended({.key = ValueKey("hub-fab"),
                                           .onPressed = [this] { logService(std::nullopt); },
                                           .icon = Icon(kNote),
                                           .label = Text("Log service")});
  }

  void snack(const std::string& text) { showMaintenanceSnack(context(), text); }

  MaintenanceHubLists lists() const { return {tools_, trucks_}; }
  // The dialogs may finish after the hub has closed.
  MaintenanceReload reloader() {
    // Holds the state weakly, so a dialog that keeps this callback doesn't keep the closed hub
    // alive. If the hub is no longer shown, the callback returns a finished future and the waiting
    // dialog simply goes on. The cast is sound because the pointer was made from this very class.
    std::weak_ptr<StateBase> weak = weak_from_this();
    return [weak]() -> base::Future<void> {
      if (auto state = shownState(weak))
        return static_cast<MaintenanceHubState&>(*state).load().future();
      return base::readyFuture();
    };
  }

  Task<> retry() {
    // loading_ is still true after a failed first load, so clearing the error is enough to bring
    // the spinner back while the new attempt runs.
    setState([&] { error_.reset(); });
    co_await load();
  }

  // A failed first load says why with Retry; a failed reload keeps the lists and says so.
  Task<> load() {
    auto& service = MaintenanceService::instance();
    try {
      // The four reads run one after another into locals, and the fields are replaced together
      // only when all have succeeded. If the third one fails, the page keeps its previous requests
      // and logs instead of mixing new lists with old ones.
      auto requests = co_await service.listRequests();
      auto logs = co_await service.listLogs();
      auto tools = co_await service.listTools();
      auto trucks = co_await service.listTrucks();
      setState([&] {
        requests_ = std::move(requests);
        logs_ = std::move(logs);
        tools_ = std::move(tools);
        trucks_ = std::move(trucks);
        // Nothing sets this back to true, so later loads leave the lists on screen while they run.
        loading_ = false;
        error_.reset();
      });
    } catch (...) {
      const std::string text = base::describeError(std::current_exception());
      base::debugConsole("MaintenanceHubWidget load: " + text);
      // Still true means that no load has succeeded yet, so there are no lists to keep and the
      // failure takes the whole page.
      if (loading_) {
        setState([&] { error_ = text; });
      } else {
        snack("Could not load maintenance: " + text);
      }
    }
  }

  Task<> openPreferences() {
    // Does nothing when there is no router above the page. The lists aren't read again on return,
    // as the hub shows nothing taken from the preferences.
    if (Router* router = Router::maybeOf(context()))
      (void)co_await router->push("/tool-preferences");
  }

  Task<> newRequest() { co_await newMaintenanceRequest(context(), lists(), reloader()); }

  // An empty id logs service that belongs to no request, as the action button does. With an id,
  // the log is tied to the request that "Complete & log" was chosen on.
  Task<> logService(std::optional<std::int64_t> requestId) {
    (void)co_await logMaintenanceService(context(), lists(), requestId, reloader());
  }

  Task<> buy() { co_await newBuyRequest(context()); }

  // "Complete & log" completes through the saved log, so a cancelled log leaves it open.
  Task<> setStatus(std::int64_t id, std::string status) {
    if (status == "completed") {
      co_await logService(id);
      co_return;
    }
    try {
      co_await MaintenanceService::instance().updateRequestStatus(id, status);
    } catch (...) {
      snack("Could not update the request: " + base::describeError(std::current_exception()));
      // Returns without loading, so after a failed update the card keeps the status it had.
      co_return;
    }
    co_await load();
  }

  Task<> addVehicleThenRefresh() {
    // The widget may bring its own way of adding a vehicle, and it is preferred over the editor
    // here. Its result has the same meaning: false leaves the fleet tab as it is.
    const auto add = widget().fleet.addVehicle ? widget().fleet.addVehicle : addVehicle;
    if (!co_await add(context())) co_return;
    setState([&] { ++fleetGeneration_; });
  }

  Task<> addTool() {
    if (!co_await addCompanyTool(context())) co_return;
    // Both steps are needed: the new key makes the tools tab read its list again, and the load
    // refreshes the hub's own copy of the tools, which the request and log dialogs are given.
    setState([&] { ++toolsGeneration_; });
    co_await load();
  }

  std::shared_ptr<TabController> tabs_;
  base::Listenable::ListenerId listener_ = 0;
  bool loading_ = true;
  std::optional<std::string> error_;
  // Requests and logs are drawn as lists by their tabs; tools and trucks are only passed on to the
  // dialogs through lists().
  std::vector<base::Json> requests_, logs_, tools_, trucks_;
  // Raised after a successful add and used only in the tabs' keys. The numbers themselves mean
  // nothing beyond being different from the last one.
  int fleetGeneration_ = 0, toolsGeneration_ = 0;
};

}  // namespace

// An embedded tool wins over an embedded storage location, and a record without a name gives
// "Tool" or "Truck" even if the request has a title. The title counts only when neither record is
// there; a blank one falls through to the asset type and at last to "Asset".
std::string maintenanceAssetLabel(const base::Json& request) {
  if (const auto* tool = embedded(request, "tool_assets")) {
    const auto name = rowText(*tool, "name");
    return name ? *name : "Tool";
  }
  const auto* truck = embedded(request, "storage_locations");
  if (!truck) {
    if (const auto title = trimmedText(rowText(request, "title").value_or("")); !title.empty())
      return title;
    return rowText(request, "asset_type").value_or("Asset");
  }
  const auto name = rowText(*truck, "name");
  return name ? *name : "Truck";
}

// 12.5 gives "$12.50" and 0 gives "$0.00", while null or a number stored as text gives an empty
// string. logRow() takes the empty string as a sign to show no cost at all, so a cost of zero
// stays visible.
std::string maintenanceCostLabel(const base::Json& cost) {
  if (!cost.is_number()) return "";
  char text[48];
  // The buffer size bounds the write: a longer result would be cut to 47 characters plus the
  // terminator.
  std::snprintf(text, sizeof text, "$%.2f", cost.get<double>());
  return text;
}

MaintenanceHubWidget::MaintenanceHubWidget(MaintenanceHubFleet fleet, ui::Key key)
    : StatefulWidget(std::move(key)), fleet(std::move(fleet)) {}

std::shared_ptr<ui::StateBase> MaintenanceHubWidget::createState() const {
  return std::make_shared<MaintenanceHubState>();
}

}  // namespace app
