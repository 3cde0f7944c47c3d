/*
 * Builds the form in which a vehicle's details are entered, and carries values from a VIN look-up
 * or a scan into it. The form keeps no state: text lives in the caller's controllers, and the busy
 * flag, status line and callbacks come in with the props, so the caller rebuilds it to show a
 * change. For a scanned VIN, the raw code goes through vinFromScan, the result through lookUpVin,
 * and a successful answer through fillFromVinLookup, which writes into the same controllers. Plate
 * scans are handled here by the button itself, which reports only a plate that was found.
 */
#include "app/client_info/vehicles/vehicle_intake_fields.h"

#include "app/inventory/license_plate_scanner_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/utils/text_format.h"
#include "base/future.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kScanner{0xf206}, kCamera{0xe3b0}, kDocumentScanner{0xe5fa}, kShield{0xe9e0};

// Shared look of the text fields. A missing hint becomes an empty string. With maxLines above 1
// the field starts one line high and grows up to that limit; a single-line field sets no minimum.
Widget field(const char* key, std::shared_ptr<TextEditingController> c, std::string label,
             std::optional<std::string> hint = std::nullopt,
             std::function<void(const std::string&)> onChanged = {}, int maxLines = 1) {
  return TextField({.key = ValueKey(key),
                    .controller = std::move(c),
                    .decoration = {.labelText = std::move(label),
                                   .hintText = hint.value_or(""),
                                   .borderRadius = BorderRadius::circular(4)},
                    .maxLines = maxLines,
                    .minLines = maxLines > 1 ? std::optional<int>(1) : std::nullopt,
                    .onChanged = std::move(onChanged)});
}

// The row takes only the width it needs, so icon and label stay together in a wide button.
Widget withIcon(IconData icon, Widget label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(icon, {.size = 18}), std::move(label)}});
}

// A task of the page around the button: it stops where it waits once that page has gone.
Task<> scanPlate(StateBase& page, std::function<void(const std::string&)> onPlate) {
  // Nothing is reported after a cancelled scan or an empty plate, so the caller's field keeps its
  // text.
  auto plate = co_await LicensePlateScannerScreen::show(page);
  if (plate && !plate->empty() && onPlate) onPlate(*plate);
}

}  // namespace

// Has no busy parameter, so it stays usable while a VIN look-up runs.
Widget ScanLicensePlateButton(std::function<void(const std::string&)> onPlate) {
  return Builder({.builder = [onPlate](BuildContext& context) {
    // The tap comes long after this builder has returned, so the handler keeps a pointer to the
    // context and copies of what else it needs.
    BuildContext* ctx = &context;
    const auto& l10n = AppLocalizations::of(context);
    return OutlinedButton({.key = ValueKey("vehicle-scan-plate"),
                           .onPressed =
                               [ctx, onPlate] {
                                 // If the state around the button is already gone, lock() gives
                                 // null and the tap does nothing.
                                 if (auto page = askingState(*ctx).lock())
                                   (void)scanPlate(*page, onPlate);
                               },
                           .child = withIcon(kCamera, Text(l10n.scanPlate()))});
  }});
}

