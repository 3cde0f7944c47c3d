/*
 * Takes walkthrough notes, a job kind and a start date, gets a drafted plan from the agent
 * service, lists it for review and has the plan service write it as a house. The sheet has no
 * draft, a draft under review, or a written house that still lacks parts, and build() picks the
 * buttons from draft_, unfinished_ and busy_. requestDraft() and create() share busy_ and error_,
 * gather their outcome in locals, and look at closed_ after the await before touching the state.
 * The house leaves through Navigator::pop and reaches the caller as the result of show().
 */
#include "app/plan/house_draft_sheet.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/models/house_draft.h"
#include "app/models/two_product_ops.h"
#include "app/services/house_plan/house_draft_agent_service.h"
#include "app/services/house_plan/house_plan_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/segmented_button.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;

namespace {

constexpr const char* kNoAnswer = "The draft agent did not answer. Try again.";

// Parts that are not set are left out. The checks are for presence, so a budget of 0 still gets
// its part. A renovation with a 45000 budget, a contract of 1200.5 and the model name "rules"
// reads "12 Oak Lane · Typical renovation · Rehab $45000 · Contract $1200.50 · Model rules".
std::string summaryLine(const HouseDraftPlan& d) {
  std::string out = d.name + " · " + d.planTemplate().name;
  if (d.rehabBudget) out += " · Rehab " + ZivoZoreEngine::money(*d.rehabBudget);
  if (d.contractPrice) out += " · Contract " + ZivoZoreEngine::money(*d.contractPrice);
  if (d.model) out += " · Model " + *d.model;
  return out;
}

// One day with a budget of 1200.5 gives "1 day · $1200.50"; two days without a budget give "2
// days".
std::string phaseLine(const HouseDraftPhase& p) {
  std::string out = std::to_string(p.days) + " day" + (p.days == 1 ? "" : "s");
  if (p.budget) out += " · " + ZivoZoreEngine::money(*p.budget);
  return out;
}

HouseDay dayOf(const base::DateTime& d) {
  return house_day::of(d.year(), d.month(), d.day());
}

// A house written before a later write failed, with the draft it was made from: the retry
// finishes this house rather than making another.
struct UnfinishedHouse {
  HouseRecord house;
  // The plan as it was sent, start date filled in, so a retry depends on neither draft_ nor the
  // picker.
  HouseDraftPlan draft;
};

class HouseDraftSheetState : public State<HouseDraftSheet> {
 public:
  void dispose() override { closed_ = true; }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> rows{
        Text("Draft with Baltrune", {.style = theme.titleLarge()}),
        Text("Type or use the keyboard mic on your phone. Baltrune drafts the house. You accept. "
             "It never sends to crew.",
             {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}),
        SegmentedButton({.key = ValueKey("house-draft-kind"),
                         .segments = {{.value = "flip", .label = "Flip"},
                                      {.value = "renovation", .label = "Remodel"},
                                      {.value = "new_build", .label = "Build"}},
                         .selected = {jobKind_},
                         .onSelectionChanged =
                             [this](std::vector<std::string> picked) {
                               // front() needs a non-empty list, so an empty selection leaves the
                               // kind as it was.
                               if (!picked.empty()) setState([&] { jobKind_ = picked.front(); });
                             }}),
        ListTile({.key = ValueKey("house-draft-start"),
                  .leading = Icon(Icons::calendar_today),
                  .title = Text("Start " + dateTimeFormat("yMMMd", start_)),
                  .onTap = [this] { pickStart(); }}),
        TextField({.key = ValueKey("house-draft-notes"),
                   .controller = notes_,
                   .decoration = {.labelText = "Walkthrough notes",
                                  .hintText = "123 Oak, vacant flip. Demo kitchen and both baths. "
                                              "Need dumpster, 2x4s, mud. Start next Monday. "
                                              "Budget 45k."},
                   .maxLines = 8,
                   .minLines = 5,
                   .textCapitalization = TextCapitalization::sentences})};
    if (error_)
      rows.push_back(Text(*error_, {.key = ValueKey("house-draft-error"),
                                    .style = theme.bodyMedium().merge({.color = theme.error()})}));
    // While a written house waits to be finished, a new draft would not be the one it lacks.
    const bool canDraft = !busy_ && !unfinished_;
    // An empty function disables the button. "Drafting…" appears only for a first draft; once one
    // is under review, a new request shows its wait on the create button instead.
    rows.push_back(
        FilledButton({.key = ValueKey("house-draft-submit"),
                      .onPressed = canDraft ? [this] { requestDraft(); } : std::function<void()>(),
                      .child = Text(busy_ && !draft_ ? "Drafting…" : "Draft house")}));
    if (draft_) review(theme, rows);
    // A written house is not lost by closing the sheet: it goes back to the caller.
    return PopScope({.canPop = !unfinished_,
                     .onPopInvoked =
                         [this](bool didPop, const std::any&) {
                           if (!didPop && unfinished_)
                             Navigator::pop(this->context(), unfinished_->house);
                         },
                     .child = makeModalSheetSafeArea(
                         {.child = sheetPanel(theme.secondaryBackground(), std::move(rows)),
                          .heightFactor = 0.92})});
  }

