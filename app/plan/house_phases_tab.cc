// The house screen's Phases tab: laying out, adding, moving, blocking, costing, crewing, dating and
// slipping phases, in a list, on the board or on the timeline.
#include <exception>
#include <set>

#include "app/models/two_product_ops.h"
#include "app/plan/house_board_view.h"
#include "app/plan/house_gantt_view.h"
#include "app/plan/house_plan_screen_state.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/form_dialog.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

// These names must match the segment values in phasesTab, which also turns them back into a
// HouseView. Anything other than board or timeline becomes "list" in both directions.
const char* viewKey(HouseView v) {
  return v == HouseView::board ? "board" : v == HouseView::timeline ? "timeline" : "list";
}

// The separator goes in front of a part once there is text before it, so none trails at the end:
// "Ann" and "Bo" joined by ", " give "Ann, Bo", and an empty list gives an empty string.
std::string joinTexts(const std::vector<std::string>& parts, const std::string& by) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : by) + part;
  return out;
}

// Keeps the calendar day and drops the time of day, as phases are dated by whole days.
HouseDay dayOf(const base::DateTime& d) { return house_day::of(d.year(), d.month(), d.day()); }

Widget chip(const std::string& key, Widget label, std::function<void()> onPressed) {
  return OutlinedButton({.key = ValueKey(key), .onPressed = std::move(onPressed), .child = label});
}

// What the block dialog has gathered so far. It is held through a shared_ptr by the dialog's
// builder, the date picker's coroutine and blockPhase, so a redraw doesn't lose it and blockPhase
// can still read it after the dialog has closed.
struct BlockForm {
  std::shared_ptr<TextEditingController> reason;
  std::optional<HouseDay> until;
};

// A coroutine of its own, so that what it holds lives in its frame, not in a caller's lambda.
base::Future<void> pickBlockedUntil(BuildContext* dialog, std::shared_ptr<BlockForm> form,
                                    StateSetter set) {
  // The days offered run from today to 180 days ahead, and the picker opens on the day already
  // chosen, or on today if there is none.
  const HouseDay today = house_day::today();
  const auto day = co_await showDatePicker(*dialog, {.initialDate = form->until.value_or(today),
                                                     .firstDate = today,
                                                     .lastDate = house_day::addDays(today, 180)});
  // Dismissing the picker leaves the earlier day in place. The change is made inside the setter so
  // that the dialog redraws and its "Until" tile shows the new day.
  if (day) set([&] { form->until = dayOf(*day); });
}

}  // namespace

