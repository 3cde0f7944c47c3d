/*
 * Builds the jobs page: a header, a tab bar and seven tab bodies driven by one tab controller. For
 * the search tab, _loadJobs() puts a future of shared rows in jobsLoad_, a FutureBuilder passes
 * its snapshot to _list(), and _list() filters the rows into visibleRows_, which the drawn list,
 * the keyboard and the highlight all use. Job writes, invoice changes, typing and the return from
 * a job page meet in _reloadJobs(), which reads the marker days first and then the rows. Hooks set
 * in JobsPageServices are used in place of the app's own services.
 */
#include "app/jobs/jobs/jobs_widget.h"

#include <algorithm>
#include <any>
#include <cctype>
#include <exception>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/jobs/create_job_sheet.h"
#include "app/jobs/jobs/job_row.h"
#include "app/jobs/recurring/recurring_jobs_screen.h"
#include "app/jobs/jobs_calendar_tabs.h"
#include "app/jobs/jobs_load_error.h"
#include "app/jobs/jobs_page_actions.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/services/foundation/table_changes.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/services/recording/lonaro_field_start.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/job_auto_sync_service.h"
#include "app/utils/job_display.h"
#include "app/utils/local_datetime.h"
#include "app/wexloom/keyboard_list_nav_scope.h"
#include "app/wexloom/nav/serialization_util.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/wexloom_ui/widgets/button_tab_bar.h"
#include "app/widgets/brand.h"
#include "app/widgets/job_directions.h"
#include "app/widgets/job_invoice_filter_chips.h"
#include "app/dispatch/dispatch_board_widget.h"
#include "app/widgets/job_schedule_map_widget.h"
#include "app/plan/plan_home_screen.h"
#include "base/run_loop.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/tabs.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/tooltip.h"

namespace app {

using namespace ui;

namespace {

const IconData kPlayIcon{0xe037};
constexpr double kPageMaxWidth = 1370;
// The list is given this extent and does not measure its rows, so it has to change together with
// the row's height or the separator: 96 less the gap of 10 leaves 86 for the row.
constexpr double kRowExtent = 96;  // a row and its 10-pixel gap, for the lazy list
// Typing and the clear button must name the same tag, or clearing could not cancel the reload that
// typing has scheduled.
constexpr const char* kSearchDebounceTag = "_model.jobSearchTFTextController";

// Strips white space from both ends; a string of nothing but blanks becomes empty. The test takes
// an unsigned char because std::isspace is undefined for negative char values.
std::string trimKey(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// A missing value stays missing and does not become an empty string, so the query can tell the two
// apart.
std::optional<std::string> textParam(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return serializeParam(std::any(*value), ParamType::String);
}

void showText(BuildContext& context, const std::string& text) {
  base::unawaited(ScaffoldMessenger::of(context).showSnackBar(SnackBar({.content = Text(text)})));
}

base::Future<std::set<base::DateTime>> appDaysWithJobs(base::DateTime start, base::DateTime end) {
  return SchedulingService::instance().getDaysWithJobs(end, start);
}

}  // namespace

// The position of a key is its tab's index. The labels in build(), the bodies in _tabBodies() and
// the controller's length of 7 follow the same order and count, so a new tab has to be added in
// all four places.
const std::vector<std::string>& JobsWidget::tabKeys() {
  static const std::vector<std::string> keys = {"search",   "week",      "month", "map",
                                                "dispatch", "recurring", "site"};
  return keys;
}

// Ignores case and surrounding blanks: " Map " becomes "map" and gives 3. A missing, empty or
// unknown name gives 0, the search tab.
int JobsWidget::tabIndex(const std::optional<std::string>& tab) {
  std::string key = trimKey(tab.value_or(""));
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto& keys = tabKeys();
  auto it = std::find(keys.begin(), keys.end(), key);
  return it == keys.end() ? 0 : static_cast<int>(it - keys.begin());
}

std::string JobsWidget::pathForTab(const std::string& tab) {
  return "/jobs?tab=" + tab;
}

JobsWidget::JobsWidget(std::optional<std::string> tab, JobsPageServices services, Key key)
    : StatefulWidget(std::move(key)), tab(std::move(tab)), services(std::move(services)) {}

namespace {

// Owns the page's model, listeners and loaded rows, and is the host through which other parts of
// the jobs page reach them. Jobs are opened and started through the same private tasks from the
// search list, the calendar tabs and the host interface, so the reload that follows is the same
// for each.
class JobsWidgetState : public State<JobsWidget>, public JobsPageHost {
 public:
  using Rows = std::vector<GetJobsRow>;
  // A load's rows are shared, not copied, by the list and its filter.
  using SharedRows = std::shared_ptr<const Rows>;

