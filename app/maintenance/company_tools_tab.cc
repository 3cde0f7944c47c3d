/*
 * Shows the company's tools as a searchable list and runs the actions in each tool's menu. The
 * state loads the tools and their search index together; until the first load succeeds it shows a
 * spinner or the failure, and with no tools an empty state offering three ways to add one. A menu
 * choice runs a coroutine that asks for what it needs, calls a service and reports the outcome in
 * a snack bar. Adding, checking out, checking in and moving reload the list on success, while a
 * new tool or a maintenance request is also reported through onChanged.
 */
#include "app/maintenance/company_tools_tab.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "app/maintenance/company_tools.h"
#include "app/maintenance/maintenance_rows.h"
#include "app/services/fleet/maintenance_service.h"
#include "app/services/fleet/tool_tracking_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

const IconData kToolsOutlined{0xf10b}, kBadgeOutlined{0xea67}, kQrScanner{0xf206}, kCamera{0xe412};

// Each button hands onAdd one of the mode words captureCompanyTool expects, so the words must stay
// the same in both. The closures hold their own copy of onAdd and can run long after this function
// has returned.
Widget emptyTools(const WexloomTheme& theme, std::function<void(std::string)> onAdd) {
  TextStyle muted = theme.bodyMedium();
  muted.color = theme.secondaryText();
  return Center(SingleChildScrollView(
      {.key = ValueKey("tools-empty"),
       .padding = EdgeInsets::all(24),
       .child =
           Column({.mainAxisSize = MainAxisSize::min,
                   .spacing = 12,
                   .children = {
                       Icon(kToolsOutlined, {.size = 64, .color = theme.secondaryText()}),
                       Text("No company tools yet.", {.style = theme.titleMedium()}),
                       Text("Scan a barcode or photograph a label to add a tool you own.",
                            {.style = muted, .textAlign = TextAlign::center}),
                       FilledButton(
                           {.key = ValueKey("tools-add-barcode"),
                            .onPressed = [onAdd] { onAdd("barcode"); },
                            .child = Row({.mainAxisSize = MainAxisSize::min,
                                          .spacing = 8,
                                          .children = {Icon(kQrScanner), Text("Scan barcode")}})}),
                       OutlinedButton(
                           {.key = ValueKey("tools-add-photo"),
                            .onPressed = [onAdd] { onAdd("photo"); },
                            .child = Row({.mainAxisSize = MainAxisSize::min,
                                          .spacing = 8,
                                          .children = {Icon(kCamera), Text("Photograph label")}})}),
                       TextButton({.key = ValueKey("tools-add-manual"),
                                   .onPressed = [onAdd] { onAdd("manual"); },
                                   .child = Text("Type it in")})}})}));
}

