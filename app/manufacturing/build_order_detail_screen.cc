/*
 * Shows one build order with its costs, chassis, materials and routing phases, and runs the
 * actions on it. Opening the page copies a set of service functions and loads order, materials and
 * phases together; the widgets are drawn from those stored results, and the costed sentence
 * follows in a read of its own. Actions that take the shared busy flag may ask for input, call a
 * service, and then reload, leave the page, or clear the flag themselves when cancelled or
 * refused. Tests can swap the service set before a page opens.
 */
#include "app/manufacturing/build_order_detail_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <set>

#include "app/inventory/material_pick_run_screen.h"
#include "app/manufacturing/rma_screens.h"
#include "app/manufacturing/shop_floor_screens.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/assembly_boms/costed_bom_service.h"
#include "app/services/chassis/chassis_intake_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/inventory/inventory_service.h"
#include "app/services/machines/machine_service.h"
#include "app/services/material_handler/material_handler_service.h"
#include "app/services/shop_floor/shop_traveler_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "base/async.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/animated.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {
namespace build_detail {

using namespace ui;

// One slot for the whole process, kept in a function-local static and created on the first call.
// While it is empty, current() builds the real services; setForTesting() fills or clears it
// through the returned reference.
std::optional<BuildOrderDetailServices>& detailTestServices() {
  static std::optional<BuildOrderDetailServices> services;
  return services;
}

void snack(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// Exactly one decimal with fixed English formatting, so 2 reads 2.0 whatever the locale. The same
// text also prefills the hours field when a phase is completed.
std::string oneDecimal(double value) {
  return intl::formatDecimal(value, 1, 1, "en");
}

// The amount becomes two-decimal text through Money before the currency format is applied, so an
// amount of 12.5 is passed on as 12.50.
std::string money(double amount) {
  return intl::formatCurrency(Money::fromDouble(amount).toString(2), "USD");
}

// Skips empty parts, so callers can add optional pieces without checking them and no stray dot
// appears: A, an empty string and B give A · B, and no parts at all give an empty string.
std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " \u00b7 ") + p;
  return out;
}

// An optional that holds an empty string counts as absent, so a blank stored name leads to the
// fallback text instead of an empty label.
bool present(const std::optional<std::string>& text) {
  return text && !text->empty();
}