 private:
  void review(const WexloomTheme& theme, std::vector<Widget>& rows) {
    const HouseDraftPlan& d = *draft_;
    const TextStyle secondary = theme.bodySmall().merge({.color = theme.secondaryText()});
    rows.push_back(
        Text("Review", {.key = ValueKey("house-draft-review"), .style = theme.titleMedium()}));
    rows.push_back(Text(summaryLine(d),
                        {.key = ValueKey("house-draft-summary"), .style = theme.bodyMedium()}));
    if (d.notes && !d.notes->empty())
      rows.push_back(
          Text(*d.notes, {.key = ValueKey("house-draft-notes-text"), .style = secondary}));
    for (std::size_t i = 0; i < d.warnings.size(); ++i)
      rows.push_back(Row({.key = ValueKey("house-draft-warning-" + std::to_string(i)),
                          .spacing = 8,
                          .children = {Icon(Icons::warning, {.size = 18, .color = theme.warning()}),
                                       Expanded({.child = Text(d.warnings[i])})}}));
    for (std::size_t i = 0; i < d.phases.size(); ++i)
      rows.push_back(Column({.key = ValueKey("house-draft-phase-" + std::to_string(i)),
                             .crossAxisAlignment = CrossAxisAlignment::start,
                             .children = {Text(d.phases[i].title, {.style = theme.bodyMedium()}),
                                          Text(phaseLine(d.phases[i]), {.style = secondary})}}));
    if (d.phases.empty())
      rows.push_back(Text(d.planTemplate().name + " phases will be laid out.",
                          {.key = ValueKey("house-draft-template"), .style = secondary}));
    for (std::size_t i = 0; i < d.buys.size(); ++i)
      rows.push_back(
          Text("• " + d.buys[i].title, {.key = ValueKey("house-draft-buy-" + std::to_string(i))}));
    // busy_ covers both requests, so this button is disabled and reads "Creating…" during a
    // redraft too. That keeps a draft from being created while its replacement is on the way.
    rows.push_back(
        FilledButton::tonal({.key = ValueKey("house-draft-create"),
                             .onPressed = busy_ ? std::function<void()>() : [this] { create(); },
                             .child = Text(busy_         ? "Creating…"
                                           : unfinished_ ? "Finish house (not sent to crew)"
                                                         : "Create house (not sent to crew)")}));
    if (unfinished_)
      rows.push_back(TextButton(
          {.key = ValueKey("house-draft-open"),
           .onPressed = busy_ ? std::function<void()>()
                              : [this] { Navigator::pop(context(), unfinished_->house); },
           .child = Text("Open house")}));
  }

