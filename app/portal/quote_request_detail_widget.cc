/*
 * Shows one quote request and lets staff price a single machine, save that price with notes, and
 * make estimates from it. The state loads the request when it starts, keeps the server's copy in
 * request_ and the typed price and notes in two text controllers, and rebuilds the page from both.
 * The displayed total follows the typed price, while an estimate needs a price that has been
 * saved. Saving replaces request_ with the service's answer, and making an estimate reads the
 * request again so that its new link appears. Failures end as text on the page or in a short
 * notice, except that a failed move to reviewing is passed over.
 */
#include <limits>

#include "app/portal/quote_request_detail_widget.h"

#include "app/clients/client_selector_sheet.h"
#include "app/portal/quote_page_parts.h"
#include "app/services/quotes/quote_portal_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/money.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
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

// Gives the amount without a currency sign. Callers add their own "$", and the price field shows
// one as its prefix.
std::string twoDecimals(double value) {
  return Money::fromDouble(value).toString(2);
}

std::string currency(double value) {
  return quoteCurrency(value);
}

// Build shows a spinner, an error or the details, in that order of precedence. details() reads
// request_ without a check, so loading_ may turn false with no error_ set only once request_ holds
// a value.
class QuoteRequestDetailState : public State<QuoteRequestDetailWidget> {
 public:
  // The controllers must exist before _load() runs, because _load() writes the saved price and
  // notes into them.
  void initState() override {
    service_ = widget().props.service ? widget().props.service : &QuotePortalService::instance();
    perMachine_ = TextEditingController::create("");
    notes_ = TextEditingController::create("");
    _load();
  }

  Widget build(BuildContext& context) override {
    // The callback takes a pointer to the context, since capturing the reference parameter by
    // value would try to copy the context itself.
    BuildContext* ctx = &context;
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else if (error_) {
      body = Center(Padding({.padding = EdgeInsets::all(24),
                             .child = Text(*error_, {.textAlign = TextAlign::center})}));
    } else {
      body = details(context);
    }
    // The title falls back to "Quote request" while nothing is loaded, and also when the item
    // title is missing or empty.
    const std::string title = request_ && request_->itemTitle && !request_->itemTitle->empty()
                                  ? *request_->itemTitle
                                  : "Quote request";
    return Scaffold({.appBar = BaltruneAppBar(
                         {.title = title,
                          .leading = IconButton({.onPressed = [ctx] { Router::of(*ctx).safePop(); },
                                                 .child = Icon(Icons::arrow_back)})}),
                     .body = std::move(body)});
  }

 private:
  // The typed price without its commas, when it is a number.
  std::optional<double> previewAmount() const {
    // Commas go before parsing, so "1,250.50" is read as "1250.50". Blank or unreadable text gives
    // no amount, and the total box then shows a dash.
    std::string text = trimText(perMachine_->text());
    std::erase(text, ',');
    if (auto m = Money::parse(text)) return m->toDouble();
    return std::nullopt;
  }

  Widget labelled(const WexloomTheme& theme, const std::string& label, const std::string& value,
                  bool emphasised = false) {
    return Row({.children = {Expanded({.child = Text(label, {.style = theme.bodyMedium()})}),
                             Text(value, {.style = emphasised ? theme.titleMedium()
                                                              : theme.bodyMedium()})}});
  }

