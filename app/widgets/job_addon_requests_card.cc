/*
 * Shows the extra work requested for one job and lets the team price, decide, bill or dismiss each
 * request. _load() fills requests_, build() turns each entry into a tile, and the status picks the
 * tile's buttons. No action edits requests_ itself: it calls the service and then _load() again,
 * so the tiles show what the service returns. Pricing first opens a dialog, whose Save passes a
 * Quote back through the navigator.
 */
#include "app/widgets/job_addon_requests_card.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "app/services/jobs/job_id_resolver.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggle_list_tiles.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kAddTask{0xf23a};
const IconData kPriceTag{0xf05b};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Plain digits, so the field reads back as it was written.
std::string twoDecimals(double value) {
  // snprintf cuts the text to fit the buffer instead of writing past it. A price of 45.5 gives
  // "45.50".
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// What Save hands back.
struct Quote {
  double price = 0;
  // Unset when the field was left blank or held only white space.
  std::optional<std::string> note;
  bool sendText = true;
};

class PriceDialog : public StatefulWidget {
 public:
  explicit PriceDialog(JobAddonRequest request) : request(std::move(request)) {}
  JobAddonRequest request;
  std::shared_ptr<StateBase> createState() const override;
};

class PriceDialogState : public State<PriceDialog> {
 public:
  // The controllers are made once here and not in build(), so typed text survives the rebuild that
  // ticking the checkbox causes. A request already priced at 120 opens with "120.00", one without
  // a price with an empty field.
  void initState() override {
    const auto& request = widget().request;
    price_ = TextEditingController::create(
        request.price ? twoDecimals(*request.price) : "");
    note_ = TextEditingController::create(request.priceNote.value_or(""));
  }
  void dispose() override {
    price_.reset();
    note_.reset();
  }

  Widget build(BuildContext& context) override {
    BuildContext* ctx = &context;
    return AlertDialog({
        .title = Text("What will this cost?"),
        .content = ScrollableDialogContent(
            {.child = Column(
                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                  .mainAxisSize = MainAxisSize::min,
                  .spacing = 12,
                  .children = {Text(quoted(widget().request.requestText)),
                               Form({.key = priceForm_,
                                     .child = NumberFormField(
                                         {.key = ValueKey("addon-price"),
                                          .controller = price_,
                                          .decoration = {.labelText = "Price", .prefixText = "$ "},
                                          .rules = {.kind = NumberKind::money, .required = true},
                                          .autofocus = true})}),
                               TextField({.key = ValueKey("addon-note"),
                                          .controller = note_,
                                          .decoration = {.labelText = "Anything to add (optional)",
                                                         .hintText = "Adds about 10 minutes"}}),
                               CheckboxListTile({.key = ValueKey("addon-send"),
                                                 .value = sendText_,
                                                 .onChanged =
                                                     [this](std::optional<bool> v) {
                                                       // A checkbox without a value counts as unticked, so
                                                       // nothing is texted in doubt.
                                                       setState([&] { sendText_ = v.value_or(false); });
                                                     },
                                                 .title = Text("Text it to them now"),
                                                 .subtitle = Text("They approve by replying YES.")})}}),
             .maxHeightFactor = 0.8}),
        .actions = {TextButton({.key = ValueKey("addon-cancel"),
                                .onPressed = [ctx] { Navigator::pop(*ctx); },
                                .child = Text("Cancel")}),
                    FilledButton({.key = ValueKey("addon-save"),
                                  .onPressed = [this, ctx] { _save(*ctx); },
                                  .child = Text("Save")})},
    });
  }

 private:
  void _save(BuildContext& context) {
    // A price that is no amount of 0 or more keeps the dialog open with the reason.
    if (!priceForm_.currentState() || !priceForm_.currentState()->validate()) return;
    // Read with the same NumberKind as the field's rules. The value is dereferenced below without
    // a test, which relies on validate() having just accepted the text; keep the two kinds the
    // same.
    const auto price = readNumber(price_->text(), NumberKind::money);
    std::string note = trimText(note_->text());
    // Popping with a Quote ends the showDialog call awaited in _price(). Cancel pops without a
    // value, which _price() takes as no change.
    Navigator::pop(context, Quote{.price = *price,
                                  .note = note.empty() ? std::nullopt : std::optional(note),
                                  .sendText = sendText_});
  }

  std::shared_ptr<TextEditingController> price_, note_;
  // Reaches the Form's state from _save(); it gives null while the form is not mounted, hence the
  // test there.
  GlobalKey<FormState> priceForm_;
  bool sendText_ = true;
};

std::shared_ptr<StateBase> PriceDialog::createState() const {
  return std::make_shared<PriceDialogState>();
}

