/*
 * Draws an estimate's lines as editable cards and runs the dialogs that add to them. The drafts
 * are shared with the editor and edited in place: a card's handler writes to its draft, redraws
 * the card and calls onChanged, which the sections' state passes on so that the totals follow. A
 * picked item or part goes up to the sections' state, which lets the editor apply it, then redraws
 * and shows any notice. The dialogs and the sheet yield an empty optional when cancelled, and the
 * callers then leave the lines alone. Each card fills its suggestion cache while building and
 * reads it again on a tap.
 */
#include "app/estimates/estimate_line_cards.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/services/parts/parts_pricing.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/labor_dialog.h"
#include "app/widgets/pricebook_picker.h"
#include "engine/core/builders.h"
#include "engine/core/default_tab_controller.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/tooltip.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kPriceTagIcon{0xf05b};
const IconData kAddOnOnIcon{0xe147};   // add_circle
const IconData kAddOnOffIcon{0xe148};  // add_circle_outline
const IconData kUploadIcon{0xe2c6};    // file_upload

// The currency is fixed to USD, in step with the "$ " prefix on the price and cost fields. The
// amount reaches the formatter as text, not as a double.
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

// Names such as "line-qty" repeat on every card, so they tell widgets apart only within one card.
// Across cards, the position key that _card sets makes the difference.
Key key(const std::string& name) {
  return ValueKey(name);
}

Widget iconLabel(IconData icon, const std::string& label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 4,
              .children = {Icon(icon, {.size = 18}), Text(label)}});
}

