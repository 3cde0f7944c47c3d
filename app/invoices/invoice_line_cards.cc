/*
 * Draws the line items of an invoice and opens the sheets and dialogs that fill them. The section
 * makes one card per draft in the shared editor, and the cards edit those drafts in place through
 * their text controllers, so the widget states hold no line data of their own. A pick travels from
 * a card or its picker up to a callback of the section, which applies it to the draft, redraws and
 * then tells its owner. Suggestions and search results are kept as indexes into an immutable
 * shared catalog, so an index has meaning only with the catalog it was searched in. Work that
 * waits for a sheet or dialog checks that its state is still mounted before touching the page.
 */
#include "app/invoices/invoice_line_cards.h"

#include <map>
#include <utility>
#include <vector>

#include "app/services/settings/organization_settings_service.h"
#include "app/utils/line_item_units.h"
#include "app/utils/line_numbers.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/labor_dialog.h"
#include "app/widgets/pricebook_picker.h"
#include "base/debug_log.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/sheets.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kPriceTagIcon{0xf05b};
const IconData kBoltIcon{0xea0b};

// Formats as US dollars whatever the organization or device. The amount is handed over as its
// decimal text, so this function does no conversion to a floating-point number.
std::string currency(Money amount) {
  return intl::formatCurrency(amount.toString(), "USD");
}

Key key(const std::string& name) {
  return ValueKey(name);
}

// One colour serves both icon and text; when it is left out, both receive an empty colour rather
// than a fixed one.
Widget iconLabel(IconData icon, const std::string& label, std::optional<Color> color = {}) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 4,
              .children = {Icon(icon, {.size = 18, .color = color}),
                           Text(label, {.style = TextStyle{.color = color}})}});
}

// Merging over the base replaces the colour and keeps the size and weight the caller chose.
TextStyle grey(const WexloomTheme& theme, TextStyle base) {
  return base.merge(TextStyle{.color = theme.secondaryText()});
}

// A raised box of suggestions, at most 160 pixels high, rows separated.
Widget suggestionBox(std::vector<Widget> tiles) {
  std::vector<Widget> rows;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // The divider goes before every tile but the first, so three tiles give two dividers and none
    // at the edges.
    if (i > 0) rows.push_back(Divider({.height = 1}));
    rows.push_back(std::move(tiles[i]));
  }
  // The column takes only the height of its rows, so a short list makes a short box; rows beyond
  // the 160 limit are reached by scrolling inside it.
  return Card({.elevation = 3,
               .child = ConstrainedBox(
                   {.constraints = {.maxHeight = 160},
                    .child = SingleChildScrollView(
                        {.child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min,
                                          .children = std::move(rows)})})})});
}

