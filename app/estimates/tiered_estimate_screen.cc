/*
 * Lets the user build an estimate in three priced tiers, then creates it and moves on to the new
 * document. The screen state owns the lines, tier names, notes and date, and both the wide and the
 * tabbed layout draw from it, so a change of width loses nothing. New lines come from a dialog
 * that hands back a finished line or nothing; edits go through setState, and totals are summed
 * again on the rebuild. Pricebook loading and saving go through a small set of replaceable
 * functions that the state copies when it starts. Work that awaits checks that the screen is still
 * mounted before it touches state.
 */
#include "app/estimates/tiered_estimate_screen.h"

#include <array>
#include <exception>
#include <limits>
#include <utility>

#include "app/services/documents/document_navigation.h"
#include "app/services/pricebook/pricebook_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/field_numbers.h"
#include "app/utils/local_datetime.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/document_editor.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;

constexpr const char* kTitle = "Good / Better / Best Estimate";
constexpr const char* kAddGoodFirst = "Add at least one item to the Good tier.";
constexpr const char* kSelectClient = "Select a client before saving.";
const Color kBrandGreen{0xff4b986c};

// Holds the replacement services, if there are any. It returns a reference to a function-local
// static, so setForTesting can assign through it and current reads the same object.
std::optional<TieredEstimateServices>& testServices() {
  static std::optional<TieredEstimateServices> services;
  return services;
}

// The amount is passed on as decimal text, and the currency is fixed to US dollars.
std::string currency(Money amount) { return intl::formatCurrency(amount.toString(), "USD"); }

// At least one decimal: 2 reads "2.0".
std::string quantityText(Money quantity) {
  // Text that already has a point is left alone, so 1.25 stays "1.25".
  std::string text = quantity.toString();
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

Color tierColor(EstimateTier tier) {
  switch (tier) {
    case EstimateTier::good: return Color(0xff43a047);
    case EstimateTier::better: return Color(0xff1976d2);
    case EstimateTier::best: return Color(0xff8e24aa);
  }
  // Reached only by a value outside the three cases, which then gets the Good tier's colour.
  return Color(0xff43a047);
}

// Builds a widget key such as "tiered-add-" followed by the tier's own key. The tier has to be
// part of it because the wide layout shows three columns with the same controls side by side.
std::string keyOf(const char* what, EstimateTier tier) {
  return std::string("tiered-") + what + "-" + std::string(tierKey(tier));
}

Widget iconLabel(IconData icon, const std::string& label, std::optional<Color> colour = {}) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 6,
              .children = {Icon(icon, {.size = 18, .color = colour}),
                           Text(label, {.style = TextStyle{.color = colour}})}});
}

// ---- the add line dialog

struct AddLineItemDialogProps {
  Key key;
  // The dialog's own copy of the list. The row indexes used by the dialog refer to this copy, so a
  // pricebook that finishes loading on the screen behind it cannot shift them.
  std::vector<ServiceItem> pricebook;
};