Widget buttonLabel(IconData icon, const char* label) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .children = {Icon(icon, {.size = 18}), SizedBox({.width = 8}), Text(label)}});
}

class JobAddonRequestsCardState : public State<JobAddonRequestsCardWidget> {
 public:
  // Not awaited: the first frame is built with an empty list, and the card appears once the rows
  // arrive.
  void initState() override { _load(); }

  void didUpdateWidget(const JobAddonRequestsCardWidget& old) override {
    // A change of readOnly needs no new load, since tile() reads it on each build.
    if (old.jobId != widget().jobId) _load();
  }

  Widget build(BuildContext& context) override {
    // An empty list stands for not loaded yet, nothing requested and failed to load alike. In each
    // case the card takes no room.
    if (requests_.empty()) return SizedBox({.key = ValueKey("addon-requests-none")});
    const auto& theme = WexloomTheme::of(context);
    TextStyle secondary = theme.bodySmall();
    secondary.color = theme.secondaryText();
    std::vector<Widget> children{
        Row({.children = {Icon(kAddTask, {.color = theme.primary()}), SizedBox({.width = 12}),
                          Expanded({.child = Text("Extra work asked for",
                                                  {.style = theme.titleMedium()})})}})};
    for (const auto& request : requests_) children.push_back(tile(request, secondary, theme));
    return Card(
        {.key = ValueKey("addon-requests"),
         .child = Padding({.padding = EdgeInsets::all(12),
                           .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 16,
                                            .children = std::move(children)})})});
  }

 private:
  // Services handed to the widget win over the shared instance, and the choice is made anew at
  // each call.
  AddonRequestService& service() {
    return widget().services.requests ? *widget().services.requests
                                      : AddonRequestService::instance();
  }

  Widget tile(const JobAddonRequest& request, const TextStyle& secondary,
              const WexloomTheme& theme) {
    // The id goes into each key, such as "addon-price-7", so buttons on different tiles can be
    // told apart.
    const std::string id = std::to_string(request.id);
    std::vector<Widget> lines{
        Text(quoted(request.requestText), {.style = theme.bodyMedium()}),
        Text(addonRequestLine(request), {.key = ValueKey("addon-line-" + id), .style = secondary})};
    std::vector<Widget> buttons;
    // A read-only card still lists the requests and their state, but offers no actions.
    if (!widget().readOnly) {
      // The handlers capture this id, or a whole copy of the request, and not a reference into
      // requests_, because _load() replaces that vector.
      const std::int64_t rid = request.id;
      switch (request.status) {
        case AddonRequestStatus::isNew:
          buttons.push_back(FilledButton({.key = ValueKey("addon-price-" + id),
                                          .onPressed = [this, request] { _price(request); },
                                          .child = buttonLabel(kPriceTag, "Price it")}));
          buttons.push_back(TextButton({.key = ValueKey("addon-dismiss-" + id),
                                        .onPressed = [this, rid] { _dismiss(rid); },
                                        .child = Text("Dismiss")}));
          break;
        // The customer's answer can be entered by hand here, or the price changed, which opens the
        // same dialog filled with the present price and note.
        case AddonRequestStatus::quoted:
          buttons.push_back(FilledButton({.key = ValueKey("addon-yes-" + id),
                                          .onPressed = [this, rid] { _decide(rid, true); },
                                          .child = buttonLabel(Icons::check, "They said yes")}));
          buttons.push_back(OutlinedButton({.key = ValueKey("addon-no-" + id),
                                            .onPressed = [this, rid] { _decide(rid, false); },
                                            .child = Text("They said no")}));
          buttons.push_back(TextButton({.key = ValueKey("addon-reprice-" + id),
                                        .onPressed = [this, request] { _price(request); },
                                        .child = Text("Change price")}));
          break;
        case AddonRequestStatus::approved:
          buttons.push_back(FilledButton({.key = ValueKey("addon-bill-" + id),
                                          .onPressed = [this, rid] { _bill(rid); },
                                          .child = buttonLabel(Icons::receipt, "Add to an invoice")}));
          break;
        // Any other status gets no buttons, only its two lines of text.
        default:
          break;
      }
    }
    // An empty Wrap would still add the column's spacing of 4 below the text, so it is left out.
    if (!buttons.empty()) lines.push_back(Wrap({.spacing = 8, .runSpacing = 4, .children = std::move(buttons)}));
    return Column({.key = ValueKey("addon-" + id),
                   .crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 4,
                   .children = std::move(lines)});
  }

  void snack(const std::string& text) {
    // Called after awaits, when the card may have left the screen and its context can't be used
    // any more.
    if (!mounted()) return;
    auto& messenger = ScaffoldMessenger::of(context());
    // Takes away the message now showing, so the new one doesn't wait behind it.
    messenger.removeCurrentSnackBar();
    base::unawaited(messenger.showSnackBar(SnackBar({.content = Text(text)})));
  }

  Task<> _load() {
    // Marks this load as the newest. Reloads after an action and a change of job can overlap, and
    // only the newest may fill the list.
    const int generation = ++generation_;
    const std::string jobId = widget().jobId;
    std::vector<JobAddonRequest> rows;
    try {
      if (!jobId.empty()) {
        const auto& resolve = widget().services.backendJobId;
        // The service is asked by backend id, so the local job id is translated first. A job
        // without a backend id has no rows and the card stays hidden.
        const auto backendId = resolve ? co_await resolve(jobId)
                                       : co_await JobIdResolver::instance()
                                             .supabaseJobIdFromLocalJobId(jobId);
        if (backendId) rows = co_await service().listForJob(*backendId);
      }
    } catch (...) {
      base::debugConsole("JobAddonRequestsCard._load: " +
                         base::describeError(std::current_exception()));
      // A failed load ends in an empty list, which hides the card rather than leaving older rows
      // with live buttons.
      rows.clear();
    }
    // If job A starts load 1 and the widget then switches to job B with load 2, A's late answer
    // finds 1 against 2 and is dropped.
    if (!mounted() || generation != generation_) co_return;
    setState([&] { requests_ = std::move(rows); });
  }

  // The request is taken by value because it must last through the dialog and the service call,
  // while requests_ may be replaced.
  Task<> _price(JobAddonRequest request) {
    auto quote = co_await showDialog<Quote>(
        context(), {.builder = [request](BuildContext&) { return make<PriceDialog>(request); }});
    // No quote means the dialog was closed without Save. The card may also have gone while it was
    // open.
    if (!quote || !mounted()) co_return;
    std::optional<std::string> message;
    try {
      message = co_await service().quote(request.id, quote->price, quote->note, quote->sendText);
    } catch (...) {
      co_return;
    }
    co_await _load();
    // Text from the service takes precedence; otherwise the wording depends on whether the price
    // was also to be texted.
    snack(message ? *message
                  : quote->sendText ? "Sent. They can reply YES to approve it." : "Price saved.");
  }

  Task<> _decide(std::int64_t id, bool approved) {
    std::optional<std::string> message;
    try {
      // Only a refusal carries a reason, and it is this fixed text, as the card has no field for
      // one.
      message = co_await service().decide(
          approved, id, approved ? std::nullopt : std::optional<std::string>("Declined to your team"));
    } catch (...) {
      co_return;
    }
    co_await _load();
    // Without a message from the service nothing is announced; the reloaded list is the only
    // reply.
    if (message) snack(*message);
  }

  Task<> _bill(std::int64_t id) {
    std::optional<std::string> message;
    try {
      message = co_await service().bill(id);
    } catch (...) {
      // A failed call is not success: say why rather than "Added".
      message = AddonRequestService::kBillFailed;
    }
    // Reloads after a failure too, so the tile shows the state the request is really in.
    co_await _load();
    snack(message ? *message : "Added to a new invoice.");
  }

  Task<> _dismiss(std::int64_t id) {
    try {
      co_await service().dismiss(id);
    } catch (...) {
      co_return;
    }
    co_await _load();
  }

  std::vector<JobAddonRequest> requests_;
  // Goes up with each _load() and never down; a load may store its rows only while its own number
  // is still the current one.
  int generation_ = 0;
};

}  // namespace

