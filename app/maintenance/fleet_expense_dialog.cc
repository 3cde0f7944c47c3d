/*
 * Collects one vehicle cost in a dialog and returns whether it was stored. showFleetExpenseDialog
 * fills a shared state from the vehicle and the schedule it was opened for, then waits while
 * expenseBody rebuilds the form from that state at every redraw. Handlers change the state through
 * update(), which also redraws. Picking a photo and saving run as coroutines that hold the state
 * themselves, so after waiting they check `open` before they touch the dialog. A save validates
 * the form, then asks for the receipt, then sends a copy of the input; success pops the dialog
 * with true, failure unlocks it again.
 */
#include "app/maintenance/fleet_expense_dialog.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include "app/maintenance/fleet_text.h"
#include "app/services/fleet/fleet_expense_service.h"
#include "app/widgets/brand.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"
#include "platform/camera/camera.h"

namespace app {
namespace {

using namespace ui;
using Controller = std::shared_ptr<TextEditingController>;
using fleet_text::snack;

const IconData kReceiptCamera{0xe412}, kReceiptAttached{0xe5ca};

// The first string goes into the expense as its type, the second is the label. "fuel" and
// "maintenance" are also compared or assigned as literals further down, so renaming one here means
// changing it there too.
const std::pair<const char*, const char*> kTypes[] = {
    {"fuel", "Fuel"},   {"service", "Service"}, {"maintenance", "Maintenance"},
    {"toll", "Toll"},   {"parking", "Parking"}, {"other", "Other"}};
// The stored value is also the end of the row's key, as in "fleet-expense-pay-company_card".
const std::pair<const char*, const char*> kPayments[] = {
    {"company_card", "Company card"},
    {"personal_reimbursement", "Personal — request reimbursement"}};

// Held by shared pointer from the builder, the handlers and the running coroutines, so it outlives
// the dialog when a photo or a save is still pending.
struct ExpenseDialogState {
  Controller amount = TextEditingController::create(), mileage = TextEditingController::create(),
             hours = TextEditingController::create(), gallons = TextEditingController::create(),
             merchant = TextEditingController::create(), notes = TextEditingController::create();
  std::string type = "fuel";
  std::string payment = "company_card";
  // Empty means that no reminder is connected, which is also what picking "None" sets.
  std::optional<std::int64_t> schedule;
  std::optional<std::string> receipt;
  // Reaches the Form around the rows, so that saveExpense can validate the amount and mileage
  // fields.
  GlobalKey<FormState> numbers;
  // While true, Save, Cancel and the receipt button are disabled, payment taps are ignored and the
  // dialog refuses to be dismissed.
  bool saving = false;
  // Cleared before the pops below; a coroutine that resumes later sees it and leaves the dialog
  // alone.
  bool open = true;
  StateSetter redraw;
  // A plain pointer, renewed at every build and good only while the dialog is up: check `open`
  // before using it.
  BuildContext* dialog = nullptr;

