/*
 * Shows the build orders as a list and the form that releases a new one, both drawing on services
 * held as a set of callables. Each screen's state copies that set from current() when it starts,
 * reads its data through it in coroutines, and rebuilds through setState. The form goes from a
 * chosen BOM to its optional lines, then sends the choices with the quantity, dates and notes, and
 * on success gives way to the new order's page. A screen can be gone by the time a read ends, so
 * the coroutines check mounted() after an await before they touch state. The helpers near the end
 * parse a quantity and keep ticked options exclusive within their group.
 */
#include "app/manufacturing/build_order_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/foundation/table_changes.h"
#include "app/clients/picker_load_error.h"
#include "app/utils/failure_text.h"
#include "app/utils/real_text.h"
#include "app/utils/unicode_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "app/widgets/network_access_gate.h"
#include "app/widgets/refresh_keys.h"
#include "engine/core/binding.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/material.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

std::optional<BuildOrderScreenServices>& testServices() {
  static std::optional<BuildOrderScreenServices> services;
  return services;
}

void snack(BuildContext& context, const std::string& text) {
  base::unawaited(
      ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

std::string dayText(const base::DateTime& day) { return intl::formatDate("yMMMd", day); }

// Drops the time of day, so dates compare by day: the pickers' first and last days and the clamp
// in _pickStart rely on midnights.
base::DateTime today() {
  const base::DateTime now = base::DateTime::now();
  return base::DateTime::local(now.year(), now.month(), now.day());
}

// Local midnight `days` later; noon in between keeps a change of clock out of it.
base::DateTime addDays(const base::DateTime& day, int days) {
  // Midnight plus 24-hour steps could land at 23:00 of the day before when the clocks go back an
  // hour. From noon the same shift gives 11:00 or 13:00, still on the wanted day, and a negative
  // count works the same way.
  const base::DateTime noon = base::DateTime::local(day.year(), day.month(), day.day(), 12)
                                  .add(std::chrono::hours(24) * days);
  // Rebuilding from year, month and day throws the shifted hour away, so the result is a midnight
  // like that of today().
  return base::DateTime::local(noon.year(), noon.month(), noon.day());
}

// Skips empty parts and puts the separator only before a part that follows another, so "A", "" and
// "B" give "A · B" with no doubled or leading dot.
std::string joinDots(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts)
    if (!p.empty()) out += (out.empty() ? "" : " · ") + p;
  return out;
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// Colours both the strip and the status pill of a card. The match is on the exact stored text, and
// a status not listed here falls through to orange, so a new one still shows but needs its own
// line to be told apart.
Color statusColor(const std::string& status, const WexloomTheme& theme) {
  if (status == "planned") return Colors::blue;
  if (status == "in_progress") return theme.primary();
  if (status == "complete") return Colors::green;
  if (status == "cancelled") return Colors::grey;
  return Colors::orange;
}

// ---- the list

class BuildOrderListState : public State<BuildOrderListScreen> {
 public:
  void initState() override {
    // Has to come before _load(), which calls listBuildOrders through this copy.
    services_ = BuildOrderScreenServices::current();
    _load();
    // Orders released, picked or completed elsewhere show as they are now, without a word.
    reloadWhenNotified(*this, {TableChanges::of("build_orders")},
                       [this] { return _reload(/*quiet=*/true).future(); });
  }

  Widget build(BuildContext& context) override {
    // The handlers run after build() has returned, so they keep the context's address by value.
    BuildContext* ctx = &context;
    const auto open = [ctx](std::string location) { (void)Router::of(*ctx).push(location); };
    return Scaffold({
        .appBar = BaltruneAppBar({
            .title = "Build Orders",
            .actions = {IconButton({.key = ValueKey("build-orders-boms"),
                                    .onPressed = [open] { open("/boms"); },
                                    .tooltip = "BOMs",
                                    .child = Icon(Icons::list)}),
                        IconButton({.key = ValueKey("build-orders-new"),
                                    .onPressed = [open] { open("/build-orders/new"); },
                                    .tooltip = "New build order",
                                    .child = Icon(Icons::add)})},
            .leading = baltruneAppBarBack(context, "/"),
        }),
        .body = NetworkAccessGate({.child = body(context)}),
        .floatingActionButton = FloatingActionButton({.key = ValueKey("build-orders-fab"),
                                                      .onPressed = [open] { open("/build-orders/new"); },
                                                      .tooltip = "New build order",
                                                      .child = Icon(Icons::add)}),
    });
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    if (loading_) {
      // The error sits inside the loading branch because a failed first read leaves loading_ true:
      // with no list to show yet, the choice is between the error and the spinner.
      if (loadError_) {
        return PickerLoadError("build-orders", "Could not load build orders.", *loadError_, [this] {
          // Clearing the error first brings the spinner back while the new read runs, and a second
          // failure sets the error again.
          setState([&] { loadError_.reset(); });
          _load();
        });
      }
      return Center(CircularProgressIndicator({.key = ValueKey("build-orders-loading")}));
    }
    Widget list;
    if (orders_.empty()) {
      // The empty notice is itself a list view, so it goes into the same RefreshKeys wrapper below
      // and can be refreshed just like a filled list.
      list = ListView({.children = {Padding(
                           {.padding = EdgeInsets::all(32),
                            .child = Column(
                                {.key = ValueKey("build-orders-empty"),
                                 .spacing = 12,
                                 .children = {
                                     Icon(Icons::precision_manufacturing,
                                          {.size = 48, .color = theme.secondaryText()}),
                                     Text("No build orders", {.style = theme.titleMedium()}),
                                     Text("Create a BOM first, then release a build order.",
                                          {.style = theme.bodyMedium().merge(
                                               {.color = theme.secondaryText()}),
                                           .textAlign = TextAlign::center}),
                                     FilledButton({.key = ValueKey("build-orders-go-boms"),
                                                   .onPressed =
                                                       [ctx] { (void)Router::of(*ctx).push("/boms"); },
                                                   .child = Text("Go to BOMs")})}})})}});
    } else {
      // Rows are built on demand at a fixed extent of 80. The card's bottom margin takes 8 of that
      // and leaves 72 for its content, so a further text line or a larger font in card() needs a
      // larger itemExtent too.
      list = ListViewBuilder({.key = ValueKey("build-orders-list"),
                              .padding = EdgeInsets::fromLTRB(12, 12, 12, 88),
                              .itemCount = static_cast<int>(orders_.size()),
                              .itemBuilder =
                                  [this](BuildContext& c, int i) {
                                    return card(c, orders_[static_cast<std::size_t>(i)]);
                                  },
                              .itemExtent = 80});
    }
    return RefreshKeys(context, {.key = ValueKey("build-orders-refresh"),
                                 .focusNode = keys_,
                                 .onRefresh = [this]() -> base::Future<void> { return _reload().future(); },
                                 .child = std::move(list)});
  }

  Widget card(BuildContext& context, const BuildOrder& order) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    const Color color = statusColor(order.status, theme);
    std::string line = "Qty: " + intl::formatDecimal(order.quantity, 0, 0);
    if (order.requiredDate) line += " · Due " + dayText(*order.requiredDate);
    // Copied out because order refers into orders_, which a reload replaces. A tap handler holding
    // the reference could read an order that no longer exists.
    const std::int64_t id = order.id;
    return Card({
        .margin = EdgeInsets::fromLTRB(0, 0, 0, 8),
        .child = InkWell({
            .key = ValueKey("build-order-" + std::to_string(id)),
            .onTap = [ctx, id] { (void)Router::of(*ctx).push("/build-orders/" + std::to_string(id)); },
            .child = Row({.children = {
                              Container({.color = color, .width = 4, .height = 64}),
                              Expanded({.child = Padding(
                                            {.padding = EdgeInsets::symmetric(12, 10),
                                             .child = Column(
                                                 {.crossAxisAlignment = CrossAxisAlignment::start,
                                                  .spacing = 2,
                                                  .children = {
                                                      Text(order.orderNumber,
                                                           {.style = theme.titleMedium().merge(
                                                                {.fontWeight = 700})}),
                                                      Text(present(order.bomName)
                                                               ? *order.bomName
                                                               : "BOM #" + std::to_string(order.bomId),
                                                           {.style = theme.bodyMedium()}),
                                                      Text(line, {.style = theme.bodySmall().merge(
                                                                      {.color = theme.secondaryText()})})}})})}),
                              Padding({.padding = EdgeInsets::fromLTRB(0, 0, 12, 0),
                                       .child = Container(
                                           {.padding = EdgeInsets::symmetric(4, 10),
                                            .decoration = BoxDecoration{
                                                .color = color.withOpacity(0.15),
                                                .borderRadius = BorderRadius::circular(12)},
                                            .child = Text(order.statusLabel(),
                                                          {.key = ValueKey("build-order-status-" +
                                                                           std::to_string(id)),
                                                           .style = theme.labelMedium().merge(
                                                               {.color = color})})})})}})}),
    });
  }

  // First read, also run again by the retry button. Orders and loading_ change in one setState, so
  // no build sees the loading flag cleared with the list still unfilled.
  Task<> _load() {
    try {
      auto orders = co_await services_.listBuildOrders();
      if (!mounted()) co_return;
      setState([&] {
        orders_ = std::move(orders);
        loading_ = false;
      });
    } catch (...) {
      // The screen may have closed while the read was failing, in which case there is nobody to
      // show the error to and setState must not run.
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
    }
  }
  // A pull keeps the list shown while it reads, and keeps it when the read fails.
  Task<> _reload(bool quiet = false) {
    try {
      auto orders = co_await services_.listBuildOrders();
      if (!mounted()) co_return;
      setState([&] { orders_ = std::move(orders); });
    } catch (...) {
      // The two callers differ here: a pull reports why it failed, while a reload set off by a
      // table change passes quiet and leaves no trace of the failure on screen.
      if (mounted() && !quiet) snack(context(), failureText(std::current_exception()));
    }
  }

  // A copy taken in initState, so a later setForTesting() does not reach a screen that is already
  // open.
  BuildOrderScreenServices services_;
  // Kept in the state rather than made in build(), so rebuilds keep the same node and with it the
  // focus. It is left out of Tab traversal, so Tab does not stop on the list wrapper itself.
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "build-orders", .skipTraversal = true});
  std::vector<BuildOrder> orders_;
  std::optional<std::string> loadError_;
  // True until the first read succeeds and never set back, which is why later reloads keep the
  // list on screen instead of the spinner.
  bool loading_ = true;
};

