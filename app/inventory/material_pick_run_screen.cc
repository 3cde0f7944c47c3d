/*
 * Guides a picker through one pick list: a scan, from the USB field, the camera or typing, is
 * resolved to a part to take or a place to drop at, and the counts are confirmed in a dialog and
 * written by the service. Scans pass through a queue that _drain empties one at a time, and the
 * run is read again after each, so the next scan works on current counts. The service decides
 * which lines a scan concerns and may refuse a count, while this code collects quantities and
 * shows the outcome. run_ is the shared picture of the list, replaced whole on each successful
 * load. Bin tabs for the run's parts can be printed apart from the scans.
 */
#include "app/inventory/material_pick_run_screen.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/inventory/barcode_scanner_screen.h"
#include "app/models/material_pick_run.h"
#include "app/services/material_handler/material_handler_service.h"
#include "app/services/scanning/material_label_service.h"
#include "app/utils/unicode_text.h"
#include "app/widgets/brand.h"
#include "app/widgets/wedge_barcode_field.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;

const IconData kQrScanner{0xf206};

std::string qty(double value) { return MaterialLabelService::quantityText(value); }

// Null for absent and for empty text. The pointer leads into the argument, which must outlive its
// use.
const std::string* present(const std::optional<std::string>& text) {
  return text && !text->empty() ? &*text : nullptr;
}

// Falls back to the id when the number is absent or empty, as in "Part 12".
std::string partTitle(const MaterialPickLine& line) {
  if (const auto* number = present(line.partNumber)) return *number;
  return "Part " + std::to_string(line.partId);
}

// Takes the first name that isn't empty: the target location, then the work area, then a general
// word, so the texts built on it never end in a blank.
std::string dropTarget(const MaterialPickLine& line) {
  if (const auto* to = present(line.toLocationName)) return *to;
  if (const auto* area = present(line.workArea)) return *area;
  return "drop-off";
}

// A line's count in a pick or drop-off: 0 or more, blank or 0 to leave the line as it is.
NumberRules handledQuantityRules() {
  return {.kind = NumberKind::quantity};
}

// The count a field's rules took; blank counts as nothing to write.
double readQuantity(const std::string& text) {
  // Text that gives no number becomes 0 too, and both confirm methods skip a line whose count
  // isn't above 0.
  return readNumber(text, NumberKind::quantity).value_or(0);
}

Widget bold(std::string text) {
  TextStyle style;
  style.fontWeight = 700;
  return Text(std::move(text), {.style = style});
}

class MaterialPickRunState : public State<MaterialPickRunScreen> {
 public:
  void initState() override { _load(); }

  // Printing needs the run's lines, so the button has no handler until run_ is filled.
  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = run_ ? run_->title : "Pick list",
            .actions = {IconButton({.key = ValueKey("pick-run-print"),
                                    .onPressed = run_ ? [this] { _printRunLabels(); }
                                                      : std::function<void()>(),
                                    .tooltip = "Print bin tabs",
                                    .child = Icon(Icons::print)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = body(),
    });
  }

