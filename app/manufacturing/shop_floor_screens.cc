/*
 * Draws four shop screens: the step packet of a build or BOM, one build's traveler, a tabbed hub
 * for load, cost variance and serial genealogy, and a queue of open steps by station. Each state
 * copies ShopFloorScreenServices::current() in initState, starts its read there and stores the
 * answers with setState after the awaits; later reads and writes of shop data use the same bundle.
 * The coroutines check mounted() after waiting, because the screen may be gone by then. On three
 * screens a failed first read keeps loading_ true and fills loadError_, which shows a retry panel;
 * the queue uses a snack bar.
 */
#include "app/manufacturing/shop_floor_screens.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <set>

#include "app/clients/picker_load_error.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/shop_floor/shop_traveler_service.h"
#include "app/services/shop_floor/work_instructions.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/utils/real_text.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "engine/core/clipboard.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

// Holds the bundle given to setForTesting, and nothing until then. The local static is built at
// first use and shared by the whole process, and returning a reference lets setForTesting assign
// through it.
std::optional<ShopFloorScreenServices>& testServices() {
  static std::optional<ShopFloorScreenServices> services;
  return services;
}

// Shows a message without waiting for it: the result is dropped on purpose, so a coroutine goes on
// with its reload while the bar is still up. Callers that have awaited something must check
// mounted() first, as context() is taken from the state.
void snack(BuildContext& context, const std::string& text,
           base::Duration duration = std::chrono::seconds(4)) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text), .duration = duration})));
}

// Joins the parts with a middle dot and leaves out empty ones, so no separator is left hanging:
// "Weld", "" and "2h" give "Weld · 2h".
std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out;
}

// ---- work instructions