// A part as a row: its label, its part number (or nothing) and its price.
Widget partTile(const InvoiceLineCatalog::PartEntry& entry, Key tileKey,
                std::function<void()> onTap) {
  // Used by both the card's suggestions and the search sheet. The caller supplies the key because
  // each list numbers its rows with its own prefix.
  return ListTile({.key = std::move(tileKey),
                   .leading = Icon(Icons::inventory_2, {.size = 20}),
                   .title = Text(entry.label, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                   .subtitle = Text(entry.partNumber.value_or("")),
                   .trailing = Text(currency(entry.price)),
                   .dense = true,
                   .onTap = std::move(onTap)});
}

// Keeps nothing but the cached suggestions. Text and amounts live in the draft, so this state can
// be handed another draft and still draw the right line.
class InvoiceLineCardState : public State<InvoiceLineCard> {
 public:
  Widget build(BuildContext& context) override {
    const auto& p = widget().props;
    const auto& theme = WexloomTheme::of(context);
    InvoiceLineDraft& draft = *p.draft;
    const InvoiceLineCatalog& catalog = *p.catalog;
    std::vector<Widget> rows;

    std::vector<Widget> links;
    // The links depend on the catalog having something to pick: with an empty pricebook and no
    // parts, the whole row is left out below.
    if (!catalog.pricebook().empty())
      links.push_back(TextButton({.key = key("line-from-pricebook"),
                                  .onPressed = [this] { _showPricebookPicker(); },
                                  .child = iconLabel(kPriceTagIcon, "From pricebook")}));
    if (!catalog.parts().empty())
      links.push_back(TextButton({.key = key("line-search-parts"),
                                  .onPressed = [this] { _showPartsPicker(); },
                                  .child = iconLabel(Icons::inventory_2, "Search parts")}));
    if (!links.empty()) rows.push_back(Row({.spacing = 8, .children = std::move(links)}));

    rows.push_back(
        TextField({.key = key("line-description"),
                   .controller = draft.descriptionController,
                   .decoration = {.hintText = "Description (type to search pricebook / parts)"},
                   .onChanged = [this](const std::string&) { _descriptionTyped(); }}));

    // Must run before the match lists are read: their indexes are used on the current catalog just
    // below, and those of an earlier catalog could point at other items or past the end.
    _refreshMatches();
    if (!pricebookMatches_.empty()) {
      std::vector<Widget> tiles;
      for (std::size_t i = 0; i < pricebookMatches_.size(); ++i) {
        // Two numberings meet here: i is the place among the matches and names the tile, while the
        // stored value is the place in the pricebook. The tap passes on i, which _pickPricebook
        // translates again.
        const ServiceItem& item = catalog.pricebook()[pricebookMatches_[i]];
        tiles.push_back(
            ListTile({.key = key("line-pricebook-" + std::to_string(i)),
                      .leading = Icon(kPriceTagIcon, {.size = 20, .color = theme.secondaryText()}),
                      .title = Text(item.name, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
                      .subtitle = Text(item.category, {.style = theme.bodySmall()}),
                      .trailing = Text(currency(item.basePrice)),
                      .dense = true,
                      .onTap = [this, i] { _pickPricebook(i); }}));
      }
      rows.push_back(suggestionBox(std::move(tiles)));
    }
    if (!partMatches_.empty()) {
      std::vector<Widget> tiles;
      // The same index serves partEntries() for the display here and parts() for the full row in
      // _pickPart, so the two lists of the catalog have to stay in step.
      for (std::size_t i = 0; i < partMatches_.size(); ++i)
        tiles.push_back(partTile(catalog.partEntries()[partMatches_[i]],
                                 key("line-part-" + std::to_string(i)),
                                 [this, i] { _pickPart(i); }));
      rows.push_back(suggestionBox(std::move(tiles)));
    }

    // The unit steers the rest of the card: the caption under the description, the labels of both
    // number fields, and whether the quantity is checked as hours. A line without a unit gets no
    // caption.
    const auto unit = draft.resolvedUnit();
    if (unit) {
      // Half-typed text that does not parse falls back to a default Money, so the caption can be
      // drawn while the user is still typing.
      const Money quantity = parseLineNumber(draft.quantityController->text()).value_or(Money());
      rows.push_back(Text(LineItemUnits::formatQuantity(unit, quantity),
                          {.key = key("line-unit"), .style = grey(theme, theme.bodySmall())}));
    }

    // A line with no description is left out at the save; one with a description is billed as
    // typed, so it needs a quantity above 0 and a price (below 0 for a credit).
    const bool named = !trimText(draft.descriptionController->text()).empty();
    // Both rule sets hang on whether the line is named. A description of two spaces trims to
    // nothing, so the quantity may be blank or 0 and the price blank; with "Filter" typed, both
    // become required and a quantity of 0 is refused. Since the rules are worked out in build, a
    // change of description has to redraw the card for them to follow.
    std::vector<Widget> fields = {
        Expanded({.child = NumberFormField(
                      {.key = key("line-qty"),
                       .controller = draft.quantityController,
                       .decoration = {.labelText = quantityLabelForUnit(unit)},
                       .rules = {.kind = unit == "hours" ? NumberKind::hours : NumberKind::quantity,
                                 .zero = !named,
                                 .required = named},
                       .onChanged = [this](const std::string&) { _changed(); }})}),
        Text("×"),
        Expanded({.flex = 2,
                  .child = NumberFormField(
                      {.key = key("line-price"),
                       .controller = draft.unitPriceController,
                       .decoration = {.labelText = unitPriceLabelForUnit(unit), .prefixText = "$ "},
                       .rules = {.kind = NumberKind::money, .negative = true, .required = named},
                       .onChanged = [this](const std::string&) { _changed(); }})}),
        Text(currency(draft.lineTotal()), {.key = key("line-total"),
                                           .style = theme.bodyMedium().merge(TextStyle{
                                               .color = theme.primary(), .fontWeight = 600})}),
    };
    // The section passes canRemove only while there is more than one line, so the last card shows
    // no remove button.
    if (p.canRemove)
      fields.push_back(IconButton({.key = key("line-remove"),
                                   .onPressed = p.onRemove,
                                   .tooltip = "Remove",
                                   .child = Icon(Icons::close)}));
    rows.push_back(Row({.spacing = 8, .children = std::move(fields)}));

    return Container(
        {.padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(12)},
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 8,
                          .children = std::move(rows)})});
  }

 private:
  // What the suggestions were worked out from; a redraw of the page that changed none of it
  // searches nothing again.
  struct MatchKey {
    // The raw text, not trimmed: adding a space already counts as a change and searches again.
    std::string description;
    // Compared by address alone. That is sound because matchedCatalog_ keeps the searched catalog
    // alive, so a new catalog cannot turn up at the same address and pass for the old one.
    const InvoiceLineCatalog* catalog;
    // Part of the key because the search takes it as input: a pick can change where the line comes
    // from while the description stays the same, and the suggestions must then be worked out
    // again.
    bool fromPricebook;
    bool fromPart;
    // Compares all the fields, so an input added to the searches only needs a field here to be
    // noticed.
    bool operator==(const MatchKey&) const = default;
  };

  // Called from build, so it replaces the matches without calling setState; the redraw already
  // under way shows them.
  void _refreshMatches() {
    const auto& p = widget().props;
    MatchKey now{p.draft->descriptionController->text(), p.catalog.get(),
                 p.draft->serviceItemId.has_value(), p.draft->partId.has_value()};
    // An empty matchKey_ equals no key, so the first build does search.
    if (matchKey_ == now) return;
    pricebookMatches_ = matchingPricebook(*p.catalog, now.description, now.fromPricebook);
    partMatches_ = matchingParts(*p.catalog, now.description, now.fromPart);
    // Moved only after both searches, which still read the description from it.
    matchKey_ = std::move(now);
    matchedCatalog_ = p.catalog;
  }

  // Redraws this card for the new total and rules, then lets the owner know. The owner's callback
  // may be absent.
  void _changed() {
    setState();
    if (widget().props.onChanged) widget().props.onChanged();
  }

  void _descriptionTyped() {
    // The draft is told first, so that the redraw and the owner's callback both see it after the
    // edit has been taken into account.
    widget().props.draft->descriptionEdited();
    _changed();
  }

  // Here i is a place among the matches: with matches {4, 9}, i = 1 picks pricebook item 9. An i
  // past the end, or a card without a callback, does nothing.
  void _pickPricebook(std::size_t i) {
    if (i >= pricebookMatches_.size() || !widget().props.onPricebookPick) return;
    // Copied: the pick redraws this card and replaces the matches.
    const ServiceItem item = matchedCatalog_->pricebook()[pricebookMatches_[i]];
    widget().props.onPricebookPick(item);
  }

  void _pickPart(std::size_t i) {
    if (i >= partMatches_.size() || !widget().props.onPartPick) return;
    // The tile showed an entry from partEntries(), but the callback needs the full row, found
    // under the same index in parts(). It is copied for the same reason as the pricebook item.
    const PartsRow part = matchedCatalog_->parts()[partMatches_[i]];
    widget().props.onPartPick(part);
  }

  Task<> _showPricebookPicker() {
    auto catalog = widget().props.catalog;
    // Shares ownership of the whole catalog while pointing at its pricebook, so the picker gets
    // the list without a copy and the list lives as long as the picker holds it.
    std::shared_ptr<const std::vector<ServiceItem>> items(catalog, &catalog->pricebook());
    auto picked = co_await showPricebookPicker(
        context(), std::move(items), {.title = "Choose from pricebook", .boldPrice = true});
    // The card may have left the page, or been given new props, while the picker was open. The
    // callback is therefore read afresh here rather than kept from before the wait.
    if (!mounted() || !picked || !widget().props.onPricebookPick) co_return;
    widget().props.onPricebookPick(*picked);
  }

  // Same course as the pricebook picker, but the sheet hands back a copied parts row. Closing it
  // without a choice gives an empty result and leaves the line alone.
  Task<> _showPartsPicker() {
    auto picked = co_await showPartsSearchSheet(context(), widget().props.catalog);
    if (!mounted() || !picked || !widget().props.onPartPick) co_return;
    widget().props.onPartPick(*picked);
  }

  // Empty until the first build; afterwards it describes exactly the inputs that produced the two
  // match lists.
  std::optional<MatchKey> matchKey_;
  // The catalog the match indexes belong to. Picks read from it and not from the props, which may
  // already hold a newer catalog that no build has searched yet.
  std::shared_ptr<const InvoiceLineCatalog> matchedCatalog_;
  std::vector<std::size_t> pricebookMatches_;
  std::vector<std::size_t> partMatches_;
};

