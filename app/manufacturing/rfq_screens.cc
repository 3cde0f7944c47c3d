/*
 * Lists the RFQs and shows one RFQ with its lines, reading and writing through RfqService. Both
 * screens start in _load, which gathers its result in locals and then sets rows, error and loading
 * flag in one setState, from which build picks a spinner, a failure with retry, or the content.
 * After a write they load again and do not patch the rows they hold. Work that resumes after a
 * wait checks mounted() before it calls setState or uses the context, since the user may have left
 * by then. Dialogs validate the typed text, and the code that opened them turns it into numbers.
 */
#include "app/manufacturing/rfq_screens.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "app/services/purchasing/purchase_order_service.h"
#include "app/services/rfq/rfq_service.h"
#include "app/manufacturing/sourcing_screen_text.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/controllers.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/menus.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

namespace {

using namespace ui;
using sourcing_screens::joinedDots;
using sourcing_screens::showSnack;

const IconData kMoney{0xe227};

// Has no dollar sign, so the same text serves the line's subtitle, which adds one, and the price
// field, where it is typed over: 12.5 gives "12.50".
std::string twoDecimals(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// 1 as "1.0", 2.5 as "2.5": the shortest text that reads back as the number, with a decimal.
std::string decimalText(double value) {
  char buffer[48];
  // Adds one decimal at a time until the text reads back as exactly the same double, so 2.5 stops
  // after one and 0.125 after three. Starting at one digit is what gives 1 its ".0".
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    double back = 0;
    if (std::sscanf(buffer, "%lf", &back) == 1 && back == value) break;
  }
  // Trailing zeros are left only when the loop ran out of digits. A value such as 1e-20 prints as
  // seventeen zeros, which are cut back to "0.0"; the zero right after the point is kept.
  std::string text = buffer;
  while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

// A request's quantity and a quoted price, stored as typed or refused under the field.
const NumberRules kRfqQtyRules{.kind = NumberKind::quantity, .required = true};
const NumberRules kQuotedPriceRules{.kind = NumberKind::money, .required = true};

// What the dialog returns on Create. The quantity is still the typed text; _create reads it as a
// number. A cancelled dialog returns no draft at all.
struct NewRfqDraft {
  std::optional<std::int64_t> supplierId;
  std::string description;
  std::string qty;
};

// Asks for the supplier, first line and quantity of a new RFQ. The suppliers are passed in already
// loaded, so the dialog has no waiting or error state of its own.
class NewRfqDialog : public StatefulWidget {
 public:
  explicit NewRfqDialog(std::vector<SupplierRow> suppliers) : suppliers(std::move(suppliers)) {}
  std::vector<SupplierRow> suppliers;
  std::shared_ptr<StateBase> createState() const override;
};

class NewRfqDialogState : public State<NewRfqDialog> {
 public:
  void initState() override {
    // Preselects the first supplier. With no suppliers the choice stays empty, and the RFQ is then
    // created without one.
    if (!widget().suppliers.empty()) supplier_ = widget().suppliers.front().id();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    std::vector<DropdownMenuItem<std::int64_t>> items;
    // A supplier without a name is listed by its id, for example "Supplier 12", so the entry can
    // still be told apart and chosen.
    for (const SupplierRow& s : widget().suppliers)
      items.push_back({s.id(), Text(s.supplierName().value_or("Supplier " + std::to_string(s.id())),
                                    {.maxLines = 1, .overflow = TextOverflow::ellipsis})});
    return AlertDialog({
        .title = Text("New RFQ"),
        .content = Form({.key = form_, .child = Column(
            {.crossAxisAlignment = CrossAxisAlignment::stretch,
             .mainAxisSize = MainAxisSize::min,
             .spacing = 12,
             .children = {DropdownButton<std::int64_t>(
                              {.key = ValueKey("rfq-supplier"),
                               .value = supplier_,
                               .items = std::move(items),
                               .onChanged = [this](std::optional<std::int64_t> id) {
                                 // The dropdown shows the value it is given, so without the
                                 // rebuild it would go on showing the old choice.
                                 setState([&] { supplier_ = id; });
                               },
                               .decoration = {.labelText = "Supplier"},
                               .isExpanded = true}),
                          TextFormField({.key = ValueKey("rfq-description"),
                                         .controller = description_,
                                         .decoration = {.labelText = "First line description"},
                                         .autofocus = true,
                                         .required = true}),
                          NumberFormField({.key = ValueKey("rfq-qty"),
                                           .controller = qty_,
                                           .decoration = {.labelText = "Qty"},
                                           .rules = kRfqQtyRules})}})}),
        .actions = {TextButton({.key = ValueKey("rfq-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("rfq-create"),
                                  .onPressed =
                                      [this, ctx] {
                                        auto* form = form_.currentState();
                                        // The dialog closes only when every field is valid.
                                        // Otherwise it stays open with the reasons under the
                                        // fields and the typed text kept.
                                        if (!form || !form->validateAndSave()) return;
                                        Navigator::pop(*ctx, NewRfqDraft{supplier_,
                                                                         description_->text(),
                                                                         qty_->text()});
                                      },
                                  .child = Text("Create")})},
        .width = 420,
    });
  }

 private:
  std::optional<std::int64_t> supplier_;
  // Gives the Create button access to the form's state, which exists only while the form is
  // mounted; hence the null check before validating.
  GlobalKey<FormState> form_;
  // The controllers live in the state and not in build, so choosing a supplier, which rebuilds the
  // dialog, does not wipe what was typed. The quantity starts at 1.
  std::shared_ptr<TextEditingController> description_ = TextEditingController::create(),
                                         qty_ = TextEditingController::create("1");
};

std::shared_ptr<StateBase> NewRfqDialog::createState() const {
  return std::make_shared<NewRfqDialogState>();
}

}  // namespace

// Leaves out a price that is absent but shows one that is zero, as "$0.00". A quantity of 2.5 with
// a target of 10 and no quote gives "Qty 2.5 · target $10.00".
std::string rfqLineSubtitle(double quantity, std::optional<double> target,
                            std::optional<double> quoted) {
  std::string text = "Qty " + decimalText(quantity);
  if (target) text += " · target $" + twoDecimals(*target);
  if (quoted) text += " · quoted $" + twoDecimals(*quoted);
  return text;
}

// ---- The list.

class RfqListScreenState : public State<RfqListScreen> {
 public:
  // Nothing waits for the task, so _load has to catch the service's errors itself; it does so and
  // shows them through error_.
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Purchase RFQs",
                                  .actions = {IconButton({.key = ValueKey("rfq-refresh"),
                                                          .onPressed = [this] { (void)_load(); },
                                                          .tooltip = "Refresh",
                                                          .child = Icon(Icons::refresh)})},
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
        .floatingActionButton = FloatingActionButton({.key = ValueKey("rfq-add"),
                                                      .onPressed = [this] { (void)_create(); },
                                                      .tooltip = "New RFQ",
                                                      .child = Icon(Icons::add)}),
    });
  }

 private:
  Widget body(BuildContext& context) {
    // The order of these checks matters. A failed load leaves the list empty, so the error has to
    // be tested before the empty text, or a failure would read as "No RFQs yet".
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("rfq-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the RFQs.", *error_, [this] { (void)_load(); },
                                 "rfq-retry");
    if (rfqs_.empty()) return Center(Text("No RFQs yet. Create one to quote vendors."));
    BuildContext* ctx = &context;
    // Rows are built on demand after this method has returned. The builder shares its own copy of
    // the list, so the item count and the indexes stay in step even if a reload replaces rfqs_ in
    // the meantime.
    auto rfqs = std::make_shared<std::vector<PurchaseRfq>>(rfqs_);
    return ListViewBuilder({
        .itemCount = static_cast<int>(rfqs->size()),
        .itemBuilder = [rfqs, ctx](BuildContext&, int i) -> Widget {
          const PurchaseRfq& rfq = (*rfqs)[i];
          // The status is always there; the supplier and due date are added only when set, so no
          // separator is left over for a missing one.
          std::vector<std::string> below{rfq.status};
          if (rfq.supplierName) below.push_back(*rfq.supplierName);
          if (rfq.dueDate) below.push_back(intl::formatDate("yMMMd", *rfq.dueDate));
          // Copied out because the tap comes long after the reference to the row has gone.
          const std::int64_t id = rfq.id;
          return ListTile({.key = ValueKey("rfq-row-" + std::to_string(id)),
                           .title = Text(rfq.rfqNumber),
                           .subtitle = Text(joinedDots(below)),
                           .trailing = Icon(Icons::chevron_right),
                           .onTap = [ctx, id] {
                             (void)Router::of(*ctx).push("/purchase-rfqs/" + std::to_string(id));
                           }});
        },
        .separatorBuilder = [](BuildContext&, int) { return Divider({.height = 1}); },
    });
  }

  // Used for the first load, refresh, retry and the reload after a create. It clears the old error
  // at once, so the spinner replaces both the list and an earlier failure while the read runs.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::vector<PurchaseRfq> rfqs;
    std::optional<std::string> failure;
    try {
      rfqs = co_await RfqService::instance().listRfqs();
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] {
      // After a failure rfqs is still empty, so the old rows are dropped along with setting the
      // error; they do not come back until a load succeeds.
      rfqs_ = std::move(rfqs);
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  // Runs the whole creation in order: suppliers, dialog, write, reload, then the new RFQ's page.
  // Each step ends the rest when it gives nothing, so a cancelled dialog writes nothing.
  Task<> _create() {
    std::vector<SupplierRow> suppliers;
    try {
      suppliers = co_await PurchaseOrderService::instance().getSuppliers();
    } catch (...) {
      // Without the suppliers the dialog is not opened, and the user gets the reason as a notice.
      if (mounted()) showSnack(context(), failureText(std::current_exception()));
      co_return;
    }
    if (!mounted()) co_return;
    const auto answer = co_await showDialog<NewRfqDraft>(
        context(), {.builder = [suppliers](BuildContext&) -> Widget {
          return std::make_shared<NewRfqDialog>(suppliers);
        }});
    if (!mounted() || !answer) co_return;
    // The surrounding spaces are not stored, and a description that is empty without them creates
    // no RFQ.
    const std::string description = trimText(answer->description);
    if (description.empty()) co_return;
    // The dialog checked the text but returned it as typed, so it is read here with the same kind
    // of number the field used; a different kind could refuse or read differently what the field
    // had accepted.
    const auto typedQty = readNumber(answer->qty, kRfqQtyRules.kind);
    if (!typedQty) co_return;
    const double qty = *typedQty;
    // Declared outside the try because its id is needed afterwards. The handler returns, so it
    // holds a value whenever the code below is reached.
    std::optional<PurchaseRfq> created;
    try {
      created = co_await RfqService::instance().createRfq(
          {{.description = description, .qty = qty}}, answer->supplierId);
    } catch (...) {
      // Left unreported: the list shows what was written once it reloads.
      co_return;
    }
    if (!mounted()) co_return;
    // Reloads before opening the new page, so the list underneath already has the row when the
    // user comes back.
    co_await _load();
    if (!mounted()) co_return;
    (void)Router::of(context()).push("/purchase-rfqs/" + std::to_string(created->id));
  }

  std::vector<PurchaseRfq> rfqs_;
  // Starts true so that a screen that has not loaded yet shows the spinner and not the empty text.
  bool loading_ = true;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> RfqListScreen::createState() const {
  return std::make_shared<RfqListScreenState>();
}

// ---- The detail.

class RfqDetailScreenState : public State<RfqDetailScreen> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar(
            {.title = rfq_ ? rfq_->rfqNumber : "RFQ",
             .actions = {PopupMenuButton({.key = ValueKey("rfq-menu"),
                                          .itemBuilder =
                                              [](BuildContext&) {
                                                // The first string of each entry goes unchanged to
                                                // setStatus as the new status, except "award_po",
                                                // which _choose handles on its own. "awarded" only
                                                // marks the RFQ, while "award_po" also asks for a
                                                // purchase order, so the two must stay distinct.
                                                return std::vector<PopupMenuItem>{
                                                    {"sent", Text("Mark sent")},
                                                    {"quoted", Text("Mark quoted")},
                                                    {"award_po", Text("Award → create PO")},
                                                    {"awarded", Text("Mark awarded")},
                                                    {"cancelled", Text("Cancel")}};
                                              },
                                          .onSelected =
                                              [this](const std::string& value) {
                                                (void)_choose(value);
                                              },
                                          .icon = Icon(Icons::more_vert)})},
             .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
    });
  }

 private:
  // Builds the rows in one list: status, divider, then the lines or "No lines". When the RFQ
  // itself was not found, the status row is left out and the app bar falls back to "RFQ", but its
  // lines are still drawn.
  Widget body(BuildContext& context) {
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("rfq-detail-loading")}));
    if (error_)
      return BaltruneLoadFailure("Could not load the RFQ.", *error_, [this] { (void)_load(); },
                                 "rfq-detail-retry");
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> rows;
    if (rfq_)
      rows.push_back(ListTile({.title = Text("Status: " + rfq_->status),
                               .subtitle = Text(rfq_->supplierName.value_or("No supplier"))}));
    rows.push_back(Divider({.height = 1}));
    if (items_.empty())
      rows.push_back(Padding({.padding = EdgeInsets::all(16),
                              .child = Text("No lines", {.style = theme.bodyMedium().merge(
                                                             {.color = theme.secondaryText()})})}));
    // The price button captures a copy of its item, so it still has the right id and old price if
    // a reload replaces items_ after the row was built.
    for (const PurchaseRfqItem& item : items_) {
      const std::string id = std::to_string(item.id);
      rows.push_back(ListTile(
          {.key = ValueKey("rfq-line-" + id),
           .title = Text(item.description),
           .subtitle = Text(rfqLineSubtitle(item.quantity, item.targetUnitPrice,
                                            item.quotedUnitPrice)),
           .trailing = IconButton({.key = ValueKey("rfq-quote-" + id),
                                   .onPressed = [this, item] { (void)_setQuoted(item); },
                                   .tooltip = "Quoted unit price",
                                   .child = Icon(kMoney)})}));
    }
    return ListView({.children = std::move(rows)});
  }

  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    std::optional<PurchaseRfq> rfq;
    std::vector<PurchaseRfqItem> items;
    std::optional<std::string> failure;
    try {
      // The RFQ is picked out of the full list by its id. An id that is not in the list is no
      // error: rfq stays empty and the lines are still read.
      std::vector<PurchaseRfq> all = co_await RfqService::instance().listRfqs();
      for (PurchaseRfq& r : all)
        if (r.id == widget().rfqId) rfq = std::move(r);
      items = co_await RfqService::instance().getItems(widget().rfqId);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] {
      // Unlike the list screen, a failed reload keeps the RFQ and lines from before. The body
      // shows the failure, but the app bar keeps the RFQ's number.
      if (!failure) {
        rfq_ = std::move(rfq);
        items_ = std::move(items);
      }
      error_ = std::move(failure);
      loading_ = false;
    });
  }

  // Takes the value of the chosen menu entry. A status is written and the page reloaded; an award
  // creates the purchase order, reloads, and then leads to it.
  Task<> _choose(std::string value) {
    const std::int64_t id = widget().rfqId;
    if (value != "award_po") {
      try {
        co_await RfqService::instance().setStatus(id, value);
      } catch (...) {
        co_return;  // left unreported, and not reloaded
      }
      if (mounted()) co_await _load();
      co_return;
    }
    // Two results are kept apart: failure means that the award threw, while an empty po means that
    // it went through without an order number to open.
    std::optional<std::int64_t> po;
    std::optional<std::string> failure;
    try {
      po = co_await RfqService::instance().awardToPurchaseOrder(id);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    if (failure) {
      showSnack(context(), *failure);
      co_return;
    }
    // Reloads first, so this page is already up to date when the user returns from the order. With
    // no order number it ends here, without a notice or a new page.
    co_await _load();
    if (!mounted() || !po) co_return;
    showSnack(context(), "PO #" + std::to_string(*po) + " created from RFQ.");
    (void)Router::of(context()).push("/purchase-order-detail",
                                      base::Json{{"purchaseOrderId", *po}});
  }

  // Takes the item by value because it is used again after the dialog, by which time the row it
  // came from may be gone.
  Task<> _setQuoted(PurchaseRfqItem item) {
    // The field starts with the price on file, so 12.5 appears as "12.50", or empty when nothing
    // has been quoted. This function holds the controller, so the text can still be read once the
    // dialog has closed.
    auto price = TextEditingController::create(
        item.quotedUnitPrice ? twoDecimals(*item.quotedUnitPrice) : "");
    GlobalKey<FormState> form;
    const auto answer = co_await showDialog<bool>(
        context(), {.builder = [price, form](BuildContext& ctx) -> Widget {
          BuildContext* c = &ctx;
          return AlertDialog({
              .title = Text("Quoted unit price"),
              .content = Form({.key = form,
                               .child = NumberFormField({.key = ValueKey("rfq-price"),
                                                         .controller = price,
                                                         .decoration = {.labelText = "Quoted unit price"},
                                                         .rules = kQuotedPriceRules,
                                                         .autofocus = true})}),
              .actions = {TextButton({.key = ValueKey("rfq-price-cancel"),
                                      .onPressed = [c] { Navigator::pop(*c, false); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("rfq-price-save"),
                                        .onPressed =
                                            [c, form] {
                                              auto* state = form.currentState();
                                              // Save closes the dialog only with a valid price, so
                                              // a refused entry stays in the field with its
                                              // reason.
                                              if (!state || !state->validateAndSave()) return;
                                              Navigator::pop(*c, true);
                                            },
                                        .child = Text("Save")})},
              .width = 360,
          });
        }});
    const auto value = readNumber(price->text(), kQuotedPriceRules.kind);
    // The price is written only after Save. Cancel answers false, and a dialog closed without an
    // answer counts as false too; the text alone cannot tell, since the old price is still in the
    // field after a cancel.
    if (!mounted() || !answer.value_or(false) || !value) co_return;
    try {
      // The price goes first, so the RFQ is not marked "quoted" when storing the price has failed.
      co_await RfqService::instance().setQuotedPrice(item.id, *value);
      co_await RfqService::instance().setStatus(widget().rfqId, "quoted");
    } catch (...) {
      co_return;
    }
    if (mounted()) co_await _load();
  }

  // Empty until a load finds the RFQ, so build and body both test it before reading its number or
  // status.
  std::optional<PurchaseRfq> rfq_;
  std::vector<PurchaseRfqItem> items_;
  bool loading_ = true;
  std::optional<std::string> error_;
};

std::shared_ptr<StateBase> RfqDetailScreen::createState() const {
  return std::make_shared<RfqDetailScreenState>();
}

}  // namespace app
