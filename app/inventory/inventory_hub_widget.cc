/*
 * Shows the stock and tools landing screen and runs the flows started by scanning a barcode. A
 * scan is looked up and routed to receiving, transferring, moving or registering a tool, or a
 * dialog for an unknown code; each flow gathers its answers through dialogs and then makes a
 * single service call. The screen draws from two lists that are read together at the start, after
 * a handled scan, after adding a location and on a change notice for parts. The same list of
 * locations feeds the location picker, so it has to be loaded before a flow can ask where stock
 * goes.
 */
#include "app/inventory/inventory_hub_widget.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/fleet/tool_tracking_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/scanning/barcode_lookup_service.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/brand.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace hub_screen {

using namespace ui;

const IconData kBox{0xe1a1}, kTruck{0xe558}, kWrench{0xe869}, kDesktop{0xe30c}, kChecklist{0xe6b1},
    kQrCode{0xef6b}, kPrint{0xe8ad}, kWarehouse{0xebb8}, kSwap{0xe8d4}, kAddBox{0xe146},
    kTools{0xea3c}, kReceipt{0xe8b0}, kCar{0xe531}, kAddLocation{0xef3a};

// These strings go to createLocation as they stand, underscore included; _addLocation swaps it for
// a space just for display. "truck" is also compared in body to choose the icon, and "other" is
// the type used when none is picked.
const char* const kLocationTypes[] = {"warehouse", "truck", "job_site", "office", "other"};

// Lets a field left blank reach the receipt as absent instead of as an empty string.
std::optional<std::string> nonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// An expiry typed as a date or a date-time, written as the day it names.
std::optional<std::string> readExpiry(const std::string& text) {
  // Trimming comes first so that a field holding just spaces counts as blank, which gives none.
  const std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  const auto when = base::DateTime::tryParse(t);
  if (!when) return std::nullopt;
  // Ten characters and the terminator fit in 16 bytes: year 2026, month 3, day 7 gives
  // "2026-03-07". Any time of day in the input is dropped here.
  char day[16];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", when->year(), when->month(), when->day());
  return std::string(day);
}

// Folds absent into empty, so a caller can cover both cases with one empty() test.
std::string textOf(const std::optional<std::string>& text) {
  return text.value_or("");
}

// The part as the messages name it: its description, else its part number.
std::string partName(const PartsRow& part) {
  // An absent and an empty description are treated alike. When the part number is missing too, the
  // result is an empty string.
  const std::string description = textOf(part.description());
  return description.empty() ? textOf(part.partNumber()) : description;
}

// What _askLotOrSerial collects. A serial receipt can fill serialNumber alone, a lot receipt
// lotNumber and expiryDate; members left blank stay none. Cancelling is told apart by the optional
// around this struct, not by its members.
struct LotAnswer {
  std::optional<std::string> lotNumber, serialNumber, expiryDate;
};

// Holds the loaded lists and two progress flags. The flows are coroutines that suspend at each
// dialog or service call, so their parameters are taken by value: a reference to a caller's
// temporary would dangle after the first suspension.
class InventoryHubState : public State<InventoryHubWidget> {
 public:
  void initState() override {
    // Starts the first read without waiting for it; loading_ begins as true, so the spinner covers
    // the gap. Later reloads do not set it again, and the list stays on screen while they run.
    _load();
    // Stock received, issued or moved elsewhere shows in the locations and the latest moves.
    reloadWhenNotified(*this, {TableChanges::of("parts")}, [this] { return _load().future(); });
  }

