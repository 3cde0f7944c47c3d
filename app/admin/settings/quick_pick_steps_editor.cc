/*
 * Shows a full page for editing one quick pick: its name, its ordered steps, and the resources
 * assigned with it. The page works on its own copies of the initial values, and nothing is stored
 * from here. Save closes the page and hands the edited draft to whoever opened it, while Back
 * closes it without a value. Duplicate passes the same kind of draft to a callback and leaves the
 * page open. Both go through one check of the name, which reports a refusal in a snack bar.
 */
#include "app/admin/settings/quick_pick_steps_editor.h"

#include <utility>

#include "app/admin/settings/settings_form.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/job_resource_picker.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/reorderable.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kDragIndicator{0xe945};

// The "Edit step" dialog; its field lives as long as the dialog.
class StepDialog : public StatefulWidget {
 public:
  explicit StepDialog(std::string step) : step(std::move(step)) {}
  std::string step;
  std::shared_ptr<StateBase> createState() const override;
};

class StepDialogState : public State<StepDialog> {
 public:
  // Created once here and not in build, so that typed text survives a rebuild.
  void initState() override { controller_ = TextEditingController::create(widget().step); }
  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    // Shared by the Enter key and the Save button. A blank entry is not refused here: it closes
    // the dialog with an empty string, which editStep then ignores.
    auto done = [this, ctx] { Navigator::pop(*ctx, trimText(controller_->text())); };
    return AlertDialog(
        {.title = Text("Edit step"),
         .content = TextField({.key = ValueKey("quick-pick-step-field"),
                               .controller = controller_,
                               .decoration = {.hintText = "Step"},
                               .autofocus = true,
                               .onSubmitted = [done](const std::string&) { done(); }}),
         .actions = {TextButton({.key = ValueKey("quick-pick-step-cancel"),
                                 .onPressed = [ctx] { Navigator::pop(*ctx); },
                                 .child = Text("Cancel")}),
                     FilledButton({.key = ValueKey("quick-pick-step-save"),
                                   .onPressed = done,
                                   .child = Text("Save")})}});
  }

 private:
  std::shared_ptr<TextEditingController> controller_;
};

std::shared_ptr<StateBase> StepDialog::createState() const {
  return std::make_shared<StepDialogState>();
}

