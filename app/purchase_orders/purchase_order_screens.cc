/*
 * Shows purchase orders as a list and a single order in detail, both fed by PurchaseOrderServices.
 * Each state object starts its load in initState, and build picks spinner, error, empty or content
 * from the fields that the load sets. A screen can go away while a call is awaited, so the
 * coroutines check mounted() before any setState or snack that follows an await. On the detail
 * screen the user's actions share one busy flag, so they run one at a time, and a successful
 * status change is followed by a fresh load.
 */
#include "app/purchase_orders/purchase_order_screens.h"

#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/clients/picker_load_error.h"
#include "app/purchase_orders/purchase_order_layout.h"
#include "app/purchase_orders/purchase_order_services.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/foundation/table_changes.h"
#include "app/utils/failure_text.h"
#include "base/async.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

constexpr const char* kReceived = "PO marked received — stock + FIFO cost layers posted from line prices.";

std::string currency(double amount) { return intl::formatCurrency(amount, "USD"); }

// An absent or empty status counts as "draft". This decides more than the text shown: _sharePdf
// marks an order "sent" only when this returns "draft".
std::string statusOf(const PurchaseOrdersRow& order) {
  const auto status = order.status();
  return status && !status->empty() ? *status : "draft";
}

Widget backButton(BuildContext& context, const std::string& keyPrefix) {
  // The callback runs on a later tap, after this function has returned, so it keeps the address of
  // the context, which must still be alive by then.
  BuildContext* ctx = &context;
  return IconButton({.key = ValueKey(keyPrefix + "-back"),
                     .onPressed = [ctx] { leaveEditor(*ctx); },
                     .child = Icon(Icons::arrow_back)});
}

// The common frame of both screens for everything but loading; the spinner has its own scaffold
// without app bar or back button.
Widget page(BuildContext& context, const std::string& keyPrefix, std::string title, Widget body,
            std::vector<Widget> actions = {}) {
  return Scaffold({.appBar = BaltruneAppBar({.title = std::move(title),
                                             .actions = std::move(actions),
                                             .leading = backButton(context, keyPrefix)}),
                   .body = std::move(body)});
}

Widget spinner(const std::string& keyPrefix) {
  return Scaffold(
      {.body = Center(CircularProgressIndicator({.key = ValueKey(keyPrefix + "-loading")}))});
}

// ---- the list

class PurchaseOrderListState : public State<PurchaseOrderListWidget> {
 public:
  void initState() override {
    // Must come before _load, which calls through services_.
    services_ = PurchaseOrderServices::current();
    _load();
    // A change to the table runs the same load again. It leaves loading_ alone, so the rows stay
    // on screen until the new ones replace them.
    reloadWhenNotified(*this, {TableChanges::of("purchase_orders")},
                       [this] { return _load().future(); });
  }

  Widget build(BuildContext& context) override {
    // The order of these tests matters: _retry raises loading_ without clearing loadError_, and
    // the spinner shows because loading_ is asked first. An empty orders_ means "none yet" only
    // once both are ruled out.
    if (loading_) return spinner("purchase-orders");
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    if (loadError_) {
      body = PickerLoadError("purchase-orders", "Could not load purchase orders.", *loadError_,
                             [this] { _retry(); });
    } else if (orders_.empty()) {
      body = Center(Column({.mainAxisSize = MainAxisSize::min,
                            .spacing = 12,
                            .children = {Text("No purchase orders yet.",
                                              {.style = theme.bodyLarge().merge(
                                                   {.color = theme.secondaryText()})}),
                                         FilledButton({.key = ValueKey("purchase-orders-create"),
                                                       .onPressed = [this] { _create(); },
                                                       .child = Text("Create Purchase Order")})}}));
    } else {
      std::vector<Widget> rows;
      for (const auto& order : orders_) rows.push_back(row(context, order));
      body = ListView({.key = ValueKey("purchase-orders-list"),
                       .padding = EdgeInsets::all(12),
                       .children = std::move(rows)});
    }
    return page(context, "purchase-orders", "Purchase Orders", std::move(body),
                {IconButton({.key = ValueKey("purchase-orders-add"),
                             .onPressed = [this] { _create(); },
                             .tooltip = "Create Purchase Order",
                             .child = Icon(Icons::add)})});
  }