// Turns input that is empty or just spaces into no value, so the services can tell not given from
// given without testing for blanks themselves.
std::optional<std::string> trimmedOrNone(const std::string& text) {
  std::string t = trimmedText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

InputDecoration bordered(std::string label, std::string hint = "") {
  return InputDecoration{.labelText = std::move(label),
                         .hintText = std::move(hint),
                         .borderRadius = BorderRadius::circular(4)};
}

// The actions are coroutines on this state object. After any co_await the page may have been
// closed or reloaded, so mounted() has to be checked before context() or setState() is used again,
// and materials, phases and other values needed later are taken as copies rather than as
// references into the lists below, which a reload replaces.
class DetailState : public State<BuildOrderDetailScreen> {
 public:
  void initState() override {
    // The service set is copied once, when the page opens. A set installed by a test later on
    // reaches pages opened after that and not this one.
    services_ = BuildOrderDetailServices::current();
    // The length must match the two tabs listed in build(), which also picks the visible content
    // by testing for index 0.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 2, .vsync = this});
    // The tab content is chosen in build() from the controller's index, so without this rebuild a
    // tap would move the controller but leave the old content below the tabs.
    listener_ = tabs_->addListener([this] {
      if (mounted()) setState([] {});
    });
    // Stock received and inspections signed elsewhere change what this page shows.
    for (const char* table : {"parts", "quality_inspections"})
      listenTo(TableChanges::of(table), [this] { _load(); });
    _load();
  }
  // The listener captures this object, so it is taken off the controller before the controller is
  // let go. The base class's dispose runs last.
  void dispose() override {
    if (listener_) tabs_->removeListener(*listener_);
    tabs_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    // The spinner belongs to the first load alone. Later reloads leave loading_ false, so the page
    // stays visible with its old values until the new ones arrive.
    if (loading_)
      return Scaffold(
          {.body = Center(CircularProgressIndicator({.key = ValueKey("build-detail-loading")}))});
    if (!order_)
      return Scaffold({.body = Center(Text("Build order not found",
                                           {.key = ValueKey("build-detail-not-found")}))});
    const auto& theme = WexloomTheme::of(context);
    const BuildOrder& o = *order_;
    // Both counts come from the loaded lists at each build, so the tab labels cannot drift from
    // the rows under them. With 2 of 5 phases complete and 3 lines to buy, the tabs read Routing
    // (2/5) and Materials (3 short).
    int complete = 0, shortages = 0;
    for (const auto& p : phases_) complete += p.isComplete() ? 1 : 0;
    for (const auto& m : materials_) shortages += m.toPurchaseQty > 0 ? 1 : 0;
    const std::string materialsTab =
        shortages > 0 ? "Materials (" + std::to_string(shortages) + " short)" : "Materials";
    const std::string routingTab =
        "Routing (" + std::to_string(complete) + "/" + std::to_string(phases_.size()) + ")";
    return NetworkAccessGate(
        {.child = Scaffold({
             .appBar = BaltruneAppBar({.title = o.orderNumber,
                                       .actions = actions(context),
                                       .leading = baltruneAppBarBack(context, "/build-orders")}),
             // One scroll for the header and the chosen tab, so that none of the header is cut off.
             .body = ListView(
                 {.key = ValueKey("build-detail-page"),
                  .children = {header(context, complete),
                               TabBar({.key = ValueKey("build-detail-tabs"),
                                       .controller = tabs_,
                                       .tabs = {{.text = materialsTab}, {.text = routingTab}},
                                       .labelColor = theme.primaryText()}),
                               tabs_->index() == 0 ? materialsTabView(context)
                                                   : phasesTabView(context)}}),
         })});
  }

 private:
  // ---- app bar

  std::vector<Widget> actions(BuildContext&) {
    // Icons, Start button and menu entries share one busy flag read at build time: an empty
    // callback stands for disabled, and the menu entries carry the flag themselves. The four icons
    // are offered for every status, while Start appears for planned orders.
    const std::string& status = order_->status;
    const bool idle = !acting_;
    auto icon = [idle](const char* key, IconData glyph, const char* tip, std::function<void()> f) {
      return IconButton({.key = ValueKey(key),
                         .onPressed = idle ? std::move(f) : std::function<void()>(),
                         .tooltip = tip,
                         .child = Icon(glyph)});
    };
    std::vector<Widget> out = {
        icon("build-detail-print", Icons::print, "Print / share traveler",
             [this] { _printStationSheet(); }),
        icon("build-detail-inspections", Icons::list, "qBOM quality inspections",
             [this] {
               (void)Router::of(context()).push("/quality-inspection?bo=" +
                                                std::to_string(widget().id));
             }),
        icon("build-detail-photos", Icons::image, "Process photos",
             [this] { _openProcessUpdates(); }),
        icon("build-detail-history", Icons::schedule, "Machine life history",
             [this] { _openMachineHistory(); }),
    };
    if (status == "planned")
      out.push_back(TextButton({.key = ValueKey("build-detail-start"),
                                .onPressed = idle ? std::function<void()>([this] { _start(); })
                                                  : std::function<void()>(),
                                .child = Text("Start")}));
    // The status decides the entries. Open orders, planned or in progress, can be cancelled;
    // closed ones, complete or cancelled, can be reopened or have a part returned. With any other
    // status the list stays empty and no menu button is added.
    std::vector<std::pair<std::string, std::string>> menu;
    if (status == "planned" || status == "in_progress")
      menu = {{"traveler", "Print traveler"},
              {"updates", "Process photos"},
              {"history", "Machine life history"},
              {"cancel", "Cancel build"}};
    else if (status == "complete" || status == "cancelled")
      menu = {{"reopen", "Reopen work order"},
              {"rma", "Return a part (RMA)"},
              {"history", "Machine life history"}};
    if (!menu.empty())
      out.push_back(PopupMenuButton({.key = ValueKey("build-detail-menu"),
                                     .itemBuilder =
                                         [menu, idle](BuildContext&) {
                                           std::vector<PopupMenuItem> items;
                                           for (const auto& [value, label] : menu)
                                             items.push_back({value, Text(label), idle});
                                           return items;
                                         },
                                     .onSelected = [this](const std::string& v) { _menu(v); },
                                     .icon = Icon(Icons::more_vert)}));
    return out;
  }

  // The busy flag is tested again because the entries were built with its value at that moment,
  // and an action may have begun since. The values must match the ones listed in actions(); an
  // unknown value does nothing.
  void _menu(const std::string& value) {
    if (acting_) return;
    if (value == "traveler") _printStationSheet();
    if (value == "updates") _openProcessUpdates();
    if (value == "history") _openMachineHistory();
    if (value == "cancel") _cancel();
    if (value == "reopen") _reopen();
    if (value == "rma") _raiseRma();
  }

  // ---- header and strips

  Widget titleRow(BuildContext& context, double progress) {
    // Progress is a fraction from 0 to 1 that drives both the bar and the percent text, so 0.25
    // shows as 25%. The bar animates to its value over 400 ms while the text changes at once. An
    // order whose BOM has no name, or a blank one, is titled by the BOM id.
    const auto& theme = WexloomTheme::of(context);
    const BuildOrder& o = *order_;
    std::string line = "Qty: " + intl::formatDecimal(o.quantity, 0, 0);
    if (o.requiredDate) line += " \u00b7 Due " + intl::formatDate("yMMMd", *o.requiredDate);
    const std::string bom = present(o.bomName) ? *o.bomName : "BOM #" + std::to_string(o.bomId);
    Widget bar = TweenAnimationBuilder<double>(
        {.key = ValueKey("build-detail-progress"),
         .tween = {0, progress},
         .duration = std::chrono::milliseconds(400),
         .curve = Curves::easeInOut,
         .builder = [](BuildContext&, const double& v, const Widget&) {
           return SizedBox({.width = 120, .child = LinearProgressIndicator({.value = v})});
         }});
    const std::string percent = intl::formatDecimal(progress * 100, 0, 0) + "%";
    return Row(
        {.children = {
             Expanded({.child = Column(
                           {.crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Text(bom, {.style = theme.titleMedium()}), Text(line)}})}),
             std::move(bar),
             Padding({.padding = EdgeInsets::fromLTRB(8, 0, 0, 0),
                      .child = Text(percent, {.key = ValueKey("build-detail-percent")})})}});
  }

  Widget header(BuildContext& context, int complete) {
    const auto& theme = WexloomTheme::of(context);
    // An order without phases counts as 0, since dividing zero by zero would give NaN and reach
    // the bar and the percent text. The casts keep the division from being done in integers: 1 of
    // 4 phases is 0.25, where integer division would give 0.
    const double progress = phases_.empty() ? 0 : double(complete) / double(phases_.size());
    BuildContext* ctx = &context;
    const std::int64_t id = widget().id;
    Widget instructions = TextButton(
        {.key = ValueKey("build-detail-instructions"),
         .onPressed =
             [ctx, id] { (void)Router::of(*ctx).push(WorkInstructionsScreen::pathForBuild(id)); },
         .child =
             Row({.mainAxisSize = MainAxisSize::min,
                  .spacing = 6,
                  .children = {Icon(Icons::menu_book, {.size = 18}), Text("Work instructions")}})});
    return Container({
        .padding = EdgeInsets::all(12),
        .color = theme.secondaryBackground(),
        .child = Column(
            {.crossAxisAlignment = CrossAxisAlignment::stretch,
             .spacing = 8,
             .children = {titleRow(context, progress), wipStrip(context), costedStrip(context),
                          Align({.alignment = Alignments::centerLeft,
                                 .child = std::move(instructions)}),
                          chassisStrip(context)}}),
    });
  }

  // Shared frame for the cost and chassis strips. The key goes on the outer container, so it
  // identifies the whole strip and not one of its rows.
  Widget box(const WexloomTheme& theme, std::vector<Widget> children, const char* key) {
    return Container(
        {.key = ValueKey(key),
         .padding = EdgeInsets::all(10),
         .decoration = BoxDecoration{.color = theme.primaryBackground(),
                                     .border = Border::all(BorderSide{.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(10)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 6,
                          .children = std::move(children)})});
  }

  Widget costCell(const WexloomTheme& theme, const std::string& label, double value,
                  const std::string& caption) {
    return Expanded(
        {.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Text(label, {.style = theme.labelMedium()}),
                                       Text(money(value), {.style = theme.titleMedium()}),
                                       Text(caption, {.style = theme.bodySmall().merge(
                                                          {.color = theme.secondaryText()})})}})});
  }

  // Puts the actual total first and builds the rest around it: three actual figures, then the plan
  // and its variance, then the finished goods. The last two groups appear when the order has data
  // for them, so the number of rows differs from order to order.
  Widget wipStrip(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const BuildOrder& o = *order_;
    std::vector<Widget> c = {
        Text("Build cost", {.style = theme.titleMedium().merge({.fontWeight = 700})}),
        Text("Use the highlighted total for \u201cwhat does this build cost?\u201d \u2014 other "
             "rows are "
             "breakdowns and plans, not alternate totals.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        Container(
            {.padding = EdgeInsets::all(10),
             .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.1),
                                         .borderRadius = BorderRadius::circular(8)},
             .child = Row(
                 {.children = {Expanded({.child = Column(
                                             {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .children = {Text("Total build cost (actual)"),
                                                           Text("Materials picked + labor on this "
                                                                "WO (WIP)",
                                                                {.style = theme.bodySmall()})}})}),
                               Text(money(o.wipTotal), {.key = ValueKey("wip-total"),
                                                        .style = theme.headlineSmall().merge(
                                                            {.fontWeight = 800})})}})}),
        Row({.spacing = 8,
             .children =
                 {costCell(theme, "Actual materials", o.materialCost, "From inventory picks"),
                  costCell(theme, "Actual labor", o.laborCost, "Phase hours \u00d7 shop rate"),
                  costCell(theme, "Actual unit cost", actualUnitCost(o),
                           "Total \u00f7 build qty")}}),
    };
    // One estimate above zero is enough to show the plan. With both at zero there is nothing to
    // compare with, and the entire actual cost would read as an overrun.
    if (o.estimatedMaterialCost > 0 || o.estimatedLaborCost > 0) {
      const double planned = o.estimatedMaterialCost + o.estimatedLaborCost;
      // The sign picks the colour: error for over plan, success for under, and the secondary text
      // colour when the two differ by less than a cent.
      const int sign = varianceSign(o);
      const Color colour = sign > 0   ? theme.error()
                           : sign < 0 ? theme.success()
                                      : theme.secondaryText();
      c.push_back(Text("Plan (estimate at release)", {.style = theme.titleSmall()}));
      c.push_back(
          Row({.spacing = 8,
               .children = {
                   costCell(theme, "Planned materials", o.estimatedMaterialCost,
                            "Catalog rates \u00d7 BOM"),
                   costCell(theme, "Planned labor", o.estimatedLaborCost, "Op hours \u00d7 rate"),
                   costCell(theme, "Planned total", planned, "Not the live total")}}));
      c.push_back(Text(varianceText(o), {.key = ValueKey("wip-variance"),
                                         .style = theme.bodyMedium().merge({.color = colour})}));
    }
    // The line is empty when the order has neither posted goods nor a finished part, and the
    // section is then left out. The divider and heading are added for posted goods alone; a part
    // still waiting for its receipt gets just the sentence.
    if (const std::string fg = finishedGoodsLine(o); !fg.empty()) {
      if (o.fgPostedAt) {
        c.push_back(Divider({.height = 1}));
        c.push_back(Text("Finished goods (stocked)", {.style = theme.titleSmall()}));
      }
      c.push_back(Text(fg, {.key = ValueKey("wip-finished-goods"), .style = theme.bodySmall()}));
    }
    return box(theme, std::move(c), "wip-strip");
  }

  Widget costedStrip(BuildContext& context) {
    // The sentence comes from a separate read that may still be running or may have failed. An
    // empty box holds its place meanwhile, and the rest of the header does not depend on it.
    if (!costed_) return SizedBox({});
    const auto& theme = WexloomTheme::of(context);
    return Text(*costed_, {.key = ValueKey("costed-sentence"), .style = theme.bodySmall()});
  }

  // Has two forms. With a chassis it shows the VIN, a description and who it is for, along with
  // the print and reassign buttons; without one it offers the way to the receive page.
  Widget chassisStrip(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const BuildOrder& o = *order_;
    const bool idle = !acting_;
    std::vector<Widget> head = {
        Icon(Icons::build, {.size = 18}),
        Expanded(
            {.child = Text("Chassis", {.style = theme.titleSmall().merge({.fontWeight = 700})})})};
    std::vector<Widget> c;
    // The VIN is dereferenced below on the strength of hasChassis(), so that method must stay
    // false whenever chassisVin has no value.
    if (o.hasChassis()) {
      // Moving or freeing the chassis depends on the same canReassignChassis() test that _start()
      // and _cancel() use to decide whether there is a chassis to issue or release.
      if (o.canReassignChassis())
        head.push_back(
            TextButton({.key = ValueKey("chassis-reassign"),
                        .onPressed = idle ? std::function<void()>([this] { _reassignOrUnassign(); })
                                          : std::function<void()>(),
                        .child = Text("Reassign")}));
      head.push_back(IconButton({.key = ValueKey("chassis-print"),
                                 .onPressed = idle ? std::function<void()>([this] { _printSlip(); })
                                                   : std::function<void()>(),
                                 .tooltip = "Print slip",
                                 .child = Icon(Icons::print)}));
      c.push_back(Row({.children = std::move(head)}));
      c.push_back(Text(*o.chassisVin, {.style = theme.titleMedium().merge({.fontWeight = 700})}));
      // Joined with spaces rather than dots, and each missing piece is skipped: the year 2024 with
      // no make and the model X200 gives 2024 X200. With nothing known, the text is empty.
      std::vector<std::string> description;
      if (o.chassisYear) description.push_back(std::to_string(*o.chassisYear));
      if (present(o.chassisMake)) description.push_back(*o.chassisMake);
      if (present(o.chassisModel)) description.push_back(*o.chassisModel);
      std::string d;
      for (const auto& p : description) d += (d.empty() ? "" : " ") + p;
      c.push_back(Text(d, {.key = ValueKey("chassis-description"), .style = theme.bodySmall()}));
      std::vector<std::string> who;
      if (present(o.customerName)) who.push_back(*o.customerName);
      // The machine serial wins over the job reference, so at most one of them is shown. The issue
      // state is always added, which keeps this line from ever being empty.
      if (present(o.machineSerial))
        who.push_back("Serial " + *o.machineSerial);
      else if (present(o.jobRef))
        who.push_back("Job " + *o.jobRef);
      who.push_back(o.chassisIssuedAt ? "Issued to build" : "In inventory until start");
      c.push_back(Text(joinDots(who),
                       {.key = ValueKey("chassis-who"),
                        .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    } else {
      // The id travels as the route's extra data and not in the path, so the receive page gets it
      // from the JSON object under the key buildOrderId.
      BuildContext* ctx = &context;
      const std::int64_t id = widget().id;
      head.push_back(TextButton(
          {.key = ValueKey("chassis-receive"),
           .onPressed =
               [ctx, id] {
                 (void)Router::of(*ctx).push("/chassis-receive", base::Json{{"buildOrderId", id}});
               },
           .child = Text("Receive / assign")}));
      c.push_back(Row({.children = std::move(head)}));
      c.push_back(
          Text("Scan VIN when the chassis arrives, assign to this build, and print a receive slip.",
               {.style = theme.bodySmall()}));
    }
    return box(theme, std::move(c), "chassis-strip");
  }

  // ---- materials tab

  Widget materialsTabView(BuildContext& context) {
    // Splits the lines into those with a quantity left to buy and the rest, keeping the loaded
    // order within each group. The test is the one used for the count in the tab label, so 2 short
    // there means 2 under Need to Purchase here.
    const auto& theme = WexloomTheme::of(context);
    if (materials_.empty())
      return Padding({.padding = EdgeInsets::all(32),
                      .child = Center(Text(
                          "No materials",
                          {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}))});
    // The pointers refer into materials_ and are used up within this build. Callbacks that live
    // longer must not hold them, which is why materialCard() makes a copy of the line for its
    // button.
    std::vector<const BuildMaterial*> buy, stock;
    for (const auto& m : materials_) (m.toPurchaseQty > 0 ? buy : stock).push_back(&m);
    std::vector<Widget> rows;
    rows.push_back(
        OutlinedButton({.key = ValueKey("materials-send-handler"),
                        .onPressed = acting_ ? std::function<void()>()
                                             : std::function<void()>([this] { _sendToHandler(); }),
                        .child = Text("Send all parts to material handler")}));
    if (!buy.empty()) {
      rows.push_back(
          Text("Need to Purchase (" + std::to_string(buy.size()) + ")",
               {.style = theme.titleSmall().merge({.color = Colors::orange, .fontWeight = 700})}));
      for (const auto* m : buy) rows.push_back(materialCard(context, *m));
    }
    if (!stock.empty()) {
      rows.push_back(
          Text("In Stock (" + std::to_string(stock.size()) + ")",
               {.style = theme.titleSmall().merge({.color = Colors::green, .fontWeight = 700})}));
      for (const auto* m : stock) rows.push_back(materialCard(context, *m));
    }
    return Padding({.key = ValueKey("materials-list"),
                    .padding = EdgeInsets::all(12),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = std::move(rows)})});
  }

  Widget chip(const WexloomTheme& theme, const std::string& text, Color colour) {
    return Container({.padding = EdgeInsets::symmetric(2, 8),
                      .decoration = BoxDecoration{.color = colour.withOpacity(0.1),
                                                  .borderRadius = BorderRadius::circular(10)},
                      .child = Text(text, {.style = theme.bodySmall().merge({.color = colour})})});
  }

  // The purchase quantity sets the accent colour and the picked status sets the icon,
  // independently of each other. A line that is picked but still has a quantity to buy therefore
  // shows the picked icon in orange.
  Widget materialCard(BuildContext& context, const BuildMaterial& m) {
    const auto& theme = WexloomTheme::of(context);
    const bool buy = m.toPurchaseQty > 0;
    const bool picked = m.status == "picked";
    const Color accent = buy ? Colors::orange : Colors::green;
    // The title is the part number, else the description, else the part id. The description gets a
    // row of its own when a number is there too, so it is not printed twice for a line that has no
    // number.
    const std::string title =
        m.partNumber    ? *m.partNumber
        : m.description ? *m.description
                        : "Part #" + (m.partId ? std::to_string(*m.partId) : std::string());
    std::vector<Widget> c = {
        Row({.children = {Expanded({.child = Text(title, {.style = theme.titleSmall()})}),
                          Icon(picked ? Icons::inventory_2
                               : buy  ? Icons::warning
                                      : Icons::check_circle,
                               {.size = 20, .color = accent})}})};
    if (m.partNumber && m.description)
      c.push_back(Text(*m.description,
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    std::vector<Widget> chips = {
        chip(theme, "Need: " + oneDecimal(m.requiredQty), theme.secondaryText()),
        chip(theme, "On hand: " + oneDecimal(m.availableQty), theme.secondaryText())};
    if (buy) chips.push_back(chip(theme, "Buy: " + oneDecimal(m.toPurchaseQty), Colors::orange));
    // Uses the unit cost recorded at the pick. A negative picked quantity counts as 0, so the chip
    // cannot show a negative cost: 3 picked at 4.50 give 13.50, and -1 gives 0.00.
    if (picked && m.unitCostAtPick)
      chips.push_back(chip(theme, "Cost: " + money(*m.unitCostAtPick * std::max(0.0, m.pickedQty)),
                           theme.primary()));
    c.push_back(Wrap({.spacing = 6, .runSpacing = 4, .children = std::move(chips)}));
    if (buy && m.orderByDate)
      c.push_back(
          Text("Order by: " + intl::formatDate("yMMMd", *m.orderByDate) + " (" +
                   std::to_string(m.leadTimeDays) + "d lead)",
               {.style = theme.bodySmall().merge({.color = Colors::orange, .fontWeight = 700})}));
    if (!picked) {
      // The callback keeps its own copy of the line. A reload replaces materials_, so a captured
      // reference could point at freed memory by the time the button is pressed.
      const BuildMaterial line = m;
      c.push_back(
          Align({.alignment = Alignments::centerRight,
                 .child = TextButton(
                     {.key = ValueKey("material-pick-" + std::to_string(m.id)),
                      .onPressed = acting_ ? std::function<void()>()
                                           : std::function<void()>([this, line] { _pick(line); }),
                      .child = Text("Mark picked")})}));
    }
    return Container(
        {.key = ValueKey("material-" + std::to_string(m.id)),
         .padding = EdgeInsets::all(10),
         .decoration =
             BoxDecoration{.color = theme.secondaryBackground(),
                           .border = Border::all(BorderSide{.color = accent.withOpacity(0.35)}),
                           .borderRadius = BorderRadius::circular(10)},
         .margin = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .spacing = 4,
                          .children = std::move(c)})});
  }

  // ---- phases tab

  Widget phasesTabView(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (phases_.empty())
      return Padding({.padding = EdgeInsets::all(32),
                      .child = Center(Text(
                          "No phases defined",
                          {.style = theme.bodyMedium().merge({.color = theme.secondaryText()})}))});
    std::vector<Widget> rows;
    // The number in the circle is the place in the loaded list counted from 1, not the phase id,
    // so it follows whatever order getPhases() returns.
    for (std::size_t i = 0; i < phases_.size(); ++i)
      rows.push_back(phaseCard(context, phases_[i], int(i) + 1));
    return Padding({.key = ValueKey("phases-list"),
                    .padding = EdgeInsets::all(12),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .children = std::move(rows)})});
  }

  // The colour shows the state: green for complete, primary for in progress, secondary for the
  // rest. It is chosen apart from the menu, so a complete phase still waiting for its quality
  // sign-off has the finished look and keeps its menu.
  Widget phaseCard(BuildContext& context, const BuildPhase& p, int position) {
    const auto& theme = WexloomTheme::of(context);
    const bool done = p.isComplete();
    const Color colour = done               ? Colors::green
                         : p.isInProgress() ? theme.primary()
                                            : theme.secondaryText();
    Widget trailing;
    const std::vector<std::string> values = phaseMenuValues(p);
    // No menu values means that the phase is complete and no sign-off is open. The icon then tells
    // the two finished cases apart: verified when a quality sign-off is recorded, a plain check
    // mark when it is not.
    if (values.empty()) {
      trailing = Icon(p.qualitySignedOffAt ? Icons::verified : Icons::check_circle,
                      {.key = ValueKey("phase-done-" + std::to_string(p.id)),
                       .size = 22,
                       .color = Colors::green});
    } else {
      const bool idle = !acting_;
      // Copied for the menu callback, which can run after a reload has replaced phases_.
      const BuildPhase phase = p;
      trailing = PopupMenuButton(
          {.key = ValueKey("phase-menu-" + std::to_string(p.id)),
           .itemBuilder =
               [values, idle](BuildContext&) {
                 std::vector<PopupMenuItem> items;
                 // Any value other than start and signoff gets the label Mark complete. A new
                 // value added to phaseMenuValues() needs its own label here and its own branch in
                 // _phaseAction().
                 for (const auto& v : values)
                   items.push_back({v,
                                    Text(v == "start"     ? "Start phase"
                                         : v == "signoff" ? "Quality sign-off"
                                                          : "Mark complete"),
                                    idle});
                 return items;
               },
           .onSelected = [this, phase](const std::string& v) { _phaseAction(phase, v); },
           .icon = Icon(Icons::more_vert)});
    }
    auto titleStyle = theme.bodyLarge();
    if (done)
      titleStyle = titleStyle.merge(
          {.color = theme.secondaryText(), .decoration = TextDecoration::lineThrough});
    return Container(
        {.key = ValueKey("phase-" + std::to_string(p.id)),
         .decoration =
             BoxDecoration{
                 .color = done ? Colors::green.withOpacity(0.12) : theme.secondaryBackground(),
                 .border = Border::all(BorderSide{.color = colour.withOpacity(0.35)}),
                 .borderRadius = BorderRadius::circular(10)},
         .margin = EdgeInsets::fromLTRB(0, 8, 0, 0),
         .child = ListTile(
             {.leading = Container(
                  {.decoration = BoxDecoration{.color = colour.withOpacity(0.15),
                                               .borderRadius = BorderRadius::circular(16)},
                   .width = 32,
                   .height = 32,
                   .child = Center(done ? Icon(Icons::check, {.size = 18, .color = colour})
                                        : Text(std::to_string(position),
                                               {.style = theme.bodyMedium().merge(
                                                    {.color = colour, .fontWeight = 700})}))}),
              .title = Text(p.name, {.style = titleStyle}),
              .subtitle = Text(phaseSubtitle(p)),
              .trailing = std::move(trailing)})});
  }

  // ---- loads and actions

  Task<> _load() {
    // Serves the first load, the table listeners and the reload after an action. The results are
    // stored after all three reads have succeeded, so a failure of one leaves order, materials and
    // phases as they were, and the page never mixes a new order with old phases.
    try {
      const std::int64_t id = widget().id;
      // All three need only the id: they go out together.
      auto [order, materials, phases] = co_await base::whenAll(
          services_.getBuildOrder(id), services_.getMaterials(id), services_.getPhases(id));
      if (!mounted()) co_return;
      setState([&] {
        order_ = std::move(order);
        materials_ = std::move(materials);
        phases_ = std::move(phases);
        loading_ = false;
        acting_ = false;
      });
      // Started without being awaited, so the page is drawn and its buttons are enabled before the
      // costed sentence arrives. It handles its own failures and cannot turn a good load into a
      // failed one.
      _loadCosted();
    } catch (...) {
      if (!mounted()) co_return;
      // A failed first load finds no order; a failed reload keeps what is shown.
      setState([&] {
        loading_ = false;
        acting_ = false;
      });
    }
  }

  Task<> _loadCosted() {
    try {
      auto sentence = co_await services_.costedSentence(widget().id);
      if (mounted()) setState([&] { costed_ = std::move(sentence); });
    } catch (...) {
      // A failure removes the sentence rather than leaving an old one beside newly loaded costs.
      // No message is shown, since the rest of the page is complete without it.
      if (mounted()) setState([&] { costed_.reset(); });
    }
  }

  // The action buttons stay disabled from a press until the reload that follows it.
  void begin() {
    setState([&] { acting_ = true; });
  }
  void end() {
    // For the ways out that do not reload: a cancelled dialog, a refusal, or nothing to work on.
    // Every exit after begin() has to come through here, reload, or leave the page, or the buttons
    // stay disabled.
    if (mounted()) setState([&] { acting_ = false; });
  }

  // Issues the chassis first and changes the status second, so an order whose chassis cannot be
  // issued stays planned. An order with no chassis to issue goes straight to the status change.
  Task<> _start() {
    if (!order_ || acting_) co_return;
    begin();
    const std::int64_t id = widget().id;
    try {
      if (order_->canReassignChassis()) {
        // The returned text is a refusal to show to the user, and no value means success. Nothing
        // has changed after a refusal, so the flag is cleared without a reload.
        const auto refused = co_await services_.issueChassisOnBuildStart(id);
        if (!mounted()) co_return;
        if (refused) {
          snack(context(), *refused);
          end();
          co_return;
        }
      }
      co_await services_.updateBuildOrderStatus(id, "in_progress");
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
    // Runs after success and after an exception alike, because the chassis may already have been
    // issued when the status change failed. It stands behind the handler since C++ does not allow
    // co_await inside a catch block.
    if (mounted()) co_await _load();
  }

  Task<> _cancel() {
    if (!order_) co_return;
    // Read once before the dialog opens, so the wording the user agrees to and the step taken
    // afterwards match even if a table change reloads the order in between.
    const bool releases = order_->canReassignChassis();
    begin();
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [releases](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Cancel build?"),
              .content = Text(releases ? "The assigned chassis will return to unassigned inventory "
                                         "so it can be reassigned."
                                       : "Cancel this build order?"),
              .actions = {TextButton({.key = ValueKey("cancel-keep"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Keep")}),
                          FilledButton({.key = ValueKey("cancel-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Cancel build")})},
          });
        }});
    if (!mounted()) co_return;
    // Dismissing the dialog gives no value and counts as Keep, so the order is cancelled on an
    // explicit true alone.
    if (!answer.value_or(false)) {
      end();
      co_return;
    }
    const std::int64_t id = widget().id;
    try {
      // The chassis is released before the status changes. If the release throws, the order keeps
      // its status and can be cancelled again, instead of ending up cancelled with the chassis
      // still attached.
      if (releases) (void)co_await services_.releaseChassisOnCancel(id);
      co_await services_.updateBuildOrderStatus(id, "cancelled");
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
    if (mounted()) co_await _load();
  }

  Task<> _reopen() {
    if (!order_) co_return;
    // The dialog's builder and this coroutine share the controller, so the typed reason can still
    // be read after the dialog has closed.
    auto reason = TextEditingController::create();
    // Copied because the reload replaces order_, and the closing message is shown after that
    // reload.
    const std::string number = order_->orderNumber;
    begin();
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [reason, number](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text("Reopen " + number + "?"),
              .content = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 12,
                   .children = {Text("The order goes back to in progress and the reason is kept on "
                                     "its history.\n\n"
                                     "Finished goods stay posted \u2014 the unit was received into "
                                     "stock and may have "
                                     "shipped, so unwinding that here would put the ledger out. "
                                     "Return the bad part on "
                                     "an RMA instead."),
                                TextField({.key = ValueKey("reopen-reason"),
                                           .controller = reason,
                                           .decoration = bordered("Why is it being reopened?",
                                                                  "Drive board failed final test"),
                                           .autofocus = true,
                                           .maxLines = 2})}}),
              .actions = {TextButton({.key = ValueKey("reopen-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("reopen-confirm"),
                                        .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                        .child = Text("Reopen")})},
          });
        }});
    if (!mounted()) co_return;
    if (!answer.value_or(false)) {
      end();
      co_return;
    }
    try {
      // The reason is passed on as typed, even when it is empty, and a refusal comes back as text.
      // In that case nothing is reloaded and the page stays as it was.
      const auto refused = co_await services_.reopenBuildOrder(widget().id, reason->text());
      if (!mounted()) co_return;
      if (refused) {
        snack(context(), *refused);
        end();
        co_return;
      }
      co_await _load();
      // Shown after the reload, so the message appears together with the new status and the menu
      // that belongs to it.
      if (mounted()) snack(context(), number + " reopened.");
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
      end();
    }
  }

  Task<> _raiseRma() {
    if (!order_) co_return;
    // The sheet does its own work and reports whether a return was raised. The order is read again
    // in that case alone; closing the sheet without raising one costs no reload. The busy flag is
    // not used here.
    const bool raised = co_await showRaiseRmaSheet(context(), widget().id, order_->machineSerial);
    if (mounted() && raised) co_await _load();
  }

  void _openProcessUpdates() {
    if (!order_) return;
    (void)Router::of(context()).push(
        "/build-orders/" + std::to_string(widget().id) + "/process-updates",
        base::Json{{"orderNumber", order_->orderNumber}});
  }

  Task<> _openMachineHistory() {
    if (!order_) co_return;
    try {
      // Gives the id of the machine that belongs to this order, or no value when there is none to
      // attach history to. The user is then told what to enter first, and no page is opened.
      const auto machine = co_await services_.machineFor(*order_);
      if (!mounted()) co_return;
      if (!machine) {
        snack(context(), "Assign a chassis VIN or machine serial first so history can attach.");
        co_return;
      }
      (void)Router::of(context()).push("/machines/" + *machine);
    } catch (...) {
      if (mounted())
        snack(context(),
              "Could not open machine history: " + failureText(std::current_exception()));
    }
  }

  Task<> _printStationSheet() {
    // Stations come from the loaded phases. When none of them names a work center there is nothing
    // to choose, so the full traveler is printed without asking.
    const std::vector<std::string> stations = travelerStations(phases_);
    if (stations.empty()) {
      co_await _printTraveler(std::nullopt);
      co_return;
    }
    const auto choice = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [stations](BuildContext& c) {
          BuildContext* ctx = &c;
          std::vector<Widget> rows = {
              ListTile({.title = Text("Print traveler"),
                        .subtitle = Text("Full routing or one station")}),
              ListTile({.key = ValueKey("traveler-full"),
                        .leading = Icon(Icons::list),
                        .title = Text("Full traveler (all stations)"),
                        .onTap = [ctx] { Navigator::pop(*ctx, std::string()); }})};
          for (const auto& s : stations)
            rows.push_back(ListTile({.key = ValueKey("traveler-station-" + s),
                                     .leading = Icon(Icons::precision_manufacturing),
                                     .title = Text(s),
                                     .onTap = [ctx, s] { Navigator::pop(*ctx, s); }}));
          return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
        }});
    if (!choice || !mounted()) co_return;
    // Translates the sheet's empty string into no filter. From here on, no value means the full
    // routing and a name means that one station.
    co_await _printTraveler(choice->empty() ? std::nullopt : std::optional<std::string>(*choice));
  }

  Task<> _printTraveler(std::optional<std::string> filter) {
    if (!order_) co_return;
    try {
      // Prints from the lists already on the page instead of reading them again, so the paper
      // shows what the user is looking at.
      co_await services_.printTraveler(materials_, *order_, phases_, std::move(filter));
    } catch (...) {
      if (mounted()) snack(context(), "Print failed: " + failureText(std::current_exception()));
    }
  }

  Task<> _printSlip() {
    // Text coming back means that the slip was not printed and says why. Success shows no message.
    const auto refused = co_await services_.printChassisSlip(widget().id);
    if (refused && mounted()) snack(context(), *refused);
  }

  // One sheet leads to three different actions. Printing changes nothing and leaves before the
  // busy flag is set; unassigning always ends in a reload; moving goes through a second choice and
  // ends on the page of the other build.
  Task<> _reassignOrUnassign() {
    const auto choice = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [](BuildContext& c) {
          BuildContext* ctx = &c;
          return Column(
              {.mainAxisSize = MainAxisSize::min,
               .children = {
                   ListTile({.key = ValueKey("chassis-unassign"),
                             .leading = Icon(Icons::cancel),
                             .title = Text("Unassign (keep in inventory)"),
                             .subtitle = Text("Free VIN if the sale was canceled"),
                             .onTap = [ctx] { Navigator::pop(*ctx, std::string("unassign")); }}),
                   ListTile({.key = ValueKey("chassis-move"),
                             .leading = Icon(Icons::swap_horiz),
                             .title = Text("Move to another build"),
                             .onTap = [ctx] { Navigator::pop(*ctx, std::string("reassign")); }}),
                   ListTile({.key = ValueKey("chassis-slip"),
                             .leading = Icon(Icons::print),
                             .title = Text("Print / share slip"),
                             .onTap = [ctx] { Navigator::pop(*ctx, std::string("print")); }})}});
        }});
    if (!choice || !mounted()) co_return;
    const std::int64_t id = widget().id;
    if (*choice == "print") {
      (void)co_await services_.printChassisSlip(id);
      co_return;
    }
    begin();
    if (*choice == "unassign") {
      // The reload follows whether the request was refused or not, so the strip shows the stored
      // state in both cases and the busy flag is cleared with it.
      const auto refused = co_await services_.unassignChassis(id);
      if (!mounted()) co_return;
      if (refused) snack(context(), *refused);
      co_await _load();
      co_return;
    }
    std::vector<BuildOrder> candidates;
    // A target must be a different build, still planned or in progress, and without a chassis of
    // its own, so a move cannot land on an occupied or closed order. The list is read at this
    // moment, not taken from an earlier load.
    for (auto& b : co_await services_.listBuildOrders())
      if (b.id != id && (b.status == "planned" || b.status == "in_progress") && !b.hasChassis())
        candidates.push_back(std::move(b));
    if (!mounted()) co_return;
    if (candidates.empty()) {
      snack(context(), "No open builds without a chassis.");
      end();
      co_return;
    }
    const auto target = co_await showDialog<std::int64_t>(
        context(), {.builder = [candidates](BuildContext& c) {
          BuildContext* ctx = &c;
          std::vector<Widget> options;
          for (const auto& b : candidates) {
            // The id is copied into the tap handler because the loop variable is gone by the time
            // a row is tapped.
            const std::int64_t to = b.id;
            options.push_back(
                ListTile({.key = ValueKey("chassis-target-" + std::to_string(to)),
                          .title = Text(b.orderNumber + " \u00b7 " + b.bomName.value_or("")),
                          .onTap = [ctx, to] { Navigator::pop(*ctx, to); }}));
          }
          return AlertDialog({.title = Text("Assign chassis to"),
                              .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(options)})});
        }});
    if (!mounted()) co_return;
    if (!target) {
      end();
      co_return;
    }
    const auto refused = co_await services_.reassignChassis(id, *target);
    if (!mounted()) co_return;
    if (refused) {
      snack(context(), *refused);
      end();
      co_return;
    }
    (void)co_await services_.printChassisSlip(*target);
    // The route is replaced, not pushed, so the page of the build that has just lost its chassis
    // does not stay underneath. The busy flag is left set because this page is being left.
    if (!mounted()) co_return;
    (void)Router::of(context()).replace("/build-orders/" + std::to_string(*target));
  }

  // Runs the three phase actions through one ending. A branch sets refused or done and falls
  // through to the shared messages and reload, while a cancelled dialog returns early. Phase and
  // value are taken by copy, since the coroutine outlives the menu that started it.
  Task<> _phaseAction(BuildPhase phase, std::string value) {
    if (acting_) co_return;
    std::optional<std::string> refused;
    std::optional<std::string> done;
    begin();
    try {
      if (value == "start") {
        refused = co_await services_.startPhase(phase.id);
      } else if (value == "complete") {
        // The field starts with the estimate when there is one, so 2.5 estimated hours are offered
        // as 2.5 and can be accepted as they are. Without an estimate it starts empty.
        auto hours = TextEditingController::create(
            phase.estimatedHours ? oneDecimal(*phase.estimatedHours) : "");
        // The key gives the Complete button access to the form inside the dialog. It is shared
        // with the builder so that it lasts as long as the dialog needs it.
        auto form = std::make_shared<GlobalKey<FormState>>();
        const auto answer = co_await showDialog<bool>(
            context(), {.builder = [hours, form](BuildContext& c) {
              BuildContext* ctx = &c;
              return AlertDialog(
                  {.title = Text("Complete phase"),
                   .content = Form({.key = *form,
                                    .child = NumberFormField({.key = ValueKey("phase-hours"),
                                                              .controller = hours,
                                                              .decoration = bordered("Actual hours"),
                                                              .rules = {.kind = NumberKind::hours}})}),
                   .actions = {TextButton({.key = ValueKey("phase-hours-cancel"),
                                           .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                           .child = Text("Cancel")}),
                               FilledButton({.key = ValueKey("phase-hours-complete"),
                                             .onPressed =
                                                 [ctx, form] {
                                                   auto* state = form->currentState();
                                                   // Input that breaks the field's rules keeps the
                                                   // dialog open with what was typed. Only a valid form
                                                   // closes it with true, so the text read afterwards
                                                   // has passed validation.
                                                   if (!state || !state->validateAndSave()) return;
                                                   Navigator::pop(*ctx, true);
                                                 },
                                             .child = Text("Complete")})}});
            }});
        if (!mounted()) co_return;
        // Cancel or dismissing completes nothing.
        if (!answer.value_or(false)) {
          end();
          co_return;
        }
        refused = co_await services_.completePhase(phase.id, readNumber(hours->text(), NumberKind::hours));
        if (!refused && mounted()) {
          // Completing a phase can change the order as well, so the order is read afresh to choose
          // the message. Posted goods are tested first, because an order that is both posted and
          // complete should report the receipt into inventory.
          const BuildOrder after = co_await services_.getBuildOrder(phase.buildOrderId);
          done = after.fgPostedAt             ? "Phase complete \u00b7 FG posted to inventory"
                 : after.status == "complete" ? "Build complete"
                                              : "Phase complete";
        }
      } else if (value == "signoff") {
        auto notes = TextEditingController::create();
        const auto answer = co_await showDialog<bool>(
            context(), {.builder = [notes](BuildContext& c) {
              BuildContext* ctx = &c;
              return AlertDialog(
                  {.title = Text("Quality sign-off"),
                   .content = TextField({.key = ValueKey("signoff-notes"),
                                         .controller = notes,
                                         .decoration = bordered("Notes (optional)"),
                                         .maxLines = 3}),
                   .actions = {TextButton({.key = ValueKey("signoff-cancel"),
                                           .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                           .child = Text("Cancel")}),
                               FilledButton({.key = ValueKey("signoff-confirm"),
                                             .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                             .child = Text("Sign off")})}});
            }});
        if (!mounted()) co_return;
        if (!answer.value_or(false)) {
          end();
          co_return;
        }
        // Blank notes are sent as no value, which fits the optional label on the field.
        refused = co_await services_.signOffQualityPhase(phase.id, trimmedOrNone(notes->text()));
        if (!refused) done = "Quality signed off";
      }
    } catch (...) {
      // An exception is turned into the same text as a refusal, so both reach the user through one
      // path and the reload below still runs.
      refused = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (refused) snack(context(), *refused);
    if (done) snack(context(), *done);
    co_await _load();
  }

  // Works in up to three steps: look up how the part is tracked, ask for a lot or serial number if
  // that applies, and record the pick. The line is a copy, because the list it came from may be
  // replaced while a dialog is open.
  Task<> _pick(BuildMaterial line) {
    if (acting_) co_return;
    begin();
    std::string mode = "none";
    // A line without a catalog part has no tracking mode to look up and is picked without a
    // question. A failed lookup is treated the same way, so it does not stop the pick by itself.
    if (line.partId) {
      try {
        mode = co_await services_.trackingMode(*line.partId);
      } catch (...) {
        mode = "none";
      }
    }
    if (!mounted()) co_return;
    std::optional<std::string> lot, serial;
    if (mode == "lot" || mode == "serial") {
      const bool isLot = mode == "lot";
      auto number = TextEditingController::create();
      const auto answer = co_await showDialog<bool>(
          context(), {.builder = [number, isLot](BuildContext& c) {
            BuildContext* ctx = &c;
            return AlertDialog(
                {.title = Text(isLot ? "Lot pick" : "Serial pick"),
                 .content =
                     TextField({.key = ValueKey("pick-number"),
                                .controller = number,
                                .decoration = bordered(isLot ? "Lot number" : "Serial number")}),
                 .actions = {TextButton({.key = ValueKey("pick-cancel"),
                                         .onPressed = [ctx] { Navigator::pop(*ctx, false); },
                                         .child = Text("Cancel")}),
                             FilledButton({.key = ValueKey("pick-confirm"),
                                           .onPressed = [ctx] { Navigator::pop(*ctx, true); },
                                           .child = Text("Pick")})}});
          }});
      if (!mounted()) co_return;
      // Cancelling ends the whole pick. Confirming an empty field is different: the pick goes
      // ahead with no number, and recordPicked() decides whether to refuse it.
      if (!answer.value_or(false)) {
        end();
        co_return;
      }
      (isLot ? lot : serial) = trimmedOrNone(number->text());
    }
    std::optional<std::string> refused;
    try {
      // Lot and serial are never both set, since a part has one mode; for an untracked part both
      // are empty. Text coming back means that nothing was recorded, so the page is kept without a
      // reload.
      refused = co_await services_.recordPicked(line.id, lot, serial);
    } catch (...) {
      refused = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (refused) {
      snack(context(), *refused);
      end();
      co_return;
    }
    snack(context(), "Material picked into WIP.");
    co_await _load();
  }

  // Asks where the parts should go, creates a pick run for the whole build and opens it. Each way
  // out before the run exists shows its reason, or nothing when the sheet is dismissed, and clears
  // the busy flag.
  Task<> _sendToHandler() {
    if (acting_) co_return;
    begin();
    std::vector<DropOffLocation> locations;
    try {
      locations = co_await services_.dropOffLocations();
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
      end();
      co_return;
    }
    if (!mounted()) co_return;
    if (locations.empty()) {
      snack(context(), "Add a drop-off location first.");
      end();
      co_return;
    }
    const auto chosen = co_await showModalBottomSheet<std::int64_t>(
        context(), {.builder = [locations](BuildContext& c) {
          BuildContext* ctx = &c;
          std::vector<Widget> rows = {
              ListTile({.title = Text("Where should they drop these off?")})};
          for (const auto& l : locations) {
            // The stored type uses underscores between words; they are replaced in a copy for
            // display, so loading_dock would read loading dock.
            std::string type = l.type;
            for (char& ch : type)
              if (ch == '_') ch = ' ';
            const std::int64_t id = l.id;
            rows.push_back(ListTile({.key = ValueKey("drop-off-" + std::to_string(id)),
                                     .title = Text(l.name),
                                     .subtitle = Text(type),
                                     .onTap = [ctx, id] { Navigator::pop(*ctx, id); }}));
          }
          return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
        }});
    if (!mounted()) co_return;
    if (!chosen) {
      end();
      co_return;
    }
    // The sheet returns just the id, so the name that goes with it is looked up in the list that
    // was offered. The service receives both.
    std::string name;
    for (const auto& l : locations)
      if (l.id == *chosen) name = l.name;
    std::optional<std::int64_t> run;
    try {
      run = co_await services_.createRunFromBuild(widget().id, *chosen, name);
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
      end();
      co_return;
    }
    if (!mounted()) co_return;
    // No run means that there was nothing left to pick. This is an ordinary outcome and not an
    // error, and no page is opened.
    if (!run) {
      snack(context(), "Nothing left to pick on this build.");
      end();
      co_return;
    }
    // Waits until the pick run page is closed, then reloads, because lines may have been picked
    // there. The busy flag stays set for that entire time.
    co_await Router::of(context()).push(MaterialPickRunScreen::pathFor(*run));
    if (mounted()) co_await _load();
  }

  BuildOrderDetailServices services_;
  std::shared_ptr<TabController> tabs_;
  std::optional<base::Listenable::ListenerId> listener_;
  // Empty until a load succeeds, and an empty order after loading shows the not-found page.
  // Actions that dereference it test it first.
  std::optional<BuildOrder> order_;
  std::vector<BuildMaterial> materials_;
  std::vector<BuildPhase> phases_;
  std::optional<std::string> costed_;
  // True from the start, so the first build shows the spinner and not the not-found page, and
  // never set back to true later.
  bool loading_ = true;
  // Shared by all actions that change the order, so that one of them cannot start while another is
  // waiting for a dialog or a service.
  bool acting_ = false;
};

}  // namespace build_detail
}  // namespace