class WorkInstructionsState : public State<WorkInstructionsScreen> {
 public:
  // The bundle is copied before _load uses it. A bundle set for testing after this point does not
  // reach a screen that is already open.
  void initState() override {
    services_ = ShopFloorScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    // The build's number wins over the BOM's name, and the plain title stands until one of them is
    // loaded.
    std::string title = "Work instructions";
    if (order_)
      title = order_->orderNumber;
    else if (bom_)
      title = bom_->name;
    // The fallback path leads to the build when the packet belongs to one, and otherwise to the
    // BOM named by the route.
    const std::string fallback = live() ? "/build-orders/" + std::to_string(*widget().buildOrderId)
                                        : "/boms/" + std::to_string(widget().bomId);
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = title, .leading = baltruneAppBarBack(context, fallback)}),
                     .body = body(context)});
  }

 private:
  // Tells a packet tied to a build, whose checks are stored, from a bare BOM packet. An id of zero
  // or less counts as no build, so _load and _toggle then leave the build services alone.
  bool live() const { return widget().buildOrderId && *widget().buildOrderId > 0; }

  // Chooses between four views in this order: failed first read, spinner, no steps, steps.
  // loadError_ is looked at only while loading_ is true, which is why _load leaves loading_ set
  // when the first read fails.
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_)
        return PickerLoadError("work-instructions", "Could not load work instructions.",
                               *loadError_, [this] {
                                 // The error is cleared before the reload so that the spinner
                                 // shows meanwhile; _load itself does not clear it.
                                 setState([&] { loadError_.reset(); });
                                 _load();
                               });
      return Center(CircularProgressIndicator({.key = ValueKey("work-instructions-loading")}));
    }
    if (steps_.empty()) {
      std::vector<Widget> children = {
          Text("No steps yet.", {.style = theme.titleMedium()}),
          Text("Add operations on the BOM. They become the packet the cell runs.",
               {.style = theme.bodyMedium().merge({.color = theme.secondaryText()}),
                .textAlign = TextAlign::center})};
      // This tests the id from the route, not the BOM found through a build. A packet opened by
      // build id with no BOM id therefore has no button here.
      if (widget().bomId > 0) {
        BuildContext* ctx = &context;
        // The path is built now and captured by value, as the tap comes long after this function
        // has returned.
        const std::string path = "/boms/" + std::to_string(widget().bomId);
        children.push_back(
            FilledButton({.key = ValueKey("work-instructions-open-bom"),
                          .onPressed = [ctx, path] { (void)Router::of(*ctx).push(path); },
                          .child = Text("Open the BOM")}));
      }
      return Center(Padding({.padding = EdgeInsets::all(32),
                             .child = Column({.key = ValueKey("work-instructions-empty"),
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12,
                                              .children = std::move(children)})}));
    }
    std::vector<Widget> rows;
    rows.push_back(Text(live() ? "Run this build in this order. Checks stick."
                               : "This is the packet. Open a build to check steps off.",
                        {.style = theme.titleMedium()}));
    // bom_ stays empty when no listed BOM has the wanted id; the steps are still shown, without a
    // revision.
    rows.push_back(Text(bom_ ? "Rev " + bom_->revision + ". Check a step when it is done."
                             : "Check a step when it is done.",
                        {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    // A step is known by its sequence number throughout: in the widget key, in checked_ and when
    // _toggle looks for its phase.
    for (const auto& step : steps_) {
      const std::string subtitle = WorkInstructionEngine::stepSubtitle(step);
      // The tile is made three lines high only for a step with text in its body; a body that is
      // present but empty does not count.
      const bool hasBody = step.body && !step.body->empty();
      rows.push_back(Card(
          {.margin = EdgeInsets::fromLTRB(0, 8, 0, 0),
           .child = CheckboxListTile({
               .key = ValueKey("work-step-" + std::to_string(step.sequence)),
               .value = checked_.count(step.sequence) > 0,
               .onChanged =
                   busy_
                       ? std::function<void(std::optional<bool>)>()
                       : [this, step](std::optional<bool> v) { _toggle(step, v.value_or(false)); },
               .title = Text(WorkInstructionEngine::stepTitle(step)),
               .subtitle = subtitle.empty() ? Widget() : Text(subtitle),
               .controlAffinity = ListTileControlAffinity::leading,
               .isThreeLine = hasBody,
           })}));
    }
    return ListView({.key = ValueKey("work-instructions-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(rows)});
  }

  // Reads everything into locals first and moves it into the state in one setState, so a read that
  // fails halfway leaves the previous packet whole. It runs at the start, on retry and after each
  // stored check.
  Task<> _load() {
    try {
      std::int64_t bomId = widget().bomId;
      std::optional<BuildOrder> order;
      std::vector<BuildPhase> phases;
      if (live()) {
        order = co_await services_.getBuildOrder(*widget().buildOrderId);
        // The build says which BOM it was made from, and that id replaces the one in the route.
        // The order must therefore be read before the BOM is looked up and its operations are
        // read.
        bomId = order->bomId;
        phases = co_await services_.getPhases(*widget().buildOrderId);
      }
      std::optional<AssemblyBom> bom;
      // The BOM is picked out of the full list by id. Not finding it is no failure: bom stays
      // empty and the reads go on.
      for (auto& b : co_await services_.listAllBoms())
        if (b.id == bomId) {
          bom = std::move(b);
          break;
        }
      std::vector<BomOperation> operations;
      // Ids below 1 name no BOM, so no operations are asked for and the packet may come out empty.
      if (bomId >= 1) operations = co_await services_.getOperationsForBom(bomId);
      if (!mounted()) co_return;
      setState([&] {
        bom_ = std::move(bom);
        order_ = std::move(order);
        phases_ = std::move(phases);
        // A build's own phases take precedence, since they are what can be checked off. The BOM's
        // operations serve for a bare packet and also for a build that has no phases: with 4
        // phases and 5 operations, 4 steps are shown.
        if (!phases_.empty()) {
          steps_ = WorkInstructionEngine::fromPhases(phases_);
        } else {
          std::vector<WorkInstructionOperation> ops;
          for (const auto& op : operations) ops.push_back(WorkInstructionOperation::of(op));
          steps_ = WorkInstructionEngine::fromOperations(ops);
        }
        // The checks are rebuilt from the completed phases, so the boxes show what is stored, not
        // what was last tapped. For a bare BOM packet this leaves them all empty.
        checked_.clear();
        for (const auto& p : phases_)
          if (p.isComplete()) checked_.insert(p.sequence);
        loading_ = false;
      });
    } catch (...) {
      // The state may have been disposed during the await, and then neither setState nor context()
      // may be used.
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      // A failed reload keeps the packet shown.
      if (loading_)
        setState([&] { loadError_ = text; });
      else
        snack(context(), text);
    }
  }

  // Checks or unchecks one step. Without a build the change lives in checked_ alone; with one it
  // goes to the service and the packet is read again. The step is taken by value because the
  // coroutine runs on after the tile that started it may have been rebuilt.
  Task<> _toggle(WorkInstructionStep step, bool checked) {
    if (!live()) {
      setState([&] {
        if (checked)
          checked_.insert(step.sequence);
        else
          checked_.erase(step.sequence);
      });
      co_return;
    }
    const BuildPhase* phase = nullptr;
    // The pointer leads into phases_, which _load replaces. It is used for the service call below
    // and must not be used after the reload.
    for (const auto& p : phases_)
      if (p.sequence == step.sequence) {
        phase = &p;
        break;
      }
    // Steps made from BOM operations have no phase in the build, so tapping one changes nothing
    // and leaves busy_ alone.
    if (!phase || !order_) co_return;
    // Takes the handler away from every step until the reload is done, so a second check cannot
    // start from phases that are about to be replaced.
    setState([&] { busy_ = true; });
    try {
      // The service can answer with a text instead of throwing: a value is a refusal to show, and
      // an empty answer means the change went through.
      const auto refused = co_await services_.setStepDone(*order_, *phase, checked);
      if (!mounted()) co_return;
      if (refused) snack(context(), *refused);
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
    if (!mounted()) co_return;
    // Read again after success, refusal and failure alike, since the box must return to the stored
    // state when the change did not take. _load catches its own failures, so busy_ is cleared
    // afterwards as long as the screen is still there.
    co_await _load();
    if (mounted()) setState([&] { busy_ = false; });
  }

  ShopFloorScreenServices services_;
  std::optional<AssemblyBom> bom_;
  std::optional<BuildOrder> order_;
  std::vector<WorkInstructionStep> steps_;
  std::vector<BuildPhase> phases_;
  // Sequence numbers of the steps shown as done.
  std::set<int> checked_;
  std::optional<std::string> loadError_;
  // True until the first read succeeds, and so also while its failure is shown. Later reloads
  // leave it false and keep the packet on screen.
  bool loading_ = true;
  bool busy_ = false;
};

// ---- traveler view

class TravelerPrintState : public State<TravelerPrintScreen> {
 public:
  void initState() override {
    services_ = ShopFloorScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    // Until there is a document the title is generic and the copy button has an empty handler.
    const bool loaded = doc_.has_value();
    return Scaffold({.appBar = BaltruneAppBar({
                         .title = loaded ? doc_->order.orderNumber : "Traveler",
                         .actions = {IconButton(
                             {.key = ValueKey("traveler-copy"),
                              .onPressed = loaded ? std::function<void()>([this] { _copyText(); })
                                                  : std::function<void()>(),
                              .child = Icon(Icons::content_copy)})},
                         .leading = baltruneAppBarLeading(context),
                     }),
                     .body = body(context)});
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_)
        return PickerLoadError("traveler", "Could not load the traveler.", *loadError_, [this] {
          setState([&] { loadError_.reset(); });
          _load();
        });
      return Center(CircularProgressIndicator({.key = ValueKey("traveler-loading")}));
    }
    // A finished read with no document means that the build was not found, which is told apart
    // from a failed read and offers no retry.
    if (!doc_) return Center(Text("Not found", {.key = ValueKey("traveler-not-found")}));
    const BuildOrder& o = doc_->order;
    std::vector<Widget> rows;
    rows.push_back(Text(o.bomName.value_or("Assembly"), {.style = theme.headlineSmall()}));
    rows.push_back(Text("Qty " + realToText(o.quantity) + " \u00b7 status " + o.status));
    rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                            .child = Text("Operations", {.style = theme.titleMedium()})}));
    for (const auto& op : doc_->operations) {
      // The parts are added in a fixed order and missing ones skipped. The estimated hours are the
      // one part that is there for every operation, so the subtitle is never blank.
      std::vector<std::string> parts;
      if (op.workCenter) parts.push_back(*op.workCenter);
      parts.push_back(realToText(op.estimatedHours) + "h");
      if (op.setupMinutes) parts.push_back("setup " + realToText(*op.setupMinutes) + "m");
      if (op.runMinutesPerUnit) parts.push_back("run " + realToText(*op.runMinutesPerUnit) + "m/u");
      if (op.travelerNotes) parts.push_back(*op.travelerNotes);
      rows.push_back(ListTile({.key = ValueKey("traveler-op-" + std::to_string(op.id)),
                               .title = Text(std::to_string(op.sequence) + ". " + op.name),
                               .subtitle = Text(joinDots(parts))}));
    }
    rows.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                            .child = Text("Materials", {.style = theme.titleMedium()})}));
    for (const auto& m : doc_->materials) {
      // The part number is preferred, then the description, then a dash. Only presence is tested,
      // so a part number that is present but empty still wins.
      const std::string title =
          m.partNumber ? *m.partNumber : (m.description ? *m.description : "\u2014");
      rows.push_back(ListTile({.key = ValueKey("traveler-material-" + std::to_string(m.id)),
                               .title = Text(title),
                               .subtitle = Text("Req " + realToText(m.requiredQty) +
                                                " \u00b7 avail " + realToText(m.availableQty) +
                                                " \u00b7 picked " + realToText(m.pickedQty))}));
    }
    return ListView({.key = ValueKey("traveler-list"),
                     .padding = EdgeInsets::all(16),
                     .children = std::move(rows)});
  }

  // Reads the traveler and, where its order calls for it, stores the estimates too. Both steps
  // must succeed before anything is shown: a failed snapshot ends in the same retry panel as a
  // failed read, and a retry starts again from the read.
  Task<> _load() {
    try {
      const std::int64_t id = widget().id;
      // An empty answer is not a failure. It skips the snapshot and is stored as it is, which
      // body() shows as "Not found".
      auto doc = co_await services_.buildTraveler(id);
      // The plan taken at release stays; only a build without one is priced here.
      if (doc && ShopTravelerService::needsEstimateSnapshot(doc->order))
        co_await services_.snapshotEstimates(id);
      if (!mounted()) co_return;
      setState([&] {
        doc_ = std::move(doc);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
    }
  }

  Task<> _copyText() {
    if (!doc_) co_return;
    // The text is made from the loaded document, so what is copied matches the screen and nothing
    // is read again.
    co_await Clipboard::setText(ShopTravelerService::copyText(*doc_));
    // The copy is awaited first, so the message comes after the text has been handed to the
    // clipboard, and only if the screen is still open.
    if (mounted()) snack(context(), "Traveler copied \u2014 paste into print/PDF.");
  }

  ShopFloorScreenServices services_;
  std::optional<TravelerDocument> doc_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
};

// ---- shop-floor hub

std::string money(double amount) {
  return intl::formatCurrency(Money::fromDouble(amount).toString(), "USD");
}

// The text as a whole number, all of it; none otherwise.
std::optional<std::int64_t> parseWholeNumber(const std::string& text) {
  std::int64_t value = 0;
  // from_chars takes no leading spaces or plus sign, stops at the first character that does not
  // fit and reports overflow as an error. "12" gives 12, while "12a" stops at the a and gives
  // nothing, as does a number too large for 64 bits. A minus sign is accepted.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A link's quantity is stored as typed: never a stand-in for a blank or unreadable one.
const NumberRules kGenealogyQtyRules{.kind = NumberKind::quantity, .required = true};
// The form checks the typed id against these rules before the dialog may close; _openTraveler then
// reads the number itself with parseWholeNumber.
const NumberRules kBuildOrderIdRules{.kind = NumberKind::integer, .required = true};

// The empty default serves the traveler id field, where the dialog's title already says what to
// type.
InputDecoration outlined(std::string label = "") {
  return InputDecoration{.labelText = std::move(label), .borderRadius = BorderRadius::circular(4)};
}

// Keeps three tabs over two kinds of data: capacity and variance are read together by _refresh,
// while the genealogy rows come from a lookup by serial and are left as they are by a refresh.
class ShopFloorHubState : public State<ShopFloorHubScreen> {
 public:
  void initState() override {
    services_ = ShopFloorScreenServices::current();
    // The length must match both the tab labels and the views in build(), which list capacity,
    // variance and genealogy in that order.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    // Rebuilds the hub when the controller reports a change. The id is kept so that dispose() can
    // take the listener off again.
    listener_ = tabs_->addListener([this] {
      if (mounted()) setState([] {});
    });
    serial_ = TextEditingController::create();
    _refresh();
  }
  void dispose() override {
    // The listener captures this, so it must come off before the state goes away; resetting tabs_
    // first would leave nothing to remove it from.
    if (listener_) tabs_->removeListener(*listener_);
    tabs_.reset();
    serial_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    if (loading_) {
      body = loadError_
                 ? PickerLoadError("shop-floor", "Could not load the shop floor.", *loadError_,
                                   [this] { _refresh(); })
                 : Center(CircularProgressIndicator({.key = ValueKey("shop-floor-loading")}));
    } else {
      body = TabBarView({.controller = tabs_,
                         .children = {capacity(context), variance(context), genealogy(context)}});
    }
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Shop floor",
            .actions = {IconButton({.key = ValueKey("shop-floor-traveler"),
                                    .onPressed = [this] { _openTraveler(); },
                                    .tooltip = "Traveler",
                                    .child = Icon(Icons::print)}),
                        IconButton({.key = ValueKey("shop-floor-refresh"),
                                    .onPressed = [this] { _refresh(); },
                                    .child = Icon(Icons::refresh)})},
            .leading = baltruneAppBarLeading(context),
        }),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {TabBar({.key = ValueKey("shop-floor-tabs"),
                                             .controller = tabs_,
                                             .tabs = {{.text = "Capacity"},
                                                      {.text = "WO variance"},
                                                      {.text = "Genealogy"}},
                                             .labelColor = theme.primaryText()}),
                                     Expanded({.child = std::move(body)})}}),
    });
  }

 private:
  // Puts a divider between neighbouring rows and none at either end: 3 rows become 5 children. The
  // rows are taken by value and moved out one by one.
  static Widget divided(std::vector<Widget> rows, const char* key) {
    std::vector<Widget> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) out.push_back(Divider({.height = 1}));
      out.push_back(std::move(rows[i]));
    }
    return ListView({.key = ValueKey(key), .children = std::move(out)});
  }

  Widget capacity(BuildContext&) {
    // The empty text stands in for the list, so a lookup by "shop-load-list" finds nothing when
    // there is no load.
    if (load_.empty())
      return Center(Text("No open shop load.", {.key = ValueKey("shop-load-empty")}));
    std::vector<Widget> rows;
    // Hours are shown with one decimal, so 7.5 hours over 3 operations reads "7.5 hrs · 3 ops".
    for (const auto& line : load_)
      rows.push_back(
          ListTile({.title = Text(line.workCenter),
                    .subtitle = Text(intl::formatDecimal(line.hours, 1, 1, "en") + " hrs \u00b7 " +
                                     std::to_string(line.count) + " ops")}));
    return divided(std::move(rows), "shop-load-list");
  }

  Widget variance(BuildContext& context) {
    if (variance_.empty())
      return Center(Text("No WO variance data yet.", {.key = ValueKey("wo-variance-empty")}));
    BuildContext* ctx = &context;
    std::vector<Widget> rows;
    for (const auto& line : variance_) {
      // Actual minus estimate, so a positive variance means more was spent than planned: 120
      // against 100 gives 20. Both sides are turned into Money before the subtraction, as money()
      // does for the two amounts beside it.
      const Money materialVariance = Money::fromDouble(line.actualMaterialCost) -
                                     Money::fromDouble(line.estimatedMaterialCost);
      const std::string subtitle =
          "Mat " + money(line.actualMaterialCost) + " (est " + money(line.estimatedMaterialCost) +
          ", var " + intl::formatCurrency(materialVariance.toString(), "USD") + ") \u00b7 Labor " +
          money(line.actualLaborCost) + " (est " + money(line.estimatedLaborCost) + ")";
      // A row opens the traveler of its own build, so line.id has to be the build order's id.
      const std::string path = "/traveler/" + std::to_string(line.id);
      rows.push_back(ListTile({.key = ValueKey("wo-variance-" + std::to_string(line.id)),
                               .title = Text(line.orderNumber),
                               .subtitle = Text(subtitle),
                               .onTap = [ctx, path] { (void)Router::of(*ctx).push(path); }}));
    }
    return divided(std::move(rows), "wo-variance-list");
  }

  Widget genealogy(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    // The search icon and submitting the field run the same lookup, both reading the serial from
    // serial_.
    InputDecoration serial = outlined("Parent serial");
    serial.suffixIcon = IconButton({.key = ValueKey("genealogy-lookup"),
                                    .onPressed = [this] { _lookupGenealogy(); },
                                    .child = Icon(Icons::search)});
    children.push_back(
        TextField({.key = ValueKey("genealogy-serial"),
                   .controller = serial_,
                   .decoration = std::move(serial),
                   .onSubmitted = [this](const std::string&) { _lookupGenealogy(); }}));
    children.push_back(
        OutlinedButton({.key = ValueKey("genealogy-record"),
                        .onPressed = [this] { _recordGenealogy(); },
                        .child = Row({.mainAxisSize = MainAxisSize::min,
                                      .spacing = 8,
                                      .children = {Icon(Icons::swap_horiz, {.size = 18}),
                                                   Text("Record parent \u2192 child link")}})}));
    // nodes_ is empty before the first lookup as well as after one that found nothing, and both
    // show this text.
    if (nodes_.empty()) {
      children.push_back(Text("No genealogy rows for this serial.",
                              {.key = ValueKey("genealogy-empty"), .style = theme.bodyMedium()}));
    } else {
      for (const auto& n : nodes_) {
        std::string sub = "Qty " + realToText(n.quantity);
        if (n.buildOrderId) sub += " \u00b7 BO #" + std::to_string(*n.buildOrderId);
        // A child is named by its serial, then by its lot, and by "Component" when it has neither.
        children.push_back(ListTile({.title = Text(n.childSerial ? *n.childSerial
                                                   : n.childLot  ? *n.childLot
                                                                 : std::string("Component")),
                                     .subtitle = Text(sub)}));
      }
    }
    return ListView({.key = ValueKey("genealogy-list"),
                     .padding = EdgeInsets::all(16),
                     .children = {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .spacing = 12,
                                          .children = std::move(children)})}});
  }

  // Reads load and variance anew, with the spinner in place of the tabs meanwhile. The old lists
  // stay in the state but are not shown until a read succeeds.
  Task<> _refresh() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      // Both answers are held in locals until the second has arrived, so the two tabs come from
      // the same pass. If either read fails, neither list is replaced.
      auto load = co_await services_.shopLoad();
      auto variance = co_await services_.woVariance();
      if (!mounted()) co_return;
      setState([&] {
        load_ = std::move(load);
        variance_ = std::move(variance);
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      // loading_ stays true here on purpose: build() shows the retry panel only in that branch.
      setState([&] { loadError_ = text; });
    }
  }

  // Reads the rows of the serial in the field. A blank serial does nothing and a failure shows a
  // message; in both cases the rows of the last successful lookup stay on screen.
  Task<> _lookupGenealogy() {
    const std::string serial = trimmedText(serial_->text());
    if (serial.empty()) co_return;
    try {
      auto nodes = co_await services_.genealogyFor(serial);
      if (!mounted()) co_return;
      setState([&] { nodes_ = std::move(nodes); });
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
  }

  // Asks for a parent and child link in a dialog, stores it, then looks the parent up so that the
  // tab shows its rows. Cancelling leaves both the field and the rows untouched.
  Task<> _recordGenealogy() {
    // Starts from the serial already typed on the tab, so the link can be added to the parent just
    // looked up. The dialog edits its own copy, and the tab's field changes only after a
    // successful save.
    auto parent = TextEditingController::create(trimmedText(serial_->text()));
    auto childSerial = TextEditingController::create();
    auto childLot = TextEditingController::create();
    auto qty = TextEditingController::create("1");
    GlobalKey<FormState> form;
    // The builder copies the shared controllers and the form key, so they are valid for as long as
    // the dialog can rebuild, and their texts can still be read here once it has closed.
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [=](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Record serial genealogy"),
              .content = Form(
                  {.key = form,
                   .child = Column(
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {TextFormField({.key = ValueKey("genealogy-parent"),
                                                    .controller = parent,
                                                    .decoration = outlined("Parent serial"),
                                                    .required = true}),
                                     TextField({.key = ValueKey("genealogy-child-serial"),
                                                .controller = childSerial,
                                                .decoration = outlined("Child serial (optional)")}),
                                     TextField({.key = ValueKey("genealogy-child-lot"),
                                                .controller = childLot,
                                                .decoration = outlined("Child lot (optional)")}),
                                     NumberFormField({.key = ValueKey("genealogy-qty"),
                                                      .controller = qty,
                                                      .decoration = outlined("Qty"),
                                                      .rules = kGenealogyQtyRules})}})}),
              .actions = {TextButton({.key = ValueKey("genealogy-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("genealogy-save"),
                                        .onPressed =
                                            [ctx, form] {
                                              auto* state = form.currentState();
                                              // A field that breaks its rules keeps the dialog
                                              // open with everything typed still in it; the dialog
                                              // returns true only past this point.
                                              if (!state || !state->validateAndSave()) return;
                                              Navigator::pop(*ctx, true);
                                            },
                                        .child = Text("Save")})},
          });
        }});
    const std::string parentSerial = trimmedText(parent->text());
    // Cancel answers false and a dialog closed without an answer gives none, which counts as false
    // too. The parent is tested again after trimming, since a serial made of spaces would
    // otherwise be stored as an empty one.
    if (!answer.value_or(false) || parentSerial.empty() || !mounted()) co_return;
    // Read with the same kind that the form checked, so both agree on what counts as a quantity.
    // If it cannot be read, nothing is stored and no default takes its place.
    const auto typedQuantity = readNumber(qty->text(), kGenealogyQtyRules.kind);
    if (!typedQuantity) co_return;
    const double quantity = *typedQuantity;
    // Turns a blank field into no value, so a child without a serial or lot is stored as having
    // none and not as having an empty one.
    auto optionalText = [](const std::string& text) -> std::optional<std::string> {
      std::string t = trimmedText(text);
      if (t.empty()) return std::nullopt;
      return t;
    };
    try {
      // Lot comes before serial here. Both are optional strings, so swapping them would compile
      // and store each under the wrong name.
      co_await services_.recordGenealogy(optionalText(childLot->text()),
                                         optionalText(childSerial->text()), parentSerial, quantity);
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
      // Leaves before the lookup, so after a failed save the tab still shows the serial and rows
      // it had.
      co_return;
    }
    if (!mounted()) co_return;
    // The parent may have been changed in the dialog, so the field is set to what was stored
    // before the lookup reads it.
    serial_->setText(parentSerial);
    co_await _lookupGenealogy();
  }

  // Asks for a build order id and opens that traveler. Whether such a build exists is not checked
  // here; the traveler screen tells that itself.
  Task<> _openTraveler() {
    auto id = TextEditingController::create();
    GlobalKey<FormState> form;
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [=](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Traveler \u2014 build order id"),
              .content = Form({.key = form,
                               .child = NumberFormField({.key = ValueKey("traveler-id"),
                                                         .controller = id,
                                                         .decoration = outlined(),
                                                         .rules = kBuildOrderIdRules,
                                                         .autofocus = true})}),
              .actions = {TextButton({.key = ValueKey("traveler-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("traveler-open"),
                                        .onPressed =
                                            [ctx, form] {
                                              auto* state = form.currentState();
                                              if (!state || !state->validateAndSave()) return;
                                              Navigator::pop(*ctx, true);
                                            },
                                        .child = Text("Open")})},
          });
        }});
    if (!answer.value_or(false) || !mounted()) co_return;
    // The form has passed by now, but the route needs an integer rather than text, so the whole
    // trimmed text must convert or nothing is opened.
    const auto number = parseWholeNumber(trimmedText(id->text()));
    if (!number) co_return;
    (void)Router::of(context()).push("/traveler/" + std::to_string(*number));
  }

  ShopFloorScreenServices services_;
  std::shared_ptr<TabController> tabs_;
  // Set in initState once the controller exists; dispose() needs it to take the listener off.
  std::optional<base::Listenable::ListenerId> listener_;
  std::shared_ptr<TextEditingController> serial_;
  std::vector<ShopLoadLine> load_;
  std::vector<WoVarianceLine> variance_;
  // Rows of the last successful lookup, which need not match the text now in the serial field.
  std::vector<SerialGenealogyNode> nodes_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
};

