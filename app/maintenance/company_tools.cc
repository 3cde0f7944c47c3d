/*
 * Adds tools to the company's inventory, searches them, and asks who takes a tool or where it
 * goes. Adding runs in stages: choose a way in, read an identity from a barcode, a label photo or
 * nothing, look for an owned tool with that code, confirm the details, settle the place, then
 * register. The flows are coroutines that a screen starts and may not outlive, so each remembers
 * the asking screen weakly and looks for it again after waiting, before showing anything more.
 * Cancelling or a vanished screen ends a flow with an empty or false result.
 */
#include "app/maintenance/company_tools.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/inventory/scan_flows.h"
#include "app/maintenance/maintenance_rows.h"
#include "app/services/fleet/tool_label_identity.h"
#include "app/services/fleet/tool_tracking_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/scanning/label_ocr_service.h"
#include "app/utils/text_format.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/asking_state.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/camera/camera.h"

namespace app {

using namespace ui;

namespace {

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The asking screen's context while it is still shown, else null.
BuildContext* shown(const std::weak_ptr<StateBase>& asking) {
  // The returned pointer does not keep the state alive. It is good only until the next co_await,
  // after which callers have to ask again.
  auto state = shownState(asking);
  return state ? &state->context() : nullptr;
}

// Trimming only decides whether the name is blank. A name with content is shown as stored, and a
// blank one becomes "Place" so that its menu entry is not an empty row.
std::string placeName(const StorageLocationsRow& place) {
  const std::string name = trimmedText(place.name());
  return name.empty() ? "Place" : place.name();
}

// The id is the value of an entry, so two places with the same name remain separate choices.
std::vector<DropdownMenuItem<std::int64_t>> placeItems(
    const std::vector<StorageLocationsRow>& places) {
  std::vector<DropdownMenuItem<std::int64_t>> items;
  for (const auto& p : places) items.push_back({p.id(), Text(placeName(p))});
  return items;
}

Widget cancelButton(BuildContext& dialog) {
  // Handlers capture the context's address, since capturing the reference by value would copy the
  // context itself. The dialogs below do the same.
  BuildContext* d = &dialog;
  // Popping without a value leaves the dialog's future empty, which the callers read as cancelled.
  return TextButton({.key = ValueKey("picker-cancel"),
                     .onPressed = [d] { Navigator::pop(*d); },
                     .child = Text("Cancel")});
}

// With words set, typing is capitalised word by word. That suits names and brands, while model,
// serial number and barcode are entered without it because their letter case may matter.
Widget field(const char* key, const std::shared_ptr<TextEditingController>& controller,
             const char* label, bool words, std::string helper = "") {
  std::vector<TextInputFormatter> formatters;
  if (words) formatters.push_back(formatters::capitalizeWords());
  return TextField({.key = ValueKey(key),
                    .controller = controller,
                    .decoration = {.labelText = label, .helperText = std::move(helper)},
                    .inputFormatters = std::move(formatters)});
}

// The content scrolls once it reaches its share of the height, so a long form keeps its buttons
// within reach on a low window.
Widget dialogColumn(std::vector<Widget> children) {
  return ScrollableDialogContent(
      {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 12,
                        .children = std::move(children)}),
       .width = 420,
       .maxHeightFactor = 0.55});
}

// A list to pick from (the first entry preselected) or a name to type. `accept` makes the
// result of the two, trimmed; none keeps the dialog open with `refusal`.
template <typename V, typename R>
struct PickOrType {
  // V is the value behind a list entry and R what the dialog returns. The keys name the widgets,
  // and the labels are the visible text.
  std::string title, pickKey, pickLabel, typedKey, typedLabel, confirmKey, confirmLabel, refusal;
  std::vector<std::pair<V, std::string>> entries;
  std::function<std::optional<R>(const std::optional<V>& picked, const std::string& typed)> accept;
};