// The set removes duplicates and sorts at the same time. Names are trimmed first and blank ones
// dropped: Weld with a trailing space, Paint, Weld and an empty name give Paint and Weld. The
// comparison is by character code, so weld and Weld remain two stations.
std::vector<std::string> travelerStations(const std::vector<BuildPhase>& phases) {
  std::set<std::string> out;
  for (const auto& p : phases) {
    std::string s = trimmedText(p.workCenter);
    if (!s.empty()) out.insert(std::move(s));
  }
  return {out.begin(), out.end()};
}

std::string phaseSubtitle(const BuildPhase& p) {
  std::vector<std::string> parts;
  if (p.isQualityGate || p.requiresQualitySignoff)
    parts.push_back(p.qualitySignedOffAt ? "Quality signed off" : "Quality sign-off required");
  if (const std::string s = trimmedText(p.workCenter); !s.empty()) parts.push_back("Station: " + s);
  if (p.estimatedHours) parts.push_back(build_detail::oneDecimal(*p.estimatedHours) + "h est.");
  if (p.actualHours) parts.push_back(build_detail::oneDecimal(*p.actualHours) + "h actual");
  if (p.plannedStart) parts.push_back(intl::formatDate("MMMd", *p.plannedStart));
  if (p.plannedEnd) parts.push_back("\u2192 " + intl::formatDate("MMMd", *p.plannedEnd));
  return build_detail::joinDots(parts);
}