// ---- workstation queue

class WorkstationQueueState : public State<WorkstationQueueScreen> {
 public:
  void initState() override {
    services_ = ShopFloorScreenServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Work stations",
            .actions = {IconButton({.key = ValueKey("workstations-refresh"),
                                    .onPressed = [this] { _load(); },
                                    .tooltip = "Refresh",
                                    .child = Icon(Icons::refresh)})},
            .leading = baltruneAppBarBack(context, "/make"),
        }),
        .body = NetworkAccessGate({.child = body(context)}),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Each reload passes through this spinner, as _load sets loading_ again, so the dropdown and
    // the list are away while the queue is read.
    if (loading_)
      return Center(CircularProgressIndicator({.key = ValueKey("workstations-loading")}));
    // The dropdown's values are plain strings, so an empty one stands for all stations. No station
    // can clash with it because queueStations leaves blank names out.
    std::vector<DropdownMenuItem<std::string>> entries = {{"", Text("All stations")}};
    for (const auto& s : stations_) entries.push_back({s, Text(s)});
    // The filter runs at each build over the full queue, so changing the station needs no new
    // read.
    const std::vector<WorkstationQueueItem> shown = queueAtStation(items_, selected_);
    Widget list;
    if (shown.empty()) {
      // The empty text is put in a ListView so that there is still something to scroll, which
      // pulling down to refresh relies on.
      list = ListView({.children = {Padding(
                           {.padding = EdgeInsets::all(32),
                            .child = Center(Text("No open routing steps.",
                                                 {.key = ValueKey("workstations-empty")}))})}});
    } else {
      std::vector<Widget> cards;
      for (const auto& item : shown) cards.push_back(card(context, item));
      list = ListView({.key = ValueKey("workstations-list"),
                       .padding = EdgeInsets::fromLTRB(12, 0, 12, 24),
                       .children = std::move(cards)});
    }
    return Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children =
            {
                Padding(
                    {.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
                     .child = Text(
                         "BOM routing drives what each station works next. Filter by work "
                         "center, open the build, or print a traveler.",
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}),
                Padding({.padding = EdgeInsets::fromLTRB(16, 4, 16, 8),
                         .child = DropdownButton<std::string>({
                             .key = ValueKey("workstations-station"),
                             .value = selected_.value_or(""),
                             .items = std::move(entries),
                             .onChanged =
                                 [this](std::optional<std::string> v) {
                                   setState([&] {
                                     // Turns the empty "All stations" value back into no
                                     // selection, the form in which _load and queueAtStation
                                     // expect it.
                                     if (v && !v->empty())
                                       selected_ = *v;
                                     else
                                       selected_.reset();
                                   });
                                 },
                             .decoration = outlined("Work center / station"),
                             .isExpanded = true,
                         })}),
                Expanded({.child = RefreshIndicator({.key = ValueKey("workstations-pull"),
                                                     .onRefresh = [this]() -> base::Future<void> {
                                                       // Hands over the future of the load, so the
                                                       // indicator can tell when the reload has ended.
                                                       return _load().future();
                                                     },
                                                     .child = std::move(list)})}),
            },
    });
  }

  // Builds one step's card: tapping it opens the build, and the trailing button prints that
  // build's traveler for the step's station.
  Widget card(BuildContext& context, const WorkstationQueueItem& item) {
    BuildContext* ctx = &context;
    const BuildPhase& p = item.phase;
    std::vector<std::string> parts = {item.order.orderNumber};
    if (item.order.bomName && !item.order.bomName->empty()) parts.push_back(*item.order.bomName);
    // Trimmed here as in queueStations, so the card names the station just as the dropdown does,
    // and a step with a blank one shows no "Station:" part.
    const std::string center = trimmedText(p.workCenter);
    if (!center.empty()) parts.push_back("Station: " + center);
    // Two statuses get a readable label and any other is shown as stored, so a new status still
    // appears on the card.
    parts.push_back(p.status == "pending"       ? "Pending"
                    : p.status == "in_progress" ? "In Progress"
                                                : p.status);
    const std::string path = "/build-orders/" + std::to_string(item.order.id);
    return Card(
        {.margin = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child = ListTile(
             {.key = ValueKey("workstation-item-" + std::to_string(p.id)),
              .title = Text(p.name),
              .subtitle = Text(joinDots(parts)),
              .trailing = IconButton({.key = ValueKey("workstation-print-" + std::to_string(p.id)),
                                      .onPressed = [this, item] { _printForItem(item); },
                                      .tooltip = "Print traveler",
                                      .child = Icon(Icons::print)}),
              .onTap = [ctx, path] { (void)Router::of(*ctx).push(path); }})});
  }

  // Reads the whole queue and derives the station list from it. It serves the first read, the
  // refresh button and pulling down.
  Task<> _load() {
    setState([&] { loading_ = true; });
    try {
      auto items = co_await services_.listOpenWorkstationQueue();
      if (!mounted()) co_return;
      setState([&] {
        // The stations are taken from items before items is moved into the state; the other way
        // round the list would be read after the move.
        stations_ = queueStations(items);
        items_ = std::move(items);
        // A chosen station whose last open step is gone is dropped, so the dropdown's value
        // remains one of its entries and the list does not stay filtered by a name that can no
        // longer be picked.
        if (selected_ &&
            std::find(stations_.begin(), stations_.end(), *selected_) == stations_.end())
          selected_.reset();
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      // Unlike the other screens, loading ends on failure too: the items of the last good read
      // come back with the message, or the empty text if there were none.
      setState([&] { loading_ = false; });
      snack(context(), "Failed to load station queue: " + text);
    }
  }

  // Gathers the build's materials and phases and hands them to the printer service. The item is
  // taken by value because the coroutine must keep it across three awaits. A failure in any of
  // them ends in the same message, and success shows none.
  Task<> _printForItem(WorkstationQueueItem item) {
    try {
      auto materials = co_await services_.getMaterials(item.order.id);
      auto phases = co_await services_.getPhases(item.order.id);
      // The order is copied because item is still needed for the next argument, while both lists
      // are moved. The step's work center goes along as the filter.
      co_await services_.printTraveler(std::move(materials), item.order, std::move(phases),
                                       item.phase.workCenter);
    } catch (...) {
      if (mounted()) snack(context(), "Print failed: " + failureText(std::current_exception()));
    }
  }

  ShopFloorScreenServices services_;
  // The full queue as read, whatever station is chosen; body() narrows it.
  std::vector<WorkstationQueueItem> items_;
  std::vector<std::string> stations_;
  // No value means all stations. _load keeps any value it finds to one that is in stations_.
  std::optional<std::string> selected_;
  bool loading_ = true;
};

}  // namespace

