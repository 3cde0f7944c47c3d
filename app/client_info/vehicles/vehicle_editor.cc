/*
 * Shows the dialog that adds or edits a client's vehicle and saves what was entered. One shared
 * EditorState links the dialog's widgets with the VIN, tag and history steps that wait in the
 * background; after a wait those steps check that the dialog is still open and write through
 * update(), which redraws it. The dialog itself returns just whether Save was pressed. The flow
 * that opened it then reads the controllers, requires some identifying field, saves, and may offer
 * a history report for a new vehicle. Its result is the saved row, or none after a cancel, a
 * missing identity or a failed save.
 */
#include "app/client_info/vehicles/vehicle_editor.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/client_info/vehicles/vehicle_intake_fields.h"
#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/vehicle_tag_scanner_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/vin_decode_service.h"
#include "app/utils/text_format.h"
#include "app/widgets/brand.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/text_input.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using Controller = std::shared_ptr<TextEditingController>;

// Parses the whole trimmed text as a base 10 number: " 2020 " gives 2020, blank text gives none.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
  const std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const long long n = std::strtoll(t.c_str(), &end, 10);
  // strtoll stops at the first character it can't use, so "85k" would yield 85 with `end` on the
  // "k". Requiring the terminator here makes that none instead of a wrong mileage.
  if (!end || *end != '\0') return std::nullopt;
  return n;
}

// Everything the dialog keeps while it is open; shared with the steps that wait.
struct EditorState {
  explicit EditorState(AppLocalizations l10n) : l10n(std::move(l10n)) {}

  // The opening screen's texts, kept by value: they outlive that screen's scope.
  const AppLocalizations l10n;
  // Shared controllers keep the texts across redraws, and let them be read after the dialog has
  // closed.
  Controller year = TextEditingController::create(), make = TextEditingController::create(),
             model = TextEditingController::create(), trim = TextEditingController::create(),
             color = TextEditingController::create(), vin = TextEditingController::create(),
             plate = TextEditingController::create(), nickname = TextEditingController::create(),
             mileage = TextEditingController::create(), notes = TextEditingController::create();
  bool primary = false;
  // While true, Cancel and Save get an empty callback, so neither closes the dialog.
  bool busy = false;
  // The message shown with the fields; a change to the VIN clears it.
  std::optional<std::string> status;
  // Goes false as soon as a button closes the dialog, or at the latest when the flow that showed
  // it ends.
  bool open = true;
  // Empty until the dialog's first build, which update() allows for; set again on each build.
  StateSetter redraw;
  // Points at the dialog's own context and doesn't keep it alive, so after a wait check `open`
  // before using it.
  BuildContext* dialog = nullptr;

  // Runs `f` in either case, so a change is never lost; with the dialog closed or not yet built it
  // just skips the redraw.
  void update(const std::function<void()>& f) {
    if (open && redraw)
      redraw(f);
    else
      f();
  }
};

// The validator's problem with `vin` in the dialog's language, or none.
std::optional<std::string> vinProblem(const EditorState& s, const std::string& vin) {
  auto problem = VinDecodeService::validateVin(vin);
  if (problem) return s.l10n.localizeVinValidation(*problem);
  return std::nullopt;
}

// Passes any VIN problem along with the state to the shared lookup. The callback words the success
// message, naming the body class when the decoder returned one. Capturing `s` by value keeps the
// state alive until the answer comes.
base::Future<void> applyVinDecode(std::shared_ptr<EditorState> s) {
  return lookUpVinInto(s, vinProblem(*s, s->vin->text()), [s](const VinDecodeResult& r) {
    return r.bodyClass ? s->l10n.filledFromVin(*r.bodyClass) : s->l10n.filledYearMakeModelFromVin();
  });
}