// The props are moved into the builder, which may run many times, so each run reads them and
// leaves them unchanged. Labels are looked up in each run, in the language of the surrounding
// context.
Widget VehicleIntakeFields(VehicleIntakeFieldsProps props) {
  return Builder({.builder = [p = std::move(props)](BuildContext& context) {
    const auto& l10n = AppLocalizations::of(context);
    const bool busy = p.busy;
    // A button without a handler is disabled. This gives none while busy, and none when the caller
    // supplied no callback.
    auto enabledUnlessBusy = [busy](const std::function<void()>& f) -> std::function<void()> {
      if (busy || !f) return nullptr;
      return f;
    };
    std::vector<Widget> rows;
    auto onVin = p.onVinChanged;
    // The callback gets no text; the caller reads the controller. It runs on typing, which is what
    // lets an old look-up message disappear as soon as the VIN is changed.
    rows.push_back(field("vehicle-vin", p.vinController, l10n.vinLabel(), l10n.vinHint(),
                         [onVin](const std::string&) {
                           if (onVin) onVin();
                         }));
    // The two buttons share the width equally. While busy, the second swaps its icon for a spinner
    // and its label for the progress text.
    rows.push_back(Row(
        {.spacing = 8,
         .children = {
             Expanded(
                 {.child = OutlinedButton({.key = ValueKey("vehicle-scan-vin"),
                                           .onPressed = enabledUnlessBusy(p.onScanVin),
                                           .child = withIcon(kScanner, Text(l10n.scanVin()))})}),
             Expanded(
                 {.child = FilledButton(
                      {.key = ValueKey("vehicle-look-up"),
                       .onPressed = enabledUnlessBusy(p.onLookUp),
                       .child = busy ? Row({.mainAxisSize = MainAxisSize::min,
                                            .spacing = 8,
                                            .children =
                                                {SizedBox({.width = 16,
                                                           .height = 16,
                                                           .child = CircularProgressIndicator()}),
                                                 Text(l10n.lookingUp())}})
                                     : withIcon(Icons::search, Text(l10n.lookUp()))})}),
         }}));
    // No label means no report to offer, and the button is left out rather than disabled. A long
    // label is cut with an ellipsis to keep it on one line.
    if (p.historyLabel)
      rows.push_back(OutlinedButton(
          {.key = ValueKey("vehicle-history"),
           .onPressed = enabledUnlessBusy(p.onOpenHistory),
           .child = withIcon(kShield, Text(*p.historyLabel,
                                           {.maxLines = 1, .overflow = TextOverflow::ellipsis}))}));
    // Left out entirely when there is no message, so it takes up no space.
    if (p.statusMessage)
      rows.push_back(Text(*p.statusMessage, {.key = ValueKey("vehicle-status")}));
    // The make gets twice the width of the year: in a row of 308, after the gap of 8, that is 100
    // for the year and 200 for the make.
    rows.push_back(
        Row({.spacing = 8,
             .children = {
                 Expanded({.flex = 1,
                           .child = field("vehicle-year", p.yearController, l10n.yearLabel())}),
                 Expanded({.flex = 2,
                           .child = field("vehicle-make", p.makeController, l10n.makeLabel())})}}));
    rows.push_back(field("vehicle-model", p.modelController, l10n.modelLabel()));
    rows.push_back(Row(
        {.spacing = 8,
         .children = {
             Expanded({.child = field("vehicle-trim", p.trimController, l10n.trimLabel())}),
             Expanded({.child = field("vehicle-color", p.colorController, l10n.colorLabel())})}}));
    rows.push_back(field("vehicle-plate", p.plateController, l10n.licensePlate()));
    // The column stretches its children; the Align keeps this button at its own width on the left.
    rows.push_back(Align(
        {.alignment = Alignments::centerLeft, .child = ScanLicensePlateButton(p.onPlateScanned)}));
    rows.push_back(
        Row({.spacing = 8,
             .children = {
                 Expanded({.child = field("vehicle-mileage", p.mileageController, l10n.mileage())}),
                 Expanded({.child = field("vehicle-nickname", p.nicknameController,
                                          p.nicknameLabel.value_or(l10n.nickname()))})}}));
    // No change callback, and up to four lines before the text scrolls.
    rows.push_back(field("vehicle-notes", p.notesController, l10n.aftermarketNotes(),
                         l10n.aftermarketNotesHint(), {}, 4));
    rows.push_back(
        OutlinedButton({.key = ValueKey("vehicle-scan-tag"),
                        .onPressed = enabledUnlessBusy(p.onScanSpecTag),
                        .child = withIcon(kDocumentScanner, Text(l10n.scanTireSpecTag()))}));
    // Copied and not moved, because the next build needs them again.
    for (const auto& w : p.trailingChildren) rows.push_back(w);
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 12,
                   .children = std::move(rows)});
  }});
}

// Turns a decode that throws into a value, so the caller needs no try block: either result is set,
// or failure holds the text of the exception. Only exceptions derived from std::exception are
// caught; others pass on to the caller.
base::Future<VinLookup> lookUpVin(std::string vin) {
  VinLookup lookup;
  try {
    lookup.result = co_await VinDecodeService::instance().decode(std::move(vin));
  } catch (const std::exception& e) {
    lookup.failure = e.what();
    // Searching backwards from position 0 can match only at the start. The prefix is 11 characters
    // long, so "Exception: no answer" becomes "no answer".
    if (lookup.failure.rfind("Exception: ", 0) == 0) lookup.failure = lookup.failure.substr(11);
  }
  co_return lookup;
}

// Overwrites what was typed, but only where the decoder has an answer: a missing or empty value
// leaves the field alone, and a null controller is skipped. Colour, plate, mileage, nickname and
// notes are never touched.
void fillFromVinLookup(const VinDecodeResult& r, const VehicleIntakeFieldsProps& f) {
  auto take = [](const std::shared_ptr<TextEditingController>& c,
                 const std::optional<std::string>& v) {
    if (c && v && !v->empty()) c->setText(*v);
  };
  // Written without a check for empty text, so the field shows the VIN in the form the decoder
  // returned it.
  if (f.vinController) f.vinController->setText(r.vin);
  if (r.modelYear && f.yearController) f.yearController->setText(std::to_string(*r.modelYear));
  take(f.makeController, r.make);
  take(f.modelController, r.model);
  take(f.trimController, r.trim);
}

// Tries the strictest reading first: a VIN found inside the code, then the whole code normalized,
// then the code with its outer blanks removed. The last step means that an unreadable scan still
// reaches the field, where the user can correct it. Both fallbacks are evaluated even when the
// first reading succeeds, as value_or takes its argument ready made.
std::string vinFromScan(const std::string& code) {
  return VinDecodeService::extractVin(code).value_or(
      VinDecodeService::normalizeVin(code).value_or(trimmedText(code)));
}

}  // namespace app