class AddLineItemDialog : public StatefulWidget {
 public:
  explicit AddLineItemDialog(AddLineItemDialogProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  // Only declared here, since its body needs the complete state class, which follows.
  std::shared_ptr<StateBase> createState() const override;
  AddLineItemDialogProps props;
};

// Holds the three text controllers and the chosen row while the dialog is open. Picking a
// pricebook row merely fills the same fields that manual entry uses, so both ways end in _add and
// pass the same checks.
class AddLineItemDialogState : public State<AddLineItemDialog> {
 public:
  void dispose() override {
    // The pointers are null from here on. _add and _selectPricebookItem use them without a check,
    // so neither may run after this.
    description_.reset();
    quantity_.reset();
    price_.reset();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The button handlers run after build has returned and keep this pointer, so the context has
    // to outlive them.
    BuildContext* ctx = &context;
    const auto& items = widget().props.pricebook;
    std::vector<Widget> children;
    const TextStyle label = theme.bodySmall().merge({.color = theme.secondaryText()});
    // With an empty pricebook, because it is still loading, failed to load or has no items, the
    // list and both headings are left out and the description field takes the focus instead.
    if (!items.empty()) {
      children.push_back(Text("From pricebook:", {.style = label}));
      // At 48 per row, a height of 140 shows two full rows and most of a third; the others are
      // reached by scrolling.
      children.push_back(SizedBox(
          {.height = 140,
           .child = ListViewBuilder(
               {.key = ValueKey("tiered-line-pricebook"),
                .itemCount = static_cast<int>(items.size()),
                .itemBuilder = [this](BuildContext&, int i) {
                  // Read through widget() when the row is built. The local reference from build
                  // would be gone by then, so the lambda captures only this.
                  const ServiceItem& item =
                      widget().props.pricebook[static_cast<std::size_t>(i)];
                  return ListTile({.key = ValueKey("tiered-line-item-" + std::to_string(i)),
                                   .title = Text(item.name, {.maxLines = 1,
                                                             .overflow = TextOverflow::ellipsis}),
                                   .subtitle = Text(item.category),
                                   .trailing = Text(currency(item.basePrice)),
                                   .dense = true,
                                   .selected = chosen_ == i,
                                   .onTap = [this, i] { _selectPricebookItem(i); }});
                },
                .itemExtent = 48})}));
      children.push_back(Divider({.height = 16}));
      children.push_back(Text("Or enter manually:", {.style = label}));
    }
    children.push_back(TextFormField({.key = ValueKey("tiered-line-description"),
                                      .controller = description_,
                                      .decoration = {.labelText = "Description *"},
                                      .autofocus = items.empty(),
                                      .required = true}));
    // The line is quoted as typed: a quantity above 0 and a price (below 0 for a credit).
    children.push_back(Row(
        {.spacing = 12,
         .children = {Expanded({.child = NumberFormField(
                                    {.key = ValueKey("tiered-line-qty"),
                                     .controller = quantity_,
                                     .decoration = {.labelText = "Qty"},
                                     .rules = {.kind = NumberKind::quantity,
                                               .zero = false,
                                               .required = true}})}),
                      Expanded({.flex = 2,
                                .child = NumberFormField(
                                    {.key = ValueKey("tiered-line-price"),
                                     .controller = price_,
                                     .decoration = {.labelText = "Unit price", .prefixText = "$ "},
                                     .rules = {.kind = NumberKind::money,
                                               .negative = true,
                                               .required = true}})})}}));
    // The form key links the fields to _add, which validates them all through form_ before it
    // reads them. Cancel pops without a value, which _addItem takes as nothing to add.
    return AlertDialog({
        .key = ValueKey("tiered-line-dialog"),
        .title = Text("Add line item"),
        .content = SizedBox(
            {.width = 380,
             .child = Form({.key = form_,
                            .child = SingleChildScrollView(
                                {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 8,
                                                  .children = std::move(children)})})})}),
        .actions = {TextButton({.key = ValueKey("tiered-line-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("tiered-line-add"),
                                  .onPressed = [this, ctx] { _add(*ctx); },
                                  .child = Text("Add")})},
        // The 380-wide content and the dialog's own padding.
        .width = 428,
    });
  }

 private:
  // Overwrites all three fields, including anything already typed, and sets the quantity back to
  // 1. The fields can still be edited afterwards: the line is built from their text, and chosen_
  // only marks the row in the list.
  void _selectPricebookItem(int index) {
    const ServiceItem& item = widget().props.pricebook[static_cast<std::size_t>(index)];
    setState([&] {
      chosen_ = index;
      description_->setText(item.name);
      price_->setText(item.basePrice.toString(2));
      quantity_->setText("1");
    });
  }

  void _add(BuildContext& context) {
    // The dialog stays open while a field says why it cannot be added.
    if (!form_.currentState() || !form_.currentState()->validate()) return;
    const std::string description = trimText(description_->text());
    // Stops a description made up only of blanks, which is empty once trimmed.
    if (description.empty()) return;
    DocumentLineInput line;
    line.description = description;
    // Validation has passed by now, so the fallbacks of 1 for the quantity and 0 for the price
    // apply only if the text still gives no number.
    line.quantity = fieldNumber(quantity_->text(), NumberKind::quantity).value_or(Money::fromInt(1));
    line.unitPrice = fieldNumber(price_->text(), NumberKind::money).value_or(Money());
    // Closes the dialog and hands the line to the showDialog call that _addItem is waiting on.
    Navigator::pop(context, line);
  }

  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> description_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> quantity_ = TextEditingController::create("1");
  std::shared_ptr<TextEditingController> price_ = TextEditingController::create();
  // Row indexes start at 0, so -1 matches no row and nothing is marked at first.
  int chosen_ = -1;
};