  void initState() override {
    const JobsPageServices& s = widget().services;
    model_ = createModel(context(), [&s] {
      return std::make_shared<JobsModel>(s.daysWithJobs ? s.daysWithJobs : appDaysWithJobs);
    });
    // Controllers the model already holds are kept. The text controller comes before the first
    // load, because _loadJobs() takes its search text from it.
    if (!model_->jobSearchTFTextController) {
      model_->jobSearchTFTextController = TextEditingController::create();
    }
    if (!model_->searchFocusNode) model_->searchFocusNode = FocusNode::create();
    jobsLoad_ = _loadJobs();
    invoiceListener_ =
        JobInvoiceStatusService::instance().addListener([this] { _onJobInvoiceStatusChanged(); });
    // A change of app state only redraws the page; it does not read the jobs again.
    appStateListener_ = WxAppState::instance().addListener([this] {
      if (mounted()) setState();
    });
    // A job written elsewhere in the app (moved on the dispatch board, say) is read again.
    listenTo(TableChanges::of("jobs"), [this] {
      if (mounted()) _reloadJobs();
    });
    model_->tabController = std::make_shared<TabController>(TabController::Options{
        .length = 7, .initialIndex = JobsWidget::tabIndex(widget().tab), .vsync = this});
    // The page is rebuilt when the controller reports a change, so that it follows the selected
    // tab.
    tabListener_ = model_->tabController->addListener([this] {
      if (mounted()) setState();
    });
    // The waiting callback holds only a weak pointer, so a page closed before its first frame is
    // not kept alive by it.
    std::weak_ptr<StateBase> weak = weak_from_this();
    Binding::instance().addPostFrameCallback([weak] {
      auto self = std::static_pointer_cast<JobsWidgetState>(weak.lock());
      // From the main loop, once the first frame is on screen.
      if (self && self->mounted()) {
        self->startTimer(base::Duration::zero(), [self] { self->afterFirstFrame(); });
      }
    });
  }

  // The listeners go first: they capture this, and the tab listener can only be removed while the
  // model still has its controller, which model_->dispose() releases.
  void dispose() override {
    JobInvoiceStatusService::instance().removeListener(invoiceListener_);
    WxAppState::instance().removeListener(appStateListener_);
    if (model_->tabController) model_->tabController->removeListener(tabListener_);
    listFocus_.reset();
    model_->dispose();
    State::dispose();
  }

  // JobsPageHost
  JobsModel& model() override { return *model_; }
  void rebuildPage() override { setState(); }
  Widget jobPlayButton(const std::string& clientId, const std::optional<std::string>& jobId,
                       const std::string& title) override {
    return _jobPlayButton(clientId, jobId, title);
  }
  // The host's callers get a future they can wait on; it completes after the job page's push and
  // the reload that follows, or at once where the start is refused.
  base::Future<void> startScheduledJob(std::string clientId, std::optional<std::string> jobId,
                                       std::string title) override {
    return _startScheduledJob(std::move(clientId), std::move(jobId), std::move(title)).future();
  }
  base::Future<void> openJobDetail(std::string clientId, std::optional<std::string> jobId,
                                   std::string title) override {
    return _openJobDetail(std::move(clientId), std::move(jobId), std::move(title)).future();
  }
  void openDirections(const std::string& clientId, const std::string& label) override {
    _openDirections(clientId, label);
  }
  base::Future<void> reloadJobs() override { return _reloadJobs().future(); }

