/*
 * Builds the purchase order form, loads its suppliers, and sends the lines worth keeping as one
 * new order. On start the state adds a first line and begins the supplier load; build then shows a
 * spinner, an error with a retry, or the form. Each line is a shared draft whose text lives in
 * controllers, so callbacks and coroutines can hold a line even after it leaves the form. The
 * coroutines check mounted() after a co_await before they touch state, because the screen may be
 * gone by then. A save passes its checks in order, waits for the new row, and goes to that order's
 * page.
 */
#include "app/purchase_orders/create_purchase_order_widget.h"

#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/clients/picker_load_error.h"
#include "app/purchase_orders/purchase_order_lines.h"
#include "app/purchase_orders/purchase_order_layout.h"
#include "app/purchase_orders/purchase_order_services.h"
#include "app/services/documents/document_navigation.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/document_editor.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kNoSuppliers = "No suppliers found. Add one before creating a PO.";
constexpr const char* kSelectSupplier = "Select a supplier";
constexpr const char* kAddLine = "Add at least one line item";

// One line being written; it owns its fields.
struct LineDraft {
  int id = 0;  // stable while lines come and go: the card's key
  std::shared_ptr<TextEditingController> partNumber = TextEditingController::create();
  std::shared_ptr<TextEditingController> description = TextEditingController::create();
  // Starting at "1" means a line that only gets a name already passes the quantity check.
  std::shared_ptr<TextEditingController> quantity = TextEditingController::create("1");
  std::shared_ptr<TextEditingController> unitPrice = TextEditingController::create();
  // Set when a search result is tapped and reset as soon as the part number is typed in again.
  // Editing the description leaves it alone.
  std::optional<std::int64_t> partId;
  std::vector<PartsRow> results;
  bool searching = false;
  int searchSeq = 0;  // only the newest search may store its results

  // Copies the text as typed. Quantity and price are still strings here and become numbers in
  // keptPurchaseOrderLines.
  PurchaseOrderLineFields fields() const {
    return {.partNumber = partNumber->text(),
            .description = description->text(),
            .quantity = quantity->text(),
            .unitPrice = unitPrice->text(),
            .partId = partId};
  }
};

void showErrorSnack(BuildContext& context, const std::string& text) {
  (void)ScaffoldMessenger::of(context).showSnackBar(
      SnackBar({.content = Text(text),
                .duration = std::chrono::seconds(4),
                .backgroundColor = WexloomTheme::of(context).error()}));
}

// Local midnight of today plus that many days, whatever clock changes lie between.
base::DateTime dayFromToday(int days) {
  // Read once, so that year, month and day come from the same instant even around midnight.
  const auto now = base::DateTime::now();
  // The days are added to the calendar day, not as 24-hour spans, so a clock change cannot shift
  // the result off midnight. The constructor has to carry a day past the month's end: 14 days
  // after January 25 is asked for as January 39 and means February 8.
  return base::DateTime::local(now.year(), now.month(), now.day() + days);
}

class CreatePurchaseOrderState : public State<CreatePurchaseOrderWidget> {
 public:
  // services_ has to be set before _loadSuppliers reads it. The state keeps this copy for its
  // whole life, so replacing the current services later does not reach an editor that is already
  // open.
  void initState() override {
    services_ = PurchaseOrderServices::current();
    _addLine();
    _loadSuppliers();
  }

  Widget build(BuildContext& context) override {
    // Loading is tested before the error, so a retry swaps the error for the spinner at once.
    if (loading_) {
      return Scaffold({.body = Center(CircularProgressIndicator(
                           {.key = ValueKey("purchase-order-loading")}))});
    }
    Widget body = loadError_ ? PickerLoadError("purchase-order", "Could not load suppliers.",
                                               *loadError_, [this] { _loadSuppliers(); })
                             : form(context);
    return DocumentEditorPage(
        {.title = "Create Purchase Order", .keyPrefix = "purchase-order", .body = body});
  }