std::shared_ptr<StateBase> AddLineItemDialog::createState() const {
  return std::make_shared<AddLineItemDialogState>();
}

// ---- the screen

class TieredEstimateState : public State<TieredEstimateScreen> {
 public:
  void initState() override {
    // Has to come before _loadPricebook, which calls services_.pricebook. The copy is kept for the
    // life of the screen, so later changes to the test services do not reach it.
    services_ = TieredEstimateServices::current();
    // The length must equal the number of tabs and pages, which are built with one per entry of
    // kEstimateTiers.
    tabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    // A tab change rebuilds the screen. The id that addListener returns is stored because dispose
    // needs it to detach this listener.
    tabListener_ = tabs_->addListener([this] {
      if (mounted()) setState([] {});
    });
    // The name controllers must exist before the first build, since page and tierColumn use them
    // without a null check.
    for (EstimateTier tier : kEstimateTiers)
      names_[index(tier)] = TextEditingController::create(std::string(defaultTierName(tier)));
    _loadPricebook();
  }

  void dispose() override {
    // Detached before the pointer is dropped: the tab widgets were given the same shared
    // controller and may keep it alive, and the listener holds a bare pointer to this state.
    if (tabListener_) tabs_->removeListener(*tabListener_);
    tabs_.reset();
    for (auto& name : names_) name.reset();
    notes_.reset();
    State::dispose();
  }

  Widget build(BuildContext&) override {
    // The choice of layout follows the width given to this widget, so it is made again when that
    // width changes. A width of exactly kTieredWideWidth already counts as wide.
    return LayoutBuilder({.key = ValueKey("tiered-layout"),
                          .builder = [this](BuildContext& context, const BoxConstraints& c) {
                            return page(context, c.maxWidth >= kTieredWideWidth);
                          }});
  }

 private:
  // Turns a tier into its array slot. The enum values have to stay within 0 to 2, because lines_
  // and names_ have three slots and operator[] checks no bounds.
  static std::size_t index(EstimateTier tier) { return static_cast<std::size_t>(tier); }
  std::vector<DocumentLineInput>& linesOf(EstimateTier tier) { return lines_[index(tier)]; }

  // Summed from the lines at each call and never stored, so there is no total to update when a
  // line is added, removed or copied.
  Money _totalFor(EstimateTier tier) const { return TierItems{lines_[index(tier)]}.total(); }

  Task<> _loadPricebook() {
    try {
      auto items = co_await services_.pricebook();
      // The wait can outlast the screen, hence the test. Items that arrive while the add dialog is
      // open show up only the next time it is opened.
      if (mounted()) setState([&] { pricebook_ = std::move(items); });
    } catch (...) {
      // Manual entry still works without the pricebook.
    }
  }

  Task<> _addItem(EstimateTier tier) {
    // Tested before the dialog opens, so nobody fills in a line that could not be added.
    // _copyFromTier needs no such test, as it replaces one list with another that has already met
    // this limit.
    if (linesOf(tier).size() >= static_cast<std::size_t>(kTierBandSize)) {
      showEditorSnack(context(), kTierFull);
      co_return;
    }
    // The builder captures a copy of the pricebook as it is at this moment, because it runs later
    // and pricebook_ may have been replaced by then.
    auto line = co_await showDialog<DocumentLineInput>(
        context(), {.builder = [items = pricebook_](BuildContext&) {
          return make<AddLineItemDialog>(AddLineItemDialogProps{.pricebook = items});
        }});
    // Empty when the dialog was cancelled. The mounted test covers a screen that closed while the
    // dialog was up.
    if (!line || !mounted()) co_return;
    setState([&] { linesOf(tier).push_back(std::move(*line)); });
  }