// Returns as soon as the dialog is opened, so everything the builders and handlers need is held
// through shared pointers and lives as long as they do.
template <typename V, typename R>
base::Future<std::optional<R>> showPickOrType(BuildContext& context, PickOrType<V, R> props) {
  auto p = std::make_shared<PickOrType<V, R>>(std::move(props));
  auto typed = TextEditingController::create();
  auto picked = std::make_shared<std::optional<V>>();
  // With no entries the pick stays empty and the list is left out below, which leaves typing as
  // the one way to answer.
  if (!p->entries.empty()) *picked = p->entries.front().first;
  return showDialog<R>(
      context, {.builder = [=](BuildContext&) -> Widget {
        // The builder runs again after each change of the pick. The pick and the typed text
        // therefore live outside it, or a rebuild would reset them.
        return StatefulBuilder({.builder = [=](BuildContext& dialog, const StateSetter& set) {
          BuildContext* d = &dialog;
          std::vector<Widget> children;
          if (!p->entries.empty()) {
            std::vector<DropdownMenuItem<V>> items;
            for (const auto& [value, label] : p->entries) items.push_back({value, Text(label)});
            children.push_back(DropdownButton<V>({.key = ValueKey(p->pickKey),
                                                  .value = *picked,
                                                  .items = std::move(items),
                                                  .onChanged =
                                                      [picked, set](std::optional<V> v) {
                                                        // An empty change is ignored, so once an entry is
                                                        // preselected the pick cannot fall back to none.
                                                        if (v) set([&] { *picked = v; });
                                                      },
                                                  .decoration = {.labelText = p->pickLabel},
                                                  .isExpanded = true}));
          }
          children.push_back(field(p->typedKey.c_str(), typed, p->typedLabel.c_str(), true));
          return AlertDialog(
              {.title = Text(p->title),
               .content = dialogColumn(std::move(children)),
               .actions = {cancelButton(dialog),
                           FilledButton({.key = ValueKey(p->confirmKey),
                                         .onPressed =
                                             [=] {
                                               // The pick and the typed text are both handed over,
                                               // even when both are filled, and accept decides
                                               // which one counts. An empty result leaves the
                                               // dialog open for another try.
                                               if (auto result = p->accept(
                                                       *picked, trimmedText(typed->text())))
                                                 Navigator::pop(*d, std::move(*result));
                                               else
                                                 showMaintenanceSnack(*d, p->refusal);
                                             },
                                         .child = Text(p->confirmLabel)})},
               .width = kMaintenanceDialogWidth});
        }});
      }});
}

// What the confirm dialog returns. The place can be given twice, as the id of a known one and as a
// new name. A name that is not empty takes precedence in resolveToolPlace, with the id as its
// fallback.
struct CompanyToolDraft {
  std::string name, barcode, brand, model, serialNumber;
  std::optional<std::int64_t> locationId;
  std::string newName;
};

base::Future<std::optional<ToolLabelIdentity>> photographedIdentity(BuildContext& context);

// An empty optional means stop: the scan was cancelled or blank, or no photo came back. An
// identity with nothing in it means carry on with a blank form.
base::Future<std::optional<ToolLabelIdentity>> readChoice(BuildContext& context,
                                                          const std::string& mode) {
  if (mode == "barcode") {
    const auto code = co_await BarcodeScannerScreen::show(
        context, "Scan tool barcode", {.hint = "Point at the barcode on the tool or its box."});
    if (!code || trimmedText(*code).empty()) co_return std::nullopt;
    // A scan yields no label text, so the identity is parsed from the code alone.
    co_return ToolLabelIdentity::parse(*code, std::nullopt);
  }
  if (mode == "photo") co_return co_await photographedIdentity(context);
  // Any mode other than the two above lands here, including "manual" from the first dialog.
  co_return ToolLabelIdentity{};
}