  // The load is checked before any widget is made, so that the search tab below is built with a
  // future that belongs to the current search text.
  Widget build(BuildContext& context) override {
    _ensureJobsFuture();
    const auto& theme = WexloomTheme::of(context);
    auto& l10n = AppLocalizations::of(context);
    const bool canEdit = _canEditJobs();
    // Matched to the tab bodies by position, in the order of tabKeys().
    std::vector<std::string> labels = {l10n.search(),   l10n.week(), l10n.month(), l10n.map(),
                                       l10n.dispatch(), "Recurring", "Site"};
    Widget page = Column({
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .children = {JobsPageActions({.key = ValueKey("jobs-header"),
                                      .showActions = canEdit,
                                      .onStartJob = [this] { _startUnplannedJob(); },
                                      .onAddJob = [this] { _addJob(); }}),
                     WexloomButtonTabBar({.key = ValueKey("jobs-tabs"),
                                          .tabs = labels,
                                          .controller = model_->tabController,
                                          .selectedColor = theme.primary(),
                                          .unselectedColor = theme.secondaryBackground(),
                                          .labelStyle = theme.labelMedium(),
                                          .labelColor = Colors::white,
                                          .unselectedLabelStyle = theme.labelMedium(),
                                          .unselectedLabelColor = theme.primaryText(),
                                          .borderColor = theme.alternate()}),
                     Expanded({.child = TabBarView({.key = ValueKey("jobs-tab-view"),
                                                    .controller = model_->tabController,
                                                    .children = _tabBodies(context)})})},
    });
    // A tap outside the search field takes its focus away (text inputs do that themselves).
    // Centred by side margins rather than an alignment, so the tabs keep the full height.
    return LayoutBuilder({.builder = [page](BuildContext&, const BoxConstraints& c) {
      // At a width of 1600 each side gets (1600 - 1370) / 2 = 115. At 1000 the difference is
      // negative and the margin stays 0, as it does when the width is unbounded.
      const double side =
          c.hasBoundedWidth() ? std::max(0.0, (c.maxWidth - kPageMaxWidth) / 2) : 0.0;
      return Padding({.padding = EdgeInsets::fromLTRB(side, 0, side, 0), .child = page});
    }});
  }

 private:
  bool _canEditJobs() const {
    const auto& hook = widget().services.canEditJobs;
    return hook ? hook() : RoleAccessService::instance().canEdit(AppArea::navJobs);
  }

  // Reads the field as it stands now, including text whose debounced reload has not run yet.
  std::string _searchText() const {
    return model_->jobSearchTFTextController ? model_->jobSearchTFTextController->text() : "";
  }

  // Moves the rows into one constant vector that jobsLoad_, visibleSource_ and landedRows_ can
  // hold together. A failed load passes its exception on to the returned future.
  static base::Future<SharedRows> share(base::Future<Rows> load) {
    co_return std::make_shared<const Rows>(co_await std::move(load));
  }

  // Starts a read for the current search text. An exception thrown before there is a future is
  // turned into a failed one, so the list shows both kinds of failure in the same way and
  // initState() and build() do not throw because of it.
  base::Future<SharedRows> _loadJobs() {
    const auto& hook = widget().services.getJobs;
    const std::string text = _searchText();
    try {
      auto load = share(hook ? hook(text) : SQLiteManager::instance().getJobs(text));
      // A failure is the list's to show, also while the search tab is not in view.
      load.onComplete([] {});
      return load;
    } catch (...) {
      return base::Future<SharedRows>::failed(std::current_exception());
    }
  }