 private:
  // Serves both the first load and the retry button. The old error is cleared up front; otherwise
  // a successful retry would still show it once loading_ turns false.
  Task<> _loadSuppliers() {
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    try {
      auto suppliers = co_await services_.getSuppliers();
      if (!mounted()) co_return;
      setState([&] {
        suppliers_ = std::move(suppliers);
        // Reads suppliers_ after the move above, so the two assignments must keep this order. The
        // first supplier of the list is preselected: for ids 2 and 1 in that order, it is 2. An
        // empty list leaves nothing selected.
        selected_ = suppliers_.empty() ? std::nullopt
                                       : std::optional<std::int64_t>(suppliers_.front().id());
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      setState([&] {
        loadError_ = failureText(std::current_exception());
        loading_ = false;
      });
    }
  }

  void _addLine() {
    auto line = std::make_shared<LineDraft>();
    line->id = nextLineId_++;
    lines_.push_back(std::move(line));
  }

  // The last line stays, so the form has at least one card. The match is by pointer, so of two
  // lines with equal text only the one asked for goes. The caller wraps this in setState.
  void _removeLine(const std::shared_ptr<LineDraft>& line) {
    if (lines_.size() <= 1) return;
    std::erase(lines_, line);
  }

  // The draft is taken by value: the coroutine then keeps it alive if the line is removed while
  // the search is pending.
  Task<> _searchParts(std::shared_ptr<LineDraft> line, std::string text) {
    const std::string query = trimmedText(text);
    // Counted before the empty check, so that clearing the field also voids a pending search. If
    // "AB" went out as 1, clearing makes it 2, and the late answer for 1 is dropped instead of
    // refilling the list.
    const int seq = ++line->searchSeq;
    if (query.empty()) {
      setState([&] {
        line->results.clear();
        line->searching = false;
      });
      co_return;
    }
    setState([&] { line->searching = true; });
    try {
      auto parts = co_await services_.searchCatalogParts(query);
      // A stale answer must leave the searching flag alone too, because the newer search now owns
      // it.
      if (!mounted() || seq != line->searchSeq) co_return;
      setState([&] {
        line->results = std::move(parts);
        line->searching = false;
      });
    } catch (...) {
      // The line keeps its earlier results.
      if (!mounted() || seq != line->searchSeq) co_return;
      setState([&] { line->searching = false; });
    }
  }

  // Fills the line from the tapped result, then looks for a supplier to go with it. The part is a
  // copy because the results it came from are cleared here, while its id is still needed
  // afterwards.
  Task<> _applyPart(std::shared_ptr<LineDraft> line, PartsRow part) {
    const PartLineFill fill = partLineFill(part);
    setState([&] {
      line->partId = part.id();
      line->partNumber->setText(fill.partNumber);
      line->description->setText(fill.description);
      // A part without a price leaves whatever is already in the price field.
      if (fill.unitPrice) line->unitPrice->setText(*fill.unitPrice);
      line->results.clear();
      // Voids a search still under way, whose answer would otherwise reopen the list just closed.
      // That answer will no longer turn the flag off, so it is turned off here.
      ++line->searchSeq;
      line->searching = false;
    });
    try {
      auto rows = co_await services_.partSuppliers(part.id());
      if (!mounted()) co_return;
      // The order has one supplier, so a part chosen on one line changes it for the whole form.
      // With no match the present choice stays.
      if (auto supplier = partSupplierToSelect(rows, suppliers_)) {
        setState([&] { selected_ = supplier; });
      }
    } catch (...) {
      // The line keeps what the part filled in.
    }
  }

  Task<> _pickDelivery() {
    const auto picked = co_await services_.pickDay(
        context(), {.first = dayFromToday(0), .initial = dayFromToday(14), .last = dayFromToday(365)});
    // An empty answer means the picker was cancelled, and the day chosen before stays.
    if (!mounted() || !picked) co_return;
    setState([&] { expectedDelivery_ = picked; });
  }

  // The checks run from supplier to number fields to kept lines, and the first that fails ends the
  // save with nothing sent. Validation has to come before the lines are read, since it is what
  // stops text such as "abc" in a quantity.
  Task<> _save() {
    // The button is only disabled by the next build, so this flag also stops a second call that
    // comes before it.
    if (saving_) co_return;
    if (!selected_) {
      showErrorSnack(context(), kSelectSupplier);
      co_return;
    }
    if (!form_.currentState() || !form_.currentState()->validateAndSave()) co_return;
    std::vector<PurchaseOrderLineFields> fields;
    for (const auto& line : lines_) fields.push_back(line->fields());
    // Lines that name nothing drop out here: a blank part number and description with quantity 4
    // and price 1 is not sent. If no line is left, the save is refused with a message.
    auto kept = keptPurchaseOrderLines(fields);
    if (kept.empty()) {
      showErrorSnack(context(), kAddLine);
      co_return;
    }
    // Notes of nothing but spaces are sent as no notes, not as an empty string.
    std::optional<std::string> notes = trimmedText(notes_->text());
    if (notes->empty()) notes.reset();
    setState([&] { saving_ = true; });
    try {
      PurchaseOrdersRow order = co_await services_.createPurchaseOrder(
          {.lines = std::move(kept),
           .notes = std::move(notes),
           .supplierId = *selected_,
           .expectedDelivery = expectedDelivery_});
      if (!mounted()) co_return;
      setState([&] { saving_ = false; });
      DocumentNavigation::goDocument(context(), "/purchase-order-detail",
                                     {{"purchaseOrderId", order.id()}});
      co_return;
    } catch (...) {
      // A failure only shows its message. The controllers are untouched, so everything typed is
      // still there for another try once saving_ is reset below.
      if (mounted()) {
        showErrorSnack(context(), "Failed: " + failureText(std::current_exception()));
      }
    }
    if (mounted()) setState([&] { saving_ = false; });
  }

  // ---- the form

  InputDecoration dec(BuildContext& context, std::string label, std::string hint = {},
                      std::string prefix = {}) const {
    const auto& theme = WexloomTheme::of(context);
    return {.labelText = std::move(label),
            .hintText = std::move(hint),
            .prefixText = std::move(prefix),
            .filled = true,
            .fillColor = theme.secondaryBackground(),
            .borderRadius = BorderRadius::circular(10)};
  }

  Widget supplierSection(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Without suppliers the dropdown gives way to a link to the supplier page, and saveButton
    // stays disabled on the same condition. The handler runs long after this build, so it asks the
    // state for its context instead of capturing the parameter.
    if (suppliers_.empty()) {
      return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                     .children = {
                         Text(kNoSuppliers, {.style = theme.bodyMedium().merge(
                                                 {.color = theme.error()})}),
                         TextButton({.key = ValueKey("purchase-order-manage-suppliers"),
                                     .onPressed =
                                         [this] {
                                           (void)Router::of(this->context()).push("/suppliers");
                                         },
                                     .child = Text("Manage Suppliers")}),
                     }});
    }
    std::vector<DropdownMenuItem<std::int64_t>> items;
    // The items carry supplier ids, the same values selected_ holds. The handler below ignores an
    // empty choice, so the dropdown cannot unset the supplier.
    for (const auto& supplier : suppliers_) {
      items.push_back({.value = supplier.id(), .child = Text(supplierLabel(supplier))});
    }
    return DropdownButton<std::int64_t>({
        .key = ValueKey("purchase-order-supplier"),
        .value = selected_,
        .items = std::move(items),
        .onChanged =
            [this](std::optional<std::int64_t> id) {
              if (id) setState([&] { selected_ = id; });
            },
        .decoration = dec(context, "Supplier"),
        .isExpanded = true,
    });
  }