// The photo is read under a card that neither a tap outside nor back closes.
base::Future<std::optional<ScannedLabel>> photograph(BuildContext& context) {
  // Taken before the first wait, while the context is still known to be valid. The camera can stay
  // open for long, and the screen may be gone when it returns.
  const auto asking = askingState(context);
  const auto photo = co_await camera::takePhoto(
      {.title = "Photograph the tool label", .maxWidth = 2560, .jpegQuality = 95});
  auto* caller = shown(asking);
  if (!photo || !caller) co_return std::nullopt;
  // From here on the card is open, so the path below must reach the closing call even when reading
  // fails.
  auto closeBusy = showScanBusyDialog(*caller, "Reading label…");
  ScannedLabel label;
  try {
    label = co_await LabelOcrService::instance().readFile((*photo)->path());
  } catch (...) {
    // A failed reading is logged and then treated as a label with nothing on it. The user goes on
    // to type the details and does not lose the flow.
    base::debugConsole("captureCompanyTool photo: " +
                       base::describeError(std::current_exception()));
    label = ScannedLabel{};
  }
  // The card belongs to the asking screen, so it is closed only while that screen is still shown.
  if (shown(asking)) closeBusy();
  co_return label;
}

base::Future<std::optional<ToolLabelIdentity>> photographedIdentity(BuildContext& context) {
  const auto asking = askingState(context);
  const auto label = co_await photograph(context);
  if (!label) co_return std::nullopt;
  // Barcode and printed text come from the same photo and are parsed together, so either can
  // supply what the other lacks.
  ToolLabelIdentity identity = ToolLabelIdentity::parse(label->barcode, label->text);
  // An unreadable label is not a cancel. The user is told, and the empty identity is still
  // returned so that the form opens for typing.
  if (!identity.hasIdentity())
    showMaintenanceSnackIfShown(asking,
                                "Could not read that label. Type the name from the package.");
  co_return identity;
}

// Shows what was read as editable text. Nothing is saved here: the result is a draft, or empty
// when the dialog is cancelled.
base::Future<std::optional<CompanyToolDraft>> confirmTool(
    BuildContext& context, const ToolLabelIdentity& identity,
    const std::vector<StorageLocationsRow>& places) {
  auto name = TextEditingController::create(identity.suggestedName());
  auto brand = TextEditingController::create(identity.brand.value_or(""));
  auto model = TextEditingController::create(identity.model.value_or(""));
  auto serial = TextEditingController::create(identity.serialNumber.value_or(""));
  auto barcode = TextEditingController::create(identity.barcode.value_or(""));
  auto newPlace = TextEditingController::create();
  // Unlike the pick-or-type dialog, no place is preselected, so a tool can be added without a
  // location.
  auto chosen = std::make_shared<std::optional<std::int64_t>>();
  co_return co_await showDialog<CompanyToolDraft>(
      context, {.builder = [=](BuildContext&) -> Widget {
        return StatefulBuilder({.builder = [=](BuildContext& dialog, const StateSetter& set) {
          BuildContext* d = &dialog;
          std::vector<Widget> children = {
              Text("Confirm this is the tool you own. Change anything the label read wrong."),
              field("tool-name", name, "Name", true),
              field("tool-brand", brand, "Brand", true),
              field("tool-model", model, "Model", false),
              field("tool-serial", serial, "Serial number", false),
              field("tool-barcode", barcode, "Barcode", false, "Leave blank to assign a code.")};
          // The list is missing when there are no places or they could not be loaded. The field
          // for a new place is there in either case.
          if (!places.empty()) {
            children.push_back(DropdownButton<std::int64_t>(
                {.key = ValueKey("tool-location"),
                 .value = *chosen,
                 .items = placeItems(places),
                 .onChanged = [chosen,
                               set](std::optional<std::int64_t> v) { set([&] { *chosen = v; }); },
                 .decoration = {.labelText = "Location"},
                 .isExpanded = true}));
          }
          children.push_back(field("tool-new-place", newPlace, "Or a new place", true));
          return AlertDialog(
              {.title = Text("Add to company tools"),
               .content = dialogColumn(std::move(children)),
               .actions = {cancelButton(dialog),
                           FilledButton(
                               {.key = ValueKey("tool-confirm"),
                                .onPressed =
                                    [=] {
                                      const std::string typed = trimmedText(name->text());
                                      // The name is the one required field. Blanks alone count as
                                      // empty, and the dialog stays open with everything typed so
                                      // far.
                                      if (typed.empty()) {
                                        showMaintenanceSnack(*d, "Enter a name for the tool.");
                                        return;
                                      }
                                      Navigator::pop(
                                          *d, CompanyToolDraft{
                                                  .name = typed,
                                                  .barcode = ToolLabelIdentity::barcodeOrGenerated(
                                                      barcode->text()),
                                                  .brand = brand->text(),
                                                  .model = model->text(),
                                                  .serialNumber = serial->text(),
                                                  .locationId = *chosen,
                                                  .newName = trimmedText(newPlace->text())});
                                    },
                                .child = Text("Add tool")})},
               .width = kMaintenanceDialogWidth});
        }});
      }});
}