 private:
  Widget row(BuildContext& context, const PurchaseOrdersRow& order) {
    const auto& theme = WexloomTheme::of(context);
    // The tap callback keeps a copy of the id, not the row, because a reload replaces orders_ and
    // with it the row that this reference points to.
    const std::int64_t id = order.id();
    return Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
                    .child = Card({.margin = EdgeInsets::all(0),
                                   .child = ListTile({
                                       .key = ValueKey("purchase-order-row-" + std::to_string(id)),
                                       .title = Text(order.poNumber()),
                                       .subtitle = Text(statusOf(order) + " · " +
                                                            currency(order.totalAmount()),
                                                        {.style = theme.bodySmall().merge(
                                                             {.color = theme.secondaryText()})}),
                                       .trailing = Icon(Icons::chevron_right),
                                       .onTap = [this, id] { _open(id); },
                                   })})});
  }

  // The first load shows its failure; a later one keeps what is shown.
  Task<> _load() {
    try {
      auto orders = co_await services_.getPurchaseOrders();
      // The widget may have been removed during the await, and then there is no state left to
      // update.
      if (!mounted()) co_return;
      setState([&] {
        orders_ = std::move(orders);
        // Success also clears an earlier failure, so a reload set off by a table change can
        // replace the error page with the list.
        loadError_.reset();
        loading_ = false;
      });
    } catch (...) {
      if (!mounted()) co_return;
      // True while nothing has been loaded or the error page is up. With rows on screen both are
      // false, so a failed background reload changes nothing; with the error page up, the new
      // failure text replaces the old one.
      if (loading_ || loadError_) {
        setState([&] {
          loadError_ = failureText(std::current_exception());
          loading_ = false;
        });
      }
    }
  }
  // Raising loading_ brings the spinner back and also makes _load report a further failure.
  void _retry() {
    setState([&] { loading_ = true; });
    _load();
  }

  Task<> _create() {
    (void)co_await Router::of(context()).push("/create-purchase-order");
    // Reloads whatever the pushed screen returned, since its result is ignored; a cancelled
    // creation costs one extra read.
    if (mounted()) _load();
  }
  Task<> _open(std::int64_t id) {
    (void)co_await DocumentNavigation::pushDocument(context(), "/purchase-order-detail",
                                                    {{"purchaseOrderId", id}});
    // The order may have changed status on the detail screen, so the row is read again on return.
    if (mounted()) _load();
  }

  PurchaseOrderServices services_;
  std::vector<PurchaseOrdersRow> orders_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
};

// ---- the detail

Widget detailRow(BuildContext& context, const std::string& label, const std::string& value) {
  // The label has a fixed width of 130 so that the values line up from row to row; the value takes
  // the rest of the width.
  const auto& theme = WexloomTheme::of(context);
  return Padding({.padding = EdgeInsets::symmetric(0, 6),
                  .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {SizedBox({.width = 130,
                                                       .child = Text(label,
                                                                     {.style = theme.bodyMedium().merge(
                                                                          {.color = theme.secondaryText()})})}),
                                             Expanded({.child = Text(value, {.style = theme.bodyMedium()})})}})});
}

// Holds one order with its lines and supplier. _load does the reading and lets failures through,
// and each caller decides what they mean: _firstLoad shows the error page, _setStatus a snack, and
// _reloadQuietly nothing.
class PurchaseOrderDetailState : public State<PurchaseOrderDetailWidget> {
 public:
  void initState() override {
    services_ = PurchaseOrderServices::current();
    _firstLoad();
  }

  Widget build(BuildContext& context) override {
    if (loading_) return spinner("purchase-order");
    // As in the list, loading_ is asked before loadError_, which a retry leaves set. The order
    // comes last: an empty order_ means "not found" only after a load that succeeded.
    if (loadError_) {
      return page(context, "purchase-order", "Purchase Order",
                  PickerLoadError("purchase-order", "Could not load this purchase order.",
                                  *loadError_, [this] {
                                    setState([&] { loading_ = true; });
                                    _firstLoad();
                                  }));
    }
    if (!order_) {
      return page(context, "purchase-order", "Purchase Order",
                  Center(Text("Purchase order not found.", {.key = ValueKey("purchase-order-missing")})));
    }
    return page(context, "purchase-order", order_->poNumber(), details(context));
  }

 private:
  // Read from the widget each time, so the state keeps no copy that could differ from it.
  std::int64_t id() const { return widget().purchaseOrderId; }