  Widget deliveryRow(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    return ListTile({
        .key = ValueKey("purchase-order-delivery"),
        .leading = Icon(Icons::calendar_today, {.color = theme.secondaryText()}),
        .title = Text("Expected Delivery"),
        .subtitle = Text(expectedDelivery_ ? expectedDeliveryText(*expectedDelivery_) : "Optional",
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        .onTap = [this] { _pickDelivery(); },
    });
  }

  // The list is only as tall as its rows up to 140, then scrolls, so a long answer cannot push the
  // rest of the card far down. Each row's handler captures its own copy of the part and the line,
  // since the results may be replaced before the tap.
  Widget resultsList(BuildContext& context, const std::shared_ptr<LineDraft>& line) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> rows;
    for (const auto& part : line->results) {
      rows.push_back(ListTile({
          .key = ValueKey("purchase-order-result-" + std::to_string(part.id())),
          .title = Text(partResultTitle(part)),
          .subtitle = Text(part.description().value_or(""),
                           {.style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                            .maxLines = 1,
                            .overflow = TextOverflow::ellipsis}),
          .trailing = Text(partResultTrailing(part)),
          .dense = true,
          .onTap = [this, line, part] { _applyPart(line, part); },
      }));
    }
    return ConstrainedBox({.constraints = BoxConstraints{.maxHeight = 140},
                           .child = ListView({.shrinkWrap = true, .children = std::move(rows)})});
  }

