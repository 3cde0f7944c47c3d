/*
 * Shows one month's commissions on two tabs, a payout run with totals by technician and a list of
 * plans, and lets the user change both through dialogs. The state loads plans, entries and
 * technicians together, and build() draws a spinner, an error page or the tabs from what that load
 * left behind. Each change follows one path: a dialog fills a shared draft or asks for a yes, the
 * answer goes to _write(), and a successful write starts a fresh load instead of patching the
 * lists in memory. Service calls go through a set of functions copied when the state starts, so a
 * test's replacement has to be set before the screen is created.
 */
#include "app/finance/commissions_screen.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

#include "app/services/scheduling/scheduling_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/field_numbers.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/form_dialog.h"
#include "app/widgets/snack_message.h"
#include "base/async.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

namespace {

using namespace ui;

// Holds the replacement set by setForTesting(); empty means the app's own services. Being a
// function-local static, it is built on first use and so doesn't depend on the order in which
// other globals are initialised.
std::optional<CommissionsScreenServices>& testServices() {
  static std::optional<CommissionsScreenServices> services;
  return services;
}

// Indexed from 0 while months count from 1, so readers subtract one.
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

void showFor(BuildContext& context, const std::string& text, base::Duration duration) {
  (void)ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = duration}));
}

// The margin is at the bottom alone, so cards stacked in a column space themselves. An empty key
// is fine where a wrapper carries the key, as the plan rows do with their InkWell.
Widget card(const WexloomTheme& theme, Key key, Widget child) {
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(14),
                    .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                .border = Border::all(BorderSide{
                                                    .color = theme.alternate(), .width = 1}),
                                                .borderRadius = BorderRadius::circular(12)},
                    .margin = EdgeInsets::fromLTRB(0, 0, 0, 10),
                    .child = std::move(child)});
}

// What the plan dialog edits. It is shared between the dialog's closures and _editPlan(), so typed
// values survive rebuilds of the dialog and can still be read after it has closed. The defaults
// here are those of a new plan.
struct PlanDraft {
  std::shared_ptr<TextEditingController> name = TextEditingController::create();
  std::shared_ptr<TextEditingController> rate = TextEditingController::create();
  CommissionBasis basis = CommissionBasis::percentRevenue;
  bool active = true;
  GlobalKey<FormState> form;
};

// What the record dialog edits, shared in the same way as PlanDraft. It holds a whole copy of the
// chosen plan rather than its id, because addEntry() is given the plan itself.
struct EntryDraft {
  std::string userId;
  CommissionPlan plan;
  std::shared_ptr<TextEditingController> amount = TextEditingController::create();
  GlobalKey<FormState> form;
};

// Used both for the rate field's rules and for reading the text after Save. The two must agree, or
// a rate accepted as one kind would be parsed as another.
NumberKind rateKind(CommissionBasis basis) {
  return basis == CommissionBasis::flatPerJob ? NumberKind::money : NumberKind::percent;
}

Widget dialogButton(const char* key, const char* text, std::function<void()> onPressed) {
  return TextButton({.key = ValueKey(key), .onPressed = std::move(onPressed), .child = Text(text)});
}

