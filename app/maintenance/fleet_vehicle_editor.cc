/*
 * Shows a dialog for adding or editing one fleet vehicle or trailer and hands the saved row back
 * to the page that opened it. One shared EditorState holds the typed text, the choices and the
 * progress flags; the dialog is rebuilt from it, and handlers change it through update(), which
 * redraws. Scans, look-ups and the save are coroutines that keep the state alive by shared pointer
 * and check its open flag after waiting, before they touch the dialog again. On save, fieldsOf
 * turns the state into service fields, and saveVehicle closes the dialog with the row or leaves it
 * up and reports the failure.
 */
#include "app/maintenance/fleet_vehicle_editor.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/client_info/vehicles/vehicle_intake_fields.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/vehicle_tag_scanner_screen.h"
#include "app/maintenance/fleet_text.h"
#include "app/services/clients/vin_decode_service.h"
#include "app/services/clients/vin_history_service.h"
#include "app/services/fleet/fleet_vehicle_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using Controller = std::shared_ptr<TextEditingController>;
using fleet_text::wholeNumber;

Controller controller() { return TextEditingController::create(); }

// A rating in whole pounds, its thousands grouped or not ("10,000").
const NumberRules kRating{.kind = NumberKind::integer, .thousands = true};
// Like kRating, used both by the field that takes the text and by fieldsOf that reads it, so the
// two agree on what counts as a number. Change the rule here, not at one of the uses.
const NumberRules kEngineHours{.kind = NumberKind::hours};

// The content's 420 and the dialog's own insets, so the dialog wraps its fields.
constexpr double kDialogWidth = 468;

// Everything the dialog knows, kept outside the widgets so that it survives rebuilds. Handlers and
// coroutines share it through StatePtr, so a scan that ends after the dialog has closed still
// finds a live object and can see that open is false.
struct EditorState {
  Controller vin = controller(), year = controller(), make = controller(), model = controller(),
             trim = controller(), color = controller(), plate = controller(),
             mileage = controller(), nickname = controller(), notes = controller(),
             unit = controller(), engineHours = controller(), gvwr = controller(),
             tongue = controller(), maxTrailer = controller(), gcwr = controller(),
             maxTongue = controller(), curb = controller();
  // Either "vehicle" or "trailer"; trailer() tests for the second alone, so any other text would
  // be treated as a vehicle.
  std::string kind = "vehicle";
  bool busy = false;    // a VIN look-up runs
  bool saving = false;  // the save runs; the dialog stays open for a failure
  // The line shown with the VIN fields, for good news and problems alike; empty means there is
  // nothing to show.
  std::optional<std::string> status;
  bool reminderEnabled = false;
  std::string cadence = "weekly";
  bool askMileage = true;
  bool askEngineHours = false;
  // Goes false before the dialog is popped. Code that resumes after a co_await must test it before
  // using dialog or popping, or it would act on a dialog that has already gone.
  bool open = true;
  // Empty until the first build, then replaced on each build.
  StateSetter redraw;
  // Not owned, and null until the first build sets it; follow it only while open is true.
  BuildContext* dialog = nullptr;
  GlobalKey<FormState> form;

  bool trailer() const { return kind == "trailer"; }
  // The change in f is applied in either case; only the redraw depends on the dialog being up.
  // Changing a field that the build reads without going through here would leave the old value on
  // screen.
  void update(const std::function<void()>& f) {
    if (open && redraw)
      redraw(f);
    else
      f();
  }
};
using StatePtr = std::shared_ptr<EditorState>;

// Drops a leading "Exception: " so the user sees only the reason: "Exception: disk full" becomes
// "disk full". The same words later in the text are left alone.
std::string editorErrorText(const std::exception& e) {
  std::string text = e.what();
  // Searching backwards from position 0 can match only at the very start, and 11 is the length of
  // the prefix with its space.
  if (text.rfind("Exception: ", 0) == 0) text = text.substr(11);
  return text;
}

// Not a coroutine itself: the VIN is checked during the call, and the outcome goes to
// lookUpVinInto along with the state. The lambda picks the final status: a result with an identity
// gives the success line, otherwise its error text, or an empty line if it has none.
base::Future<void> applyVin(StatePtr s) {
  return lookUpVinInto(s, VinDecodeService::validateVin(s->vin->text()),
                       [](const VinDecodeResult& r) {
                         return r.hasIdentity() ? std::string("Filled from VIN lookup")
                                                : r.errorText.value_or("");
                       });
}

