/*
 * Loads the pick runs into a refreshable list and starts new ones through two coroutines that end
 * alike: ask in bottom sheets, have MaterialHandlerService create the run, push its page, reload
 * the list on return. The page's state and the composer's state each begin loading in initState
 * and redraw through setState. The page hands the composer a shared vector of draft lines and a
 * close callback; the composer fills the vector and the page reads it once the sheet has closed.
 * After an await, mounted() is checked before context() or setState is used, since the page or
 * sheet may be gone by then.
 */
#include "app/inventory/material_handler_home_screen.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/sqlite/part_search.h"
#include "app/inventory/material_pick_run_screen.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/material_handler/material_handler_service.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kHub{0xe9f4}, kRoute{0xeacd};

// Makes a stored type readable: "work_area" becomes "work area".
std::string typeText(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// A part without a number is shown by its id, for example "Part 42".
std::string numberOrPart(const PartsRow& part) {
  const auto number = part.partNumber();
  return number ? *number : "Part " + std::to_string(part.id());
}

// Callers do not wait for the bar to go away, so its future is dropped on purpose. The context
// must belong to a mounted widget.
void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

Widget sheetHeading(const std::string& text) {
  TextStyle style;
  style.fontSize = 16;
  style.fontWeight = 600;
  return Padding({.padding = EdgeInsets::fromLTRB(16, 16, 16, 8),
                  .child = Text(text, {.style = style})});
}

// The walk being composed; it outlives the sheet so a dismissed sheet still hands its lines over.
using DraftLines = std::shared_ptr<std::vector<MaterialPickDraftLine>>;

// The widget carries only what the page passes in. The state appends through the shared pointer,
// so lines survive the state that added them.
class MultiAreaComposer : public StatefulWidget {
 public:
  MultiAreaComposer(DraftLines lines, std::function<void()> close)
      : lines(std::move(lines)), close(std::move(close)) {}
  DraftLines lines;
  std::function<void()> close;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the inputs for one line at a time; a finished line moves to the shared vector. The chosen
// part, the two places and the loaded lists go away with the sheet.
class MultiAreaComposerState : public State<MultiAreaComposer> {
 public:
  // The load is started and not awaited, so the first build shows the progress bar above a form
  // whose lists are still empty.
  void initState() override { _load(); }

  Widget build(BuildContext&) override {
    std::vector<Widget> children;
    children.push_back(sheetHeading("Pull nearby parts for more than one work area"));
    std::vector<Widget> form;
    if (loading_) form.push_back(LinearProgressIndicator({.key = ValueKey("walk-loading")}));
    // The text already lives in search_. The empty setState just asks for a rebuild, in which
    // matches() runs again with the new text.
    form.push_back(TextField({
        .key = ValueKey("walk-part"),
        .controller = search_,
        .decoration = {.labelText = "Part"},
        .onChanged = [this](const std::string&) { setState([] {}); },
    }));
    for (const PartsRow* part : matches()) {
      const std::int64_t id = part->id();
      form.push_back(ListTile({
          .key = ValueKey("walk-match-" + std::to_string(id)),
          .title = Text(numberOrPart(*part)),
          .subtitle = Text(part->description().value_or("")),
          .dense = true,
          .onTap =
              [this, part = *part] {
                // The handler holds its own copy of the row, because it runs after this build and
                // must not depend on a pointer into parts_. chosenPart_ is what _add() reads, not
                // the text; a part without a number leaves the field blank.
                setState([&] {
                  chosenPart_ = part;
                  search_->setText(part.partNumber().value_or(""));
                });
              },
      }));
    }
    // The form key lets _add() run the field's validation, which puts the reason for a refused
    // quantity under the field.
    form.push_back(Form({.key = quantityForm_,
                         .child = NumberFormField({
                             .key = ValueKey("walk-qty"),
                             .controller = quantity_,
                             .decoration = {.labelText = "Quantity to pick"},
                             .rules = {.kind = NumberKind::quantity, .zero = false, .required = true},
                         })}));
    form.push_back(locationChoice("walk-from", "Pick from", from_,
                                  [this](auto id) { setState([&] { from_ = id; }); }));
    form.push_back(locationChoice("walk-to", "Drop off at", to_,
                                  [this](auto id) { setState([&] { to_ = id; }); }));
    form.push_back(OutlinedButton({.key = ValueKey("walk-add"),
                                   .onPressed = [this] { _add(); },
                                   .child = Text("Add to walk")}));
    // These are the page's lines, not a copy, so a rebuild after _add() shows the line just added.
    const auto& lines = *widget().lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& line = lines[i];
      // Lines are only appended, so the index stays a stable key even when the same part is added
      // twice. A title reads "BR-1 × 2.5", with the part id in place of a missing number.
      form.push_back(ListTile({
          .key = ValueKey("walk-line-" + std::to_string(i)),
          .title = Text(line.partNumber.value_or(std::to_string(line.partId)) + " × " +
                        realToText(line.qty)),
          .subtitle = Text(line.workArea.value_or("Work area")),
          .dense = true,
      }));
    }
    // An empty function disables the button while there is no line. Starting just closes the
    // sheet; the run itself is created in _newMultiArea().
    form.push_back(FilledButton({
        .key = ValueKey("walk-start"),
        .onPressed = lines.empty() ? std::function<void()>() : widget().close,
        .child = Text("Start pick list"),
    }));
    children.push_back(Padding({
        .padding = EdgeInsets::fromLTRB(16, 0, 16, 16),
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 12,
                         .children = std::move(form)}),
    }));
    return ListView({.key = ValueKey("walk-sheet"), .children = std::move(children)});
  }

 private:
  // The first eight loaded parts that the text finds, in the loaded order.
  std::vector<const PartsRow*> matches() const {
    // The pointers go into parts_ and hold only until _load() replaces it, so build() uses them at
    // once and copies what it keeps.
    std::vector<const PartsRow*> out;
    const std::string query = trimText(search_->text());
    // Blank text lists nothing, rather than the first eight parts.
    if (query.empty()) return out;
    for (const auto& part : parts_) {
      if (out.size() == 8) break;
      // A part counts as found when its score is above 0. The score decides only whether it is
      // listed, not where.
      if (PartSearch::score(part.description(), part.mfgPartNumber(), part.partNumber(), query,
                            {.barcode = part.barcode()}) > 0)
        out.push_back(&part);
    }
    return out;
  }

  // Builds a dropdown whose values are location ids and whose labels are names. It has no entries
  // until the load is done, and choose receives the new id to store in from_ or to_.
  Widget locationChoice(const char* key, const char* label,
                        const std::optional<std::int64_t>& value,
                        std::function<void(std::optional<std::int64_t>)> choose) {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& location : locations_)
      items.push_back({.value = location.id(), .child = Text(location.name())});
    return DropdownButton<std::int64_t>({
        .key = ValueKey(key),
        .value = value,
        .items = std::move(items),
        .onChanged = std::move(choose),
        .decoration = {.labelText = label},
        .isExpanded = true,
    });
  }

  // Null when nothing is chosen or the id is not among the loaded places. The pointer goes into
  // locations_, so use it before that list changes.
  const StorageLocationsRow* locationOf(const std::optional<std::int64_t>& id) const {
    if (!id) return nullptr;
    for (const auto& location : locations_)
      if (location.id() == *id) return &location;
    return nullptr;
  }

  // Reads parts and places together, once per sheet. A failure is kept as text until mounted() has
  // been checked, because the snack bar needs a live context; the form then stays up with empty
  // lists.
  Task<> _load() {
    std::optional<std::string> failure;
    MaterialHandlerService::PartsAndLocations loaded;
    try {
      loaded = co_await MaterialHandlerService::instance().partsAndLocations();
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      base::debugConsole("MaterialHandlerHomeScreen: " + *failure);
      snack(context(), *failure);
      setState([&] { loading_ = false; });
      co_return;
    }
    setState([&] {
      loading_ = false;
      parts_ = std::move(loaded.parts);
      locations_ = std::move(loaded.locations);
      // Preselects the first warehouse in the loaded order, else the first place of whatever type.
      // With no places at all from_ stays unset. The drop-off gets no default and has to be
      // chosen.
      const auto warehouse = std::find_if(locations_.begin(), locations_.end(), [](const auto& l) {
        return l.locationType() == "warehouse";
      });
      if (warehouse != locations_.end())
        from_ = warehouse->id();
      else if (!locations_.empty())
        from_ = locations_.front().id();
    });
  }

  // Checks the part and drop-off first, then the quantity, and leaves the inputs as they are when
  // one is refused. A missing part or drop-off stops it without a message; from_ may be unset and
  // is passed on that way.
  void _add() {
    const StorageLocationsRow* to = locationOf(to_);
    if (!chosenPart_ || !to) return;
    // A quantity above 0 or its reason under the field.
    if (!quantityForm_.currentState() || !quantityForm_.currentState()->validate()) return;
    // Read with the same NumberKind the field's rules use; " 2.5 " gives 2.5.
    const double qty = readNumber(quantity_->text(), NumberKind::quantity).value_or(0);
    // The line takes the number, description and place name along with the ids, so it can be shown
    // and saved after this state and its lists are gone. The drop-off's name doubles as the work
    // area.
    widget().lines->push_back({
        .partId = chosenPart_->id(),
        .partNumber = chosenPart_->partNumber(),
        .description = chosenPart_->description(),
        .qty = qty,
        .fromLocationId = from_,
        .toLocationId = to->id(),
        .workArea = to->name(),
    });
    // The part is cleared and the quantity set back to 1, so a second tap adds nothing until a
    // part is chosen again. Both places are kept for the next part. This setState also redraws the
    // list with the new line.
    setState([&] {
      chosenPart_.reset();
      search_->setText("");
      quantity_->setText("1");
    });
  }

  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> quantity_ = TextEditingController::create("1");
  GlobalKey<FormState> quantityForm_;
  std::vector<PartsRow> parts_;
  std::vector<StorageLocationsRow> locations_;
  std::optional<PartsRow> chosenPart_;
  std::optional<std::int64_t> from_, to_;
  // True from the start, because the load begins before the first build.
  bool loading_ = true;
};

