/*
 * Builds the quick-pick strip and the work plan of the job sheet, and handles what the user does
 * in them. The widgets are built from the state's fields, and most changes go back through
 * setState so that the next build passes the new values down. Applying a quick pick fills the
 * title, task steps and resources together; closing the trade settings reads the picks and the
 * trade again. The coroutines gather their data first and change the fields after the waits, in
 * one setState.
 */
#include "app/jobs/create_job_sheet_state.h"

#include "app/services/resources/job_resource_service.h"
#include "app/services/scheduling/next_opening_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_resource_picker.h"
#include "app/widgets/job_tasks_editor.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

using namespace ui;
using namespace job_sheet_detail;

Widget CreateJobSheetState::quickPickStrip(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> chips;
  for (const auto& name : quickPicks_) {
    // Compares an optional with a string: with no active pick the result is false for every chip,
    // so none is highlighted.
    const bool active = activeQuickPick_ == name;
    // The tap handler captures `name` by copy, because the loop's reference into quickPicks_ would
    // not be valid for a tap after the list has been replaced.
    chips.push_back(GestureDetector({
        .onTap = [this, name] { _applyQuickPick(name); },
        .child = Container({
            .key = ValueKey("quick-pick-" + name),
            .padding = EdgeInsets::symmetric(12, 6),
            .decoration =
                BoxDecoration{.color = kBrandGreen.withOpacity(active ? 0.18 : 0.09),
                              .border = Border::all(
                                  active ? BorderSide{.color = kBrandGreen, .width = 1.5}
                                         : BorderSide{.color = kBrandGreen.withOpacity(0.25)}),
                              .borderRadius = BorderRadius::circular(16)},
            .child =
                Text(name, {.style = TextStyle{.color = active ? kBrandGreen : theme.primaryText(),
                                               .fontSize = 12,
                                               .fontWeight = active ? 700 : 500}}),
        }),
    }));
  }
  // Only the chips sit in the horizontal scroll view, so a long list scrolls sideways while the
  // heading and the Edit button stay in place.
  return Column({
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children =
          {Row({.children =
                    {Expanded({.child = label(context, "Quick pick")}),
                     TextButton(
                         {.key = ValueKey("edit-quick-picks"),
                          .onPressed = [this] { _openEditPicks(); },
                          .child = Row(
                              {.mainAxisSize = MainAxisSize::min,
                               .spacing = 4,
                               .children =
                                   {Icon(Icons::edit, {.size = 16, .color = kBrandGreen}),
                                    Text("Edit", {.style = TextStyle{.color = kBrandGreen}})}})})}}),
           SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                  .child = Row({.spacing = 8, .children = std::move(chips)})})},
  });
}

// Lays out the task editor, the resource picker and the planned materials. The task editor's key
// joins the active pick and the number of drafts, so "Boiler repair" with 3 steps gives
// "tasks-Boiler repair-3" and no pick with no steps gives "tasks-none-0". Applying a pick of
// another name therefore changes the key, and the editor is handed the drafts now in taskDrafts_.
Widget CreateJobSheetState::workPlan(BuildContext&) {
  // The help text names the active pick once there is one, and otherwise points to the strip as a
  // way to fill the list.
  const std::string help =
      activeQuickPick_
          ? "Steps for " + *activeQuickPick_ +
                " \u2014 drag to reorder, or edit, remove, or add more."
          : "Break the job into steps \u2014 or choose a Quick pick above to seed a checklist. "
            "Drag the handle to reorder.";
  return Column({
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .spacing = 12,
      .children =
          {Padding({.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
                    .child = jobTasksEditor(
                        {.key = ValueKey("tasks-" + activeQuickPick_.value_or("none") + "-" +
                                         std::to_string(taskDrafts_.size())),
                         .drafts = taskDrafts_,
                         // Kept without a rebuild: the editor shows its own list.
                         .onDraftsChanged = [this](std::vector<JobTaskDraft>
                                                       drafts) { taskDrafts_ = std::move(drafts); },
                         .chips = taskChips_,
                         .helpText = help,
                         .readOnly = false,
                         .canEdit = true,
                         .refreshTick = 0})}),
           JobResourcePicker({.key = ValueKey("resource-picker"),
                              .selected = assignedResources_,
                              .catalog = resourceCatalog_,
                              .onChanged =
                                  [this](std::vector<AssignedResource> list) {
                                    // The picker gets its selection from assignedResources_, so
                                    // the change has to go through setState for the next build to
                                    // pass the new list back. The same field is also written by a
                                    // quick pick and by useOpening.
                                    setState([&] { assignedResources_ = std::move(list); });
                                  },
                              .quickPickMode = false,
                              .emptyText = "No work station or specialty tool yet. Assign one, "
                                           "or set them on the quick pick."}),
           JobPlannedMaterialsSection({.key = ValueKey("planned-materials"),
                                       .plannedMaterials = plannedMaterials_,
                                       .specialToolNeeds = specialTools_,
                                       .onChanged =
                                           [this](std::vector<PlannedMaterialDraft> list) {
                                             setState([&] { plannedMaterials_ = std::move(list); });
                                           },
                                       .onSpecialToolNeedsChanged =
                                           [this](std::vector<SpecialToolNeed> list) {
                                             // Kept apart from the planned materials: the section
                                             // reports the two lists through separate callbacks,
                                             // and a change to one leaves the other as it is.
                                             setState([&] { specialTools_ = std::move(list); });
                                           }})},
  });
}

