/*
 * Shows one vehicle with its expenses and maintenance schedules, and runs the dialogs that change
 * them. `_load` reads everything and puts it into the state at once; `build` then picks spinner,
 * error or list from that state. An action opens a dialog, sends its write, in most cases through
 * `_attempt`, and loads again, so the page shows what the backend holds and not a guess of its
 * own. The actions are coroutines that wait while a dialog is open, so they take rows by value and
 * check for a vehicle before they use it.
 */
#include "app/maintenance/fleet_vehicle_detail_screen.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/maintenance/fleet_expense_dialog.h"
#include "app/maintenance/fleet_text.h"
#include "app/maintenance/fleet_vehicle_editor.h"
#include "app/maintenance/fleet_vehicles_tab.h"
#include "app/services/fleet/fleet_expense_service.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/form_dialog.h"
#include "base/time.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;
using fleet_text::failureText;
using fleet_text::fixed;

const IconData kGauge{0xe9e4}, kReceiptLong{0xef6e}, kChecklist{0xe6b1}, kFuel{0xe546},
    kPhoto{0xe410}, kShuttle{0xe539}, kService{0xe869};
// The leading 0x14 is the alpha, 20 of 255. The page's test compares with this very value.
const Color kDueTint{0x14FF9800};  // orange at 8 %


// A missing or unknown cadence reads as weekly. "monthly" with only the engine hours wanted gives
// "Reminder: every month · hours".
std::string reminderLine(const FleetVehiclesRow& v) {
  const std::string cadence = v.meterReminderCadence().value_or("weekly");
  std::string line = "Reminder: every ";
  line += cadence == "daily" ? "day" : cadence == "monthly" ? "month" : "week";
  if (v.meterReminderMileage()) line += " · mileage";
  if (v.meterReminderEngineHours()) line += " · hours";
  return line;
}

// A template or "Custom interval…" from the sheet; none when it was dismissed.
struct SheetChoice {
  // Empty inside a choice means the custom interval. A dismissed sheet gives no choice at all, so
  // the two must not be folded into one optional.
  std::optional<FleetMaintenanceTemplatesRow> templateRow;
};

// A picked expense, or the wish to log a new one.
struct ConnectChoice {
  // Empty inside a choice means a new expense; a cancelled dialog gives no choice at all.
  std::optional<std::int64_t> expenseId;
};

// Holds the rows the page shows and the flows that change them. The rows are replaced only by
// `_load`; the flows change the backend and then call it.
class DetailState : public State<FleetVehicleDetailScreen> {
 public:
  // Not waited for: the first build shows the spinner while the load goes on.
  void initState() override { _load(); }

