/*
 * Draws the planner page and keeps its typed and picked values in a shared model. The state's
 * initState puts text controllers and focus nodes into that model, build adds the drop-down
 * controller and a zero count, and groupRow and materialRow lay out their rows from the same
 * object. A new count or location goes through setState, which builds the page again and reads the
 * clock anew. The order matters: materialRow takes the count out of its optional without a check,
 * so build has to fill it first.
 */
#include "app/jobs/client_job_planner/client_job_planner_widget.h"

#include <cstdio>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/form_controls.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "base/time.h"
#include "engine/core/binding.h"
#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

// Nothing is set up here, because the state's initState fills the controllers and focus nodes from
// outside and build adds the rest.
void ClientJobPlannerModel::initState(BuildContext&) {}

// Drops the model's share of each controller and focus node. They are shared pointers, so an
// object goes away only when its last holder lets go; after this call the fields are null and must
// not be handed to a text field.
void ClientJobPlannerModel::dispose() {
  jobNameFocusNode.reset();
  jobNameTextController.reset();
  jobNotesFocusNode.reset();
  jobNotesTextController.reset();
  estimatedTimeFocusNode.reset();
  estimatedTimeTextController.reset();
}

namespace {

const IconData kMinus{0xe15b};
// These strings go to the drop-down as its options just as they stand; no address is looked up for
// them here.
const std::vector<std::string> kLocations = {"clientAddress", "clientContactAddress1",
                                             "clientContactAddress2", "clientContactAddress3",
                                             "clientContactAddress4"};

// Whole seconds since 1970-01-01 UTC, to the nearest second.
std::string secondsNow() {
  // Integer division cuts toward zero, so half a second is first added in the direction of the
  // sign. 1600 ms gives 2100 / 1000 = 2, 1400 ms gives 1900 / 1000 = 1, and -1600 ms gives -2100 /
  // 1000 = -2. An exact half goes away from zero: 1500 ms gives 2.
  const auto ms = base::DateTime::now().millisecondsSinceEpoch();
  const auto rounded = ms >= 0 ? (ms + 500) / 1000 : (ms - 500) / 1000;
  return std::to_string(rounded);
}

class ClientJobPlannerState : public State<ClientJobPlannerWidget> {
 public:
  void initState() override {
    // The factory makes an empty model. The checks below create a controller or node only where
    // the field is still null, so one that the model already holds keeps its text or focus.
    model_ = createModel(context(), [] { return std::make_shared<ClientJobPlannerModel>(); });
    auto& m = *model_;
    if (!m.jobNameTextController) m.jobNameTextController = TextEditingController::create();
    if (!m.jobNameFocusNode) m.jobNameFocusNode = std::make_shared<FocusNode>();
    if (!m.jobNotesTextController) m.jobNotesTextController = TextEditingController::create();
    if (!m.jobNotesFocusNode) m.jobNotesFocusNode = std::make_shared<FocusNode>();
    if (!m.estimatedTimeTextController)
      m.estimatedTimeTextController = TextEditingController::create();
    if (!m.estimatedTimeFocusNode) m.estimatedTimeFocusNode = std::make_shared<FocusNode>();
  }