// Completes when the notice is closed, so the capture flow does not end while the notice is still
// on screen.
base::Future<void> showAlreadyOwned(BuildContext& context, const base::Json& tool) {
  std::string name = trimmedText(rowText(tool, "name").value_or(""));
  if (name.empty()) name = "This tool";
  const std::string where =
      ToolCustody::placeLabel(rowText(tool, "checked_out_name"), toolLocationName(tool));
  (void)co_await showDialogAny(
      context, {.builder = [name, where](BuildContext& dialog) -> Widget {
        BuildContext* d = &dialog;
        return AlertDialog({.title = Text("Already in company tools"),
                            .content = Text(name + " is already inventoried.\n" + where),
                            .actions = {FilledButton({.key = ValueKey("tool-owned-close"),
                                                      .onPressed = [d] { Navigator::pop(*d); },
                                                      .child = Text("Close")})}});
      }});
}

}  // namespace

// Expects the place as a nested object: {"storage_locations": {"name": "Van"}} gives "Van". A row
// without a place, or with null in that field, gives no name.
std::optional<std::string> toolLocationName(const base::Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("storage_locations");
  if (it == row.end() || !it->is_object()) return std::nullopt;
  return rowText(*it, "name");
}

// Brand "Acme" and model "D20" give "Acme · D20", and a missing brand gives just "D20". The
// barcode stands in only when both are blank, and the result is empty if that is blank too.
std::string toolDetail(const base::Json& row) {
  std::string out;
  for (const char* key : {"brand", "model"}) {
    const std::string part = trimmedText(rowText(row, key).value_or(""));
    if (part.empty()) continue;
    out += (out.empty() ? "" : " · ") + part;
  }
  if (!out.empty()) return out;
  return trimmedText(rowText(row, "barcode").value_or(""));
}

// Joins the searchable fields with spaces in a fixed order. A row with only the name "Hammer
// Drill" and the barcode "A12" becomes "hammer drill a12".
std::string toolHaystack(const base::Json& row) {
  std::string out;
  auto add = [&](const std::optional<std::string>& text) {
    if (!text) return;
    if (!out.empty()) out += ' ';
    out += *text;
  };
  for (const char* key : {"name", "brand", "model", "barcode", "serial_number", "checked_out_name"})
    add(rowText(row, key));
  add(toolLocationName(row));
  return lower(std::move(out));
}

// The texts are built once, so that a query on each keystroke only has to search them. They do not
// follow later changes to the tools, so a changed list needs a new object.
CompanyToolSearch::CompanyToolSearch(const std::vector<base::Json>& tools) {
  haystacks_.reserve(tools.size());
  for (const auto& row : tools) haystacks_.push_back(toolHaystack(row));
}

// Returns positions in the list given to the constructor, in its order, so they are valid only for
// that same list. The query must occur as one run of text: "drill a12" finds "hammer drill a12",
// while "a12 drill" does not.
std::vector<std::size_t> CompanyToolSearch::matches(const std::string& query) const {
  const std::string q = lower(trimmedText(query));
  std::vector<std::size_t> out;
  out.reserve(haystacks_.size());
  // A blank query matches every row, so clearing the search box brings the full list back.
  for (std::size_t i = 0; i < haystacks_.size(); ++i)
    if (q.empty() || haystacks_[i].find(q) != std::string::npos) out.push_back(i);
  return out;
}

// A failure is logged and answered with an empty list, because the dialogs can still work with a
// typed place.
base::Future<std::vector<StorageLocationsRow>> companyToolLocations() {
  auto& inventory = InventoryService::instance();
  try {
    auto places = co_await inventory.listLocations();
    // The defaults are created only when there are no places at all. They are then read back with
    // a second listing, which gives the rows their ids.
    if (!places.empty()) co_return places;
    (void)co_await inventory.ensureDefaultLocations();
    co_return co_await inventory.listLocations();
  } catch (...) {
    base::debugConsole("companyToolLocations: " + base::describeError(std::current_exception()));
  }
  co_return std::vector<StorageLocationsRow>{};
}