// Decides which actions a phase offers, in menu order. A phase not yet started has start and
// complete, one in progress has complete, and an open quality gate adds signoff between them. A
// complete phase with an open gate keeps signoff alone, and one without gives an empty list, which
// phaseCard() reads as finished.
std::vector<std::string> phaseMenuValues(const BuildPhase& p) {
  const bool gateOpen = (p.isQualityGate || p.requiresQualitySignoff) && !p.qualitySignedOffAt;
  if (p.isComplete() && !gateOpen) return {};
  std::vector<std::string> out;
  if (!p.isInProgress() && !p.isComplete()) out.push_back("start");
  if (gateOpen) out.push_back("signoff");
  if (!p.isComplete()) out.push_back("complete");
  return out;
}

// A quantity of zero or less gives 0 instead of dividing, so the cell shows an amount and never
// infinity or NaN. A total of 1500 for 3 units gives 500 each.
double actualUnitCost(const BuildOrder& o) {
  return o.quantity > 0 ? o.wipTotal / o.quantity : 0;
}

// Differences smaller than a cent count as on plan, which keeps rounding noise in the doubles from
// colouring the line: 0.004 gives 0, 0.01 gives 1 and -0.01 gives -1.
int varianceSign(const BuildOrder& o) {
  const double v = o.totalVariance();
  return v >= 0.01 ? 1 : v <= -0.01 ? -1 : 0;
}