  Task<> pickStart() {
    const HouseDay today = house_day::today();
    // The range is counted from today, not from start_, so opening the picker again does not widen
    // it.
    const auto picked =
        co_await showDatePicker(context(), {.initialDate = start_,
                                            .firstDate = house_day::addDays(today, -30),
                                            .lastDate = house_day::addDays(today, 540)});
    if (closed_ || !picked) co_return;
    setState([&] { start_ = dayOf(*picked); });
  }

  // A failure leaves the draft under review in place and only sets the error line; a new draft
  // replaces the old one whole.
  Task<> requestDraft() {
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    std::optional<HouseDraftPlan> drafted;
    std::optional<std::string> failure;
    try {
      // A cap, not a cancel: an answer after it is dropped.
      drafted = co_await base::timeout(
          HouseDraftAgentService::instance().draft(notes_->text(), jobKind_, start_),
          kHouseDraftAgentLimit);
    } catch (const base::TimeoutError&) {
      failure = kNoAnswer;
    } catch (...) {
      // std::current_exception() holds the failure only inside the handler, so the text is made
      // here.
      failure = failureText(std::current_exception());
    }
    if (closed_) co_return;
    // draft_ and busy_ change in one setState, so no build shows the new draft with its buttons
    // still disabled. error_ was cleared at the start and stays empty on success.
    setState([&] {
      if (drafted)
        draft_ = std::move(drafted);
      else
        error_ = std::move(failure);
      busy_ = false;
    });
  }

  // Writes the reviewed draft, or finishes the house a former attempt left behind. On success the
  // sheet closes with the house; on failure it stays open with an error, and a partly written
  // house is kept for the next press.
  Task<> create() {
    if (!draft_ || !draft_->canCreate()) co_return;
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    // A retry takes the plan the house was begun with, not draft_, so the remaining parts match
    // what is already written.
    HouseDraftPlan plan = unfinished_ ? unfinished_->draft : *draft_;
    // The draft's own date wins; the picker only fills a gap. A retry's plan got its date on the
    // first attempt, so picking another day in between does not move the phases.
    if (!plan.startDate) plan.startDate = start_;
    std::optional<HouseRecord> written;
    if (unfinished_) written = unfinished_->house;
    std::optional<HouseRecord> house;
    std::optional<UnfinishedHouse> unfinished;
    std::optional<std::string> failure;
    try {
      // On a first attempt `written` is empty; on a retry it tells the service which house to
      // finish.
      house = co_await HousePlanService::instance().applyDraft(plan, written);
    } catch (const HouseDraftIncomplete& e) {
      unfinished = UnfinishedHouse{e.house(), plan};
      failure = e.what();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (closed_) co_return;
    if (house) {
      // busy_ stays true on this way out, so the buttons do not come back while the sheet closes.
      Navigator::pop(context(), *house);
      co_return;
    }
    setState([&] {
      // Replaced only when this attempt left a house behind. Another kind of failure during a
      // retry keeps the earlier one, so the next press still finishes that house.
      if (unfinished) unfinished_ = std::move(unfinished);
      error_ = std::move(failure);
      busy_ = false;
    });
  }

  // Goes out with the draft request only; the created house takes its kind from the draft.
  std::string jobKind_ = "flip";
  HouseDay start_ = house_day::today();
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
  std::optional<HouseDraftPlan> draft_;
  std::optional<UnfinishedHouse> unfinished_;
  std::optional<std::string> error_;
  bool busy_ = false;
  // Set by dispose() and read after each co_await, since a request can outlast the sheet.
  bool closed_ = false;
};

}  // namespace

HouseDraftSheet::HouseDraftSheet(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> HouseDraftSheet::createState() const {
  return std::make_shared<HouseDraftSheetState>();
}

base::Future<std::optional<HouseRecord>> HouseDraftSheet::show(BuildContext& context) {
  return showModalBottomSheet<HouseRecord>(
      context, {.builder = [](BuildContext&) -> Widget { return make<HouseDraftSheet>(); },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent,
                .showDragHandle = true});
}

}  // namespace app