  Widget build(BuildContext& context) override {
    const auto& l = AppLocalizations::of(context);
    return Scaffold({
        .appBar = BaltruneAppBar({.title = l.inventoryAndTools(),
                                  .actions = {IconButton({.key = ValueKey("hub-add-location"),
                                                          .onPressed = [this] { _addLocation(); },
                                                          .tooltip = l.addLocation(),
                                                          .child = Icon(kAddLocation)})},
                                  .leading = baltruneAppBarLeading(context)}),
        .body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("hub-loading")}))
                         : body(context, l),
    });
  }

 private:
  // Builds the page from locations_ and moves_ as last loaded, so a change to either has to go
  // through setState to become visible.
  Widget body(BuildContext& context, const AppLocalizations& l) {
    const auto& theme = Theme::of(context);
    std::vector<Widget> children;
    children.push_back(Text(l.inventoryHubIntro()));
    // Appears while a scanned code is being looked up and handled, unlike the spinner in build,
    // which replaces the whole page.
    if (busy_) children.push_back(LinearProgressIndicator({.key = ValueKey("hub-busy")}));
    children.push_back(SizedBox({.height = 16}));
    // The first three tiles pass their mode to _scanAndAct, which compares these exact strings;
    // the other four just open a route.
    children.push_back(Wrap({
        .spacing = 12,
        .runSpacing = 12,
        .children =
            {
                _ActionCard("receive", kBox, l.receiveStock(), "",
                            [this] { _scanAndAct("receive"); }),
                _ActionCard("transfer", kTruck, l.transfer(), l.warehouseTruck(),
                            [this] { _scanAndAct("transfer"); }),
                _ActionCard("tool", kWrench, l.toolLocation(), "", [this] { _scanAndAct("tool"); }),
                _ActionCard("counter", kDesktop, l.partsCounterShort(), l.usbScanner(),
                            [this] { open("/parts-counter"); }),
                _ActionCard("cycle", kChecklist, l.cycleCountShort(), l.cycleCountDailyAudit(),
                            [this] { open("/cycle-count"); }),
                _ActionCard("handler", kQrCode, "Material handler", "Pick, confirm, drop off",
                            [this] { open("/material-handler"); }),
                _ActionCard("labels", kPrint, "Bin labels", "QR + purchase barcode",
                            [this] { open("/material-handler/labels"); }),
            },
    }));
    children.push_back(SizedBox({.height = 24}));
    children.push_back(Text(l.locations(), {.style = theme.textTheme.titleMedium}));
    for (const auto& location : locations_) {
      // A missing type becomes empty and gets the warehouse icon, as does every type but "truck":
      // an "office" is drawn as a warehouse with "office" beneath it.
      const std::string type = location.getField<std::string>("location_type").value_or("");
      children.push_back(ListTile({
          .key = ValueKey("hub-location-" + std::to_string(location.id())),
          .leading = Icon(type == "truck" ? kTruck : kWarehouse),
          .title = Text(location.getField<std::string>("name").value_or("")),
          .subtitle = Text(type),
      }));
    }
    children.push_back(Divider());
    children.push_back(Text(l.recentMoves(), {.style = theme.textTheme.titleMedium}));
    if (moves_.empty()) children.push_back(Text(l.noMovesYet()));
    for (const auto& move : moves_) {
      const std::string type = move.getField<std::string>("move_type").value_or("");
      // The column may hold text or another JSON value. Text is taken directly because dump()
      // would wrap it in quotes: the string "2.5" has to show as 2.5. A null or absent column
      // leaves this empty.
      std::string quantity;
      if (const auto q = move.column("quantity"); q && !q->isNull())
        quantity = q->isString() ? std::string(q->string()) : q->toJson().dump();
      // Stays empty, and the subtitle with it, when created_at is missing or cannot be parsed.
      std::string when;
      if (const auto created = move.getField<std::string>("created_at"))
        if (const auto at = base::DateTime::tryParse(*created)) {
          // Converted before formatting because the day can change with the zone: 23:30 UTC on 4
          // May is 1:30 on 5 May for a device at UTC+2.
          const base::DateTime local = at->toLocal();
          when = intl::formatDate("MMMd", local) + " " + intl::formatDate("jm", local);
        }
      // The title shows the stored move type untranslated, for instance "tool_move · qty 1".
      children.push_back(ListTile({
          .key =
              ValueKey("hub-move-" + std::to_string(move.getField<std::int64_t>("id").value_or(0))),
          .leading = Icon(type == "tool_move" ? kWrench : kSwap),
          .title = Text(type + " · qty " + quantity),
          .subtitle = Text(when),
          .dense = true,
      }));
    }
    children.push_back(SizedBox({.height = 16}));
    // One row per button at the foot of the page. The labels are std::string because they come
    // from the localizations, while keys and paths are literals.
    const struct {
      const char* key;
      IconData icon;
      std::string label;
      const char* path;
    } links[] = {{"hub-create-part", kAddBox, l.createCatalogPart(), "/create-part"},
                 {"hub-maintenance", kTools, l.toolTruckMaintenance(), "/maintenance"},
                 {"hub-expenses", kReceipt, l.expenseReceiptsShort(), "/expense-receipts"},
                 {"hub-mileage", kCar, l.mileageLog(), "/mileage"}};
    for (const auto& link : links) {
      // The infinite width makes a button fill the list's width whatever its label. The tap
      // handler outlives the links array, so it holds its own copy of the path; capturing link by
      // reference would dangle once body returns.
      children.push_back(SizedBox({
          .width = std::numeric_limits<double>::infinity(),
          .child =
              OutlinedButton({.key = ValueKey(link.key),
                              .onPressed = [this, path = std::string(link.path)] { open(path); },
                              .child = Row({.mainAxisSize = MainAxisSize::min,
                                            .spacing = 8,
                                            .children = {Icon(link.icon), Text(link.label)}})}),
      }));
      children.push_back(SizedBox({.height = 8}));
    }
    return ListView({.key = ValueKey("hub-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(children)});
  }

  // One action tile: 160 wide, the icon over the title and the optional subtitle.
  Widget _ActionCard(const std::string& name, IconData icon, std::string title,
                     std::string subtitle, std::function<void()> onTap) {
    std::vector<Widget> lines{Icon(icon, {.size = 36}), SizedBox({.height = 8}),
                              Text(std::move(title), {.textAlign = TextAlign::center})};
    // Without a subtitle no line is added at all, so the icon and title are centred by themselves
    // in the fixed height.
    if (!subtitle.empty()) {
      TextStyle small;
      small.fontSize = 12;
      lines.push_back(Text(std::move(subtitle), {.style = small, .textAlign = TextAlign::center}));
    }
    // One height for every tile, so the rows line up whether a subtitle wraps or is absent.
    return SizedBox({
        .width = 160,
        .height = 136,
        .child = Card({
            .key = ValueKey("hub-card-" + name),
            .child = InkWell(
                {.onTap = std::move(onTap),
                 .borderRadius = BorderRadius::circular(12),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.mainAxisAlignment = MainAxisAlignment::center,
                                                    .children = std::move(lines)})})}),
        }),
    });
  }

  // The push result is dropped on purpose, since these routes hand nothing back to the hub.
  void open(const std::string& path) { base::unawaited(Router::of(context()).push(path)); }

  // Shared by the flows for success, refusal and error texts. It does not wait for the bar to go
  // away, so a flow continues at once.
  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Reads both lists at the same time and swaps them in together. If either read throws, neither
  // list is touched and the previous contents stay on screen, with the error shown as a message.
  Task<> _load() {
    std::optional<std::string> failure;
    try {
      auto& inventory = InventoryService::instance();
      // The moves do not wait for the locations; the locations made sure of are those listed.
      auto read = co_await base::whenAll(inventory.defaultedLocations(), inventory.recentMoves());
      // Both lists change in one setState, so no build pairs new locations with old moves.
      setState([&] {
        locations_ = std::move(std::get<0>(read));
        moves_ = std::move(std::get<1>(read));
      });
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    // Placed after the try so that it runs on failure too; otherwise a failed first read would
    // leave the spinner up for good. The message follows once the page itself can be drawn.
    setState([&] { loading_ = false; });
    if (failure) snack(*failure);
  }

  // Runs one scan from camera to reload. The handlers it awaits let their exceptions escape, and
  // the catch below turns them into a message.
  Task<> _scanAndAct(std::string mode) {
    const char* title = mode == "receive"    ? "Scan to receive"
                        : mode == "transfer" ? "Scan to transfer"
                                             : "Scan tool";
    const auto code = co_await BarcodeScannerScreen::show(context(), title);
    // Leaving the scanner without a code ends here, before busy_ is set, so there is nothing to
    // undo or reload.
    if (!code) co_return;
    setState([&] { busy_ = true; });
    try {
      const auto found = co_await BarcodeLookupService::instance().lookup(*code);
      // A known tool wins over the tile that was tapped: scanning a tool from "receive" offers to
      // move it. In "tool" mode a code without a tool also goes this way and leads to
      // registration. The part branch is therefore reached just for "receive" and "transfer".
      if (mode == "tool" || found.tool) {
        co_await _handleToolScan(found, *code);
      } else if (found.part) {
        if (mode == "receive") co_await _receivePart(*found.part, *code);
        if (mode == "transfer") co_await _transferPart(*found.part, *code);
      } else {
        co_await _unknownBarcode(*code);
      }
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("InventoryHub: " + error);
      snack(error);
    }
    // Reached after success, cancellation and error alike, so the progress bar cannot stay behind.
    // The reload then picks up whatever the handler wrote.
    setState([&] { busy_ = false; });
    co_await _load();
  }

  // Asks for location, quantity and, where tracked, lot or serial, in that order. Nothing is
  // written until the last answer is in, so cancelling at any step leaves the stock as it was.
  Task<> _receivePart(PartsRow part, std::string code) {
    const auto location = co_await _pickLocation("Receive into");
    if (!location) co_return;
    const auto quantity = co_await _pickQuantity();
    if (!quantity) co_return;
    ReceiptDetails details{.barcode = code};
    const std::string mode = part.trackingMode();
    // Any other tracking mode skips the extra dialog, and the receipt then carries the barcode
    // alone.
    if (mode == "lot" || mode == "serial") {
      const auto answer = co_await _askLotOrSerial(mode == "serial");
      if (!answer) co_return;
      details.lotNumber = answer->lotNumber;
      details.serialNumber = answer->serialNumber;
      details.expiryDate = answer->expiryDate;
    }
    // A returned value is the reason the service refused, shown as it is; none means the stock was
    // received. Exceptions are left to _scanAndAct.
    const auto refused = co_await InventoryService::instance().receiveInventory(
        *location, part.id(), *quantity, std::move(details));
    snack(refused ? *refused : "Received " + realToText(*quantity) + " × " + partName(part));
  }

  // Asks for source, destination and quantity before a single service call, so a cancelled
  // transfer has moved nothing out of the source.
  Task<> _transferPart(PartsRow part, std::string code) {
    const auto from = co_await _pickLocation("Move from");
    if (!from) co_return;
    const auto to = co_await _pickLocation("Move to");
    if (!to) co_return;
    const auto quantity = co_await _pickQuantity();
    if (!quantity) co_return;
    // The order is source, part, destination, quantity. Both locations are plain 64-bit integers,
    // so swapping them would still compile and move the stock the wrong way.
    const auto refused = co_await InventoryService::instance().transferInventory(
        *from, part.id(), *to, *quantity, code);
    snack(refused ? *refused : "Transferred " + realToText(*quantity) + " × " + partName(part));
  }

  // With a tool in the lookup result it moves that tool; without one it registers a new tool under
  // the code. _unknownBarcode relies on the second path by passing a result that holds nothing but
  // the code.
  Task<> _handleToolScan(BarcodeLookupResult found, std::string code) {
    auto& tools = ToolTrackingService::instance();
    if (found.tool) {
      const auto location = co_await _pickLocation("Move tool to");
      if (!location) co_return;
      // Refers into found, which is a by-value parameter and so lives in the coroutine across the
      // awaits below.
      const base::Json& tool = *found.tool;
      const auto refused =
          co_await tools.moveTool(*location, tool.value("id", std::int64_t{0}), code);
      // The type is checked first because get<std::string>() throws on a null or a number, which
      // would report an error after the tool had already been moved.
      const std::string name =
          tool.contains("name") && tool["name"].is_string() ? tool["name"].get<std::string>() : "";
      snack(refused ? *refused : "Moved " + name);
      co_return;
    }
    const auto name = co_await _promptText("Tool name", "e.g. Milwaukee M18 Drill");
    // _promptText has trimmed the name, so one made of spaces is empty here and ends the flow like
    // a cancel.
    if (!name || name->empty()) co_return;
    const auto location = co_await _pickLocation("Initial location");
    if (!location) co_return;
    const auto refused = co_await tools.registerTool(code, *location, *name);
    snack(refused ? *refused : "Registered " + *name);
  }

  // Offers to create a part or register a tool for a code that matched neither. Cancelling yields
  // no choice, which equals neither string below, so the method just ends.
  Task<> _unknownBarcode(std::string code) {
    const auto choice = co_await showDialog<std::string>(
        context(), {.builder = [code](BuildContext& c) {
          // The buttons must pop through the dialog's own context, not the page's. It is kept as a
          // pointer so that each handler can copy it.
          BuildContext* ctx = &c;
          return AlertDialog(
              {.title = Text("Unknown barcode"),
               .content = Text("No part or tool found for " + code + "."),
               .actions = {
                   TextButton({.key = ValueKey("hub-cancel"),
                               .onPressed = [ctx] { Navigator::pop(*ctx); },
                               .child = Text("Cancel")}),
                   TextButton({.key = ValueKey("hub-create"),
                               .onPressed = [ctx] { Navigator::pop(*ctx, std::string("create")); },
                               .child = Text("Create part")}),
                   FilledButton(
                       {.key = ValueKey("hub-register"),
                        .onPressed = [ctx] { Navigator::pop(*ctx, std::string("register")); },
                        .child = Text("Register tool")})}});
        }});
    if (choice == "create") {
      // Passes the code along for the new part. The push is awaited, so the reload in _scanAndAct
      // comes after it has completed.
      co_await Router::of(context()).push("/create-part", base::Json{{"barcode", code}});
    } else if (choice == "register") {
      // The result carries no tool, which sends the handler straight to its registration path.
      co_await _handleToolScan(BarcodeLookupResult{.code = code}, code);
    }
  }

  // Returns the id of the chosen location, or none when the dialog is dismissed or there is
  // nothing to choose from. Callers treat both as a cancel, and the message for an empty list has
  // been shown by then.
  Task<std::optional<std::int64_t>> _pickLocation(std::string title) {
    if (locations_.empty()) {
      snack("Add a storage location first.");
      co_return std::nullopt;
    }
    // Copies ids and labels out of locations_, so a reload while the dialog is open does not
    // disturb it. Id 7, named "Truck 2" with type "truck", becomes the key "7" and the label
    // "Truck 2 (truck)".
    std::vector<SimpleDialogChoice> choices;
    for (const auto& location : locations_)
      choices.push_back({std::to_string(location.id()),
                         location.getField<std::string>("name").value_or("") + " (" +
                             location.getField<std::string>("location_type").value_or("") + ")"});
    const auto chosen = co_await showSimpleDialog(context(), std::move(title), std::move(choices));
    if (!chosen) co_return std::nullopt;
    // The keys were written by std::to_string above, so "7" turns back into 7 without a check.
    co_return std::stoll(*chosen);
  }

  // A quantity above 0: the dialog keeps any other with its reason until it is fixed or cancelled.
  Task<std::optional<double>> _pickQuantity() {
    // These rules do the checking inside the dialog: a blank is refused by required, and 0 by zero
    // being false. The field starts at "1", so a single item needs just "OK".
    const NumberRules rules{.kind = NumberKind::quantity, .zero = false, .required = true};
    const auto answer = co_await _askText("Quantity", "hub-qty", "1", {}, rules);
    if (!answer) co_return std::nullopt;
    // Read with the same kind the field was validated with, so the accepted text and the number
    // agree.
    co_return ui::readNumber(*answer, rules.kind);
  }

  // One field with "Cancel" and "OK": the text as typed on "OK", none otherwise. A number field
  // answers only with a text its rules take.
  Task<std::optional<std::string>> _askText(std::string title, std::string key, std::string initial,
                                            std::string hint,
                                            std::optional<NumberRules> number = std::nullopt) {
    // The controller and the form key are made outside the builder, so a rebuild of the dialog
    // keeps the typed text and the validation state.
    auto controller = TextEditingController::create(std::move(initial));
    GlobalKey<FormState> form;
    co_return co_await showDialog<std::string>(
        context(), {.builder = [title, key, hint, controller, number, form](BuildContext& c) {
          BuildContext* ctx = &c;
          // Shared by "OK" and Enter. A failed validation returns without popping, which keeps the
          // dialog open with the field's reason. "Cancel" pops without a value, so "OK" on an
          // empty plain field gives an empty string, not none.
          const auto answer = [ctx, controller, form] {
            if (form.currentState() && !form.currentState()->validate()) return;
            Navigator::pop(*ctx, controller->text());
          };
          const InputDecoration decoration{.hintText = hint,
                                           .borderRadius = BorderRadius::circular(4)};
          // Enter answers as "OK" does.
          Widget field = number ? NumberFormField({.key = ValueKey(key),
                                                   .controller = controller,
                                                   .decoration = decoration,
                                                   .rules = *number,
                                                   .autofocus = true,
                                                   .onSubmitted = [answer](const std::string&) {
                                                     answer();
                                                   }})
                                : TextField({.key = ValueKey(key),
                                             .controller = controller,
                                             .decoration = decoration,
                                             .autofocus = true,
                                             .onSubmitted = [answer](const std::string&) {
                                               answer();
                                             }});
          return Form(
              {.key = form,
               .child = AlertDialog(
                   {.title = Text(title),
                    .content = std::move(field),
                    .actions = {TextButton({.key = ValueKey("hub-cancel"),
                                            .onPressed = [ctx] { Navigator::pop(*ctx); },
                                            .child = Text("Cancel")}),
                                FilledButton({.key = ValueKey("hub-ok"),
                                              .onPressed = answer,
                                              .child = Text("OK")})}})});
        }});
  }

  // Shows one field for a serial or two for a lot, and returns none unless "Receive" was pressed.
  Task<std::optional<LotAnswer>> _askLotOrSerial(bool serial) {
    // The first controller serves the serial or the lot number, whichever is asked for. The expiry
    // one is attached and read just for a lot.
    auto first = TextEditingController::create(), expiry = TextEditingController::create();
    const auto field = [](const char* key, const std::shared_ptr<TextEditingController>& c,
                          const char* label) {
      return TextField({.key = ValueKey(key), .controller = c, .decoration = {.labelText = label}});
    };
    std::vector<Widget> fields;
    if (serial) {
      fields.push_back(field("hub-serial", first, "Serial number"));
    } else {
      fields.push_back(field("hub-lot", first, "Lot number"));
      fields.push_back(field("hub-expiry", expiry, "Expiry (YYYY-MM-DD, optional)"));
    }
    const auto receive = co_await showDialog<bool>(
        context(), {.builder = [serial, fields](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog(
              {.title = Text(serial ? "Serial receive" : "Lot receive"),
               .content =
                   Column({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = fields}),
               .actions = {TextButton({.key = ValueKey("hub-cancel"),
                                       .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                       .child = Text("Cancel")}),
                           FilledButton({.key = ValueKey("hub-receive"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                         .child = Text("Receive")})}});
        }});
    // "Cancel" answers false and a dialog closed without an answer gives none; both count as
    // cancelled.
    if (!receive.value_or(false)) co_return std::nullopt;
    LotAnswer answer;
    // "  A12 " becomes "A12", while a field of spaces becomes none.
    const auto text = nonEmpty(trimText(first->text()));
    if (serial) {
      answer.serialNumber = text;
    } else {
      answer.lotNumber = text;
      answer.expiryDate = readExpiry(expiry->text());
    }
    co_return answer;
  }

  // Keeps two outcomes apart: none for a cancel, an empty string for "OK" on blank text. Callers
  // that need a name have to test for both.
  Task<std::optional<std::string>> _promptText(std::string title, std::string hint) {
    const auto answer = co_await _askText(std::move(title), "hub-prompt", "", std::move(hint));
    if (!answer) co_return std::nullopt;
    co_return trimText(*answer);
  }

  // Asks for a name and then a type, creates the location and reloads so that it can be picked in
  // the flows.
  Task<> _addLocation() {
    const auto name = co_await _promptText("New location", "Truck 2, Warehouse B…");
    if (!name || name->empty()) co_return;
    std::vector<SimpleDialogChoice> types;
    // The choice keeps the stored form as its key and shows a readable one: "job_site" appears as
    // "job site" but comes back as "job_site".
    for (const char* type : kLocationTypes) {
      std::string shown = type;
      for (char& ch : shown)
        if (ch == '_') ch = ' ';
      types.push_back({type, shown});
    }
    // Dismissing this dialog does not cancel: the location is still created, with the type
    // "other". Only the name prompt can stop the flow.
    const auto type = co_await showSimpleDialog(context(), "Location type", std::move(types));
    try {
      co_await InventoryService::instance().createLocation(*name, type.value_or("other"));
    } catch (...) {
      // Caught here because the app bar button starts this coroutine directly, without the catch
      // that _scanAndAct gives the scan flows.
      snack(base::describeError(std::current_exception()));
    }
    co_await _load();
  }

  // Both lists are replaced whole by _load and not edited in place. Empty locations_ also blocks
  // the flows at _pickLocation.
  std::vector<StorageLocationsRow> locations_;
  std::vector<InventoryMovesRow> moves_;
  // loading_ goes from true to false once, when the first read ends; busy_ is raised anew for each
  // scan that returned a code.
  bool loading_ = true, busy_ = false;
};

}  // namespace hub_screen

std::shared_ptr<ui::StateBase> InventoryHubWidget::createState() const {
  return std::make_shared<hub_screen::InventoryHubState>();
}

}  // namespace app