// Takes the plan as estimated materials plus estimated labor, the same sum that the strip shows as
// the planned total. An actual total of 530 against 300 and 200 leaves 30, followed by the word
// over.
std::string varianceText(const BuildOrder& o) {
  const double diff = o.wipTotal - (o.estimatedMaterialCost + o.estimatedLaborCost);
  return "Variance (actual \u2212 plan): " + build_detail::money(diff) +
         (diff > 0   ? " over"
          : diff < 0 ? " under"
                     : "");
}

// Has three outcomes, tested in this order: goods already posted, a finished part that is still to
// receive stock, and neither, which gives an empty string that wipStrip() takes as nothing to
// show.
std::string finishedGoodsLine(const BuildOrder& o) {
  if (o.fgPostedAt) {
    // A posted order may lack the details: an unknown quantity prints as a question mark and a
    // missing unit cost as zero. The part id is added at the end when there is one.
    std::string line = (o.fgQty ? intl::formatDecimal(*o.fgQty, 0, 0) : std::string("?")) +
                       " units @ " + build_detail::money(o.fgUnitCost.value_or(0)) +
                       " each \u00b7 this is the inventory unit cost written at receipt";
    if (o.finishedPartId) line += " (part #" + std::to_string(*o.finishedPartId) + ")";
    return line;
  }
  if (o.finishedPartId)
    return "FG part #" + std::to_string(*o.finishedPartId) +
           " will receive inventory when the build completes \u2014 unit cost will come from the "
           "actual "
           "total above.";
  return "";
}

