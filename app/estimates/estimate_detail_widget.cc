#include "app/estimates/estimate_detail_widget.h"

#include <charconv>
#include <exception>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/estimates/estimate_detail_services.h"
#include "app/services/assembly_boms/host_vehicle_requirements.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/estimates/tiered_estimate_service.h"
#include "app/utils/failure_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "app/widgets/host_vehicle_quote_card.h"
#include "app/widgets/job_photo_section.h"
#include "app/widgets/signature_pad.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "engine/core/media_query.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kEventBusyIcon{0xe615};
const IconData kEmailIcon{0xe0be};
const IconData kDownloadIcon{0xf090};
const IconData kPrintIcon{0xe8ad};
const Color kExpiredRed{0xffc4454d};
constexpr double kMaxWidth = 760;
const std::string kMissing = "\u2014";

std::string currency(std::optional<double> amount) {
  return amount ? intl::formatCurrency(*amount, "USD") : kMissing;
}

std::string dateText(const base::DateTime& when) {
  return intl::formatDate("yMMMd", when.toLocal());
}

// A calendar date stays the day it names, whichever zone it was read in.
std::string calendarDateText(const base::DateTime& date) {
  return intl::formatDate("yMMMd", base::DateTime::local(date.year(), date.month(), date.day()));
}

