/*
 * Draws the page of one job from its row in the local database and carries out the changes made
 * there. After the first frame the load reads that row, then the client's label, then asks the
 * backend for missing notes; each step stores its result through setState, and build turns the
 * fields into a header, quick actions and tabs of cards. Several outside calls go through the
 * hooks in services_, filled once at the start. Cancelling, rescheduling and marking as invoiced
 * show the new value first and put the old one back if the call fails. Cards are refreshed through
 * shared handles and two counters.
 */
#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/custom_code/actions/job_part_sync_actions.h"
#include "app/custom_code/actions/session_sync_actions.h"
#include "app/jobs/create_job_sheet.h"
#include "app/jobs/job_contact.h"
#include "app/jobs/job_detail_tabs.h"
#include "app/jobs/job_time_comparison_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/models/service_place.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/jobs/job_id_resolver.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/services/marketing/review_request_service.h"
#include "app/services/recording/lonaro_field_start.h"
#include "app/services/resources/job_resource_service.h"
#include "app/services/scheduling/next_opening_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/utils/local_datetime.h"
#include "app/utils/real_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/wx_button.h"
#include "app/widgets/add_job_materials_sheet.h"
#include "app/widgets/job_addon_requests_card.h"
#include "app/widgets/job_assigned_resources_card.h"
#include "app/widgets/job_completion_signoff_card.h"
#include "app/widgets/job_tow_check_card.h"
#include "app/widgets/job_photo_section.h"
#include "app/widgets/job_timer_section.h"
#include "app/widgets/job_forms_section.h"
#include "app/widgets/job_loadout_sheet.h"
#include "app/widgets/job_materials_list.h"
#include "app/widgets/job_messages_card.h"
#include "app/widgets/job_notes_card.h"
#include "app/widgets/job_house_plan_card.h"
#include "app/widgets/visit_prep_card.h"
#include "app/widgets/job_special_tools_card.h"
#include "app/widgets/job_tasks_editor.h"
#include "app/widgets/next_opening_button.h"
#include "base/debug_log.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// The widest the page's content gets; build turns any width beyond it into equal side margins.
constexpr double kPageMaxWidth = 1370;
const Color kBrandGreen(0xff4b986c);
const Color kAmberText(0xffff8f00);
const Color kAmberBorder(0xffffca28);
const IconData kStarIcon{0xe838};
const IconData kRuleFolderIcon{0xf1c9};
constexpr const char* kMetaSeparator = " · ";
// Shared by the header's meta line and the message after rescheduling, so that both write a date
// in the same way.
constexpr const char* kDateTimePattern = "M/d/y h:mm a";

