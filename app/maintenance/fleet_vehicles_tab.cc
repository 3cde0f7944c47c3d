/*
 * Shows a company's vehicles with the maintenance that is due on them, and asks for meter
 * readings. Both lists come from one load, which runs when the tab starts, on a pull to refresh,
 * after a saved edit and on return from a vehicle's detail screen. Once the lists are in place,
 * the load goes through the vehicles and opens the reading dialog for those whose reminder is due,
 * one after another. The dialog stores the reading itself and tells the outcome in a snack bar,
 * while errors that escape it end up in the load's own handler.
 */
#include "app/maintenance/fleet_vehicles_tab.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/maintenance/fleet_text.h"
#include "app/maintenance/fleet_vehicle_detail_screen.h"
#include "app/maintenance/fleet_vehicle_editor.h"
#include "app/services/fleet/fleet_maintenance_service.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {

using namespace ui;
using fleet_text::failureText;
using fleet_text::snack;

namespace {

const IconData kCar{0xe531}, kTrailer{0xe642}, kTruck{0xe558};


}  // namespace

// Marks the prompt as shown, asks, then stores the reading. The vehicle is taken by value because
// the task is suspended several times and must not depend on the caller's copy staying alive.
Task<> showFleetMeterReadingDialog(StateBase& page, FleetVehiclesRow vehicle) {
  // Done before the dialog opens, so answering "Later" counts as having been prompted too. An
  // exception here goes to the caller and no dialog appears.
  co_await FleetVehicleService::instance().markMeterPromptShown(vehicle.id());
  // Mileage is also the fallback when neither question is chosen, so the dialog is never without a
  // field. Both off asks for miles, hours alone asks for hours only, and both on asks for both.
  const bool askMileage = vehicle.meterReminderMileage() || !vehicle.meterReminderEngineHours();
  const bool askHours = vehicle.meterReminderEngineHours();
  auto mileage = TextEditingController::create();
  auto hours = TextEditingController::create();
  // The last known values are filled in as a starting point, whether or not their field is going
  // to be shown.
  if (auto m = vehicle.mileage()) mileage->setText(std::to_string(*m));
  // One decimal, so 812.34 is offered as 812.3.
  if (auto h = vehicle.engineHours()) hours->setText(fleet_text::fixed(*h, 1));
  std::string prompt = "Enter the current reading";
  // A cadence of "weekly" gives "Enter the current reading (weekly reminder)."
  if (auto cadence = vehicle.meterReminderCadence()) prompt += " (" + *cadence + " reminder)";
  prompt += ".";

  GlobalKey<FormState> form;
  const std::string title = "Meter reading · " + vehicle.displayLabel();
  // By value: the page going away ends this task while the dialog may still be up.
  const auto answer = co_await showDialog<bool>(
      page.context(), {.builder = [=](BuildContext& d) {
        // Kept as a pointer because the button callbacks run after the builder has returned. They
        // close the dialog through its own context, not the page's.
        BuildContext* ctx = &d;
        std::vector<Widget> rows{Text(prompt)};
        // Miles that are no whole number keep the dialog open with the reason under the field.
        if (askMileage)
          rows.push_back(fleet_text::milesField("meter-mileage", mileage, "Mileage (required)",
                                                "Mileage is required."));
        if (askHours)
          rows.push_back(TextField({.key = ValueKey("meter-hours"),
                                    .controller = hours,
                                    .decoration = {.labelText = "Engine hours"}}));
        return AlertDialog(
            {.title = Text(title),
             .content = Form({.key = form,
                              .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 12,
                                               .children = std::move(rows)})}),
             .actions = {TextButton({.key = ValueKey("meter-later"),
                                     .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                     .child = Text("Later")}),
                         FilledButton({.key = ValueKey("meter-save"),
                                       .onPressed =
                                           [ctx, form] {
                                             // Closes with true only when the form's validators
                                             // pass; otherwise the dialog stays up with the typed
                                             // text and the reasons shown.
                                             if (form.currentState() &&
                                                 form.currentState()->validate())
                                               Navigator::pop(*ctx, true);
                                           },
                                       .child = Text("Save")})}});
      }});
  // No answer at all, as when the dialog goes away without a button, is treated like "Later":
  // nothing is stored.
  if (!answer.value_or(false)) co_return;
  const auto typedMiles = readNumber(mileage->text(), NumberKind::integer);
  // The controller holds the old mileage even when its field was not shown. Checking askMileage
  // keeps that old number from being sent as if it had just been read; the hours below are guarded
  // the same way.
  const auto miles = askMileage && typedMiles
                         ? std::optional<std::int64_t>(static_cast<std::int64_t>(*typedMiles))
                         : std::nullopt;
  const auto engine = askHours ? fleet_text::decimalNumber(hours->text()) : std::nullopt;
  // A second check behind the form's own, so that a required mileage is never passed on as
  // missing.
  if (askMileage && !miles) {
    snack(page.context(), "Mileage is required.");
    co_return;
  }
  // Carries the error text out of the handler, so one snack bar call below serves both outcomes.
  // Empty means that the reading was stored.
  std::string failure;
  try {
    co_await FleetVehicleService::instance().recordMeterReading(vehicle.id(), miles, engine);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  snack(page.context(),
        failure.empty() ? "Meter reading saved." : "Could not save reading: " + failure);
}