// Draws the lines of the editor it shares with its owner. Changes to the list go through the
// editor and then _changed, since the cards are made from editor.lines() at each build.
class InvoiceLineSectionState : public State<InvoiceLineSection> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    InvoiceLineEditor& editor = *widget().props.editor;
    const auto& lines = editor.lines();
    std::vector<Widget> header = {Expanded(
        {.child = Text("Line Items",
                       {.style = theme.titleMedium().merge(TextStyle{.fontWeight = 700})})})};
    // Asked in this order so that the catalog's pricebook is consulted only once it is reported as
    // loaded.
    if (editor.pricebookLoaded() && !editor.catalog()->pricebook().empty())
      header.push_back(
          TextButton({.key = key("invoice-quick-add"),
                      .onPressed = [this] { _showQuickAddSheet(); },
                      .child = iconLabel(kBoltIcon, "Quick add from pricebook", theme.primary())}));
    std::vector<Widget> children = {Row({.children = std::move(header)})};
    // With a single line canRemove is false; with two or more, every card can be removed.
    for (std::size_t i = 0; i < lines.size(); ++i) children.push_back(_card(i, lines.size() > 1));
    children.push_back(
        Row({.spacing = 8,
             .children = {TextButton({.key = key("invoice-add-labor"),
                                      .onPressed = [this] { _addLaborLine(); },
                                      .child = iconLabel(Icons::build, "Add labor")}),
                          TextButton({.key = key("invoice-add-line"),
                                      .onPressed = [this] { _addLine(); },
                                      .child = iconLabel(Icons::add, "Add line item")})}}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 12,
                   .children = std::move(children)});
  }

 private:
  // The key is the position, so after the first of three lines is removed, "invoice-line-0" names
  // the line that was second. This is harmless because the card reads its draft from the props and
  // checks its cached matches against that draft's text.
  Widget _card(std::size_t position, bool canRemove) {
    auto& editor = *widget().props.editor;
    auto draft = editor.lines()[position];
    // Serves to identify the line for removal. The draft held in the same props keeps the address
    // from being reused by another line meanwhile.
    InvoiceLineDraft* target = draft.get();
    return make<InvoiceLineCard>(InvoiceLineCardProps{
        .key = key("invoice-line-" + std::to_string(position)),
        .draft = draft,
        .canRemove = canRemove,
        .catalog = editor.catalog(),
        // By the line rather than its position: the list may have changed since.
        .onRemove = [this, target] { _removeLine(target); },
        .onPricebookPick =
            [this, draft](const ServiceItem& item) {
              // The pick callbacks hold the draft itself, so the item lands on the line it was
              // chosen for even if the list was reordered or shortened while a picker was open.
              draft->applyServiceItem(item);
              _changed();
            },
        .onPartPick =
            [this, draft](const PartsRow& part) {
              draft->applyPart(part);
              _changed();
            },
        .onChanged = [this] { _changed(); },
    });
  }

  // The one way out for edits: cards report here, and the section redraws before passing the news
  // to its owner.
  void _changed() {
    setState();
    if (widget().props.onChanged) widget().props.onChanged();
  }

  void _addLine() {
    widget().props.editor->addBlankLine();
    _changed();
  }

  void _removeLine(const InvoiceLineDraft* target) {
    // The editor answers whether it removed anything; when it did not, there is neither a redraw
    // nor a notice to the owner.
    if (widget().props.editor->removeLine(target)) _changed();
  }

  Task<> _addLaborLine() {
    // Kept in a local so that the function outlives the wait even if the props are replaced during
    // it. Without one from the owner, the rate comes from the organization's settings.
    auto rateOf = widget().props.defaultHourlyRate;
    if (!rateOf) rateOf = [] { return OrganizationSettingsService::getDefaultHourlyRate(); };
    // The rate the organization has not set, or that cannot be read, is 85.
    Money rate = Money::fromInt(85);
    // A failed lookup is only logged, and the dialog still opens with 85. The waiting for the
    // dialog comes after the handler because C++ does not allow co_await inside a catch block.
    try {
      rate = co_await rateOf();
    } catch (...) {
      base::debugConsole("InvoiceLineSection.addLaborLine: " +
                         base::describeError(std::current_exception()));
    }
    // Checked after each wait, and here before context() is used to open the dialog.
    if (!mounted()) co_return;
    auto entry = co_await showInvoiceLaborDialog(context(), rate);
    if (!entry || !mounted()) co_return;
    // Both rates go to the draft: with 85 offered and 100 typed, it receives 100 as the line's
    // rate and 85 as the default.
    widget().props.editor->addLine(
        InvoiceLineDraft::labor(entry->description, entry->hours, entry->rate, rate));
    _changed();
  }

  // The sheet stays open while items are tapped, and each tap adds one line at once; nothing is
  // collected for the end.
  Task<> _showQuickAddSheet() {
    auto editor = widget().props.editor;
    if (editor->catalog()->pricebook().empty()) co_return;
    // The callback holds a bare this, so weak.lock() has to come first in its condition: only a
    // state that still exists may be asked whether it is mounted. The editor is held by shared
    // pointer and gets the line before that check, so a tap is not lost when the section has gone.
    std::weak_ptr<StateBase> weak = shared_from_this();
    co_await showQuickAddSheet(context(), editor->catalog(),
                               [this, weak, editor](const ServiceItem& item) {
                                 editor->addLine(InvoiceLineDraft::fromQuickAdd(item));
                                 if (weak.lock() && mounted()) _changed();
                               });
  }
};