// Puts a scanned VIN in its field and, if it passes the check, goes straight on to the look-up, so
// the user need not press a second button.
base::Future<void> scanVin(StatePtr s) {
  auto code = co_await BarcodeScannerScreen::show(*s->dialog, "Scan VIN", {.expectVin = true});
  // A scan without a code changes nothing. The open test matters as the dialog can close while the
  // scanner is up.
  if (!code || !s->open) co_return;
  const std::string vin = vinFromScan(*code);
  const auto problem = VinDecodeService::validateVin(vin);
  // The scanned text is put in the field even when it fails the check, so it can be corrected by
  // hand. Assigning problem as it is also clears an older status when the VIN is good.
  s->update([&] {
    s->vin->setText(vin);
    s->status = problem;
  });
  if (!problem) co_await applyVin(s);
}

// Takes the label by value because the coroutine still needs it after waiting, when the caller's
// string may be gone.
base::Future<void> openPaidHistory(StatePtr s, std::string providerLabel) {
  // A VIN that fails the check ends here with the reason as status, before the history service is
  // asked.
  if (auto problem = VinDecodeService::validateVin(s->vin->text())) {
    s->update([&] { s->status = *problem; });
    co_return;
  }
  const bool opened = co_await VinHistoryService::instance().openReportForVin(s->vin->text());
  // Success needs no message, and a closed dialog has nowhere to show one.
  if (opened || !s->open) co_return;
  s->update([&] {
    s->status = "Could not open " + providerLabel +
                ". Check the report URL in Settings → VIN history & ownership.";
  });
}

// A task of the dialog: it stops where it waits once the dialog has gone.
Task<> scanSpecTag(StateBase& dialog, StatePtr s) {
  auto result = co_await VehicleTagScannerScreen::show(dialog);
  if (!result || !result->hasUsefulData() || !s->open) co_return;
  // Writes only values the tag gave; a missing one leaves what the user typed instead of blanking
  // it.
  auto put = [](const Controller& c, std::optional<int> v) {
    if (v) c->setText(std::to_string(*v));
  };
  s->update([&] {
    // Notes are merged rather than replaced, so text already there is passed in along with the
    // tag's details.
    s->notes->setText(VehicleTagOcrService::mergeIntoNotes(s->notes->text(), *result));
    put(s->gvwr, result->gvwrLbs);
    if (s->trailer()) {
      put(s->tongue, result->tongueWeightLbs);
    } else {
      put(s->gcwr, result->gcwrLbs);
      put(s->maxTrailer, result->maxTrailerLbs);
      // A vehicle has no field for plain tongue weight, so that reading stands in when the tag
      // gives no maximum. With no maximum and a tongue weight of 500, the max tongue field gets
      // "500"; with a maximum of 600 it gets "600".
      put(s->maxTongue, result->maxTongueLbs ? result->maxTongueLbs : result->tongueWeightLbs);
    }
    put(s->curb, result->curbWeightLbs);
    s->status = "Added tire / spec tag details.";
  });
}

// Reads the state as it is at the moment of the call. Text fields are passed on even when blank,
// as an empty string rather than no value, while a rating that cannot be read becomes no value.
FleetVehicleFields fieldsOf(const EditorState& s, const std::optional<FleetVehiclesRow>& existing) {
  auto typed = [](const Controller& c) { return std::optional<std::string>(c->text()); };
  auto rating = [](const Controller& c) -> std::optional<std::int64_t> {
    if (const auto v = readNumber(c->text(), kRating)) return static_cast<std::int64_t>(*v);
    return std::nullopt;
  };
  // The id is what ties the save to an existing row; when adding there is none.
  return {.vehicleId = existing ? std::optional<std::int64_t>(existing->id()) : std::nullopt,
          .assetKind = s.kind,
          .year = wholeNumber(s.year->text()),
          .make = typed(s.make),
          .model = typed(s.model),
          .trim = typed(s.trim),
          .color = typed(s.color),
          .vin = typed(s.vin),
          .licensePlate = typed(s.plate),
          .nickname = typed(s.nickname),
          .unitNumber = typed(s.unit),
          .notes = typed(s.notes),
          .mileage = wholeNumber(s.mileage->text()),
          .engineHours = s.trailer() ? std::nullopt : readNumber(s.engineHours->text(), kEngineHours),
          .gvwrLbs = rating(s.gvwr),
          .gcwrLbs = rating(s.gcwr),
          .maxTrailerLbs = rating(s.maxTrailer),
          .maxTongueLbs = rating(s.maxTongue),
          .curbWeightLbs = rating(s.curb),
          .tongueWeightLbs = rating(s.tongue),
          .meterReminderEnabled = s.reminderEnabled,
          .meterReminderCadence = s.cadence,
          .meterReminderMileage = s.askMileage,
          .meterReminderEngineHours = s.askEngineHours};
}

