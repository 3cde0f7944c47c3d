/*
 * Shows the forecast's buy list and product-line goals, and turns ticked parts into an RFQ. load()
 * fills lines_ and productLines_ from PlanForecastService, and build() derives the filtered rows,
 * the totals and the button states from them each time. Ticks live apart in selection_, keyed by
 * part id, and createRfq() matches them against lines_. The goal and settings dialogs keep their
 * edits in a shared object that outlasts the dialog, save through their service, and then call
 * load() so the list is computed anew. Dialogs work on copies taken before they open, so a reload
 * behind them can't pull data away.
 */
#include "app/plan/plan_forecast_tab.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/plan/plan_quotes_tab.h"
#include "app/services/plan/plan_forecast_service.h"
#include "app/services/plan/plan_quote_service.h"
#include "app/services/plan/plan_settings_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/form_dialog.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kStockIcon{0xe1db}, kWarningIcon{0xe002}, kQuotationIcon{0xf1b6};

constexpr const char* kExplanation =
    "Parts sales use completed invoice years. A product-line goal sets how many units to build "
    "and leaves that number alone when R&D changes a part. The blanket order for that part "
    "changes. Open estimates stay win-weighted, and on-hand and on-order are already netted. "
    "Parts with no purchase and no sent RFQ in the quiet window are listed so purchasing can ask "
    "if they are still available.";

std::string whole(double v) {
  char buf[64];
  // Halves away from zero (12.5 shows as 13), not printf's to even.
  std::snprintf(buf, sizeof buf, "%.0f", std::round(v));
  return buf;
}

std::string day(const base::DateTime& t) {
  return intl::formatDate("yMMMd", t);
}

// Joins the codes with a middle dot. Just "availability-check" has its own wording; other codes
// appear as they came, so a new code shows up raw until it gets a case here.
std::string exceptionLabel(const std::vector<std::string>& codes) {
  std::string out;
  for (const std::string& c : codes) {
    if (!out.empty()) out += " \xC2\xB7 ";
    out += c == "availability-check" ? "quote \xE2\x80\x94 no recent purchase or RFQ" : c;
  }
  return out;
}

// What the goal dialog returns on Save. Two kinds of nothing must stay apart: no GoalResult at all
// means the dialog was left without saving, while a GoalResult with empty targetUnits is a save
// without a number, which is passed on to the service.
struct GoalResult {
  std::int64_t bomId = 0;
  std::optional<double> targetUnits;
};

// The host supplies both ways out of the tab: onOpenRfq receives the id of an RFQ that createRfq()
// has just made, and onOpenQuotes is the action of the empty list.
class ForecastTab : public StatefulWidget {
 public:
  ForecastTab(std::function<void(std::int64_t)> onOpenRfq, std::function<void()> onOpenQuotes)
      : onOpenRfq(std::move(onOpenRfq)), onOpenQuotes(std::move(onOpenQuotes)) {}
  std::function<void(std::int64_t)> onOpenRfq;
  std::function<void()> onOpenQuotes;
  std::shared_ptr<StateBase> createState() const override;
};