// Cuts white space from both ends: "  ab " becomes "ab " and then "ab". A text of spaces only is
// emptied by the first erase, and the second then has nothing to do. The test takes an unsigned
// char because std::isspace is undefined for negative values, which bytes of UTF-8 text can be
// where char is signed.
std::string trimText(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Gives none for a missing text and for one of spaces only, so that callers have a single empty
// case to test; " x " comes back as "x".
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string t = trimText(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

// A text column as text; numbers are read as their text (older rows hold numeric ids).
std::optional<std::string> textOf(const sqlite::Value& v) {
  if (v.isText()) return v.asText();
  if (v.isInteger()) return std::to_string(v.asInteger());
  if (v.isReal()) return realToText(v.asReal());
  // Null, and any value that is neither text nor a number, counts as no text.
  return std::nullopt;
}

// Used for row columns where null, an empty text and blanks all mean that nothing was entered.
std::optional<std::string> notBlankTrimmed(const sqlite::Value& v) {
  return trimmedOrNone(textOf(v));
}

// The text colour ignores the widget states, so a disabled button is not greyed by this style. A
// caller that wants it to look disabled passes a duller colour itself, as the cancel button does.
ButtonStyle outlinedStyle(Color text, Color border, std::optional<Size> minimum = std::nullopt) {
  return ButtonStyle{.foregroundColor = [text](const WidgetStates&) { return std::optional(text); },
                     .side = BorderSide{.color = border},
                     .minimumSize = minimum};
}

Widget iconLabel(IconData icon, const std::string& label, Color color) {
  return Row({.mainAxisSize = MainAxisSize::min,
              .spacing = 6,
              .children = {Icon(icon, {.size = 18, .color = color}),
                           Text(label, {.style = TextStyle{.color = color}})}});
}

// The snack bar's future is not waited for, so the calling action goes on at once. The context
// must belong to a page that still has a messenger above it.
void showText(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

// The change orders card of the Job tab.
class _ChangeOrdersLink : public StatefulWidget {
 public:
  _ChangeOrdersLink(std::optional<std::string> jobId, std::optional<std::string> clientId,
                    JobPageServices services)
      : StatefulWidget(ValueKey("job-change-orders-link")),
        jobId(std::move(jobId)),
        clientId(std::move(clientId)),
        services(std::move(services)) {}
  std::optional<std::string> jobId;
  std::optional<std::string> clientId;
  // Must arrive with its hooks filled, as withDefaults leaves them: _open calls both id lookups
  // without testing them.
  JobPageServices services;
  std::shared_ptr<StateBase> createState() const override;
};

class _ChangeOrdersLinkState : public State<_ChangeOrdersLink> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    return Card({.child = ListTile(
                     {.leading = Icon(kRuleFolderIcon, {.color = theme.primary()}),
                      .title = Text("Change orders"),
                      .subtitle = Text("Price and get sign-off on work that changes the agreed "
                                       "total."),
                      .trailing = Icon(Icons::chevron_right),
                      .onTap = [this] { _open(); }})});
  }

 private:
  // Turns the local ids into the backend's numbers and opens the change orders page with them. The
  // job's number is required; the client's is sent along only if it is known.
  Task<> _open() {
    const auto& w = widget();
    if (!w.jobId || w.jobId->empty()) co_return;
    // The ids and hooks are copied before the first co_await, so nothing read after a lookup
    // depends on the widget that w refers to.
    const std::string jobId = *w.jobId;
    const std::optional<std::string> clientId = w.clientId;
    const auto jobLookup = w.services.supabaseJobId;
    const auto clientLookup = w.services.supabaseClientId;
    const std::optional<std::int64_t> backendJob = co_await jobLookup(jobId);
    if (!backendJob) {
      showText(context(),
               "This job has not reached the cloud yet. Change orders need it synced first.");
      co_return;
    }
    std::optional<std::int64_t> backendClient;
    if (clientId && !clientId->empty()) backendClient = co_await clientLookup(*clientId);
    // The route gets the backend's numbers, not the local ids: job 12 of client 7 gives {"jobId":
    // 12, "clientId": 7}, and with no client number the second key is left out altogether.
    base::Json extra = base::Json::object({{"jobId", *backendJob}});
    if (backendClient) extra["clientId"] = *backendClient;
    // Not waited for; the screen returns nothing.
    Router::of(context()).push("/change-orders", std::move(extra)).onComplete([] {});
  }
};

std::shared_ptr<StateBase> _ChangeOrdersLink::createState() const {
  return std::make_shared<_ChangeOrdersLinkState>();
}

// The app's own service behind every hook the caller left empty.
JobPageServices withDefaults(JobPageServices s) {
  // Each hook is tested by itself, so a caller can replace one and keep the app's own services
  // behind the others. From here on the page can call any of the hooks filled here without a null
  // check.
  if (!s.updateJobStatus) {
    s.updateJobStatus = [](std::string jobId, std::string status) {
      return SchedulingService::instance().updateJobStatus(std::move(jobId), std::move(status));
    };
  }
  if (!s.updateScheduledDate) {
    s.updateScheduledDate = [](std::string jobId, base::DateTime date,
                               std::optional<std::string> status) {
      return SchedulingService::instance().updateScheduledDate(std::move(jobId), date,
                                                               std::move(status));
    };
  }
  if (!s.setInvoiced) {
    s.setInvoiced = [](bool invoiced, std::string jobId) {
      return JobInvoiceStatusService::instance().setInvoiced(invoiced, std::move(jobId));
    };
  }
  if (!s.supabaseJobId) {
    s.supabaseJobId = [](std::string jobId) {
      return JobIdResolver::instance().supabaseJobIdFromLocalJobId(std::move(jobId));
    };
  }
  if (!s.supabaseClientId) {
    s.supabaseClientId = [](std::string clientId) {
      return JobIdResolver::instance().supabaseClientIdFromLocalClientId(std::move(clientId));
    };
  }
  if (!s.hydrateNotes) {
    // A coroutine without captures: the id is a by-value parameter and so lives in the coroutine's
    // frame, which matters because the lambda's caller may be gone before the sync context
    // arrives.
    s.hydrateNotes = [](std::string jobId) -> base::Future<HydratedNotes> {
      SyncContext ctx = co_await SyncContext::current();
      co_return co_await JobCloudSync::hydrateJobNotesFromCloud(std::move(ctx), std::move(jobId));
    };
  }
  if (!s.isSignedIn) {
    s.isSignedIn = [] { return AuthService::instance().currentUser().has_value(); };
  }
  // Reads the flag at each call, so the page sees a connection that comes or goes while it is
  // open.
  if (!s.isOnline) s.isOnline = [] { return WxAppState::instance().isOnline; };
  if (!s.applyNextOpening) {
    s.applyNextOpening = [](std::string jobId, NextOpening opening) {
      return NextOpeningService::instance().applyToJob(std::move(jobId), std::move(opening));
    };
  }
  return s;
}

class _ClientOskendelWithMaterialsWidgetState : public State<ClientOskendelWithMaterialsWidget> {
 public:
  void initState() override {
    // Taken once, when the state is created. Hooks in the props of a later rebuild are not picked
    // up.
    services_ = withDefaults(widget().props.services);
    _model =
        createModel(context(), [] { return std::make_shared<ClientOskendelWithMaterialsModel>(); });
    // Both handles are made before the first build, because the cards receive them there. The
    // materials handle is later used to make its list read again.
    _materialsList = std::make_shared<JobMaterialsListState>();
    _timerCard = std::make_shared<JobTimerSectionHandle>();
    // The callbacks hold the state weakly, so a page closed before the frame ends is not kept
    // alive by them. Each one checks that the state still exists and is mounted before touching
    // it.
    std::weak_ptr<StateBase> weak = weak_from_this();
    Binding::instance().addPostFrameCallback([weak] {
      auto self = std::static_pointer_cast<_ClientOskendelWithMaterialsWidgetState>(weak.lock());
      if (self && self->mounted()) {
        // The load goes through a zero-length timer instead of running inside the frame callback.
        // The first frame is therefore drawn from empty fields.
        self->startTimer(base::Duration::zero(), [self] { self->_start(); });
      }
    });
    Binding::instance().addPostFrameCallback([weak] {
      auto self = std::static_pointer_cast<_ClientOskendelWithMaterialsWidgetState>(weak.lock());
      // Changes no field; it only asks for one more build after the first frame.
      if (self && self->mounted()) self->setState();
    });
  }

  void dispose() override {
    _model->dispose();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // The edit right is read once per build and passed on to the actions and tabs, so that one
    // frame cannot mix two answers.
    const bool canEdit = _canEditJobs();
    // The wording of the header is worked out by a function without state, from a snapshot of the
    // fields; build only decides where the pieces go.
    const JobPageHeaderText header =
        jobPageHeaderText({.clientLabel = _clientLabel,
                           .effectiveJobTitle = _effectiveJobTitle(),
                           .status = _status,
                           .scheduledAt = _scheduledAt,
                           .estimatedHours = _estimatedHours,
                           .invoiced = _invoiced,
                           .clientLabelPending = _clientLabelPending()},
                          AppLocalizations::of(context));
    std::vector<Widget> top;
    std::vector<Widget> topRow = {
        IconButton({.key = ValueKey("job-page-back"),
                    .onPressed = [this] { Router::of(this->context()).safePop(); },
                    .child = Icon(Icons::arrow_back)}),
        Spacer()};
    if (canEdit) {
      topRow.push_back(TextButton({.key = ValueKey("job-page-edit"),
                                   .onPressed = [this] { _editJob(); },
                                   .child = iconLabel(Icons::edit, "Edit job", theme.primary())}));
    }
    top.push_back(Row({.children = std::move(topRow)}));
    Widget title = Text(header.title, {.key = ValueKey("job-page-title"),
                                       .style = theme.headlineMedium(),
                                       .textAlign = TextAlign::center});
    // Opacity 0 hides the title but keeps its place, so the lines below do not jump when the
    // client's label arrives.
    if (header.titleHidden) title = Opacity({.opacity = 0, .child = std::move(title)});
    top.push_back(std::move(title));
    if (header.subtitle) {
      top.push_back(Text(*header.subtitle, {.key = ValueKey("job-page-subtitle"),
                                            .style = theme.titleMedium(),
                                            .textAlign = TextAlign::center}));
    }
    if (!header.metaLine.empty()) {
      top.push_back(Text(header.metaLine,
                         {.key = ValueKey("job-page-meta"),
                          .style = theme.bodyMedium().merge(
                              {.color = header.cancelled ? theme.error() : theme.secondaryText()}),
                          .textAlign = TextAlign::center}));
    }
    // A cancelled job does not offer a change of client, whatever the field start setting says.
    if (LonaroFieldStart::enabled() && !_isCancelled()) {
      top.push_back(Center(JobChangeClientButton(
          _activeClientId().has_value(), _changingClient,
          [this] { changeJobClient(*this, _contactInputs()); },
          ValueKey("job-page-client-change"))));
    }
    if (_servicePlaceLine) {
      top.push_back(Text(*_servicePlaceLine, {.key = ValueKey("job-page-place"),
                                              .style = theme.bodySmall(),
                                              .textAlign = TextAlign::center}));
    }
    if (_isCancelled()) top.push_back(_buildCancelledBanner(context));
    top.push_back(_quickActions(context, canEdit));

    std::vector<Widget> column;
    // The header pieces get the side inset here. The tabs are added afterwards without it, as
    // their cards bring their own.
    for (auto& w : top) {
      column.push_back(Padding({.padding = EdgeInsets::symmetric(16, 2), .child = std::move(w)}));
    }
    // The tabs take the height that the header leaves over, so a longer header makes them shorter.
    column.push_back(
        Expanded({.child = makeJobDetailTabs(
                      {.key = ValueKey("job-detail-tabs"),
                       .jobCards = _jobCards(context, canEdit),
                       .materialsCards = _materialsCards(context, canEdit),
                       .notesCards = _notesCards(canEdit),
                       .messagesCards = _messagesCards(context),
                       .showMessages = RoleAccessService::instance().can(AppArea::navMessages)})}));
    Widget page =
        Column({.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)});
    // The finished page is captured by value, since the layout builder runs later and may run
    // again for a new width without another build of this state.
    return Scaffold(
        {.body = LayoutBuilder({.builder = [page](BuildContext&, const BoxConstraints& c) {
           // Centres the content: a width of 1600 leaves (1600 - 1370) / 2 = 115 on each side. At
           // 1000 the sum would be -185, which max lifts to 0, and an unbounded width gets no
           // margin, as there is nothing to halve.
           const double side =
               c.hasBoundedWidth() ? std::max(0.0, (c.maxWidth - kPageMaxWidth) / 2) : 0.0;
           return Padding({.padding = EdgeInsets::fromLTRB(side, 0, side, 0), .child = page});
         }})});
  }

 private:
  // ---- derived values

  std::optional<std::string> _jobId() const {
    // Blank ids count as no job, but a real one is returned as the route gave it, not trimmed.
    // _loadLocalJobMeta and _editJob trim it themselves.
    const auto& id = widget().props.jobID;
    if (!id || trimText(*id).empty()) return std::nullopt;
    return id;
  }
  // For cards that are drawn even without a job; they then receive an empty id.
  std::string _jobIdOrEmpty() const { return widget().props.jobID.value_or(""); }

  // The locally known client, from the job's row or from a change made on this page, goes before
  // the one the route named, which may be out of date by then.
  std::optional<std::string> _activeClientId() const {
    if (auto local = trimmedOrNone(_localClientId)) return local;
    return trimmedOrNone(widget().props.clientID);
  }
  std::optional<std::string> _effectiveJobTitle() const {
    return effectiveJobTitle(widget().props.jobTitle, _localTitle);
  }
  bool _isCancelled() const { return isCancelledStatus(_status); }
  // Until the first label read ends, for a job the route names a client of.
  bool _clientLabelPending() const {
    return !_clientLabelRead && trimmedOrNone(widget().props.clientID).has_value();
  }

  // Two separate rights. Editing opens the actions that change the job, while seeing jobs is what
  // decides whether the assigned resources and the task list are read-only and whether the next
  // opening is offered.
  static bool _canEditJobs() { return RoleAccessService::instance().canEdit(AppArea::navJobs); }
  static bool _canSeeJobs() { return RoleAccessService::instance().can(AppArea::navJobs); }

  // ---- load

  Task<> _start() {
    // The local row and the client label paint before any backend answer; the backend's notes of
    // a row without any, and the sessions, are asked for together after.
    const std::optional<std::string> notesToFetch = co_await _loadLocalJobMeta();
    // Comes after the local load because that may have found the client id which _activeClientId
    // prefers.
    co_await _refreshClientLabel();
    if (services_.isOnline()) {
      // Runs on its own, so a slow pull does not hold back the notes. The lambda captures nothing,
      // as it is a temporary that is gone while its coroutine still runs, and it catches
      // everything because nobody waits for its future.
      base::unawaited([]() -> base::Future<void> {
        try {
          co_await pullJobSessionsFromSupabase(co_await SyncContext::current());
        } catch (...) {
          // Sessions come again with the next pull.
        }
      }());
    }
    if (notesToFetch) co_await _fetchNotes(*notesToFetch);
  }

  // Marks the label as read even when no contact was found. Otherwise a job whose route names a
  // client would keep its title hidden for good.
  Task<> _refreshClientLabel() {
    const std::optional<JobClientContact> contact =
        co_await refreshJobClientLabel(_activeClientId());
    setState([&] {
      if (contact) _setContact(*contact);
      _clientLabelRead = true;
    });
  }

  void _setContact(const JobClientContact& contact) {
    _clientLabel = contact.label;
    _clientPhone = contact.phone;
    _clientEmail = contact.email;
  }

  // Bundles what the contact and change-client actions need: the present values as copies, and
  // callbacks that write results back into this state. Build a new bundle for each press, since
  // the copied values do not follow later changes.
  JobContactInputs _contactInputs() {
    return {.jobId = widget().props.jobID,
            .jobTitle = widget().props.jobTitle,
            .activeClientId = _activeClientId(),
            .contact = {.label = _clientLabel, .phone = _clientPhone, .email = _clientEmail},
            .changingClient = _changingClient,
            .setChangingClient =
                [this](bool changing) { setState([&] { _changingClient = changing; }); },
            .onClientAssigned =
                [this](std::string clientId, JobClientContact contact) {
                  // The client id and the contact change in one setState, so no frame shows the
                  // new client with the old label or phone.
                  setState([&] {
                    _localClientId = std::move(clientId);
                    _setContact(contact);
                  });
                },
            .onContactRefreshed =
                [this](JobClientContact contact) { setState([&] { _setContact(contact); }); }};
  }

  // The load again after an edit, without the label and the pull of sessions that _start adds.
  Task<> _loadJobNotesAndMeta() {
    const std::optional<std::string> notesToFetch = co_await _loadLocalJobMeta();
    if (notesToFetch) co_await _fetchNotes(*notesToFetch);
  }

  // Paints the job from its local row; gives the job key when its notes are to be fetched from
  // the backend, and leaves the notes as they were until then.
  Task<std::optional<std::string>> _loadLocalJobMeta() {
    const auto& id = widget().props.jobID;
    base::debugConsole(std::string("JobNotes: build=hydrate-v3 jobID=") + id.value_or("null"));
    if (!_jobId()) {
      base::debugConsole("JobNotes: widget.jobID is null — cannot load notes");
      // There is nothing to wait for without a job, and the notes card is drawn only once this
      // flag is set.
      setState([&] { _notesLoaded = true; });
      co_return std::nullopt;
    }
    const std::string key = trimText(*id);
    base::debugConsole(std::string("JobNotes: loading for jobKey=") + key);
    std::optional<sqlite::Row> row;
    try {
      auto rows = co_await SQLiteManager::database()->query(
          "local_jobs", {.columns = {"access_notes", "dispatcher_notes", "scheduled_date",
                                     "estimated_hours", "title", "status", "is_invoiced", "job_id",
                                     "job_Id", "id", "client_id", "job_type"},
                         .where = "job_Id = ? OR job_id = ?",
                         .whereArgs = {key, key},
                         .limit = 1});
      if (!rows.empty()) row = rows.front();
    } catch (...) {
      // A failed read is logged and then treated like a missing row: the fields from the row keep
      // their values and the notes may still come from the backend.
      base::debugConsole(std::string("JobNotes: local read failed: ") +
                         base::describeError(std::current_exception()));
    }
    std::optional<std::string> access, dispatcher;
    if (row) {
      access = notBlankTrimmed((*row)["access_notes"]);
      dispatcher = notBlankTrimmed((*row)["dispatcher_notes"]);
    }
    std::optional<std::string> notesToFetch;
    // One note in the local row is enough to use the local pair. The backend is asked only if both
    // are blank, and only for a signed-in user; without a sign-in the notes are shown as empty.
    if (!access && !dispatcher) {
      if (services_.isSignedIn()) {
        notesToFetch = key;
      } else {
        base::debugConsole("JobNotes: skip hydrate — not logged in");
      }
    } else {
      base::debugConsole("JobNotes: using local notes (no hydrate needed)");
    }
    // The place is read in a query of its own, so that a failure there costs only the place line
    // and not the notes, title and status read above.
    std::optional<std::string> placeLine;
    try {
      auto rows = co_await SQLiteManager::database()->query(
          "local_jobs",
          {.columns = {"service_location_name", "service_street", "service_unit", "service_city",
                       "service_state", "service_zip", "service_location_note", "service_latitude",
                       "service_longitude", "service_location_temporary", "client_location_id"},
           .where = "job_Id = ? OR job_id = ?",
           .whereArgs = {key, key},
           .limit = 1});
      if (!rows.empty()) {
        if (auto place = ServicePlace::fromJobRow(rows.front())) {
          std::string summary = place->summary();
          if (!summary.empty()) placeLine = std::move(summary);
        }
      }
    } catch (...) {
      // No place line.
    }
    // Set before the setState below so that its rebuild already sees the client. A blank column
    // keeps the id known so far.
    if (row) {
      if (auto client = notBlankTrimmed((*row)["client_id"])) _localClientId = client;
    }
    setState([&] {
      // While a fetch is to follow, the notes and the loaded flag stay as they are. On the first
      // load the notes card therefore does not appear until _fetchNotes has ended, and no empty
      // notes are shown in between.
      if (!notesToFetch) {
        _accessNotes = access;
        _dispatcherNotes = dispatcher;
        _notesLoaded = true;
      }
      if (row) {
        const sqlite::Row& r = *row;
        _localTitle = notBlankTrimmed(r["title"]);
        _jobType = notBlankTrimmed(r["job_type"]);
        // A title may be non-empty and still count as blank for display; it is dropped so that the
        // header can fall back to something else.
        if (_localTitle && isBlankDisplayValue(_localTitle)) _localTitle.reset();
        // The column may hold a real or an integer, so 2.5 and 3 both work and give 2.5 and 3.0.
        // Any other kind of value clears the hours.
        const sqlite::Value& hours = r["estimated_hours"];
        if (hours.isReal()) {
          _estimatedHours = hours.asReal();
        } else if (hours.isInteger()) {
          _estimatedHours = static_cast<double>(hours.asInteger());
        } else {
          _estimatedHours.reset();
        }
        // A null status keeps the one already shown instead of blanking it.
        if (auto status = textOf(r["status"])) _status = *status;
        const sqlite::Value& invoiced = r["is_invoiced"];
        // Null leaves the flag alone. Otherwise only the integer 1 means invoiced; 0, or a value
        // of another type, reads as not invoiced.
        if (!invoiced.isNull()) _invoiced = invoiced.isInteger() && invoiced.asInteger() == 1;
        const sqlite::Value& scheduled = r["scheduled_date"];
        // The date is stored as an integer. With anything else in the column the date known so far
        // stays.
        if (scheduled.isInteger()) _scheduledAt = dateTimeFromSqliteEpoch(scheduled.asInteger());
      }
      // Assigned even when it is empty, so a place that has been removed disappears from the
      // header on the next load.
      _servicePlaceLine = placeLine;
    });
    co_return notesToFetch;
  }

  // The backend's notes of a job whose local row has none; a value found replaces the blank one.
  Task<> _fetchNotes(std::string key) {
    std::optional<std::string> access, dispatcher;
    try {
      const HydratedNotes found = co_await services_.hydrateNotes(key);
      base::debugConsole(std::string("JobNotes: hydrate result access=") +
                         std::string(found.access ? "true" : "false") +
                         " dispatcher=" + std::string(found.dispatcher ? "true" : "false"));
      access = trimmedOrNone(found.access);
      dispatcher = trimmedOrNone(found.dispatcher);
    } catch (...) {
      base::debugConsole(std::string("JobNotes: hydrate threw: ") +
                         base::describeError(std::current_exception()));
    }
    // Runs after a failure as well, with both notes empty, since the notes card waits for the
    // loaded flag and would otherwise never be drawn.
    setState([&] {
      _accessNotes = access;
      _dispatcherNotes = dispatcher;
      _notesLoaded = true;
    });
  }

  // ---- header pieces

  Widget _buildCancelledBanner(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    const Color error = theme.error();
    return Container(
        {.key = ValueKey("job-cancelled-banner"),
         .padding = EdgeInsets::all(12),
         .decoration = BoxDecoration{.color = error.withOpacity(0.12),
                                     .border = Border::all({.color = error.withOpacity(0.45)}),
                                     .borderRadius = BorderRadius::circular(10)},
         .child =
             Row({.spacing = 8,
                  .children = {
                      Icon(Icons::cancel, {.color = error}),
                      Expanded({.child = Text(
                                    AppLocalizations::of(context).cancelledJobBanner(),
                                    {.style = TextStyle{.color = error, .fontWeight = 600}})})}})});
  }

  // Rescheduling and cancelling are for editors, the contact button is for everyone. Without a job
  // id the first two are drawn with a null handler, which disables them.
  Widget _quickActions(BuildContext& context, bool canEdit) {
    const auto& theme = WexloomTheme::of(context);
    auto& l10n = AppLocalizations::of(context);
    std::vector<Widget> buttons;
    const bool hasId = _jobId().has_value();
    if (canEdit) {
      // Stays enabled on a cancelled job on purpose of the flow below: _rescheduleJob turns such a
      // job back to "Scheduled".
      buttons.push_back(OutlinedButton(
          {.key = ValueKey("job-reschedule"),
           .onPressed = hasId ? std::function<void()>([this] { _rescheduleJob(); }) : nullptr,
           .style = outlinedStyle(theme.primary(), theme.alternate()),
           .child = iconLabel(Icons::calendar_today, l10n.reschedule(), theme.primary())}));
      // On a cancelled job the button serves as a label: grey, disabled and reading "cancelled".
      // The colour is chosen here because outlinedStyle does not react to the disabled state.
      const bool cancelled = _isCancelled();
      const Color color = cancelled ? theme.secondaryText() : theme.error();
      buttons.push_back(OutlinedButton(
          {.key = ValueKey("job-cancel"),
           .onPressed =
               hasId && !cancelled ? std::function<void()>([this] { _cancelJob(); }) : nullptr,
           .style = outlinedStyle(color, cancelled ? theme.alternate() : color),
           .child =
               iconLabel(Icons::cancel, cancelled ? l10n.cancelled() : l10n.cancel(), color)}));
    }
    buttons.push_back(JobContactButton([this] { openJobClientContact(*this, _contactInputs()); },
                                       ValueKey("job-contact")));
    return Padding({.padding = EdgeInsets::fromLTRB(0, 4, 0, 8),
                    .child = Center(Wrap({.spacing = 8,
                                          .runSpacing = 8,
                                          .alignment = WrapAlignment::center,
                                          .children = std::move(buttons)}))});
  }

  // ---- tab contents

  std::vector<Widget> _jobCards(BuildContext& context, bool canEdit) {
    // The order of the pushes is the order on the tab. Most cards accept an empty job id and are
    // always there; the task list and the forms are added only for a real one.
    const auto& p = widget().props;
    const std::string jobId = _jobIdOrEmpty();
    const bool present = _jobId().has_value();
    std::vector<Widget> cards;
    cards.push_back(JobTimerSection({.key = ValueKey("job-timer-section"),
                                     .jobId = jobId,
                                     .clientId = _activeClientId().value_or(""),
                                     .jobTitle = p.jobTitle,
                                     .canOperate = !_isCancelled() && canEdit,
                                     .autoStart = p.autoStart,
                                     .onChanged =
                                         [this] {
                                           // Each change of the timer raises the counter. The time
                                           // line and the task list receive the number, and a new
                                           // value is their sign to read again. The mounted check
                                           // covers a call that comes after the page has gone.
                                           if (mounted()) setState([&] { ++_timerRefreshCount; });
                                         },
                                     .handle = _timerCard}));
    // The time line and the checklist draw no frame of their own: inset like the framed cards'
    // content, so their text does not touch the page's edge.
    const auto inset = [](Widget w) {
      return Padding({.padding = EdgeInsets::symmetric(12, 0), .child = std::move(w)});
    };
    cards.push_back(inset(JobTimeComparisonWidget(jobId, p.jobTitle, _timerRefreshCount,
                                                  ValueKey("job-time-comparison"))));
    cards.push_back(jobCompletionSignoffCard({.key = ValueKey("job-signoff"), .jobId = jobId}));
    // The forms also depend on the job type, which is empty until the local row has been read and
    // then arrives with the next build.
    if (present) {
      cards.push_back(inset(jobTasksEditor({.key = ValueKey("job-tasks-editor"),
                                            .jobId = jobId,
                                            .jobTitle = _effectiveJobTitle(),
                                            .readOnly = !_canSeeJobs(),
                                            .canEdit = canEdit,
                                            .refreshTick = _timerRefreshCount})));
      cards.push_back(jobFormsSection(jobId, _jobType, ValueKey("job-forms")));
    }
    cards.push_back(JobAddonRequestsCard(jobId, !canEdit, ValueKey("job-addon-requests")));
    // Gets services_ with the defaults already in place, and the local ids; the card looks up the
    // backend's numbers only when it is tapped.
    cards.push_back(
        std::make_shared<const _ChangeOrdersLink>(_jobId(), _activeClientId(), services_));
    cards.push_back(make<JobPhotoSection>(JobPhotoSectionProps{
        .key = ValueKey("job-photos"), .jobCode = jobId, .title = p.jobTitle, .readOnly = !canEdit}));
    cards.push_back(JobHousePlanCard(jobId, ValueKey("job-house-plan")));
    cards.push_back(_invoicingButtons(context, canEdit));
    return cards;
  }

  // Creating an invoice is offered to everyone who sees the page. While a change of the invoiced
  // flag is under way the toggle gets an empty handler, which disables it until _setInvoiced has
  // finished.
  Widget _invoicingButtons(BuildContext& context, bool canEdit) {
    auto& l10n = AppLocalizations::of(context);
    std::vector<Widget> buttons;
    buttons.push_back(WxButton({.key = ValueKey("job-create-invoice"),
                                .text = l10n.createInvoice(),
                                .onPressed = [this] { return _createInvoice().future(); },
                                .options = {.textStyle = TextStyle{.color = Colors::white},
                                            .height = 50,
                                            .width = 200,
                                            .color = kBrandGreen}}));
    // Marking invoiced completes the job and asks the client for a review: for editors only.
    if (canEdit) {
      buttons.push_back(SizedBox(
          {.width = 200,
           .height = 44,
           .child = OutlinedButton(
               {.key = ValueKey("job-invoiced-toggle"),
                .onPressed =
                    _invoicedBusy ? std::function<void()>() : [this] { _setInvoiced(!_invoiced); },
                .child = Text(_invoiced ? l10n.markNotInvoiced() : l10n.markAsInvoiced())})}));
      buttons.push_back(ConstrainedBox(
          {.constraints = BoxConstraints{.minWidth = 200, .minHeight = 44},
           .child = OutlinedButton(
               {.key = ValueKey("job-review-request"),
                .onPressed = [this] { _sendReviewRequest(); },
                .style = outlinedStyle(kAmberText, kAmberBorder),
                .child = iconLabel(kStarIcon, l10n.sendReviewRequest(), kAmberText)})}));
    }
    return Padding({.padding = EdgeInsets::symmetric(0, 12),
                    .child = Center(Wrap({.spacing = 8,
                                          .runSpacing = 8,
                                          .alignment = WrapAlignment::center,
                                          .children = std::move(buttons)}))});
  }

  std::vector<Widget> _materialsCards(BuildContext& context, bool canEdit) {
    const auto& theme = WexloomTheme::of(context);
    auto& l10n = AppLocalizations::of(context);
    const std::string jobId = _jobIdOrEmpty();
    const bool present = _jobId().has_value();
    std::vector<Widget> cards;
    if (present) {
      // The counter is part of the key. When it rises, "assigned-J1-0" becomes "assigned-J1-1",
      // the old card no longer matches, and a fresh one is made that loads the resources again.
      cards.push_back(JobAssignedResourcesCard(
          {.key = ValueKey("assigned-" + jobId + "-" + std::to_string(_resourcesRefreshCount)),
           .jobId = jobId,
           .readOnly = !_canSeeJobs()}));
      if (_canSeeJobs()) {
        // The hours are passed as a function and so are read when they are needed, while the
        // earliest start is fixed at build time: the job's own date or, without one, the present
        // moment.
        cards.push_back(NextOpeningButton(
            {.key = ValueKey("job-next-opening"),
             .loadResources = [jobId] { return JobResourceService::instance().readLocal(jobId); },
             .estimatedHours = [this] { return _estimatedHours; },
             .earliestStart = _scheduledAt.value_or(base::DateTime::now()),
             .jobId = jobId,
             .onUse = [this](NextOpening opening) { return _useNextOpening(opening).future(); }}));
      }
      // Changing the tools can change the job's resources, so this callback raises the counter
      // that renews the assigned card above.
      cards.push_back(JobSpecialToolsCard({.key = ValueKey("job-special-tools"),
                                           .jobId = jobId,
                                           .readOnly = !canEdit,
                                           .onResourcesChanged = [this] {
                                             if (mounted())
                                               setState([&] { ++_resourcesRefreshCount; });
                                           }}));
    }
    cards.push_back(
        JobTowCheckCard({.key = ValueKey("job-tow-check"), .jobId = jobId, .readOnly = !canEdit}));
    // The handle ties this list to the page: adding materials or loading the truck refreshes it
    // without a rebuild of the whole tab.
    cards.push_back(JobMaterialsList({.key = ValueKey("job-materials-list"),
                                      .jobId = jobId,
                                      .readOnly = !canEdit,
                                      .handle = _materialsList}));
    if (canEdit) {
      cards.push_back(Padding(
          {.padding = EdgeInsets::symmetric(0, 12),
           .child = Center(
               Wrap({.spacing = 8,
                     .runSpacing = 8,
                     .alignment = WrapAlignment::center,
                     .children = {
                         WxButton({.key = ValueKey("job-add-materials"),
                                   .text = l10n.addMaterials(),
                                   .onPressed = [this] { return _addMaterials().future(); },
                                   .options = {.textStyle = TextStyle{.color = theme.primaryText()},
                                               .height = 46,
                                               .width = 180,
                                               .color = theme.alternate()}}),
                         WxButton({.key = ValueKey("job-load-to-truck"),
                                   .text = l10n.loadToTruckCart(),
                                   .onPressed = [this] { return _loadToTruck().future(); },
                                   .options = {.textStyle = TextStyle{.color = Colors::white},
                                               .height = 46,
                                               .width = 200,
                                               .color = kBrandGreen}})}}))}));
    }
    return cards;
  }

  // Notes follow a right of their own, canManageJobStructure, while the visit card goes by the
  // page's edit right.
  std::vector<Widget> _notesCards(bool canEdit) {
    const std::string jobId = _jobIdOrEmpty();
    std::vector<Widget> cards;
    // The card is given its texts when it is made, so it is held back until they are known.
    if (_notesLoaded) {
      cards.push_back(jobNotesCard(
          {.key = ValueKey("job-notes-" + jobId),
           .jobId = jobId,
           .accessNotes = _accessNotes,
           .dispatcherNotes = _dispatcherNotes,
           .onSaved =
               [this](std::optional<std::string> access, std::optional<std::string> dispatcher) {
                 // Keeps the saved texts in this state too, so that the next build hands the card
                 // the new notes and not the ones from the load.
                 if (mounted()) {
                   setState([&] {
                     _accessNotes = std::move(access);
                     _dispatcherNotes = std::move(dispatcher);
                   });
                 }
               },
           .readOnly = !RoleAccessService::instance().canManageJobStructure()}));
    }
    cards.push_back(VisitPrepCard(jobId, !canEdit, ValueKey("job-visit-prep")));
    return cards;
  }

  std::vector<Widget> _messagesCards(BuildContext& context) {
    // Messages belong to a saved job, so without an id a line of text takes the card's place and
    // the tab is not left empty.
    if (!_jobId()) {
      const auto& theme = WexloomTheme::of(context);
      return {Padding({.padding = EdgeInsets::all(16),
                       .child = Text("Open a saved job to message the crew.",
                                     {.key = ValueKey("job-messages-no-job"),
                                      .style = TextStyle{.color = theme.secondaryText()}})})};
    }
    return {jobMessagesCard({.key = ValueKey("job-messages"), .jobId = _jobIdOrEmpty()})};
  }

  // ---- actions

  Task<> _editJob() {
    const std::string id = trimText(_jobIdOrEmpty());
    if (id.empty()) co_return;
    const std::optional<bool> saved = co_await CreateJobSheet::show(context(), id);
    // Only a clear true from the sheet reloads the page. A sheet that was dismissed gives none,
    // which counts like false.
    if (saved == std::optional<bool>(true)) co_await _loadJobNotesAndMeta();
  }

  // Asks first, then shows the job as cancelled, closes its timer session and stores the status.
  // On success the page is left; on failure it stays open with the previous status.
  Task<> _cancelJob() {
    if (!_jobId() || _isCancelled()) co_return;
    const std::string jobId = *widget().props.jobID;
    auto& l10n = AppLocalizations::of(context());
    const std::string question = _clientLabel.empty()
                                     ? l10n.markThisJobCancelled()
                                     : l10n.markJobCancelledForClient(_clientLabel);
    // The texts are made before the dialog and copied into its builder, which can run again while
    // this coroutine waits.
    const std::string keep = l10n.keep(), confirm = l10n.cancelJobShort(),
                      title = l10n.cancelJobQuestion();
    const std::optional<bool> answer = co_await showDialog<bool>(
        context(), {.builder = [question, keep, confirm, title](BuildContext& dialog) {
          BuildContext* d = &dialog;
          return AlertDialog(
              {.title = Text(title),
               .content = Text(question),
               .actions = {TextButton({.key = ValueKey("cancel-job-keep"),
                                       .onPressed = [d] { Navigator::pop(*d, false); },
                                       .child = Text(keep)}),
                           TextButton({.key = ValueKey("cancel-job-confirm"),
                                       .onPressed = [d] { Navigator::pop(*d, true); },
                                       .child = Text(confirm)})}});
        }});
    // Closing the dialog without a choice gives none and is taken as keeping the job.
    if (answer != std::optional<bool>(true)) co_return;
    // The previous status comes back if the change fails.
    const std::string previous = _status;
    // Set before the waits, so the banner appears at once and the cancel button cannot start a
    // second run.
    setState([&] { _status = "Cancelled"; });
    co_await _finaliseTimerOf(jobId);
    std::exception_ptr failure;
    try {
      co_await services_.updateJobStatus(jobId, "Cancelled");
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // Only the status is put back. A session that _finaliseTimerOf has closed stays closed.
      setState([&] { _status = previous; });
      showText(context(), l10n.couldNotCancel(base::describeError(failure)));
      co_return;
    }
    showText(context(), l10n.jobCancelled());
    Router::of(context()).pop();
  }

  // Ends and saves this job's running or paused session before the job is cancelled.
  static base::Future<void> _finaliseTimerOf(std::string jobId) {
    auto& timer = ActiveJobTimerService::instance();
    // A copy of the state, so the session id is still there whatever the calls below do to the
    // service.
    const ActiveJobTimerState state = timer.state();
    // Leaves the timer alone unless it belongs to this job and is running or paused with a stored
    // session. The one active timer may well be counting for another job.
    if (state.localJobId != jobId || !(state.isRunning || state.isPaused) || !state.sessionId ||
        state.sessionId->empty()) {
      co_return;
    }
    try {
      // The open interval is closed before the duration is finalised. Database and service have
      // separate try blocks, so a failed write does not keep the timer from being stopped, and
      // neither failure prevents the cancellation.
      co_await SQLiteManager::instance().closeFinalInterval(*state.sessionId);
      co_await SQLiteManager::instance().finalizeSessionDuration(*state.sessionId);
    } catch (...) {
      base::debugConsole(std::string("Cancel job: finalize timer session: ") +
                         base::describeError(std::current_exception()));
    }
    try {
      co_await timer.stop();
    } catch (...) {
      base::debugConsole(std::string("Cancel job: stop timer service: ") +
                         base::describeError(std::current_exception()));
    }
  }

  // Asks for a day and then a time; leaving either picker ends the action with nothing changed.
  // The pickers start from the job's present date or, without one, from now.
  Task<> _rescheduleJob() {
    if (!_jobId()) co_return;
    const std::string jobId = *widget().props.jobID;
    const base::DateTime now = base::DateTime::now();
    const base::DateTime start = _scheduledAt.value_or(now);
    const std::optional<base::DateTime> day =
        co_await showDatePicker(context(), {.initialDate = start,
                                            .firstDate = now.subtract(std::chrono::hours(24)),
                                            .lastDate = now.add(std::chrono::hours(24 * 730))});
    if (!day) co_return;
    const std::optional<TimeOfDay> time =
        co_await showTimePicker(context(), {.initialTime = TimeOfDay::of(start)});
    if (!time) co_return;
    // Joins the two answers as local time: 7 March and 14:05 become 7 March, 14:05, with the
    // seconds at zero.
    const base::DateTime picked =
        base::DateTime::local(day->year(), day->month(), day->day(), time->hour, time->minute);
    const std::optional<base::DateTime> previousAt = _scheduledAt;
    const std::string previousStatus = _status;
    // Read before the setState below, which may overwrite the status this depends on. It is needed
    // again for the service call.
    const bool wasCancelled = _isCancelled();
    setState([&] {
      _scheduledAt = picked;
      if (wasCancelled) _status = "Scheduled";
    });
    auto& l10n = AppLocalizations::of(context());
    std::exception_ptr failure;
    try {
      // The status is sent along only when the job was cancelled, to bring it back as "Scheduled".
      // In other cases none is passed, and the status shown here does not change.
      co_await services_.updateScheduledDate(
          jobId, picked, wasCancelled ? std::optional<std::string>("Scheduled") : std::nullopt);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // Date and status go back together, as they were changed together.
      setState([&] {
        _scheduledAt = previousAt;
        _status = previousStatus;
      });
      showText(context(), l10n.couldNotReschedule(base::describeError(failure)));
      co_return;
    }
    showText(context(), l10n.rescheduledTo(dateTimeFormat(kDateTimePattern, picked)));
  }

  Task<> _setInvoiced(bool value) {
    // The busy flag turns away a second press while the first is still being stored; without it,
    // two runs could each save and restore the other's values.
    if (!_jobId() || _invoicedBusy) co_return;
    if (!RecordEditGate::allow(context(), AppArea::navJobs, "jobs")) co_return;
    const std::string jobId = *widget().props.jobID;
    const bool previousInvoiced = _invoiced;
    const std::string previousStatus = _status;
    setState([&] {
      _invoicedBusy = true;
      _invoiced = value;
      // Marking as invoiced also completes the job. Taking the mark off leaves the status alone,
      // so it does not return to what it was before.
      if (value) _status = "complete";
    });
    std::exception_ptr failure;
    try {
      co_await services_.setInvoiced(value, jobId);
      if (value) {
        // Scheduling a review request needs the backend's number, so a job without one is passed
        // over quietly. The request is not waited for and does not delay the end of this action.
        if (auto backendId = co_await services_.supabaseJobId(jobId)) {
          base::unawaited(ReviewRequestService::instance()._maybeAutoSchedule(*backendId));
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      setState([&] {
        _invoiced = previousInvoiced;
        _status = previousStatus;
      });
      showText(context(), AppLocalizations::of(context()).couldNotUpdateInvoicedFlag(
                              base::describeError(failure)));
    }
    // Reached after success and failure alike, since the error was caught above. If it were
    // skipped, the toggle would stay disabled.
    setState([&] { _invoicedBusy = false; });
  }

  // Opens the invoice builder with the local job id, which is enough on its own. The client's
  // backend number is added only if the client has one, so a job not yet synced can still be
  // invoiced.
  Task<> _createInvoice() {
    if (!_jobId()) co_return;
    const std::string jobId = *widget().props.jobID;
    std::optional<std::int64_t> clientId;
    if (auto active = _activeClientId()) clientId = co_await services_.supabaseClientId(*active);
    base::Json extra = base::Json::object({{"localJobId", jobId}});
    if (clientId) extra["clientId"] = *clientId;
    // Not waited for; the builder returns nothing to this page.
    Router::of(context()).push("/create-invoice", std::move(extra)).onComplete([] {});
  }

  Task<> _sendReviewRequest() {
    if (!_jobId()) co_return;
    if (!RecordEditGate::allow(context(), AppArea::navJobs, "jobs")) co_return;
    const std::string jobId = *widget().props.jobID;
    auto& l10n = AppLocalizations::of(context());
    // The request is sent from the backend's record of the job, so a job without a number there
    // gets a hint to sync first and nothing is sent.
    const std::optional<std::int64_t> backendId = co_await services_.supabaseJobId(jobId);
    if (!backendId) {
      showText(context(), l10n.syncJobToCloudFirst());
      co_return;
    }
    // None means the request went out. A text returned by the service and a thrown error are both
    // kept here, so a single line at the end reports either the problem or the success.
    std::optional<std::string> problem;
    try {
      problem = co_await ReviewRequestService::instance().sendForJob(*backendId);
    } catch (...) {
      problem = base::describeError(std::current_exception());
    }
    showText(context(), problem.value_or(l10n.reviewRequestSent()));
  }

  // If the opening cannot be applied, the exception leaves this method before the setState, and
  // the shown date stays as it was.
  Task<> _useNextOpening(NextOpening opening) {
    if (!_jobId()) co_return;
    co_await useNextOpeningOnJob(*widget().props.jobID, opening, services_.applyNextOpening);
    setState([&] {
      _scheduledAt = opening.start;
      // The opening may bring a technician with it, so the assigned card has to read the list
      // again.
      ++_resourcesRefreshCount;
    });
  }

  Task<> _addMaterials() {
    if (!_jobId()) co_return;
    const std::string jobId = *widget().props.jobID;
    const std::optional<bool> saved = co_await AddJobMaterialsSheet::show(context(), jobId);
    if (saved != std::optional<bool>(true)) co_return;
    // The list is refreshed from local data before any cloud call, so the new part shows at once,
    // with or without a connection.
    _materialsList->refresh();
    showText(context(), AppLocalizations::of(context()).partSaved());
    // The parts are pushed and waited for only when online. The general sync is requested
    // afterwards in both cases.
    if (services_.isOnline()) co_await syncLocalJobPartsToSupabase();
    JobAutoSyncService::instance().requestSync(true, true);
  }

  Task<> _loadToTruck() {
    if (!_jobId()) co_return;
    co_await JobLoadoutSheet::show(context(), *widget().props.jobID);
    // Done however the sheet was closed, since its result is not looked at.
    _materialsList->refresh();
  }

  JobPageServices services_;
  std::shared_ptr<ClientOskendelWithMaterialsModel> _model;

  std::string _clientLabel;
  bool _clientLabelRead = false;
  std::optional<std::string> _clientPhone;
  std::optional<std::string> _clientEmail;
  // Set from the job's row or by a change of client on this page; none until then, and the route's
  // client is used.
  std::optional<std::string> _localClientId;
  bool _changingClient = false;
  std::optional<std::string> _accessNotes;
  std::optional<std::string> _dispatcherNotes;
  // False until the first answer about the notes, whether from the row, from the backend or from a
  // failure. It never goes back to false.
  bool _notesLoaded = false;
  std::optional<std::string> _localTitle;
  std::optional<std::string> _jobType;  // for the forms card's template match
  std::optional<base::DateTime> _scheduledAt;
  std::optional<double> _estimatedHours;
  // Free text as stored, empty until the row is read. Compare it through isCancelledStatus,
  // because spelling and case vary.
  std::string _status;
  bool _invoiced = false;
  std::optional<std::string> _servicePlaceLine;
  bool _invoicedBusy = false;
  // Only a change of these two counters matters, not their value: the first is handed to cards as
  // a number, the second is built into a card's key.
  std::int64_t _timerRefreshCount = 0;
  std::int64_t _resourcesRefreshCount = 0;
  std::shared_ptr<JobMaterialsListState> _materialsList;
  std::shared_ptr<JobTimerSectionHandle> _timerCard;
};

}  // namespace

// The page keeps its data in the state class, so the model has nothing to set up or to release.
void ClientOskendelWithMaterialsModel::initState(BuildContext&) {}
void ClientOskendelWithMaterialsModel::dispose() {}

// The base class is initialised before the member, so the key is read from p before p is moved
// into props.
ClientOskendelWithMaterialsWidget::ClientOskendelWithMaterialsWidget(
    ClientOskendelWithMaterialsProps p)
    : StatefulWidget(p.key), props(std::move(p)) {}

std::shared_ptr<StateBase> ClientOskendelWithMaterialsWidget::createState() const {
  return std::make_shared<_ClientOskendelWithMaterialsWidgetState>();
}

// Accepts both spellings in any case, so "Canceled" and "CANCELLED" match. Nothing is trimmed: a
// status with a blank at the end does not match. The cast to unsigned char is needed because
// std::tolower is undefined for negative values.
bool isCancelledStatus(const std::string& status) {
  std::string lower = status;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "cancelled" || lower == "canceled";
}

std::optional<std::string> effectiveJobTitle(const std::optional<std::string>& routeTitle,
                                             const std::optional<std::string>& localTitle) {
  // The route's title is tried first and the local one second. The loop goes over pointers, so
  // neither text is copied.
  for (const auto* title : {&routeTitle, &localTitle}) {
    // The double dereference relies on isBlankDisplayValue being true for a missing title; only a
    // title with a value may get past this test.
    if (!isBlankDisplayValue(*title)) return trimText(**title);
  }
  return std::nullopt;
}

// Works from its input alone. With the label "Client A" and the job title "Roof repair", the first
// becomes the title and the second the subtitle. Without a label the job title moves up, and with
// neither the general word for a job is used.
JobPageHeaderText jobPageHeaderText(const JobPageHeaderInput& in, const AppLocalizations& l10n) {
  JobPageHeaderText out;
  out.cancelled = isCancelledStatus(in.status);
  const std::string title = in.effectiveJobTitle.value_or("");
  if (!in.clientLabel.empty()) {
    out.title = in.clientLabel;
  } else if (!title.empty()) {
    out.title = title;
  } else {
    out.title = l10n.job();
  }
  // A job named like its client gets no subtitle, so the same words do not stand twice.
  if (!in.clientLabel.empty() && !title.empty() && title != in.clientLabel) out.subtitle = title;
  // Drawn as it will read with the label, so that the header does not move when it comes.
  if (in.clientLabelPending && in.clientLabel.empty() && !title.empty()) {
    // The title still holds the job's name here, but it is marked as hidden and serves only to
    // keep the line's height. The name is shown as the subtitle, where it will stay once the label
    // is there.
    out.titleHidden = true;
    out.subtitle = title;
  }
  std::vector<std::string> items;
  if (out.cancelled) items.push_back(l10n.cancelled());
  if (in.scheduledAt)
    items.push_back(l10n.scheduledAt(dateTimeFormat(kDateTimePattern, *in.scheduledAt)));
  if (in.estimatedHours) items.push_back(realToText(*in.estimatedHours) + "hrs");
  if (in.invoiced) items.push_back(l10n.invoiced());
  // The job title joins the line only when there is no cancellation, date or invoice to show.
  // Hours do not count: a job with just hours and a title gets both, the hours first.
  if (!out.cancelled && !in.scheduledAt && !in.invoiced && !title.empty()) items.push_back(title);
  for (const auto& item : items) {
    if (item.empty()) continue;
    // The separator goes in only when something already stands before it, so the line never begins
    // or ends with one, even if a translated item is empty and skipped.
    if (!out.metaLine.empty()) out.metaLine += kMetaSeparator;
    out.metaLine += item;
  }
  return out;
}

// Applies the opening to the job, then adds its technician to the local resources, then tries the
// cloud. The id and the opening are by-value parameters and live in the coroutine's frame;
// resources is a reference and must outlive the whole run.
base::Future<void> useNextOpeningOnJob(std::string jobId, NextOpening opening,
                                       ApplyNextOpening apply, JobResourceService& resources) {
  if (jobId.empty()) co_return;
  // Comes first and is not caught: if the opening cannot be applied, the resource list is left
  // untouched and the caller gets the error.
  co_await apply(jobId, opening);
  const std::vector<AssignedResource> list =
      NextOpeningService::withTechnician(co_await resources.readLocal(jobId), opening);
  // The local copy is written before the cloud is tried, so the technician is kept on this device
  // even when the upload fails.
  co_await resources.writeLocal(jobId, list, true);
  try {
    co_await resources.syncToCloud(jobId, list);
  } catch (...) {
    // The job sync carries the unsynced resources later.
  }
}

Widget makeClientOskendelWithMaterialsWidget(ClientOskendelWithMaterialsProps p) {
  return std::make_shared<const ClientOskendelWithMaterialsWidget>(std::move(p));
}

}  // namespace app