// The shortest text that reads back as the value, with at least one decimal: 2 gives "2.0".
std::string quantityText(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string out(buffer, end);
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

bool blank(const std::optional<std::string>& text) {
  return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

class EstimateDetailState : public State<EstimateDetailWidget> {
 public:
  void initState() override {
    services_ = EstimateDetailServices::current();
    _load();
  }

  Widget build(BuildContext& context) override {
    if (loadError_) {
      return page(
          context, "Estimate",
          BaltruneLoadFailure(
              "Could not load this estimate.", *loadError_, [this] { _retry(); },
              "estimate-retry"));
    }
    if (loading_) {
      return Scaffold(
          {.body = Center(CircularProgressIndicator({.key = ValueKey("estimate-loading")}))});
    }
    if (!estimate_) {
      return page(context, "Estimate",
                  Center(Text("Estimate not found", {.key = ValueKey("estimate-missing")})));
    }
    std::vector<Widget> actions;
    if (mayChange()) {
      actions.push_back(IconButton({.key = ValueKey("estimate-duplicate"),
                                    .onPressed = idle([this] { _duplicate(); }),
                                    .tooltip = "Duplicate as draft",
                                    .child = Icon(Icons::content_copy)}));
    }
    if (editable()) {
      actions.push_back(IconButton({.key = ValueKey("estimate-edit"),
                                    .onPressed = idle([this] { _openEditor(); }),
                                    .tooltip = "Edit estimate",
                                    .child = Icon(Icons::edit)}));
    }
    return page(context, number(), body(context), std::move(actions));
  }

 private:
  std::int64_t id() const { return widget().estimateId; }
  std::string number() const {
    return estimate_ ? estimate_->getField<std::string>("estimate_number").value_or(kMissing)
                     : kMissing;
  }
  std::optional<std::string> status() const { return estimate_->status(); }
  std::string statusOrDraft() const {
    const auto s = status();
    return s ? *s : "draft";
  }
  // Exact comparison, as the buttons make it.
  bool statusIs(const char* value) const { return status() == std::optional<std::string>(value); }
  // Whether the user may change estimates at all; a viewer gets no action.
  bool mayChange() const { return !services_.canEditEstimates || services_.canEditEstimates(); }
  bool editable() const {
    if (!mayChange()) return false;
    std::string s = statusOrDraft();
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s != "accepted" && s != "declined";
  }
  bool expired() const { return estimateIsExpired(*estimate_, base::DateTime::now()); }
  void snack(const std::string& text) { showEditorSnack(context(), text); }
  void setBusy(bool busy) {
    if (mounted()) setState([&] { busy_ = busy; });
  }
  // The action while no other runs; none (disabled) while busy.
  std::function<void()> idle(std::function<void()> action) const {
    if (busy_) return {};
    return action;
  }

  Widget page(BuildContext& context, std::string title, Widget body,
              std::vector<Widget> actions = {}) {
    BuildContext* ctx = &context;
    return Scaffold(
        {.appBar = BaltruneAppBar({.title = std::move(title),
                                   .actions = std::move(actions),
                                   .leading = IconButton({.key = ValueKey("estimate-back"),
                                                          .onPressed = [ctx] { leaveEditor(*ctx); },
                                                          .child = Icon(Icons::arrow_back)})}),
         .body = std::move(body)});
  }

  // ---- loading

  Task<> _load() {
    try {
      const std::int64_t estimateId = id();
      std::optional<EstimatesRow> estimate;
      std::vector<EstimateItemsRow> items;
      std::optional<EstimateJobConversion> linked;
      if (estimateId > 0) {
        // The linked job is made sure of from the stored estimate, so it need not wait for this
        // read of it: the three go out at once.
        auto estimateRead = services_.getEstimate(estimateId);
        auto itemsRead = services_.getItems(estimateId);
        auto linkRead = services_.ensureLinkedJob(estimateId);
        // Awaited before the reads, so it is not left running when one of them fails.
        try {
          linked = co_await linkRead;
        } catch (...) {
          // The photos can wait for the next opening; the rest of the screen still shows.
          base::debugConsole("EstimateDetailWidget._load: " +
                             base::describeError(std::current_exception()));
        }
        std::tie(estimate, items) =
            co_await base::whenAll(std::move(estimateRead), std::move(itemsRead));
        if (!estimate) linked.reset();
      }
      if (!mounted()) co_return;
      setState([&] {
        jobRowId_ = linked ? std::optional<std::int64_t>(linked->jobRowId)
                           : (estimate ? estimate->jobId() : std::nullopt);
        jobCode_ = linked ? std::optional<std::string>(linked->jobId) : std::nullopt;
        estimate_ = std::move(estimate);
        items_ = std::move(items);
        loadError_.reset();
        loading_ = false;
      });
    } catch (...) {
      base::debugConsole("EstimateDetailWidget._load: " +
                         base::describeError(std::current_exception()));
      const std::string text = failureText(std::current_exception());
      if (mounted()) setState([&] { loadError_ = text; });
    }
  }

  void _retry() {
    setState([&] {
      loadError_.reset();
      loading_ = true;
    });
    _load();
  }

  // ---- body

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const EstimatesRow& e = *estimate_;
    std::vector<Widget> children;
    const bool isExpired = expired();
    if (isExpired) children.push_back(expiredNotice(theme, e));
    children.push_back(summaryCard(theme, e, isExpired));

    auto description = e.description();
    // A good / better / best estimate's notes begin with its tier marker, not for reading.
    if (!description && e.notes()) description = TierMeta::customerNotes(*e.notes());
    if (!blank(description)) children.push_back(section(theme, "Description of work", *description));
    if (const auto access = e.accessNotes(); !blank(access))
      children.push_back(section(theme, "Access & entry", *access));
    if (const auto dispatcher = e.dispatcherNotes(); !blank(dispatcher))
      children.push_back(section(theme, "Dispatcher notes", *dispatcher));
    if (jobRowId_) {
      const auto title = e.title();
      // The panel carries its own heading.
      children.push_back(std::make_shared<JobPhotoSection>(JobPhotoSectionProps{
          .key = ValueKey("detail-photos-" + std::to_string(*jobRowId_)),
          .jobCode = jobCode_,
          .jobId = jobRowId_,
          .title = !blank(title) ? *title : number(),
          .readOnly = !editable(),
      }));
    }
    if (const auto signature = e.signatureData(); signature && !signature->empty()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
           .child = SignatureImagePreview({.key = ValueKey("estimate-signature"),
                                           .dataUrl = *signature,
                                           .height = 80})}));
    }
    if (const auto vehicle = e.getField<base::Json>("host_vehicle");
        vehicle && vehicle->is_object()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
           .child = HostVehicleQuoteCard(HostVehicleSpec::fromJson(*vehicle))}));
    }
    if (editable()) {
      children.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0),
           .child = OutlinedButton({.key = ValueKey("estimate-edit-button"),
                                    .onPressed = idle([this] { _openEditor(); }),
                                    .style = {.borderRadius = BorderRadius::circular(12),
                                              .side = BorderSide{.color = theme.primary(),
                                                                 .width = 1}},
                                    .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                                                  .spacing = 8,
                                                  .children = {Icon(Icons::edit),
                                                               Text("Edit Estimate")}})})}));
    }
    children.push_back(heading(theme, "Line items"));
    for (std::size_t i = 0; i < items_.size(); ++i) children.push_back(itemRow(theme, i));
    children.push_back(SizedBox({.height = 8}));
    for (Widget& action : actionArea(theme)) children.push_back(std::move(action));
    return SingleChildScrollView({
        .key = ValueKey("estimate-details"),
        .padding = EdgeInsets::fromLTRB(16, 16, 16, 24 + MediaQuery::of(context).padding.bottom),
        .child = Center(
            ConstrainedBox({.constraints = BoxConstraints{.maxWidth = kMaxWidth},
                            .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(children)})})),
    });
  }

  Widget expiredNotice(const WexloomTheme& theme, const EstimatesRow& e) {
    return Card({
        .key = ValueKey("estimate-expired"),
        .color = kExpiredRed.withOpacity(0.12),
        .elevation = 0,
        .child = ListTile({
            .leading = Icon(kEventBusyIcon, {.color = kExpiredRed}),
            .title = Text("This estimate is past its valid-until date",
                          {.style = theme.titleSmall()}),
            .subtitle = Text("Expired " + calendarDateText(*e.validUntil()),
                             {.style = theme.bodySmall()}),
        }),
    });
  }

  Widget summaryCard(const WexloomTheme& theme, const EstimatesRow& e, bool isExpired) {
    const auto title = e.title();
    const bool titled = !blank(title);
    std::vector<std::string> lines;
    if (titled) lines.push_back("Status: " + statusOrDraft());
    if (const auto valid = e.validUntil())
      lines.push_back("Valid until " + calendarDateText(*valid) + (isExpired ? " (expired)" : ""));
    if (const auto signedAt = e.signedAt()) {
      const auto name = e.signatureName();
      lines.push_back("Signed by " + (name ? *name : std::string("client")) + " on " +
                      dateText(*signedAt));
    }
    if (const auto declined = e.declinedAt()) lines.push_back("Declined on " + dateText(*declined));
    std::string subtitle;
    for (const auto& line : lines) subtitle += (subtitle.empty() ? "" : "\n") + line;
    return Card({
        .key = ValueKey("estimate-summary"),
        .child = ListTile({
            .title = Text(titled ? *title : "Status: " + statusOrDraft(),
                          {.key = ValueKey("estimate-summary-title"),
                           .style = theme.titleMedium()}),
            .subtitle = lines.empty()
                            ? Widget()
                            : Text(subtitle, {.key = ValueKey("estimate-summary-lines"),
                                              .style = theme.bodySmall().merge(
                                                  {.color = theme.secondaryText()})}),
            .trailing = Text(currency(e.getField<double>("amount")),
                             {.key = ValueKey("estimate-amount"),
                              .style = theme.titleLarge().merge({.fontWeight = 700})}),
        }),
    });
  }

  Widget heading(const WexloomTheme& theme, const std::string& text) {
    return Padding({.padding = EdgeInsets::fromLTRB(0, 18, 0, 4),
                    .child = Text(text, {.style = theme.titleMedium()})});
  }

  Widget section(const WexloomTheme& theme, const std::string& title, const std::string& text) {
    return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .children = {heading(theme, title), Text(text, {.style = theme.bodyMedium()})}});
  }

  Widget itemRow(const WexloomTheme& theme, std::size_t index) {
    const EstimateItemsRow& item = items_[index];
    const auto quantity = item.quantity();
    const auto unitPrice = item.getField<double>("unit_price");
    std::optional<double> amount;
    if (quantity && unitPrice) amount = *quantity * *unitPrice;
    return ListTile({
        .key = ValueKey("estimate-item-" + std::to_string(index)),
        .title = Text(item.getField<std::string>("description").value_or(kMissing),
                      {.style = theme.bodyLarge()}),
        .subtitle = Text((quantity ? quantityText(*quantity) : kMissing) + " \u00d7 " +
                             currency(unitPrice),
                         {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
        .trailing = Text(currency(amount), {.style = theme.bodyMedium()}),
    });
  }

  // ---- action buttons

  enum class Look { filled, outlined };

  Widget actionButton(const WexloomTheme& theme, const std::string& key, const std::string& label,
                      Look look, std::optional<IconData> icon, AsyncAction action) {
    WxButtonOptions o{.height = 48,
                      .width = std::numeric_limits<double>::infinity(),
                      .borderRadius = BorderRadius::circular(12)};
    o.elevation = 0;
    const Color ink = look == Look::filled ? Colors::white : theme.primary();
    if (look == Look::filled) {
      o.color = theme.primary();
    } else {
      o.color = Colors::transparent;
      o.borderSide = BorderSide{.color = theme.primary(), .width = 1};
    }
    o.textStyle = theme.titleSmall().merge({.color = ink});
    o.iconColor = ink;
    o.iconPadding = EdgeInsets::fromLTRB(0, 0, 8, 0);
    AsyncAction onPressed;
    if (!busy_) onPressed = std::move(action);
    return Padding({.padding = EdgeInsets::fromLTRB(0, 10, 0, 0),
                    .child = WxButton({.key = ValueKey(key),
                                       .text = label,
                                       .onPressed = std::move(onPressed),
                                       .options = std::move(o),
                                       .icon = icon ? Icon(*icon) : Widget()})});
  }

  // The button waits for the handler (its spinner shows), and a failure the handler lets through
  // reaches the app's error hooks by it.
  AsyncAction run(Task<> (EstimateDetailState::*handler)()) {
    return [this, handler]() -> base::Future<void> { return (this->*handler)().future(); };
  }
  // The handler runs under the screen's busy flag alone, so the job button can tell it.
  AsyncAction start(Task<> (EstimateDetailState::*handler)()) {
    return [this, handler]() -> base::Future<void> {
      (void)(this->*handler)();
      return base::readyFuture();
    };
  }

  std::vector<Widget> actionArea(const WexloomTheme& theme) {
    std::vector<Widget> out;
    const bool change = mayChange();
    if (change && !statusIs("accepted") && !statusIs("declined")) {
      out.push_back(actionButton(theme, "estimate-email", "Email Quote", Look::filled, kEmailIcon,
                                 start(&EstimateDetailState::_emailQuote)));
    }
    out.push_back(actionButton(theme, "estimate-share", "Share / Download PDF", Look::outlined,
                               kDownloadIcon, start(&EstimateDetailState::_sharePdf)));
    out.push_back(actionButton(theme, "estimate-preview", "Preview / Print PDF", Look::outlined,
                               kPrintIcon, start(&EstimateDetailState::_previewPdf)));
    if (!change) return out;
    if (!statusIs("accepted")) {
      out.push_back(actionButton(theme, "estimate-sign", "Client Sign & Accept", Look::outlined,
                                 std::nullopt, start(&EstimateDetailState::_signEstimate)));
    }
    if (!statusIs("accepted") && !statusIs("sent")) {
      out.push_back(actionButton(theme, "estimate-mark-sent", "Mark as Sent", Look::outlined,
                                 std::nullopt, run(&EstimateDetailState::_markSent)));
    }
    if (!estimate_->jobId()) {
      out.push_back(actionButton(theme, "estimate-convert",
                                 busy_ ? "Creating job\u2026" : "Convert to Job", Look::filled,
                                 std::nullopt, start(&EstimateDetailState::_convertToJob)));
    } else {
      out.push_back(actionButton(theme, "estimate-schedule", "Schedule Job", Look::filled,
                                 std::nullopt, start(&EstimateDetailState::_scheduleLinkedJob)));
    }
    return out;
  }

  // ---- document actions

  Task<> _duplicate() {
    setBusy(true);
    try {
      const EstimatesRow copy = co_await services_.duplicate(id());
      if (!mounted()) co_return;
      setBusy(false);
      (void)DocumentNavigation::replaceDocument(context(), {{"estimateId", copy.id()}});
      co_return;
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _openEditor() {
    (void)co_await DocumentNavigation::pushDocument(context(), "/create-estimate",
                                                    {{"estimateId", id()}});
    if (mounted()) co_await _load();
  }

  Task<> _sharePdf() {
    setBusy(true);
    try {
      const auto message = co_await services_.sharePdf(id(), "Estimate " + number());
      if (message && mounted()) snack(*message);
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _previewPdf() {
    const auto message = co_await services_.previewPdf(id());
    if (message && mounted()) snack(*message);
  }

  // ---- sending, signing and the job

  Task<> _emailQuote() {
    if (!estimate_) co_return;
    setBusy(true);
    try {
      const PlanQueueResult result = co_await services_.queueEmail(estimate_->id());
      if (!mounted()) co_return;
      services_.showQueueResult(context(), result);
      if (result.sent) co_await _load();
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    setBusy(false);
  }

  // Failures are not shown here: they go on to the app's error hooks.
  Task<> _markSent() {
    if (!estimate_) co_return;
    const EstimatesRow row = *estimate_;
    setBusy(true);
    std::exception_ptr failure;
    try {
      co_await services_.markSent(row.id());
      const SentTextNote note = co_await services_.textAfterSent(row);
      if (!mounted()) co_return;
      showSentMessage(note);
      co_await _load();
    } catch (...) {
      failure = std::current_exception();
    }
    setBusy(false);
    if (failure) std::rethrow_exception(failure);
  }

  void showSentMessage(const SentTextNote& note) {
    SnackBarProps bar{.key = ValueKey("estimate-sent-message"),
                      .content = Text("Marked as sent. " + note.note)};
    if (note.portalLink) {
      bar.action = SnackBarAction{"Copy link", [copy = services_.copyText, link = *note.portalLink] {
                                    base::unawaited(copy(link));
                                  }};
      bar.persist = true;
      bar.showCloseIcon = true;
    }
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar(std::move(bar))));
  }

  Task<> _signEstimate() {
    if (!services_.askSignature) co_return;
    const auto signature = co_await services_.askSignature(context());
    if (!signature || !mounted()) co_return;
    setBusy(true);
    try {
      const auto job = co_await services_.acceptAndConvert(id(), signature->signatureDataUrl,
                                                           signature->signerName);
      if (!mounted()) co_return;
      co_await _load();
      if (!mounted()) co_return;
      if (!job) {
        snack("Estimate accepted. Convert to a job when ready.");
      } else {
        co_await services_.promptSchedule(context(), *job);
      }
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _convertToJob() {
    if (!estimate_ || !estimate_->clientId()) co_return;
    const std::int64_t estimateId = estimate_->id();
    const std::string title = "Job from " + number();
    setBusy(true);
    try {
      const auto job = co_await services_.convertToJob(estimateId, title);
      if (!mounted()) co_return;
      if (!job) {
        snack("Could not create job.");
      } else {
        co_await _load();
        if (!mounted()) co_return;
        co_await services_.promptSchedule(context(), *job);
      }
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    setBusy(false);
  }

  Task<> _scheduleLinkedJob() {
    if (!estimate_ || !estimate_->jobId()) co_return;
    const std::int64_t jobRowId = *estimate_->jobId();
    setBusy(true);
    try {
      const auto job = co_await services_.readJob(jobRowId);
      if (!mounted()) co_return;
      if (!job) {
        snack("Linked job not found yet. Pull to refresh.");
      } else {
        try {
          co_await services_.pullJobs();
        } catch (...) {
          // The sheet works on the backend row; the device catches up on its next sync.
          base::debugConsole("EstimateDetailWidget._scheduleLinkedJob: " +
                             base::describeError(std::current_exception()));
        }
        auto technicians = co_await services_.activeTechnicians();
        if (!mounted()) co_return;
        co_await services_.scheduleSheet(
            context(), scheduleEntryForJob(*job, base::DateTime::now()), std::move(technicians));
      }
    } catch (...) {
      if (mounted()) snack(failureText(std::current_exception()));
    }
    setBusy(false);
  }

  EstimateDetailServices services_;
  std::optional<EstimatesRow> estimate_;
  std::vector<EstimateItemsRow> items_;
  std::optional<std::int64_t> jobRowId_;
  std::optional<std::string> jobCode_;
  bool loading_ = true;
  bool busy_ = false;
  std::optional<std::string> loadError_;
};

}  // namespace

bool estimateIsExpired(const EstimatesRow& estimate, base::DateTime now) {
  const auto valid = estimate.validUntil();
  if (!valid) return false;
  return base::DateTime::local(valid->year(), valid->month(), valid->day(), 23, 59, 59)
      .isBefore(now);
}

EstimateDetailWidget::EstimateDetailWidget(std::int64_t estimateId, Key key)
    : StatefulWidget(std::move(key)), estimateId(estimateId) {}

std::shared_ptr<StateBase> EstimateDetailWidget::createState() const {
  return std::make_shared<EstimateDetailState>();
}

}  // namespace app