// Holds the working copy of the quick pick. Changes to the steps and resources go through setState
// so that the page is rebuilt from them.
class QuickPickStepsEditorState : public State<QuickPickStepsEditor> {
 public:
  // The initial values are read only this once, so a later rebuild of the widget with other props
  // does not overwrite what the user has edited.
  void initState() override {
    name_ = TextEditingController::create(widget().props.initialName);
    newStep_ = TextEditingController::create("");
    steps_ = widget().props.initialSteps;
    resources_ = widget().props.initialResources;
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto muted = theme.bodyMedium().merge({.color = theme.secondaryText()});
    std::vector<Widget> items{
        Text("Name", {.style = theme.titleSmall()}),
        TextField({.key = ValueKey("quick-pick-name"),
                   .controller = name_,
                   .decoration = {.hintText = "Oil Change"}}),
        Row({.children = {Expanded({.child = Text("Steps", {.style = theme.titleMedium()})}),
                          TextButton({.key = ValueKey("quick-pick-restore"),
                                      .onPressed =
                                          [this] {
                                            // Replaces the whole list, including steps the user
                                            // added or renamed. The name and the resources stay as
                                            // they are.
                                            setState([&] { steps_ = widget().props.defaultSteps; });
                                          },
                                      .child = Text("Restore default steps")})}}),
        Text("These steps are added when someone taps this quick pick on a new job or estimate. "
             "Drag to reorder. Tap a step to rename it.",
             {.style = muted}),
    };
    if (steps_.empty()) {
      items.push_back(Text("No steps yet. Add the first one below.", {.style = muted}));
    } else {
      std::vector<Widget> rows;
      for (std::size_t i = 0; i < steps_.size(); ++i) {
        // The position is part of the key because two steps may have the same text. Two steps
        // called "Check oil" at the top become "quick-pick-step-0-Check oil" and
        // "quick-pick-step-1-Check oil", where the text alone would clash.
        const std::string key = "quick-pick-step-" + std::to_string(i) + "-" + steps_[i];
        rows.push_back(InkWell(
            {.key = ValueKey(key),
             .onTap = [this, i] { editStep(i); },
             .child =
                 Padding({.padding = EdgeInsets::symmetric(4, 0),
                          .child = Row(
                              {.children = {
                                   ReorderableDragStartListener({.index = static_cast<int>(i),
                                                                 .child = Icon(kDragIndicator)}),
                                   SizedBox({.width = 12}), Expanded({.child = Text(steps_[i])}),
                                   IconButton({.key = ValueKey("quick-pick-step-delete-" +
                                                               std::to_string(i)),
                                               .onPressed =
                                                   [this, i] {
                                                     setState([&] {
                                                       // The position was captured when the row was built,
                                                       // so it is checked again in case the list has become
                                                       // shorter since.
                                                       if (i < steps_.size())
                                                         steps_.erase(
                                                             steps_.begin() +
                                                             static_cast<std::ptrdiff_t>(i));
                                                     });
                                                   },
                                               .child = Icon(Icons::delete_outline)})}})})}));
      }
      // With the default handles off, a drag starts only from the icon wrapped in the drag
      // listener, and a tap on the rest of the row is left for renaming.
      items.push_back(
          ReorderableListView({.buildDefaultDragHandles = false,
                               .onReorder = [this](int from, int to) { moveStep(from, to); },
                               .children = std::move(rows)}));
    }
    items.push_back(Row(
        {.children = {Expanded({.child = TextField(
                                    {.key = ValueKey("quick-pick-new-step"),
                                     .controller = newStep_,
                                     .decoration = {.hintText = "Add a step"},
                                     .onSubmitted = [this](const std::string&) { addStep(); }})}),
                      SizedBox({.width = 8}),
                      FilledButton({.key = ValueKey("quick-pick-add-step"),
                                    .onPressed = [this] { addStep(); },
                                    .child = Text("Add")})}}));
    items.push_back(Text("Work station, truck, and crew", {.style = theme.titleMedium()}));
    items.push_back(
        Text("Assigned when this quick pick is used on a new job. A technician named "
             "here is who the next open time looks for. The job can still change "
             "them.",
             {.style = muted}));
    items.push_back(JobResourcePicker({.selected = resources_,
                                       .catalog = widget().props.resourceCatalog,
                                       .onChanged =
                                           [this](std::vector<AssignedResource> list) {
                                             // The picker reports the full new selection, not a
                                             // single change, so it replaces the old list. The
                                             // rebuild then passes it back in as the selected
                                             // list.
                                             setState([&] { resources_ = std::move(list); });
                                           },
                                       .quickPickMode = true}));
    BuildContext* ctx = &context;
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Quick pick",
              .actions = {TextButton({.key = ValueKey("quick-pick-duplicate"),
                                      .onPressed =
                                          [this] {
                                            // The name is checked before the callback is looked
                                            // at, so a bad name is reported even when no callback
                                            // is set. The page stays open either way.
                                            if (auto d = draft()) {
                                              if (widget().props.onDuplicate)
                                                widget().props.onDuplicate(std::move(*d));
                                            }
                                          },
                                      .child = Text("Duplicate")}),
                          TextButton({.key = ValueKey("quick-pick-save"),
                                      .onPressed =
                                          [this, ctx] {
                                            // Without a valid draft the page is not closed, so the
                                            // user can correct the name and keeps the other edits.
                                            if (auto d = draft())
                                              Navigator::pop(*ctx, std::move(*d));
                                          },
                                      .child = Text("Save")})},
              .leading = IconButton({.key = ValueKey("quick-pick-back"),
                                     .onPressed = [ctx] { Navigator::pop(*ctx); },
                                     .child = Icon(Icons::arrow_back)})}),
         .body = settingsFormColumn(context, "quick-pick-list", 720, std::move(items))});
  }

 private:
  // Used by both the Add button and the Enter key. Blank input does nothing, while a step that
  // repeats an existing one is accepted.
  void addStep() {
    const std::string step = trimText(newStep_->text());
    if (step.empty()) return;
    setState([&] {
      steps_.push_back(step);
      // Emptied so that the next step can be typed straight away.
      newStep_->setText("");
    });
  }

  // Moves one step, where the target is a gap in the list as it was before the step was taken out.
  // With A, B, C, moving from 0 to 3 lowers the target to 2, removes A and inserts it after C,
  // giving B, C, A. Moving from 2 to 0 needs no adjustment and gives C, A, B.
  void moveStep(int from, int to) {
    if (from < 0 || from >= static_cast<int>(steps_.size())) return;
    // Taking the step out shifts everything after it up by one, so a target further down has to
    // move with it. Without this, a step dragged down would land one place too low.
    if (to > from) --to;
    setState([&] {
      // Copied before the erase, which destroys the element or overwrites it with its neighbour.
      std::string step = steps_[from];
      steps_.erase(steps_.begin() + from);
      // The size is read after the erase, so a target beyond the end becomes an append.
      steps_.insert(steps_.begin() + std::min<int>(to, static_cast<int>(steps_.size())), step);
    });
  }

  // Opens the rename dialog and writes the answer back to the same position. The position is
  // passed by value because the coroutine goes on after the tap handler has returned.
  Task<> editStep(std::size_t i) {
    if (i >= steps_.size()) co_return;
    // The builder gets its own copy of the text, so it does not depend on the list while the
    // dialog is open.
    auto text = co_await showDialog<std::string>(
        context(), {.builder = [step = steps_[i]](BuildContext&) -> Widget {
          return std::make_shared<StepDialog>(step);
        }});
    // The page may have gone or the list become shorter during the wait, so both are checked again
    // before the state is touched. Cancel gives no value and a blank entry gives an empty one;
    // either way the old step stays.
    if (!mounted() || !text || text->empty() || i >= steps_.size()) co_return;
    setState([&] { steps_[i] = *text; });
  }

  // Nothing here depends on when the message closes, so the returned future is deliberately not
  // awaited.
  void notice(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // The one gate for Save and Duplicate: it returns a draft, or shows the reason and returns
  // nothing. Only the name is checked, so a quick pick with no steps or no resources is accepted.
  std::optional<QuickPickDraft> draft() {
    const std::string name = trimText(name_->text());
    if (name.empty()) {
      notice("Enter a name for this quick pick.");
      return std::nullopt;
    }
    // The names passed in must leave out this quick pick's own, or saving it under an unchanged
    // name would be refused.
    if (QuickPickSteps::nameTaken(widget().props.otherNames, name)) {
      notice("Another quick pick is already named \"" + name + "\".");
      return std::nullopt;
    }
    // The steps and resources are copied, not moved, because the page stays in use after
    // Duplicate. The name goes out trimmed.
    return QuickPickDraft{name, steps_, resources_};
  }

  std::shared_ptr<TextEditingController> name_, newStep_;
  // The order here is the order shown on the page and handed back in the draft.
  std::vector<std::string> steps_;
  std::vector<AssignedResource> resources_;
};

}  // namespace

QuickPickStepsEditor::QuickPickStepsEditor(QuickPickStepsEditorProps props, ui::Key key)
    : StatefulWidget(std::move(key)), props(std::move(props)) {}

std::shared_ptr<ui::StateBase> QuickPickStepsEditor::createState() const {
  return std::make_shared<QuickPickStepsEditorState>();
}

// The future completes when the page closes: with the draft after Save, and empty after Back.
// Duplicate does not complete it, so a caller interested in copies has to set the callback in the
// props.
base::Future<std::optional<QuickPickDraft>> openQuickPickStepsEditor(
    ui::BuildContext& context, QuickPickStepsEditorProps props) {
  return ui::Navigator::push<QuickPickDraft>(
      context, ui::PageRoute([props = std::move(props)](ui::BuildContext&) -> ui::Widget {
        // Copies the captured props and does not move them out, so the builder gives the same page
        // if it runs again.
        return std::make_shared<QuickPickStepsEditor>(props);
      }));
}

}  // namespace app