  // Starts a load during a build only when there is none or the search text has changed since the
  // last one. _reloadJobs() records the text it used, so the rebuild it causes does not query a
  // second time.
  void _ensureJobsFuture() {
    if (jobsLoad_.valid() && _searchText() == lastSearchText_) return;
    lastSearchText_ = _searchText();
    jobsLoad_ = _loadJobs();
  }

  // Reads the marker days, then starts a new load of the rows and waits for it. Failures of either
  // read are swallowed here, so a caller that awaits this learns only that the reload has ended,
  // not how.
  Task<> _reloadJobs() {
    try {
      co_await model_->loadJobEventDays();
    } catch (...) {
      // The markers stay as they were; the list still reloads and shows its own outcome.
    }
    setState([&] {
      // Rows that landed but were not yet laid out stay in view too.
      if (jobsLoad_.valid() && jobsLoad_.isReady() && !jobsLoad_.error())
        landedRows_ = jobsLoad_.get();
      // The counter is part of the FutureBuilder's key, so each reload gets a fresh builder with
      // no snapshot from the load before.
      ++reloadCounter_;
      lastSearchText_ = _searchText();
      jobsLoad_ = _loadJobs();
    });
    // A copy, because another reload may replace jobsLoad_ while this one is still waiting.
    auto load = jobsLoad_;
    try {
      co_await load;
    } catch (...) {
      // The list shows the error.
    }
  }

  void _onJobInvoiceStatusChanged() { _reloadJobs(); }

  // Starts a forced sync when online, without waiting for it, and then reloads the jobs. Rows the
  // sync brings in later are therefore not part of this reload.
  Task<> afterFirstFrame() {
    const auto& s = widget().services;
    const bool online = s.isOnline ? s.isOnline() : WxAppState::instance().isOnline;
    if (online) {
      if (s.runForcedSync) {
        s.runForcedSync();
      } else {
        base::unawaited(JobAutoSyncService::instance().run(true));
      }
    }
    // The opening read lands before the reload starts and stays in view while it runs: the
    // reload's read would queue behind it on the database thread, and the list would wait for
    // both.
    if (jobsLoad_.valid() && !jobsLoad_.isReady()) {
      auto opening = jobsLoad_;
      try {
        co_await opening;
      } catch (...) {
        // The list shows the error until the reload's outcome.
      }
    }
    co_await _reloadJobs();
    WxAppState::instance().update([](WxAppState&) {});
    setState();
    WxAppState::instance().setClientCreateDateTime(base::DateTime::now());
    setState();
  }

  Task<> _addJob() {
    auto result = co_await CreateJobSheet::show(context());
    // Only a result of true reloads; false and a sheet closed without a result both leave the list
    // as it is.
    if (result == std::optional<bool>(true)) co_await _reloadJobs();
  }

  Task<> _startUnplannedJob() {
    const bool opened = co_await UnplannedJobLauncher::open(context());
    if (opened) co_await _reloadJobs();
  }

  // The action can fail in two ways, by returning a text or by throwing, and both end in the same
  // message at the foot of the page. No value means success and shows nothing. The arguments are
  // taken by value because the coroutine still needs them after the caller has returned.
  Task<> _openDirections(std::string clientId, std::string label) {
    std::optional<std::string> error;
    try {
      error = co_await _directions()(clientId, label);
    } catch (...) {
      error = base::describeError(std::current_exception());
    }
    if (error) showText(context(), *error);
  }