class ForecastTabState : public State<ForecastTab> {
 public:
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Loading is tested before the error, so a retry swaps the error view for the spinner at once.
    // The list below is reached when the last load() succeeded.
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("plan-forecast-loading")}));
    if (error_)
      return Center(
          Column({.key = ValueKey("plan-forecast-error"),
                  .mainAxisSize = MainAxisSize::min,
                  .spacing = 8,
                  .children = {Text("Could not load the buy list.", {.style = theme.titleMedium()}),
                               Text(*error_),
                               TextButton({.key = ValueKey("plan-forecast-retry"),
                                           .onPressed = [this] { load(); },
                                           .child = Text("Try again")})}}));
    // These point into lines_ and are good for this build alone, because load() replaces the
    // vector. Callbacks that live longer copy the id instead.
    std::vector<const PlanForecastLine*> shown;
    double cash = 0;
    int quiet = 0;
    for (const PlanForecastLine& l : lines_) {
      // Counted ahead of the filter, so the "Quote quiet" button also speaks for quiet lines that
      // the buy-only switch hides. The cash total, by contrast, adds up the shown lines alone.
      if (l.hasException("availability-check")) ++quiet;
      if (buyOnly_ && !l.needsRfq()) continue;
      shown.push_back(&l);
      cash += l.extendedCost;
    }
    std::vector<Widget> c;
    c.push_back(SwitchListTile({.key = ValueKey("plan-forecast-buy-only"),
                                .value = buyOnly_,
                                .onChanged = [this](bool on) { setState([&] { buyOnly_ = on; }); },
                                .title = Text("Show buy list only"),
                                .subtitle = Text(std::to_string(shown.size()) + " lines \xC2\xB7 " +
                                                 planCurrencyText(cash) + " estimated cash")}));
    c.push_back(Padding(
        {.padding = EdgeInsets::symmetric(16, 4),
         .child = Text(kExplanation, {.style = TextStyleHelper::override(
                                          theme.bodySmall(), {.color = theme.secondaryText()})})}));
    if (!productLines_.empty()) c.push_back(productStrip(theme));
    // An empty list is no dead end: the message depends on the switch, since turning it off can
    // bring rows back when buyOnly_ is what hides them.
    if (shown.empty()) {
      c.push_back(BaltruneEmptyState(
          {.key = ValueKey("plan-forecast-empty"),
           .icon = kStockIcon,
           .title = "Nothing to buy in this window.",
           .message = buyOnly_ ? "Turn off \xE2\x80\x9CShow buy list only\xE2\x80\x9D to see every "
                                 "part, or open Quotes for RFQs you already started."
                               : "Open Quotes if you already started an RFQ.",
           .actionLabel = "Open Quotes",
           .onAction = [this] { widget().onOpenQuotes(); }}));
    }
    for (const PlanForecastLine* l : shown) c.push_back(lineRow(*l, theme));
    // "Product goals" has no callback without product lines, in step with editGoals(), which
    // returns at once in that case. Passing nullopt opens the dialog on the first line.
    std::vector<Widget> buttons{
        TextButton({.key = ValueKey("plan-forecast-settings"),
                    .onPressed = [this] { editSettings(); },
                    .child = Text("Settings")}),
        TextButton({.key = ValueKey("plan-forecast-goals"),
                    .onPressed = productLines_.empty()
                                     ? std::function<void()>()
                                     : std::function<void()>([this] { editGoals(std::nullopt); }),
                    .child = Text("Product goals")})};
    if (quiet > 0)
      buttons.push_back(TextButton({.key = ValueKey("plan-forecast-quiet"),
                                    .onPressed = [this] { selectQuiet(); },
                                    .child = Text("Quote quiet (" + std::to_string(quiet) + ")")}));
    buttons.push_back(Spacer());
    // No callback while nothing is ticked or an RFQ is being created, so one press can't lead to
    // two RFQs during the service call. The number on the button counts ticked ids, including rows
    // the filter currently hides.
    buttons.push_back(FilledButton(
        {.key = ValueKey("plan-forecast-rfq"),
         .onPressed = selection_.empty() || creating_
                          ? std::function<void()>()
                          : std::function<void()>([this] { createRfq(); }),
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 6,
                       .children = {Icon(kQuotationIcon),
                                    Text("RFQ " + std::to_string(selection_.size()))}})}));
    return Column(
        {.children = {Expanded({.child = ListView({.children = std::move(c)})}),
                      Padding({.padding = EdgeInsets::all(8),
                               .child = Row({.spacing = 4, .children = std::move(buttons)})})}});
  }

 private:
  // One card per product line, in a strip that scrolls sideways. A horizontal list needs a bounded
  // height inside the vertical one, hence the fixed SizedBox around it.
  Widget productStrip(const WexloomTheme& theme) {
    std::vector<Widget> cards;
    for (const PlanProductLineForecast& p : productLines_) {
      // With a goal, planUnits is the goal and the history stands beside it for comparison: 40 and
      // 32.6 read "Goal 40 · history 33". Without one, planUnits is labelled as an estimate.
      std::vector<Widget> text{Text(p.name, {.style = theme.titleSmall(), .maxLines = 1}),
                               Text(p.hasGoal ? "Goal " + whole(p.planUnits) +
                                                    " \xC2\xB7 history " + whole(p.historyUnits)
                                              : "Production estimate " + whole(p.planUnits))};
      if (!p.rdNotes.empty())
        text.push_back(Text("R&D keeps this goal and changes the blanket.",
                            {.style = TextStyleHelper::override(
                                 theme.bodySmall(), {.color = theme.secondaryText()})}));
      // Copied out because the tap may come after load() has replaced productLines_, when p would
      // refer to a destroyed element.
      const std::int64_t bom = p.bomId;
      cards.push_back(SizedBox(
          {.width = 240,
           .child =
               Card({.key = ValueKey("plan-line-" + std::to_string(bom)),
                     .child = InkWell(
                         {.onTap = [this, bom] { editGoals(bom); },
                          .child = Padding(
                              {.padding = EdgeInsets::all(12),
                               .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .spacing = 4,
                                                .children = std::move(text)})})})})}));
    }
    return SizedBox({.height = 110,
                     .child = ListView({.scrollDirection = Axis::horizontal,
                                        .padding = EdgeInsets::symmetric(12, 0),
                                        .children = std::move(cards)})});
  }

  Widget lineRow(const PlanForecastLine& l, const WexloomTheme& theme) {
    // A line can be listed merely to ask whether the part is still available. With the exception
    // and a suggested quantity of 0 the title asks for a quote; with the exception and 12.5 it
    // still reads "buy 13", and the exception text appears in the subtitle.
    const bool quietOnly = l.hasException("availability-check") && !(l.suggestedQty > 0);
    std::string title = l.part.partNumber + (quietOnly ? " \xC2\xB7 quote for availability"
                                                       : " \xC2\xB7 buy " + whole(l.suggestedQty));
    std::string sub = "Need " + day(l.needDate);
    // orderBy is optional, so the date is left out of the text when there is none.
    if (l.orderBy) sub += " \xC2\xB7 order by " + day(*l.orderBy);
    sub += "\nSales est " + whole(l.salesEstimate) + " \xC2\xB7 blanket " + whole(l.blanketQty);
    // whole() prints a minus by itself, so a sign is added just for increases: 3 gives "R&D +3"
    // and -3 gives "R&D -3". A delta of exactly 0 is left out.
    if (l.rdDelta != 0)
      sub += " \xC2\xB7 R&D " + std::string(l.rdDelta > 0 ? "+" : "") + whole(l.rdDelta);
    sub += " \xC2\xB7 on hand " + whole(l.part.onHand);
    if (!l.exceptions.empty()) sub += "\n" + exceptionLabel(l.exceptions);
    // The checkbox callback captures this copy, not l, which belongs to lines_ and may be gone by
    // the time of a tap.
    const std::int64_t id = l.part.id;
    // The order sets the priority: a controlled part shows the lock even when it is overdue, and
    // the warning icon goes to overdue parts that are not controlled. Overdue is judged against
    // the clock at build time.
    Widget icon = l.part.isControlled                ? Icon(Icons::lock)
                  : l.overdue(base::DateTime::now()) ? Icon(kWarningIcon, {.color = theme.error()})
                                                     : Icon(kStockIcon);
    return CheckboxListTile({.key = ValueKey("plan-part-" + std::to_string(id)),
                             .value = selection_.contains(id),
                             .onChanged =
                                 [this, id](std::optional<bool> on) {
                                   // The tick is stored in selection_ and read back on the
                                   // rebuild, so the row holds no state of its own. A checkbox
                                   // value of null counts as unticked.
                                   setState([&] {
                                     if (on.value_or(false))
                                       selection_.insert(id);
                                     else
                                       selection_.erase(id);
                                   });
                                 },
                             .title = Text(title),
                             .subtitle = Text(sub),
                             .secondary = icon,
                             .isThreeLine = true});
  }

  // The snack bar's result is deliberately not awaited, so the caller carries on without waiting
  // for the message to close.
  void snack(const std::string& text, base::Duration shown = std::chrono::seconds(4)) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = shown})));
  }

  // Fetches the whole bundle and swaps both lists in one setState, so a build never pairs new
  // lines with old product lines. selection_ is not touched, which lets ticks survive a reload
  // after a goal or settings change.
  Task<> load() {
    setState([&] {
      // Clearing the old error together with setting loading_ lets a retry start fresh; otherwise
      // a success would still show the earlier failure, as build() tests error_ before the lists.
      loading_ = true;
      error_.reset();
    });
    try {
      PlanForecastBundle bundle = co_await PlanForecastService::instance().compute();
      setState([&] {
        lines_ = std::move(bundle.lines);
        productLines_ = std::move(bundle.productLines);
        loading_ = false;
      });
    } catch (const std::exception&) {
      // Has to run inside the handler, where std::current_exception() still refers to the failure.
      // loading_ must also drop on this path, or the spinner would hide the error and its retry
      // button.
      const std::string text = failureText(std::current_exception());
      setState([&] {
        error_ = text;
        loading_ = false;
      });
    }
  }

  // Adds the quiet lines to the present ticks without removing others; the set ignores ids it
  // already holds. It walks lines_, not the shown rows, so quiet parts hidden by the filter are
  // ticked as well.
  void selectQuiet() {
    setState([&] {
      for (const PlanForecastLine& l : lines_)
        if (l.hasException("availability-check")) selection_.insert(l.part.id);
    });
  }

  // Asks for suppliers, then creates one RFQ from the ticked lines and opens it. The steps stop
  // early, with nothing created, if there is no supplier or the dialog is not confirmed.
  Task<> createRfq() {
    // The lines are copied before the first co_await, so the RFQ is made from what was ticked at
    // the press, even if lines_ or the ticks change while the dialog is open. They keep the order
    // of lines_.
    std::vector<PlanForecastLine> picked;
    for (const PlanForecastLine& l : lines_)
      if (selection_.contains(l.part.id)) picked.push_back(l);
    const std::vector<SupplierRow> suppliers =
        co_await PurchaseOrderService::instance().getSuppliers();
    if (suppliers.empty()) {
      snack("Add a supplier first.");
      co_return;
    }
    // Shared between the dialog's callbacks and this coroutine, which reads the choice after the
    // dialog has closed. A local captured by value would give each rebuild its own copy and lose
    // the ticks.
    auto ticked = std::make_shared<std::vector<std::int64_t>>();
    const auto yes = co_await showDialog<bool>(
        context(), {.builder = [suppliers, ticked](BuildContext&) -> Widget {
          return StatefulBuilder(
              {.builder = [suppliers, ticked](BuildContext& c, const StateSetter& set) {
                // The buttons close the dialog through its own context, not the tab's.
                BuildContext* d = &c;
                std::vector<Widget> rows;
                for (const SupplierRow& s : suppliers) {
                  const std::int64_t id = s.id();
                  const bool on = std::find(ticked->begin(), ticked->end(), id) != ticked->end();
                  rows.push_back(CheckboxListTile(
                      {.key = ValueKey("plan-rfq-supplier-" + std::to_string(id)),
                       .value = on,
                       .onChanged =
                           [ticked, id, set](std::optional<bool> v) {
                             set([&] {
                               // Erasing first makes the update the same for both directions and
                               // rules out duplicates. Ticking 7, then 3, then clearing 7 leaves
                               // just 3; a repeated tick of 7 would move it to the end instead of
                               // adding it twice.
                               std::erase(*ticked, id);
                               if (v.value_or(false)) ticked->push_back(id);
                             });
                           },
                       .title = Text(s.supplierName().value_or("Supplier " + std::to_string(id))),
                       .subtitle = Text(s.supplierEmail().value_or("No email"))}));
                }
                // "Create RFQ" has no callback until a supplier is ticked. Since ticks go through
                // set, the dialog rebuilds after each one and the button follows.
                return AlertDialog(
                    {.title = Text("Send RFQ to"),
                     .content =
                         SingleChildScrollView({.child = Column({.mainAxisSize = MainAxisSize::min,
                                                                 .children = std::move(rows)})}),
                     .actions = {TextButton({.key = ValueKey("plan-rfq-cancel"),
                                             .onPressed = [d] { Navigator::pop(*d, false); },
                                             .child = Text("Cancel")}),
                                 FilledButton({.key = ValueKey("plan-rfq-create"),
                                               .onPressed = ticked->empty()
                                                                ? std::function<void()>()
                                                                : std::function<void()>([d] {
                                                                    Navigator::pop(*d, true);
                                                                  }),
                                               .child = Text("Create RFQ")})},
                     .width = 420});
              }});
        }});
    // Cancel returns false, and a dialog closed without a value gives an empty optional; both end
    // here. The second test keeps an empty supplier list from reaching the service.
    if (!yes.value_or(false) || ticked->empty()) co_return;
    // From here until the service answers, the RFQ button is disabled. Both outcomes below must
    // reset the flag, or no further RFQ could be started from this tab.
    setState([&] { creating_ = true; });
    try {
      const std::int64_t id =
          co_await PlanQuoteService::instance().createRfqFromForecast(picked, *ticked);
      setState([&] { creating_ = false; });
      widget().onOpenRfq(id);
    } catch (const std::exception&) {
      // The message is taken while the exception is still current. The ticks stay as they were, so
      // the user can try again without choosing the parts anew.
      const std::string text = failureText(std::current_exception());
      setState([&] { creating_ = false; });
      snack(text);
    }
  }

  // Edits the yearly build goal of one product line. A card passes its own bomId; the button
  // passes nullopt and starts on the first line, and the dropdown can switch lines in either case.
  Task<> editGoals(std::optional<std::int64_t> bomId) {
    // Read once, so the year named in the dialog is the year the goal is saved under, even if the
    // dialog stays open past New Year.
    const int year = base::DateTime::now().year();
    // A copy, because load() may replace productLines_ while the dialog waits. The check for empty
    // comes before the calls to front() further down, which need at least one element.
    const std::vector<PlanProductLineForecast> lines = productLines_;
    if (lines.empty()) co_return;
    // Holds the edit across dialog rebuilds; the builder and save share it by pointer. Keeping the
    // controller here means a rebuild doesn't wipe the typed text.
    struct Editor {
      std::int64_t bomId = 0;
      std::shared_ptr<TextEditingController> units = TextEditingController::create();
      GlobalKey<FormState> form;
    };
    auto editor = std::make_shared<Editor>();
    // The first line is the fallback: a bomId that matches nothing in the list leaves it in place,
    // so the dropdown's value is one of its items.
    editor->bomId = lines.front().bomId;
    for (const auto& l : lines)
      if (bomId && l.bomId == *bomId) editor->bomId = l.bomId;
    // Returns a reference into the closure's own copy of lines, so the reference is good as long
    // as that copy of the lambda lives. Callbacks therefore capture lineOf by value.
    const auto lineOf = [lines](std::int64_t id) -> const PlanProductLineForecast& {
      for (const auto& l : lines)
        if (l.bomId == id) return l;
      return lines.front();
    };
    // planGoalText() rather than whole(), because this text is read back on save: a goal of 12.5
    // must not come back as 13.
    editor->units->setText(planGoalText(lineOf(editor->bomId).goalUnits));
    const auto result = co_await showDialog<GoalResult>(
        context(), {.builder = [editor, lines, lineOf, year](BuildContext&) -> Widget {
          return StatefulBuilder({.builder = [editor, lines, lineOf, year](BuildContext& c,
                                                                           const StateSetter& set) {
            BuildContext* d = &c;
            // Shared by the Save button and the field's submit action, so both validate before
            // closing. The number is read from the text at this moment, not tracked while typing.
            const auto save = [editor, d] {
              auto* form = editor->form.currentState();
              if (form && !form->validate()) return;  // stays open, the reason under the field
              Navigator::pop(*d, GoalResult{editor->bomId,
                                            readNumber(editor->units->text(), NumberKind::quantity)});
            };
            std::vector<DropdownMenuItem<std::int64_t>> items;
            for (const auto& l : lines) items.push_back({l.bomId, Text(l.name)});
            // Looked up on each rebuild, so the history in the helper text and the R&D notes
            // follow the dropdown.
            const PlanProductLineForecast& line = lineOf(editor->bomId);
            std::vector<Widget> content{
                Text("Choose the product line, then enter how many units to build in " +
                     std::to_string(year) +
                     ". An R&D change on that line does not move this number. It changes the "
                     "blanket for the parts it touches."),
                DropdownButton<std::int64_t>(
                    {.key = ValueKey("plan-goal-line"),
                     .value = editor->bomId,
                     .items = std::move(items),
                     .onChanged =
                         [editor, lineOf, set](std::optional<std::int64_t> v) {
                           // Choosing the line already shown does nothing; without this test it
                           // would overwrite a number the user has typed but not saved.
                           if (!v || *v == editor->bomId) return;
                           set([&] {
                             // The field then takes the new line's stored goal. A number typed for
                             // the previous line is dropped, because one dialog saves one line's
                             // goal.
                             editor->bomId = *v;
                             editor->units->setText(planGoalText(lineOf(*v).goalUnits));
                           });
                         },
                     .decoration = {.labelText = "Product line"},
                     .isExpanded = true}),
                NumberFormField({.key = ValueKey("plan-goal-units"),
                                 .controller = editor->units,
                                 .decoration = {.labelText = "Units to build",
                                                .helperText =
                                                    "History " + whole(line.historyUnits) +
                                                    " / year. Leave blank to plan from that history."},
                                 .rules = {.kind = NumberKind::quantity},
                                 .autofocus = true,
                                 .onSubmitted = [save](const std::string&) { save(); }})};
            for (const std::string& note : line.rdNotes) content.push_back(Text(note));
            return AlertDialog(
                {.title = Text("Product line goal"),
                 .content = SingleChildScrollView(
                     {.child = Form({.key = editor->form,
                                     .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                      .mainAxisSize = MainAxisSize::min,
                                                      .spacing = 8,
                                                      .children = std::move(content)})})}),
                 .actions = {TextButton({.key = ValueKey("plan-goal-cancel"),
                                         .onPressed = [d] { Navigator::pop(*d); },
                                         .child = Text("Cancel")}),
                             TextButton({.key = ValueKey("plan-goal-save"),
                                         .onPressed = save,
                                         .child = Text("Save")})},
                 .width = 420});
          }});
        }});
    // Cancel pops without a value and lands here. A blank goal doesn't, as it arrives inside a
    // GoalResult.
    if (!result) co_return;
    co_await PlanForecastService::instance().saveProductGoal(result->bomId, result->targetUnits,
                                                             year);
    // Runs after the save has completed, so the forecast is computed with the new goal in place.
    co_await load();
  }

  // Loads the stored settings, lets the user edit them as text and writes them back on Save. The
  // fields are converted back to numbers after the dialog has closed, which is why the controllers
  // live in a shared SettingsForm.
  Task<> editSettings() {
    const PlanSettingsSnapshot stored = co_await PlanSettingsService::instance().load();
    struct SettingsForm {
      bool bypass = false;
      std::shared_ptr<TextEditingController> win, safety, crew, hours, margin, quiet;
      GlobalKey<FormState> key;
    };
    auto form = std::make_shared<SettingsForm>();
    form->bypass = stored.bypassConfirmWhenTrusted;
    // The rate is stored as a fraction and edited as a percentage, so 0.35 shows as "35". Rounding
    // matters here: 0.29 * 100 comes out just below 29 in floating point, and truncation would
    // show 28.
    form->win = TextEditingController::create(whole(stored.defaultWinRate * 100));
    form->safety = TextEditingController::create(std::to_string(stored.safetyDays));
    form->crew = TextEditingController::create(std::to_string(stored.crewCount));
    form->hours = TextEditingController::create(whole(stored.weeklyCapacityHours));
    form->margin = TextEditingController::create(whole(stored.marginFloorPercent));
    form->quiet = TextEditingController::create(std::to_string(stored.quoteQuietMonths));
    const auto yes = co_await showDialog<bool>(
        context(), {.builder = [form](BuildContext&) -> Widget {
          return StatefulBuilder({.builder = [form](BuildContext& c, const StateSetter& set) {
            BuildContext* d = &c;
            // The settings take negatives and zero as entered, but the quiet months, which are
            // stored as 1 at least; a blank is no setting.
            const auto field = [](const char* key, const char* label,
                                  std::shared_ptr<TextEditingController> controller,
                                  NumberKind kind, bool fromOne = false, std::string helper = "") {
              // fromOne switches off negative numbers and zero together, so a whole-number field
              // then starts at 1. Required applies to each field, whichever way that flag is set.
              return NumberFormField(
                  {.key = ValueKey(key),
                   .controller = std::move(controller),
                   .decoration = {.labelText = label, .helperText = std::move(helper)},
                   .rules = {.kind = kind,
                             .negative = !fromOne,
                             .zero = !fromOne,
                             .required = true}});
            };
            return AlertDialog(
                {.title = Text("Plan settings"),
                 .content = SingleChildScrollView(
                     {.child = Form({.key = form->key, .child = Column(
                          {.mainAxisSize = MainAxisSize::min,
                           .spacing = 8,
                           .children =
                               {SwitchListTile(
                                    {.key = ValueKey("plan-settings-bypass"),
                                     .value = form->bypass,
                                     .onChanged =
                                         [form, set](bool on) { set([&] { form->bypass = on; }); },
                                     .title = Text("Send trusted picks without confirm"),
                                     .subtitle = Text("Send complete, on-time picks now. "
                                                      "Hire/slip, late quotes, "
                                                      "empty documents, and controlled files "
                                                      "without an NDA still "
                                                      "wait on Confirm.")}),
                                field("plan-settings-win", "Default win % on open estimates",
                                      form->win, NumberKind::percent),
                                field("plan-settings-safety", "Safety days", form->safety,
                                      NumberKind::integer),
                                field("plan-settings-crew", "Crew count", form->crew,
                                      NumberKind::integer),
                                field("plan-settings-hours", "Hours per person per week",
                                      form->hours, NumberKind::hours),
                                field("plan-settings-margin", "Margin floor %", form->margin,
                                      NumberKind::percent),
                                field("plan-settings-quiet", "Months before an availability quote",
                                      form->quiet, NumberKind::integer, true,
                                      "Quote a part again when it has not been purchased or sent "
                                      "on an "
                                      "RFQ in this many months.")}})})}),
                 .actions = {TextButton({.key = ValueKey("plan-settings-cancel"),
                                         .onPressed = [d] { Navigator::pop(*d, false); },
                                         .child = Text("Cancel")}),
                             TextButton({.key = ValueKey("plan-settings-save"),
                                         .onPressed = [d, form] { closeIfValid(*d, form->key); },
                                         .child = Text("Save")})},
                 .maxContentHeightFactor = 0.7});
          }});
        }});
    // Nothing is written unless the dialog returns true, so Cancel leaves the stored settings
    // alone.
    if (!yes.value_or(false)) co_return;
    // Starting from the stored snapshot carries over whatever settings this dialog has no field
    // for.
    PlanSettingsSnapshot next = stored;
    next.bypassConfirmWhenTrusted = form->bypass;
    const auto number = [](const std::shared_ptr<TextEditingController>& c, NumberKind kind) {
      return readNumber(c->text(), kind);
    };
    // Falls back to the stored value when the text gives no number or one too large for an int. An
    // entry of 3000000000 keeps the old value, because casting such a double to int is undefined
    // behaviour; -5 passes through as -5.
    const auto wholeOf = [&](const std::shared_ptr<TextEditingController>& c, int kept) {
      const auto n = number(c, NumberKind::integer);
      return n && std::abs(*n) <= std::numeric_limits<int>::max() ? static_cast<int>(*n) : kept;
    };
    // Turns the percentage back into the stored fraction, so "40" becomes 0.4.
    next.defaultWinRate = number(form->win, NumberKind::percent).value_or(35) / 100;
    next.safetyDays = wholeOf(form->safety, stored.safetyDays);
    next.crewCount = wholeOf(form->crew, stored.crewCount);
    next.weeklyCapacityHours = number(form->hours, NumberKind::hours).value_or(stored.weeklyCapacityHours);
    next.marginFloorPercent =
        number(form->margin, NumberKind::percent).value_or(stored.marginFloorPercent);
    next.quoteQuietMonths = wholeOf(form->quiet, stored.quoteQuietMonths);
    co_await PlanSettingsService::instance().save(next);
    // The settings feed the forecast, so the list is computed again once the save is done.
    co_await load();
  }

  // The full forecast as loaded. The buy-only filter is applied in build(), so flipping the switch
  // needs no new service call.
  std::vector<PlanForecastLine> lines_;
  std::vector<PlanProductLineForecast> productLines_;
  // Holds part ids, not row positions, so ticks stay with their parts when the filter or a reload
  // changes the rows.
  std::set<std::int64_t> selection_;
  // Starts true, so a build that comes before the first result shows the spinner and not an empty
  // list.
  bool loading_ = true;
  bool buyOnly_ = true;
  bool creating_ = false;
  // Set when the last load() failed; its presence alone selects the error view.
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> ForecastTab::createState() const {
  return std::make_shared<ForecastTabState>();
}

}  // namespace

// Text for a goal field that will be read back as a number. No goal gives an empty field. Whole
// values go through whole() because std::to_chars picks the shortest form, which for 100000 would
// be "1e+05".
std::string planGoalText(const std::optional<double>& units) {
  if (!units) return "";
  if (*units == std::floor(*units)) return whole(*units);
  char buf[64];
  // Gives the fewest digits that still read back as the same double, so 12.5 stays "12.5" and an
  // untouched goal isn't altered by saving. No terminator is written, so the string is built from
  // the end pointer, and a failed conversion yields an empty string.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *units);
  return std::string(buf, ec == std::errc() ? end : buf);
}

Widget PlanForecastTab(std::function<void(std::int64_t)> onOpenRfq,
                       std::function<void()> onOpenQuotes) {
  return make<ForecastTab>(std::move(onOpenRfq), std::move(onOpenQuotes));
}

}  // namespace app