// The state behind a card: it keeps the last suggestions, so a redraw of the screen does not
// search the catalog again for every line.
class EstimateLineCardState : public State<EstimateLineCard> {
 public:
  Widget build(BuildContext& context) override {
    const auto& p = widget().props;
    const auto& theme = WexloomTheme::of(context);
    // A reference to the shared draft, not a copy: the text controllers used below belong to it,
    // and the handlers change the same object through the props.
    EstimateLineDraft& line = *p.line;
    const bool isLabor = line.kind == EstimateLineKind::labor;
    // Kept apart from isLabor because the two drive different things: isLabor picks the labels and
    // the number rules, while isPart opens the cost, markup and install rows.
    const bool isPart = line.kind == EstimateLineKind::part;
    std::vector<Widget> rows;

    // The add-on colour is worked out now and captured by value, because the style callback can
    // run after this build has returned and must not rely on the local theme reference or the
    // draft.
    std::vector<Widget> header = {
        Expanded({.child = Text(p.title, {.style = theme.titleSmall()})}),
        Tooltip(
            {.message =
                 line.isOptional ? "Customer chooses this add-on" : "Mark as an optional add-on",
             .child = TextButton(
                 {.key = key("line-addon"),
                  .onPressed = [this] { _toggleAddOn(); },
                  .style = {.foregroundColor =
                                [color = line.isOptional ? theme.primary() : theme.secondaryText()](
                                    const WidgetStates&) -> std::optional<Color> { return color; }},
                  .child = iconLabel(line.isOptional ? kAddOnOnIcon : kAddOnOffIcon, "Add-on")})})};
    // The button is left out, not disabled, when the line may not be removed. EstimateLineSections
    // decides this from the number of lines.
    if (p.canRemove)
      header.push_back(IconButton({.key = key("line-remove"),
                                   .onPressed = p.onRemove,
                                   .tooltip = "Remove",
                                   .child = Icon(Icons::close)}));
    rows.push_back(Row({.children = std::move(header)}));

    // The catalog must not be null: it is dereferenced here and in _suggestions on each build. A
    // catalog without pricebook items is fine and just hides the button.
    if (!p.catalog->pricebookItems().empty())
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child = TextButton({.key = key("line-from-pricebook"),
                                .onPressed = [this] { _openPricebook(); },
                                .child = Text("From pricebook", {.style = theme.bodySmall()})})}));

    rows.push_back(
        TextField({.key = key("line-description"),
                   .controller = line.descriptionController,
                   .decoration = {.labelText = "Description (type to search pricebook / parts)"},
                   .onChanged = [this](const std::string&) { _descriptionTyped(); }}));

    // Refers to cached_ itself, so the tiles must be built before anything can refill the cache.
    // Each tap handler keeps only the index, which _pickSuggestion checks against the list as it
    // stands at the time of the tap.
    const auto& suggestions = _suggestions();
    if (!suggestions.empty()) {
      std::vector<Widget> tiles;
      for (std::size_t i = 0; i < suggestions.size(); ++i) {
        const auto& s = suggestions[i];
        tiles.push_back(
            ListTile({.key = key("line-suggestion-" + std::to_string(i)),
                      .leading = Icon(s.item ? kPriceTagIcon : Icons::inventory_2,
                                      {.size = 20, .color = theme.secondaryText()}),
                      .title = Text(s.title, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                      .subtitle = Text(s.subtitle, {.style = theme.bodySmall()}),
                      .trailing = Text(currency(s.price)),
                      .dense = true,
                      .onTap = [this, i] { _pickSuggestion(i); }}));
      }
      // The list scrolls within 160 units of height, so a long set of matches does not push the
      // quantity and price fields far down the card.
      rows.push_back(
          ConstrainedBox({.constraints = {.maxHeight = 160},
                          .child = SingleChildScrollView(
                              {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .children = std::move(tiles)})})}));
    }

    // A line without a description is not stored; one with a description is quoted as typed, so
    // it needs a quantity above 0 and a price (below 0 for a credit).
    const bool named = line.hasDescription();
    // The rules are rebuilt with the card, and _descriptionTyped redraws it, so they follow the
    // description as it is typed. With no description, a quantity of 0 or a blank price is
    // accepted; once the line is named, both are refused. A price such as -20 passes either way,
    // as a credit.
    rows.push_back(Row(
        {.spacing = 12,
         .children = {
             Expanded({.child = NumberFormField(
                           {.key = key("line-qty"),
                            .controller = line.qtyController,
                            .decoration = {.labelText = isLabor ? "Hours" : "Qty"},
                            .rules = {.kind = isLabor ? NumberKind::hours : NumberKind::quantity,
                                      .zero = !named,
                                      .required = named},
                            .onChanged = [this](const std::string&) { _changed(); }})}),
             Expanded({.child = NumberFormField(
                           {.key = key("line-price"),
                            .controller = line.unitPriceController,
                            .decoration = {.labelText = isLabor ? "Rate / hr" : "Unit price",
                                           .prefixText = "$ "},
                            .rules = {.kind = NumberKind::money, .negative = true, .required = named},
                            .onChanged = [this](const std::string&) { _priceTyped(); }})}),
         }}));

    // Without the right to edit markups, the cost, the markup and the note are all hidden, but the
    // price stays editable, and _priceTyped still brings the draft's markup into line with it.
    if (isPart && p.canEditMarkup) {
      // A blank cost is no cost on file; a blank markup is the default one; a markup below 0
      // charges the cost.
      rows.push_back(Row(
          {.spacing = 12,
           .children = {
               Expanded({.child = NumberFormField(
                             {.key = key("line-cost"),
                              .controller = line.costController,
                              .decoration = {.labelText = "Cost", .prefixText = "$ "},
                              .rules = {.kind = NumberKind::money},
                              .onChanged = [this](const std::string&) { _costOrMarkupTyped(); }})}),
               Expanded({.child = NumberFormField(
                             {.key = key("line-markup"),
                              .controller = line.markupController,
                              .decoration = {.labelText = "Markup %", .suffixText = "%"},
                              .rules = {.kind = NumberKind::percent, .negative = true},
                              .onChanged = [this](const std::string&) { _costOrMarkupTyped(); }})}),
           }}));
      rows.push_back(Text(_markupNote(), {.key = key("line-markup-note"),
                                          .style = theme.bodySmall().merge(
                                              TextStyle{.color = theme.secondaryText()})}));
    }

    // The press goes straight to the owner's callback. The card does not call _changed here,
    // because the sections' state redraws and notifies after the editor has attached the process.
    if (isPart)
      rows.push_back(Align(
          {.alignment = Alignments::centerLeft,
           .child =
               TextButton({.key = key("line-install"),
                           .onPressed = p.onAttachProcess,
                           .child = iconLabel(Icons::build, "Add install labor / process")})}));

    return Card(
        {.child = Padding({.padding = EdgeInsets::all(12),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 8,
                                            .children = std::move(rows)})})});
  }

 private:
  // Everything the suggestion search depends on. The defaulted comparison covers each field, so a
  // new input to the search must be added here too, or the card would go on showing stale matches.
  struct CacheKey {
    // Card keys follow the line's position, so after a removal this state may be given another
    // line. Comparing the draft's address forces a new search then.
    const EstimateLineDraft* line = nullptr;
    // Compared by address: a new catalog object triggers a search, while a change inside the same
    // object would not.
    const EstimateLineCatalog* catalog = nullptr;
    std::string description;
    // These two flags change when a pick links the line or typing unlinks it, so the search runs
    // again even if the description text is the same as before.
    bool fromPricebook = false;
    bool fromCatalog = false;
    Money markup;
    bool operator==(const CacheKey&) const = default;
  };

  // Returns the stored matches, searching again only when an input differs from the last call. The
  // reference stays valid until the next refill, so a caller that may cause a redraw has to copy
  // what it needs first.
  const std::vector<EstimateLineSuggestion>& _suggestions() {
    const auto& p = widget().props;
    CacheKey now{p.line.get(),
                 p.catalog.get(),
                 p.line->descriptionController->text(),
                 p.line->serviceItemId.has_value(),
                 p.line->partId.has_value(),
                 p.defaultMarkup};
    // The first call has no key yet and so always searches. A redraw after a change of quantity
    // alone gives an equal key and reuses the list; one more letter in the description gives a
    // different key and a new search.
    if (!cacheKey_ || !(*cacheKey_ == now)) {
      cachedCatalog_ = p.catalog;
      cached_ = matchingSuggestions(*p.catalog, now.description, now.fromPricebook, now.fromCatalog,
                                    now.markup);
      // Moved last, because the search above still reads the description from it.
      cacheKey_ = std::move(now);
    }
    return cached_;
  }

  // Explains the price in one of three ways. With a cost of 80, a price of 100 and a markup of 25,
  // it names the charge and the 25% markup. With a cost of 0 and a default markup of 30, it says
  // that 30% will apply once a cost is entered. With neither above 0, it points to the setting. A
  // negative cost counts as no cost on file.
  std::string _markupNote() const {
    const auto& p = widget().props;
    const EstimateLineDraft& line = *p.line;
    if (line.cost() > Money())
      return "Charge " + currency(line.unitPrice()) + " includes " +
             PartsPricing::formatMarkup(line.markupPercent().toDouble()) + "% markup on cost.";
    if (p.defaultMarkup > Money())
      return "No cost on file. Default markup is " +
             PartsPricing::formatMarkup(p.defaultMarkup.toDouble()) + "% when cost is entered.";
    return "No cost on file. Set a default markup in Settings → Company branding.";
  }

  // Run after the draft has its new value, so that both the redraw and the owner's totals read it.
  // The callback is optional, and calling an empty std::function would throw, hence the test.
  void _changed() {
    setState();
    if (widget().props.onChanged) widget().props.onChanged();
  }

  void _toggleAddOn() {
    widget().props.line->isOptional = !widget().props.line->isOptional;
    _changed();
  }

  // Typing makes the line the user's own: it no longer stands for a pricebook item or a part.
  void _descriptionTyped() {
    // Both links are cleared before _changed, so the redraw already searches with the line
    // unlinked.
    widget().props.line->serviceItemId.reset();
    widget().props.line->partId.reset();
    _changed();
  }

  // The price leads here and the markup is brought into line with it; _costOrMarkupTyped works the
  // other way. Each handler must finish this step before _changed, or the card and the totals
  // would be redrawn from a half-updated line.
  void _priceTyped() {
    widget().props.line->syncMarkupFromPrice();
    _changed();
  }

  // The default markup is passed along because a blank markup field stands for it.
  void _costOrMarkupTyped() {
    widget().props.line->recalcPriceFromMarkup(widget().props.defaultMarkup);
    _changed();
  }

  void _pickSuggestion(std::size_t index) {
    // The tile was built from an earlier list. If the cache has since been refilled with fewer
    // matches, the index may lie past its end, and the tap is then ignored.
    if (index >= cached_.size()) return;
    // Copied: the pick may redraw this card and replace the cached list.
    const EstimateLineSuggestion s = cached_[index];
    const auto& p = widget().props;
    // A part is tried before a pricebook item, and a suggestion whose callback is not set does
    // nothing. The callback receives a local copy, so its argument outlives a redraw that it sets
    // off itself.
    if (s.part && p.onPickPart) {
      const PartsRow part = *s.part;
      p.onPickPart(part);
    } else if (s.item && p.onPickPricebook) {
      const ServiceItem item = *s.item;
      p.onPickPricebook(item);
    }
  }

  // The callback is looked up again after the dialog closes, since the card may have been given
  // new props while it was open. Closing without a choice yields an empty optional and changes
  // nothing.
  Task<> _openPricebook() {
    auto picked = co_await showPricebookPicker(context(), widget().props.catalog);
    if (picked && widget().props.onPickPricebook) widget().props.onPickPricebook(*picked);
  }

  std::optional<CacheKey> cacheKey_;
  // Keeps the searched catalog alive for as long as its address sits in cacheKey_. Otherwise a new
  // catalog could be allocated at the same address and be mistaken for the old one.
  std::shared_ptr<const EstimateLineCatalog> cachedCatalog_;
  std::vector<EstimateLineSuggestion> cached_;
};

