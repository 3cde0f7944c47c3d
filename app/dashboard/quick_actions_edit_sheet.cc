/*
 * Shows the chosen quick actions as a list in a bottom sheet and passes each edit to
 * QuickActionService. The state works on its own copy, actions_, which load() fills when the sheet
 * opens. Moving, removing and appending share one pattern: change actions_ inside setState, then
 * call save(), which sends the complete list of ids. Reset goes the other way, letting the service
 * change its list first and then reading it back. Adding opens a second sheet, whose rows reach
 * back to this state through a weak pointer.
 */
#include "app/dashboard/quick_actions_edit_sheet.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/services/quick_actions/quick_action_service.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/snack_message.h"
#include "base/debug_log.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dismissible.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kDragHandle{0xe25d}, kRestart{0xf053};

// A failed save leaves the sheet and the service's list as they are.
base::Future<void> quietly(base::Future<void> save) {
  // save() drops the future it gets from here, so a failure has to be caught and logged at this
  // point or nobody would look at it.
  try {
    co_await save;
  } catch (...) {
    base::debugConsole("QuickActionsEditSheet save: " +
                       base::describeError(std::current_exception()));
  }
}

class QuickActionsEditSheetState : public State<QuickActionsEditSheet> {
 public:
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const double height = MediaQuery::sizeOf(context).height;
    Widget header = Row(
        {.children = {
             Expanded({.child = Text("Customise Quick Actions",
                                     {.style = theme.titleMedium().merge({.fontWeight = 700})})}),
             TextButton(
                 {.key = ValueKey("quick-actions-reset"),
                  .onPressed = [this] { confirmReset(); },
                  .child = Row({.mainAxisSize = MainAxisSize::min,
                                .spacing = 4,
                                .children = {Icon(kRestart, {.size = 18}), Text("Reset")}})}),
             IconButton({.key = ValueKey("quick-actions-close"),
                         .onPressed = [this] { Navigator::pop(this->context(), true); },
                         .tooltip = "Close",
                         .child = Icon(Icons::close)}),
         }});
    // loading_ tells a list still being fetched from one that is really empty, which is a valid
    // choice once the user has swiped every row away.
    Widget list = loading_ ? Padding({.padding = EdgeInsets::all(24),
                                      .child = Center(CircularProgressIndicator())})
                           : SingleChildScrollView({.child = rows(context)});
    return makeModalSheetSafeArea(
        {
            .child =
                Container(
                    {
                        .padding = EdgeInsets::fromLTRB(16, 8, 16, 16),
                        .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                    .borderRadius = BorderRadius{.topLeft = 20,
                                                                                 .topRight = 20}},
                        .child =
                            Column(
                                {
                                    .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 8,
                                    .children =
                                        {
                                            Center(Container({.decoration =
                                                                  BoxDecoration{.color = theme.secondaryText().withOpacity(0.4),
                                                                                .borderRadius = BorderRadius::circular(
                                                                                    2)},
                                                              .width = 40,
                                                              .height = 4})),
                                            header,
                                            Text(
                                                "Drag to reorder • Swipe left to remove",
                                                {.style =
                                                     theme.bodySmall().merge(
                                                         {.color = theme.secondaryText()})}),
                                            Divider({.height = 1}),
                                            Flexible(
                                                {.child = ConstrainedBox({.constraints =
                                                                              {.maxHeight = height},
                                                                          .child = list})}),
                                            Divider({.height = 1}),
                                            OutlinedButton(
                                                {.key = ValueKey("quick-actions-add"),
                                                 .onPressed = [this] { addAction(); },
                                                 .style = {.minimumSize = Size{kUnbounded, 44}},
                                                 .child = Row({.mainAxisSize = MainAxisSize::min,
                                                               .spacing = 6,
                                                               .children = {Icon(Icons::add, {.size = 18}), Text(
                                                                                                                "Add action")}})}),
                                        },
                                }),
                    }),
            .heightFactor = 0.75,
        });
  }

 private:
  // Builds one row for each entry of actions_. The keys come from the action's id and not from its
  // index, so a row keeps its identity when others move or disappear around it.
  Widget rows(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return ReorderableListView({
        .key = ValueKey("quick-actions-list"),
        .buildDefaultDragHandles = false,
        .itemCount = static_cast<int>(actions_.size()),
        .itemBuilder =
            [this, &theme](BuildContext&, int i) {
              const QuickActionDef& a = actions_[static_cast<std::size_t>(i)];
              // The default drag handles are off, so a reorder starts only from the listener
              // around the trailing icon. That leaves a sideways drag on the rest of the row to
              // the Dismissible.
              Widget row = ListTile({
                  .leading = Icon(a.icon, {.color = theme.primary()}),
                  .title = Text(a.label),
                  .trailing = ReorderableDragStartListener(
                      {.key = ValueKey("quick-action-handle-" + a.id),
                       .index = i,
                       .child = Padding(
                           {.padding = EdgeInsets::all(8),
                            .child = Icon(kDragHandle, {.color = theme.secondaryText()})})}),
              });
              // The red layer with the bin lies behind the row and is uncovered as the row slides
              // left, which is why the row is painted on a background colour of its own. The
              // handler captures the id by value, because the index i and the reference a no
              // longer fit once actions_ has changed.
              return Dismissible({
                  .key = ValueKey("quick-action-" + a.id),
                  .background = Container(
                      {.padding = EdgeInsets::symmetric(0, 20),
                       .color = theme.error(),
                       .child = Align({.alignment = Alignments::centerRight,
                                       .child = Icon(Icons::delete_, {.color = Colors::white})})}),
                  .direction = DismissDirection::endToStart,
                  .onDismissed = [this, id = a.id](DismissDirection) { remove(id); },
                  .child = Container({.color = theme.secondaryBackground(), .child = row}),
              });
            },
        .onReorder = [this](int from, int to) { reorder(from, to); },
    });
  }

  Task<> load() {
    auto actions = co_await QuickActionService::instance().getActions();
    // The rows and the end of loading arrive in one setState, so no empty list is drawn between
    // the spinner and the rows.
    setState([&] {
      actions_ = std::move(actions);
      loading_ = false;
    });
  }

  void reorder(int from, int to) {
    // An index outside the list, which with no rows means every index, is dropped without a save.
    if (from < 0 || from >= static_cast<int>(actions_.size())) return;
    // Both indexes count positions before the move, and to is the gap to drop into. Taking the row
    // out shifts the later rows up by one, so a downward move needs to lowered. With three rows,
    // dropping the first below the last arrives as from 0, to 3; to becomes 2 and the row lands
    // third. An upward move, from 2 to 0, needs no change. A drop just below itself, from 0 to 1,
    // becomes 0 and keeps the order.
    if (from < to) --to;
    setState([&] {
      // Copied out first, since erase() overwrites or destroys the element at this place.
      QuickActionDef moved = actions_[static_cast<std::size_t>(from)];
      actions_.erase(actions_.begin() + from);
      // The size is read after the erase, so the upper limit is the end of the shortened list: 2
      // when there were three rows, which appends.
      actions_.insert(actions_.begin() + std::clamp(to, 0, static_cast<int>(actions_.size())),
                      std::move(moved));
    });
    save();
  }

  // By id: the row that was swiped, wherever it now stands.
  void remove(const std::string& id) {
    // An id that is not in the list erases nothing, and the unchanged list is simply saved again.
    setState([&] { std::erase_if(actions_, [&](const auto& a) { return a.id == id; }); });
    save();
  }

  // Not awaited: the service holds the new list at once, and its writes keep their order.
  void save() {
    // The ids go out as the complete list in display order, not as a difference, so each save
    // stands by itself and the last one holds the final order. An empty list is sent like any
    // other.
    std::vector<std::string> ids;
    for (const auto& a : actions_) ids.push_back(a.id);
    base::unawaited(quietly(QuickActionService::instance().saveIds(std::move(ids))));
  }

  void addAction() {
    std::set<std::string> shown;
    for (const auto& a : actions_) shown.insert(a.id);
    // Candidates are what the registry has and the sheet does not show, in the registry's order.
    // They are whole copies, so the picker can draw its rows without touching this state.
    std::vector<QuickActionDef> candidates;
    for (const auto& a : QuickActionRegistry::all())
      if (!shown.count(a.id)) candidates.push_back(a);
    // With nothing left to offer, a message takes the place of an empty picker.
    if (candidates.empty()) {
      snack(context(), "All actions are already shown.");
      return;
    }
    auto self = selfAs<QuickActionsEditSheetState>();
    // The picker gets only a weak pointer, so it does not keep this state alive; self goes out of
    // scope when addAction() returns.
    std::weak_ptr<QuickActionsEditSheetState> weak = self;
    base::unawaited(showModalBottomSheet<bool>(
        context(), {.builder =
                        [weak, candidates](BuildContext& c) {
                          const auto& theme = WexloomTheme::of(c);
                          std::vector<Widget> rows = {
                              Text("Add action",
                                   {.style = theme.titleMedium().merge({.fontWeight = 700})}),
                              Divider({.height = 1})};
                          for (const auto& a : candidates)
                            rows.push_back(ListTile({
                                .key = ValueKey("quick-action-add-" + a.id),
                                .leading = Icon(a.icon, {.color = theme.primary()}),
                                .title = Text(a.label),
                                .onTap =
                                    [weak, a, &c] {
                                      // The action is added only if the sheet underneath still
                                      // exists and is mounted. The picker closes in either case.
                                      if (auto s = weak.lock(); s && s->mounted()) s->append(a);
                                      Navigator::pop(c);
                                    },
                            }));
                          return makeModalSheetSafeArea(
                              {.child = sheetPanel(theme.secondaryBackground(), std::move(rows), 4),
                               .heightFactor = 0.7});
                        },
                    .isScrollControlled = true,
                    .backgroundColor = Colors::transparent}));
  }

  // Expects an id that is not in the list yet, which addAction() sees to by leaving out what is
  // shown. A repeated id would give two rows the same key, and one swipe would remove both.
  void append(const QuickActionDef& action) {
    setState([&] { actions_.push_back(action); });
    save();
  }

  Task<> confirmReset() {
    // The dialog's button keys start with this keyPrefix; the tests tap them as
    // quick-actions-reset-cancel and quick-actions-reset-confirm.
    const bool yes = co_await confirmDialog(context(), {.title = "Reset to defaults?",
                                                        .confirmLabel = "Reset",
                                                        .filledConfirm = true,
                                                        .keyPrefix = "quick-actions-reset"});
    if (!yes) co_return;
    // The order matters: the service restores its list first, and only then is it read back, as an
    // earlier read would return the old choice. No save() follows, because the reset itself stores
    // the defaults.
    co_await QuickActionService::instance().resetToDefaults();
    auto actions = co_await QuickActionService::instance().getActions();
    setState([&] { actions_ = std::move(actions); });
  }

  // Starts true and is cleared once by load(), so a later reset swaps the rows without showing the
  // spinner again.
  bool loading_ = true;
  // The order here is the order on screen, and the indexes given to reorder() and to the row
  // builder refer to it.
  std::vector<QuickActionDef> actions_;
};

}  // namespace

base::Future<std::optional<bool>> QuickActionsEditSheet::show(BuildContext& context) {
  // The transparent background leaves the look to the container in build(), whose rounded top
  // corners would otherwise sit on a coloured rectangle.
  return showModalBottomSheet<bool>(
      context, {.builder = [](BuildContext&) { return make<QuickActionsEditSheet>(); },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

std::shared_ptr<StateBase> QuickActionsEditSheet::createState() const {
  return std::make_shared<QuickActionsEditSheetState>();
}

}  // namespace app