// The parts search sheet's content.
class PartsSearchSheet : public StatefulWidget {
 public:
  explicit PartsSearchSheet(std::shared_ptr<const InvoiceLineCatalog> catalog)
      : catalog(std::move(catalog)) {}
  // Shared ownership keeps the parts in place for as long as the sheet is up, whatever the page
  // does with its own catalog.
  std::shared_ptr<const InvoiceLineCatalog> catalog;
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the current search result and lets go of the keyboard on each way out: scrolling, the
// close button, a pick, the route's closing animation and dispose.
class PartsSearchSheetState : public State<PartsSearchSheet> {
 public:
  void initState() override {
    // Filled before the first build, which would otherwise open on "No parts match."
    filtered_ = searchParts(*widget().catalog, "");
    // Scrolling the list lets go of the keyboard.
    scrollListener_ = scroll_->addListener([this] { focus_->unfocus(); });
  }

  // Can run more than once, so a live route_ means the listener is already in place. Adding
  // another would overwrite its id, and dispose could then remove only the newer one.
  void didChangeDependencies() override {
    if (!route_.expired()) return;
    ModalRoute* route = ModalRoute::of(context());
    if (!route) return;
    // Held weakly so that the sheet's state does not keep its own route alive.
    route_ = route->weak_from_this();
    statusListener_ = route->addStatusListener([this](AnimationStatus s) { _onRouteStatus(s); });
  }