// Fills the VIN from a barcode, then decodes it at once if it is valid.
base::Future<void> scanVin(std::shared_ptr<EditorState> s) {
  auto scanned = co_await BarcodeScannerScreen::show(
      *s->dialog, s->l10n.scanVin(), {.expectVin = true, .hint = s->l10n.scanVinHint()});
  // The scanner can be left without a result, and the dialog may have closed while it was up.
  if (!scanned || !s->open) co_return;
  const std::string vin = vinFromScan(*scanned);
  const auto problem = vinProblem(*s, vin);
  // A VIN with a problem still goes into the field, next to its message; just the lookup is
  // skipped.
  s->update([&] {
    s->vin->setText(vin);
    s->status = problem;
  });
  if (!problem) co_await applyVinDecode(s);
}

// Checks the VIN before asking the provider for a report. `config` is a copy because it is read
// again after the wait, for the provider's name in the failure message.
base::Future<void> openPaidHistory(std::shared_ptr<EditorState> s, VinHistoryConfig config) {
  if (auto problem = vinProblem(*s, s->vin->text())) {
    s->update([&] { s->status = *problem; });
    co_return;
  }
  // An unset hook falls through to the real service; show() picks its services the same way.
  auto& svc = VehicleEditor::servicesForTesting();
  const bool opened =
      co_await (svc.openReport ? svc.openReport(s->vin->text())
                               : VinHistoryService::instance().openReportForVin(s->vin->text()));
  // A report that opened needs no message, and a closed dialog has nowhere to show one.
  if (opened || !s->open) co_return;
  s->update([&] { s->status = s->l10n.couldNotOpenHistoryProvider(config.providerLabel()); });
}

// A task of the dialog: it stops where it waits once the dialog has gone.
Task<> scanSpecTag(StateBase& dialog, std::shared_ptr<EditorState> s) {
  auto result = co_await VehicleTagScannerScreen::show(dialog);
  // A scan that found nothing useful is treated like a cancelled one: notes and status stay as
  // they are.
  if (!result || !result->hasUsefulData() || !s->open) co_return;
  s->update([&] {
    // Reads the notes after the scan, so the merge starts from the text the field holds now.
    s->notes->setText(VehicleTagOcrService::mergeIntoNotes(s->notes->text(), *result));
    s->status = s->l10n.addedTireTagToNotes();
  });
}

// Marks the dialog closed when the flow that showed it ends, also where it waits when its page
// goes first: what still runs for the dialog then redraws nothing.
struct ClosedOnExit {
  // A share of its own, so the state still exists when the destructor marks it closed.
  std::shared_ptr<EditorState> s;
  ~ClosedOnExit() { s->open = false; }
};

// A missing value becomes an empty field, which also replaces whatever the controller held.
void fill(const Controller& c, const std::optional<std::string>& v) {
  c->setText(v.value_or(""));
}
void fill(const Controller& c, const std::optional<std::int64_t>& v) {
  c->setText(v ? std::to_string(*v) : "");
}

}  // namespace

// Allocated once and never deleted, so it stays usable during shutdown. Callers get the live
// object: a hook set here affects later calls until it is reset.
VehicleEditor::Services& VehicleEditor::servicesForTesting() {
  static Services* services = new Services();
  return *services;
}