// Holds no line data of its own. The editor in the props owns the list, and this state redraws
// from it, hands picks to it and reports changes to the screen.
class EstimateLineSectionsState : public State<EstimateLineSections> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& p = widget().props;
    EstimateLineEditor& editor = *p.editor;
    const auto& lines = editor.lines();
    // Counts labor and part lines together: with one of each, both can be removed, and whichever
    // is left then loses its button.
    const bool canRemove = lines.size() > 1;

    std::vector<Widget> labor = {
        Row({.children = {Expanded({.child = Text("Labor", {.style = theme.titleMedium()})}),
                          TextButton({.key = key("estimate-add-labor"),
                                      .onPressed = [this] { _addLaborLine(); },
                                      .child = iconLabel(Icons::add, "Add labor")})}})};
    std::vector<Widget> parts = {
        Row({.children = {Expanded({.child = Text("Parts", {.style = theme.titleMedium()})}),
                          TextButton({.key = key("estimate-takeoff"),
                                      .onPressed = p.onTakeoff,
                                      .child = iconLabel(kUploadIcon, "Takeoff")}),
                          TextButton({.key = key("estimate-add-part"),
                                      .onPressed = [this] { _addPartLine(); },
                                      .child = iconLabel(Icons::add, "Add part")})}})};
    const auto hint = [&](const char* text) {
      return Text(text,
                  {.style = theme.bodySmall().merge(TextStyle{.color = theme.secondaryText()})});
    };
    // Both sections share one run of positions. For labor, part, labor, the labor section gets
    // cards 0 and 2 and the parts section gets card 1. A line that is not labor goes with the
    // parts.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const bool isLabor = lines[i]->kind == EstimateLineKind::labor;
      (isLabor ? labor : parts).push_back(_card(i, canRemove));
    }
    // Each list starts with its header row, so a size of 1 means that no card was added.
    if (labor.size() == 1) labor.push_back(hint("No labor lines yet."));
    if (parts.size() == 1)
      parts.push_back(hint("No parts yet. Add quantities from inventory or pricebook."));

    const auto section = [](const char* name, std::vector<Widget> children) {
      return Column({.key = key(name),
                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 8,
                     .children = std::move(children)});
    };
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 16,
                   .children = {section("estimate-labor-section", std::move(labor)),
                                section("estimate-parts-section", std::move(parts))}});
  }

 private:
  Widget _card(std::size_t position, bool canRemove) {
    const auto& p = widget().props;
    auto line = p.editor->lines()[position];
    const bool isLabor = line->kind == EstimateLineKind::labor;
    EstimateLineDraft* target = line.get();
    // The pick and install callbacks hold the shared line, so the draft they change stays alive
    // until they have run. The remove callback holds only the bare pointer, which _removeLine
    // compares and never dereferences. The editor is read from the props when a callback runs, not
    // when the card is built.
    return make<EstimateLineCard>(EstimateLineCardProps{
        .key = key("estimate-line-" + std::to_string(position)),
        .line = line,
        .title = isLabor ? "Labor (hours × rate)" : "Part / material",
        .canRemove = canRemove,
        .catalog = p.editor->catalog(),
        .defaultMarkup = p.editor->defaultMarkupPercent,
        .canEditMarkup = p.canEditMarkup,
        .onRemove = [this, target] { _removeLine(target); },
        .onPickPricebook =
            [this, line](const ServiceItem& item) {
              _afterPick(widget().props.editor->applyPricebookItem(item, *line));
            },
        .onPickPart =
            [this, line](const PartsRow& part) {
              _afterPick(widget().props.editor->applyPart(part, *line));
            },
        .onAttachProcess =
            [this, line] {
              _afterPick(widget().props.editor->attachProcessForLine(*line, nullptr, true));
            },
        .onChanged = [this] { _changed(); },
    });
  }

  void _changed() {
    setState();
    if (widget().props.onChanged) widget().props.onChanged();
  }

  // An empty notice means there is nothing to tell the user. The snack bar's future is dropped on
  // purpose, as nothing here waits for the bar to close.
  void _notify(const std::optional<EstimateLineNotice>& notice) {
    if (!notice) return;
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(notice->text), .duration = notice->duration})));
  }

  // By the time this runs the editor has already applied the pick, because its notice is this
  // call's argument. The redraw and the totals come first, then the message.
  void _afterPick(const std::optional<EstimateLineNotice>& notice) {
    _changed();
    _notify(notice);
  }

  // By the line rather than its position: the card's callback may run after the list changed.
  void _removeLine(const EstimateLineDraft* target) {
    auto& lines = widget().props.editor->lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].get() != target) continue;
      // The editor has the last word on whether a line may go, and the screen is told only if it
      // did. The loop must end here, since the removal changes the list it walks. A line no longer
      // in the list is not found, and nothing happens.
      if (widget().props.editor->removeLine(i)) _changed();
      return;
    }
  }

  Task<> _addLaborLine() {
    // The rate is passed only for the dialog to show. The entry carries the hours and description
    // as text, and no rate comes back with it.
    auto entry = co_await showAddLaborDialog(context(), widget().props.editor->defaultHourlyRate);
    if (!entry) co_return;
    widget().props.editor->addLaborLine(entry->hours, entry->description);
    _changed();
  }

  Task<> _addPartLine() {
    // A copy of the shared pointer, so that the editor outlives the wait for the sheet and the
    // pick goes to the same editor that supplied the catalog.
    auto editor = widget().props.editor;
    const auto catalog = editor->catalog();
    // With neither parts nor pricebook items, the sheet could offer only a blank line, so one is
    // added at once without opening it. If either list has entries, the sheet is shown.
    if (catalog->catalogParts().empty() && catalog->pricebookItems().empty()) {
      editor->addBlankPartLine();
      _changed();
      co_return;
    }
    auto pick = co_await showAddPartSheet(context(), catalog);
    if (!pick) co_return;
    const auto notice = editor->addPickedPart(*pick);
    _afterPick(notice);
  }
};

}  // namespace