  // Both listeners capture this and must be gone before the state is. The route may have been
  // destroyed first, hence the lock.
  void dispose() override {
    if (auto route = route_.lock()) route->removeStatusListener(statusListener_);
    scroll_->removeListener(scrollListener_);
    focus_->unfocus();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget list =
        filtered_.empty()
            ? Center(Text("No parts match.", {.style = grey(theme, theme.bodyMedium())}))
            : ListViewBuilder(
                  {.controller = scroll_,
                   .itemCount = static_cast<int>(filtered_.size()),
                   .itemBuilder =
                       [this, catalog = widget().catalog](BuildContext&, int i) {
                         // Translates the visible row to the catalog: with a result of {3, 8}, row
                         // 1 shows part 8. The tap captures that catalog index by value, so it
                         // still means the same part after a further search replaces filtered_.
                         const std::size_t index = filtered_[static_cast<std::size_t>(i)];
                         return partTile(catalog->partEntries()[index],
                                         key("parts-row-" + std::to_string(i)),
                                         [this, index] { _close(index); });
                       },
                   .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); }});
    // The sheet keeps three quarters of the height even when few parts match. The list is Expanded
    // and takes what the title and search field leave, which requires a bounded height.
    return makeModalSheetSafeArea(
        {.child = Container(
             {.padding = EdgeInsets::fromLTRB(16, 8, 16, 8),
              .decoration =
                  BoxDecoration{.color = theme.secondaryBackground(),
                                .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
              .child = Column(
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .spacing = 8,
                   .children = {
                       Row({.children = {Expanded({.child = Text("Search parts",
                                                                 {.style = theme.titleMedium()})}),
                                         IconButton({.key = key("parts-close"),
                                                     .onPressed = [this] { _close(); },
                                                     .tooltip = "Close",
                                                     .child = Icon(Icons::close)})}}),
                       TextField({.key = key("parts-search"),
                                  .controller = search_,
                                  .focusNode = focus_,
                                  .decoration = {.hintText = "Part number or description…",
                                                 .prefixIcon = Icon(Icons::search)},
                                  .autofocus = true,
                                  .onChanged = [this](const std::string& q) { _filter(q); }}),
                       Expanded({.child = std::move(list)}),
                   }})}),
         .heightFactor = 0.75,
         .fixedHeight = true});
  }

 private:
  // Searches the whole catalog each time instead of narrowing the last result, so deleting a
  // letter brings parts back.
  void _filter(const std::string& query) {
    filtered_ = searchParts(*widget().catalog, query);
    setState();
  }

  // The test is for presence, not value, so index 0 is a genuine pick. Without an index the route
  // is popped with no result, which the caller receives as an empty optional.
  void _close(std::optional<std::size_t> index = std::nullopt) {
    focus_->unfocus();
    if (index)
      Navigator::pop(context(), widget().catalog->parts()[*index]);
    else
      Navigator::pop(context());
  }

  // Covers closings that do not pass through _close, such as dragging the sheet down; the keyboard
  // goes as the sheet starts to leave.
  void _onRouteStatus(AnimationStatus status) {
    if (status == AnimationStatus::reverse || status == AnimationStatus::dismissed)
      focus_->unfocus();
  }

  // Indexes into the catalog's partEntries() and parts() alike, in the order the search returned
  // them.
  std::vector<std::size_t> filtered_;
  std::shared_ptr<TextEditingController> search_ = TextEditingController::create();
  std::shared_ptr<FocusNode> focus_ = FocusNode::create();
  std::shared_ptr<ScrollController> scroll_ = ScrollController::create();
  base::Listenable::ListenerId scrollListener_ = 0;
  std::weak_ptr<Route> route_;
  base::Listenable::ListenerId statusListener_ = 0;
};