// Runs as a task of `page`. Without `existing` it adds a vehicle; with it, the fields start from
// that row and the save goes to its id.
Task<std::optional<ClientVehiclesRow>> VehicleEditor::show(
    StateBase& page, std::int64_t clientId, bool defaultPrimary,
    std::optional<ClientVehiclesRow> existing) {
  auto& svc = servicesForTesting();
  const AppLocalizations l10n = AppLocalizations::of(page.context());
  // Awaited before the dialog appears, because the history button's label depends on it. This is
  // outside the try block below, so a failure here reaches the caller.
  const VinHistoryConfig config = co_await (
      svc.historyConfig ? svc.historyConfig() : VinHistoryService::instance().getConfig());
  auto s = std::make_shared<EditorState>(l10n);
  const ClosedOnExit closing{s};
  // Applies to a new vehicle; an existing row's own flag replaces it below.
  s->primary = defaultPrimary;
  if (existing) {
    fill(s->year, existing->year());
    fill(s->make, existing->make());
    fill(s->model, existing->model());
    fill(s->trim, existing->trim());
    fill(s->color, existing->color());
    fill(s->vin, existing->vin());
    fill(s->plate, existing->licensePlate());
    fill(s->nickname, existing->nickname());
    fill(s->mileage, existing->mileage());
    fill(s->notes, existing->notes());
    s->primary = existing->isPrimary();
  }
  std::optional<std::string> historyLabel;
  // The label stays unset unless a provider is configured and also enabled for vehicle forms.
  if (config.isConfigured() && config.showOnVehicleForms)
    historyLabel = l10n.checkOwnershipHistory(config.providerLabel());
  const bool isNew = !existing;
  // The dialog holds no reference to the page: it may stay up after the page has gone.
  const std::weak_ptr<StateBase> caller = page.weak_from_this();

  // The builders capture by value, since they can run again after this coroutine's frame is gone.
  // StatefulBuilder supplies the setter that redraws the dialog alone, without the page.
  const auto saved = co_await showDialog<bool>(page.context(), {.builder = [s, isNew, historyLabel,
                                                                     config, caller](BuildContext&) {
                                                 return StatefulBuilder(
                                                     {.builder = [s, isNew, historyLabel, config, caller](
                                                                     BuildContext& dialog,
                                                                     const StateSetter& setState) {
                                                       // Refreshed on each build, so steps that finish
                                                       // later use the current setter and context.
                                                       s->redraw = setState;
                                                       s->dialog = &dialog;
                                                       BuildContext* ctx = &dialog;
                                                       // Save on a dialog whose page has gone
                                                       // closes it: nothing to save for.
                                                       auto close = [s, ctx, caller](bool save) {
                                                         // Cleared before the pop, so a lookup or scan
                                                         // finishing during the close no longer redraws the
                                                         // dialog.
                                                         s->open = false;
                                                         Navigator::pop(*ctx, save && shownState(caller));
                                                       };
                                                       return AlertDialog({
          .title = Text(isNew ? s->l10n.addVehicle() : s->l10n.editVehicle()),
          .content = ScrollableDialogContent(
              {.child = VehicleIntakeFields({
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
                   .busy = s->busy,
                   .onScanVin = [s] { base::unawaited(scanVin(s)); },
                   .onLookUp = [s] { base::unawaited(applyVinDecode(s)); },
                   .onPlateScanned =
                       [s](const std::string& plate) { s->update([&] { s->plate->setText(plate); }); },
                   .onScanSpecTag =
                       [s] {
                         // The scan needs the dialog's live state to belong to; if that has
                         // already gone, nothing starts.
                         if (auto d = askingState(*s->dialog).lock()) (void)scanSpecTag(*d, s);
                       },
                   .statusMessage = s->status,
                   .onVinChanged =
                       [s] {
                         // The old message was about the previous VIN. Testing it first avoids a
                         // redraw on each keystroke when there is nothing to clear.
                         if (s->status) s->update([&] { s->status.reset(); });
                       },
                   .historyLabel = historyLabel,
                   .onOpenHistory = [s, config] { base::unawaited(openPaidHistory(s, config)); },
                   .trailingChildren = {CheckboxListTile(
                       {.key = ValueKey("vehicle-primary"),
                        .value = s->primary,
                        .onChanged =
                            [s](std::optional<bool> v) {
                              // The checkbox can report no value, which counts as unchecked.
                              s->update([&] { s->primary = v.value_or(false); });
                            },
                        .title = Text(s->l10n.primaryVehicle())})},
               }),
               .maxHeightFactor = 0.55}),
          .actions = {TextButton({.key = ValueKey("vehicle-cancel"),
                                  .onPressed = s->busy ? std::function<void()>()
                                                       : [close] { close(false); },
                                  .child = Text(s->l10n.cancel())}),
                      FilledButton({.key = ValueKey("vehicle-save"),
                                    .onPressed = s->busy ? std::function<void()>()
                                                         : [close] { close(true); },
                                    .child = Text(s->l10n.save())})},
      });
                                                     }});
                                               }});
  // A dialog dismissed without a button returns no value and counts as a cancel.
  if (!saved.value_or(false)) co_return std::nullopt;

  // Holding `page` by reference works because this task stops at its waits once the page has gone,
  // so code that resumes still has it.
  auto snack = [&page](const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(page.context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  };
  auto blank = [](const Controller& c) { return trimmedText(c->text()).empty(); };
  // One of year, make, model, VIN or plate is enough to identify a vehicle. A color of "Red" with
  // a mileage of 85000 is turned down, while a plate alone passes.
  if (blank(s->year) && blank(s->make) && blank(s->model) && blank(s->vin) && blank(s->plate)) {
    snack(l10n.enterVehicleIdentity());
    co_return std::nullopt;
  }
  // Blank numbers become none, whereas blank texts are passed on as empty strings.
  ClientVehicleService::VehicleFields fields{.year = wholeNumber(s->year->text()),
                                             .mileage = wholeNumber(s->mileage->text()),
                                             .make = trimmedText(s->make->text()),
                                             .model = trimmedText(s->model->text()),
                                             .trim = trimmedText(s->trim->text()),
                                             .color = trimmedText(s->color->text()),
                                             .vin = trimmedText(s->vin->text()),
                                             .licensePlate = trimmedText(s->plate->text()),
                                             .nickname = trimmedText(s->nickname->text()),
                                             .notes = trimmedText(s->notes->text())};
  // No id asks the service for a new row; an id directs the save to the existing one.
  const std::optional<std::int64_t> id =
      existing ? std::optional<std::int64_t>(existing->id()) : std::nullopt;
  std::optional<ClientVehiclesRow> row;
  std::string failure;
  try {
    row = co_await (svc.save ? svc.save(clientId, id, std::move(fields), s->primary)
                             : ClientVehicleService::instance().saveVehicle(
                                   clientId, id, std::move(fields), s->primary));
    // Uses the VIN of the saved row, not the typed text, so the offer matches what was stored.
    const std::string vin = trimmedText(row->vin());
    // The offer is for newly added vehicles with a VIN, and has its own setting, separate from the
    // one that shows the history button in the form.
    if (isNew && config.promptOnAdd && config.isConfigured() && !vin.empty()) {
      const std::string label = config.providerLabel();
      // The builder takes copies of the texts, so this second dialog doesn't depend on the locals
      // here.
      const auto open = co_await showDialog<bool>(
          page.context(), {.builder = [l10n, label, vin](BuildContext& d) {
            BuildContext* ctx = &d;
            return AlertDialog({
                .title = Text(l10n.runOwnershipCheck()),
                .content = Text(l10n.ownershipCheckBody(label, vin)),
                .actions = {TextButton({.key = ValueKey("vehicle-history-not-now"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                        .child = Text(l10n.notNow())}),
                            FilledButton({.key = ValueKey("vehicle-history-open"),
                                          .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                          .child = Text(l10n.openReport())})},
            });
          }});
      // Dismissing the question counts as "not now", and the row is returned either way.
      if (open.value_or(false))
        co_await (svc.openReport ? svc.openReport(vin)
                                 : VinHistoryService::instance().openReportForVin(vin));
    }
  } catch (const std::exception& e) {
    // The text is copied because the exception, and what() with it, is gone once the handler ends.
    failure = e.what();
  }
  if (!failure.empty()) {
    snack(l10n.couldNotSaveVehicle(failure));
    co_return std::nullopt;
  }
  co_return row;
}

}  // namespace app