// The base class is initialised before the member, so the key is copied out of the parameter
// before the parameter is moved from. Inside the initialisers, props on the right-hand side means
// the parameter, not the member. EstimateLineSections relies on the same order.
EstimateLineCard::EstimateLineCard(EstimateLineCardProps props)
    : StatefulWidget(props.key), props(std::move(props)) {}
std::shared_ptr<StateBase> EstimateLineCard::createState() const {
  return std::make_shared<EstimateLineCardState>();
}

EstimateLineSections::EstimateLineSections(EstimateLineSectionsProps props)
    : StatefulWidget(props.key), props(std::move(props)) {}
std::shared_ptr<StateBase> EstimateLineSections::createState() const {
  return std::make_shared<EstimateLineSectionsState>();
}

base::Future<std::optional<LaborLineEntry>> showAddLaborDialog(BuildContext& context,
                                                               Money hourlyRate) {
  // The hours must be filled in and above 0, while the description has no such rule and may come
  // back empty.
  auto texts = co_await showLaborDialog(
      context, {.fields = {{.key = "labor-description", .label = "Description", .initial = "Labor"},
                           {.key = "labor-hours",
                            .label = "Hours",
                            .initial = "1",
                            .number = NumberRules{.kind = NumberKind::hours,
                                                  .zero = false,
                                                  .required = true}}},
                .note = "Rate: $" + hourlyRate.toString(2) + "/hr"});
  if (!texts) co_return std::nullopt;
  // The texts come back in field order, description then hours, but LaborLineEntry starts with the
  // hours, hence index 1 before index 0. Accepting the dialog unchanged gives hours "1" and
  // description "Labor". Reordering the fields means changing these indices too.
  co_return LaborLineEntry{(*texts)[1], (*texts)[0]};
}