// Runs with the dialog, which may outlive the page that asked: a failure is told on that page
// only while it is shown.
base::Future<void> saveVehicle(StatePtr s, std::weak_ptr<StateBase> page,
                               std::optional<FleetVehiclesRow> existing) {
  // Set before the wait so that the redraw locks the buttons and the dialog's closing; a second
  // press cannot start another save.
  s->update([&] { s->saving = true; });
  // Holds a row only if the service call returned; a thrown failure leaves it empty, and that
  // decides below between closing and staying open.
  std::optional<FleetVehiclesRow> row;
  std::string failure;
  try {
    row = co_await FleetVehicleService::instance().saveVehicle(fieldsOf(*s, existing));
  } catch (const std::exception& e) {
    failure = editorErrorText(e);
  }
  // Comes before both outcomes, since each of them needs the dialog to be up still.
  if (!s->open) co_return;
  if (row) {
    // Cleared before the pop, so anything else still waiting on this state stops instead of using
    // the closing dialog.
    s->open = false;
    Navigator::pop(*s->dialog, *row);
    co_return;
  }
  // Unlocks the dialog with the entries untouched, so the user can try again.
  s->update([&] { s->saving = false; });
  fleet_text::snack(page, "Could not save: " + failure);
}

// The key is taken as given, so it must differ from the other keys in the form.
Widget editorField(const char* key, const Controller& c, std::string label, std::string hint = "") {
  return TextField({.key = ValueKey(key),
                    .controller = c,
                    .decoration = {.labelText = std::move(label),
                                   .hintText = std::move(hint),
                                   .borderRadius = BorderRadius::circular(4)}});
}

Widget numberField(const char* key, const Controller& c, std::string label,
                   const NumberRules& rules) {
  return NumberFormField({.key = ValueKey(key),
                          .controller = c,
                          .decoration = {.labelText = std::move(label),
                                         .borderRadius = BorderRadius::circular(4)},
                          .rules = rules});
}

// The handler keeps the bare kind pointer, so pass text that outlives the dialog, as the literals
// in fleetSection do.
Widget kindChip(const StatePtr& s, const char* kind, const char* label, Color accent) {
  const bool selected = s->kind == kind;
  // The handler ignores the flag it is given: tapping the chosen chip chooses it again, so the
  // pair cannot end up with neither selected. Text in fields hidden by a switch stays in its
  // controllers and is back when the user switches again.
  return Chip({.key = ValueKey(std::string("fleet-kind-") + kind),
               .label = Text(label),
               .avatar = selected ? Icon(Icons::check, {.size = 16, .color = accent}) : Widget(),
               .selected = selected,
               .onSelected = [s, kind](bool) { s->update([&] { s->kind = kind; }); },
               .selectedColor = accent.withOpacity(0.16)});
}