  Task<> _load() {
    // The lines and the supplier are read by the order's id: all three go out together.
    auto [order, lines, supplier] =
        co_await base::whenAll(services_.getPurchaseOrder(id()), services_.getItems(id()),
                               services_.getSupplierOfOrder(id()));
    // No order is a result, not a failure: order_ is cleared and build shows "not found". lines_
    // and supplier_ may keep older values, which do not show because details runs only with an
    // order.
    if (!order) {
      if (mounted()) setState([&] { order_.reset(); });
      co_return;
    }
    if (!mounted()) co_return;
    // The three are replaced in one setState, so no build sees a new order with the old lines or
    // supplier.
    setState([&] {
      order_ = std::move(order);
      lines_ = std::move(lines);
      supplier_ = std::move(supplier);
    });
  }

  Task<> _firstLoad() {
    try {
      co_await _load();
      if (!mounted()) co_return;
      // _load has filled the fields by now; loading_ drops only here, so the spinner stays until
      // there is something to show.
      setState([&] {
        loadError_.reset();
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

  void snack(const std::string& text) { showEditorSnack(context(), text); }

  // The status is taken by value because the coroutine uses it again after its awaits, when a
  // caller's string could be gone.
  Task<> _setStatus(std::string status) {
    // The flag is tested and raised before the first await, so a second tap finds it set and
    // leaves.
    if (busy_) co_return;
    setState([&] { busy_ = true; });
    try {
      const std::vector<std::string> notPosted = co_await services_.updateStatus(id(), status);
      // Reloading before the message means that the new status, and the buttons that depend on it,
      // are in place when the snack appears.
      co_await _load();
      if (mounted()) {
        std::string message =
            status == "received" ? std::string(kReceived) : "PO marked as " + status + ".";
        // The update can succeed and still return entries that were not posted; they are added to
        // the success message. With status "paid" and an empty list the text is just "PO marked as
        // paid."
        if (!notPosted.empty()) message += " Not posted: " + joinNonEmpty(notPosted, ", ");
        snack(message);
      }
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    // Stands after the try block so that success and failure both release the buttons.
    if (mounted()) setState([&] { busy_ = false; });
  }

  Task<> _previewPdf() {
    if (busy_) co_return;
    setState([&] { busy_ = true; });
    try {
      auto bytes = co_await services_.purchaseOrderPdf(id());
      // The order number serves as the title; the fixed text covers the case of no loaded order.
      co_await services_.previewPdf(std::move(bytes),
                                    order_ ? order_->poNumber() : std::string("Purchase Order"));
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    if (mounted()) setState([&] { busy_ = false; });
  }

  Task<> _sharePdf() {
    // Unlike the preview, sharing needs the order itself, for its number and for its status.
    if (busy_ || !order_) co_return;
    setState([&] { busy_ = true; });
    // Sending marks only a draft "sent": a received or paid order keeps its status.
    const bool draft = statusOf(*order_) == "draft";
    try {
      auto bytes = co_await services_.purchaseOrderPdf(id());
      const auto error =
          co_await services_.sharePdf(std::move(bytes), "Purchase Order " + order_->poNumber(),
                                      "Please find the attached purchase order.");
      if (!mounted()) co_return;
      // Sharing reports a problem in two ways, as a returned text or as an exception; both end in
      // a snack, and neither marks the order "sent".
      if (error) {
        snack(*error);
      } else if (draft) {
        (void)co_await services_.updateStatus(id(), "sent");
        // Not awaited, so busy_ drops without waiting for the reload.
        if (mounted()) _reloadQuietly();
      }
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    if (mounted()) setState([&] { busy_ = false; });
  }

  // A failed reload keeps what is shown.
  Task<> _reloadQuietly() {
    try {
      co_await _load();
    } catch (...) {
    }
  }

  // Builds the full-width action buttons. While busy_ is set the button gets an empty callback in
  // place of its action, and the next build after busy_ drops puts the action back.
  Widget button(BuildContext& context, const std::string& key, const std::string& label,
                std::function<void()> onPressed, bool filled) {
    const auto& theme = WexloomTheme::of(context);
    ButtonArgs args{.key = ValueKey(key),
                    .onPressed = busy_ ? std::function<void()>() : std::move(onPressed),
                    .style = {.borderRadius = BorderRadius::circular(12)},
                    .child = Text(label, {.style = theme.titleSmall()})};
    // Infinite width asks for as much as the parent allows, here the column's width.
    return Padding({.padding = EdgeInsets::fromLTRB(0, 10, 0, 0),
                    .child = SizedBox({.width = std::numeric_limits<double>::infinity(),
                                       .height = 48,
                                       .child = filled ? FilledButton(std::move(args))
                                                       : OutlinedButton(std::move(args))})});
  }

  // A line without a quantity reads as 1 and one without a unit price as 0. The total at the end
  // comes from the row and is not multiplied out here.
  Widget lineRow(BuildContext& context, const PurchaseOrderItemsRow& line) {
    const auto& theme = WexloomTheme::of(context);
    return ListTile({
        .key = ValueKey("purchase-order-item-" + std::to_string(line.id())),
        .title = Text(line.description()),
        .subtitle = Text(realToText(line.quantity().value_or(1)) + " × " +
                             currency(line.unitPrice().value_or(0)),
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        .trailing = Text(currency(line.lineTotal()), {.style = theme.bodyMedium()}),
    });
  }

  Widget details(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // Needs a loaded order; build calls this only after it has ruled out an empty order_.
    const PurchaseOrdersRow& order = *order_;
    const std::string status = statusOf(order);
    std::vector<Widget> children;
    children.push_back(detailRow(context, "Status", status));
    // A missing supplier row, a row without a name and an empty name all end as the same dash.
    const auto name = supplier_ ? supplier_->supplierName() : std::nullopt;
    children.push_back(detailRow(context, "Supplier", name && !name->empty() ? *name : "—"));
    children.push_back(detailRow(context, "Total", currency(order.totalAmount())));
    // Delivery day and notes are optional and leave no empty row behind when absent.
    if (const auto day = order.expectedDelivery()) {
      children.push_back(detailRow(context, "Expected Delivery", intl::formatDate("yMMMd", *day)));
    }
    if (const auto notes = order.notes(); notes && !notes->empty()) {
      children.push_back(detailRow(context, "Notes", *notes));
    }
    children.push_back(SizedBox({.height = 16}));
    children.push_back(Text("Line Items", {.style = theme.titleMedium()}));
    for (const auto& line : lines_) children.push_back(lineRow(context, line));
    children.push_back(SizedBox({.height = 12}));
    children.push_back(button(context, "purchase-order-share",
                              busy_ ? "Preparing..." : "Send PDF to Supplier",
                              [this] { _sharePdf(); }, true));
    children.push_back(button(context, "purchase-order-preview", "Preview / Print PDF",
                              [this] { _previewPdf(); }, false));
    // The status decides the next step on offer: "sent" or "confirmed" can be received, and
    // "received" can be paid. Any other status, such as "draft" or "paid", leaves just the two PDF
    // buttons.
    if (status == "sent" || status == "confirmed") {
      children.push_back(button(context, "purchase-order-receive",
                                "Mark Received (post to inventory)",
                                [this] { _setStatus("received"); }, true));
    }
    if (status == "received") {
      children.push_back(button(context, "purchase-order-paid", "Mark Paid",
                                [this] { _setStatus("paid"); }, true));
    }
    return purchaseOrderColumn("purchase-order-details", std::move(children));
  }

  PurchaseOrderServices services_;
  // Empty before the first load and when the order was not found; loading_ tells the two apart.
  std::optional<PurchaseOrdersRow> order_;
  std::vector<PurchaseOrderItemsRow> lines_;
  std::optional<SupplierRow> supplier_;
  std::optional<std::string> loadError_;
  bool loading_ = true;
  // Set while a status change, preview or share is running; it turns away further actions and
  // empties the buttons' callbacks.
  bool busy_ = false;
};

}  // namespace

PurchaseOrderListWidget::PurchaseOrderListWidget(Key key) : StatefulWidget(std::move(key)) {}

std::shared_ptr<StateBase> PurchaseOrderListWidget::createState() const {
  return std::make_shared<PurchaseOrderListState>();
}

// The id is fixed for the widget's life and is all that the screen is given; the state reads the
// order, lines and supplier by it.
PurchaseOrderDetailWidget::PurchaseOrderDetailWidget(std::int64_t purchaseOrderId, Key key)
    : StatefulWidget(std::move(key)), purchaseOrderId(purchaseOrderId) {}

std::shared_ptr<StateBase> PurchaseOrderDetailWidget::createState() const {
  return std::make_shared<PurchaseOrderDetailState>();
}

}  // namespace app