// ---- the release

InputDecoration filled(std::string hint, const WexloomTheme& theme) {
  return InputDecoration{.hintText = std::move(hint),
                         .filled = true,
                         .fillColor = theme.secondaryBackground(),
                         .borderRadius = BorderRadius::circular(12)};
}

// Holds the release form. selected_, options_ and selectedIds_ belong together: a BOM is chosen
// first, its optional lines are then read, and the ticked ids are picked from those lines. Both
// the arrival with a BOM id in the arguments and a choice in the dropdown end in _loadOptions().
class ReleaseBuildOrderState : public State<ReleaseBuildOrderScreen> {
 public:
  void initState() override {
    services_ = BuildOrderScreenServices::current();
    // The quantity arrives as text. Missing or blank text becomes "1", " 5 " becomes "5", and
    // other text goes into the field as it stands, to be judged by the field's rules.
    const std::string passed = trimmedText(widget().args.quantity.value_or(""));
    quantity_ = TextEditingController::create(passed.empty() ? "1" : passed);
    notes_ = TextEditingController::create();
    // Gives the form a due date from the start, 30 days ahead, so a release has one even if the
    // date box is never tapped.
    requiredDate_ = addDays(today(), 30);
    _load();
  }
  // Lets go of the controllers before the base class finishes. _release() fits this by reading
  // both texts before it awaits, and does not touch the controllers afterwards.
  void dispose() override {
    quantity_.reset();
    notes_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({.appBar = BaltruneAppBar({.title = "Release Build Order",
                                               .leading = baltruneAppBarLeading(context)}),
                     .body = body(context)});
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    if (loading_) {
      if (loadError_) {
        return PickerLoadError("release", "Could not load assembly BOMs.", *loadError_, [this] {
          setState([&] { loadError_.reset(); });
          _load();
        });
      }
      return Center(CircularProgressIndicator({.key = ValueKey("release-loading")}));
    }
    std::vector<Widget> form;
    const auto label = [&theme](const char* text) {
      return Text(text, {.style = theme.titleMedium()});
    };

    form.push_back(label("Assembly BOM"));
    std::vector<DropdownMenuItem<std::int64_t>> items;
    for (const auto& bom : boms_) {
      std::string name = bom.name;
      if (present(bom.assemblyNumber)) name += " (" + *bom.assemblyNumber + ")";
      items.push_back({bom.id, Text(name, {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    }
    // The dropdown works with ids, not whole BOMs. Its value is taken from selected_ at each
    // build, so with nothing chosen it is null and the hint shows.
    form.push_back(DropdownButton<std::int64_t>({
        .key = ValueKey("release-bom"),
        .value = selected_ ? std::optional<std::int64_t>(selected_->id) : std::nullopt,
        .items = std::move(items),
        .onChanged = [this](std::optional<std::int64_t> id) { _pick(id); },
        .hint = Text("Select assembly…"),
        .decoration = filled("Select assembly…", theme),
        .isExpanded = true,
    }));
    if (selected_) {
      // Missing facts are left out rather than shown blank. With the description "Pump frame",
      // revision "B" and 2.5 hours, an English locale gives "Pump frame · Rev B · 2.5h per unit";
      // without description and hours it is just "Rev B".
      std::vector<std::string> facts;
      if (present(selected_->description)) facts.push_back(*selected_->description);
      facts.push_back("Rev " + selected_->revision);
      if (selected_->estimatedHours)
        facts.push_back(intl::formatDecimal(*selected_->estimatedHours, 1, 1) + "h per unit");
      form.push_back(Container({.key = ValueKey("release-bom-facts"),
                                .padding = EdgeInsets::all(12),
                                .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.08),
                                                            .borderRadius = BorderRadius::circular(10)},
                                .child = Text(joinDots(facts), {.style = theme.bodyMedium()})}));
    }
    if (!options_.empty()) {
      form.push_back(label("Options"));
      form.push_back(Text(
          "Select or leave out options for this release. Included options feed materials and the "
          "qBOM — same shape later powers Baltrune Show configurations.",
          {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
      for (const auto& line : options_) {
        // Falls back from part number to description to the id, treating empty text as missing, so
        // the tile has a title whatever the line lacks.
        std::string title = present(line.partNumber)   ? *line.partNumber
                            : present(line.description) ? *line.description
                                                        : "Option #" + std::to_string(line.id);
        std::vector<std::string> below;
        if (present(line.optionCode)) below.push_back(*line.optionCode);
        if (present(line.optionGroup)) below.push_back("Group: " + *line.optionGroup);
        below.push_back("Qty " + realToText(line.quantity));
        // The closure outlives this loop, and options_ is replaced when another BOM's lines
        // arrive, so it keeps its own copy of the line instead of a reference.
        const BomLine copy = line;
        form.push_back(CheckboxListTile({
            .key = ValueKey("release-option-" + std::to_string(line.id)),
            .value = std::find(selectedIds_.begin(), selectedIds_.end(), line.id) != selectedIds_.end(),
            .onChanged =
                [this, copy](std::optional<bool> on) {
                  setState([&] {
                    // Goes through toggleOption() because one tick can untick others of the same
                    // group. The tiles take their value from selectedIds_, so the rebuild shows
                    // all of those changes at once. A null from the checkbox counts as unticked.
                    selectedIds_ = toggleOption(options_, selectedIds_, copy, on.value_or(false));
                  });
                },
            .title = Text(title),
            .subtitle = Text(joinDots(below)),
            .controlAffinity = ListTileControlAffinity::leading,
        }));
      }
    }
    form.push_back(label("Quantity to Build"));
    // The form wrapper is there for its key: _release() reaches the field through quantityForm_ to
    // validate it and show the refusal. Zero is refused as well as an empty field.
    form.push_back(Form({.key = quantityForm_,
                         .child = NumberFormField(
                             {.key = ValueKey("release-quantity"),
                              .controller = quantity_,
                              .decoration = filled("1", theme),
                              .rules = {.kind = NumberKind::quantity,
                                        .zero = false,
                                        .required = true,
                                        .refusedText = "Enter a valid quantity."}})}));
    form.push_back(label("Required By"));
    form.push_back(dateBox(context, "release-required", Icons::calendar_today,
                           dayText(requiredDate_), "Tap to change", [this] { _pickRequired(); }));
    form.push_back(dateBox(context, "release-start", Icons::play_circle,
                           startDate_ ? "Start: " + dayText(*startDate_) : "Start date (optional)",
                           "", [this] { _pickStart(); }));
    form.push_back(TextField({.key = ValueKey("release-notes"),
                              .controller = notes_,
                              .decoration = filled("Notes (optional)", theme),
                              .maxLines = 2}));
    const auto muted = theme.bodySmall().merge({.color = theme.secondaryText()});
    form.push_back(Container(
        {.padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(10)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                          .spacing = 4,
                          .children = {
                              Text("Releasing creates a planned build order. The system will:",
                                   {.style = theme.bodyMedium()}),
                              Text("• Check current inventory vs required materials", {.style = muted}),
                              Text("• Calculate order-by dates using supplier lead times", {.style = muted}),
                              Text("• Generate build phases from BOM operations", {.style = muted}),
                              Text("You can then create purchase requests for shortages.",
                                   {.style = theme.bodyMedium()})}})}));
    // While a release is running the button gets an empty action, so a second tap has no handler
    // that could create a second order.
    form.push_back(WxButton({.key = ValueKey("release-submit"),
                             .text = releasing_ ? "Releasing…" : "Release Build Order",
                             .onPressed = releasing_ ? AsyncAction()
                                                     : AsyncAction([this]() -> base::Future<void> {
                                                         return _release().future();
                                                       }),
                             .options = {.height = 50, .width = kUnbounded,
                                         .color = theme.primary(),
                                         .borderRadius = BorderRadius::circular(12)}}));
    return ListView({.key = ValueKey("release-form"),
                     .padding = EdgeInsets::all(16),
                     .children = {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .spacing = 12,
                                          .children = std::move(form)})}});
  }

  // Draws a tappable date row. The main text gets its own key, made from the row's key plus
  // "-text", so the two must stay distinct; an empty small text adds no second line rather than a
  // blank one.
  Widget dateBox(BuildContext& context, const std::string& key, IconData icon, std::string text,
                 std::string small, std::function<void()> onTap) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> lines{Text(std::move(text), {.key = ValueKey(key + "-text"),
                                                     .style = theme.bodyLarge()})};
    if (!small.empty())
      lines.push_back(Text(std::move(small),
                           {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    return InkWell({.key = ValueKey(key),
                    .onTap = std::move(onTap),
                    .child = Container(
                        {.padding = EdgeInsets::all(14),
                         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                     .borderRadius = BorderRadius::circular(12)},
                         .child = Row({.spacing = 12,
                                       .children = {Icon(icon, {.color = theme.primary()}),
                                                    Expanded({.child = Column(
                                                                  {.crossAxisAlignment =
                                                                       CrossAxisAlignment::start,
                                                                   .children = std::move(lines)})})}})})});
  }

  Task<> _load() {
    try {
      auto boms = co_await services_.listBoms();
      if (!mounted()) co_return;
      // The BOM asked for in the arguments is looked up in the list just read. An id that is not
      // there leaves nothing chosen, and the form opens with the hint. It is copied before boms is
      // moved from below.
      std::optional<AssemblyBom> chosen;
      if (widget().args.bomId)
        for (const auto& bom : boms)
          if (bom.id == *widget().args.bomId) chosen = bom;
      setState([&] {
        boms_ = std::move(boms);
        selected_ = chosen;
        loading_ = false;
      });
      // Runs after the setState above, since _loadOptions() drops its answer unless selected_
      // already holds this BOM.
      if (chosen) co_await _loadOptions(chosen->id);
    } catch (...) {
      if (!mounted()) co_return;
      const std::string text = failureText(std::current_exception());
      setState([&] { loadError_ = text; });
    }
  }

  // A null id, or one not in boms_, clears the choice. Otherwise selected_ is set before the lines
  // are asked for, because that is what their answer is checked against.
  void _pick(std::optional<std::int64_t> id) {
    std::optional<AssemblyBom> chosen;
    for (const auto& bom : boms_)
      if (id && bom.id == *id) chosen = bom;
    setState([&] { selected_ = chosen; });
    // Nothing awaits this task, so a failure has to be caught within it. The wrapper does that and
    // shows the reason, whereas _load() awaits _loadOptions() directly and has its own catch.
    if (chosen) _loadOptionsSafely(chosen->id);
  }

  // A failed read leaves the options shown before.
  Task<> _loadOptionsSafely(std::int64_t bomId) {
    try {
      co_await _loadOptions(bomId);
    } catch (...) {
      if (mounted()) snack(context(), failureText(std::current_exception()));
    }
  }

  Task<> _loadOptions(std::int64_t bomId) {
    std::vector<BomLine> options;
    // Required lines are left out here, as they are no choice for the user. The form shows its
    // options section only if at least one optional line remains.
    for (auto& line : co_await services_.getLinesForBom(bomId))
      if (line.isOptional) options.push_back(std::move(line));
    // Answers can come back out of order. If BOM 1 is picked and then BOM 2, a late answer for 1
    // finds selected_ at 2 and is dropped, so it cannot put its options under the wrong BOM.
    if (!mounted() || !selected_ || selected_->id != bomId) co_return;
    std::vector<std::int64_t> chosen;
    const auto& passed = widget().args.selectedOptionalLineIds;
    for (const auto& line : options)
      if (passed ? passed->count(line.id) > 0 : line.defaultIncluded) chosen.push_back(line.id);
    // Lines and ticks change together, so no build shows new lines against the ticks of the old
    // ones.
    setState([&] {
      options_ = std::move(options);
      selectedIds_ = std::move(chosen);
    });
  }

  // Offers today up to 1095 days ahead. Closing the picker without a choice returns nothing and
  // leaves the date as it was.
  Task<> _pickRequired() {
    const base::DateTime first = today();
    const auto picked = co_await services_.pickDay(
        context(), {.first = first, .initial = requiredDate_, .last = addDays(first, 1095)});
    if (!mounted() || !picked) co_return;
    setState([&] { requiredDate_ = *picked; });
  }

  Task<> _pickStart() {
    // The start may lie up to 30 days back. On 10 June with a required date of 10 July, the choice
    // runs from 11 May to 10 July.
    const base::DateTime first = addDays(today(), -30);
    // A required date before the start's earliest day still leaves one day to choose.
    const base::DateTime last = std::max(requiredDate_, first);
    base::DateTime initial = startDate_.value_or(today());
    // The opening day has to lie in the range. A start of 5 July with the required date since
    // moved to 20 June opens the picker on 20 June. std::clamp needs first <= last, which the max
    // above ensures.
    initial = std::clamp(initial, first, last);
    const auto picked = co_await services_.pickDay(context(), {.first = first, .initial = initial, .last = last});
    if (!mounted() || !picked) co_return;
    setState([&] { startDate_ = *picked; });
  }

  // Checks run from the cheapest up and return before releasing_ is set, so a refused form leaves
  // the button working. After that point the method has to reach the end to clear the flag, unless
  // the screen is gone.
  Task<> _release() {
    if (!selected_) {
      snack(context(), "Select an assembly BOM first.");
      co_return;
    }
    auto* form = quantityForm_.currentState();
    // Shows the field's own message when the text is refused, so there is no snack bar for it
    // here.
    if (!form || !form->validateAndSave()) co_return;
    // Validation only accepts or refuses the text; this turns it into the number that is sent,
    // using the same quantity kind as the field's rules.
    const auto quantity = readNumber(quantity_->text(), NumberKind::quantity);
    if (!quantity) co_return;
    setState([&] { releasing_ = true; });
    const std::string notes = trimmedText(notes_->text());
    // The outcome is carried out of the try block, so one mounted() check serves both results, and
    // an exception from the navigation below cannot be reported as a failed release.
    std::optional<std::string> failure;
    std::optional<std::int64_t> built;
    try {
      // Blank notes go as no value rather than as empty text. The ticked ids become a set, since
      // their order carries no meaning, and an unset start date is passed on as empty.
      const BuildOrder order = co_await services_.releaseBuildOrder(
          selected_->id, *quantity, requiredDate_,
          notes.empty() ? std::nullopt : std::optional<std::string>(notes),
          std::set<std::int64_t>(selectedIds_.begin(), selectedIds_.end()), startDate_);
      built = order.id;
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    // Replaces the form instead of pushing on top of it, so going back from the new order does not
    // lead to a filled form that could be released again.
    if (built) {
      (void)Router::of(context()).replace("/build-orders/" + std::to_string(*built));
    } else {
      snack(context(), "Release failed: " + failure.value_or(""));
    }
    // Asked a second time because the replace above may already have taken this screen down.
    if (mounted()) setState([&] { releasing_ = false; });
  }

  BuildOrderScreenServices services_;
  std::shared_ptr<TextEditingController> quantity_, notes_;
  GlobalKey<FormState> quantityForm_;
  std::vector<AssemblyBom> boms_;
  // A copy, not a pointer into boms_, so it stays valid when that list is replaced.
  std::optional<AssemblyBom> selected_;
  std::vector<BomLine> options_;
  // Holds ids of lines in options_, each at most once as long as changes go through
  // toggleOption().
  std::vector<std::int64_t> selectedIds_;
  // The value here just fills the field until initState sets the real default.
  base::DateTime requiredDate_ = base::DateTime::now();
  std::optional<base::DateTime> startDate_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
  bool releasing_ = false;
};

}  // namespace

// Builds the set that talks to the real service. Each callable asks for the service instance when
// it is called, not when the set is built, so making or copying the set does not touch the
// service.
BuildOrderScreenServices BuildOrderScreenServices::app() {
  BuildOrderScreenServices s;
  s.listBuildOrders = [] { return BuildOrderService::instance().listBuildOrders(); };
  s.listBoms = [] { return BuildOrderService::instance().listBoms(true); };
  s.getLinesForBom = [](std::int64_t bomId) {
    return BuildOrderService::instance().getLinesForBom(bomId);
  };
  s.releaseBuildOrder = [](std::int64_t bomId, double quantity, base::DateTime required,
                           std::optional<std::string> notes, std::set<std::int64_t> selected,
                           std::optional<base::DateTime> start) {
    return BuildOrderService::instance().releaseBuildOrder(bomId, quantity, required,
                                                           std::move(notes), std::move(selected),
                                                           start);
  };
  // Maps the screens' own day choice onto the toolkit's picker, so a test can answer with a date
  // without opening a dialog.
  s.pickDay = [](BuildContext& context, DayChoice choice) {
    return showDatePicker(context, {.initialDate = choice.initial,
                                    .firstDate = choice.first,
                                    .lastDate = choice.last});
  };
  return s;
}

// Returns a copy, with the testing set taking the place of the real one as a whole. A test that
// replaces one callable must therefore fill in the others its screen uses.
BuildOrderScreenServices BuildOrderScreenServices::current() {
  return testServices() ? *testServices() : app();
}

// Call it before the screen is created, since the states take their copy in initState. Passing
// std::nullopt brings the real services back.
void BuildOrderScreenServices::setForTesting(std::optional<BuildOrderScreenServices> services) {
  testServices() = std::move(services);
}

// Gives a number only if the whole text is a finite value above zero. " 2.5 " gives 2.5, while "",
// "0", "-1" and "2,5" give nothing.
std::optional<double> releaseQuantity(const std::string& text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  // Not strtod: the user's locale is in force once the toolkit starts, and a decimal comma there
  // would make "2.5" unreadable.
  double value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [stop, error] = std::from_chars(trimmed.data(), end, value);
  // Each test catches a different case: the error code refuses text with no number and values out
  // of range such as "1e999", stop != end refuses leftovers as in "2.5kg", and isfinite refuses
  // "inf" and "nan", which from_chars reads without an error.
  if (error != std::errc() || stop != end || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// Works on its own copy of the selection and returns the new one, so the caller has to store the
// result.
std::vector<std::int64_t> toggleOption(const std::vector<BomLine>& lines, std::vector<std::int64_t> selected,
                                       const BomLine& line, bool ticked) {
  if (!ticked) {
    // Unticking removes just this id and picks no replacement, so a group may end up with nothing
    // chosen.
    std::erase(selected, line.id);
    return selected;
  }
  // Ticking one line of a group unticks the rest of it. With 4 and 5 in the group "Motor" and 7 in
  // none, ticking 5 on [4, 7] gives [7, 5]. The check for a real group matters: two lines without
  // one compare equal, so skipping it would make all ungrouped options exclude each other.
  if (line.optionGroup && !line.optionGroup->empty())
    for (const auto& other : lines)
      if (other.optionGroup == line.optionGroup) std::erase(selected, other.id);
  // A grouped line was erased along with its group and is added again here. An ungrouped one may
  // still be present, and the search keeps its id from going in twice.
  if (std::find(selected.begin(), selected.end(), line.id) == selected.end()) selected.push_back(line.id);
  return selected;
}

std::shared_ptr<StateBase> BuildOrderListScreen::createState() const {
  return std::make_shared<BuildOrderListState>();
}
std::shared_ptr<StateBase> ReleaseBuildOrderScreen::createState() const {
  return std::make_shared<ReleaseBuildOrderState>();
}

}  // namespace app