std::shared_ptr<StateBase> MultiAreaComposer::createState() const {
  return std::make_shared<MultiAreaComposerState>();
}

// Keeps the last list that loaded and starts every change from it. A new run is not added to runs_
// by hand; it shows up through the reload after its page closes.
class MaterialHandlerHomeState : public State<MaterialHandlerHomeScreen> {
 public:
  void initState() override { _load(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Material handler",
            .actions = {IconButton({.key = ValueKey("handler-print-labels"),
                                    .onPressed =
                                        [this] {
                                          (void)Router::of(this->context())
                                              .push("/material-handler/labels");
                                        },
                                    .tooltip = "Print labels",
                                    .child = Icon(Icons::print)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("handler-loading")}))
                         : body(context),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const ThemeData& theme = Theme::of(context);
    std::vector<Widget> children;
    children.push_back(
        Text("Told what to pick, confirm the count, scan the drop-off, confirm how many landed. "
             "Damaged QR? Scan the purchase barcode until a new bin tab is printed."));
    children.push_back(SizedBox({.height = 16}));
    // Either right is enough to see the two create buttons. The list below and the print action
    // are there for everyone who opens the page.
    if (AuthService::instance().canManageOrganization() ||
        RoleAccessService::instance().canEdit(AppArea::inventoryOps)) {
      children.push_back(Wrap({
          .spacing = 12,
          .runSpacing = 8,
          .children =
              {FilledButton({.key = ValueKey("handler-from-build"),
                             .onPressed = [this] { _newFromBuild(); },
                             .child = Row({.mainAxisSize = MainAxisSize::min,
                                           .spacing = 8,
                                           .children = {Icon(Icons::precision_manufacturing),
                                                        Text("All parts for a build")}})}),
               OutlinedButton({.key = ValueKey("handler-multi-area"),
                               .onPressed = [this] { _newMultiArea(); },
                               .child = Row({.mainAxisSize = MainAxisSize::min,
                                             .spacing = 8,
                                             .children = {Icon(kHub), Text("Multi-area pick")}})})},
      }));
      children.push_back(SizedBox({.height = 24}));
    }
    TextStyle heading = theme.textTheme.titleMedium;
    children.push_back(Text("Open pick lists", {.style = heading}));
    children.push_back(SizedBox({.height = 8}));
    if (runs_.empty()) {
      children.push_back(Text("No open pick lists. An admin can send a full build or a multi-area "
                              "walk.",
                              {.style = theme.textTheme.bodySmall}));
    }
    for (const auto& run : runs_) {
      // The tap handler captures the id, not the run, because a reload replaces runs_ and the
      // elements in it.
      const std::int64_t id = run.id;
      children.push_back(Card({
          .key = ValueKey("handler-run-" + std::to_string(id)),
          .child = ListTile({
              .leading = Icon(run.mode == "build" ? Icons::precision_manufacturing : kRoute),
              .title = Text(run.title),
              .subtitle =
                  Text(std::to_string(run.pendingCount()) + " open lines · " + run.status),
              .trailing = Icon(Icons::chevron_right),
              .onTap = [this, id] { _openRun(id); },
          }),
      }));
    }
    return RefreshIndicator({
        .onRefresh = [this]() -> base::Future<void> { co_await _load(); },
        .child = ListView({.key = ValueKey("handler-list"),
                           .padding = EdgeInsets::all(16),
                           .children = std::move(children)}),
    });
  }

  // Serves the first load, the pull to refresh and the return from a run. On failure the earlier
  // runs stay on screen, and loading_ is cleared either way so that the page does not stay on its
  // spinner.
  Task<> _load() {
    std::optional<std::string> failure;
    std::vector<MaterialPickRun> runs;
    try {
      runs = co_await MaterialHandlerService::instance().listRuns();
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] {
      if (!failure) runs_ = std::move(runs);
      loading_ = false;
    });
    if (failure) fail(*failure);
  }