  void _removeItem(EstimateTier tier, std::size_t position) {
    setState([&] {
      auto& lines = linesOf(tier);
      // A position beyond the end is ignored: with two lines left, 0 and 1 remove a line and 2
      // does nothing. Later lines move up by one, and the rebuild gives their rows new positions.
      if (position < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(position));
    });
  }

  // Replaces the target's lines instead of adding to them, so copying from an empty tier empties
  // the target. The lines are copied by value, and later changes to one tier leave the other as it
  // is. Tier names are not copied.
  void _copyFromTier(EstimateTier from, EstimateTier to) {
    setState([&] { linesOf(to) = linesOf(from); });
  }

  Task<> _pickDate() {
    // The earliest day on offer is today, taken at local midnight so that the time of day does not
    // matter. The picker opens on the date already chosen or, without one, on the day given by an
    // offset of 30; the last day uses an offset of 365.
    const base::DateTime first = localMidnight(base::DateTime::now());
    auto picked = co_await showDatePicker(
        context(), {.initialDate = validUntil_.value_or(localMidnight(first, 30)),
                    .firstDate = first,
                    .lastDate = localMidnight(first, 365)});
    // Cancelling the picker keeps the earlier date.
    if (!picked || !mounted()) co_return;
    setState([&] { validUntil_ = *picked; });
  }

  // Checks the input, gathers copies of it and asks the service to create the estimate. The copies
  // matter on failure: the screen's own lines, names and notes are still there, so the user can
  // try again without entering them anew.
  Task<> _save() {
    // The disabled button takes effect only on the next build, so this test stops a second call
    // that arrives before that.
    if (saving_) co_return;
    // Only the Good tier is compulsory. Both checks come before saving_ is set, so their early
    // returns leave the button usable.
    if (linesOf(EstimateTier::good).empty()) {
      showEditorSnack(context(), kAddGoodFirst);
      co_return;
    }
    // Ids start at 1 here, so 0 or a negative value means that no client was chosen.
    if (widget().clientId < 1) {
      showEditorSnack(context(), kSelectClient);
      co_return;
    }
    setState([&] { saving_ = true; });
    std::map<std::string, std::string> names;
    std::map<EstimateTier, TierItems> lines;
    for (EstimateTier tier : kEstimateTiers) {
      const std::string name = trimText(names_[index(tier)]->text());
      // All three names are sent, even for tiers without lines, and a name left blank goes back to
      // the tier's default.
      names[std::string(tierKey(tier))] = name.empty() ? std::string(defaultTierName(tier)) : name;
      // An empty tier gets no entry in the map at all. With lines in Good and Best only, the map
      // has two entries while names has three.
      if (!linesOf(tier).empty()) lines[tier] = TierItems{linesOf(tier)};
    }
    const std::string notes = trimText(notes_->text());
    std::string failure;
    try {
      // Notes that are blank after trimming are sent as none, not as an empty string. The names
      // and lines maps are moved from, so they must not be read after this call.
      const std::int64_t id = co_await services_.create(
          widget().clientId, positiveId(widget().jobId),
          notes.empty() ? std::nullopt : std::optional(notes), std::move(names), std::move(lines),
          validUntil_);
      // On success saving_ is left set, so the button stays disabled until the new document has
      // taken this screen's place and a second tap cannot create another estimate.
      if (!mounted()) co_return;
      (void)DocumentNavigation::replaceDocument(context(), {{"estimateId", id}});
      co_return;
    } catch (...) {
      // The text has to be taken inside the handler, because current_exception returns null once
      // the handler has ended.
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    showEditorSnack(context(), "Failed to save: " + failure);
    // Enables the button again for another attempt; the failure path is the only one that gets
    // here.
    setState([&] { saving_ = false; });
  }

  // ---- layout

  Widget page(BuildContext& context, bool wide) {
    const auto& theme = WexloomTheme::of(context);
    BuildContext* ctx = &context;
    Widget bottom;
    if (!wide) {
      std::vector<Tab> tabs;
      for (EstimateTier tier : kEstimateTiers) {
        tabs.push_back(Tab{
            .child = Column({.key = ValueKey(keyOf("tab", tier)),
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Text(names_[index(tier)]->text(),
                                               {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                                          Text(currency(_totalFor(tier)),
                                               {.style = theme.bodySmall().merge(
                                                    {.color = theme.secondaryText()})})}})});
      }
      bottom = TabBar({.key = ValueKey("tiered-tabs"),
                       .controller = tabs_,
                       .tabs = std::move(tabs),
                       .labelColor = theme.primaryText()});
    }
    Widget body = wide ? desktopLayout(context) : mobileLayout(context);
    return Scaffold({
        .appBar = AppBar({.leading = IconButton({.key = ValueKey("tiered-back"),
                                                 .onPressed = [ctx] { leaveEditor(*ctx); },
                                                 .tooltip = "Back",
                                                 .child = Icon(Icons::arrow_back)}),
                          .automaticallyImplyLeading = false,
                          .title = Text(kTitle, {.style = theme.titleLarge()}),
                          .bottom = bottom,
                          .backgroundColor = theme.primaryBackground(),
                          .foregroundColor = theme.primaryText()}),
        .body = body,
        .bottomNavigationBar = Padding(
            {.padding = EdgeInsets::fromLTRB(16, 8, 16, 16),
             .child = SizedBox(
                 {.width = std::numeric_limits<double>::infinity(),
                  .child = FilledButton(
                      {.key = ValueKey("tiered-save"),
                       .onPressed = saving_ ? std::function<void()>()
                                            : std::function<void()>([this] { _save(); }),
                       .child = Text(saving_ ? "Saving…" : "Create Estimate")})})}),
        .backgroundColor = theme.primaryBackground(),
    });
  }

  Widget desktopLayout(BuildContext& context) {
    std::vector<Widget> columns;
    for (EstimateTier tier : kEstimateTiers) {
      // The three columns share the width equally, and Better is the one drawn with emphasis.
      columns.push_back(Expanded({.child = tierColumn(context, tier, tier == EstimateTier::better)}));
    }
    return Padding({.padding = EdgeInsets::all(16),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 12,
                                     .children = {Expanded({.child = Row(
                                                                {.key = ValueKey("tiered-columns"),
                                                                 .crossAxisAlignment =
                                                                     CrossAxisAlignment::stretch,
                                                                 .spacing = 12,
                                                                 .children = std::move(columns)})}),
                                                  notesFooter(context)}})});
  }