// Turns the two ways of naming a place into one id. The name is taken by value, so that it
// outlives the caller's string while this coroutine waits. Failures of the service pass through to
// the caller.
base::Future<std::optional<std::int64_t>> resolveToolPlace(std::optional<std::int64_t> locationId,
                                                           std::string newName) {
  const std::string name = trimmedText(newName);
  // Nothing was typed, so the picked place stands, which may be none.
  if (name.empty()) co_return locationId;
  auto& inventory = InventoryService::instance();
  // No id means that no place was created, and the existing ones are searched next. Case and outer
  // blanks are ignored there, so typing " van " finds "Van".
  if (auto id = co_await inventory.createLocation(name)) co_return id;
  // The name is taken already: that place is the one meant.
  for (const auto& place : co_await inventory.listLocations())
    if (lower(trimmedText(place.name())) == lower(name)) co_return place.id();
  // Neither created nor found: the pick from the list is the last resort.
  co_return locationId;
}

// The holders are loaded before the dialog opens, so the screen is looked up again in between. A
// typed name comes back without a user id, a listed one with it.
base::Future<std::optional<ToolHolderChoice>> pickToolHolder(BuildContext& context) {
  const auto asking = askingState(context);
  const auto holders = co_await ToolTrackingService::instance().listHolders();
  auto* caller = shown(asking);
  if (!caller) co_return std::nullopt;
  PickOrType<std::string, ToolHolderChoice> dialog{.title = "Check out",
                                                   .pickKey = "holder-who",
                                                   .pickLabel = "Who has it",
                                                   .typedKey = "holder-typed",
                                                   .typedLabel = "Or type a name",
                                                   .confirmKey = "holder-confirm",
                                                   .confirmLabel = "Check out",
                                                   .refusal = "Choose who is taking the tool."};
  for (const auto& h : holders) dialog.entries.push_back({h.userId, h.name});
  // The holders are copied into the function, which moves into the dialog's shared properties and
  // needs the names again when the button is pressed.
  dialog.accept = [holders](const std::optional<std::string>& picked,
                            const std::string& typed) -> std::optional<ToolHolderChoice> {
    // Typing wins over the list, because the first entry is preselected without the user having
    // chosen it. With "Sam" typed and another holder picked, the result is "Sam" with no user id.
    if (!typed.empty()) return ToolHolderChoice{typed, std::nullopt};
    for (const auto& h : holders) {
      if (!picked || h.userId != *picked) continue;
      // A listed holder without a name would leave the checkout with no visible holder, so the
      // loop ends and the dialog shows its refusal.
      if (trimmedText(h.name).empty()) break;
      return ToolHolderChoice{h.name, h.userId};
    }
    return std::nullopt;
  };
  co_return co_await showPickOrType(*caller, std::move(dialog));
}

base::Future<std::optional<std::int64_t>> pickToolPlace(BuildContext& context, std::string title) {
  const auto asking = askingState(context);
  const auto places = co_await companyToolLocations();
  auto* caller = shown(asking);
  if (!caller) co_return std::nullopt;
  // Carries both answers out of the dialog, since turning a name into an id needs a call to the
  // service that the button's handler cannot wait for.
  struct Choice {
    std::optional<std::int64_t> locationId;
    std::string newName;
  };
  PickOrType<std::int64_t, Choice> dialog{.title = title,
                                          .pickKey = "place-choice",
                                          .pickLabel = "Place",
                                          .typedKey = "place-new",
                                          .typedLabel = "Or a new place",
                                          .confirmKey = "place-save",
                                          .confirmLabel = "Save",
                                          .refusal = "Choose where the tool is going."};
  for (const auto& place : places) dialog.entries.push_back({place.id(), placeName(place)});
  dialog.accept = [](const std::optional<std::int64_t>& picked,
                     const std::string& typed) -> std::optional<Choice> {
    // The first place is preselected, so this refusal can occur only when the list is empty and
    // nothing was typed.
    if (typed.empty() && !picked) return std::nullopt;
    // With place 3 picked and "Van 2" typed, both are passed on. resolveToolPlace then uses "Van
    // 2" and returns to 3 only if that name leads nowhere.
    return Choice{picked, typed};
  };
  const auto choice = co_await showPickOrType(*caller, std::move(dialog));
  if (!choice) co_return std::nullopt;
  co_return co_await resolveToolPlace(choice->locationId, choice->newName);
}