  // Opens the run and reads the list afresh once the handler comes back.
  Task<> _openRun(std::int64_t runId) {
    co_await Router::of(context()).push(MaterialPickRunScreen::pathFor(runId));
    if (!mounted()) co_return;
    co_await _load();
  }

  // Asks for a build and then a drop-off, and has the service create the run. Dismissing either
  // sheet ends it silently. One try block covers the whole path, so an error from any step,
  // _pickLocation() included, ends up in the same snack bar.
  Task<> _newFromBuild() {
    try {
      auto orders = co_await BuildOrderService::instance().listBuildOrders();
      if (!mounted()) co_return;
      // Drops builds in any other state, such as "completed", before the empty check, so a list of
      // finished builds alone also gives the message.
      std::erase_if(orders, [](const BuildOrder& o) {
        return o.status != "planned" && o.status != "in_progress";
      });
      if (orders.empty()) {
        snack(context(), "No open builds to pick for.");
        co_return;
      }
      // The builder owns a copy of the orders, so it does not rely on this coroutine's local. A
      // tap pops the sheet with the build's id, and a dismissal leaves orderId empty.
      const auto orderId = co_await showModalBottomSheet<std::int64_t>(
          context(), {.builder = [orders](BuildContext& c) -> Widget {
            std::vector<Widget> rows = {sheetHeading("Pull every part for a build")};
            for (const auto& order : orders) {
              const std::int64_t id = order.id;
              rows.push_back(ListTile({
                  .key = ValueKey("handler-build-" + std::to_string(id)),
                  .title = Text(order.orderNumber),
                  .subtitle = Text(order.bomName.value_or(order.status)),
                  .onTap = [&c, id] { Navigator::pop(c, id); },
              }));
            }
            return ListView({.children = std::move(rows)});
          }});
      if (!mounted() || !orderId) co_return;
      const auto dropOff = co_await _pickLocation();
      if (!mounted() || !dropOff) co_return;
      const auto run = co_await MaterialHandlerService::instance().createRunFromBuild(
          *orderId, dropOff->id(), dropOff->name());
      if (!mounted()) co_return;
      // No run comes back when the build has no open quantity, for instance 2 required and 2
      // already picked.
      if (!run) {
        snack(context(), "Nothing left to pick on that build.");
        co_return;
      }
      co_await _openRun(*run);
    } catch (...) {
      if (mounted()) fail(base::describeError(std::current_exception()));
    }
  }