// Defined after the state class because make_shared needs the complete type.
std::shared_ptr<StateBase> PartsSearchSheet::createState() const {
  return std::make_shared<PartsSearchSheetState>();
}

}  // namespace

// The base class is initialized before the member, so props.key is read while the argument is
// still whole; only then is it moved from.
InvoiceLineCard::InvoiceLineCard(InvoiceLineCardProps props)
    : StatefulWidget(props.key), props(std::move(props)) {}
std::shared_ptr<StateBase> InvoiceLineCard::createState() const {
  return std::make_shared<InvoiceLineCardState>();
}

InvoiceLineSection::InvoiceLineSection(InvoiceLineSectionProps props)
    : StatefulWidget(props.key), props(std::move(props)) {}
std::shared_ptr<StateBase> InvoiceLineSection::createState() const {
  return std::make_shared<InvoiceLineSectionState>();
}

// Gives the typed texts back as an entry, or nothing when the dialog ends without them. The rate
// shown at first is the caller's default.
base::Future<std::optional<InvoiceLaborEntry>> showInvoiceLaborDialog(BuildContext& context,
                                                                      Money defaultRate) {
  // The order of the fields is the order of the answers: texts 0, 1 and 2 become description,
  // hours and rate below, so moving a field means changing that line too. A default rate of 85 is
  // offered as "85.00".
  auto texts = co_await showLaborDialog(
      context, {.fields = {{.key = "labor-description",
                            .label = "Description",
                            .initial = "Labor",
                            .hint = "e.g. A/C system flush",
                            .autofocus = true},
                           {.key = "labor-hours",
                            .label = "Hours (or qty)",
                            .initial = "1",
                            .number = NumberRules{.kind = NumberKind::hours,
                                                  .zero = false,
                                                  .required = true}},
                           {.key = "labor-rate",
                            .label = "Rate / price",
                            .initial = defaultRate.toString(2),
                            .prefix = "$ ",
                            .number = NumberRules{.kind = NumberKind::money, .required = true}}},
                .width = 380});
  if (!texts) co_return std::nullopt;
  co_return InvoiceLaborEntry{(*texts)[0], (*texts)[1], (*texts)[2]};
}