// Binds each function of the set to its real service. The page calls nothing but this set for its
// data and changes, so a test can replace them without touching the services themselves.
BuildOrderDetailServices BuildOrderDetailServices::app() {
  BuildOrderDetailServices s;
  // These locals are references to the service singletons. Capturing them by reference binds to
  // the singletons themselves, so the lambdas stay valid after this function has returned.
  auto& core = BuildOrderService::instance();
  auto& chassis = ChassisIntakeService::instance();
  s.getBuildOrder = [&core](std::int64_t id) { return core.getBuildOrder(id); };
  s.getMaterials = [&core](std::int64_t id) { return core.getMaterials(id); };
  s.getPhases = [&core](std::int64_t id) { return core.getPhases(id); };
  s.updateBuildOrderStatus = [&core](std::int64_t id, std::string status) {
    return core.updateBuildOrderStatus(id, std::move(status));
  };
  s.reopenBuildOrder = [&core](std::int64_t id, std::string reason) {
    return core.reopenBuildOrder(id, std::move(reason));
  };
  s.issueChassisOnBuildStart = [&chassis](std::int64_t id) {
    return chassis.issueChassisOnBuildStart(id);
  };
  s.releaseChassisOnCancel = [&chassis](std::int64_t id) {
    return chassis.releaseChassisOnCancel(id);
  };
  s.unassignChassis = [&chassis](std::int64_t id) { return chassis.unassignChassis(id); };
  s.reassignChassis = [&chassis](std::int64_t from, std::int64_t to) {
    return chassis.reassignChassis(from, to);
  };
  s.printChassisSlip = [&chassis](std::int64_t id) { return chassis.printChassisSlip(id); };
  s.listBuildOrders = [&core] { return core.listBuildOrders(); };
  s.startPhase = [&core](std::int64_t id) { return core.startPhase(id); };
  s.completePhase = [&core](std::int64_t id, std::optional<double> hours) {
    return core.completePhase(id, hours);
  };
  s.signOffQualityPhase = [&core](std::int64_t id, std::optional<std::string> notes) {
    return core.signOffQualityPhase(id, std::move(notes));
  };
  // A part that is not found in the catalog is reported as none, the same value that _pick() falls
  // back to, and is picked without asking for a number.
  s.trackingMode = [&core](std::int64_t partId) -> base::Future<std::string> {
    const auto part = co_await core.getCatalogPart(partId);
    co_return part ? part->trackingMode() : std::string("none");
  };
  s.recordPicked = [&core](std::int64_t id, std::optional<std::string> lot,
                           std::optional<std::string> serial) {
    return core.recordPicked(id, std::move(lot), std::move(serial));
  };
  s.dropOffLocations = []() -> base::Future<std::vector<DropOffLocation>> {
    auto& inventory = InventoryService::instance();
    // Awaited before the listing, so that any location it adds is already in the list read next. A
    // location without a name gets an empty one instead of failing the whole list.
    co_await inventory.ensureDefaultLocations();
    std::vector<DropOffLocation> out;
    for (const auto& l : co_await inventory.listLocations())
      out.push_back({l.id(), l.getField<std::string>("name").value_or(""), l.locationType()});
    co_return out;
  };
  s.createRunFromBuild = [](std::int64_t id, std::int64_t location, std::string name) {
    return MaterialHandlerService::instance().createRunFromBuild(id, location, std::move(name));
  };
  s.costedSentence = [](std::int64_t id) -> base::Future<std::string> {
    co_return (co_await CostedBomService::instance().forBuildOrder(id)).plainEnglish();
  };
  // Passes on the id alone, or no value when there is no machine for the order, which the page
  // answers with a hint to assign a VIN or serial.
  s.machineFor = [](BuildOrder order) -> base::Future<std::optional<std::string>> {
    const auto machine = co_await MachineService::instance().ensureForBuildOrder(std::move(order));
    if (!machine) co_return std::nullopt;
    co_return machine->id;
  };
  s.printTraveler = [](std::vector<BuildMaterial> materials, BuildOrder order,
                       std::vector<BuildPhase> phases, std::optional<std::string> filter) {
    return ShopTravelerService::instance().printTraveler(std::move(materials), std::move(order),
                                                         std::move(phases), std::move(filter));
  };
  return s;
}

BuildOrderDetailServices BuildOrderDetailServices::current() {
  // The test set wins whenever one is installed. It is returned as a copy, so a page keeps its
  // functions even if the slot is cleared while the page is open.
  return build_detail::detailTestServices() ? *build_detail::detailTestServices() : app();
}

// Passing no value goes back to the real services. The slot is shared by the whole process, so a
// test that fills it has to clear it again.
void BuildOrderDetailServices::setForTesting(std::optional<BuildOrderDetailServices> services) {
  build_detail::detailTestServices() = std::move(services);
}

std::shared_ptr<StateBase> BuildOrderDetailScreen::createState() const {
  return std::make_shared<build_detail::DetailState>();
}

}  // namespace app