  Widget details(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // This refers into request_, which a save or reload replaces. The callbacks built below
    // therefore capture this or copied values, never r.
    const QuoteRequest& r = *request_;
    const std::string quantity = std::to_string(r.machineQuantity);
    std::string meta = r.source + " · " + r.status;
    if (r.companyName && !r.companyName->empty()) meta += " · " + *r.companyName;
    const auto preview = previewAmount();
    // The total is worked out from the typed price, saved or not, through the service's own
    // requestTotal, so this widget keeps no second formula. With 3 machines and 1250 typed, it is
    // asked for the total of 3 at 1250.
    const std::optional<double> total =
        preview
            ? std::optional<double>(QuotePortalService::requestTotal(r.machineQuantity, *preview))
            : std::nullopt;
    std::vector<Widget> children{
        Text(r.requesterName, {.style = theme.headlineSmall()}),
        Text(meta, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})};
    if (r.requesterEmail && !r.requesterEmail->empty())
      children.push_back(Text(*r.requesterEmail, {.style = theme.bodyMedium()}));
    children.push_back(labelled(theme, "Machines requested", quantity, true));
    children.push_back(labelled(theme, "Not designed", r.notDesigned ? "Yes" : "No"));
    children.push_back(labelled(theme, "Needs engineering", r.needsEngineering ? "Yes" : "No"));
    children.push_back(Text("Project", {.style = theme.titleMedium()}));
    children.push_back(Text(r.projectDescription, {.style = theme.bodyMedium()}));
    children.push_back(Divider());
    children.push_back(Text("Engineering response", {.style = theme.titleMedium()}));
    children.push_back(
        Text("Enter the accurate cost/price for one machine. The request total "
             "multiplies by " +
                 quantity + ".",
             {.style = theme.bodyMedium()}));
    // The empty setState in onChanged changes no field. It is there to rebuild the page, so that
    // the total box below is worked out again from the controller's new text at each edit.
    children.push_back(
        NumberFormField({.key = ValueKey("quote-detail-per-machine"),
                         .controller = perMachine_,
                         .decoration = {.labelText = "Per-machine quote *", .prefixText = "$ "},
                         .rules = {.kind = NumberKind::money,
                                   .required = true,
                                   .refusedText = "Enter a valid per-machine amount."},
                         .onChanged = [this](const std::string&) { setState([] {}); }}));
    children.push_back(Container(
        {.key = ValueKey("quote-detail-total"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                     .border = Border::all({.color = theme.alternate()}),
                                     .borderRadius = BorderRadius::circular(8)},
         .child = Column(
             // Full width, so a shorter line paints over all of the longer one it replaces.
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 4,
              .children = {
                  Text("Request / order total", {.style = theme.bodySmall()}),
                  Text(total ? currency(*total) : "—", {.style = theme.headlineSmall()}),
                  Text(total ? quantity + " × " + currency(*preview) : "Enter per-machine amount",
                       {.style = theme.bodySmall()})}})}));
    children.push_back(TextField({.key = ValueKey("quote-detail-notes"),
                                  .controller = notes_,
                                  .decoration = {.labelText = "Engineering notes",
                                                 .hintText = "Assumptions, exclusions, lead time…"},
                                  .maxLines = 4}));
    // The infinite width makes the button as wide as its parent allows. While busy_ is set the
    // callback is empty, so a second press cannot start another _save() during the first.
    children.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = FilledButton({.key = ValueKey("quote-detail-save"),
                                .onPressed = busy_ ? std::function<void()>() : [this] { _save(); },
                                .child = Text(busy_ ? "Saving…" : "Save per-machine quote")})}));
    // This looks at the saved perUnitAmount and not at the typed text. A price that has been typed
    // but not saved changes the total box and leaves this button disabled.
    const bool canEstimate = !busy_ && r.perUnitAmount.has_value();
    children.push_back(SizedBox(
        {.width = std::numeric_limits<double>::infinity(),
         .child = OutlinedButton(
             {.key = ValueKey("quote-detail-estimate"),
              .onPressed = canEstimate ? [this] { _createEstimate(); } : std::function<void()>(),
              .child = Text(r.estimateId ? "Create another estimate from this quote"
                                         : "Create estimate (" + quantity + " × per machine)")})}));
    if (r.estimateId) {
      // The number is copied so that the callback keeps opening this estimate even after request_
      // has been replaced.
      const std::int64_t estimateId = *r.estimateId;
      children.push_back(
          TextButton({.key = ValueKey("quote-detail-open-estimate"),
                      .onPressed = [this, estimateId] { openEstimate(estimateId); },
                      .child = Text("Open linked estimate #" + std::to_string(estimateId))}));
    }
    // form_ ties the price field to _save(), which validates the whole form through this key.
    return Form({.key = form_, .child = quoteFormPage(context, 760, std::move(children), 10)});
  }

  void openEstimate(std::int64_t estimateId) {
    (void)Router::of(context()).push("/estimate-detail", base::Json{{"estimateId", estimateId}});
  }

  void notice(const std::string& text) { showQuoteNotice(context(), text); }

  // Runs once, from initState, so it never overwrites something the user typed after the page
  // appeared. It first fetches the request, then may move it on to reviewing as a second, separate
  // step.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      auto request = co_await service_->getQuoteRequest(widget().props.id);
      // An absent request is not an exception, so it gets its own message here. Returning early
      // also keeps request_ from being read further down.
      if (!request) {
        setState([&] {
          loading_ = false;
          error_ = "Request not found.";
        });
        co_return;
      }
      // The fields are filled before loading_ is cleared, so the first build of the details
      // already has the saved price for its total.
      perMachine_->setText(request->perUnitAmount ? twoDecimals(*request->perUnitAmount) : "");
      notes_->setText(request->responseNotes.value_or(""));
      setState([&] {
        request_ = request;
        loading_ = false;
      });
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      setState([&] {
        loading_ = false;
        error_ = failure;
      });
      co_return;
    }
    // Both failure paths above have returned, so request_ holds a value here. A request that is no
    // longer "new", or that needs no engineering, keeps its status when opened.
    if (request_->status == "new" && request_->needsEngineering) {
      try {
        auto marked = co_await service_->markReviewing(widget().props.id);
        // Only request_ is replaced. The controllers are left alone, because the details are
        // already on screen and the user may have begun typing.
        setState([&] { request_ = marked; });
      } catch (...) {
        // Best effort: the request stays as shown.
      }
    }
  }

  // Checks the form, sends the price and notes, and takes the service's answer as the new
  // request_. That answer is what enables the estimate button, once it carries a per-machine
  // amount.
  Task<> _save() {
    const bool valid = form_.currentState() && form_.currentState()->validate();
    // The number is read again from the text because validate() gives a yes or no and not the
    // value. A missing form state counts as invalid, a negative amount is refused, and zero passes
    // this check.
    const auto amount = readNumber(perMachine_->text(), NumberKind::money);
    if (!valid || !amount || *amount < 0) {
      notice("Enter a valid per-machine amount.");
      co_return;
    }
    setState([&] { busy_ = true; });
    try {
      auto answer = co_await service_->respondWithPerMachineQuote(
          widget().props.id, trimText(notes_->text()), *amount);
      setState([&] {
        request_ = answer;
        busy_ = false;
      });
      // The total in the notice comes from the service's answer and not from the preview, so it
      // reports what the saved request holds.
      notice("Saved: $" + twoDecimals(*amount) + " / machine · total $" +
             twoDecimals(answer.computedTotal().value_or(0)));
    } catch (...) {
      // The exception is turned into text first, while it is still the current one. busy_ is
      // cleared on this path too, otherwise both buttons would stay disabled after a failed save.
      const std::string failure = failureText(std::current_exception());
      setState([&] { busy_ = false; });
      notice(failure);
    }
  }

  // Asks for a client, creates the estimate from the saved request, then reads the request again.
  // busy_ is set after the client has been picked, so closing the picker needs nothing undone.
  Task<> _createEstimate() {
    if (!request_) co_return;
    if (!request_->perUnitAmount) {
      notice("Save the per-machine quote before creating an estimate.");
      co_return;
    }
    auto picked = widget().props.pickClient ? co_await widget().props.pickClient(context())
                                            : co_await ClientSelectorSheet::show(context());
    if (!picked) co_return;
    const auto clientId = picked->id();
    // A client can be in the list without a usable id. An absent id or one below 1 stops here,
    // before anything is created, and the user is told to sync first.
    if (!clientId || *clientId < 1) {
      notice("That client is not synced yet. Open Clients, sync, then try again.");
      co_return;
    }
    setState([&] { busy_ = true; });
    try {
      // A copy, because request_ is replaced after the estimate is made. The notice below can then
      // state the quantity and price the estimate was really created from.
      const QuoteRequest before = *request_;
      EstimatesRow estimate = co_await service_->createEstimateFromRequest(*clientId, before);
      auto reread = co_await service_->getQuoteRequest(widget().props.id);
      setState([&] {
        // If the second read finds no request, the copy already on screen stays, so details()
        // still has a value to show.
        if (reread) request_ = reread;
        busy_ = false;
      });
      const std::int64_t estimateId = estimate.id();
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(
          {.content = Text("Estimate " + estimate.estimateNumber() + " created (" +
                           std::to_string(before.machineQuantity) + " × $" +
                           twoDecimals(before.perUnitAmount.value_or(0)) + ")."),
           .action = SnackBarAction{.label = "Open",
                                    .onPressed = [this, estimateId] { openEstimate(estimateId); }},
           .persist = true})));
    } catch (...) {
      const std::string failure = failureText(std::current_exception());
      setState([&] { busy_ = false; });
      notice(failure);
    }
  }

  // Not owned: it is either the service handed in through the props or the shared instance, and it
  // has to outlive this state.
  QuotePortalService* service_ = nullptr;
  // The request as the service last returned it. Unsaved edits live in the controllers below and
  // never in here.
  std::optional<QuoteRequest> request_;
  bool loading_ = true, busy_ = false;
  std::optional<std::string> error_;
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> perMachine_, notes_;
};

}  // namespace

// Inside the parentheses, props names the parameter, which hides the member of the same name. The
// body is empty, so nothing reads the moved-from parameter afterwards.
QuoteRequestDetailWidget::QuoteRequestDetailWidget(QuoteRequestDetailProps props, ui::Key key)
    : StatefulWidget(std::move(key)), props(std::move(props)) {}

std::shared_ptr<ui::StateBase> QuoteRequestDetailWidget::createState() const {
  return std::make_shared<QuoteRequestDetailState>();
}

}  // namespace app