// Replaces the task drafts and assigned resources with those of the pick; it does not merge them
// with what was there. The name is taken by value so that it lives in the coroutine's frame across
// the waits.
Task<> CreateJobSheetState::_applyQuickPick(std::string name) {
  // Set before the first wait, so the title changes at the tap and does not wait for the lookups.
  titleController_->setText(name);
  // Copied before the wait, so the steps are looked up for the trade in force at the tap.
  const std::string trade = trade_;
  auto steps = co_await QuickPickService::instance().stepsForPick(name, trade);
  auto resources = co_await QuickPickService::instance().resourcesForPick(name);
  // One setState for all the fields, so no build shows the new pick highlighted above the old
  // steps or resources.
  setState([&] {
    activeQuickPick_ = name;
    taskChips_ = TradeConfig::taskChipsFor(trade_);
    std::vector<JobTaskDraft> drafts;
    // A pick supplies just titles; the other members of each draft keep their defaults. Two steps
    // give two drafts in the same order.
    for (auto& title : steps) drafts.push_back({.title = std::move(title)});
    taskDrafts_ = std::move(drafts);
    assignedResources_ = std::move(resources);
  });
}

Task<> CreateJobSheetState::_openEditPicks() {
  // The rest waits until the settings are closed; reading earlier would miss changes made there.
  co_await services_.openTradeSettings(context());
  auto picks = co_await QuickPickService::instance().getQuickPicks();
  auto trade = co_await QuickPickService::instance().getPrimaryTrade();
  setState([&] {
    quickPicks_ = std::move(picks);
    trade_ = std::move(trade);
    // Must follow the assignment of trade_, since the chips are derived from it. The active pick,
    // the drafts and the resources are left alone, so work already entered in the sheet survives a
    // visit to the settings.
    taskChips_ = TradeConfig::taskChipsFor(trade_);
  });
}

// Takes over a proposed opening: its start becomes the scheduled date and its technician is worked
// into the assigned resources.
void CreateJobSheetState::useOpening(NextOpening opening) {
  setState([&] {
    scheduledDate_ = opening.start;
    assignedResources_ = NextOpeningService::withTechnician(std::move(assignedResources_), opening);
    // Moved last, because the two lines above still read `opening`; moving it sooner would leave
    // them a moved-from value.
    usedOpening_ = std::move(opening);
  });
}

// A failed load is swallowed: resourceCatalog_ keeps its earlier content and the sheet stays
// usable.
Task<> CreateJobSheetState::_loadResourceCatalog() {
  try {
    auto catalog = co_await JobResourceService::instance().loadCatalog();
    setState([&] { resourceCatalog_ = std::move(catalog); });
  } catch (...) {
  }
}

}  // namespace app