  // Copies the job's values into the button, as it may be pressed long after the row they came
  // from was replaced. The radius of 25 is half the side of 50, which makes the button round.
  Widget _jobPlayButton(const std::string& clientId, const std::optional<std::string>& jobId,
                        const std::string& title) {
    return Builder({.builder = [this, clientId, jobId, title](BuildContext& context) -> Widget {
      const auto& theme = WexloomTheme::of(context);
      return Tooltip(
          {.message = AppLocalizations::of(context).startJob(),
           .child =
               SizedBox({.width = 50,
                         .height = 50,
                         .child = FilledButton(
                             {.key = ValueKey("job-row-start"),
                              .onPressed = [this, clientId, jobId,
                                            title] { _startScheduledJob(clientId, jobId, title); },
                              .style = ButtonStyle{.backgroundColor =
                                                       [c = theme.primary()](const WidgetStates&) {
                                                         return std::optional<Color>(c);
                                                       },
                                                   .padding = EdgeInsets::all(0),
                                                   .borderRadius = BorderRadius::circular(25)},
                              .child = Icon(kPlayIcon, {.color = Colors::white})})})});
    }});
  }

  // Starting a job and viewing it lead to the same page; autoStart is added to the query only for
  // a start and is otherwise absent, not false.
  base::Future<std::any> _pushJobPage(const std::string& clientId,
                                      const std::optional<std::string>& jobId,
                                      const std::string& title, bool autoStart) {
    QueryParams query = {{"jobID", textParam(jobId)},
                         {"clientID", textParam(clientId)},
                         {"jobTitle", textParam(title)}};
    if (autoStart) query.push_back({"autoStart", serializeParam(std::any(true), ParamType::Bool)});
    return Router::of(context()).pushNamed("clientOskendelWithMaterials", {}, query);
  }

  Task<> _startScheduledJob(std::string clientId, std::optional<std::string> jobId,
                            std::string title) {
    // The role check comes first, so a user without edit access gets the gate's answer whether or
    // not the job has an id.
    if (!RecordEditGate::allow(context(), AppArea::navJobs, "jobs")) co_return;
    // A null and an empty id are treated alike: no page is pushed and nothing is reloaded, only
    // the message is shown.
    if (jobId && !jobId->empty()) {
      co_await _pushJobPage(clientId, jobId, title, true);
      co_await _reloadJobs();
      co_return;
    }
    showText(context(), AppLocalizations::of(context()).missingJobIdReopen());
  }

  // Waits for the pushed page's future before reloading, so that changes made there show up in the
  // list.
  Task<> _openJobDetail(std::string clientId, std::optional<std::string> jobId, std::string title) {
    co_await _pushJobPage(clientId, jobId, title, false);
    co_await _reloadJobs();
  }

  // Passes on the title as listed, so a job stored without one opens under the client name or date
  // that its row shows.
  void _openJobRow(const GetJobsRow& row) {
    const JobRowValues v = JobRowValues::of(row);
    _openJobDetail(v.clientId, v.jobId, v.listTitle);
  }

  // Opens the row the highlight points at, for Enter in the search field and for the list's keys.
  // The empty check must come first: with no rows the upper bound would be -1, and std::clamp
  // needs a range that is not reversed. With 2 rows and an index of 4 it opens row 1.
  void _openHighlighted() {
    if (visibleRows_.empty()) return;
    const int i = std::clamp(selectedRowIndex_, 0, static_cast<int>(visibleRows_.size()) - 1);
    _openJobRow(*visibleRows_[static_cast<std::size_t>(i)]);
  }

  // Serves both the search field and the list, so the highlight moves in the same way wherever the
  // focus is. The scope's props are made anew for each key and so carry the current row count and
  // highlight.
  KeyEventResult _onJobsListKey(FocusNode&, const KeyEvent& event) {
    KeyboardListNavScopeProps nav{
        .itemCount = static_cast<int>(visibleRows_.size()),
        .highlightedIndex = selectedRowIndex_,
        .onHighlight = [this](int i) { setState([&] { selectedRowIndex_ = i; }); },
        .onActivate = [this] { _openHighlighted(); },
    };
    return KeyboardListNavScope::onKey(nav, event);
  }