  // Returns the whole row because the caller needs both id and name. None means that the sheet was
  // dismissed, the page went away or the id was not found. Errors are left to the caller's catch.
  Task<std::optional<StorageLocationsRow>> _pickLocation() {
    auto locations = co_await MaterialHandlerService::instance().locations();
    if (!mounted()) co_return std::nullopt;
    const auto chosen = co_await showModalBottomSheet<std::int64_t>(
        context(), {.builder = [locations](BuildContext& c) -> Widget {
          std::vector<Widget> rows = {sheetHeading("Drop off at")};
          for (const auto& location : locations) {
            const std::int64_t id = location.id();
            rows.push_back(ListTile({
                .key = ValueKey("handler-drop-" + std::to_string(id)),
                .title = Text(location.name()),
                .subtitle = Text(typeText(location.locationType())),
                .onTap = [&c, id] { Navigator::pop(c, id); },
            }));
          }
          return ListView({.children = std::move(rows)});
        }});
    if (!chosen) co_return std::nullopt;
    // The sheet hands back an id, so the row is looked up in the list kept here; the builder got
    // its own copy.
    for (auto& location : locations)
      if (location.id() == *chosen) co_return std::move(location);
    co_return std::nullopt;
  }

  // The vector is made here and shared with the sheet. The sheet's result is ignored and the lines
  // decide: one line or more makes a run, whether the sheet was closed with its button or
  // dismissed.
  Task<> _newMultiArea() {
    auto lines = std::make_shared<std::vector<MaterialPickDraftLine>>();
    co_await showModalBottomSheet<bool>(
        context(), {.builder =
                        [lines](BuildContext& c) -> Widget {
                          return make<MultiAreaComposer>(lines, [&c] { Navigator::pop(c, true); });
                        },
                    .isScrollControlled = true,
                    .heightFactor = 0.9});
    if (!mounted() || lines->empty()) co_return;
    try {
      // The lines are moved out, so the vector must not be read after this call.
      const auto run = co_await MaterialHandlerService::instance().createRun(
          std::move(*lines), "multi_area", "Multi-area pick");
      if (!mounted() || !run) co_return;
      co_await _openRun(*run);
    } catch (...) {
      if (mounted()) fail(base::describeError(std::current_exception()));
    }
  }

  // Logs the error and shows it. It uses context(), so callers check mounted() first.
  void fail(const std::string& error) {
    base::debugConsole("MaterialHandlerHomeScreen: " + error);
    snack(context(), error);
  }

  std::vector<MaterialPickRun> runs_;
  // Cleared by the first load, whether that works or fails, and not set again.
  bool loading_ = true;
};

}  // namespace

std::shared_ptr<StateBase> MaterialHandlerHomeScreen::createState() const {
  return std::make_shared<MaterialHandlerHomeState>();
}

}  // namespace app