std::string addonRequestLine(const JobAddonRequest& request) {
  // Converted once, so that the day and the time below are in the same zone. A request made late
  // in the evening UTC may fall on another local day.
  const base::DateTime local = request.createdAt.toLocal();
  // MMMd and jm are locale patterns: the language decides the order of day and month and whether
  // the clock has 12 or 24 hours.
  return request.describeState() + " · " + std::string(addonRequestSourceLabel(request.source)) +
         " · " + intl::formatDate("MMMd", local) + " " + intl::formatDate("jm", local);
}

JobAddonRequestsCardWidget::JobAddonRequestsCardWidget(std::string jobId, bool readOnly, Key key,
                                                       JobAddonRequestsCardServices services)
    : StatefulWidget(std::move(key)),
      jobId(std::move(jobId)),
      readOnly(readOnly),
      services(std::move(services)) {}

std::shared_ptr<StateBase> JobAddonRequestsCardWidget::createState() const {
  return std::make_shared<JobAddonRequestsCardState>();
}

// Passes no services, so the constructor's default for them applies; code that needs its own
// builds the widget class directly.
Widget JobAddonRequestsCard(std::string jobId, bool readOnly, Key key) {
  return make<JobAddonRequestsCardWidget>(std::move(jobId), readOnly, std::move(key));
}

}  // namespace app