  // Applies a change inside the dialog's setter so that it is redrawn. Before the first build or
  // after closing there is nothing to redraw, and the change just lands in the state.
  void update(const std::function<void()>& f) {
    if (open && redraw)
      redraw(f);
    else
      f();
  }
};
using ExpensePtr = std::shared_ptr<ExpenseDialogState>;

base::Future<std::optional<std::string>> pickFromDevice() {
  const auto photo = co_await camera::takePhoto({.title = "Capture receipt photo", .jpegQuality = 85});
  if (!photo) co_return std::nullopt;
  std::ifstream file((*photo)->path(), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  // A file that could not be opened has its fail bit set, so this throws instead of handing back
  // empty bytes that would count as a receipt.
  if (!file) throw std::runtime_error("Could not read the photo");
  co_return bytes.str();
}

// One pick: the camera, or the file chooser where there is none. A cancel keeps the photo
// already attached.
base::Future<void> pickReceipt(ExpensePtr s) {
  // Empty unless a test has filled it, in which case the device is not asked at all.
  auto& standIn = fleetReceiptPickerForTesting();
  auto bytes = co_await (standIn ? standIn() : pickFromDevice());
  // The dialog can be closed while the camera is up; a photo that arrives afterwards is dropped.
  if (!bytes || !s->open) co_return;
  s->update([&] { s->receipt = std::move(*bytes); });
}


// Runs with the dialog, which may outlive the page that asked: a failure is told on that page
// only while it is shown.
base::Future<void> saveExpense(ExpensePtr s, std::weak_ptr<StateBase> caller,
                               std::int64_t vehicleId) {
  // An amount or mileage that cannot be stored as typed is refused under its field.
  if (!s->numbers.currentState() || !s->numbers.currentState()->validate()) co_return;
  const auto amount = readNumber(s->amount->text(), NumberKind::money);
  const auto mileage = readNumber(s->mileage->text(), NumberKind::integer);
  // Tests whether a number was read, not its value, so an amount of 0 goes through.
  if (!amount || !mileage) co_return;
  // Comes after the fields, so a wrong amount or mileage is shown first and this message appears
  // once both are right.
  if (!s->receipt) co_return snack(caller, "Receipt photo is required.");
  // Set before the first wait, so that a second tap on Save cannot send the expense twice.
  s->update([&] { s->saving = true; });
  // Copies the fields and the photo before the wait: typing during the request does not change
  // what is sent, and the state still has the photo for another try after a failure.
  FleetExpenseInput input{.vehicleId = vehicleId,
                          .expenseType = s->type,
                          .amount = *amount,
                          .mileage = static_cast<std::int64_t>(*mileage),
                          .engineHours = fleet_text::decimalNumber(s->hours->text()),
                          .paymentMethod = s->payment,
                          .merchantName = s->merchant->text(),
                          .description = s->notes->text(),
                          .maintenanceScheduleId = s->schedule,
                          .receiptBytes = *s->receipt};
  // Gallons belong to fuel only: a number left in the hidden field is not sent for other types.
  if (s->type == "fuel") {
    input.gallons = fleet_text::decimalNumber(s->gallons->text());
    // Guards the division: 50 for 12.5 gallons gives 4 per gallon, while 0 gallons is sent as it
    // is, without a price.
    if (input.gallons && *input.gallons > 0) input.pricePerGallon = *amount / *input.gallons;
  }
  // The outcome is carried out of the try block so that success and failure both pass the `open`
  // check below.
  std::string failure;
  bool saved = false;
  try {
    co_await FleetExpenseService::instance().logExpense(std::move(input));
    saved = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // With the dialog gone there is nothing to pop or unlock, and a failure is not reported either.
  if (!s->open) co_return;
  if (saved) {
    // Cleared ahead of the pop, so a photo still being picked is not put into a closing dialog.
    s->open = false;
    Navigator::pop(*s->dialog, true);
    co_return;
  }
  // Unlocks the buttons with every input still in place, so the user can press Save again.
  s->update([&] { s->saving = false; });
  snack(caller, "Could not save: " + failure);
}

Widget expenseField(const char* key, const Controller& c, std::string label, std::string prefix = "",
             int lines = 1) {
  return TextField({.key = ValueKey(key),
                    .controller = c,
                    .decoration = {.labelText = std::move(label),
                                   .prefixText = std::move(prefix),
                                   .borderRadius = BorderRadius::circular(4)},
                    .maxLines = lines});
}

// Builds the rows anew from the state, so which rows exist follows the current type and schedules.
// The text lives in the state's controllers and survives the rebuild.
Widget expenseBody(const ExpensePtr& s, const std::vector<FleetMaintenanceSchedulesRow>& schedules) {
  std::vector<Widget> rows;
  std::vector<DropdownMenuItem<std::string>> types;
  for (const auto& [value, label] : kTypes) types.push_back({value, Text(label)});
  rows.push_back(DropdownButton<std::string>(
      {.key = ValueKey("fleet-expense-type"),
       .value = s->type,
       .items = std::move(types),
       .onChanged = [s](std::optional<std::string> v) {
         // An empty choice is ignored because an expense must have a type; the schedule below does
         // accept one.
         if (v) s->update([&] { s->type = *v; });
       },
       .decoration = {.labelText = "Type"},
       .isExpanded = true}));
  // Without schedules the row is left out, and the state's schedule is then empty too, since it is
  // set only from this list.
  if (!schedules.empty()) {
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& schedule : schedules) items.push_back({schedule.id(), Text(schedule.title())});
    rows.push_back(DropdownButton<std::int64_t>(
        {.key = ValueKey("fleet-expense-schedule"),
         .value = s->schedule,
         .items = std::move(items),
         .onChanged =
             [s](std::optional<std::int64_t> v) {
               // Both changes share one update, so the type and the schedule are redrawn together.
               s->update([&] {
                 s->schedule = v;
                 // Fuel is the type the dialog starts with, so it gives way to the reminder, while
                 // a chosen Toll stays. Going back to "None" does not bring Fuel back.
                 if (v && s->type == "fuel") s->type = "maintenance";
               });
             },
         .hint = Text("None"),
         .decoration = {.labelText = "Maintenance reminder"},
         .isExpanded = true,
         .noValue = Text("None")}));
  }
  // The rule uses the same number kind as the readNumber call in saveExpense; keep the two alike,
  // or a value accepted here could be dropped there without a message.
  rows.push_back(NumberFormField({.key = ValueKey("fleet-expense-amount"),
                                  .controller = s->amount,
                                  .decoration = {.labelText = "Amount",
                                                 .prefixText = "$ ",
                                                 .borderRadius = BorderRadius::circular(4)},
                                  .rules = {.kind = NumberKind::money,
                                            .required = true,
                                            .refusedText = std::string("Enter a valid amount.")}}));
  // Whole numbers only: "1,000" is refused with the same text as an empty field.
  rows.push_back(NumberFormField({.key = ValueKey("fleet-expense-mileage"),
                                  .controller = s->mileage,
                                  .decoration = {.labelText = "Mileage (required)",
                                                 .borderRadius = BorderRadius::circular(4)},
                                  .rules = {.kind = NumberKind::integer,
                                            .required = true,
                                            .refusedText = std::string("Mileage is required.")}}));
  rows.push_back(expenseField("fleet-expense-hours", s->hours, "Engine hours (optional)"));
  // Hiding the row does not clear its controller: the number is back when the type returns to
  // Fuel, which is why saveExpense looks at the type before reading it.
  if (s->type == "fuel") rows.push_back(expenseField("fleet-expense-gallons", s->gallons, "Gallons"));
  rows.push_back(expenseField("fleet-expense-merchant", s->merchant, "Merchant / vendor"));
  rows.push_back(expenseField("fleet-expense-notes", s->notes, "Notes", "", 2));
  rows.push_back(Text("Payment", {.style = TextStyle{.fontWeight = 600}}));
  for (const auto& [value, label] : kPayments) {
    const std::string v = value;
    // Shared by the row and its radio button. Neither is disabled during a save, so the check is
    // made here.
    auto pick = [s, v] {
      if (!s->saving) s->update([&] { s->payment = v; });
    };
    rows.push_back(InkWell({.key = ValueKey("fleet-expense-pay-" + v),
                            .onTap = pick,
                            .child = Row({.children = {Radio({.value = std::any(v),
                                                              .selected = s->payment == v,
                                                              .onSelected = pick}),
                                                       Expanded({.child = Text(label)})}})}));
  }
  // The button stays usable once a photo is attached, and another pick replaces it.
  const bool attached = s->receipt.has_value();
  rows.push_back(OutlinedButton(
      {.key = ValueKey("fleet-expense-receipt"),
       .onPressed = s->saving ? std::function<void()>()
                              : [s] { base::unawaited(pickReceipt(s)); },
       .child = Row({.mainAxisSize = MainAxisSize::min,
                     .spacing = 8,
                     .children = {Icon(attached ? kReceiptAttached : kReceiptCamera, {.size = 18}),
                                  Text(attached ? "Receipt photo attached"
                                                : "Capture receipt photo (required)")}})}));
  return Form({.key = s->numbers,
               .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .spacing = 12,
                                .children = std::move(rows)})});
}

}  // namespace

