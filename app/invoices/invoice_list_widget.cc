/*
 * Draws a tabbed list of invoices and of jobs split by whether they are billed, as a page of its
 * own or embedded in another. The state copies its services once at the start, loads through them,
 * and keeps the rows, loading flags and chosen tab in fields that build reads. Switching tabs only
 * filters what is held; a refresh, a changed client or the return from a pushed page starts a new
 * load, whose number retires the older ones. Jobs can carry a local or a backend client id, so
 * both are compared. The status helpers and the default services follow the state.
 */
#include "app/invoices/invoice_list_widget.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/export_invoices_quickbooks_csv.h"
#include "app/l10n/app_localizations.h"
#include "app/services/documents/document_navigation.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/invoices/invoice_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/portal/client_portal_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/job_display.h"
#include "app/utils/local_datetime.h"
#include "app/wexloom/nav/serialization_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/document_editor.h"
#include "engine/core/animation.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"
#include "platform/sqlite/database.h"

namespace app {
namespace {

using namespace ui;

const IconData kUploadFileIcon{0xe9fc};
const IconData kLinkIcon{0xe157};
const Color kPaidGreen(0xff2e7d32), kPartialOrange(0xffef6c00), kInvoicedGreen(0xff4b986c);
// Given to the list builders as the fixed extent of a row, so a card that gains a line needs its
// number raised too. A job's subtitle may take two lines.
constexpr double kInvoiceRowExtent = 76;
constexpr double kJobRowExtent = 80;

enum class InvoicePageFilter { invoices, notInvoiced, invoiced };

// Holds the replacement services, or nothing when the app's own are to be used. It returns a
// reference, so setForTesting and current() work on the same object.
std::optional<InvoiceListServices>& overridden() {
  static std::optional<InvoiceListServices> services;
  return services;
}

// Cuts white space at both ends: " paid " gives "paid". For blank or empty text the search from
// the front ends at the end and the one from the back at the beginning, so first < last fails and
// the result is empty.
std::string trim(std::string_view s) {
  // The parameter is an unsigned char because std::isspace is undefined for negative values, which
  // the bytes of UTF-8 text can be in a plain char.
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  const auto first = std::find_if(s.begin(), s.end(), notSpace);
  const auto last = std::find_if(s.rbegin(), s.rend(), notSpace).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

enum class StatusKind { paid, invoiced, partial, overdue, draft, voided, cancelled, other };

// Expects a key already trimmed and in lower case; both callers see to that. An empty or unknown
// key becomes other, which the callers have to handle.
StatusKind statusKind(const std::string& key) {
  if (key == "paid" || key == "complete" || key == "completed") return StatusKind::paid;
  if (key == "sent" || key == "unpaid" || key == "open" || key == "pending")
    return StatusKind::invoiced;
  if (key == "partial") return StatusKind::partial;
  if (key == "overdue") return StatusKind::overdue;
  if (key == "draft") return StatusKind::draft;
  if (key == "void") return StatusKind::voided;
  if (key == "cancelled" || key == "canceled") return StatusKind::cancelled;
  return StatusKind::other;
}

// Gives nothing for a missing or empty value, so that _openJob can leave the parameter out of the
// query instead of sending it blank.
std::optional<std::string> queryText(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  return serializeParam(std::any(*value), ParamType::String);
}

// One colour makes the whole chip: full strength for the text, 12 % for the fill and 35 % for the
// border. An empty key makes a chip without one.
Widget statusChip(const std::string& label, Color color, const WexloomTheme& theme,
                  std::string key = {}) {
  TextStyle style = theme.bodySmall();
  style.fontWeight = 600;
  style.color = color;
  return Container({.key = key.empty() ? Key() : ValueKey(std::move(key)),
                    .padding = EdgeInsets::symmetric(8, 3),
                    .decoration = BoxDecoration{.color = color.withOpacity(0.12),
                                                .border = Border::all(BorderSide{
                                                    .color = color.withOpacity(0.35), .width = 1}),
                                                .borderRadius = BorderRadius::circular(8)},
                    .child = Text(label, {.style = style, .maxLines = 1})});
}

// The error red at 6 % over the card's own colour: a card of a see-through colour would show its
// shadow through it.
Color overdueTint(BuildContext& context, const WexloomTheme& theme) {
  return lerp(Theme::of(context).cardColor, theme.error(), 0.06);
}

// One load serves all three tabs, so choosing a tab never reads again. Of the widget's properties
// only clientId starts a new load when it changes; the others are read from widget() where they
// are needed.
class InvoiceListState : public State<InvoiceListWidget> {
 public:
  void initState() override {
    // A copy, so a later setForTesting does not reach a list that already runs.
    services_ = InvoiceListServices::current();
    // Stands before _reload, which at its end waits for the read that this call stores.
    _resolveLocalClientId();
    _reload();
  }
  void didUpdateWidget(const InvoiceListWidget& old) override {
    if (old.props.clientId == widget().props.clientId) return;
    // The former client's invoices are not this one's.
    invoices_.clear();
    // Shows the spinner until the new client's read ends, where the cleared list alone would claim
    // that there are no invoices. The jobs stay, since they were read for all clients and are
    // matched to the new one when they are drawn.
    invoicesLoading_ = true;
    _resolveLocalClientId();
    _reload();
  }

  Widget build(BuildContext& context) override {
    const auto& p = widget().props;
    // The embedded form has no app bar and so no export button; body gives it a create button of
    // its own instead.
    Widget content = body(context);
    if (p.embedded) {
      return Container({.color = WexloomTheme::of(context).primaryBackground(), .child = content});
    }
    std::vector<Widget> actions;
    // Every invoice and payment leaves the app with the export, which takes its own access right.
    if (services_.mayExport()) {
      actions.push_back(IconButton({.key = ValueKey("invoices-export"),
                                    .onPressed = [this] { _export(); },
                                    .tooltip = "Export QuickBooks CSV",
                                    .child = Icon(kUploadFileIcon)}));
    }
    actions.push_back(IconButton({.key = ValueKey("invoices-add"),
                                  .onPressed = [this] { _createInvoice(); },
                                  .tooltip = AppLocalizations::of(context).createInvoice(),
                                  .child = Icon(Icons::add)}));
    return Scaffold({.appBar = BaltruneAppBar({.title = title(), .actions = std::move(actions)}),
                     .body = std::move(content)});
  }

 private:
  // A given client name wins even when there is no client id. Without a name, the id alone decides
  // between one client's title and the one for all.
  std::string title() const {
    const auto& p = widget().props;
    if (p.clientName) return "Invoices — " + *p.clientName;
    return p.clientId ? "Invoices" : "All Invoices";
  }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children;
    children.push_back(Padding(
        {.padding = EdgeInsets::fromLTRB(16, 12, 16, 4),
         .child =
             Wrap({.spacing = 8,
                   .runSpacing = 8,
                   .children = {tab("invoices", "Invoices", InvoicePageFilter::invoices),
                                tab("notInvoiced", "Not invoiced", InvoicePageFilter::notInvoiced),
                                tab("invoiced", "Invoiced", InvoicePageFilter::invoiced)}})}));
    if (widget().props.embedded) {
      // Without a client the embedded create button stays but gets an empty callback, and the
      // portal link button is left out, as a link is made for one client.
      const bool hasClient = widget().props.clientId.has_value();
      children.push_back(Padding(
          {.padding = EdgeInsets::fromLTRB(16, 4, 16, 4),
           .child = OutlinedButton(
               {.key = ValueKey("invoices-create"),
                .onPressed = hasClient ? std::function<void()>([this] { _createInvoice(); })
                                       : std::function<void()>(),
                .child = Row(
                    {.mainAxisAlignment = MainAxisAlignment::center,
                     .mainAxisSize = MainAxisSize::max,
                     .spacing = 8,
                     .children = {Icon(Icons::add, {.size = 20}), Text("Create Invoice")}})})}));
      // The customer's own portal link, so that it can be given without sending a document.
      if (hasClient) {
        // While a link is being made the button gets an empty callback, and _sharePortalLink
        // checks the same flag for a tap that still comes through.
        children.push_back(Padding(
            {.padding = EdgeInsets::fromLTRB(16, 4, 16, 4),
             .child = OutlinedButton(
                 {.key = ValueKey("invoices-portal-link"),
                  .onPressed = sharingLink_ ? std::function<void()>()
                                            : std::function<void()>([this] { _sharePortalLink(); }),
                  .child = Row({.mainAxisAlignment = MainAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::max,
                                .spacing = 8,
                                .children = {Icon(kLinkIcon, {.size = 20}),
                                             Text("Share Client Portal Link")}})})}));
      }
    }
    if (filter_ != InvoicePageFilter::invoices) {
      children.push_back(
          Padding({.padding = EdgeInsets::fromLTRB(16, 4, 16, 4),
                   .child = Text(
                       filter_ == InvoicePageFilter::notInvoiced ? "Jobs that still need an invoice"
                                                                 : "Jobs marked as invoiced",
                       {.style = theme.bodySmall().merge({.color = theme.secondaryText()})})}));
    }
    // The refresh lasts as long as the whole of _reload and renews both invoices and jobs,
    // whichever tab is open.
    children.push_back(
        Expanded({.child = RefreshIndicator({.key = ValueKey("invoices-refresh"),
                                             .onRefresh = [this] { return _reload().future(); },
                                             .child = filter_ == InvoicePageFilter::invoices
                                                          ? invoicesList(context)
                                                          : jobsList(context)})}));
    return Column(
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)});
  }