 private:
  Widget body() {
    // Tested before run_, which is empty during the first load as well; the other way round, "Pick
    // list not found" would show while the list is still coming.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("pick-run-loading")}));
    if (!run_) return Center(Text("Pick list not found"));
    std::vector<Widget> children;
    children.push_back(
        Text("1. Scan a bin QR or the purchase barcode.\n2. Confirm how many you took.\n"
             "3. Scan the truck or work-area label.\n4. Confirm how many landed."));
    children.push_back(SizedBox({.height = 12}));
    // Stays enabled while busy_ is set, unlike the camera button, because further scans from the
    // USB scanner are queued and not lost.
    children.push_back(make<WedgeBarcodeField>(WedgeBarcodeFieldProps{
        .key = ValueKey("pick-run-scan"),
        .onScanned = [this](const std::string& code) { _handleScan(code); },
        .label = "USB scanner — part or location",
        .hint = "Click to focus, then scan. Press Enter after manual entry.",
        .autofocus = true,
        .enabled = true,
    }));
    children.push_back(SizedBox({.height = 8}));
    children.push_back(FilledButton({
        .key = ValueKey("pick-run-camera"),
        .onPressed = busy_ ? std::function<void()>() : [this] { _scanWithCamera(); },
        .child = Row({.mainAxisSize = MainAxisSize::min,
                      .spacing = 8,
                      .children = {Icon(kQrScanner), Text("Scan camera")}}),
    }));
    if (busy_) {
      children.push_back(SizedBox({.height = 8}));
      children.push_back(LinearProgressIndicator({.key = ValueKey("pick-run-busy")}));
    }
    if (message_) {
      TextStyle small;
      small.fontSize = 12;
      children.push_back(SizedBox({.height = 8}));
      children.push_back(Text(*message_, {.key = ValueKey("pick-run-message"), .style = small}));
    }
    // Each line is put to all three tests separately, so nothing here keeps it from standing under
    // two headings if two of them hold.
    std::vector<MaterialPickLine> toPick, inHand, done;
    for (const auto& line : run_->lines) {
      if (line.toPick()) toPick.push_back(line);
      if (line.inHand()) inHand.push_back(line);
      if (line.done()) done.push_back(line);
    }
    // Writes into children by reference and is called only within this method. The short name goes
    // into the card keys, so the same line under two headings still has two different keys.
    const auto group = [&](const char* heading, const char* name,
                           const std::vector<MaterialPickLine>& lines) {
      TextStyle style;
      style.fontSize = 16;
      style.fontWeight = 600;
      children.push_back(SizedBox({.height = 16}));
      children.push_back(Text(heading, {.style = style}));
      for (auto& card : _grouped(lines, name)) children.push_back(std::move(card));
    };
    group("To pick", "pick", toPick);
    group("In hand — drop off", "hand", inHand);
    group("Done", "done", done);
    return ListView({.key = ValueKey("pick-run-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(children)});
  }

  // Takes the lines by value because it sorts them; run_ keeps its own order.
  std::vector<Widget> _grouped(std::vector<MaterialPickLine> lines, const std::string& name) {
    if (lines.empty()) return {Text("None")};
    // Sorts by source, then by target, so that picks from one place stand together. Lines equal in
    // both keep the run's order, and a missing name counts as empty and comes first. From B to
    // Truck, from A to Truck, and from nowhere to Shop become nowhere, A, B.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
      const auto from = [](const MaterialPickLine& l) { return l.fromLocationName.value_or(""); };
      const auto to = [](const MaterialPickLine& l) { return l.toLocationName.value_or(""); };
      // Pairs compare the first part and look at the second only when the first ones are equal.
      return std::pair(from(a), to(a)) < std::pair(from(b), to(b));
    });
    std::vector<Widget> cards;
    for (const auto& line : lines) {
      std::string below;
      // Puts the line break before each later entry, so a missing description leaves no blank line
      // at the top.
      const auto add = [&below](const std::string& text) {
        if (!below.empty()) below += "\n";
        below += text;
      };
      if (const auto* description = present(line.description)) add(*description);
      add("From " + (present(line.fromLocationName) ? *line.fromLocationName : "bin"));
      add("To " + dropTarget(line));
      add("Picked " + qty(line.pickedQty) + " · dropped " + qty(line.droppedQty));
      cards.push_back(Card({
          .key = ValueKey("pick-card-" + name + "-" + std::to_string(line.id)),
          .child = Padding({.padding = EdgeInsets::all(12),
                            .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                             .spacing = 4,
                                             .children = {bold(partTitle(line) + " × " +
                                                               qty(line.requestedQty)),
                                                          Text(below)}})}),
      }));
    }
    return cards;
  }

  // Serves the first load and the refresh after every scan. It doesn't set loading_ again, so a
  // refresh leaves the list on the screen.
  Task<> _load() {
    std::optional<MaterialPickRun> run;
    std::optional<std::string> failure;
    try {
      run = co_await MaterialHandlerService::instance().getRun(widget().runId);
    } catch (...) {
      failure = base::describeError(std::current_exception());
    }
    if (!mounted()) co_return;
    // A failed refresh keeps the run already shown. If the first load fails, run_ stays empty and
    // the body says the list was not found, next to the snack bar with the error.
    setState([&] {
      if (!failure) run_ = std::move(run);
      loading_ = false;
    });
    if (failure) snack(*failure);
  }

  Task<> _scanWithCamera() {
    const auto code =
        co_await BarcodeScannerScreen::show(context(), "Scan part or drop-off",
                                            {.hint = "Bin QR, purchase barcode, or location label"});
    // No code means the camera was left without a scan. A code joins the same queue as those from
    // the USB field.
    if (!mounted() || !code) co_return;
    _handleScan(*code);
  }

  // A scan arriving while another is handled waits its turn, so confirmations never overlap.
  void _handleScan(const std::string& text) {
    // Without a run there is nothing to match, so a scan made before the list has loaded is
    // dropped and not queued.
    if (!run_) return;
    pending_.push_back(text);
    // A running _drain will reach the new entry by itself; starting a second one would open two
    // dialogs at once.
    if (!draining_) _drain();
  }

  // The only place that takes scans off the queue. _handleOne turns errors from its service calls
  // into messages, so one bad scan doesn't end the loop; an error that got out would leave
  // draining_ set and later scans waiting for good.
  Task<> _drain() {
    draining_ = true;
    while (!pending_.empty()) {
      // Copied before the pop, because a reference to the front element would be invalid after it.
      const std::string text = pending_.front();
      pending_.pop_front();
      co_await _handleOne(text);
      // After closing, the rest of the queue is left unhandled. draining_ stays set, which no
      // longer matters for a state that is gone.
      if (!mounted()) co_return;
    }
    draining_ = false;
  }

  // Takes the text by value, so the task owns it across its waits.
  Task<> _handleOne(std::string text) {
    // Clears the last scan's message, so that what shows afterwards belongs to this one.
    setState([&] {
      busy_ = true;
      message_.reset();
    });
    try {
      const auto hit = co_await MaterialHandlerService::instance().resolveScan(text);
      if (!mounted()) co_return;
      // A part wins over a location if the scan resolves to both. The last branch is reached only
      // with a location id, which _confirmDropsAt relies on when it dereferences it.
      if (hit.part) {
        co_await _confirmPicksForPart(hit);
      } else if (!hit.locationId) {
        setState([&] {
          message_ = "Nothing matched \"" + hit.scanned + "\". Try the purchase barcode.";
        });
      } else {
        co_await _confirmDropsAt(hit);
      }
    } catch (...) {
      // The scan ends here; the run is read afresh so what was written shows.
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("MaterialPickRunScreen: " + error);
      if (mounted()) snack(error);
    }
    if (!mounted()) co_return;
    // Cleared whether the scan was confirmed, cancelled, unmatched or failed; otherwise the camera
    // button would stay disabled.
    setState([&] { busy_ = false; });
    // Awaited, so the next scan in the queue chooses its lines from the counts just written. A
    // message set above survives, since _load doesn't touch it.
    co_await _load();
  }

  // Owns its copy of the hit, so the reference to the part inside it holds through the dialogs and
  // service calls.
  Task<> _confirmPicksForPart(MaterialScanHit hit) {
    const auto& part = *hit.part;
    // These are copies of the run's lines, not references into run_.
    const auto candidates = MaterialHandlerService::pickCandidates(*run_, part.id());
    const auto number = part.partNumber();
    const std::string* partNumber = present(number);
    // Tells the user why no dialog opens; nothing is written.
    if (candidates.empty()) {
      setState([&] {
        message_ = (partNumber ? *partNumber : std::string("Part")) +
                   " is not on this list, or already picked.";
      });
      co_return;
    }
    // Starts with the candidates' own ids, so a line already being picked is not offered again as
    // nearby.
    std::set<std::int64_t> taken;
    for (const auto& c : candidates) taken.insert(c.id);
    std::vector<MaterialPickLine> nearby;
    for (const auto& c : candidates) {
      for (const auto& n : MaterialHandlerService::nearbyPending(*run_, c)) {
        if (taken.insert(n.id).second) nearby.push_back(n);
      }
    }
    std::vector<MaterialPickLine> lines = candidates;
    // The question is asked only when there is something to add; otherwise the flow goes straight
    // to the quantities.
    if (!nearby.empty()) {
      std::string text = "Other parts from the same location are on this walk. Pull them now too?";
      if (hit.matchedPurchaseBarcode)
        text = "QR missing or damaged — used the purchase barcode.\n\n" + text;
      const auto include = co_await showDialog<bool>(
          context(), {.builder = [title = partNumber ? *partNumber : std::string("Confirm pick"),
                                  text](BuildContext& c) {
            return AlertDialog(
                {.title = Text(title),
                 .content = Text(text),
                 .actions = {TextButton({.key = ValueKey("pick-just-this"),
                                         .onPressed = [&c] { Navigator::pop(c, false); },
                                         .child = Text("Just this part")}),
                             TextButton({.key = ValueKey("pick-include-nearby"),
                                         .onPressed = [&c] { Navigator::pop(c, true); },
                                         .child = Text("Include nearby")})}});
          }});
      if (!mounted()) co_return;
      // Dismissing the question counts as "Just this part": it doesn't cancel the pick, and the
      // scanned part's lines go on to the next dialog.
      if (include.value_or(false)) lines.insert(lines.end(), nearby.begin(), nearby.end());
    }
    // One text controller per line, filled in with what is left to pick, so that confirming
    // unchanged takes the whole remainder.
    Fields fields = fieldsFor(lines, [](const MaterialPickLine& l) { return l.remainingToPick(); });
    std::vector<Widget> content;
    if (hit.matchedPurchaseBarcode)
      content.push_back(Text("Purchase barcode accepted. Print a new bin tab when you can."));
    for (const auto& line : lines) {
      content.push_back(bold("Need " + qty(line.requestedQty) + " for " + dropTarget(line)));
      content.push_back(quantityField(line.id, fields.at(line.id), "How many are you taking?"));
    }
    const std::string title =
        "Confirm pick · " + (partNumber ? *partNumber : std::to_string(part.id()));
    // The content is given away here, but fields still shares the controllers with the dialog's
    // inputs, so the typed counts can be read after it has closed. Cancelling writes nothing.
    if (!co_await confirm(title, std::move(content), "pick", "Confirm pick")) co_return;
    for (const auto& line : lines) {
      const double value = readQuantity(fields.at(line.id)->text());
      // Skips a line left blank or at 0, while the others are still written. The negated test
      // would also skip a value that is not a number.
      if (!(value > 0)) continue;
      // Lines are written one after another, not as one step: a refusal comes back as text, is
      // shown, and the loop goes on. An error that is thrown ends the loop and reaches _handleOne,
      // whose reload shows the lines written before it.
      const auto refused = co_await MaterialHandlerService::instance().confirmPick(
          line.id, hit.scanned, value);
      if (!mounted()) co_return;
      if (refused) snack(*refused);
    }
  }

  // The counterpart of _confirmPicksForPart for a scanned place: same order of candidates, dialog
  // and writes, but with labels at the end. The caller must have checked that the hit has a
  // location id.
  Task<> _confirmDropsAt(MaterialScanHit hit) {
    const auto candidates = MaterialHandlerService::dropCandidates(*run_, hit.locationId);
    const std::string* name = present(hit.locationName);
    if (candidates.empty()) {
      setState([&] {
        message_ =
            "Nothing in hand to drop at " + (name ? *name : std::string("that location")) + ".";
      });
      co_return;
    }
    // Filled in with what is still in hand for each line, so the usual case needs only the
    // confirming tap.
    Fields fields =
        fieldsFor(candidates, [](const MaterialPickLine& l) { return l.remainingToDrop(); });
    std::vector<Widget> content;
    for (const auto& line : candidates) {
      content.push_back(bold(partTitle(line) + " — " + qty(line.remainingToDrop()) + " in hand"));
      content.push_back(quantityField(line.id, fields.at(line.id), "How many landed here?"));
    }
    const std::string title = "Drop off · " + (name ? *name : std::string("location"));
    if (!co_await confirm(title, std::move(content), "drop", "Confirm drop-off")) co_return;
    // Gathers accepted drops only. Printing waits until all lines are written, so an error from
    // the printer reaches _handleOne with the counts already stored.
    std::vector<MaterialLocationLabel> landed;
    for (const auto& line : candidates) {
      const double value = readQuantity(fields.at(line.id)->text());
      if (!(value > 0)) continue;
      const auto refused = co_await MaterialHandlerService::instance().confirmDrop(
          line.id, hit.scanned, *hit.locationId, value);
      if (!mounted()) co_return;
      // A refused line gets its reason shown and no label, and the remaining lines are still
      // tried.
      if (refused) {
        snack(*refused);
        continue;
      }
      // Carries the count that landed and the part's title along with the place, so each label
      // tells what was left there.
      landed.push_back({.id = *hit.locationId,
                        .name = name ? *name : "Location",
                        .locationType = hit.locationType,
                        .quantity = value,
                        .partLabel = partTitle(line)});
    }
    // One label per line that landed, to stick on what was left there.
    co_await MaterialLabelService::instance().printLocationLabels(std::move(landed));
  }

  Task<> _printRunLabels() {
    if (!run_) co_return;
    const auto options = co_await _askLabelOptions();
    // The run is tested again because a scan's reload may have replaced it while the options
    // dialog was open.
    if (!mounted() || !options || !run_) co_return;
    // Each part once, in the order of its first line: lines for parts 7, 3 and 7 give 7 and 3, so
    // a part needed in two places is passed on only once.
    std::vector<std::int64_t> partIds;
    for (const auto& line : run_->lines)
      if (std::find(partIds.begin(), partIds.end(), line.partId) == partIds.end())
        partIds.push_back(line.partId);
    // This task is started by the button and nobody awaits it, so errors have to be caught and
    // shown here.
    try {
      auto& labels = MaterialLabelService::instance();
      co_await labels.printBinLabels(co_await labels.labelsForParts(std::move(partIds)), *options);
    } catch (...) {
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("MaterialPickRunScreen: " + error);
      if (mounted()) snack(error);
    }
  }

  Task<std::optional<MaterialLabelOptions>> _askLabelOptions() {
    // Shared with the dialog's builders, so the checkboxes change the very options that are
    // returned at the end.
    auto chosen = std::make_shared<MaterialLabelOptions>();
    const auto print = co_await showDialog<bool>(
        context(), {.builder = [chosen](BuildContext&) {
          // The builder's own setter redraws the dialog when a box changes; setState of the screen
          // behind it is not involved.
          return StatefulBuilder({.builder = [chosen](BuildContext& c, const StateSetter& set) {
            // The flag is taken by reference and used later, when the box is tapped. That holds
            // because it lies inside *chosen, which the builder keeps alive.
            const auto box = [&](const char* key, const char* label, bool& flag) {
              return CheckboxListTile({.key = ValueKey(key),
                                       .value = flag,
                                       .onChanged = [set, &flag](std::optional<bool> on) {
                                         set([&] { flag = on.value_or(false); });
                                       },
                                       .title = Text(label),
                                       .controlAffinity = ListTileControlAffinity::leading});
            };
            return AlertDialog({
                .title = Text("What to print on each label"),
                .content = Column(
                    {.crossAxisAlignment = CrossAxisAlignment::start,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 8,
                     .children = {Text("Part number and description always print. Add a QR, a "
                                       "manufacturer barcode, or both."),
                                  box("labels-ask-qr", "QR code", chosen->includeQr),
                                  box("labels-ask-mfg", "Manufacturer barcode",
                                      chosen->includeManufacturerBarcode)}}),
                .actions = {TextButton({.key = ValueKey("labels-ask-cancel"),
                                        .onPressed = [&c] { Navigator::pop(c, false); },
                                        .child = Text("Cancel")}),
                            FilledButton({.key = ValueKey("labels-ask-print"),
                                          .onPressed = [&c] { Navigator::pop(c, true); },
                                          .child = Text("Print")})},
            });
          }});
        }});
    // Cancel and dismissal both give no options, and _printRunLabels then stops without printing.
    if (!print.value_or(false)) co_return std::nullopt;
    co_return *chosen;
  }

  using Fields = std::map<std::int64_t, std::shared_ptr<TextEditingController>>;

  // The quantity is a callable, so picks and drops can each fill in their own remainder. The map
  // is keyed by line id, which is how the loops after the dialog find each line's text again.
  template <typename Quantity>
  static Fields fieldsFor(const std::vector<MaterialPickLine>& lines, Quantity quantity) {
    Fields fields;
    for (const auto& line : lines) {
      auto controller = TextEditingController::create();
      controller->setText(qty(quantity(line)));
      fields.emplace(line.id, std::move(controller));
    }
    return fields;
  }

  static Widget quantityField(std::int64_t lineId,
                              const std::shared_ptr<TextEditingController>& controller,
                              std::string label) {
    // Being a form field, it takes part in the validate() call of the confirm dialog, which
    // applies these rules.
    return NumberFormField({.key = ValueKey("pick-qty-" + std::to_string(lineId)),
                            .controller = controller,
                            .decoration = {.labelText = std::move(label)},
                            .rules = handledQuantityRules()});
  }

  // True on the confirming button; Cancel or dismissing, false.
  Task<bool> confirm(std::string title, std::vector<Widget> content, std::string keyPrefix,
                     std::string confirmText) {
    // The key lets the button reach the state of the form around it. The copy captured by the
    // builder names the same form.
    GlobalKey<FormState> form;
    // The builder may run more than once, so it owns the content and hands a copy of it to the
    // column each time.
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [title = std::move(title), content = std::move(content), keyPrefix,
                                confirmText, form](BuildContext& c) {
          return Form({.key = form, .child = AlertDialog(
              {.title = Text(title),
               .content = ScrollableDialogContent(
                   {.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 8,
                                     .children = content}),
                    .maxHeightFactor = 0.55}),
               .actions = {TextButton({.key = ValueKey(keyPrefix + "-cancel"),
                                       .onPressed = [&c] { Navigator::pop(c, false); },
                                       .child = Text("Cancel")}),
                           // A count that is refused keeps the dialog open with its reason.
                           FilledButton({.key = ValueKey(keyPrefix + "-confirm"),
                                         .onPressed =
                                             [&c, form] {
                                               if (form.currentState()->validate())
                                                 Navigator::pop(c, true);
                                             },
                                         .child = Text(confirmText)})}})});
        }});
    // Including mounted() here means that a true answer also tells the callers the screen is still
    // open, so they can go on without another check.
    co_return mounted() && answer.value_or(false);
  }

  // Uses context(), so the screen must be mounted, which callers check after each wait. It doesn't
  // wait for the bar to close, so a loop over lines isn't held up by it.
  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Empty until a load succeeds, then replaced whole by each reload. Don't keep references to its
  // lines across a wait.
  std::optional<MaterialPickRun> run_;
  // loading_ covers only the first load. busy_ drives what the screen shows during a scan, and
  // draining_ guards the queue; it stays set between two queued scans, when busy_ is briefly off.
  bool loading_ = true, busy_ = false, draining_ = false;
  std::optional<std::string> message_;
  // Scans not yet begun, oldest first; the one being handled has already been taken out.
  std::deque<std::string> pending_;
};

}  // namespace

// Run 42 gives "/material-handler/run/42".
std::string MaterialPickRunScreen::pathFor(std::int64_t runId) {
  return "/material-handler/run/" + std::to_string(runId);
}

std::shared_ptr<StateBase> MaterialPickRunScreen::createState() const {
  return std::make_shared<MaterialPickRunState>();
}

}  // namespace app
