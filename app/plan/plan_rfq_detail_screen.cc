/*
 * Shows one RFQ with its lines, suppliers and quotes, and runs the actions on it: queueing its
 * emails, queueing an NDA, entering a quote and drafting a purchase order. load() gathers the data
 * and publishes it at once, and body() draws from that state. An action marks itself busy, awaits
 * a service, clears the mark and reports in a snack bar, except that a saved quote triggers a
 * reload instead. While the mark is set, its button is built with an empty callback. addQuote
 * shares a QuoteForm with quoteDialog and reads it back once the dialog closes.
 */
#include "app/plan/plan_rfq_detail_screen.h"

#include "app/plan/plan_quotes_tab.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/services/plan/plan_queue_snack_bar.h"
#include "app/services/plan/plan_quote_service.h"
#include "app/services/purchasing/purchase_order_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/form_dialog.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kInsightsIcon{0xf092};

// The quote dialog's fields: one quantity and price per RFQ line.
struct QuoteForm {
  // Changed by the dialog's dropdown. It starts empty when the first recipient has no supplier id,
  // and addQuote then saves nothing unless a supplier is chosen.
  std::optional<std::int64_t> supplierId;
  std::shared_ptr<TextEditingController> paste = TextEditingController::create();
  // Both vectors run parallel to rfq.lines: index i belongs to line i. addQuote must add an entry
  // for each line before quoteDialog indexes them.
  std::vector<std::shared_ptr<TextEditingController>> quantities, prices;
  // Lead time and freight are required fields, so these starting texts let the user save without
  // touching them.
  std::shared_ptr<TextEditingController> lead = TextEditingController::create("14");
  std::shared_ptr<TextEditingController> freight = TextEditingController::create("0");
  // Links the Form built in quoteDialog to its Save button, which hands this key to closeIfValid.
  GlobalKey<FormState> key;
};

// The quote takes zero and negatives as typed; a line's price may stay blank (not quoted).
Widget quoteNumber(const std::string& key, std::string label,
                   const std::shared_ptr<TextEditingController>& controller, NumberKind kind,
                   bool required) {
  return NumberFormField({.key = ValueKey(key),
                          .controller = controller,
                          .decoration = {.labelText = std::move(label)},
                          .rules = {.kind = kind, .negative = true, .required = required}});
}