// One picker for the whole program, returned by reference so that tests can assign to it. It is
// never deleted, so it stays valid while the program shuts down.
FleetReceiptPicker& fleetReceiptPickerForTesting() {
  static FleetReceiptPicker* picker = new FleetReceiptPicker();
  return *picker;
}

Task<bool> showFleetExpenseDialog(StateBase& page,
                                          std::vector<FleetMaintenanceSchedulesRow> schedules,
                                          FleetVehiclesRow vehicle,
                                          std::optional<std::int64_t> initialScheduleId) {
  auto s = std::make_shared<ExpenseDialogState>();
  const fleet_text::ClosedOnExit<ExpenseDialogState> closing{s};
  // Opening from a schedule sets the type even if its id is not in the list, but the schedule is
  // selected only when found. Id 999999 thus starts as Maintenance with "None".
  if (initialScheduleId) {
    s->type = "maintenance";
    for (const auto& schedule : schedules)
      if (schedule.id() == *initialScheduleId) s->schedule = initialScheduleId;
  }
  // Starts from the vehicle's own reading, such as 84211; without one the field is empty and must
  // be filled in before saving.
  if (auto m = vehicle.mileage()) s->mileage->setText(std::to_string(*m));
  if (auto h = vehicle.engineHours()) s->hours->setText(fleet_text::fixed(*h, 1));
  // The dialog holds no reference to the page: it may stay up after the page has gone.
  const std::weak_ptr<StateBase> caller = page.weak_from_this();
  const std::int64_t vehicleId = vehicle.id();
  const auto saved = co_await showDialog<bool>(
      page.context(), {.builder = [s, caller, vehicleId, schedules](BuildContext&) {
        return StatefulBuilder({.builder = [=](BuildContext& dialog, const StateSetter& setState) {
          // Renewed at every build, so update() and saveExpense work with the current setter and
          // context.
          s->redraw = setState;
          s->dialog = &dialog;
          BuildContext* ctx = &dialog;
          // Neither Escape nor the barrier closes it while the save runs.
          return PopScope({.canPop = !s->saving, .child = AlertDialog(
              {.title = Text("Log fleet expense"),
               .content = ScrollableDialogContent({.child = expenseBody(s, schedules), .maxHeightFactor = 0.55}),
               .actions = {TextButton({.key = ValueKey("fleet-expense-cancel"),
                                       .onPressed = s->saving ? std::function<void()>()
                                                              : [s, ctx] {
                                                                  s->open = false;
                                                                  Navigator::pop(*ctx, false);
                                                                },
                                       .child = Text("Cancel")}),
                           FilledButton(
                               {.key = ValueKey("fleet-expense-save"),
                                .onPressed = s->saving ? std::function<void()>()
                                                       : [s, ctx, caller, vehicleId] {
                                                           // The page that asked has gone: nothing to save for.
                                                           if (!shownState(caller)) {
                                                             // Checked before any validation, so the dialog
                                                             // closes even when its fields are incomplete.
                                                             s->open = false;
                                                             Navigator::pop(*ctx, false);
                                                             return;
                                                           }
                                                           // The handler returns at once; saveExpense reports
                                                           // its own outcome by popping the dialog or by a
                                                           // snack bar.
                                                           base::unawaited(saveExpense(s, caller, vehicleId));
                                                         },
                                .child = s->saving
                                             ? SizedBox({.width = 18,
                                                         .height = 18,
                                                         .child = CircularProgressIndicator(
                                                             {.strokeWidth = 2})})
                                             : Text("Save")})},
               .width = 468})});  // the content's 420 and the dialog's insets
        }});
      }});
  // A dialog dismissed without a result, as by Escape, counts as not saved.
  co_return saved.value_or(false);
}

}  // namespace app
