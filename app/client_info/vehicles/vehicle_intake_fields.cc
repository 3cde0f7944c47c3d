#include "app/client_info/vehicles/vehicle_intake_fields.h"

#include "app/client_info/vehicles/vehicle_scanners.h"
#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const IconData kScanner{0xf206}, kCamera{0xe3b0}, kDocumentScanner{0xe5fa}, kShield{0xe9e0};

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

Widget withIcon(IconData icon, Widget label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 8,
              .children = {Icon(icon, {.size = 18}), std::move(label)}});
}

}  // namespace

Widget ScanLicensePlateButton(std::function<void(const std::string&)> onPlate) {
  return Builder({.builder = [onPlate](BuildContext& context) {
    BuildContext* ctx = &context;
    return OutlinedButton({.key = ValueKey("vehicle-scan-plate"),
                           .onPressed =
                               [ctx, onPlate] {
                                 base::unawaited([](BuildContext* c, auto onPlate)
                                                     -> base::Future<void> {
                                   auto plate = co_await LicensePlateScannerScreen::show(*c);
                                   if (plate && !plate->empty() && onPlate) onPlate(*plate);
                                 }(ctx, onPlate));
                               },
                           .child = withIcon(kCamera, Text("Scan plate"))});
  }});
}

Widget VehicleIntakeFields(VehicleIntakeFieldsProps p) {
  const bool busy = p.busy;
  auto enabledUnlessBusy = [busy](const std::function<void()>& f) -> std::function<void()> {
    if (busy || !f) return nullptr;
    return f;
  };
  std::vector<Widget> rows;
  auto onVin = p.onVinChanged;
  rows.push_back(field("vehicle-vin", p.vinController, "VIN", "17-character VIN",
                       [onVin](const std::string&) {
                         if (onVin) onVin();
                       }));
  rows.push_back(Row({.spacing = 8,
                      .children = {
                          Expanded({.child = OutlinedButton(
                                        {.key = ValueKey("vehicle-scan-vin"),
                                         .onPressed = enabledUnlessBusy(p.onScanVin),
                                         .child = withIcon(kScanner, Text("Scan VIN"))})}),
                          Expanded({.child = FilledButton(
                                        {.key = ValueKey("vehicle-look-up"),
                                         .onPressed = enabledUnlessBusy(p.onLookUp),
                                         .child = busy ? Row({.mainAxisSize = MainAxisSize::min,
                                                              .spacing = 8,
                                                              .children = {
                                                                  SizedBox({.width = 16,
                                                                            .height = 16,
                                                                            .child = CircularProgressIndicator()}),
                                                                  Text("Looking up…")}})
                                                       : withIcon(Icons::search, Text("Look up"))})}),
                      }}));
  if (p.historyLabel)
    rows.push_back(OutlinedButton({.key = ValueKey("vehicle-history"),
                                   .onPressed = enabledUnlessBusy(p.onOpenHistory),
                                   .child = withIcon(kShield, Text(*p.historyLabel,
                                                                   {.maxLines = 1,
                                                                    .overflow = TextOverflow::ellipsis}))}));
  if (p.statusMessage)
    rows.push_back(Text(*p.statusMessage, {.key = ValueKey("vehicle-status")}));
  rows.push_back(Row({.spacing = 8,
                      .children = {Expanded({.flex = 1, .child = field("vehicle-year", p.yearController, "Year")}),
                                   Expanded({.flex = 2, .child = field("vehicle-make", p.makeController, "Make")})}}));
  rows.push_back(field("vehicle-model", p.modelController, "Model"));
  rows.push_back(Row({.spacing = 8,
                      .children = {Expanded({.child = field("vehicle-trim", p.trimController, "Trim")}),
                                   Expanded({.child = field("vehicle-color", p.colorController, "Color")})}}));
  rows.push_back(field("vehicle-plate", p.plateController, "License plate"));
  rows.push_back(Align({.alignment = Alignments::centerLeft,
                        .child = ScanLicensePlateButton(p.onPlateScanned)}));
  rows.push_back(Row({.spacing = 8,
                      .children = {Expanded({.child = field("vehicle-mileage", p.mileageController, "Mileage")}),
                                   Expanded({.child = field("vehicle-nickname", p.nicknameController,
                                                            p.nicknameLabel.value_or("Nickname"))})}}));
  rows.push_back(field("vehicle-notes", p.notesController, "Aftermarket / upgrade notes",
                       "e.g. turbo kit, lift, stereo — or scan a tire/spec tag", {}, 4));
  rows.push_back(OutlinedButton({.key = ValueKey("vehicle-scan-tag"),
                                 .onPressed = enabledUnlessBusy(p.onScanSpecTag),
                                 .child = withIcon(kDocumentScanner, Text("Scan tire / spec tag"))}));
  for (auto& w : p.trailingChildren) rows.push_back(std::move(w));
  return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .spacing = 12,
                 .children = std::move(rows)});
}

}  // namespace app