  // In the order of tabKeys(), as the controller picks a body by its index. The map starts on the
  // week tab's chosen day and falls back to mapAnchor_ only when the model has no week range.
  std::vector<Widget> _tabBodies(BuildContext& context) {
    return {
        _searchTab(context),
        JobsWeekTab(_calendarTab("jobs-week-tab", model_->weekRange,
                                 [this](const DateRange& r) { model_->weekRange = r; })),
        JobsMonthTab(_calendarTab("jobs-month-tab", model_->monthRange,
                                  [this](const DateRange& r) { model_->monthRange = r; })),
        make<JobScheduleMapWidget>(JobScheduleMapProps{
            .key = ValueKey("jobs-map-tab"),
            .initialDay = model_->weekRange ? model_->weekRange->start : mapAnchor_}),
        make<DispatchBoardWidget>(
            DispatchBoardProps{.key = ValueKey("jobs-dispatch-tab"), .embedded = true}),
        std::make_shared<RecurringJobsScreen>(true, ValueKey("jobs-recurring-tab")),
        make<PlanHomeScreen>(true, ValueKey("jobs-site-tab")),
    };
  }

  // Shared by the week and month tabs, which differ in their key, their range and the store
  // function that writes a new choice back to the model.
  JobsCalendarTabProps _calendarTab(const char* key, std::optional<DateRange> range,
                                    std::function<void(const DateRange&)> store) {
    return {
        .key = ValueKey(key),
        .range = std::move(range),
        .eventDays = model_->jobEventDaysList(),
        .onRangeChanged =
            [this, store](const DateRange& r) {
              // Storing inside setState() rebuilds the page with the new range; a change reported
              // after the page has closed is dropped.
              if (mounted()) setState([&] { store(r); });
            },
        .actions = {
            .openJobDetail =
                [this](const std::string& clientId, const std::optional<std::string>& jobId,
                       const std::string& title) { _openJobDetail(clientId, jobId, title); },
            .startScheduledJob =
                [this](const std::string& clientId, const std::optional<std::string>& jobId,
                       const std::string& title) { _startScheduledJob(clientId, jobId, title); },
            .openDirections = _directions(),
        }};
  }

  // Returns the hook or the app's own action, so that the search list and the calendar tabs open
  // directions in the same way.
  JobsPageServices::Directions _directions() const {
    const auto& hook = widget().services.openDirections;
    if (hook) return hook;
    return [](const std::string& clientId, const std::string& label) {
      return openJobDirections(clientId, label);
    };
  }

  Widget _searchTab(BuildContext& context) {
    auto& l10n = AppLocalizations::of(context);
    Widget clear;
    // Rebuilt only with the page, so the clear button appears or goes when a debounced reload or
    // another rebuild arrives, not at each key press.
    if (!_searchText().empty()) {
      clear = IconButton({.key = ValueKey("jobs-search-clear"),
                          .onPressed =
                              [this] {
                                model_->jobSearchTFTextController->clear();
                                // Drops the reload that earlier typing may have scheduled; the one
                                // started next already reads the empty text, and a second would
                                // repeat it.
                                cancelDebounce(kSearchDebounceTag);
                                _reloadJobs();
                              },
                          .child = Icon(Icons::close)});
    }
    // This node cannot take focus itself; it only sees key events from the text field inside it,
    // so the highlight can move while the user goes on typing.
    Widget field = Focus({
        .onKeyEvent = [this](FocusNode& n, const KeyEvent& e) { return _onJobsListKey(n, e); },
        .canRequestFocus = false,
        .skipTraversal = true,
        .child = TextField(
            {.key = ValueKey("jobs-search-field"),
             .controller = model_->jobSearchTFTextController,
             .focusNode = model_->searchFocusNode,
             .decoration = InputDecoration{.labelText = l10n.search(),
                                           .hintText = "Client/Company Name, Job Description, ",
                                           .prefixIcon = Icon(Icons::search),
                                           .suffixIcon = std::move(clear)},
             // No rebuild here: a rebuild with a new text starts a query, and a burst of typing
             // is to query once, when it pauses.
             .onChanged =
                 [this](const std::string&) {
                   // Typing "gut" with less than 300 ms between the letters runs one reload, for
                   // the whole word, after the pause.
                   debounce(kSearchDebounceTag, std::chrono::milliseconds(300),
                            [this] { _reloadJobs(); });
                 },
             // The field keeps Enter for itself; it opens the highlighted row.
             .onSubmitted = [this](const std::string&) { _openHighlighted(); }}),
    });
    // A change of filter needs no query: the rebuild filters the rows already loaded.
    Widget chips = JobInvoiceFilterChips(
        {.key = ValueKey("jobs-invoice-filter"),
         .selected = invoiceFilter_,
         .onChanged = [this](JobInvoiceFilter f) { setState([&] { invoiceFilter_ = f; }); }});
    Widget list = FutureBuilder<SharedRows>(
        {.key = ValueKey("jobs-" + std::to_string(reloadCounter_)),
         .future = jobsLoad_,
         .builder = [this](BuildContext& c, const AsyncSnapshot<SharedRows>& snap) {
           return _list(c, snap);
         }});
    return Padding({.padding = EdgeInsets::all(16),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .spacing = 12,
                                     .children = {std::move(field), std::move(chips),
                                                  Expanded({.child = std::move(list)})}})});
  }