  // The chip's own selected value is ignored, so tapping the open tab neither closes it nor
  // rebuilds the list.
  Widget tab(const std::string& name, const std::string& label, InvoicePageFilter value) {
    return Chip({.key = ValueKey("invoices-tab-" + name),
                 .label = Text(label),
                 .selected = filter_ == value,
                 .onSelected = [this, value](bool) {
                   if (filter_ != value) setState([&] { filter_ = value; });
                 }});
  }

  // The host's extra space is added to the usual 16 at the bottom: a listBottomPadding of 72 gives
  // 88.
  EdgeInsets listPadding() const {
    return EdgeInsets::fromLTRB(16, 8, 16, widget().props.listBottomPadding + 16);
  }

  // Inside a scrolled list so that a refresh works on it too.
  Widget emptyList(const std::string& key, BaltruneEmptyStateProps empty) {
    // The same key on every tab; the list around it has the key that the filled list would have.
    empty.key = ValueKey("invoices-empty");
    return ListView(
        {.key = ValueKey(key),
         .padding = listPadding(),
         .children = {SizedBox({.height = 320, .child = BaltruneEmptyState(std::move(empty))})}});
  }

  Widget invoicesList(BuildContext& context) {
    // Asked before the empty check, because the list is also empty while the first read runs. A
    // plain refresh does not set the flag, so the old rows stay visible until the new ones arrive.
    if (invoicesLoading_)
      return Center(CircularProgressIndicator({.key = ValueKey("invoices-loading")}));
    const auto& l10n = AppLocalizations::of(context);
    if (invoices_.empty()) {
      return emptyList(
          "invoices-list",
          {.icon = Icons::receipt,
           .title = widget().props.clientId ? l10n.noInvoicesForClient() : l10n.noInvoicesForOrg(),
           .message = l10n.createInvoiceHint(),
           .actionLabel = l10n.createInvoice(),
           .onAction = [this] { _createInvoice(); }});
    }
    // Rows are built by index from invoices_ after this method has returned, so invoices_ may only
    // be replaced together with a rebuild that takes a new count.
    return ListViewBuilder(
        {.key = ValueKey("invoices-list"),
         .padding = listPadding(),
         .itemCount = static_cast<int>(invoices_.size()),
         .itemBuilder = [this](BuildContext& c, int i) { return invoiceCard(c, i); },
         .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 8}); },
         .itemExtent = kInvoiceRowExtent});
  }

  Widget invoiceCard(BuildContext& context, int index) {
    const InvoicesRow& invoice = invoices_[static_cast<std::size_t>(index)];
    const auto& theme = WexloomTheme::of(context);
    // The tap handler keeps this copy, as a reload replaces the row that the reference points to.
    const std::int64_t id = invoice.id();
    const auto status = invoice.status();
    const bool overdue = status == std::optional<std::string>("overdue");
    const auto due = invoice.dueDate();
    TextStyle amountStyle = theme.bodyMedium();
    amountStyle.fontWeight = 700;
    if (overdue) amountStyle.color = theme.error();
    // The number is the flexible part: a long one is cut with an ellipsis and the status chip
    // keeps its place beside it.
    Widget header = Row({.spacing = 8,
                         .children = {Flexible({.child = Text(invoice.invoiceNumber().value_or(""),
                                                              {.style = theme.titleSmall(),
                                                               .maxLines = 1,
                                                               .overflow = TextOverflow::ellipsis,
                                                               .softWrap = false})}),
                                      statusChip(invoiceStatusLabel(status),
                                                 invoiceStatusColor(theme, status), theme)}});
    // The due date is turned to local time before it is formatted, and a missing one shows a dash.
    const std::string dueText =
        "Due: " + (due ? intl::formatDate("yMMMd", due->toLocal()) : std::string("\u2014"));
    return Card(
        {.key = ValueKey("invoice-row-" + std::to_string(id)),
         .color = overdue ? std::optional<Color>(overdueTint(context, theme)) : std::nullopt,
         .margin = EdgeInsets::all(0),
         .child = ListTile({
             .title = std::move(header),
             .subtitle = Text(dueText,
                              {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
             .trailing = Text(intl::formatCurrency(invoice.amount().value_or(0), "USD"),
                              {.style = amountStyle}),
             .onTap = [this, id] { _openInvoice(id); },
         })});
  }

  // Picks the jobs of the open tab and the current client. It is used for the two job tabs only,
  // so any filter other than invoiced means not invoiced. The pointers lead into jobs_ and are
  // good only until jobs_ is replaced.
  std::vector<const GetJobsRow*> filteredJobs() const {
    std::vector<const GetJobsRow*> out;
    const bool invoiced = filter_ == InvoicePageFilter::invoiced;
    for (const GetJobsRow& job : jobs_) {
      if (job.isInvoiced() != invoiced) continue;
      if (!invoiceListJobMatchesClient(job.clientId(), widget().props.clientId, localClientId_))
        continue;
      out.push_back(&job);
    }
    return out;
  }

  Widget jobsList(BuildContext& context) {
    if (jobsLoading_)
      return Center(CircularProgressIndicator({.key = ValueKey("invoices-loading")}));
    // Filled again in each build that shows jobs, before the builder below reads it by index. That
    // way a new tab, client, local id or job list takes effect without any other step.
    shownJobs_ = filteredJobs();
    const auto& l10n = AppLocalizations::of(context);
    if (shownJobs_.empty()) {
      // Only the "Not invoiced" tab offers to create an invoice; the other one gets a title and no
      // action.
      BaltruneEmptyStateProps empty{.icon = Icons::work};
      if (filter_ == InvoicePageFilter::notInvoiced) {
        empty.title = l10n.noUnbilledJobs();
        empty.actionLabel = l10n.createInvoice();
        empty.onAction = [this] { _createInvoice(); };
      } else {
        empty.title = l10n.noInvoicedJobsYet();
      }
      return emptyList("invoice-jobs-list", std::move(empty));
    }
    return ListViewBuilder(
        {.key = ValueKey("invoice-jobs-list"),
         .padding = listPadding(),
         .itemCount = static_cast<int>(shownJobs_.size()),
         .itemBuilder = [this](BuildContext& c, int i) { return jobCard(c, i); },
         .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 8}); },
         .itemExtent = kJobRowExtent});
  }

  Widget jobCard(BuildContext& context, int index) {
    const GetJobsRow& job = *shownJobs_[static_cast<std::size_t>(index)];
    const auto& theme = WexloomTheme::of(context);
    const std::string jobId = trim(job.jobId().value_or(""));
    const std::string title = jobListTitle(job.displayName(), job.scheduledDate(), job.title());
    // The parts are joined with dots: client label, then date and time, then hours. A scheduled
    // date of zero or less and an empty hours label are left out together with their dot.
    std::string subtitle = jobClientLabel(job.displayName());
    if (job.scheduledDate() > 0)
      subtitle +=
          " · " + intl::formatDate("M/d h:mm a", dateTimeFromSqliteEpoch(job.scheduledDate()));
    if (const std::string hours = jobEstimatedHoursLabel(job.estimatedHours()); !hours.empty())
      subtitle += " · " + hours;
    const bool invoiced = job.isInvoiced();
    std::vector<Widget> trailing{statusChip(invoiced ? "Invoiced" : "Not invoiced",
                                            invoiced ? kInvoicedGreen : theme.secondaryText(),
                                            theme)};
    // filteredJobs has already matched the job's flag to the tab, so an unbilled job gets the
    // button to bill it and a billed one the arrow.
    if (filter_ == InvoicePageFilter::notInvoiced) {
      // The handler takes a copy of the job, because shownJobs_ and jobs_ can be replaced while
      // the card or its action still needs the row.
      trailing.push_back(TextButton({.key = ValueKey("invoice-job-bill-" + jobId),
                                     .onPressed = [this, row = job] { _createInvoiceForJob(row); },
                                     .child = Text("Invoice")}));
    } else {
      trailing.push_back(Icon(Icons::chevron_right, {.color = theme.secondaryText()}));
    }
    return Card(
        {.key = ValueKey("invoice-job-" + jobId),
         .margin = EdgeInsets::all(0),
         .child = ListTile({
             .title = Text(title, {.maxLines = 1, .overflow = TextOverflow::ellipsis}),
             .subtitle =
                 Text(subtitle, {.style = theme.bodySmall().merge({.color = theme.secondaryText()}),
                                 .maxLines = 2,
                                 .overflow = TextOverflow::ellipsis}),
             .trailing = Row({.mainAxisSize = MainAxisSize::min,
                              .spacing = 4,
                              .children = std::move(trailing)}),
             .onTap = [this, row = job, title] { _openJob(row, title); },
         })});
  }

  // ---- loading

  // Once per client: reloads wait for the answer instead of asking again.
  void _resolveLocalClientId() {
    const auto clientId = widget().props.clientId;
    // The former client's local id must go at once, or that client's jobs would be matched for the
    // new one until the next answer.
    localClientId_.reset();
    localClientRead_.reset();
    if (!clientId) return;
    localClientRead_ = resolveLocalClientId(*clientId).future();
  }

  // Finds the id under which the local database may keep this client. Its setState makes jobsList
  // filter again, so the answer may come before or after the jobs.
  Task<> resolveLocalClientId(std::int64_t clientId) {
    std::optional<std::string> found;
    try {
      found = co_await services_.localClientId(clientId);
    } catch (...) {
      // Only the backend id is matched then.
    }
    // The client may have changed during the wait: an answer for client 7 is dropped once the
    // widget shows client 9.
    if (widget().props.clientId != clientId) co_return;
    if (found) setState([&] { localClientId_ = std::move(found); });
  }

  // Reads the invoices and the jobs and shows each list as soon as it is there. The loading flags
  // are cleared after a failed read too, so the spinner does not stay.
  Task<> _reload() {
    // Each load takes the next number. If load 1 still waits when load 2 starts, loads_ is 2, and
    // load 1 stops at its next check without touching the rows.
    const int load = ++loads_;
    const auto clientId = widget().props.clientId;
    // Both reads are asked for before the first wait, with the client as it was when the load
    // began.
    auto invoicesRead = clientId ? services_.clientInvoices(*clientId) : services_.allInvoices();
    auto jobsRead = services_.localJobs();
    std::vector<InvoicesRow> invoices;
    std::vector<GetJobsRow> jobs;
    // A failed read shows its tab's empty state; a refresh tries again.
    try {
      invoices = co_await invoicesRead;
    } catch (...) {
    }
    if (!mounted() || load != loads_) co_return;
    setState([&] {
      invoices_ = std::move(invoices);
      invoicesLoading_ = false;
    });
    try {
      jobs = co_await jobsRead;
    } catch (...) {
    }
    // Checked again because the widget can go away, or a newer load start, during the second wait
    // as well.
    if (!mounted() || load != loads_) co_return;
    setState([&] {
      jobs_ = std::move(jobs);
      jobsLoading_ = false;
    });
    // The rows are already shown here; this only keeps the refresh open until the client's local
    // id is settled. A failed lookup was caught inside resolveLocalClientId and does not surface
    // here.
    if (localClientRead_) co_await *localClientRead_;
  }

  // ---- actions

  Task<> _export() {
    if (!services_.mayExport()) co_return;  // a button left from before a change of rights
    // Holds what the user is to be told: the text the export returned or a description of what it
    // threw. When it stays empty nothing is shown.
    std::optional<std::string> error;
    try {
      error = co_await services_.exportCsv();
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    if (mounted() && error) showEditorSnack(context(), *error);
  }

  Task<> _sharePortalLink() {
    const auto clientId = widget().props.clientId;
    if (!clientId || sharingLink_) co_return;
    // Set before the first wait, so a second tap during the work finds it and returns.
    setState([&] { sharingLink_ = true; });
    // Success and failure both end as a message, so the flag is cleared and the snack shown in one
    // place below. The copied link is part of the message.
    std::string message;
    try {
      const std::string link = co_await services_.portalLink(*clientId);
      co_await Clipboard::setText(link);
      message = "Copied " + link;
    } catch (...) {
      message = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] { sharingLink_ = false; });
    showEditorSnack(context(), message);
  }

  // Opens the create page, with the client filled in when there is one, and waits until that page
  // is left. The reload afterwards brings in an invoice made there.
  Task<> _createInvoice() {
    base::Json extra = base::Json::object();
    if (widget().props.clientId) extra["clientId"] = *widget().props.clientId;
    (void)co_await Router::of(context()).push("/create-invoice", std::move(extra));
    if (mounted()) co_await _reload();
  }

  // The job is taken by value, since it has to outlast the waits below while jobs_ may be
  // replaced.
  Task<> _createInvoiceForJob(GetJobsRow job) {
    const std::string jobId = trim(job.jobId().value_or(""));
    // Without its id the job could not be named to the create page, so the tap does nothing.
    if (jobId.empty()) co_return;
    std::optional<std::int64_t> clientId = widget().props.clientId;
    // The widget's client is used first. Only the list of all clients has to turn the job's local
    // client id into a backend one; if that fails or finds nothing, the page opens with the job
    // alone.
    if (!clientId) {
      const std::string local = trim(job.clientId());
      if (!local.empty()) {
        try {
          clientId = co_await services_.backendClientId(local);
        } catch (...) {
        }
        // The wait may have outlived the widget, and context() is needed next.
        if (!mounted()) co_return;
      }
    }
    base::Json extra = {{"localJobId", jobId}};
    if (clientId) extra["clientId"] = *clientId;
    (void)co_await Router::of(context()).push("/create-invoice", std::move(extra));
    if (mounted()) co_await _reload();
  }

  // Job and title are copies for the same reason as in _createInvoiceForJob. An id or title that
  // is missing or empty is left out of the query.
  Task<> _openJob(GetJobsRow job, std::string title) {
    QueryParams query;
    if (auto id = queryText(job.jobId())) query.push_back({"jobID", id});
    if (auto client = queryText(job.clientId())) query.push_back({"clientID", client});
    if (auto t = queryText(title)) query.push_back({"jobTitle", t});
    (void)co_await Router::of(context()).pushNamed("clientOskendelWithMaterials", {}, query);
    if (mounted()) co_await _reload();
  }

  Task<> _openInvoice(std::int64_t id) {
    (void)co_await DocumentNavigation::pushDocument(context(), "/invoice-detail",
                                                    {{"invoiceId", id}});
    // A change made on the invoice's page shows in the list on return.
    if (mounted()) co_await _reload();
  }

  InvoiceListServices services_;
  InvoicePageFilter filter_ = InvoicePageFilter::invoices;
  int loads_ = 0;  // only the newest load is shown
  bool sharingLink_ = false;
  std::vector<InvoicesRow> invoices_;
  // The jobs of all clients, unfiltered, so that a change of client or tab needs no new read of
  // them.
  std::vector<GetJobsRow> jobs_;
  // Points into jobs_ and owns nothing; jobsList fills it.
  std::vector<const GetJobsRow*> shownJobs_;
  bool invoicesLoading_ = true;
  // Goes false after the first read and stays so, while invoicesLoading_ is set again for each new
  // client.
  bool jobsLoading_ = true;
  // Empty without a client, until the lookup answers, and when it finds nothing or fails.
  std::optional<std::string> localClientId_;
  // The one lookup for the current client, which every load waits for; absent when there is no
  // client.
  std::optional<base::Future<void>> localClientRead_;
};

}  // namespace