// Built afresh on each redraw: the kind decides which ratings appear, and the reminder switch
// decides whether its cadence and questions do.
std::vector<Widget> fleetSection(const StatePtr& s, Color accent) {
  std::vector<Widget> rows;
  rows.push_back(Text("This unit", {.style = TextStyle{.fontWeight = 600}}));
  rows.push_back(Row({.spacing = 8,
                      .children = {kindChip(s, "vehicle", "Vehicle", accent),
                                   kindChip(s, "trailer", "Trailer", accent)}}));
  rows.push_back(editorField("fleet-unit", s->unit, "Unit #", "e.g. Van 3"));
  if (!s->trailer())
    rows.push_back(numberField("fleet-engine-hours", s->engineHours, "Engine hours (optional)",
                               kEngineHours));
  rows.push_back(Text(s->trailer() ? "Trailer ratings" : "Towing ratings",
                      {.key = ValueKey("fleet-ratings-heading"),
                       .style = TextStyle{.fontWeight = 600}}));
  rows.push_back(numberField("fleet-gvwr", s->gvwr, "GVWR (lbs)", kRating));
  if (s->trailer()) {
    rows.push_back(numberField("fleet-tongue", s->tongue, "Tongue weight (lbs)", kRating));
    rows.push_back(numberField("fleet-curb", s->curb, "Empty weight (lbs)", kRating));
  } else {
    rows.push_back(numberField("fleet-max-trailer", s->maxTrailer, "Max trailer weight (lbs)", kRating));
    rows.push_back(numberField("fleet-gcwr", s->gcwr, "GCWR (lbs)", kRating));
    rows.push_back(numberField("fleet-max-tongue", s->maxTongue, "Max tongue / hitch (lbs)", kRating));
    rows.push_back(numberField("fleet-curb", s->curb, "Curb weight (lbs)", kRating));
  }
  rows.push_back(SwitchListTile(
      {.key = ValueKey("fleet-reminder"),
       .value = s->reminderEnabled,
       .onChanged =
           [s](bool on) {
             s->update([&] {
               s->reminderEnabled = on;
               // A reminder switched on with nothing to ask about would be pointless, so mileage
               // is ticked. A row stored with both questions off shows this: turning the switch on
               // gives mileage on, hours off.
               if (on && !s->askMileage && !s->askEngineHours) s->askMileage = true;
             });
           },
       .title = Text("Meter reminder"),
       .subtitle = Text("Optionally remind the driver each day, week, or month to enter mileage "
                        "and/or engine hours.")}));
  if (s->reminderEnabled) {
    // These item values are the strings saved as the cadence, and "weekly" is also the fallback in
    // EditorState and prefill; keep the three places in step.
    rows.push_back(DropdownButton<std::string>(
        {.key = ValueKey("fleet-cadence"),
         .value = s->cadence,
         .items = {{"daily", Text("Day")}, {"weekly", Text("Week")}, {"monthly", Text("Month")}},
         .onChanged =
             [s](std::optional<std::string> v) {
               // No choice leaves the former cadence standing.
               if (v) s->update([&] { s->cadence = *v; });
             },
         .decoration = {.labelText = "Remind every"},
         .isExpanded = true}));
    rows.push_back(CheckboxListTile({.key = ValueKey("fleet-ask-mileage"),
                                     .value = s->askMileage,
                                     .onChanged =
                                         [s](std::optional<bool> v) {
                                           // A checkbox that reports no value counts as unticked.
                                           s->update([&] { s->askMileage = v.value_or(false); });
                                         },
                                     .title = Text("Ask for mileage")}));
    rows.push_back(CheckboxListTile(
        {.key = ValueKey("fleet-ask-hours"),
         .value = s->askEngineHours,
         .onChanged =
             [s](std::optional<bool> v) { s->update([&] { s->askEngineHours = v.value_or(false); }); },
         .title = Text("Ask for engine hours")}));
  }
  return rows;
}

// A missing value empties the field, so a stored null and a stored empty string look the same
// here.
void fill(const Controller& c, const std::optional<std::string>& v) { c->setText(v.value_or("")); }
// Writes plain digits without grouping, so 10000 shows as "10000", a form kRating accepts.
void fill(const Controller& c, const std::optional<std::int64_t>& v) {
  c->setText(v ? std::to_string(*v) : "");
}

// Expects a fresh state before the dialog is first built, as it writes the fields directly and
// redraws nothing.
void prefill(EditorState& s, const FleetVehiclesRow& v) {
  fill(s.vin, v.vin());
  fill(s.year, v.year());
  fill(s.make, v.make());
  fill(s.model, v.model());
  fill(s.trim, v.trim());
  fill(s.color, v.color());
  fill(s.plate, v.licensePlate());
  fill(s.mileage, v.mileage());
  fill(s.nickname, v.nickname());
  fill(s.notes, v.notes());
  fill(s.unit, v.unitNumber());
  // Hours are not a whole number, so neither fill overload suits them; without a value the new
  // controller simply stays blank.
  if (auto hours = v.engineHours()) s.engineHours->setText(fleet_text::fixed(*hours, 1));
  fill(s.gvwr, v.gvwrLbs());
  fill(s.tongue, v.tongueWeightLbs());
  fill(s.maxTrailer, v.maxTrailerLbs());
  fill(s.gcwr, v.gcwrLbs());
  fill(s.maxTongue, v.maxTongueLbs());
  fill(s.curb, v.curbWeightLbs());
  s.kind = v.isTrailer() ? "trailer" : "vehicle";
  s.reminderEnabled = v.meterReminderEnabled();
  s.cadence = v.meterReminderCadence().value_or("weekly");
  s.askMileage = v.meterReminderMileage();
  s.askEngineHours = v.meterReminderEngineHours();
}

}  // namespace