// Collects the distinct stations of the queue for the dropdown. The set sorts them and drops
// repeats: "Weld", " Weld " and "Cut" give "Cut" and "Weld". Steps with a blank work center add
// nothing.
std::vector<std::string> queueStations(const std::vector<WorkstationQueueItem>& items) {
  std::set<std::string> stations;
  for (const auto& item : items) {
    std::string center = trimmedText(item.phase.workCenter);
    if (!center.empty()) stations.insert(std::move(center));
  }
  return {stations.begin(), stations.end()};
}

// Narrows the queue to one station, keeping its order. With no station, or an empty one,
// everything is returned, including steps that have no work center.
std::vector<WorkstationQueueItem> queueAtStation(const std::vector<WorkstationQueueItem>& items,
                                                 const std::optional<std::string>& station) {
  if (!station || station->empty()) return items;
  const std::string wanted = toLowerText(*station);
  std::vector<WorkstationQueueItem> out;
  // Compared without outer spaces and without regard to case, so a step stored as " weld " is
  // found under "Weld". The wanted name is put in lower case once, ahead of the loop.
  for (const auto& item : items)
    if (toLowerText(trimmedText(item.phase.workCenter)) == wanted) out.push_back(item);
  return out;
}

// Builds the bundle the running app uses. Each function asks for its service instance when it is
// called and not here, so making a bundle starts no service and no request.
ShopFloorScreenServices ShopFloorScreenServices::app() {
  ShopFloorScreenServices s;
  s.getBuildOrder = [](std::int64_t id) { return BuildOrderService::instance().getBuildOrder(id); };
  s.getPhases = [](std::int64_t id) { return BuildOrderService::instance().getPhases(id); };
  // Inactive BOMs are included, so a build or link that refers to one still gets its name and
  // revision in the packet.
  s.listAllBoms = [] { return BuildOrderService::instance().listBoms(/*activeOnly=*/false); };
  s.getOperationsForBom = [](std::int64_t id) {
    return BuildOrderService::instance().getOperationsForBom(id);
  };
  s.setStepDone = [](BuildOrder order, BuildPhase phase, bool done) {
    return WorkInstructionEngine::setStepDone(std::move(order), std::move(phase), done);
  };
  s.buildTraveler = [](std::int64_t id) { return ShopFloorService::instance().buildTraveler(id); };
  s.snapshotEstimates = [](std::int64_t id) {
    return ShopFloorService::instance().snapshotEstimates(id);
  };
  s.shopLoad = [] { return ShopFloorService::instance().shopLoad(); };
  s.woVariance = [] { return ShopFloorService::instance().woVariance(); };
  s.genealogyFor = [](std::string serial) {
    return ShopFloorService::instance().genealogyFor(std::move(serial));
  };
  // The order is lot, serial, parent, quantity, and the caller in _recordGenealogy must keep to
  // it.
  s.recordGenealogy = [](std::optional<std::string> lot, std::optional<std::string> serial,
                         std::string parent, double quantity) {
    return ShopFloorService::instance().recordGenealogy(std::move(lot), std::move(serial),
                                                        std::move(parent), quantity);
  };
  s.listOpenWorkstationQueue = [] {
    return BuildOrderService::instance().listOpenWorkstationQueue();
  };
  s.getMaterials = [](std::int64_t id) { return BuildOrderService::instance().getMaterials(id); };
  // Takes its arguments by value and moves them on, so the caller's lists are not needed once the
  // call has been made.
  s.printTraveler = [](std::vector<BuildMaterial> materials, BuildOrder order,
                       std::vector<BuildPhase> phases, std::optional<std::string> filter) {
    return ShopTravelerService::instance().printTraveler(std::move(materials), std::move(order),
                                                         std::move(phases), std::move(filter));
  };
  return s;
}

ShopFloorScreenServices ShopFloorScreenServices::current() {
  // A bundle set for testing replaces the app's as a whole, so a function left unset in it is not
  // filled in from app(). The caller gets its own copy.
  return testServices() ? *testServices() : app();
}

void ShopFloorScreenServices::setForTesting(std::optional<ShopFloorScreenServices> services) {
  // Passing no value brings the app's services back. Since the setting holds for the whole
  // process, a test that sets it should clear it again, and it must be set before the screen under
  // test is opened.
  testServices() = std::move(services);
}

std::shared_ptr<StateBase> WorkInstructionsScreen::createState() const {
  return std::make_shared<WorkInstructionsState>();
}
std::shared_ptr<StateBase> TravelerPrintScreen::createState() const {
  return std::make_shared<TravelerPrintState>();
}
std::shared_ptr<StateBase> ShopFloorHubScreen::createState() const {
  return std::make_shared<ShopFloorHubState>();
}
std::shared_ptr<StateBase> WorkstationQueueScreen::createState() const {
  return std::make_shared<WorkstationQueueState>();
}

}  // namespace app