// Returns true only if a tool was registered, so a caller can tell whether its list is out of
// date.
base::Future<bool> addCompanyTool(BuildContext& context) {
  const auto asking = askingState(context);
  const auto mode = co_await showDialog<std::string>(
      context, {.builder = [](BuildContext& dialog) -> Widget {
        BuildContext* d = &dialog;
        // The strings must match those readChoice compares with, since an unknown one is treated
        // as typing by hand.
        auto choose = [d](const char* m) { return [d, m] { Navigator::pop(*d, std::string(m)); }; };
        return AlertDialog(
            {.title = Text("Add a company tool"),
             .content = Text("This adds a tool the company owns. Scan the barcode, photograph the "
                             "label, or type it in."),
             .actions = {TextButton({.key = ValueKey("tool-add-manual"),
                                     .onPressed = choose("manual"),
                                     .child = Text("Type it in")}),
                         TextButton({.key = ValueKey("tool-add-photo"),
                                     .onPressed = choose("photo"),
                                     .child = Text("Photograph label")}),
                         FilledButton({.key = ValueKey("tool-add-barcode"),
                                       .onPressed = choose("barcode"),
                                       .child = Text("Scan barcode")})}});
      }});
  auto* caller = shown(asking);
  // Closing the dialog without a choice leaves the mode empty and ends the flow here.
  if (!mode || !caller) co_return false;
  co_return co_await captureCompanyTool(*caller, *mode);
}

// Can also be called directly when the way in is already known. The mode is taken by value because
// the coroutine may outlast the caller's string.
base::Future<bool> captureCompanyTool(BuildContext& context, std::string mode) {
  auto& tools = ToolTrackingService::instance();
  const auto asking = askingState(context);
  const auto identity = co_await readChoice(context, mode);
  if (!identity || !shown(asking)) co_return false;
  // The code is looked up before the form opens, so nobody fills in details for a tool that is
  // already listed. Without a code, as when typing by hand, there is nothing to look up.
  if (const std::string code = trimmedText(identity->barcode.value_or("")); !code.empty()) {
    if (const auto owned = co_await tools.findByBarcode(code)) {
      // An owned tool ends the flow with false even when the notice can no longer be shown.
      if (auto* caller = shown(asking)) co_await showAlreadyOwned(*caller, *owned);
      co_return false;
    }
  }
  if (!shown(asking)) co_return false;
  const auto places = co_await companyToolLocations();
  auto* caller = shown(asking);
  if (!caller) co_return false;
  const auto draft = co_await confirmTool(*caller, *identity, places);
  // This is the last point where a closed screen stops the flow. After it the confirmed draft is
  // saved regardless, and only the messages depend on the screen.
  if (!draft || !shown(asking)) co_return false;
  std::optional<std::int64_t> place;
  // The place is settled before the tool is registered, since registration needs its id. If this
  // fails, the flow ends with no tool added.
  try {
    place = co_await resolveToolPlace(draft->locationId, draft->newName);
  } catch (...) {
    showMaintenanceSnackIfShown(
        asking, "Could not save that place: " + base::describeError(std::current_exception()));
    co_return false;
  }
  // An empty result means the tool was registered, and otherwise it holds the text to show the
  // user. The return value below is therefore its negation.
  const auto refused = co_await tools.registerTool(draft->barcode, place, draft->name, draft->brand,
                                                   draft->model, draft->serialNumber);
  showMaintenanceSnackIfShown(asking,
                              refused ? *refused : "Added " + draft->name + " to company tools.");
  co_return !refused;
}

}  // namespace app