base::Future<std::optional<PartsRow>> showPartsSearchSheet(
    BuildContext& context, std::shared_ptr<const InvoiceLineCatalog> catalog) {
  // The builder holds its own share of the catalog, as it may run again while the sheet is open.
  // The transparent background lets the rounded corners drawn by the content show.
  co_return co_await showModalBottomSheet<PartsRow>(
      context,
      {.builder = [catalog](BuildContext&) -> Widget { return make<PartsSearchSheet>(catalog); },
       .isScrollControlled = true,
       .backgroundColor = Colors::transparent,
       .showDragHandle = true});
}

base::Future<void> showQuickAddSheet(BuildContext& context,
                                     std::shared_ptr<const InvoiceLineCatalog> catalog,
                                     std::function<void(const ServiceItem&)> onAdd) {
  // Groups in the order of their first item; items keep their order within a group.
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
  // Maps a category to its place in groups. Walking this map directly would list the categories
  // alphabetically, which is why the vector holds the order.
  std::map<std::string, std::size_t> groupOf;
  const auto& items = catalog->pricebook();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The size before the push is the place a new group will take. For categories A, B, A the
    // third emplace finds A already at 0, adds nothing, and the result is A with items 0 and 2,
    // then B with item 1.
    auto [it, added] = groupOf.emplace(items[i].category, groups.size());
    if (added) groups.push_back({items[i].category, {}});
    groups[it->second].second.push_back(i);
  }
  // Grouped once and shared read-only, because the builders below are copied and may run many
  // times while the sheet is dragged.
  auto shared = std::make_shared<const decltype(groups)>(std::move(groups));
  (void)co_await showModalBottomSheetAny(
      context,
      {.builder = [catalog, shared, onAdd](BuildContext& sheet) -> Widget {
         // The context from inside the sheet, so that Done closes the sheet rather than the page
         // beneath.
         BuildContext* ctx = &sheet;
         return DraggableScrollableSheet(
             {.initialChildSize = 0.75,
              .minChildSize = 0.4,
              .maxChildSize = 0.95,
              .expand = false,  // the modal sheet already stands it on the bottom
              .builder = [catalog, shared, onAdd, ctx](
                             BuildContext& c, std::shared_ptr<ScrollController> scroll) -> Widget {
                const auto& theme = WexloomTheme::of(c);
                std::vector<Widget> rows = {
                    Row({.children = {Expanded({.child = Text("Add from Pricebook",
                                                              {.style = theme.titleMedium()})}),
                                      TextButton({.key = key("quick-add-done"),
                                                  .onPressed = [ctx] { Navigator::pop(*ctx); },
                                                  .child = Text("Done")})}})};
                // Counts across the groups and not within each, which keeps the tile keys unique:
                // with A holding two items, the first item of B is "quick-add-2".
                std::size_t shown = 0;
                for (const auto& [category, members] : *shared) {
                  rows.push_back(Text(category, {.style = theme.labelMedium().merge(
                                                     TextStyle{.fontWeight = 700})}));
                  for (std::size_t index : members) {
                    const ServiceItem& item = catalog->pricebook()[index];
                    // An hourly item is priced for its quick-add hours, others for a single unit.
                    // With 1.5 hours at 80, the subtitle reads "1.5h × $80.00/hr" and the amount
                    // is 120; a flat item at 80 shows 80.
                    const bool hourly = item.unitType == ServiceUnitType::perHour;
                    const Money hours = quickAddHours(item);
                    const std::string subtitle =
                        hourly ? hours.toString(1) + "h × " + currency(item.basePrice) + "/hr"
                               : std::string(serviceUnitTypeShortLabel(item.unitType));
                    const Money amount = hourly ? hours * item.basePrice : item.basePrice;
                    rows.push_back(
                        ListTile({.key = key("quick-add-" + std::to_string(shown++)),
                                  .title = Text(item.name),
                                  .subtitle = Text(subtitle, {.style = theme.bodySmall()}),
                                  .trailing = Text(currency(amount),
                                                   {.style = TextStyle{.color = theme.primary()}}),
                                  .dense = true,
                                  .onTap = [onAdd, catalog, index] {
                                    // Looks the item up again from the shared catalog instead of
                                    // keeping a reference from the loop. There is no pop here, so
                                    // several items can be added in one visit.
                                    onAdd(catalog->pricebook()[index]);
                                  }}));
                  }
                }
                // The scroll view has to use the controller handed in by the draggable sheet:
                // through it, one drag can both resize the sheet and scroll the list.
                return Container(
                    {.padding = EdgeInsets::fromLTRB(16, 8, 16, 8),
                     .decoration =
                         BoxDecoration{.color = theme.secondaryBackground(),
                                       .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
                     .child = SingleChildScrollView(
                         {.controller = scroll,
                          .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 4,
                                           .children = std::move(rows)})})});
              }});
       },
       .isScrollControlled = true,
       .backgroundColor = Colors::transparent,
       .showDragHandle = true});
}

}  // namespace app