base::Future<std::optional<EstimatePartPick>> showAddPartSheet(
    BuildContext& context, std::shared_ptr<const EstimateLineCatalog> catalog) {
  co_return co_await showModalBottomSheet<EstimatePartPick>(
      context,
      {.builder = [catalog](BuildContext& sheet) -> Widget {
         const auto& theme = WexloomTheme::of(sheet);
         // Taken as a pointer so that the handlers can capture it by value. They pop with the
         // sheet's own context, and the value given to pop becomes the result of this function.
         BuildContext* ctx = &sheet;
         // Captures by reference, so it may be called only while this builder runs. The row
         // builders and tap handlers run later and therefore capture the catalog and the context
         // pointer by value.
         const auto empty = [&](const char* text) {
           return Center(Text(text, {.style = theme.bodyMedium().merge(
                                         TextStyle{.color = theme.secondaryText()})}));
         };
         const auto& parts = catalog->catalogParts();
         const auto& items = catalog->pricebookItems();
         Widget inventory =
             parts.empty()
                 ? empty("No parts in catalog.")
                 : ListViewBuilder(
                       {.itemCount = static_cast<int>(parts.size()),
                        .itemBuilder = [catalog, ctx](BuildContext&, int i) {
                          // The row shows entry i of partFacts, and the tap returns entry i of
                          // catalogParts, so the two lists must have the same length and order. A
                          // part without a price is shown at 0.
                          const auto& facts = catalog->partFacts()[static_cast<std::size_t>(i)];
                          return ListTile(
                              {.key = key("part-sheet-part-" + std::to_string(i)),
                               .title = Text(facts.title,
                                             {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                               .subtitle = Text(facts.partNumber),
                               .trailing =
                                   Text(currency(Money::fromDouble(facts.price.value_or(0)))),
                               .dense = true,
                               .onTap = [catalog, ctx, i] {
                                 Navigator::pop(
                                     *ctx,
                                     EstimatePartPick{
                                         .part =
                                             catalog->catalogParts()[static_cast<std::size_t>(i)]});
                               }});
                        }});
         Widget pricebook =
             items.empty()
                 ? empty("No pricebook items.")
                 : ListViewBuilder(
                       {.itemCount = static_cast<int>(items.size()),
                        .itemBuilder = [catalog, ctx](BuildContext&, int i) {
                          const auto& item = catalog->pricebookItems()[static_cast<std::size_t>(i)];
                          // The tap handler keeps its own copy of the item, while a part row keeps
                          // the catalog and an index instead.
                          return pricebookItemTile(
                              item, key("part-sheet-item-" + std::to_string(i)), [ctx, item] {
                                Navigator::pop(*ctx, EstimatePartPick{.item = item});
                              });
                        }});
         // The Builder supplies a context below the DefaultTabController; a lookup from the
         // sheet's context would start above it and miss it. The length of 2 must match both the
         // tabs and the views listed below.
         Widget body = DefaultTabController(
             {.length = 2,
              .child = Builder({.builder = [=, title =
                                                   theme.titleMedium()](BuildContext& c) -> Widget {
                auto tabs = DefaultTabController::maybeOf(c);
                // Cancel pops without a value, which the caller sees as no pick. The blank button
                // pops an EstimatePartPick with neither a part nor an item, which does count as a
                // pick and adds an empty line.
                return Column(
                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {
                         Row({.children = {Expanded({.child = Text("Add part", {.style = title})}),
                                           TextButton({.key = key("part-sheet-cancel"),
                                                       .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                       .child = Text("Cancel")})}}),
                         TabBar({.controller = tabs,
                                 .tabs = {Tab{.text = "Inventory"}, Tab{.text = "Pricebook"}}}),
                         Align(
                             {.alignment = Alignments::centerLeft,
                              .child = TextButton(
                                  {.key = key("part-sheet-blank"),
                                   .onPressed = [ctx] { Navigator::pop(*ctx, EstimatePartPick{}); },
                                   .child = iconLabel(Icons::edit, "Blank part line")})}),
                         Expanded({.child = TabBarView(
                                       {.controller = tabs, .children = {inventory, pricebook}})}),
                     }});
              }})});
         // The container paints the background and the rounded top corners itself, so the modal
         // sheet is made transparent; otherwise its own background would show behind the corners.
         return makeModalSheetSafeArea(
             {.child = Container(
                  {.padding = EdgeInsets::fromLTRB(16, 8, 16, 8),
                   .decoration =
                       BoxDecoration{.color = theme.secondaryBackground(),
                                     .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
                   .child = body}),
              .heightFactor = 0.75,
              .fixedHeight = true});
       },
       .isScrollControlled = true,
       .backgroundColor = Colors::transparent,
       .showDragHandle = true});
}

base::Future<std::optional<ServiceItem>> showPricebookPicker(
    BuildContext& context, std::shared_ptr<const EstimateLineCatalog> catalog) {
  // This pointer shares ownership of the catalog but points at the item list inside it, so the
  // picker can hold the list without a copy and the catalog lives as long as it does. The catalog
  // must not be null.
  std::shared_ptr<const std::vector<ServiceItem>> items(catalog, &catalog->pricebookItems());
  // Calls the overload that takes an item list and options, chosen by its arguments; it is not a
  // call back into this function.
  return app::showPricebookPicker(context, std::move(items), {.title = "From pricebook"});
}

}  // namespace app