// Turns a stored status into the text for its chip. " SENT " is trimmed to "SENT", looked up as
// "sent" and shown as "Invoiced"; a missing status counts as a draft.
std::string invoiceStatusLabel(const std::optional<std::string>& status) {
  const std::string stored = trim(status.value_or("draft"));
  switch (statusKind(lowered(stored))) {
    case StatusKind::paid:
      return "Paid";
    case StatusKind::invoiced:
      return "Invoiced";
    case StatusKind::partial:
      return "Partial";
    case StatusKind::overdue:
      return "Overdue";
    case StatusKind::draft:
      return "Draft";
    case StatusKind::voided:
      return "Void";
    case StatusKind::cancelled:
      return "Cancelled";
    case StatusKind::other:
      break;
  }
  // A blank status reaches this point as other. Returning here also keeps label[0] below from
  // touching an empty string.
  if (stored.empty()) return "Draft";
  // An unknown status is shown as stored, with only its first letter raised: "on hold" becomes "On
  // hold".
  std::string label = stored;
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

// Prepares the status just as invoiceStatusLabel does, so colour and label come from the same
// kind. Draft, void, cancelled and unknown ones share the quiet secondary colour.
Color invoiceStatusColor(const WexloomTheme& theme, const std::optional<std::string>& status) {
  switch (statusKind(lowered(trim(status.value_or("draft"))))) {
    case StatusKind::paid:
      return kPaidGreen;
    case StatusKind::overdue:
      return theme.error();
    case StatusKind::partial:
      return kPartialOrange;
    case StatusKind::invoiced:
      return theme.primary();
    default:
      return theme.secondaryText();
  }
}

// Tells whether a job belongs on the list of the given client; without a client every job does.
// With client 7 and local id "C12", jobs stored under "7" or "C12" match, and spaces around either
// are ignored.
bool invoiceListJobMatchesClient(const std::string& jobClientId,
                                 std::optional<std::int64_t> clientId,
                                 const std::optional<std::string>& localClientId) {
  if (!clientId) return true;
  const std::string id = trim(jobClientId);
  // A job without a client appears in the list for all clients but in no single client's.
  if (id.empty()) return false;
  if (id == std::to_string(*clientId)) return true;
  if (!localClientId) return false;
  const std::string local = trim(*localClientId);
  // A blank local id must not count as a match.
  return !local.empty() && id == local;
}

// The wiring for normal use. The lambdas look up their singletons when they are called, so
// building this set opens no database and starts no read.
InvoiceListServices InvoiceListServices::app() {
  InvoiceListServices s;
  s.allInvoices = [] { return InvoiceService::instance().getAllInvoices(); };
  s.clientInvoices = [](std::int64_t id) {
    return InvoiceService::instance().getInvoicesForClient(id);
  };
  // The database is initialised before it is read, here and in localClientId. These coroutine
  // lambdas capture nothing: captures live in the lambda object and not in the coroutine's frame,
  // so they could be gone after the first wait.
  s.localJobs = []() -> base::Future<std::vector<GetJobsRow>> {
    co_await SQLiteManager::instance().initialize();
    co_return co_await SQLiteManager::instance().getJobs("");
  };
  s.localClientId = [](std::int64_t id) -> base::Future<std::optional<std::string>> {
    co_await SQLiteManager::instance().initialize();
    // The given id is tried both as the row's number and, written as text, as its client_id. The
    // values are bound and not pasted into the statement.
    const auto rows = co_await SQLiteManager::database()->rawQuery(
        "SELECT client_id FROM local_clients WHERE id = ? OR client_id = ? LIMIT 1",
        {sqlite::Value(id), sqlite::Value(std::to_string(id))});
    if (rows.empty()) co_return std::nullopt;
    // The column may hold text or an integer; both come back as text, ready to compare with a
    // job's client id. Any other type, such as null, counts as not found.
    const sqlite::Value& value = rows[0]["client_id"];
    if (value.isText()) co_return value.asText();
    if (value.isInteger()) co_return std::to_string(value.asInteger());
    co_return std::nullopt;
  };
  s.backendClientId = [](std::string local) {
    return JobIdResolver::instance().supabaseClientIdFromLocalClientId(std::move(local));
  };
  // Asked anew on each call, so a change of rights shows at the next build and again when the
  // export is tapped.
  s.mayExport = [] { return RoleAccessService::instance().can(AppArea::financeExport); };
  s.exportCsv = [] { return exportInvoicesQuickBooksCsv(); };
  // The link has to be created or refreshed first, because its address is made from the token that
  // step returns.
  s.portalLink = [](std::int64_t clientId) -> base::Future<std::string> {
    auto& portal = ClientPortalService::instance();
    co_return portal.portalUrlForToken(co_await portal.createOrRefreshPortalLink(clientId));
  };
  return s;
}

// Gives a copy of the replacement when one is set, otherwise a freshly wired app set.
InvoiceListServices InvoiceListServices::current() {
  return overridden() ? *overridden() : app();
}

// Passing nothing brings back the app's services. Only lists whose state starts afterwards notice
// the change.
void InvoiceListServices::setForTesting(std::optional<InvoiceListServices> services) {
  overridden() = std::move(services);
}

// The base class is initialised first, so the key is read before props is moved into the member.
// Inside the initialisers the name means the parameter.
InvoiceListWidget::InvoiceListWidget(InvoiceListProps props)
    : StatefulWidget(props.key), props(std::move(props)) {}

std::shared_ptr<StateBase> InvoiceListWidget::createState() const {
  return std::make_shared<InvoiceListState>();
}

}  // namespace app