  Widget build(BuildContext&) override {
    const auto& wx = WexloomTheme::of(context());
    // False also while a page that already has its vehicle loads again, so the spinner then takes
    // the list's place for that time.
    const bool ready = !loading_ && vehicle_.has_value();
    std::vector<Widget> actions;
    // Goes by the vehicle alone, so the button stays in the bar during a reload.
    if (vehicle_)
      actions.push_back(IconButton({.key = ValueKey("fleet-detail-edit"),
                                    .onPressed = [this] { _edit(); },
                                    .tooltip = "Edit",
                                    .child = Icon(Icons::edit)}));
    Widget body;
    // The error takes the whole page only when there is no vehicle to show. After a failed reload
    // the old list comes back and `_load` tells the failure in a snack bar.
    if (loadError_ && !vehicle_)
      body = _errorBody(wx);
    else if (!ready)
      body = Center(CircularProgressIndicator());
    else
      body = _list(wx);
    // An empty function disables a button. Logging an expense needs the vehicle at hand, while
    // adding a schedule is only held back during a load and checks for the vehicle itself.
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = vehicle_ ? vehicle_->displayLabel() : "Fleet vehicle",
                                   .actions = std::move(actions),
                                   .leading = _back()}),
         .body = std::move(body),
         .floatingActionButton = Column(
             {.crossAxisAlignment = CrossAxisAlignment::end,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 12,
              .children = {FloatingActionButton::extended(
                               {.key = ValueKey("fleet-log-expense"),
                                .onPressed = ready ? std::function<void()>([this] { _logExpense(); })
                                                   : std::function<void()>(),
                                .icon = Icon(kReceiptLong),
                                .label = Text("Log expense")}),
                           FloatingActionButton::extended(
                               {.key = ValueKey("fleet-add-schedule"),
                                .onPressed = !loading_ ? std::function<void()>([this] { _addSchedule(); })
                                                       : std::function<void()>(),
                                .icon = Icon(kChecklist),
                                .label = Text("Add schedule")})}}),
         .backgroundColor = wx.primaryBackground()});
  }

 private:
  // The page is pushed on the navigator, not routed: its back arrow pops that page.
  Widget _back() {
    // With no page below there is nothing to return to, and an empty widget leaves the arrow out.
    if (!Navigator::canPop(context())) return Widget();
    return IconButton({.key = ValueKey("app-bar-back"),
                       .onPressed = [this] { Navigator::pop(context()); },
                       .tooltip = "Back",
                       .child = Icon(Icons::arrow_back)});
  }

  // Needs `loadError_` to be set, which `build` checks before the call. Retry clears it at the
  // start of `_load`, so the spinner replaces this body at once.
  Widget _errorBody(const WexloomTheme& wx) {
    return Center(Padding(
        {.padding = EdgeInsets::all(24),
         .child = Column({.mainAxisSize = MainAxisSize::min,
                          .spacing = 12,
                          .children = {Text(*loadError_, {.key = ValueKey("fleet-detail-error"),
                                                          .style = wx.bodyMedium().merge(
                                                              {.color = wx.error()}),
                                                          .textAlign = TextAlign::center}),
                                       OutlinedButton({.key = ValueKey("fleet-detail-retry"),
                                                       .onPressed = [this] { _load(); },
                                                       .child = Text("Retry")})}})}));
  }

  // Shared by the header, the expenses, the schedules and the two notes for empty lists; only a
  // due schedule passes a tint.
  Widget _card(const WexloomTheme& wx, Key key, Widget child, std::optional<Color> tint = {}) {
    return Card({.key = std::move(key),
                 .color = tint ? *tint : wx.secondaryBackground(),
                 .elevation = 0,
                 .margin = EdgeInsets::all(0),
                 .child = std::move(child)});
  }

  // Needs a vehicle, as it reads `vehicle_` unchecked; `build` calls it only when ready.
  Widget _list(const WexloomTheme& wx) {
    const FleetVehiclesRow& v = *vehicle_;
    std::vector<Widget> rows;
    // Each fact gets a line of its own and a blank one is left out. With none at all the tile has
    // no subtitle, rather than an empty one.
    std::vector<std::string> facts;
    if (auto sub = v.subtitle(); !sub.empty()) facts.push_back(sub);
    if (v.meterReminderEnabled()) facts.push_back(reminderLine(v));
    if (auto notes = trimmedText(v.notes()); !notes.empty()) facts.push_back(notes);
    rows.push_back(_card(
        wx, ValueKey("fleet-detail-header"),
        ListTile({.title = Text(v.displayLabel(),
                                {.style = wx.titleMedium().merge({.fontWeight = 600})}),
                  .subtitle = facts.empty() ? Widget() : Text(joinNonEmpty(facts, "\n")),
                  .trailing = IconButton({.key = ValueKey("fleet-meter"),
                                          .onPressed = [this] { _meterReading(); },
                                          .tooltip = "Enter meter reading",
                                          .child = Icon(kGauge)})})));
    auto heading = [&](const char* title, const char* line) {
      rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                              .child = Text(title, {.style = wx.titleMedium().merge(
                                                        {.fontWeight = 600})})}));
      rows.push_back(Text(line, {.style = wx.bodySmall().merge({.color = wx.secondaryText()})}));
    };
    heading("Fuel & expenses",
            "Fuel, service, and other costs require mileage and a receipt photo. Choose personal "
            "(reimbursement) or company card.");
    if (expenses_.empty())
      rows.push_back(_card(wx, ValueKey("fleet-no-expenses"),
                           Padding({.padding = EdgeInsets::all(16),
                                    .child = Text("No expenses yet. Log fuel-ups, service, tolls, "
                                                  "and more.")})));
    for (const FleetExpensesRow& e : expenses_) {
      // An expense without a mileage reads "0 mi". Merchant, date and schedule are added only
      // where there is one, as in "1000 mi · Company card · Dec 3, 2025 · Oil & filter".
      std::vector<std::string> parts{std::to_string(e.mileage().value_or(0)) + " mi",
                                     e.isPersonalReimbursement() ? "Personal (reimburse)"
                                                                 : "Company card"};
      if (auto m = e.getField<std::string>("merchant_name"); m && !m->empty()) parts.push_back(*m);
      if (auto d = e.expenseDate()) parts.push_back(intl::formatDate("yMMMd", *d));
      // The title is looked up in the loaded schedules, so an expense whose schedule is not among
      // them simply names none.
      if (auto title = _scheduleTitle(e.maintenanceScheduleId())) parts.push_back(*title);
      const bool photo = !e.receiptImageUrl().value_or("").empty();
      rows.push_back(_card(
          wx, ValueKey("fleet-expense-" + std::to_string(e.id())),
          ListTile({.leading = Icon(e.expenseType() == "fuel" ? kFuel : Icons::receipt),
                    .title = Text(e.typeLabel() + " · $" + fixed(e.amount(), 2)),
                    .subtitle = Text(joinNonEmpty(parts, " · ")),
                    .trailing = photo ? Icon(kPhoto, {.color = wx.secondaryText()}) : Widget()})));
    }
    heading("Maintenance schedules",
            "Due when mileage or calendar date is reached (whichever first). Connect the receipt "
            "that paid for the service and the reminder rolls forward.");
    if (schedules_.empty())
      rows.push_back(_card(wx, ValueKey("fleet-no-schedules"),
                           Padding({.padding = EdgeInsets::all(16),
                                    .child = Text("No schedules yet. Add Oil & filter, cabin "
                                                  "filter, or Sprinter Schedule A / B.")})));
    for (const FleetMaintenanceSchedulesRow& s : schedules_) {
      // Due state and label are worked out here from the vehicle's current mileage, so a new meter
      // reading changes them without the schedules being read again.
      std::vector<std::string> lines{s.dueLabel(v.mileage())};
      if (const auto items = s.checklist(); !items.empty())
        lines.push_back(std::to_string(items.size()) + " checklist items");
      // Only the latest linked expense is shown: with $80.00 from November and $12.50 from
      // December the card says "Expense $12.50".
      if (auto latest = latestExpenseForSchedule(expenses_, s.id()))
        lines.push_back("Expense $" + fixed(latest->amount(), 2));
      const std::string id = std::to_string(s.id());
      rows.push_back(_card(
          wx, ValueKey("fleet-schedule-" + id),
          ListTile({.title = Text(s.title()),
                    .subtitle = Text(joinNonEmpty(lines, "\n")),
                    .trailing = PopupMenuButton(
                        {.key = ValueKey("fleet-schedule-menu-" + id),
                         .itemBuilder =
                             [](BuildContext&) {
                               // The first string of each entry is what `onSelected` gets, so it
                               // has to match the comparisons there.
                               return std::vector<PopupMenuItem>{
                                   {"done", Text("Mark completed")},
                                   {"expense", Text("Connect expense")},
                                   {"remove", Text("Remove schedule")}};
                             },
                         .onSelected =
                             [this, s](const std::string& choice) {
                               // The schedule is captured by value, because a reload replaces
                               // `schedules_` while a menu or dialog may still refer to this one.
                               if (choice == "done") _complete(s);
                               if (choice == "expense") _connectExpense(s);
                               if (choice == "remove") _remove(s);
                             },
                         .icon = Icon(Icons::more_vert)}),
                    .isThreeLine = lines.size() > 1,
                    .onTap = [this, s] { _complete(s); }}),
          s.isDue(v.mileage()) ? std::optional<Color>(kDueTint) : std::nullopt));
    }
    // The wide padding at the bottom leaves room below the last card, where the two floating
    // buttons sit.
    return ListView({.key = ValueKey("fleet-detail-list"),
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, 160),
                     .children = {BaltruneMaxWidth(
                         760, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .spacing = 10,
                                      .children = std::move(rows)}))}});
  }

  void _snack(const std::string& text) {
    // The bar's future is dropped, so the calling flow goes on at once and does not wait for the
    // bar to leave.
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  // A failed load shows its error with Retry; an action's failure goes to a snack bar.
  Task<> _load() {
    // Clears the old error but keeps the old vehicle and lists, which a failed reload falls back
    // on.
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // The handler below only keeps the exception; the state and the message are dealt with after
    // it, in one place for every read.
    std::exception_ptr failure;
    try {
      auto vehicle = co_await FleetVehicleService::instance().getById(widget().vehicleId);
      // No vehicle is not a failure: there is nothing to show or retry, so the page closes itself.
      if (!vehicle) {
        setState([&] { loading_ = false; });
        Navigator::pop(context());
        co_return;
      }
      // The reads go into locals first. If a later one fails, the lists on the page stay as they
      // were and are not half old and half new.
      auto schedules =
          co_await FleetMaintenanceService::instance().listSchedulesForVehicle(vehicle->id());
      // Chosen by make and model, so a van and a truck can be offered different plans.
      auto templates =
          co_await FleetMaintenanceService::instance().listTemplates(vehicle->make(), vehicle->model());
      auto expenses = co_await FleetExpenseService::instance().listForVehicle(vehicle->id());
      // All rows and the end of loading are set in one step, so no build sees a vehicle without
      // its lists.
      setState([&] {
        vehicle_ = vehicle;
        schedules_ = std::move(schedules);
        templates_ = std::move(templates);
        expenses_ = std::move(expenses);
        loading_ = false;
      });
      // Asked only after the lists are in the state, so the prompt opens over a finished page.
      if (vehicle->meterReminderDue()) {
        // Still inside the try: a failure here is told in the snack bar, as the vehicle is already
        // showing.
        co_await showFleetMeterReadingDialog(*this, *vehicle);
        // Only the vehicle is read again, since the prompt may have changed its mileage. If it is
        // gone by now, the row already shown is kept.
        if (auto fresh = co_await FleetVehicleService::instance().getById(vehicle->id()))
          setState([&] { vehicle_ = std::move(fresh); });
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    const std::string text = "Could not load vehicle: " + failureText(failure);
    // Loading has to end here too, or the spinner would stay and Retry would never show.
    setState([&] {
      loading_ = false;
      loadError_ = text;
    });
    // With the page already showing a vehicle, keep it and tell the failure below it.
    if (vehicle_) _snack(text);
  }

  // Runs one write; a failure is told as prefix + its text. True when it went through.
  Task<bool> _attempt(const std::string& prefix, base::Future<void> write) {
    std::exception_ptr failure;
    try {
      // The future is moved because it is waited for just once and belongs to this call.
      co_await std::move(write);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return true;
    // The prefix says which action failed and the exception says why, as in "Could not complete:
    // Schedule not found".
    _snack(prefix + failureText(failure));
    co_return false;
  }

  // None for no id, for an id that is not in the loaded list and for a blank title, so a caller
  // can add the result to a line without more checks.
  std::optional<std::string> _scheduleTitle(std::optional<std::int64_t> id) const {
    if (!id) return std::nullopt;
    for (const auto& s : schedules_) {
      if (s.id() != *id) continue;
      const std::string title = trimmedText(s.title());
      if (!title.empty()) return title;
    }
    return std::nullopt;
  }

  // Takes its own copy of the schedule: the flow goes on after the dialog, and the load at its end
  // replaces the list the schedule came from.
  Task<> _complete(FleetMaintenanceSchedulesRow schedule) {
    if (!vehicle_) co_return;
    auto odometer = TextEditingController::create();
    // The vehicle's mileage comes first, then the odometer at which the service is due; with
    // neither the field starts blank. A vehicle at 52000 starts with 52000 even if the service was
    // due at 50000.
    if (auto m = vehicle_->mileage())
      odometer->setText(std::to_string(*m));
    else if (auto next = schedule.nextDueOdometer())
      odometer->setText(std::to_string(*next));
    std::vector<Widget> rows;
    if (const auto items = schedule.checklist(); !items.empty()) {
      rows.push_back(Text("Checklist:", {.style = TextStyle{.fontWeight = 600}}));
      for (const auto& item : items) rows.push_back(Text("• " + item));
    }
    // Miles that are no whole number keep the dialog open with the reason under the field.
    rows.push_back(fleet_text::milesField("fleet-complete-odometer", odometer,
                                          "Odometer at service (required)",
                                          "Enter odometer miles."));
    // Lets the button, which stands outside the form, reach the form's checks.
    GlobalKey<FormState> form;
    // The builder may refer to the local variables: they belong to this coroutine, which waits
    // here until the dialog has closed.
    const auto yes = co_await showDialog<bool>(
        context(), {.builder = [&](BuildContext& d) {
          // The dialog's own context, so that the buttons pop the dialog and not the page.
          BuildContext* ctx = &d;
          return AlertDialog(
              {.title = Text("Complete " + schedule.title() + "?"),
               .content = Form({.key = form,
                                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 8,
                                                 .children = rows})}),
               .actions = {TextButton({.key = ValueKey("fleet-complete-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("fleet-complete-done"),
                                         .onPressed =
                                             [ctx, form] {
                                               // Validating also shows the reason under the field,
                                               // so a refused entry stays as typed and can be
                                               // corrected.
                                               if (form.currentState() &&
                                                   form.currentState()->validate())
                                                 Navigator::pop(*ctx, true);
                                             },
                                         .child = Text("Mark done")})}});
        }});
    // A dialog dismissed without a button gives no value, which counts as a cancel.
    if (!yes.value_or(false)) co_return;
    // Read from the controller, which outlives the dialog; the dialog's result only says that it
    // was confirmed.
    const auto miles = readNumber(odometer->text(), NumberKind::integer);
    if (!miles) co_return _snack("Enter odometer miles.");
    // The small coroutine gives `_attempt` the plain future it takes. Its values come in as
    // parameters, which are copied into its frame, and not as captures, which would live only as
    // long as the lambda.
    const bool done = co_await _attempt(
        "Could not complete: ", [](std::int64_t m, std::int64_t id) -> base::Future<void> {
          co_await FleetMaintenanceService::instance().completeService(m, id);
        }(static_cast<std::int64_t>(*miles), schedule.id()));
    // After a failure the page is left as it is, with nothing new to read.
    if (!done) co_return;
    _snack(schedule.title() + " completed — next due rolled.");
    // Completing moves the next due point, so the cards are read again.
    co_await _load();
  }

  // Links an expense already logged or goes on to log a new one. Both ways end with the expense
  // tied to this schedule, unless the user cancels.
  Task<> _connectExpense(FleetMaintenanceSchedulesRow schedule) {
    if (!vehicle_) co_return;
    // With no expenses there is nothing to pick from, so the dialog for a new one opens directly.
    if (!expenses_.empty()) {
      // Three outcomes: a choice with an id links that expense, a choice without one asks for a
      // new expense, and no choice at all ends the flow.
      const auto choice = co_await showDialog<ConnectChoice>(
          context(), {.builder = [this, schedule](BuildContext& d) {
            BuildContext* ctx = &d;
            std::vector<Widget> rows{Text(
                "Pick the receipt that paid for this service. A newer receipt marks the reminder "
                "done.")};
            for (const auto& e : expenses_) {
              // Copied out of the row, so that the tap handler does not depend on the loop's
              // reference.
              const std::int64_t id = e.id();
              rows.push_back(ListTile(
                  {.key = ValueKey("fleet-connect-" + std::to_string(id)),
                   .title = Text(e.typeLabel() + " · $" + fixed(e.amount(), 2)),
                   .subtitle = Text(std::to_string(e.mileage().value_or(0)) + " mi"),
                   .onTap = [ctx, id] { Navigator::pop(*ctx, ConnectChoice{id}); }}));
            }
            return AlertDialog(
                {.title = Text("Connect " + schedule.title()),
                 .content = ScrollableDialogContent(
                     {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .spacing = 4,
                                       .children = std::move(rows)}),
                      .maxHeightFactor = 0.55}),
                 .actions = {TextButton({.key = ValueKey("fleet-connect-cancel"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx); },
                                         .child = Text("Cancel")}),
                             FilledButton({.key = ValueKey("fleet-connect-new"),
                                           .onPressed = [ctx] { Navigator::pop(*ctx, ConnectChoice{}); },
                                           .child = Text("Log a new expense")})}});
          }});
      if (!choice) co_return;
      if (choice->expenseId) {
        // Here the service's future goes straight to `_attempt`, with no coroutine around it.
        const bool linked = co_await _attempt(
            "Could not connect the expense: ",
            FleetExpenseService::instance().linkToSchedule(*choice->expenseId, schedule.id()));
        if (linked) _snack(schedule.title() + " connected to that expense.");
        // Loads again even when linking failed, unlike the other writes that go through `_attempt`
        // and reload only on success, apart from the meter reading.
        co_await _load();
        co_return;
      }
    }
    // Reached with an empty expense list or after "Log a new expense". The schedule's id is passed
    // along, so the dialog opens with this schedule selected.
    const bool saved =
        co_await showFleetExpenseDialog(*this, schedules_, *vehicle_, schedule.id());
    if (saved) co_await _load();
  }

  Task<> _addSchedule() {
    // The button also works after a first load that failed, when there is no vehicle to add a
    // schedule to.
    if (!vehicle_) co_return;
    // The sheet only returns the choice. The write comes after it has closed, so a failure is told
    // on the page and not behind the sheet.
    const auto picked = co_await showModalBottomSheet<SheetChoice>(
        context(),
        {.builder = [this](BuildContext& sheet) {
           BuildContext* ctx = &sheet;
           const auto& wx = WexloomTheme::of(sheet);
           std::vector<Widget> rows;
           // The templates were chosen for this vehicle while the page loaded, so the sheet opens
           // without a read of its own.
           for (const auto& t : templates_) {
             std::string sub = t.subtitle();
             // The first text that is not empty wins: the subtitle, then the description, then the
             // code.
             if (sub.empty()) sub = t.description().value_or("");
             if (sub.empty()) sub = t.code();
             // The search from position 0 is a test for a prefix: the code "SPRINTER_A" gets the
             // shuttle icon and a code with "SPRINTER" further on does not.
             rows.push_back(ListTile(
                 {.key = ValueKey("fleet-template-" + std::to_string(t.id())),
                  .leading = Icon(t.code().rfind("SPRINTER", 0) == 0 ? kShuttle : kService),
                  .title = Text(t.name().value_or("")),
                  .subtitle = Text(sub),
                  .onTap = [ctx, t] { Navigator::pop(*ctx, SheetChoice{t}); }}));
           }
           // Added after the templates, so the sheet offers this choice even when there are none.
           rows.push_back(ListTile({.key = ValueKey("fleet-template-custom"),
                                    .leading = Icon(Icons::add),
                                    .title = Text("Custom interval…"),
                                    .onTap = [ctx] { Navigator::pop(*ctx, SheetChoice{}); }}));
           // The list gets 45 % of the screen's height and scrolls within it, because the column
           // around it takes only the height it needs.
           return Padding(
               {.padding = EdgeInsets::fromLTRB(16, 0, 16, 16),
                .child = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 8,
                     .children = {Text("Add maintenance schedule", {.style = wx.titleMedium()}),
                                  Text("Oil, filters, or OEM packages (Sprinter A / B).",
                                       {.style = wx.bodySmall().merge({.color = wx.secondaryText()})}),
                                  SizedBox({.height = MediaQuery::sizeOf(sheet).height * 0.45,
                                            .child = ListView({.children = std::move(rows)})})}})});
         },
         .isScrollControlled = true,
         .showDragHandle = true});
    // Only "Custom interval…" opens the custom dialog; a dismissed sheet adds nothing.
    if (!picked) co_return;
    if (picked->templateRow) {
      // The vehicle's mileage is the starting point for the next due odometer: at 20000 miles a
      // plan of every 10000 is due at 30000. Without a mileage none is passed.
      const bool assigned = co_await _attempt(
          "Could not add schedule: ",
          [](std::int64_t id, std::optional<std::int64_t> mileage,
             FleetMaintenanceTemplatesRow t) -> base::Future<void> {
            co_await FleetMaintenanceService::instance().assignTemplate(id, mileage,
                                                                        base::DateTime::nowUtc(), t);
          }(vehicle_->id(), vehicle_->mileage(), *picked->templateRow));
      if (assigned) co_await _load();
      co_return;
    }
    // Reached only when a choice was made and it holds no template.
    co_await _addCustom();
  }

  // Asks for a name and two intervals, then adds a schedule that belongs to no template. Miles and
  // days may each be blank, which leaves that interval out.
  Task<> _addCustom() {
    auto name = TextEditingController::create();
    auto miles = TextEditingController::create();
    auto days = TextEditingController::create();
    // Starting values that the user can overwrite or clear; an interval left untouched is saved as
    // it stands.
    miles->setText("5000");
    days->setText("180");
    GlobalKey<FormState> form;
    const auto yes = co_await showDialog<bool>(
        context(), {.builder = [&](BuildContext& d) {
          BuildContext* ctx = &d;
          // A blank interval is none; one that is no whole number keeps the dialog open.
          auto every = [](const char* key, auto c, const char* label) {
            // Not marked as required, so a blank field passes the check, while "ten", "-1" and
            // "2.5" are each refused under the field.
            return NumberFormField({.key = ValueKey(key),
                                    .controller = c,
                                    .decoration = {.labelText = label},
                                    .rules = {.kind = NumberKind::integer}});
          };
          return AlertDialog(
              {.title = Text("Custom maintenance"),
               .content = Form(
                   {.key = form,
                    .child = Column(
                        {.mainAxisSize = MainAxisSize::min,
                         .spacing = 12,
                         .children = {TextField({.key = ValueKey("fleet-custom-name"),
                                                 .controller = name,
                                                 .decoration = {.labelText = "Name",
                                                                .hintText =
                                                                    "e.g. Glow plug inspection"}}),
                                      every("fleet-custom-miles", miles, "Every (miles)"),
                                      every("fleet-custom-days", days, "Or every (days)")}})}),
               .actions = {TextButton({.key = ValueKey("fleet-custom-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("fleet-custom-add"),
                                         .onPressed = [ctx, &form] { closeIfValid(*ctx, form); },
                                         .child = Text("Add")})}});
        }});
    const std::string title = trimmedText(name->text());
    // A cancel, a name of nothing but spaces or a missing vehicle ends the flow without a write.
    if (!yes.value_or(false) || title.empty() || !vehicle_) co_return;
    // Days come before miles here, the other way round than in the dialog. Both have the same
    // type, so the compiler would not notice a swap.
    const bool assigned = co_await _attempt(
        "Could not add schedule: ",
        [](std::int64_t id, std::optional<std::int64_t> days, std::optional<std::int64_t> miles,
           std::optional<std::int64_t> mileage, std::string title) -> base::Future<void> {
          // At a mileage of 1000, an interval of 5000 miles is first due at 6000.
          co_await FleetMaintenanceService::instance().assignCustom(id, days, miles, mileage, title);
        }(vehicle_->id(), fleet_text::wholeNumber(days->text()),
          fleet_text::wholeNumber(miles->text()), vehicle_->mileage(), title));
    if (assigned) co_await _load();
  }

  // Asks for no confirmation: the menu entry removes at once. The card goes with the reload, and
  // after a failure it stays.
  Task<> _remove(FleetMaintenanceSchedulesRow schedule) {
    const bool removed = co_await _attempt(
        "Could not remove: ", FleetMaintenanceService::instance().removeSchedule(schedule.id()));
    if (removed) co_await _load();
  }

  Task<> _edit() {
    if (!vehicle_) co_return;
    const auto saved = co_await showFleetVehicleEditor(*this, *vehicle_);
    // A cancelled editor changed nothing, so there is nothing to load.
    if (saved) co_await _load();
  }

  Task<> _meterReading() {
    if (!vehicle_) co_return;
    // A failure of the dialog is told here, so it does not end the flow before the reload.
    const bool stamped = co_await _attempt("Could not save reading: ",
                                           showFleetMeterReadingDialog(*this, *vehicle_).future());
    (void)stamped;
    // Runs whatever the outcome, so the header and the due labels follow the mileage that is
    // stored.
    co_await _load();
  }

  Task<> _logExpense() {
    if (!vehicle_) co_return;
    // No schedule is passed, unlike in `_connectExpense`: the expense starts out tied to none.
    const bool saved = co_await showFleetExpenseDialog(*this, schedules_, *vehicle_);
    if (saved) co_await _load();
  }

  // Empty until a load succeeds, then kept through later loads and their failures. Whether it is
  // set decides between the error page and the snack bar.
  std::optional<FleetVehiclesRow> vehicle_;
  std::vector<FleetMaintenanceSchedulesRow> schedules_;
  // Shown only in the sheet for a new schedule, but read with the rest.
  std::vector<FleetMaintenanceTemplatesRow> templates_;
  std::vector<FleetExpensesRow> expenses_;
  // Starts true, so the first build shows the spinner and not an empty page.
  bool loading_ = true;
  // Set by a failed load and cleared when the next one starts.
  std::optional<std::string> loadError_;
};

}  // namespace

std::shared_ptr<StateBase> FleetVehicleDetailScreen::createState() const {
  return std::make_shared<DetailState>();
}

}  // namespace app