// Holds the loaded rows and picks the view from loading_, error_ and tools_. The search gives back
// positions in tools_, so the two must always be replaced together.
class CompanyToolsTabState : public State<CompanyToolsTab> {
 public:
  // The load is started and not awaited, so the first build finds loading_ still true and shows
  // the spinner.
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      // loading_ stays true after a failed first load, so the error has to be looked for inside
      // this branch.
      if (error_) return failed();
      return Center(CircularProgressIndicator({.key = ValueKey("tools-loading")}));
    }
    // Tests the loaded list and not the search result: a search without hits keeps the field on
    // screen so the query can be changed.
    if (tools_.empty()) return emptyTools(theme, [this](std::string mode) { add(mode); });
    TextStyle caption = theme.bodySmall();
    caption.color = theme.secondaryText();
    // Runs on each build. A keystroke only calls setState, and the new text is read from the
    // controller here.
    const auto shown = search_.matches(query_->text());
    Widget list =
        shown.empty()
            ? Center(Text("No tools match that search.", {.key = ValueKey("tools-no-match")}))
            : ListViewBuilder(
                  {.key = ValueKey("tools-list"),
                   .padding = EdgeInsets::fromLTRB(8, 0, 8, scrollBottomInset(context, 88)),
                   .itemCount = static_cast<int>(shown.size()),
                   .itemBuilder =
                       [this, shown](BuildContext&, int i) {
                         // i counts the shown tiles, not the tools: with shown = {2, 5}, tile 1
                         // draws tools_[5]. The builder keeps its own copy of shown because it
                         // runs after build has returned.
                         return tile(tools_[shown[static_cast<std::size_t>(i)]]);
                       },
                   .itemExtent = 88});
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .children = {Padding({.padding = EdgeInsets::fromLTRB(12, 12, 12, 4),
                               .child = TextField(
                                   {.key = ValueKey("tools-search"),
                                    .controller = query_,
                                    .decoration = {.labelText = "Search company tools",
                                                   .prefixIcon = Icon(Icons::search)},
                                    .onChanged = [this](const std::string&) { setState(); }})}),
                      Padding({.padding = EdgeInsets::fromLTRB(16, 0, 16, 8),
                               .child = Text("Tools the company owns, and where they are.",
                                             {.style = caption})}),
                      Expanded({.child = std::move(list)})}});
  }

 private:
  // Reads error_ without a check, so it may only be called while an error is set, as build does.
  Widget failed() {
    return BaltruneLoadFailure(
        "Could not load tools", *error_, [this] { retry(); }, "tools-retry");
  }

  Widget tile(const base::Json& row) {
    const auto holder = rowText(row, "checked_out_name");
    const bool out = ToolCustody::isCheckedOut(holder);
    // A name of blanks only is trimmed to nothing and shown as "Tool".
    std::string title = trimmedText(rowText(row, "name").value_or(""));
    if (title.empty()) title = "Tool";
    const std::string id = std::to_string(rowId(row, "id").value_or(0));
    // Each callback captures a copy of the row, so an action goes on with the tool it was started
    // for even if a reload replaces tools_ meanwhile. The id makes the key: tool 42 gets
    // "tool-42", and its menu "tool-42-menu".
    CompanyToolTileProps p{.key = "tool-" + id,
                           .title = title,
                           .detail = toolDetail(row),
                           .place = ToolCustody::placeLabel(holder, toolLocationName(row)),
                           .checkedOut = out,
                           .onMaintain = [this, row] { maintain(row); }};
    // A callback left unset leaves its entry out of the menu, so custody alone decides between
    // check-in on one side and check-out or move on the other.
    if (out) {
      p.onCheckIn = [this, row] { checkIn(row); };
    } else {
      p.onCheckout = [this, row] { checkout(row); };
      p.onMove = [this, row] { move(row); };
    }
    return CompanyToolTile(std::move(p));
  }

  void snack(const std::string& text) { showMaintenanceSnack(context(), text); }

  Task<> retry() {
    // loading_ is still true here, so clearing the error brings the spinner back while the second
    // attempt runs.
    setState([&] { error_.reset(); });
    co_await load();
  }

  // A failed first load says why, with Retry; a failed reload keeps the list and says so.
  Task<> load() {
    try {
      auto tools = co_await ToolTrackingService::instance().listTools();
      setState([&] {
        // The index must be built before the next line moves the rows away.
        search_ = CompanyToolSearch(tools);
        tools_ = std::move(tools);
        loading_ = false;
        error_.reset();
      });
    } catch (...) {
      // The exception can only be fetched while it is being handled, so its text is made first and
      // then used for both the log and the screen.
      const std::string text = base::describeError(std::current_exception());
      base::debugConsole("CompanyToolsTab load: " + text);
      // loading_ tells the two cases apart: it turns false on the first success and is never set
      // back.
      if (loading_) {
        setState([&] { error_ = text; });
      } else {
        snack("Could not load tools: " + text);
      }
    }
  }

  Task<> add(std::string mode) {
    // False covers a cancelled, refused or already registered tool, and then there is nothing to
    // reload or report.
    if (!co_await captureCompanyTool(context(), mode)) co_return;
    co_await load();
    if (widget().onChanged) widget().onChanged();
  }

  // Gives the name as stored, untrimmed, and an empty string when there is none.
  static std::string nameOf(const base::Json& row) { return rowText(row, "name").value_or(""); }

  // The row is taken by value so that it lives in the coroutine; a reference into tools_ could
  // dangle after a reload during the dialog.
  Task<> checkout(base::Json row) {
    const auto choice = co_await pickToolHolder(context());
    if (!choice) co_return;
    // The answer is the text of a refusal, and none means the check-out went through.
    const auto refused = co_await ToolTrackingService::instance().checkoutTool(
        choice->name, choice->userId, rowId(row, "id").value_or(0));
    if (refused) {
      snack(*refused);
      co_return;
    }
    snack("Checked out " + nameOf(row) + " to " + choice->name + ".");
    co_await load();
  }

  // Check in and set location share the place dialog; a move's backend failure is said too.
  Task<> place(base::Json row, bool checkIn) {
    std::optional<std::int64_t> where;
    // This step has its own try because a typed place is created inside the picker. A failure here
    // concerns the place, and the tool has not been touched yet.
    try {
      where = co_await pickToolPlace(context(), checkIn ? "Check in to" : "Move tool to");
    } catch (...) {
      snack("Could not save that place: " + base::describeError(std::current_exception()));
      co_return;
    }
    // None means the dialog was cancelled, so it ends without a message.
    if (!where) co_return;
    auto& tools = ToolTrackingService::instance();
    const std::int64_t id = rowId(row, "id").value_or(0);
    std::optional<std::string> refused;
    try {
      // Both calls take the place first and the tool second. The two are plain integers, so the
      // compiler would not notice them swapped.
      refused =
          checkIn ? co_await tools.checkInTool(*where, id) : co_await tools.moveTool(*where, id);
    } catch (...) {
      snack("Could not move: " + base::describeError(std::current_exception()));
      co_return;
    }
    // A refusal arrives as text and not as an exception; returning here keeps the success message
    // and the reload from following it.
    if (refused) {
      snack(*refused);
      co_return;
    }
    snack((checkIn ? "Checked in " : "Moved ") + nameOf(row) + ".");
    co_await load();
  }
  Task<> checkIn(base::Json row) { co_await place(std::move(row), true); }
  Task<> move(base::Json row) { co_await place(std::move(row), false); }

  Task<> maintain(base::Json row) {
    const std::string name = trimmedText(nameOf(row));
    // "Grinder" gives "Service Grinder", and a missing or blank name gives "Service tool". The
    // same title is used again in the success message.
    const std::string title = name.empty() ? "Service tool" : "Service " + name;
    std::optional<std::int64_t> request;
    try {
      // The tool's current place goes along with the request and may be none, as for a tool that
      // is checked out.
      request = co_await MaintenanceService::instance().createRequest(
          "tool", "Added from company tool inventory.", rowId(row, "current_location_id"), title,
          rowId(row, "id"));
    } catch (...) {
      snack("Could not add this tool to the maintenance list: " +
            base::describeError(std::current_exception()));
      co_return;
    }
    // A request can also fail without an exception, by coming back without an id, so both ways
    // need a message.
    if (!request) {
      snack("Could not add this tool to the maintenance list.");
      co_return;
    }
    snack("Added " + title + " to the maintenance list.");
    // The list is not reloaded, because a tile shows nothing about requests; only the owner of the
    // tab is told.
    if (widget().onChanged) widget().onChanged();
  }

  // Kept in the state and not made in build, so the typed query survives rebuilds and is applied
  // again to a reloaded list.
  std::shared_ptr<TextEditingController> query_ = TextEditingController::create();
  std::vector<base::Json> tools_;
  CompanyToolSearch search_;
  bool loading_ = true;
  // Set only when the first load fails; a failed reload is told in a snack bar and leaves this
  // empty.
  std::optional<std::string> error_;
};

}  // namespace