class RfqDetailState : public State<PlanRfqDetailScreen> {
 public:
  void initState() override { load(); }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return Scaffold({.appBar = AppBar({.leading = IconButton({.onPressed =
                                                                  [ctx] {
                                                                    Router& router =
                                                                        Router::of(*ctx);
                                                                    // Without this check, Back would try to pop even
                                                                    // when the router has no earlier page to return to.
                                                                    if (router.canPop())
                                                                      router.pop();
                                                                  },
                                                              .tooltip = "Back",
                                                              .child = Icon(Icons::arrow_back)}),
                                       .automaticallyImplyLeading = false,
                                       .title = Text(rfq_ ? rfq_->rfqNumber : "RFQ")}),
                     .body = body(context)});
  }

 private:
  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // The loading check must come first, because rfq_ is also empty before the first load finishes
    // and the missing text would show instead. Past both checks, rfq_ can be dereferenced.
    if (loading_) return Center(CircularProgressIndicator({.key = ValueKey("plan-rfq-loading")}));
    if (!rfq_) return Center(Text("RFQ not found.", {.key = ValueKey("plan-rfq-missing")}));
    const PlanRfq& rfq = *rfq_;
    const auto heading = [&](const char* text) {
      return Padding({.padding = EdgeInsets::fromLTRB(0, 16, 0, 4),
                      .child = Text(text, {.style = theme.titleMedium()})});
    };
    std::vector<Widget> c;
    // This notice follows the flag of the whole RFQ, while the lock icons below follow the flag of
    // each line.
    c.push_back(Text(rfq.hasControlled
                         ? "This RFQ includes controlled lines. Send the NDA first \xE2\x80\x94 "
                           "drawings stay held until it is accepted."
                         : "No controlled documents on this RFQ.",
                     {.style = theme.bodyMedium()}));
    c.push_back(heading("Lines"));
    for (const PlanRfqLine& l : rfq.lines)
      c.push_back(ListTile({.title = Text(l.description),
                            .subtitle = Text("Qty " + planRealText(l.quantity)),
                            .trailing = l.isControlled ? Icon(Icons::lock) : Widget(),
                            .dense = true}));
    c.push_back(heading("Suppliers"));
    for (const PlanRfqRecipient& r : rfq.recipients) {
      // Stays blank when the recipient has no supplier id or no label was loaded for it, which
      // leaves the second line of the subtitle empty.
      std::string nda;
      if (r.supplierId) {
        if (auto it = ndaLabels_.find(*r.supplierId); it != ndaLabels_.end()) nda = it->second;
      }
      // Queueing an NDA needs a supplier id and a nonempty address. A row lacking either gets no
      // button, and the dereferences below rely on this test.
      const bool canNda = r.supplierId && r.email && !r.email->empty();
      Widget trailing;
      if (canNda) {
        // The callback runs after this build, so it captures copies. The reference r points into
        // rfq_, which load() replaces.
        const std::int64_t supplierId = *r.supplierId;
        const std::string email = *r.email;
        const std::string name = r.supplierName.value_or("Supplier");
        trailing =
            TextButton({.key = ValueKey("plan-rfq-nda-" + std::to_string(supplierId)),
                        .onPressed = ndaBusy_.contains(supplierId)
                                         ? std::function<void()>()
                                         : std::function<void()>([this, email, supplierId, name] {
                                             queueNda(email, supplierId, name);
                                           }),
                        .child = Text("Queue NDA")});
      }
      c.push_back(ListTile({.title = Text(r.supplierName.value_or("Supplier")),
                            .subtitle = Text(r.email.value_or("No email") + "\n" + nda),
                            .trailing = trailing,
                            .isThreeLine = true}));
    }
    c.push_back(heading("Quotes"));
    // There is no card when pick_ is empty, as for an RFQ without a needBy date. A recommendation
    // that names no quote still shows its reason, under the title "No pick".
    if (pick_)
      c.push_back(Card(
          {.key = ValueKey("plan-rfq-pick"),
           .child = ListTile({.leading = Icon(kInsightsIcon),
                              .title = Text(pick_->quote ? pick_->quote->supplierName : "No pick"),
                              .subtitle = Text(pick_->reason)})}));
    for (const PlanQuoteRow& q : quotes_) {
      const std::int64_t id = q.id;
      // The callback copies the whole row, so the order is drafted from the quote as it was
      // displayed even if quotes_ changes meanwhile. Busy state is kept per quote id, which leaves
      // the other quotes' buttons enabled.
      c.push_back(ListTile(
          {.title = Text(q.supplierName + " \xC2\xB7 " + planCurrencyText(q.landedUnitCost())),
           .subtitle = Text(std::to_string(q.leadTimeDays) + " days \xC2\xB7 freight " +
                            planCurrencyText(q.freight)),
           .trailing =
               TextButton({.key = ValueKey("plan-rfq-po-" + std::to_string(id)),
                           .onPressed = drafting_.contains(id)
                                            ? std::function<void()>()
                                            : std::function<void()>([this, q] { draftPo(q); }),
                           .child = Text("Draft PO")})}));
    }
    c.push_back(TextButton(
        {.key = ValueKey("plan-rfq-add-quote"),
         .onPressed =
             savingQuote_ ? std::function<void()>() : std::function<void()>([this] { addQuote(); }),
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 6,
                       .children = {Icon(Icons::add), Text("Enter or paste a quote")}})}));
    c.push_back(
        FilledButton({.key = ValueKey("plan-rfq-queue"),
                      .onPressed = queueing_ ? std::function<void()>()
                                             : std::function<void()>([this] { queueRfq(); }),
                      .child = Row({.mainAxisSize = MainAxisSize::min,
                                    .spacing = 6,
                                    .children = {Icon(Icons::mail), Text("Queue RFQ emails")}})}));
    return ListView({.padding = EdgeInsets::all(16), .children = std::move(c)});
  }

  // The future from showSnackBar is discarded, so callers carry on without waiting for the bar to
  // close.
  void snack(const std::string& text) {
    base::unawaited(
        ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Collects everything in locals and publishes it in one setState, so body() can't draw a new RFQ
  // beside old quotes or labels. Setting loading_ first replaces the whole body with the spinner,
  // also on the reload after a quote is saved.
  Task<> load() {
    setState([&] { loading_ = true; });
    auto& service = PlanQuoteService::instance();
    std::optional<PlanRfq> rfq = co_await service.getRfq(widget().rfqId);
    std::vector<PlanQuoteRow> quotes;
    // Quotes and labels are requested only for an RFQ that was found. Otherwise rfq stays empty,
    // and body() shows the not-found text.
    if (rfq) quotes = co_await service.quotesForRfq(rfq->id);
    std::map<std::int64_t, std::string> labels;
    if (rfq) {
      // Labels are awaited one recipient at a time. Recipients without a supplier id are skipped,
      // and if an id occurs twice the later answer overwrites the earlier one.
      for (const PlanRfqRecipient& r : rfq->recipients) {
        if (r.supplierId)
          labels[*r.supplierId] = co_await service.ndaLabelForSupplier(*r.supplierId);
      }
    }
    setState([&] {
      // The reset matters on a reload: if the RFQ has no needBy date, no new recommendation is
      // made, and one based on the previous quotes would otherwise remain.
      pick_.reset();
      // This has to run before the moves below, since it reads both quotes and rfq.
      if (rfq && rfq->needBy) pick_ = service.recommend(quotes, *rfq->needBy);
      rfq_ = std::move(rfq);
      quotes_ = std::move(quotes);
      ndaLabels_ = std::move(labels);
      loading_ = false;
    });
  }

  Task<> queueRfq() {
    if (!rfq_) co_return;
    setState([&] { queueing_ = true; });
    // Stays empty when the service throws, which is how the code after the try tells success from
    // failure. The busy flag is cleared after the try, so both outcomes enable the button again.
    std::optional<PlanQueueResult> result;
    std::string failure;
    try {
      result = co_await PlanQuoteService::instance().queueRfqSend(*rfq_);
    } catch (const std::exception&) {
      failure = failureText(std::current_exception());
    }
    setState([&] { queueing_ = false; });
    if (result)
      showPlanQueueSnackBar(context(), *result);
    else
      snack(failure);
  }

  // The arguments are taken by value because the coroutine outlives the button callback that
  // starts it. The setState below rebuilds that button with an empty callback, so references into
  // the old callback's captures might not last across the await.
  Task<> queueNda(std::string email, std::int64_t supplierId, std::string name) {
    setState([&] { ndaBusy_.insert(supplierId); });
    std::optional<PlanQueueResult> result;
    std::string failure;
    try {
      result = co_await PlanQuoteService::instance().queueNdaSend(email, supplierId, name);
    } catch (const std::exception&) {
      failure = failureText(std::current_exception());
    }
    setState([&] { ndaBusy_.erase(supplierId); });
    if (result)
      showPlanQueueSnackBar(context(), *result);
    else
      snack(failure);
  }

  // Creates the draft order, reads it back for its number, looks up the supplier's address and, if
  // both are there, queues the order email. The text grows in message so that a single snack bar
  // reports the outcome; an exception at any step replaces it with the failure text.
  Task<> draftPo(PlanQuoteRow quote) {
    if (!rfq_) co_return;
    // The RFQ and the pick kind are copied before the first await, because a load() finishing in
    // between replaces rfq_ and pick_.
    const PlanRfq rfq = *rfq_;
    // This is the kind of the current recommendation, whichever quote is being drafted, and it is
    // empty when there is no recommendation.
    const std::optional<PlanQuotePickKind> pick =
        pick_ ? std::optional<PlanQuotePickKind>(pick_->pick) : std::nullopt;
    setState([&] { drafting_.insert(quote.id); });
    std::string message;
    try {
      const PlanPoDraft draft = co_await PlanQuoteService::instance().draftPoFromQuote(quote, rfq);
      auto& purchasing = PurchaseOrderService::instance();
      const auto order = co_await purchasing.getPurchaseOrder(draft.purchaseOrderId);
      std::string email;
      // If no supplier has the quote's id, or the match has no address, email stays empty and the
      // sending step below is skipped.
      for (const SupplierRow& s : co_await purchasing.getSuppliers()) {
        if (s.id() == quote.supplierId) email = s.supplierEmail().value_or("");
      }
      // If the order can't be read back, the message becomes "Draft PO created."
      const std::string number = order ? order->poNumber() : "PO";
      message = "Draft " + number + " created.";
      if (!draft.unpricedLines.empty()) {
        message += " Not on the order (not quoted):";
        // The first name gets a space and later ones a comma: for Bolt and Nut the text ends in
        // "(not quoted): Bolt, Nut."
        for (std::size_t i = 0; i < draft.unpricedLines.size(); ++i)
          message += (i ? ", " : " ") + draft.unpricedLines[i];
        message += ".";
      }
      // An address of blanks counts as none. When this test fails the draft still stands, and the
      // message speaks only of its creation.
      if (!trimText(email).empty() && order) {
        const PlanQueueResult queued = co_await PlanQuoteService::instance().queuePoSend(
            email, draft.lineTexts, rfq.needBy, order->id(), order->poNumber(), pick);
        message += " " + queued.message;
      }
    } catch (const std::exception&) {
      message = failureText(std::current_exception());
    }
    setState([&] { drafting_.erase(quote.id); });
    snack(message);
  }

  // Prefills a form from the RFQ, shows the dialog, turns the fields into quote lines and saves
  // them. The reload at the end brings the new quote into the list and into the recommendation.
  // The recipients check also protects the front() call below.
  Task<> addQuote() {
    if (!rfq_ || rfq_->recipients.empty()) co_return;
    const PlanRfq rfq = *rfq_;
    auto form = std::make_shared<QuoteForm>();
    form->supplierId = rfq.recipients.front().supplierId;
    for (const PlanRfqLine& l : rfq.lines) {
      // The quantity starts at the amount asked for and the price starts blank, so a line the user
      // leaves alone counts as not quoted.
      form->quantities.push_back(TextEditingController::create(planRealText(l.quantity)));
      form->prices.push_back(TextEditingController::create());
    }
    // The builders hold the form through the shared pointer and keep their own copy of the RFQ, so
    // both last as long as the dialog may rebuild. The same form object is read here after it
    // closes. StatefulBuilder supplies the setter that redraws the dialog when the supplier
    // changes.
    const auto yes = co_await showDialog<bool>(
        context(), {.builder = [form, rfq](BuildContext&) -> Widget {
          return StatefulBuilder({.builder = [form, rfq](BuildContext& c, const StateSetter& set) {
            BuildContext* dialog = &c;
            return quoteDialog(*dialog, *form, rfq, set);
          }});
        }});
    // Cancel returns false, and a dialog closed without a result gives no value. Both end here
    // with nothing saved.
    if (!yes.value_or(false) || !form->supplierId) co_return;
    std::vector<PlanQuoteLine> lines;
    for (std::size_t i = 0; i < rfq.lines.size(); ++i) {
      // A line without a price is not quoted.
      const auto price = readNumber(form->prices[i]->text(), NumberKind::money);
      if (!price) continue;
      // A line with quantity 10 and price 12.50 is stored as its line id, its part id, 10 and
      // 12.50. A quantity that can't be read becomes 1.
      lines.push_back({rfq.lines[i].id, rfq.lines[i].partId,
                       readNumber(form->quantities[i]->text(), NumberKind::quantity).value_or(1),
                       *price});
    }
    const double freight = readNumber(form->freight->text(), NumberKind::money).value_or(0);
    const auto days = readNumber(form->lead->text(), NumberKind::integer).value_or(0);
    // The range is checked before narrowing to int: 14 stays 14, while with a 32-bit int
    // 3000000000 is above 2147483647 and becomes 0.
    const int lead = std::abs(days) <= std::numeric_limits<int>::max() ? static_cast<int>(days) : 0;
    setState([&] { savingQuote_ = true; });
    try {
      co_await PlanQuoteService::instance().addQuote(rfq.id, *form->supplierId, lines, freight,
                                                     lead);
    } catch (const std::exception&) {
      // This path returns before load(), so after a failed save the screen keeps its current data
      // and doesn't go through the spinner.
      setState([&] { savingQuote_ = false; });
      snack(failureText(std::current_exception()));
      co_return;
    }
    setState([&] { savingQuote_ = false; });
    co_await load();
  }

  // Runs again on each rebuild of the dialog. Typed text survives because it lives in the form's
  // controllers and not in the widgets made here.
  static Widget quoteDialog(BuildContext& dialog, QuoteForm& form, const PlanRfq& rfq,
                            const StateSetter& set) {
    BuildContext* d = &dialog;
    std::vector<DropdownMenuItem<std::int64_t>> suppliers;
    for (const PlanRfqRecipient& r : rfq.recipients) {
      // The dropdown's value is the supplier id, so a recipient without one can't be offered. One
      // with an id but no name is listed by its number, such as "42".
      if (!r.supplierId) continue;
      suppliers.push_back(
          {*r.supplierId, Text(r.supplierName.value_or(std::to_string(*r.supplierId)))});
    }
    // The callbacks keep this raw pointer after the function returns. It stays valid because the
    // builder in addQuote holds a shared pointer to the form.
    QuoteForm* f = &form;
    std::vector<Widget> fields{
        DropdownButton<std::int64_t>(
            {.key = ValueKey("plan-quote-supplier"),
             .value = form.supplierId,
             .items = std::move(suppliers),
             .onChanged = [f,
                           set](std::optional<std::int64_t> v) { set([&] { f->supplierId = v; }); },
             .isExpanded = true}),
        TextField({.key = ValueKey("plan-quote-paste"),
                   .controller = form.paste,
                   .decoration = {.labelText = "Paste reply (optional)",
                                  .hintText = "10 @ 12.50, 14 days"},
                   .maxLines = 3,
                   .minLines = 1,
                   .onChanged =
                       [f](const std::string& text) {
                         // Parsing runs on each edit of the pasted text, and text that doesn't
                         // parse leaves the other fields alone. A result of quantity 10, price
                         // 12.5 and 14 days overwrites the first line's two fields and the lead
                         // time. Further lines are not filled, and a result without a lead time
                         // keeps the one already entered.
                         const auto read = PlanEmailDrafts().parsePastedQuote(text);
                         if (!read) return;
                         // An RFQ without lines has no entry 0. Testing quantities is enough,
                         // since addQuote adds to both vectors together.
                         if (!f->quantities.empty()) {
                           f->quantities[0]->setText(planRealText(read->quantity));
                           f->prices[0]->setText(planRealText(read->unitPrice));
                         }
                         if (read->leadTimeDays)
                           f->lead->setText(std::to_string(*read->leadTimeDays));
                       }}),
    };
    for (std::size_t i = 0; i < rfq.lines.size(); ++i) {
      // With a single line the label is plain "Quantity". With several, the description follows a
      // dash so that the fields can be told apart.
      const std::string suffix =
          rfq.lines.size() > 1 ? " \xE2\x80\x94 " + rfq.lines[i].description : "";
      fields.push_back(quoteNumber("plan-quote-qty-" + std::to_string(i), "Quantity" + suffix,
                                   form.quantities[i], NumberKind::quantity, true));
      fields.push_back(quoteNumber("plan-quote-price-" + std::to_string(i), "Unit price" + suffix,
                                   form.prices[i], NumberKind::money, false));
    }
    fields.push_back(
        quoteNumber("plan-quote-lead", "Lead time (days)", form.lead, NumberKind::integer, true));
    fields.push_back(quoteNumber("plan-quote-freight", "Freight", form.freight, NumberKind::money, true));
    // Cancel closes with false, while Save goes through closeIfValid with the form's key. addQuote
    // continues only if the dialog's result is true.
    return AlertDialog(
        {.title = Text("Supplier quote"),
         .content = SingleChildScrollView(
             {.child = Form({.key = form.key,
                             .child = Column({.mainAxisSize = MainAxisSize::min,
                                              .spacing = 8,
                                              .children = std::move(fields)})})}),
         .actions = {TextButton({.key = ValueKey("plan-quote-cancel"),
                                 .onPressed = [d] { Navigator::pop(*d, false); },
                                 .child = Text("Cancel")}),
                     TextButton({.key = ValueKey("plan-quote-save"),
                                 .onPressed = [d, f] { closeIfValid(*d, f->key); },
                                 .child = Text("Save")})}});
  }

  bool loading_ = true;
  // rfq_, quotes_, pick_ and ndaLabels_ describe the same RFQ and are replaced together in load().
  // Changing one alone would leave, for example, a recommendation that doesn't match the listed
  // quotes.
  std::optional<PlanRfq> rfq_;
  std::vector<PlanQuoteRow> quotes_;
  std::optional<PlanQuoteRecommendation> pick_;
  std::map<std::int64_t, std::string> ndaLabels_;
  bool queueing_ = false;
  bool savingQuote_ = false;
  // Holds supplier ids, while drafting_ holds quote ids. An id is inserted before the await and
  // erased after the try, on success and on failure, or its button would stay disabled.
  std::set<std::int64_t> ndaBusy_;
  std::set<std::int64_t> drafting_;
};

}  // namespace

PlanRfqDetailScreen::PlanRfqDetailScreen(std::int64_t rfqId, Key key)
    : StatefulWidget(std::move(key)), rfqId(rfqId) {}

std::shared_ptr<StateBase> PlanRfqDetailScreen::createState() const {
  return std::make_shared<RfqDetailState>();
}

}  // namespace app