  Widget mobileLayout(BuildContext& context) {
    std::vector<Widget> pages;
    // Pages are made in the same order as the tabs in page, and both use tabs_, so page and tab at
    // one index belong to the same tier. No page is emphasised, as only one tier is in view at a
    // time.
    for (EstimateTier tier : kEstimateTiers) {
      pages.push_back(Padding({.padding = EdgeInsets::all(12),
                               .child = tierColumn(context, tier, /*emphasised=*/false)}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = {Expanded({.child = TabBarView({.key = ValueKey("tiered-pages"),
                                                                .controller = tabs_,
                                                                .children = std::move(pages)})}),
                                Padding({.padding = EdgeInsets::fromLTRB(12, 0, 12, 8),
                                         .child = notesFooter(context)})}});
  }

  // Draws one tier for either layout: a header with the editable name and the total, the lines in
  // the space that is left, and the buttons below. The parent must limit its height, because the
  // list sits in an Expanded.
  Widget tierColumn(BuildContext& context, EstimateTier tier, bool emphasised) {
    const auto& theme = WexloomTheme::of(context);
    const Color colour = tierColor(tier);
    const auto& lines = linesOf(tier);

    Widget header = Container({
        .padding = EdgeInsets::fromLTRB(12, 4, 12, 4),
        .color = colour.withOpacity(0.12),
        .child = Row({.spacing = 8,
                      .children = {Expanded({.child = TextField(
                                                 {.key = ValueKey(keyOf("name", tier)),
                                                  .controller = names_[index(tier)],
                                                  .decoration = {.hintText = "Tier name",
                                                                 .filled = true,
                                                                 .fillColor = Colors::transparent},
                                                  .style = theme.titleMedium().merge(
                                                      {.fontWeight = 700}),
                                                  .onChanged = [this](const std::string&) {
                                                    // The controller already has the new text, so there
                                                    // is nothing to change here; the empty setState only
                                                    // triggers the rebuild that brings the tab label up
                                                    // to date.
                                                    setState([] {});
                                                  }})}),
                                   Text(currency(_totalFor(tier)),
                                        {.key = ValueKey(keyOf("total", tier)),
                                         .style = theme.titleMedium().merge(
                                             {.color = colour, .fontWeight = 700})})}}),
    });

    Widget body;
    if (lines.empty()) {
      body = Center(Text("No items yet", {.key = ValueKey(keyOf("empty", tier)),
                                          .style = theme.bodyMedium().merge(
                                              {.color = theme.secondaryText()})}));
    } else {
      // The rows are built later, so the builder captures the tier and looks the line up again
      // instead of keeping the local reference to the list.
      body = ListViewBuilder({.key = ValueKey(keyOf("lines", tier)),
                              .itemCount = static_cast<int>(lines.size()),
                              .itemBuilder = [this, tier](BuildContext& c, int i) {
                                return lineRow(c, tier, static_cast<std::size_t>(i));
                              },
                              .itemExtent = 60});
    }

    std::vector<Widget> footer;
    // Good has no tier before it and gets no copy button. Better copies from Good, and Best copies
    // from Better.
    if (tier != EstimateTier::good) {
      const EstimateTier source =
          tier == EstimateTier::better ? EstimateTier::good : EstimateTier::better;
      footer.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton({.key = ValueKey(keyOf("copy", tier)),
                                .onPressed = [this, source, tier] { _copyFromTier(source, tier); },
                                .child = iconLabel(Icons::content_copy, "Copy previous tier")})}));
    }
    footer.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = OutlinedButton({.key = ValueKey(keyOf("add", tier)),
                                  .onPressed = [this, tier] { _addItem(tier); },
                                  .style = {.foregroundColor = [colour](const WidgetStates&) {
                                              return std::optional(colour);
                                            },
                                            .side = BorderSide{.color = colour, .width = 1}},
                                  .child = iconLabel(Icons::add, "Add item", colour)})}));

    return Container({
        .key = ValueKey(keyOf("column", tier)),
        .decoration =
            BoxDecoration{.color = emphasised ? kBrandGreen.withOpacity(0.04)
                                              : theme.secondaryBackground(),
                          .border = Border::all(emphasised
                                                    ? BorderSide{.color = kBrandGreen, .width = 2}
                                                    : BorderSide{.color = theme.alternate(), .width = 1}),
                          .borderRadius = BorderRadius::circular(12)},
        .clipBehavior = Clip::antiAlias,
        .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                         .children = {header, Expanded({.child = body}),
                                      Padding({.padding = EdgeInsets::all(8),
                                               .child = Column({.crossAxisAlignment =
                                                                    CrossAxisAlignment::stretch,
                                                                .spacing = 4,
                                                                .children = std::move(footer)})})}}),
    });
  }

  Widget lineRow(BuildContext& context, EstimateTier tier, std::size_t position) {
    const auto& theme = WexloomTheme::of(context);
    // There is no bounds check: position must be below the size of the list, which itemCount in
    // tierColumn ensures.
    const DocumentLineInput& line = linesOf(tier)[position];
    const std::string key = keyOf("line", tier) + "-" + std::to_string(position);
    return Padding({
        .key = ValueKey(key),
        .padding = EdgeInsets::fromLTRB(12, 6, 4, 6),
        .child = Row({.spacing = 8,
                      .children = {
                          Expanded({.child = Column(
                                        {.crossAxisAlignment = CrossAxisAlignment::start,
                                         .mainAxisSize = MainAxisSize::min,
                                         .children = {Text(line.description,
                                                           {.maxLines = 2,
                                                            .overflow = TextOverflow::ellipsis}),
                                                      Text(quantityText(line.quantity) + " × " +
                                                               currency(line.unitPrice),
                                                           {.style = theme.bodySmall().merge(
                                                                {.color = theme.secondaryText()})})}})}),
                          Text(currency(line.amount()),
                               {.style = theme.bodyMedium().merge({.fontWeight = 600})}),
                          IconButton({.key = ValueKey(key + "-remove"),
                                      .onPressed = [this, tier,
                                                    position] { _removeItem(tier, position); },
                                      .tooltip = "Remove",
                                      .child = Icon(Icons::close, {.size = 16})}),
                      }}),
    });
  }

  // Shared by both layouts and always tied to the same notes_ controller, so the text survives a
  // switch between them. Its content is read and trimmed only when saving.
  Widget notesFooter(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return Row({
        .crossAxisAlignment = CrossAxisAlignment::center,
        .spacing = 12,
        .children = {Expanded({.child = TextField({.key = ValueKey("tiered-notes"),
                                                   .controller = notes_,
                                                   .decoration = {.hintText =
                                                                      "Notes to customer (optional)",
                                                                  .filled = true,
                                                                  .fillColor =
                                                                      theme.secondaryBackground(),
                                                                  .borderRadius =
                                                                      BorderRadius::circular(10)},
                                                   .maxLines = 2,
                                                   .minLines = 2})}),
                     TextButton({.key = ValueKey("tiered-valid-until"),
                                 .onPressed = [this] { _pickDate(); },
                                 .child = iconLabel(Icons::calendar_today,
                                                    validUntil_ ? tieredValidUntilLabel(*validUntil_)
                                                                : "Valid until")})},
    });
  }

  TieredEstimateServices services_;
  std::shared_ptr<TabController> tabs_;
  // Empty until initState has added the listener; dispose removes the listener only if this is
  // set.
  std::optional<base::Listenable::ListenerId> tabListener_;
  std::array<std::vector<DocumentLineInput>, 3> lines_;
  std::array<std::shared_ptr<TextEditingController>, 3> names_;
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
  // Stays empty until a date is picked, and is then passed to create as none.
  std::optional<base::DateTime> validUntil_;
  bool saving_ = false;
  // Empty until loading succeeds, and left empty if it fails.
  std::vector<ServiceItem> pricebook_;
};

}  // namespace