// Builds the card from its props alone, and the callbacks that are set decide which actions the
// menu offers.
Widget CompanyToolTile(CompanyToolTileProps p) {
  const std::string key = p.key;
  // The first text of a pair is the value onSelected gets back, the second the label shown. The
  // values must match the comparisons in that handler.
  std::vector<std::pair<std::string, std::string>> entries;
  if (p.onCheckout) entries.push_back({"checkout", "Check out"});
  if (p.onCheckIn) entries.push_back({"checkin", "Check in"});
  if (p.onMove) entries.push_back({"move", "Set location"});
  entries.push_back({"maintain", "Add to maintenance"});
  // With a detail the subtitle is two lines, such as "C-1" above "Location not set"; without one
  // it is the place alone.
  const bool threeLines = !p.detail.empty();
  // The handler runs after this function has returned, so it shares ownership of a copy of the
  // props and keeps the callbacks alive.
  auto actions = std::make_shared<CompanyToolTileProps>(p);
  return Card({.key = ValueKey(key),
               .child = ListTile(
                   {.leading = Icon(p.checkedOut ? kBadgeOutlined : kToolsOutlined),
                    .title = Text(p.title),
                    .subtitle = Text(threeLines ? p.detail + "\n" + p.place : p.place),
                    .trailing = PopupMenuButton({.key = ValueKey(key + "-menu"),
                                                 .itemBuilder =
                                                     [entries](BuildContext&) {
                                                       std::vector<PopupMenuItem> items;
                                                       for (const auto& [value, label] : entries)
                                                         items.push_back({value, Text(label)});
                                                       return items;
                                                     },
                                                 .onSelected =
                                                     [actions](const std::string& choice) {
                                                       const auto& a = *actions;
                                                       // The callback is tested again next to the value,
                                                       // since calling an empty std::function would throw.
                                                       if (choice == "checkout" && a.onCheckout)
                                                         a.onCheckout();
                                                       if (choice == "checkin" && a.onCheckIn)
                                                         a.onCheckIn();
                                                       if (choice == "move" && a.onMove) a.onMove();
                                                       if (choice == "maintain" && a.onMaintain)
                                                         a.onMaintain();
                                                     },
                                                 .tooltip = "Tool actions",
                                                 .icon = Icon(Icons::more_vert)}),
                    .isThreeLine = threeLines})});
}

// Inside the parentheses onChanged is the parameter, outside it the member. The callback may be
// empty, so the state tests it before each call.
CompanyToolsTab::CompanyToolsTab(std::function<void()> onChanged, ui::Key key)
    : StatefulWidget(std::move(key)), onChanged(std::move(onChanged)) {}

std::shared_ptr<ui::StateBase> CompanyToolsTab::createState() const {
  return std::make_shared<CompanyToolsTabState>();
}

}  // namespace app