  void dispose() override {
    // The model lets go of its controllers first and the base class is disposed of last, while
    // this state is still whole.
    model_->dispose();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    auto& m = *model_;
    // Made on the first build and kept after that, so a later build does not lose the picked
    // location.
    if (!m.dropDownValueController)
      m.dropDownValueController = std::make_shared<FormFieldController<std::string>>();
    // Must come before materialRow is called below, which dereferences this optional. Only an
    // empty value becomes 0, so a count the user has changed survives the next build.
    if (!m.countControllerValue) m.countControllerValue = 0;
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    const TextStyle body = theme.bodyMedium();

    // The list is built afresh on each build. secondsNow is read at that moment and no timer
    // drives it, so the shown time moves on only when something else causes a build, such as a new
    // count or location.
    std::vector<Widget> children = {
        Text("Client Name", {.style = theme.headlineSmall()}),
        Text(secondsNow(), {.style = body}),
        Text("Total Job Time: jobTimeSum", {.style = body}),
        TextField({.key = ValueKey("planner-job-name"),
                   .controller = m.jobNameTextController,
                   .focusNode = m.jobNameFocusNode,
                   .decoration = {.labelText = "Job name (optional):",
                                  .hintText = "Enter a job identifier or title"}}),
        WexloomDropDown<std::string>(
            {.key = ValueKey("planner-job-location"),
             .controller = m.dropDownValueController,
             .options = kLocations,
             .onValueChanged = [this](const std::optional<std::string>&) { setState([] {}); },
             .hint = "Job Location",
             .label = "Job Location:"}),
        TextField({.key = ValueKey("planner-job-notes"),
                   .controller = m.jobNotesTextController,
                   .focusNode = m.jobNotesFocusNode,
                   .decoration = {.labelText = "Job Notes:",
                                  .hintText = "Enter any details, notes, etc.",
                                  .filled = true,
                                  .fillColor = theme.secondaryBackground()}}),
        Container({.padding = EdgeInsets::all(12),
                   .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                               .borderRadius = BorderRadius::circular(8)},
                   .child = Text("Materials List", {.style = theme.titleMedium()})}),
        WxButton({.key = ValueKey("planner-add-material-group"),
                  .text = "Add Material Group",
                  .onPressed = [] { return say("addMaterialGroup pressed ..."); }}),
        groupRow(theme, m),
        WxButton({.key = ValueKey("planner-add-material"),
                  .text = "Add Material",
                  .onPressed = [] { return say("addMaterial pressed ..."); }}),
        materialRow(theme, m),
    };
    return Scaffold({
        .appBar = AppBar({.leading = WexloomIconButton({.key = ValueKey("planner-back"),
                                                        .icon = Icons::arrow_back,
                                                        .iconColor = theme.primaryText(),
                                                        .iconSize = 24,
                                                        .onPressed = [ctx]() -> base::Future<void> {
                                                          // With no page below this one there is nothing to go
                                                          // back to, and the press does nothing.
                                                          if (Navigator::canPop(*ctx))
                                                            Navigator::pop(*ctx);
                                                          return base::readyFuture();
                                                        },
                                                        .borderRadius = 20,
                                                        .extent = 40})}),
        .body = GestureDetector(
            {.onTap =
                 [] {
                   // A tap on the page outside its controls takes the focus from the text field
                   // that has it. There may be no focused node, hence the null check.
                   if (auto* node = Binding::instance().focusManager().primaryFocus())
                     node->unfocus();
                 },
             .child = SingleChildScrollView(
                 {.padding = EdgeInsets::all(16),
                  .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .spacing = 12,
                                   .children = std::move(children)})})}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // Stands in as the action of both add buttons: it prints the line and returns a future that is
  // already done, as the buttons' callback type asks for. The flush makes the line appear at once
  // even when stdout is a pipe or a file, where it would otherwise wait in the buffer.
  static base::Future<void> say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
    return base::readyFuture();
  }

  // The labels are fixed text; only the time field is live, through the model's controller. The
  // box holds that field at a width of 120 and the spacer takes up what is left of the row.
  Widget groupRow(const WexloomTheme& theme, ClientJobPlannerModel& m) {
    return Row({.spacing = 8,
                .children = {
                    Text("Group Name", {.style = theme.titleSmall()}),
                    Spacer(),
                    Text("Est. Time :", {.style = theme.bodyMedium()}),
                    SizedBox({.width = 120,
                              .child = TextField({.key = ValueKey("planner-estimated-time"),
                                                  .controller = m.estimatedTimeTextController,
                                                  .focusNode = m.estimatedTimeFocusNode,
                                                  .decoration = {.labelText = "Estimated Time"}})}),
                    Text("hr", {.style = theme.bodyMedium()}),
                }});
  }

  // Shows one sample row whose texts are fixed. The counter is drawn from the model's count, so
  // the number on screen changes only after onCountChanged has stored the new one and the page has
  // been built again.
  Widget materialRow(const WexloomTheme& theme, ClientJobPlannerModel& m) {
    const TextStyle body = theme.bodyMedium();
    return Row(
        {.spacing = 6,
         .children = {
             Text("A12345", {.style = theme.titleSmall()}),
             Text(":", {.style = body}),
             Expanded({.child = Text("Widget A ", {.style = body, .maxLines = 1})}),
             Text("QTY: ###", {.style = body}),
             Expanded({.child = Text("[Unit]", {.style = body, .textAlign = TextAlign::end})}),
             SizedBox(
                 {.width = 140,
                  .child = WexloomCountController(
                      {.key = ValueKey("planner-count"),
                       .count = *m.countControllerValue,
                       .onCountChanged =
                           [this](int count) {
                             // The change is stored inside setState so that the next build passes
                             // it back to the counter as its count. Without the store the counter
                             // would be given the old number again.
                             setState([&] { model_->countControllerValue = count; });
                           },
                       .countView =
                           [body](int count) {
                             // The style is captured by value, since the counter can call this
                             // after materialRow has returned and its local is gone. The key lets
                             // a test find the number.
                             return Text(std::to_string(count),
                                         {.key = ValueKey("planner-count-value"), .style = body});
                           },
                       .minusView = [c = theme.secondaryText()](
                                        bool) { return Icon(kMinus, {.size = 20, .color = c}); },
                       .plusView = [c = theme.primary()](
                                       bool) { return Icon(Icons::add, {.size = 20, .color = c}); },
                       .sideInset = EdgeInsets::symmetric(8, 0)})}),
         }});
  }

  // Null until initState has run; build and dispose both use it without a check.
  std::shared_ptr<ClientJobPlannerModel> model_;
};

}  // namespace

ClientJobPlannerWidget::ClientJobPlannerWidget(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> ClientJobPlannerWidget::createState() const {
  return std::make_shared<ClientJobPlannerState>();
}

}  // namespace app