std::string tieredValidUntilLabel(const base::DateTime& day) {
  // Converted to local time first, because the calendar day can differ: 03:00 UTC on 2 March is
  // still 1 March at UTC-5 and reads "Until 3/1". The year is not shown.
  const base::DateTime local = day.toLocal();
  return "Until " + std::to_string(local.month()) + "/" + std::to_string(local.day());
}

// Builds the real services. Each lambda looks up its instance when it is called, so creating this
// struct does not yet touch either service.
TieredEstimateServices TieredEstimateServices::app() {
  return {.pricebook = [] { return PricebookService::instance().listItems(); },
          .create =
              [](std::int64_t clientId, std::optional<std::int64_t> jobId,
                 std::optional<std::string> notes, std::map<std::string, std::string> names,
                 std::map<EstimateTier, TierItems> lines, std::optional<base::DateTime> validUntil) {
                return TieredEstimateService::instance().createTieredEstimate(
                    clientId, jobId, std::move(notes), std::move(names), std::move(lines),
                    validUntil);
              }};
}

// Test services win as long as they are set. The result is a copy, and the screen asks for it
// once, in initState, so replacements have to be set before the screen is created.
TieredEstimateServices TieredEstimateServices::current() {
  return testServices() ? *testServices() : app();
}

// Passing an empty optional brings the real services back for screens opened afterwards.
void TieredEstimateServices::setForTesting(std::optional<TieredEstimateServices> services) {
  testServices() = std::move(services);
}

// Any client id is accepted here, including 0; it is _save that refuses an id below 1.
TieredEstimateScreen::TieredEstimateScreen(std::int64_t clientId, std::optional<std::int64_t> jobId,
                                           Key key)
    : StatefulWidget(std::move(key)), clientId(clientId), jobId(jobId) {}

std::shared_ptr<StateBase> TieredEstimateScreen::createState() const {
  return std::make_shared<TieredEstimateState>();
}

}  // namespace app