namespace {

// Holds the two loaded lists and the loading flag. The lists change only in _load, and the build
// reads them without asking the services for anything.
class FleetVehiclesTabState : public State<FleetVehiclesTab> {
 public:
  // Starts the load without waiting for it; loading_ is already true, so the first build shows the
  // spinner.
  void initState() override { _load(); }

  Widget build(BuildContext&) override {
    const auto& wx = WexloomTheme::of(context());
    // Stands in for the whole page, so during a reload the old rows are not there to be tapped.
    if (loading_) return Center(CircularProgressIndicator());
    std::vector<Widget> rows;
    rows.push_back(Row({.children = {Expanded({.child = Text("Fleet", {.style = wx.titleMedium().merge(
                                                                           {.fontWeight = 700})})}),
                                     TextButton({.key = ValueKey("fleet-add"),
                                                 .onPressed = [this] { _addOrEdit(); },
                                                 .child = Row({.mainAxisSize = MainAxisSize::min,
                                                               .spacing = 6,
                                                               .children = {Icon(Icons::add, {.size = 18}),
                                                                            Text("Add vehicle")}})})}}));
    rows.push_back(Text(
        "Add all company-owned vehicles. Track fuel, service, expenses, odometer, and engine hours "
        "— with optional meter reminders for drivers.",
        {.style = wx.bodyMedium().merge({.color = wx.secondaryText()})}));
    auto heading = [&](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0),
                      .child = Text(text, {.style = wx.titleMedium().merge(
                                               {.fontWeight = 600})})});
    };
    // The section and its heading are left out altogether when nothing is due.
    if (!due_.empty()) {
      rows.push_back(heading("Due now"));
      // The key comes from the schedule and not the vehicle, because one vehicle can have several
      // schedules due and keys made from its id would then repeat.
      for (const DueFleetSchedule& pair : due_)
        rows.push_back(Card(
            {.key = ValueKey("fleet-due-" + std::to_string(pair.schedule.id())),
             .color = wx.secondaryBackground(),
             .elevation = 0,
             .margin = EdgeInsets::all(0),
             .child = ListTile(
                 {.leading = Icon(Icons::warning, {.color = Color(0xFFE65100)}),
                  .title = Text(pair.schedule.title()),
                  .subtitle = Text(pair.vehicle.displayLabel() + "\n" +
                                   pair.schedule.dueLabel(pair.vehicle.mileage())),
                  .trailing = Icon(Icons::chevron_right),
                  .isThreeLine = true,
                  .onTap = [this, v = pair.vehicle] { _openDetail(v); }})}));
    }
    rows.push_back(heading("Vehicles"));
    // The button in this card does the same as the one at the top of the page; the loop below then
    // adds no rows.
    if (vehicles_.empty()) {
      rows.push_back(Card(
          {.key = ValueKey("fleet-empty"),
           .color = wx.secondaryBackground(),
           .elevation = 0,
           .margin = EdgeInsets::all(0),
           .child = Padding(
               {.padding = EdgeInsets::all(24),
                .child = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::center,
                     .spacing = 10,
                     .children = {Icon(kTruck, {.size = 48, .color = wx.secondaryText()}),
                                  Text("No fleet vehicles yet.",
                                       {.style = wx.bodyLarge().merge({.fontWeight = 700}),
                                        .textAlign = TextAlign::center}),
                                  Text("Add company trucks and the trailers they tow.",
                                       {.textAlign = TextAlign::center}),
                                  FilledButton({.key = ValueKey("fleet-empty-add"),
                                                .onPressed = [this] { _addOrEdit(); },
                                                .child = Row({.mainAxisSize = MainAxisSize::min,
                                                              .spacing = 6,
                                                              .children = {Icon(Icons::add, {.size = 18}),
                                                                           Text("Add vehicle")}})})}})})}));
    }
    // The callbacks hold a copy of the row, since a reload replaces vehicles_ and a reference into
    // it would dangle. A tap opens the detail screen and a long press goes straight to the editor.
    for (const FleetVehiclesRow& v : vehicles_) {
      const std::string subtitle = v.subtitle();
      rows.push_back(Card(
          {.key = ValueKey("fleet-vehicle-" + std::to_string(v.id())),
           .color = wx.secondaryBackground(),
           .elevation = 0,
           .margin = EdgeInsets::all(0),
           .child = ListTile({.leading = CircleAvatar({.child = Icon(
                                                           v.assetKind() == "trailer" ? kTrailer : kCar)}),
                              .title = Text(v.displayLabel()),
                              .subtitle = Text(subtitle.empty() ? "No mileage on file" : subtitle),
                              .trailing = Icon(Icons::chevron_right),
                              .onTap = [this, v] { _openDetail(v); },
                              .onLongPress = [this, v] { _addOrEdit(v); }})}));
    }
    // The indicator gets the future of the whole load. That ends after the meter prompts have been
    // answered, not as soon as the lists are in.
    return RefreshIndicator(
        {.onRefresh = [this] { return _load().future(); },
         .child = ListView({.key = ValueKey("fleet-list"),
                            .padding = EdgeInsets::all(16),
                            .children = {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .spacing = 10,
                                                 .children = std::move(rows)})}})});
  }

 private:
  // Loads both lists, then runs the due meter prompts. An error from either stage is kept and told
  // at the end.
  Task<> _load() {
    setState([&] { loading_ = true; });
    std::exception_ptr failure;
    try {
      // Both results wait in locals until the second call has succeeded. If either call fails, the
      // page keeps the two lists it had instead of a new one beside an old one.
      auto vehicles = co_await FleetVehicleService::instance().listFleet();
      auto due = co_await FleetMaintenanceService::instance().listDueSchedules();
      setState([&] {
        vehicles_ = std::move(vehicles);
        due_ = std::move(due);
        loading_ = false;
      });
      // Copied because the loop waits on dialogs, and another load may replace vehicles_ in the
      // meantime, which would invalidate the loop's iterators.
      const std::vector<FleetVehiclesRow> prompted = vehicles_;
      for (const FleetVehiclesRow& v : prompted) {
        if (!v.meterReminderDue()) continue;
        // Checked before each prompt, because the tab may have gone while the previous dialog was
        // open and there would be no page to show the next one from.
        if (!mounted()) co_return;
        // Awaited, so that with three vehicles due the dialogs come one at a time instead of
        // stacked.
        co_await showFleetMeterReadingDialog(*this, v);
      }
    } catch (...) {
      // Takes exceptions of every type, and from the prompts as well as the two list calls.
      failure = std::current_exception();
    }
    if (!failure) co_return;
    // Without this a failed load would leave the spinner up for good. The page comes back with the
    // lists from before, which are empty if the first load failed.
    setState([&] { loading_ = false; });
    snack(context(), "Could not load fleet: " + failureText(failure));
  }

  // Without a row the editor opens to add a vehicle; with one it opens on that row.
  Task<> _addOrEdit(std::optional<FleetVehiclesRow> existing = std::nullopt) {
    const auto saved = co_await showFleetVehicleEditor(*this, std::move(existing));
    // A cancelled editor returns no row, and the list is then left as it is, without a reload.
    if (saved) co_await _load();
  }

  Task<> _openDetail(FleetVehiclesRow vehicle) {
    // Only the id goes into the route, so the builder does not hold on to a row that may be out of
    // date when it runs.
    const std::int64_t id = vehicle.id();
    co_await Navigator::push(
        context(), PageRoute([id](BuildContext&) { return make<FleetVehicleDetailScreen>(id); }));
    // Runs after the detail screen has closed, whatever was done there, because it reports nothing
    // back to tell whether the vehicle changed.
    co_await _load();
  }

  std::vector<FleetVehiclesRow> vehicles_;
  std::vector<DueFleetSchedule> due_;
  // True from the start, so the empty-fleet card does not flash up before the first answer has
  // arrived.
  bool loading_ = true;
};

}  // namespace

// Stands outside the unnamed namespace because it is a member of the declared widget; the state
// class it creates stays private to this source.
std::shared_ptr<StateBase> FleetVehiclesTab::createState() const {
  return std::make_shared<FleetVehiclesTabState>();
}

}  // namespace app