  // Draws the error, the spinner, the empty state or the rows, and on the way brings visibleRows_,
  // visibleSource_ and the highlight up to date. Key handling and row taps depend on what this
  // method last left in them.
  Widget _list(BuildContext& context, const AsyncSnapshot<SharedRows>& snap) {
    const bool loaded = snap.connectionState == ConnectionState::done;
    // The old rows are dropped along with the error, so a later reload begins with the spinner and
    // not with rows from before the failure.
    if (loaded && snap.hasError()) {
      visibleSource_.reset();
      landedRows_.reset();
      visibleRows_.clear();
      return JobsLoadError("jobs", base::describeError(snap.error));
    }
    // While a reload runs, the rows of the last one stay in view.
    const SharedRows rows = loaded ? *snap.data : visibleSource_ ? visibleSource_ : landedRows_;
    // Reached only when nothing has landed yet, or when the last load failed and a new one is
    // running.
    if (!rows) {
      return Center(
          SizedBox({.width = 50,
                    .height = 50,
                    .child = CircularProgressIndicator({.key = ValueKey("jobs-loading")})}));
    }
    // The same rows and filter give the same visible rows; filter again only when either changed.
    if (rows != visibleSource_ || invoiceFilter_ != visibleFilter_) {
      // The last hold on a replaced load goes on a later turn of the loop, not in this frame.
      if (visibleSource_ && visibleSource_ != rows)
        base::postTask([replaced = std::move(visibleSource_)] {});
      // visibleRows_ holds pointers into this vector, so the shared pointer has to be kept as long
      // as they are in use, and both must be replaced together.
      visibleSource_ = rows;
      visibleFilter_ = invoiceFilter_;
      visibleRows_.clear();
      for (const auto& row : *visibleSource_) {
        if (matches(invoiceFilter_, row.isInvoiced())) visibleRows_.push_back(&row);
      }
    }
    // Keeps the highlight inside the list when it shrinks: index 4 with 2 rows left becomes 1, and
    // with none left it becomes 0.
    if (selectedRowIndex_ >= static_cast<int>(visibleRows_.size())) {
      selectedRowIndex_ = std::max(0, static_cast<int>(visibleRows_.size()) - 1);
    }
    if (visibleRows_.empty()) return _emptyState(context);
    return Focus({
        .focusNode = listFocus_,
        .onKeyEvent = [this](FocusNode& n, const KeyEvent& e) { return _onJobsListKey(n, e); },
        .child = ListViewBuilder(
            {.key = ValueKey("jobs-list"),
             .itemCount = static_cast<int>(visibleRows_.size()),
             .itemBuilder = [this](BuildContext&, int i) -> Widget {
               // visibleRows_ can shrink after the list was given its item count, so an index past
               // the end gets an empty box instead of a read outside the vector.
               if (i >= static_cast<int>(visibleRows_.size())) return SizedBoxShrink();
               const GetJobsRow& row = *visibleRows_[static_cast<std::size_t>(i)];
               JobRowValues v = JobRowValues::of(row);
               // The button and the directions action take their copies here, because v is moved
               // into the row's props below.
               Widget start = _jobPlayButton(v.clientId, v.jobId, v.listTitle);
               auto directions = [this, clientId = v.clientId, label = v.listTitle] {
                 _openDirections(clientId, label);
               };
               return JobRow({.key = ValueKey("job-row-" + std::to_string(i)),
                              .values = std::move(v),
                              .outlined = i == selectedRowIndex_,
                              .startButton = std::move(start),
                              .onDirections = std::move(directions),
                              .onTap = [this, i] {
                                // The tapped row takes the highlight too, so the keyboard goes on
                                // from there after the job page closes.
                                setState([&] { selectedRowIndex_ = i; });
                                _openJobRow(*visibleRows_[static_cast<std::size_t>(i)]);
                              }});
             },
             .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 10}); },
             .itemExtent = kRowExtent}),
    });
  }

  // Tells a search or filter without matches from a list without jobs. Text made only of blanks
  // does not count as a search here.
  Widget _emptyState(BuildContext& context) {
    auto& l10n = AppLocalizations::of(context);
    if (!trimKey(_searchText()).empty() || invoiceFilter_ != JobInvoiceFilter::all) {
      return BaltruneEmptyState({.key = ValueKey("jobs-empty"),
                                 .icon = Icons::work_outline,
                                 .title = l10n.noJobsMatch(),
                                 .message = l10n.noJobsMatchHint()});
    }
    BaltruneEmptyStateProps p{.key = ValueKey("jobs-empty"),
                              .icon = Icons::work_outline,
                              .title = l10n.noJobsYet(),
                              .message = l10n.noJobsYetHint()};
    // The button to add a job appears only for users who may edit jobs; others see the text alone.
    if (_canEditJobs()) {
      p.actionLabel = l10n.addJob();
      p.onAction = [this] { _addJob(); };
    }
    return BaltruneEmptyState(std::move(p));
  }

  std::shared_ptr<JobsModel> model_;
  // An index into visibleRows_, not tied to a job: after a reload or a change of filter it may
  // point at a different one.
  int selectedRowIndex_ = 0;
  // The map's day while the week tab has chosen none: the moment the page opened.
  base::DateTime mapAnchor_ = base::DateTime::now();
  std::vector<const GetJobsRow*> visibleRows_;  // into visibleSource_
  // The rows last laid out. They stay in view while a reload runs and own what visibleRows_ points
  // to.
  SharedRows visibleSource_;
  // The filter visibleRows_ was made with. invoiceFilter_ is the one now chosen; when they differ,
  // _list() filters again.
  JobInvoiceFilter visibleFilter_ = JobInvoiceFilter::all;
  std::shared_ptr<FocusNode> listFocus_ = FocusNode::create({.debugLabel = "jobsListKeyboard"});
  JobInvoiceFilter invoiceFilter_ = JobInvoiceFilter::all;
  int reloadCounter_ = 0;
  base::Future<SharedRows> jobsLoad_;
  // Rows of a finished load that was replaced before it was drawn; _list() uses them only while
  // visibleSource_ is empty.
  SharedRows landedRows_;
  // The text of the latest load, compared with the field in _ensureJobsFuture(). It starts empty,
  // like a new search field, so the first build keeps the load from initState().
  std::string lastSearchText_;
  base::ChangeNotifier::ListenerId invoiceListener_ = 0;
  base::ChangeNotifier::ListenerId appStateListener_ = 0;
  base::ChangeNotifier::ListenerId tabListener_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> JobsWidget::createState() const {
  return std::make_shared<JobsWidgetState>();
}

}  // namespace app