  // The card's key comes from the line's id, not its position, so removing an upper line leaves
  // the lower cards with their own state. The field keys inside repeat from card to card and are
  // unique only within one.
  Widget lineCard(BuildContext& context, const std::shared_ptr<LineDraft>& line) {
    std::vector<Widget> children{TextField({
        .key = ValueKey("purchase-order-part-number"),
        .controller = line->partNumber,
        .decoration = [&] {
          InputDecoration d = dec(context, "Part number", "Search catalog…");
          d.suffixIcon = Icon(Icons::search);
          return d;
        }(),
        .busy = line->searching,
        .onChanged =
            [this, line](const std::string& text) {
              // Typed text no longer stands for the chosen part, so the link goes before the
              // search starts; the rebuild comes from the setState in _searchParts. When
              // _applyPart sets the text through the controller this handler does not run, so the
              // new link survives.
              line->partId.reset();
              _searchParts(line, text);
            },
    })};
    if (!line->results.empty()) children.push_back(resultsList(context, line));
    // The handler stores nothing, as the controller already has the text. It rebuilds because the
    // quantity rules below depend on whether the line is named.
    children.push_back(TextField({.key = ValueKey("purchase-order-description"),
                                  .controller = line->description,
                                  .decoration = dec(context, "Description"),
                                  .onChanged = [this](const std::string&) { setState(); }}));
    // A line with nothing to order is left out at the save; one that names something needs a
    // quantity it can order.
    const bool named = !purchaseOrderLineDescription(line->partNumber->text(),
                                                     line->description->text())
                            .empty();
    // For a named line the quantity is required and 0 is refused. With both texts blank, an empty
    // quantity or 0 passes, so an unused line does not block the save. The price is not required
    // in either case.
    std::vector<Widget> row{
        Expanded({.child = NumberFormField({.key = ValueKey("purchase-order-qty"),
                                            .controller = line->quantity,
                                            .decoration = dec(context, "Qty"),
                                            .rules = {.kind = NumberKind::quantity,
                                                      .zero = !named,
                                                      .required = named}})}),
        Expanded({.child = NumberFormField({.key = ValueKey("purchase-order-unit-price"),
                                            .controller = line->unitPrice,
                                            .decoration = dec(context, "Unit Price", {}, "$ "),
                                            .rules = {.kind = NumberKind::money}})}),
    };
    // With a single line no button is drawn, which matches the refusal in _removeLine.
    if (lines_.size() > 1) {
      row.push_back(IconButton({.key = ValueKey("purchase-order-remove-line"),
                                .onPressed = [this, line] { setState([&] { _removeLine(line); }); },
                                .tooltip = "Remove line",
                                .child = Icon(Icons::delete_outline)}));
    }
    children.push_back(Row({.spacing = 8, .children = std::move(row)}));
    return Card({.key = ValueKey("purchase-order-line-" + std::to_string(line->id)),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .spacing = 8,
                                                    .children = std::move(children)})})});
  }

  Widget saveButton(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // An empty handler is what disables the button. It is off during a save and while there are no
    // suppliers to choose from.
    const bool enabled = !saving_ && !suppliers_.empty();
    return SizedBox({
        .width = std::numeric_limits<double>::infinity(),
        .height = 52,
        .child = FilledButton({
            .key = ValueKey("purchase-order-save"),
            .onPressed = enabled ? std::function<void()>([this] { _save(); })
                                 : std::function<void()>(),
            .style = {.borderRadius = BorderRadius::circular(12)},
            .child = Text(saving_ ? "Creating..." : "Create Purchase Order",
                          {.style = theme.titleSmall()}),
        }),
    });
  }

  // The Form around the fields is what lets _save validate the number fields of all lines in one
  // call through form_.
  Widget form(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(supplierSection(context));
    children.push_back(SizedBox({.height = 8}));
    children.push_back(deliveryRow(context));
    children.push_back(SizedBox({.height = 12}));
    children.push_back(Text("Line Items", {.style = theme.titleMedium()}));
    children.push_back(
        Text("Type a part number to pull from inventory, or enter a free-form description.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    children.push_back(SizedBox({.height = 8}));
    for (const auto& line : lines_) children.push_back(lineCard(context, line));
    children.push_back(Align({.alignment = Alignments::centerLeft,
                              .child = TextButton({.key = ValueKey("purchase-order-add-line"),
                                                   .onPressed = [this] { setState([&] { _addLine(); }); },
                                                   .child = Row({.mainAxisSize = MainAxisSize::min,
                                                                 .spacing = 6,
                                                                 .children = {Icon(Icons::add),
                                                                              Text("Add line item")}})})}));
    children.push_back(SizedBox({.height = 8}));
    children.push_back(TextField({.key = ValueKey("purchase-order-notes"),
                                  .controller = notes_,
                                  .decoration = dec(context, "Notes (optional)"),
                                  .maxLines = 3,
                                  .minLines = 1,
                                  .textInputAction = TextInputAction::newline}));
    children.push_back(SizedBox({.height = 20}));
    children.push_back(saveButton(context));
    return Form({.key = form_,
                 .child = purchaseOrderColumn("purchase-order-form", std::move(children))});
  }

  // Held by value; the coroutines call through this copy.
  PurchaseOrderServices services_;
  GlobalKey<FormState> form_;
  // Never empty once initState has run: it adds the first line, and _removeLine keeps the last.
  std::vector<std::shared_ptr<LineDraft>> lines_;
  int nextLineId_ = 0;
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
  std::vector<SupplierRow> suppliers_;
  // The id of an entry in suppliers_; empty until a load brings at least one supplier.
  std::optional<std::int64_t> selected_;
  std::optional<base::DateTime> expectedDelivery_;
  // Set only by a failed supplier load. While it holds a text, build shows the error page instead
  // of the form.
  std::optional<std::string> loadError_;
  bool loading_ = true;
  bool saving_ = false;
};

}  // namespace

CreatePurchaseOrderWidget::CreatePurchaseOrderWidget(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> CreatePurchaseOrderWidget::createState() const {
  return std::make_shared<CreatePurchaseOrderState>();
}

}  // namespace app