// The members are replaced together by _load() and otherwise just read, apart from month_, which
// _changeMonth() moves before it reloads. Methods that wait on a dialog or a service keep the
// state alive through a shared pointer and check mounted() before touching the screen again.
class CommissionsState : public State<CommissionsScreen> {
 public:
  void initState() override {
    // Copied once, so a later setForTesting() doesn't reach a screen that is already running.
    services_ = CommissionsScreenServices::current();
    _load();
  }
  void dispose() override {
    // The controller was given this state as its vsync, so the state lets go of it before the base
    // class is disposed.
    tabs_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Created on the first build and kept, so the chosen tab survives reloads, during which the
    // TabBarView is replaced by the spinner. The length must match both the tab labels and the
    // children of the TabBarView.
    if (!tabs_)
      tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    Widget body;
    // Loading wins over an error, and an error wins over data. A reload therefore hides the lists
    // already held, though they stay in the members until new ones arrive.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("commissions-loading")}));
    } else if (loadError_) {
      body = BaltruneLoadFailure(
          "Could not load commissions.", *loadError_, [this] { _load(); }, "commissions-retry");
    } else {
      // A pull, F5 or Ctrl+R on either tab loads everything again.
      auto refreshing = [this](Widget page) {
        // Passing on the load's own future ties the refresh gesture to the end of that load,
        // including one whose result is dropped because a newer load has started.
        return RefreshIndicator(
            {.onRefresh = [this]() -> base::Future<void> { return _load().future(); },
             .child = std::move(page)});
      };
      body = TabBarView({.controller = tabs_,
                         .children = {refreshing(payoutTab(theme)), refreshing(plansTab(theme))}});
    }
    // An empty function is passed as the record button's handler while there are no plans, since
    // an entry needs one. The test is on plans_, which keeps its earlier content during a reload,
    // so the button doesn't go dead each time the page refreshes.
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Commissions",
                                  .actions = {IconButton({.key = ValueKey("commissions-refresh"),
                                                          .onPressed = [this] { _load(); },
                                                          .tooltip = "Refresh",
                                                          .child = Icon(Icons::refresh)})}}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {TabBar({.key = ValueKey("commissions-tabs"),
                                             .controller = tabs_,
                                             .tabs = {{.text = "Payout run"}, {.text = "Plans"}}}),
                                     Expanded({.child = std::move(body)})}}),
        .floatingActionButton = FloatingActionButton::extended(
            {.key = ValueKey("commissions-record"),
             .onPressed = plans_.empty() ? std::function<void()>()
                                         : std::function<void()>([this] { _addEntry(); }),
             .icon = Icon(Icons::add),
             .label = Text("Record commission")}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

 private:
  // Builds the payout page from entries_ alone. Totals by technician come from
  // CommissionService::payouts(), while the pending and approved counts come from the entries
  // themselves.
  Widget payoutTab(const WexloomTheme& theme) {
    const auto payouts = CommissionService::payouts(entries_);
    // Summed in whole cents, so adding many payouts brings in no floating-point rounding.
    std::int64_t owed = 0;
    for (const auto& p : payouts) owed += p.owedCents();
    // These count entries, not technicians: one technician with three pending entries adds 3 here
    // but is one payout. They also decide which bulk buttons appear.
    int pending = 0, approved = 0;
    for (const auto& e : entries_) {
      if (e.isPending()) ++pending;
      if (e.status == "approved") ++approved;
    }
    std::vector<Widget> items;
    items.push_back(
        Row({.mainAxisAlignment = MainAxisAlignment::spaceBetween,
             .children = {IconButton({.key = ValueKey("commissions-prev-month"),
                                      .onPressed = [this] { _changeMonth(-1); },
                                      .tooltip = "Previous month",
                                      .child = Icon(Icons::chevron_left)}),
                          Text(commissionMonthLabel(month_),
                               {.key = ValueKey("commissions-month"),
                                .style = theme.titleMedium().merge({.fontWeight = 700})}),
                          IconButton({.key = ValueKey("commissions-next-month"),
                                      .onPressed = [this] { _changeMonth(1); },
                                      .tooltip = "Next month",
                                      .child = Icon(Icons::chevron_right)})}}));
    // Holds none, one or both buttons. Each is wrapped in Expanded, so a lone button takes the
    // full width and two share it.
    std::vector<Widget> actions;
    if (pending > 0)
      actions.push_back(Expanded(
          {.child = FilledButton::tonal({.key = ValueKey("commissions-approve-all"),
                                         .onPressed = [this] { _bulk("pending", "approved"); },
                                         .child = Text("Approve all pending")})}));
    // Offered while there is approved commission to pay, also once nothing is pending.
    if (approved > 0)
      actions.push_back(
          Expanded({.child = FilledButton({.key = ValueKey("commissions-mark-paid"),
                                           .onPressed = [this] { _bulk("approved", "paid"); },
                                           .child = Text("Mark approved as paid")})}));
    items.push_back(
        card(theme, ValueKey("commissions-summary"),
             Column({.crossAxisAlignment = CrossAxisAlignment::start,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 6,
                     .children = {
                         Text("Owed this period",
                              {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                         Text(commissionMoney(owed),
                              {.key = ValueKey("commissions-owed"),
                               .style = theme.headlineMedium().merge({.fontWeight = 700})}),
                         Text(std::to_string(pending) + " pending · " +
                                  std::to_string(payouts.size()) + " technician(s)",
                              {.key = ValueKey("commissions-counts"),
                               .style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                         Row({.spacing = 10, .children = std::move(actions)})}})));
    if (payouts.empty()) {
      items.push_back(Padding(
          {.padding = EdgeInsets::all(16),
           .child = Text("No commission recorded for this period yet. Tap \"Record commission\" "
                         "to add one from a closed job.",
                         {.key = ValueKey("commissions-empty"),
                          .style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                          .textAlign = TextAlign::center})}));
    }
    // The user id makes each card's key, so it stays tied to its technician when the order or
    // number of payouts changes.
    for (const auto& p : payouts) {
      items.push_back(card(
          theme, ValueKey("commission-payout-" + p.userId),
          Row({.spacing = 12,
               .children = {
                   Expanded({.child = Column(
                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 4,
                                  .children = {Text(_techName(p.userId),
                                                    {.style = theme.titleSmall().merge(
                                                         {.fontWeight = 600})}),
                                               Text("Pending " + commissionMoney(p.pendingCents) +
                                                        " · Approved " +
                                                        commissionMoney(p.approvedCents) +
                                                        " · Paid " + commissionMoney(p.paidCents),
                                                    {.style = theme.bodySmall().merge(
                                                         {.color = theme.secondaryText()})})}})}),
                   Text(commissionMoney(p.owedCents()),
                        {.style = theme.titleMedium().merge({.fontWeight = 700})})}})));
    }
    // The deep bottom padding lets the last card scroll clear of the floating button.
    return SingleChildScrollView(
        {.key = ValueKey("commissions-payout-page"),
         .padding = EdgeInsets::fromLTRB(16, 12, 16, 96),
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(items)})});
  }

  Widget plansTab(const WexloomTheme& theme) {
    std::vector<Widget> items;
    items.push_back(Align(
        {.alignment = Alignments::centerLeft,
         .child = FilledButton::tonal(
             {.key = ValueKey("commissions-new-plan"),
              .onPressed = [this] { _editPlan(std::nullopt); },
              .child = Row({.mainAxisSize = MainAxisSize::min,
                            .spacing = 6,
                            .children = {Icon(Icons::add, {.size = 18}), Text("New plan")}})})}));
    items.push_back(SizedBox({.height = 12}));
    if (plans_.empty())
      items.push_back(
          Text("No commission plans yet. A plan says how a tech earns — a percent of "
               "revenue or profit, or a flat spiff per job.",
               {.key = ValueKey("commissions-no-plans"),
                .style = theme.bodyMedium().merge({.color = theme.secondaryText()})}));
    // The callbacks below capture the plan by copy, although the loop variable is a reference. A
    // reload replaces plans_, and a captured reference would then dangle inside a menu or tap
    // handler.
    for (const CommissionPlan& plan : plans_) {
      const std::string id = std::to_string(plan.id);
      // Joins basis and rate with a middle dot and, for a plan switched off, ends in "· inactive".
      // Inactive plans stay listed, so they can be opened and switched on again.
      std::string line = std::string(CommissionBasisX::label(plan.basis)) + " · " + plan.rateText();
      if (!plan.isActive) line += " · inactive";
      items.push_back(InkWell(
          {.key = ValueKey("commission-plan-" + id),
           .onTap = [this, plan] { _editPlan(plan); },
           .child = card(
               theme, Key(),
               Row({.children = {
                        Expanded(
                            {.child = Column(
                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 4,
                                  .children = {Text(plan.name, {.style = theme.titleSmall().merge(
                                                                    {.fontWeight = 600})}),
                                               Text(line,
                                                    {.key = ValueKey("commission-plan-line-" + id),
                                                     .style = theme.bodySmall().merge(
                                                         {.color = theme.secondaryText()})})}})}),
                        PopupMenuButton({.key = ValueKey("commission-plan-menu-" + id),
                                         .itemBuilder =
                                             [](BuildContext&) {
                                               // The first strings are the values handed to
                                               // onSelected below, so the two places must use the
                                               // same words.
                                               return std::vector<PopupMenuItem>{
                                                   {"edit", Text("Edit")},
                                                   {"delete", Text("Delete")}};
                                             },
                                         .onSelected =
                                             [this, plan](const std::string& choice) {
                                               if (choice == "edit") _editPlan(plan);
                                               if (choice == "delete") _deletePlan(plan);
                                             },
                                         .icon = Icon(Icons::more_vert)})}}))}));
    }
    return SingleChildScrollView(
        {.key = ValueKey("commissions-plans-page"),
         .padding = EdgeInsets::fromLTRB(16, 12, 16, 96),
         .child = Column(
             {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(items)})});
  }

  // Technicians without a linked user can't match and are passed over. The list comes from the
  // active technicians, so an entry of someone no longer among them gets the general word instead
  // of a name.
  std::string _techName(const std::string& userId) const {
    for (const auto& t : techs_)
      if (t.userId && *t.userId == userId) return t.fullName;
    return "Technician";
  }

  // Fetches everything for month_ and swaps it in at one go. Several loads may be under way at
  // once, for instance when the month is changed quickly; the newest one alone may change the
  // screen.
  Task<> _load() {
    // Holds the state until the coroutine ends, since the widget may be removed while the services
    // are still answering.
    auto self = shared_from_this();
    // Each load remembers its own number. If the user steps from May to June to July, runs 2 and 3
    // overlap; when run 2 answers, runs_ is already 3 and its June entries are discarded.
    const int run = ++runs_;
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // Results land in locals first, so a failed or outdated load leaves the members as they were.
    std::vector<CommissionPlan> plans;
    std::vector<CommissionEntry> entries;
    std::vector<CommissionTechnician> techs;
    std::optional<std::string> failure;
    try {
      // None needs another's answer: the three go out together.
      std::tie(plans, entries, techs) =
          co_await base::whenAll(services_.listPlans(), services_.listEntries(month_),
                                 services_.activeTechnicians());
    } catch (...) {
      // One failure among the three calls fails the whole load; no partial result is shown.
      failure = failureText(std::current_exception());
    }
    // An outdated load leaves loading_ alone too, because the spinner now belongs to the newer
    // run.
    if (!mounted() || run != runs_) co_return;
    setState([&] {
      loading_ = false;
      loadError_ = failure;
      // On failure the earlier lists are kept, but build() shows the error page in their place
      // until a load succeeds.
      if (failure) return;
      plans_ = std::move(plans);
      entries_ = std::move(entries);
      techs_ = std::move(techs);
    });
  }

  // Counts on DateTime::local carrying a month of 0 or 13 into the neighbouring year: January 2026
  // with -1 asks for month 0 of 2026, which is December 2025. Day 1 exists in each month, so the
  // step can't spill over into the next.
  void _changeMonth(int delta) {
    month_ = base::DateTime::local(month_.year(), month_.month() + delta, 1);
    _load();
  }

  // Runs a write; on failure shows it with its action's prefix and skips the reload.
  Task<> _write(std::string prefix, std::function<base::Future<void>()> write) {
    auto self = shared_from_this();
    std::optional<std::string> failure;
    try {
      // The function is a by-value parameter, so it lives in this coroutine's frame until the
      // write has finished. Callers depend on that: the plan save passes a lambda that is itself a
      // coroutine and reads its captures through the lambda object.
      co_await write();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    // With the screen gone there is no context to show a message in and nothing to reload.
    if (!mounted()) co_return;
    if (failure) {
      showFor(context(), prefix + *failure, std::chrono::seconds(4));
      co_return;
    }
    // Started but not awaited: the write counts as done while the reload goes on by itself and
    // reports its own failure.
    _load();
  }

  // Moves the month's entries from one status to another after a confirmation. It sends the month
  // and the two statuses but no entry ids, so the set of entries isn't limited here to those on
  // screen.
  Task<> _bulk(std::string from, std::string to) {
    auto self = shared_from_this();
    // Chooses the dialog's wording; a target other than "approved" gets the text about paying.
    const bool approving = to == "approved";
    const std::string month = commissionMonthLabel(month_);
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [approving, month](BuildContext& c) {
          // The builder's own context, not the screen's, is what the buttons pop, so the dialog
          // closes with their answer.
          BuildContext* dialog = &c;
          return AlertDialog({
              .title = Text(approving ? "Approve all pending?" : "Mark approved as paid?"),
              .content = Text(approving ? "Every pending entry of " + month + " becomes approved."
                                        : "Every approved entry of " + month + " is marked paid."),
              .actions = {dialogButton("bulk-cancel", "Cancel",
                                       [dialog] { Navigator::pop(*dialog, false); }),
                          dialogButton("bulk-confirm", approving ? "Approve" : "Mark paid",
                                       [dialog] { Navigator::pop(*dialog, true); })},
          });
        }});
    // A dialog closed without an answer gives no value, which counts as Cancel. The mounted check
    // comes after the wait, because the screen may have gone while the dialog was open.
    if (!yes.value_or(false) || !mounted()) co_return;
    const base::DateTime month_at = month_;
    co_await _write("Could not change commission: ", [this, month_at, from, to] {
      return services_.setStatusForPeriod(month_at, from, to);
    });
  }

  // Serves both cases: nullopt starts an empty draft for a new plan, a plan fills the draft with
  // its present values.
  Task<> _editPlan(std::optional<CommissionPlan> plan) {
    auto self = shared_from_this();
    auto draft = std::make_shared<PlanDraft>();
    if (plan) {
      draft->name->setText(plan->name);
      // The rate goes in as plain editable text without a sign or unit, as the field's label
      // already names the unit.
      draft->rate->setText(commissionRateFieldText(plan->rate));
      draft->basis = plan->basis;
      draft->active = plan->isActive;
    }
    const bool editing = plan.has_value();
    auto save = co_await showDialog<bool>(
        context(), {.builder = [draft, editing](BuildContext&) {
          // The dialog is not rebuilt by this state's setState(), so a StatefulBuilder inside it
          // redraws the fields when the basis or the switch changes.
          return StatefulBuilder(
              {.builder = [draft, editing](BuildContext& c, const StateSetter& setInner) {
                BuildContext* dialog = &c;
                std::vector<DropdownMenuItem<CommissionBasis>> bases;
                for (CommissionBasis b : kCommissionBases)
                  bases.push_back({b, Text(CommissionBasisX::label(b))});
                // Taken anew on each rebuild, so the rate's label and its number rules follow the
                // basis just chosen.
                const bool flat = draft->basis == CommissionBasis::flatPerJob;
                std::vector<Widget> fields{
                    TextFormField({.key = ValueKey("plan-name"),
                                   .controller = draft->name,
                                   .decoration = {.labelText = "Plan name"},
                                   .required = true}),
                    DropdownButton<CommissionBasis>(
                        {.key = ValueKey("plan-basis"),
                         .value = draft->basis,
                         .items = std::move(bases),
                         .onChanged =
                             [draft, setInner](std::optional<CommissionBasis> b) {
                               // Changing the basis leaves the typed rate in its controller: an 8
                               // entered as a percent then reads as 8 dollars per job.
                               if (b) setInner([&] { draft->basis = *b; });
                             },
                         .decoration = {.labelText = "How it is earned"},
                         .isExpanded = true}),
                    NumberFormField(
                        {.key = ValueKey("plan-rate"),
                         .controller = draft->rate,
                         .decoration = {.labelText = flat ? "Dollars per job" : "Percent (e.g. 8)"},
                         .rules = {.kind = rateKind(draft->basis), .required = true}}),
                    Row({.children = {Expanded({.child = Text("Active")}),
                                      Switch({.key = ValueKey("plan-active"),
                                              .value = draft->active,
                                              .onChanged =
                                                  [draft, setInner](bool on) {
                                                    setInner([&] { draft->active = on; });
                                                  }})}})};
                return AlertDialog({
                    .title = Text(editing ? "Edit plan" : "New plan"),
                    .content = Form({.key = draft->form,
                                     .child = Column({.crossAxisAlignment =
                                                          CrossAxisAlignment::stretch,
                                                      .mainAxisSize = MainAxisSize::min,
                                                      .spacing = 12,
                                                      .children = std::move(fields)})}),
                    .actions = {dialogButton("plan-cancel", "Cancel",
                                             [dialog] { Navigator::pop(*dialog, false); }),
                                dialogButton("plan-save", "Save",
                                             [dialog, form = draft->form] {
                                               // Save goes through the form's key, so the fields'
                                               // rules have a say before closing; Cancel pops false
                                               // without consulting them.
                                               closeIfValid(*dialog, form);
                                             })},
                });
              }});
        }});
    if (!save.value_or(false) || !mounted()) co_return;
    const std::string name = trimText(draft->name->text());
    // A name of nothing but white space is empty once trimmed, and the method ends without
    // writing.
    if (name.empty()) co_return;
    // The id tells upsertPlan() which plan to change; without one there is no existing plan to
    // name.
    const std::optional<std::int64_t> id = plan ? std::optional(plan->id) : std::nullopt;
    // Parsed with the same kind the field was checked by, under the basis chosen last. Text that
    // gives no number counts as 0.
    const double rate =
        fieldNumber(draft->rate->text(), rateKind(draft->basis)).value_or(Money()).toDouble();
    const CommissionBasis basis = draft->basis;
    const bool active = draft->active;
    // The wrapper coroutine awaits upsertPlan() and drops whatever it yields, because _write()
    // takes a function returning Future<void>.
    co_await _write(
        "Could not save plan: ", [this, id, name, basis, rate, active]() -> base::Future<void> {
          co_await services_.upsertPlan(id, name, basis, rate, active);
        });
  }

  // Takes the plan by value, so it stays valid across the dialog even if a reload replaces plans_
  // or the menu's callback is destroyed meanwhile.
  Task<> _deletePlan(CommissionPlan plan) {
    auto self = shared_from_this();
    const std::string name = plan.name;
    auto yes = co_await showDialog<bool>(
        context(), {.builder = [name](BuildContext& c) {
          BuildContext* dialog = &c;
          return AlertDialog({
              .title = Text("Delete " + name + "?"),
              .content = Text("Existing commission already recorded keeps its amount. New "
                              "commission can no longer be recorded on this plan."),
              .actions = {dialogButton("plan-delete-cancel", "Cancel",
                                       [dialog] { Navigator::pop(*dialog, false); }),
                          dialogButton("plan-delete-confirm", "Delete",
                                       [dialog] { Navigator::pop(*dialog, true); })},
          });
        }});
    if (!yes.value_or(false) || !mounted()) co_return;
    const std::int64_t id = plan.id;
    co_await _write("Could not delete plan: ", [this, id] { return services_.deletePlan(id); });
  }

  // Records one commission in the month on show. It works from copies of the technicians and plans
  // taken before the dialog opens.
  Task<> _addEntry() {
    auto self = shared_from_this();
    // An entry is stored against a user id, so technicians without one are left out. If that
    // leaves nobody, a message says what is needed and no dialog opens.
    std::vector<CommissionTechnician> offered;
    for (const auto& t : techs_)
      if (t.userId && !t.userId->empty()) offered.push_back(t);
    if (offered.empty()) {
      showFor(context(), "Add technicians with linked user accounts first.",
              std::chrono::seconds(4));
      co_return;
    }
    // Keeps front() below from being called on an empty list, whatever state the button was in.
    if (plans_.empty()) co_return;
    auto draft = std::make_shared<EntryDraft>();
    // Both dropdowns start on their first item, so the draft has a technician and a plan even if
    // neither is touched.
    draft->userId = *offered.front().userId;
    draft->plan = plans_.front();
    // A copy, so the choices and the plan lookup inside the dialog stay the same if plans_ is
    // replaced while it is open.
    const auto plans = plans_;
    auto record = co_await showDialog<bool>(
        context(), {.builder = [draft, offered, plans](BuildContext&) {
          return StatefulBuilder({.builder = [draft, offered, plans](BuildContext& c,
                                                                     const StateSetter& setInner) {
            BuildContext* dialog = &c;
            std::vector<DropdownMenuItem<std::string>> techItems;
            // The filter above guarantees a user id for each offered technician, so the
            // dereference holds.
            for (const auto& t : offered) techItems.push_back({*t.userId, Text(t.fullName)});
            std::vector<DropdownMenuItem<std::int64_t>> planItems;
            for (const auto& p : plans)
              planItems.push_back({p.id, Text(p.name + " (" + p.rateText() + ")")});
            std::vector<Widget> fields{
                DropdownButton<std::string>({.key = ValueKey("record-tech"),
                                             .value = draft->userId,
                                             .items = std::move(techItems),
                                             .onChanged =
                                                 [draft, setInner](std::optional<std::string> id) {
                                                   if (id) setInner([&] { draft->userId = *id; });
                                                 },
                                             .decoration = {.labelText = "Technician"},
                                             .isExpanded = true}),
                DropdownButton<std::int64_t>(
                    {.key = ValueKey("record-plan"),
                     .value = draft->plan.id,
                     .items = std::move(planItems),
                     .onChanged =
                         [draft, plans, setInner](std::optional<std::int64_t> id) {
                           // The dropdown deals in ids, so the id is turned back into a plan here.
                           // One that matches nothing leaves the draft unchanged.
                           for (const auto& p : plans)
                             if (id && p.id == *id) setInner([&] { draft->plan = p; });
                         },
                     .decoration = {.labelText = "Plan"},
                     .isExpanded = true})};
            // A flat plan pays a fixed sum, so the amount field gives way to a note and its
            // required rule goes with it. Choosing another plan rebuilds the dialog and may bring
            // the field back.
            if (draft->plan.basis == CommissionBasis::flatPerJob)
              fields.push_back(Text("A flat spiff pays the plan amount per job.",
                                    {.key = ValueKey("record-flat-note")}));
            else
              fields.push_back(NumberFormField(
                  {.key = ValueKey("record-amount"),
                   .controller = draft->amount,
                   .decoration = {.labelText = "Job revenue or profit ($)",
                                  .helperText = "The amount the percent is figured on."},
                   .rules = {.kind = NumberKind::money, .required = true}}));
            return AlertDialog({
                .title = Text("Record commission"),
                .content = Form({.key = draft->form,
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 12,
                                                  .children = std::move(fields)})}),
                .actions = {dialogButton("record-cancel", "Cancel",
                                         [dialog] { Navigator::pop(*dialog, false); }),
                            dialogButton("record-submit", "Record",
                                         [dialog, form = draft->form] {
                                           closeIfValid(*dialog, form);
                                         })},
            });
          }});
        }});
    if (!record.value_or(false) || !mounted()) co_return;
    // An amount of 250 becomes 25000 cents. The controller outlives its field, so with a flat plan
    // this reads whatever was typed before the switch, or 0 when nothing was.
    const std::int64_t basisCents =
        fieldNumber(draft->amount->text(), NumberKind::money).value_or(Money()).toCents();
    const base::DateTime month = month_;
    // The draft is captured as a shared pointer, so the user id and plan are still there when the
    // write runs after the dialog has closed.
    co_await _write("Could not record commission: ", [this, draft, basisCents, month] {
      return services_.addEntry(draft->userId, draft->plan, basisCents, month);
    });
  }

  CommissionsScreenServices services_;
  // The month both tabs' load is based on, starting with the current one in the form monthKey()
  // gives it; _changeMonth() sets it to the first day.
  base::DateTime month_ = CommissionService::monthKey(base::DateTime::now());
  std::vector<CommissionPlan> plans_;
  std::vector<CommissionEntry> entries_;
  std::vector<CommissionTechnician> techs_;
  // True from the start, so the first build shows the spinner rather than an empty payout page.
  bool loading_ = true;
  std::optional<std::string> loadError_;
  // The number of the newest load; _load() compares its own number with this to tell whether it
  // has been overtaken.
  int runs_ = 0;
  std::shared_ptr<TabController> tabs_;
};

}  // namespace