// Gives the saved row, or none if the user cancels. Whether existing is set decides the title here
// and, through fieldsOf, whether the save carries an id.
Task<std::optional<FleetVehiclesRow>> showFleetVehicleEditor(
    StateBase& page, std::optional<FleetVehiclesRow> existing) {
  auto s = std::make_shared<EditorState>();
  // Must be a named local made before the first wait: it then lives as long as the coroutine does,
  // whichever way that ends. An unnamed temporary would be destroyed at the end of this line.
  const fleet_text::ClosedOnExit<EditorState> closing{s};
  if (existing) prefill(*s, *existing);
  // Read once before the dialog opens, so the history button and its label stay fixed while it is
  // up.
  const VinHistoryConfig config = co_await VinHistoryService::instance().getConfig();
  std::optional<std::string> historyLabel;
  if (config.isConfigured() && config.showOnVehicleForms)
    historyLabel = "Check ownership / history (" + config.providerLabel() + ")";
  // The dialog holds no reference to the page: it may stay up after the page has gone.
  const std::weak_ptr<StateBase> caller = page.weak_from_this();
  const std::string title = existing ? "Edit vehicle" : "Add fleet vehicle";

  auto saved = co_await showDialog<FleetVehiclesRow>(
      page.context(),
      {.builder = [s, caller, existing, title, historyLabel,
                   label = config.providerLabel()](BuildContext&) {
        return StatefulBuilder({.builder = [=](BuildContext& dialog, const StateSetter& setState) {
          // Renewed on every build, because handlers and coroutines reach the dialog through the
          // state and need the current setter and context.
          s->redraw = setState;
          s->dialog = &dialog;
          // One flag for the fields, the buttons and the closing, so a look-up and a save cannot
          // be started over each other from here.
          const bool locked = s->busy || s->saving;
          BuildContext* ctx = &dialog;
          // Neither Escape nor the barrier closes it while a look-up or the save runs.
          return PopScope({.canPop = !locked, .child = AlertDialog({
              .title = Text(title),
              .content = ScrollableDialogContent(
                  {.child = Form({.key = s->form, .child = VehicleIntakeFields({
                       .vinController = s->vin,
                       .yearController = s->year,
                       .makeController = s->make,
                       .modelController = s->model,
                       .trimController = s->trim,
                       .colorController = s->color,
                       .plateController = s->plate,
                       .mileageController = s->mileage,
                       .nicknameController = s->nickname,
                       .notesController = s->notes,
                       .busy = locked,
                       .onScanVin = [s] { base::unawaited(scanVin(s)); },
                       .onLookUp = [s] { base::unawaited(applyVin(s)); },
                       .onPlateScanned =
                           [s](const std::string& plate) {
                             s->update([&] { s->plate->setText(plate); });
                           },
                       .onScanSpecTag =
                           [s] {
                             // The scan runs as a task of the dialog's own state, so it starts
                             // only if that state still exists.
                             if (auto d = askingState(*s->dialog).lock()) (void)scanSpecTag(*d, s);
                           },
                       .statusMessage = s->status,
                       .onVinChanged =
                           [s] {
                             // The message was about the former VIN. Testing first avoids a redraw
                             // on each keystroke when there is none.
                             if (s->status) s->update([&] { s->status.reset(); });
                           },
                       .historyLabel = historyLabel,
                       .onOpenHistory = [s, label] { base::unawaited(openPaidHistory(s, label)); },
                       .trailingChildren = fleetSection(s, WexloomTheme::of(dialog).primary()),
                   })}),
                   .maxHeightFactor = 0.55}),
              .actions =
                  {TextButton({.key = ValueKey("fleet-cancel"),
                               .onPressed = locked ? std::function<void()>()
                                                   : [s, ctx] {
                                                       // Cleared before the pop, so a scan still waiting
                                                       // finds the dialog closed and leaves it alone.
                                                       s->open = false;
                                                       Navigator::pop(*ctx);
                                                     },
                               .child = Text("Cancel")}),
                   FilledButton(
                       {.key = ValueKey("fleet-save"),
                        .onPressed = locked ? std::function<void()>()
                                            : [s, ctx, caller, existing] {
                                                // The page that asked has gone: nothing to save for.
                                                if (!shownState(caller)) {
                                                  s->open = false;
                                                  Navigator::pop(*ctx);
                                                  return;
                                                }
                                                // A refused number keeps the dialog open on it.
                                                auto* form = s->form.currentState();
                                                // Has to come before the save: fieldsOf passes an
                                                // unreadable rating on as no value, so a typing slip
                                                // would otherwise drop the figure without a word.
                                                if (form && !form->validateAndSave()) return;
                                                // The button handler cannot wait, so the save runs
                                                // on its own with its copies of the state pointer,
                                                // the weak page and the row.
                                                base::unawaited(saveVehicle(s, caller, existing));
                                              },
                        .child = s->saving ? SizedBox({.width = 18,
                                                       .height = 18,
                                                       .child = CircularProgressIndicator(
                                                           {.strokeWidth = 2})})
                                           : Text("Save")})},
              .width = kDialogWidth,
          })});
        }});
      }});
  // Holds the row that saveVehicle popped with; Cancel pops without one.
  co_return saved;
}

}  // namespace app