// Builds the tab from bundle_, which it dereferences without a check, so the bundle has to be
// loaded before this is called.
Widget HousePlanScreenState::phasesTab(BuildContext& context) {
  const auto& theme = WexloomTheme::of(context);
  const auto& phases = bundle_->phases;
  // While busy_ is set, this swaps the action for an empty callback. The choice is made when the
  // tab is built, so a change of busy_ takes effect on these buttons at the next build.
  const auto idle = [this](std::function<void()> f) {
    return busy_ ? std::function<void()>() : std::move(f);
  };
  std::vector<Widget> items{Row(
      {.spacing = 8,
       .children = {Expanded({.child = FilledButton({.key = ValueKey("house-seed"),
                                                     .onPressed = idle([this] { seed(); }),
                                                     .child = Text("Lay out phases")})}),
                    Expanded({.child = OutlinedButton({.key = ValueKey("house-add-phase"),
                                                       .onPressed = idle([this] { addPhase(); }),
                                                       .child = Text("Add phase")})})}})};
  if (!phases.empty())
    items.push_back(OutlinedButton({.key = ValueKey("house-slip"),
                                    .onPressed = idle([this] { slipRemaining(); }),
                                    .child = Text("Rain / slip remaining dates")}));
  items.push_back(SegmentedButton(
      {.key = ValueKey("house-view"),
       .segments = {{.value = "list", .label = "List"},
                    {.value = "board", .label = "Board"},
                    {.value = "timeline", .label = "Timeline"}},
       .selected = {viewKey(view_)},
       .onSelectionChanged = [this](std::vector<std::string> chosen) {
         // An empty selection is ignored, so the current view stays chosen.
         if (chosen.empty()) return;
         setState([&] {
           view_ = chosen[0] == "board"      ? HouseView::board
                   : chosen[0] == "timeline" ? HouseView::timeline
                                             : HouseView::list;
         });
       }}));
  // The board and the timeline share this callback: opening a phase in either one goes straight to
  // its dates.
  const auto open = [this](const HousePhaseRecord& p) { editPhaseDates(p); };
  // Tested before the view is looked at, so an empty house shows the same hint whichever view is
  // selected.
  if (phases.empty()) {
    items.push_back(Text(
        "Tap Lay out phases and pick flip, renovation, or new build — or add phases yourself.",
        {.key = ValueKey("house-phases-empty"),
         .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
  } else if (view_ == HouseView::board) {
    // The board names the new status itself, unlike the list's status chip, which steps to
    // whatever houseNextStatus returns.
    items.push_back(HouseBoardView(
        {.phases = phases,
         .crew = crew_,
         .onStatus = [this](const HousePhaseRecord& p, const std::string& s) { setPhaseStatus(p, s); },
         .onOpen = open}));
  } else if (view_ == HouseView::timeline) {
    items.push_back(HouseGanttView({.phases = phases, .onOpen = open}));
  } else {
    for (const auto& phase : phases) items.push_back(phaseTile(context, phase));
  }
  return tabList(std::move(items), 110, 12);
}

// One card of the list view. Each chip shows the current value and edits it on a tap, falling back
// to a prompt such as "Assign crew" or "Budget" when the value is missing.
Widget HousePlanScreenState::phaseTile(BuildContext& context, const HousePhaseRecord& phase) {
  const auto& theme = WexloomTheme::of(context);
  // The phase id starts every key on the card, which keeps the chips of different phases apart: id
  // "7" gives "house-phase-7-status" and "house-phase-7-crew".
  const std::string k = "house-phase-" + phase.id;
  // The callbacks run after this build has returned, so they capture a copy rather than the
  // reference into the caller's list.
  const HousePhaseRecord p = phase;
  const auto names = houseCrewNames(phase, crew_);
  std::vector<Widget> chips{
      chip(k + "-status", Text(houseColumnLabel(phase.status)),
           [this, p] { setPhaseStatus(p, houseNextStatus(p.status)); }),
      chip(k + "-days", Text(housePhaseDaysText(phase.startDate, phase.endDate)),
           [this, p] { editPhaseDates(p); }),
      chip(k + "-crew", Text(names.empty() ? "Assign crew" : joinTexts(names, ", ")),
           [this, p] { editCrew(p); }),
      chip(k + "-budget",
           Text(phase.budget ? "Plan " + ZivoZoreEngine::money(*phase.budget) : "Budget"),
           [this, p] { editPhaseBudget(p); }),
      chip(k + "-actual",
           Text(phase.actualCost ? "Spent " + ZivoZoreEngine::money(*phase.actualCost) : "Actual"),
           [this, p] { editPhaseActual(p); }),
      chip(k + "-block",
           Row({.mainAxisSize = MainAxisSize::min,
                .spacing = 4,
                .children = {Icon(phase.isBlocked() ? Icons::cancel : Icons::hourglass_empty),
                             Text(phase.isBlocked() ? *phase.blockedReason : "Waiting")}}),
           [this, p] { blockPhase(p); })};
  // The job is plain text without a callback, and it appears only when the phase is linked to one.
  if (phase.jobId)
    chips.push_back(Text("Job " + *phase.jobId,
                         {.key = ValueKey(k + "-job"),
                          .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  return Card(
      {.key = ValueKey(k),
       .margin = EdgeInsets::all(0),
       .child = Padding(
           {.padding = EdgeInsets::fromLTRB(14, 8, 8, 12),
            .child = Column(
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .spacing = 6,
                 .children = {Row({.children = {Expanded({.child = Text(
                                                              phase.title,
                                                              {.style = theme.titleMedium()})}),
                                                IconButton({.key = ValueKey(k + "-remove"),
                                                            .onPressed = [this, p] { removePhase(p); },
                                                            .tooltip = "Remove phase",
                                                            .child = Icon(Icons::delete_outline)})}}),
                              Wrap({.spacing = 6, .runSpacing = 6, .children = std::move(chips)})}})})});
}

// Taken by value, as in the other editors here: the parameters live in the coroutine's frame and
// stay valid across each co_await. The pattern is also shared: check canEdit, write through the
// service, then load() so the screen shows what was stored.
Task<> HousePlanScreenState::setPhaseStatus(HousePhaseRecord phase, std::string status) {
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().updatePhase(phase.copyWith({.status = status}));
  co_await load();
}

Task<> HousePlanScreenState::removePhase(HousePhaseRecord phase) {
  if (!canEdit()) co_return;
  co_await HousePlanService::instance().deletePhase(phase.id);
  co_await load();
}

// Asks for the start and then the end, and saves only when both are answered. Leaving the second
// picker therefore drops the new start as well.
Task<> HousePlanScreenState::editPhaseDates(HousePhaseRecord phase) {
  if (!canEdit()) co_return;
  const HouseDay today = house_day::today();
  const auto start = co_await showDatePicker(
      context(), {.initialDate = phase.startDate.value_or(today),
                  .firstDate = house_day::addDays(today, -60),
                  .lastDate = house_day::addDays(today, 540)});
  if (!start) co_return;
  // The chosen start becomes the first day offered for the end, so a phase may start and end on
  // the same day but not end before it starts.
  const HouseDay from = dayOf(*start);
  const auto end = co_await showDatePicker(
      context(), {.initialDate = phase.endDate.value_or(ZivoZoreEngine::endDateFor(2, from)),
                  .firstDate = from,
                  .lastDate = house_day::addDays(today, 540)});
  if (!end) co_return;
  // Both dates go in a single update, so the phase is not stored with a new start beside its old
  // end.
  co_await HousePlanService::instance().updatePhase(
      phase.copyWith({.startDate = from, .endDate = dayOf(*end)}));
  co_await load();
}

// Sets, changes or clears what a phase is waiting on. The dialog closes with "save", "clear" or no
// value, and the writing is done here after it has closed.
Task<> HousePlanScreenState::blockPhase(HousePhaseRecord phase) {
  if (!canEdit()) co_return;
  auto form = std::make_shared<BlockForm>(
      BlockForm{TextEditingController::create(phase.blockedReason.value_or("")), phase.blockedUntil});
  // Fixed when the dialog opens: it decides the title and whether Clear is offered, whatever is
  // typed afterwards.
  const bool blocked = phase.isBlocked();
  const auto choice = co_await showDialog<std::string>(
      context(), {.builder = [form, blocked](BuildContext&) -> Widget {
        // The StatefulBuilder supplies the setter that pickBlockedUntil needs to redraw the dialog
        // from inside.
        return StatefulBuilder({.builder = [form, blocked](BuildContext& c, const StateSetter& set) {
          BuildContext* d = &c;
          // A tap handler can't await, so the picker runs on its own. It gets its own shared_ptr
          // to the form and a copy of the setter, and so doesn't depend on this lambda staying
          // alive.
          const auto pickDay = [form, d, set] { base::unawaited(pickBlockedUntil(d, form, set)); };
          std::vector<Widget> actions;
          if (blocked)
            actions.push_back(TextButton({.key = ValueKey("house-block-clear"),
                                          .onPressed = [d] { Navigator::pop(*d, "clear"); },
                                          .child = Text("Clear")}));
          // Popping without a value leaves the choice empty, which ends blockPhase with nothing
          // written.
          actions.push_back(TextButton({.key = ValueKey("house-block-cancel"),
                                        .onPressed = [d] { Navigator::pop(*d); },
                                        .child = Text("Cancel")}));
          actions.push_back(TextButton({.key = ValueKey("house-block-save"),
                                        .onPressed = [d] { Navigator::pop(*d, "save"); },
                                        .child = Text("Save")}));
          return AlertDialog(
              {.title = Text(blocked ? "Update block" : "Block phase"),
               .content = Column(
                   {.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .mainAxisSize = MainAxisSize::min,
                    .spacing = 8,
                    .children = {TextField({.key = ValueKey("house-block-reason"),
                                            .controller = form->reason,
                                            .decoration = {.labelText = "Waiting on",
                                                           .hintText =
                                                               "Inspection, material, weather"},
                                            .autofocus = true}),
                                 ListTile({.key = ValueKey("house-block-until"),
                                           .title = Text(form->until
                                                             ? "Until " + intl::formatDate(
                                                                              "MMM d, y",
                                                                              *form->until, "en")
                                                             : "Until (optional)"),
                                           .trailing = Icon(Icons::calendar_today),
                                           .onTap = pickDay})}}),
               .actions = std::move(actions),
               .width = 380});
        }});
      }});
  if (!choice) co_return;
  // Clearing drops the reason and the date together and ignores any text in the field, so no
  // "until" day is left on a phase that isn't blocked.
  if (*choice == "clear") {
    co_await HousePlanService::instance().updatePhase(
        phase.copyWith({.clearBlocked = true, .clearBlockedUntil = true}));
    co_await load();
    co_return;
  }
  // A block needs a reason. Text made of spaces trims to nothing and leaves the phase as it was.
  const std::string reason = trimText(form->reason->text());
  if (reason.empty()) co_return;
  HousePhaseRecord::Changes changes{.blockedReason = reason};
  // With no day in the form, the date is cleared by its own flag, since an unset blockedUntil
  // doesn't by itself ask for removal. The form starts with the phase's day and the picker can
  // only replace it, so an existing day is removed through Clear.
  if (form->until)
    changes.blockedUntil = dayOf(*form->until);
  else
    changes.clearBlockedUntil = true;
  co_await HousePlanService::instance().updatePhase(phase.copyWith(changes));
  co_await load();
}

// An entered 0 means "no budget" rather than a budget of zero, so the chip goes back to reading
// "Budget". Cancelling the prompt is different: it gives no amount and writes nothing.
Task<> HousePlanScreenState::editPhaseBudget(HousePhaseRecord phase) {
  if (!canEdit()) co_return;
  const auto amount = co_await promptMoney(phase.title + " budget", phase.budget);
  if (!amount) co_return;
  co_await HousePlanService::instance().updatePhase(
      *amount == 0 ? phase.copyWith({.clearBudget = true}) : phase.copyWith({.budget = *amount}));
  co_await load();
}

// Follows the same rule as the budget but touches only the actual cost: 0 clears it and the chip
// reads "Actual" again, while an amount such as 400 is stored and shown after "Spent".
Task<> HousePlanScreenState::editPhaseActual(HousePhaseRecord phase) {
  if (!canEdit()) co_return;
  const auto amount = co_await promptMoney(phase.title + " actual (labor / subs)", phase.actualCost);
  if (!amount) co_return;
  co_await HousePlanService::instance().updatePhase(
      *amount == 0 ? phase.copyWith({.clearActualCost = true})
                   : phase.copyWith({.actualCost = *amount}));
  co_await load();
}

Task<> HousePlanScreenState::editCrew(HousePhaseRecord phase) {
  if (!canEdit()) co_return;
  // The ticks change this copy of the phase's ids, so nothing reaches the phase until Save crew is
  // pressed. It is shared because the builder runs again after each tick and has to see the
  // earlier ones.
  auto chosen = std::make_shared<std::vector<std::int64_t>>(phase.technicianIds);
  // The sheet works from copies of the crew, the error and the title, so it doesn't read the
  // screen's members while it is open.
  const std::vector<TechniciansRow> crew = crew_;
  const std::optional<std::string> crewError = crewError_;
  const std::string title = phase.title;
  const auto saved = co_await showModalBottomSheet<std::vector<std::int64_t>>(
      context(),
      {.builder = [chosen, crew, crewError, title](BuildContext&) -> Widget {
         return StatefulBuilder({.builder = [chosen, crew, crewError, title](
                                                BuildContext& c, const StateSetter& set) {
           BuildContext* d = &c;
           const auto& theme = WexloomTheme::of(c);
           std::vector<Widget> rows{Text("Who works " + title + "?", {.style = theme.titleMedium()})};
           // An unread crew is not an empty team.
           if (crewError)
             rows.push_back(Text("Could not load the crew: " + *crewError,
                                 {.key = ValueKey("house-crew-error"),
                                  .style = theme.bodyMedium().merge({.color = theme.error()})}));
           else if (crew.empty())
             rows.push_back(Text("Add people under Team first."));
           // Only people in the loaded crew get a row. An assigned id without a row stays in the
           // chosen list: with ids 4 and 9 and a row for 4 alone, saving still sends 9.
           for (const auto& row : crew) {
             const std::int64_t id = row.id();
             const bool on = std::find(chosen->begin(), chosen->end(), id) != chosen->end();
             rows.push_back(CheckboxListTile(
                 {.key = ValueKey("house-crew-" + std::to_string(id)),
                  .value = on,
                  .onChanged = [chosen, id, set](std::optional<bool> v) {
                    set([&] {
                      // Erasing before adding keeps an id from appearing twice, and it also covers
                      // unticking. A person ticked again moves to the end: unticking and reticking
                      // 3 turns 3, 5 into 5, 3.
                      std::erase(*chosen, id);
                      if (v.value_or(false)) chosen->push_back(id);
                    });
                  },
                  .title = Text(row.fullName())}));
           }
           rows.push_back(FilledButton({.key = ValueKey("house-crew-save"),
                                        .onPressed = [d, chosen] { Navigator::pop(*d, *chosen); },
                                        .child = Text("Save crew")}));
           return SingleChildScrollView(
               {.padding = EdgeInsets::fromLTRB(16, 4, 16, 16),
                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 8,
                                 .children = std::move(rows)})});
         }});
       },
       .isScrollControlled = true,
       .showDragHandle = true});
  // Dismissing the sheet gives no list and changes nothing. Saving with nobody ticked gives an
  // empty list, which passes this check and is sent as the new crew.
  if (!saved) co_return;
  // The crew is written by phase id through a call of its own, not through updatePhase as the
  // other fields are.
  co_await HousePlanService::instance().setPhaseAssignments(phase.id, *saved);
  co_await load();
}

// Moves the dates of the unfinished phases by a number of days, counting from the first one that
// isn't done. The service does the moving; this finds the starting phase and reads the number.
Task<> HousePlanScreenState::slipRemaining() {
  if (!canEdit() || !bundle_ || bundle_->phases.empty()) co_return;
  const auto& phases = bundle_->phases;
  // Starts at the front so that there is a phase to name even when all are done. With done, done,
  // active, the loop stops at the third. The status is compared by its board column rather than by
  // its raw text.
  const HousePhaseRecord* from = &phases.front();
  for (const auto& p : phases)
    if (ZivoZoreEngine::boardColumn(p.status) != "done") {
      from = &p;
      break;
    }
  // The id and the title are copied out before the dialog suspends this coroutine, because the
  // pointer leads into the bundle's own list. It must not be used after the first co_await.
  const std::string fromId = from->id;
  auto field = TextEditingController::create("1");
  // The key ties the Slip dates button to the form: closeIfValid uses it to check the number
  // before the dialog closes. Cancel skips the check and pops false.
  auto slipForm = std::make_shared<GlobalKey<FormState>>();
  const std::string label = "Days to slip from " + from->title;
  const auto go = co_await showDialog<bool>(
      context(), {.builder = [field, slipForm, label](BuildContext& c) -> Widget {
        BuildContext* d = &c;
        return AlertDialog(
            {.title = Text("Rain / slip remaining"),
             .content = Form(
                 {.key = *slipForm,
                  .child = NumberFormField({.key = ValueKey("house-slip-days"),
                                            .controller = field,
                                            .decoration = {.labelText = label,
                                                           .helperText = "Done phases stay put."},
                                            // A minus moves the phases earlier.
                                            .rules = {.kind = NumberKind::integer,
                                                      .negative = true,
                                                      .required = true},
                                            .autofocus = true})}),
             .actions = {TextButton({.key = ValueKey("house-slip-cancel"),
                                     .onPressed = [d] { Navigator::pop(*d, false); },
                                     .child = Text("Cancel")}),
                         TextButton({.key = ValueKey("house-slip-save"),
                                     .onPressed = [d, slipForm] { closeIfValid(*d, *slipForm); },
                                     .child = Text("Slip dates")})},
             .width = 380});
      }});
  // A dialog dismissed without a button gives no value and counts as a cancel.
  if (!go.value_or(false)) co_return;
  // Zero stands for "nothing to do" and is also what remains when the text can't be read or lies
  // outside the range. The bounds make the cast to int fit: "-3" becomes -3 and moves phases
  // earlier, while "250000" stays 0 and ends here.
  int days = 0;
  if (const auto n = readNumber(field->text(), NumberKind::integer);
      n && *n >= -100000 && *n <= 100000)
    days = static_cast<int>(*n);
  if (days == 0) co_return;
  const int moved =
      co_await HousePlanService::instance().slipRemaining(days, fromId, widget().houseId);
  // The count comes from the service, so the message tells how many phases moved: 1 reads "Slipped
  // 1 phase", and 0 or 3 take the plural.
  showMessage("Slipped " + std::to_string(moved) + " phase" + (moved == 1 ? "" : "s"));
  co_await load();
}

Task<> HousePlanScreenState::addPhase() {
  if (!canEdit()) co_return;
  const auto title = co_await prompt("New phase", "Demo, paint, punch…");
  // A cancelled prompt and an empty title both end here, so no untitled phase is added.
  if (!title || title->empty()) co_return;
  co_await HousePlanService::instance().addPhase(widget().houseId, *title);
  co_await load();
}

Task<> HousePlanScreenState::seed() {
  if (!canEdit() || !bundle_) co_return;
  // A template is laid out only for a house without phases, so its phases never mix with ones
  // already there. The check comes before any question is asked.
  if (!bundle_->phases.empty()) {
    showMessage("Phases already exist. Add or edit them instead.");
    co_return;
  }
  const auto templateId = co_await showModalBottomSheet<std::string>(
      context(),
      {.builder = [](BuildContext& c) -> Widget {
         const auto& theme = WexloomTheme::of(c);
         BuildContext* d = &c;
         std::vector<Widget> rows{
             Text("What kind of job?", {.style = theme.titleLarge()}),
             Text("Starting dates only. Stretch, rename, or delete any phase.",
                  {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})};
         // Each id must be one that byId knows. It also forms the tile's key and is the value the
         // sheet returns, so the three uses have to stay the same.
         for (const char* id : {"flip", "renovation", "new_build"}) {
           const HousePlanTemplate plan = HousePlanTemplate::byId(id);
           const std::string key = id;
           rows.push_back(Card(
               {.margin = EdgeInsets::all(0),
                .child = ListTile({.key = ValueKey("house-template-" + key),
                                   .title = Text(plan.name),
                                   .subtitle = Text(plan.description),
                                   .trailing = Text(std::to_string(plan.phases.size()) + " phases"),
                                   .onTap = [d, key] { Navigator::pop(*d, key); }})}));
         }
         return SingleChildScrollView(
             {.padding = EdgeInsets::fromLTRB(16, 4, 16, 16),
              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 10,
                               .children = std::move(rows)})});
       },
       .isScrollControlled = true,
       .showDragHandle = true});
  if (!templateId) co_return;
  // The sheet hands back only the id, so the template is looked up again for its name and phases.
  const HousePlanTemplate plan = HousePlanTemplate::byId(*templateId);
  const HouseDay today = house_day::today();
  // The first day may lie up to 30 days back, for work already under way, or up to 540 days ahead.
  const auto first = co_await showDatePicker(
      context(), {.initialDate = today,
                  .firstDate = house_day::addDays(today, -30),
                  .lastDate = house_day::addDays(today, 540),
                  .helpText = "First day of " + toLowerText(plan.name)});
  if (!first) co_return;
  const HouseDay day = dayOf(*first);
  // The lambda is not a coroutine itself. It calls layOut, which takes the day and the plan by
  // value, so the running work holds its own copies and doesn't lean on the lambda's captures.
  co_await longAction([this, day, plan] { return layOut(day, plan); });
}

// Does the write alone. Edit rights and the absence of phases are checked in seed, so another
// caller would have to check both first.
Task<> HousePlanScreenState::layOut(HouseDay first, HousePlanTemplate plan) {
  co_await HousePlanService::instance().seedTemplate(widget().houseId, first, plan);
}

}  // namespace app