// Goes through Money rather than dividing by 100 in floating point; 500 cents gives "$5.00".
std::string commissionMoney(std::int64_t cents) {
  return "$" + Money::fromCents(cents).toString(2);
}

// Converted to local time before the month is read, since an instant near midnight on the first
// can fall in the previous month in another zone. A local date in March 2026 gives index 2 and
// "March 2026".
std::string commissionMonthLabel(base::DateTime month) {
  const base::DateTime local = month.toLocal();
  return std::string(kMonths[local.month() - 1]) + " " + std::to_string(local.year());
}

// Adds ".0" to a whole number so the field shows it as a decimal: "8" becomes "8.0", while "7.5"
// stays as it is.
std::string commissionRateFieldText(double rate) {
  std::string text = Money::fromDouble(rate).toString();
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Each function looks up its service when it is called, not when the set is built, so making the
// set doesn't touch the service instances.
CommissionsScreenServices CommissionsScreenServices::app() {
  return {
      .listPlans = [] { return CommissionService::instance().listPlans(); },
      .listEntries = [](base::DateTime m) { return CommissionService::instance().listEntries(m); },
      .activeTechnicians = []() -> base::Future<std::vector<CommissionTechnician>> {
        // Cuts each scheduling technician down to the user id and full name, which is all this
        // screen reads of them. Those without a linked user are passed on as well, and _addEntry()
        // filters them later.
        std::vector<CommissionTechnician> out;
        for (const auto& t : co_await SchedulingService::instance().getActiveTechnicians())
          out.push_back({t.userId(), t.fullName()});
        co_return out;
      },
      .upsertPlan =
          [](std::optional<std::int64_t> id, std::string name, CommissionBasis basis, double rate,
             bool active) {
            return CommissionService::instance().upsertPlan(id, std::move(name), basis, rate,
                                                            active);
          },
      .deletePlan = [](std::int64_t id) { return CommissionService::instance().deletePlan(id); },
      .addEntry =
          [](std::string userId, CommissionPlan plan, std::int64_t cents, base::DateTime month) {
            return CommissionService::instance().addEntry(std::move(userId), std::move(plan), cents,
                                                          month);
          },
      .setStatusForPeriod =
          [](base::DateTime month, std::string from, std::string to) {
            return CommissionService::instance().setStatusForPeriod(month, std::move(from),
                                                                    std::move(to));
          },
  };
}

// Returns a copy, so the caller's set is unaffected by later changes to the replacement.
CommissionsScreenServices CommissionsScreenServices::current() {
  return testServices() ? *testServices() : app();
}

// Passing nullopt brings back the app's services for screens created afterwards.
void CommissionsScreenServices::setForTesting(std::optional<CommissionsScreenServices> services) {
  testServices() = std::move(services);
}

CommissionsScreen::CommissionsScreen(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> CommissionsScreen::createState() const {
  return std::make_shared<CommissionsState>();
}

}  // namespace app
