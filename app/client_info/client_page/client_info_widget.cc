/*
 * Builds one client's page from the local client row: a header with tab buttons over a page view
 * that those buttons move. On start it fills in missing services, begins a first row read, and
 * after the first frame settles the primary key, asks for the trade, starts the sync and reads the
 * row again. Every later change of view goes through _refresh, which replaces the row and rebuilds
 * everything below it. Contacts, vehicles and several detail cards need the numeric primary key,
 * while job reads and row reads use the trimmed text key. The tab buttons and the page list must
 * agree on the page order, which shifts when the vehicles page appears.
 */
#include "app/client_info/client_page/client_info_widget.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/client_info/client_archive_actions.h"
#include "app/client_info/client_contacts_section.h"
#include "app/client_info/client_page/client_jobs_page.h"
#include "app/client_info/client_page/client_page_values.h"
#include "app/client_info/create_client/create_client_sheet.h"
#include "app/custom_code/actions/init_connectivity_listener.h"
#include "app/custom_code/actions/job_sync_actions.h"
#include "app/invoices/invoice_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/settings/quick_pick_service.h"
#include "app/services/settings/trade_config.h"
#include "app/utils/text_format.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom/launch_url.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/client_activity_timeline_card.h"
#include "app/widgets/service_agreements_card.h"
#include "app/widgets/client_communication_bar.h"
#include "app/widgets/client_notes_section.h"
#include "app/widgets/portal_intake_history_card.h"
#include "app/clients/client_locations_section.h"
#include "app/clients/client_vehicles_section.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/widgets/job_directions.h"
#include "app/widgets/post_call_log_sheet.h"
#include "engine/core/binding.h"
#include "engine/core/framework_errors.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/avatar.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/tooltip.h"

namespace app {
namespace {

using namespace ui;

const IconData kAddressDirectionsIcon{0xe52e}, kCarIcon{0xe531}, kMoreTimeIcon{0xea5d};

// Room left under each page's end so the floating button never covers its last row.
constexpr double kPageBottomRoom = 96;

// Holds the row, the resolved primary key and the two controllers for the life of the page. The
// child pages get copies or shared pointers, so a new read can replace row_ while their callbacks
// are still around.
class ClientInfoState : public State<ClientInfoWidget> {
 public:
  void initState() override {
    services_ = widget().props.services;
    // Each service left empty gets the app's own implementation here, once. The rest of the class
    // then calls services_ without testing for empty functions.
    if (!services_.readClient)
      services_.readClient = [](std::string key) {
        return SQLiteManager::instance().getClient(key);
      };
    if (!services_.primaryTrade)
      services_.primaryTrade = [] { return QuickPickService::instance().getPrimaryTrade(); };
    if (!services_.startSync)
      services_.startSync = [] {
        // The job pull and push run only when online, in that order and on one sync context. The
        // lambda captures nothing, so its coroutine has no closure that could be gone when it
        // resumes.
        if (WxAppState::instance().isOnline) {
          base::unawaited([]() -> base::Future<void> {
            auto ctx = co_await SyncContext::current();
            co_await pullJobsFromSupabase(ctx);
            co_await syncLocalJobsToSupabase(ctx);
          }());
        }
        // Runs offline too, since it stands outside the online check.
        base::unawaited(initConnectivityListener());
      };
    if (!services_.readJobs)
      services_.readJobs = [](std::string key) { return SQLiteManager::instance().getJob(key); };
    if (!services_.recordJob)
      services_.recordJob = [](std::string clientId) {
        return JobRecordingService::instance().createUnplannedJob(std::move(clientId));
      };
    // Both controllers are made before the key check below, because dispose uses jobTabs_ even
    // when the page stops at "not found".
    controller_ = PageController::create(0);
    jobTabs_ = std::make_shared<TabController>(TabController::Options{.length = 3, .vsync = this});
    // The listener holds a plain this, so dispose has to remove it. Notifications sent while the
    // index is still changing are skipped, so a tab switch in progress starts no read.
    jobTabsListener_ = jobTabs_->addListener([this] {
      if (mounted() && !jobTabs_->indexIsChanging()) _refresh();
    });
    // Without a key there is nothing to read: build shows the not-found text, and neither the
    // first read nor the post-frame work is started.
    if (key().empty()) {
      missingKey_ = true;
      return;
    }
    // This read starts before the first frame; build shows the spinner until it answers.
    _refresh();
    // The callback runs after the frame, when the state may already be gone. The weak pointer and
    // the mounted check turn it into a no-op in that case.
    std::weak_ptr<ClientInfoState> weak = selfAs<ClientInfoState>();
    Binding::instance().addPostFrameCallback([weak] {
      if (auto self = weak.lock(); self && self->mounted()) self->_afterFirstFrame();
    });
  }

  void dispose() override {
    // jobTabs_ is shared with ClientJobsPage and may outlive this state, so the listener goes
    // first; otherwise a late notification would call into a destroyed object.
    jobTabs_->removeListener(jobTabsListener_);
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Checked before loaded_, because with a missing key loaded_ never becomes true and the
    // spinner would stay forever.
    if (missingKey_ || readFailed_) {
      return Scaffold({.body = SafeAreaColumn(context, {Expanded({.child = Center(Text(
                                                            AppLocalizations::of(context)
                                                                .clientNotFound(),
                                                            {.key = ValueKey("client-not-found")}))})})});
    }
    if (!loaded_) {
      return Container({.color = theme.primaryBackground(),
                        .child = Center(CircularProgressIndicator())});
    }
    // Null after a read that found no client. The page is still built then, so whatever takes row
    // below has to accept null.
    const GetClientRow* row = row_ ? &*row_ : nullptr;
    Widget recordJob;
    // Without edit rights on jobs recordJob stays an empty Widget and the scaffold gets no
    // floating button.
    if (RoleAccessService::instance().canEdit(AppArea::navJobs))
      recordJob = FloatingActionButton::extended(
          {.key = ValueKey("client-page-record-job"),
           .onPressed = [this] { _recordJob(); },
           .icon = Icon(kMoreTimeIcon),
           .label = Text(AppLocalizations::of(context).recordJob())});
    return Scaffold({.body = SafeAreaColumn(
                         context, {_header(context, row),
                                   Expanded({.child = PageView({
                                                 .key = ValueKey("client-page-view"),
                                                 .scrollDirection = Axis::vertical,
                                                 .controller = controller_,
                                                 .onPageChanged =
                                                     [this](int) { _refresh(); },
                                                 .dragEnabled = false,
                                                 .children = _pages(context, row),
                                             })})}),
                     .floatingActionButton = std::move(recordJob)});
  }

 private:
  // The text the page was opened with, trimmed. A missing value and one of only spaces both give
  // "", which initState treats as a missing key.
  std::string key() const {
    return trimText(widget().props.clientIDInfo.value_or(""));
  }
  // Combines the resolved key with the one from the route; empty when neither gives a usable key,
  // and callers then leave out or replace the parts that need it.
  std::optional<std::int64_t> clientPk() const {
    return clientPkFrom(resolvedPk_, widget().props.clientPrimaryID);
  }
  static bool canEditClients() {
    return RoleAccessService::instance().canEdit(AppArea::navClients);
  }

  Widget SafeAreaColumn(BuildContext&, std::vector<Widget> children) {
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = std::move(children)});
  }

  // Reads the row again; the previous one stays in view until the answer.
  Task<> _refresh() {
    // Reads can overlap, for example a page change during the read after the sync start. Each
    // takes a number: if read 4 answers after read 5 has started, 4 no longer equals
    // readGeneration_ and its answer is dropped.
    const int generation = ++readGeneration_;
    try {
      auto rows = co_await services_.readClient(key());
      // The state may have been unmounted during the wait, and setState must not run then.
      if (!mounted() || generation != readGeneration_) co_return;
      setState([&] {
        // Set for an empty answer as well, so that "no such client" ends the spinner just as a
        // found row does.
        loaded_ = true;
        if (rows.empty())
          row_.reset();
        else
          row_.emplace(std::move(rows.front()));
      });
    } catch (...) {
      // Reported even when a newer read has taken over; only the newest read may change what is
      // shown.
      reportFrameworkError(std::current_exception());
      if (!mounted() || generation != readGeneration_) co_return;
      setState([&] { readFailed_ = true; });
    }
  }

  // The steps run in order: the key first, then the trade, then the sync and a last read. Each
  // wait may outlast the page, hence the repeated mounted checks.
  Task<> _afterFirstFrame() {
    co_await _resolveClientPrimaryKey();
    if (!mounted()) co_return;
    try {
      const std::string trade = co_await services_.primaryTrade();
      if (mounted()) _setShowVehicles(TradeConfig::usesCustomerVehicles(trade));
    } catch (...) {
      // A trade that cannot be read leaves the vehicles page hidden, but the sync and the last
      // read still go ahead.
      reportFrameworkError(std::current_exception());
    }
    if (!mounted()) co_return;
    // The default sync is started without being waited for, so the read below does not include
    // what the pull brings in later.
    services_.startSync();
    // Besides reading the row, this triggers the rebuild that shows the parts depending on
    // resolvedPk_, which is assigned without setState.
    if (mounted()) co_await _refresh();
  }

  // Finds the numeric key in three steps: the route's own value, the id of the local row, and last
  // the text key itself when it is a whole number.
  Task<> _resolveClientPrimaryKey() {
    const auto route = widget().props.clientPrimaryID;
    // Zero and negative route values count as absent and fall through to the lookup.
    if (route && *route >= 1) {
      resolvedPk_ = route;
      co_return;
    }
    const std::string k = key();
    if (k.empty()) co_return;
    try {
      auto rows = co_await services_.readClient(k);
      if (!mounted()) co_return;
      if (!rows.empty() && rows.front().id()) {
        resolvedPk_ = rows.front().id();
      } else {
        std::int64_t n = 0;
        std::size_t used = 0;
        // With no row id the key must be a number from end to end. "42" uses 2 of 2 characters and
        // gives 42; "42a" uses 2 of 3 and gives nothing; "C42" throws, and so does a number too
        // large for the type.
        try {
          n = std::stoll(k, &used);
        } catch (...) {
          // Zero can't equal k.size(), since an empty k returned earlier, so a failed parse always
          // ends as no key.
          used = 0;
        }
        resolvedPk_ = used == k.size() ? std::optional<std::int64_t>(n) : std::nullopt;
      }
    } catch (...) {
      reportFrameworkError(std::current_exception());
    }
  }

  // Shows or hides the vehicles page while keeping the user on the page they were looking at.
  // Vehicles sits at index 2, so showing it moves jobs from 2 to 3 and invoices from 3 to 4.
  void _setShowVehicles(bool value) {
    if (!mounted() || value == showVehicles_) return;
    int noted = 0;
    if (controller_->hasClients()) {
      // page() can lie between two pages during an animation; rounding picks the nearer one, so
      // 1.6 becomes 2. Without a value the initial page is used.
      noted = static_cast<int>(
          std::lround(controller_->page().value_or(controller_->initialPage())));
    }
    setState([&] { showVehicles_ = value; });
    // Details (0) and contacts (1) keep their index, so only pages beyond 1 need the correction.
    if (value && noted > 1 && controller_->hasClients()) {
      std::weak_ptr<ClientInfoState> weak = selfAs<ClientInfoState>();
      // The jump waits for the next frame because the page view has the extra page only after the
      // rebuild. A user on jobs has noted 2 and lands on 3, which is jobs again. noted is captured
      // by value, from before the shift.
      Binding::instance().addPostFrameCallback([weak, noted] {
        auto self = weak.lock();
        if (self && self->mounted() && self->controller_->hasClients())
          self->controller_->jumpToPage(noted + 1);
      });
    }
  }

  void _goToClientPage(int index) {
    if (!controller_) return;
    base::unawaited(
        controller_->animateToPage(index, std::chrono::milliseconds(500), Curves::ease));
  }

  // Takes the row by value, so the copy lives in the coroutine while the sheet is open, even if a
  // refresh replaces row_ meanwhile. Closing the sheet without saving starts no read.
  Task<> _edit(GetClientRow row) {
    auto saved = co_await CreateClientSheet::show(context(), std::move(row));
    if (saved && mounted()) co_await _refresh();
  }

  Widget _header(BuildContext& context, const GetClientRow* row) {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    BuildContext* ctx = &context;
    std::vector<Widget> nameLine = {Flexible({.child = Text(clientHeaderName(row),
                                                            {.key = ValueKey("client-page-name"),
                                                             .style = theme.headlineSmall()})})};
    if (canEditClients()) {
      // The button works on a copy of the row this header was built from, not on a pointer into
      // row_, which the next read may reset. With no row the button is shown but does nothing.
      std::optional<GetClientRow> copy;
      if (row) copy = *row;
      nameLine.push_back(IconButton({.key = ValueKey("client-page-edit"),
                                     .onPressed =
                                         [this, copy] {
                                           if (copy) _edit(*copy);
                                         },
                                     .child = Icon(Icons::edit)}));
    }
    std::vector<Widget> names = {Row({.children = std::move(nameLine)})};
    // The dereferences rely on clientShowsCompanyName being true only for a row that has a company
    // name.
    if (clientShowsCompanyName(row))
      names.push_back(Text(trimText(*row->companyName()),
                           {.key = ValueKey("client-page-company"), .style = theme.bodyLarge()}));
    const MediaQueryData& media = MediaQuery::of(context);
    MediaQueryData limited = media;
    // Caps the text scale for the tab buttons alone, since they share one line at a fixed height:
    // 1.5 becomes 1.2, while 1.0 stays 1.0. The names above keep the user's full scale.
    limited.textScaleFactor = std::min(media.textScaleFactor, 1.2);
    return Card({.margin = EdgeInsets::all(8),
                 .child = Padding({
                     .padding = EdgeInsets::all(12),
                     .child = Column({
                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                         .spacing = 8,
                         .children =
                             {Row({.children =
                                       {IconButton({.key = ValueKey("client-page-back"),
                                                    .onPressed =
                                                        [ctx] {
                                                          base::unawaited(Router::of(*ctx).pushNamed(
                                                              "ClientList"));
                                                        },
                                                    .child = Icon(Icons::arrow_back)}),
                                        CircleAvatar({.radius = 50,
                                                      .child = Icon(Icons::person, {.size = 56})}),
                                        SizedBox({.width = 12}),
                                        Expanded({.child = Column({
                                                      .crossAxisAlignment =
                                                          CrossAxisAlignment::start,
                                                      .children = std::move(names)})})}}),
                              MediaQuery({.data = limited,
                                          .child = Row({.children = _clientTabChildren(
                                                            l10n, widthClassFor(media.size.width) ==
                                                                      WidthClass::phone)})})},
                     }),
                 })});
  }

  // Builds the buttons from left to right. The target indices come from clientPageIndices and have
  // to match the order in which _pages adds its pages, or a button would open the wrong one.
  std::vector<Widget> _clientTabChildren(const AppLocalizations& l10n, bool compact) {
    const ClientPageIndices at = clientPageIndices(showVehicles_);
    std::vector<Widget> out;
    out.push_back(_clientTabButton("details", Icons::info, compact, l10n.clientDetails(), at.details));
    out.push_back(_clientTabButton("contacts", Icons::people, compact, l10n.contacts(), at.contacts));
    // Filled in only while the vehicles page exists; the jobs and invoices indices already allow
    // for it.
    if (at.vehicles)
      out.push_back(_clientTabButton("vehicles", kCarIcon, compact, l10n.vehicles(), *at.vehicles));
    out.push_back(_clientTabButton("jobs", Icons::work, compact, l10n.navJobs(), at.jobs));
    out.push_back(_clientTabButton("invoices", Icons::receipt, compact, l10n.invoices(), at.invoices));
    return out;
  }

  // On phones the button is a larger icon alone, and the label remains available as the tooltip.
  // Wider screens show icon and label, with the label cut to one line.
  Widget _clientTabButton(const std::string& name, IconData icon, bool compact,
                          const std::string& label, int index) {
    Widget content =
        compact ? Icon(icon, {.size = 26})
                : Row({.mainAxisAlignment = MainAxisAlignment::center,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 4,
                       .children = {Icon(icon, {.size = 20}),
                                    Flexible({.child = Text(label, {.maxLines = 1,
                                                                    .overflow = TextOverflow::ellipsis,
                                                                    .softWrap = false})})}});
    return Expanded({.child = SizedBox({.height = compact ? 44.0 : 40.0,
                                        .child = TextButton({.key = ValueKey("client-page-tab-" + name),
                                                             .onPressed = [this, index] { _goToClientPage(index); },
                                                             .tooltip = label,
                                                             .child = std::move(content)})})});
  }

  // Returns the pages in the order the tab indices assume: details, contacts, vehicles if shown,
  // jobs, invoices. Add or move a page here only together with clientPageIndices.
  std::vector<Widget> _pages(BuildContext& context, const GetClientRow* row) {
    std::vector<Widget> pages;
    pages.push_back(_detailsPage(context, row));
    pages.push_back(_contactsPage(context));
    if (showVehicles_) pages.push_back(_vehiclesPage());
    // The directions callback below keeps this copy, because row points into row_ and may be stale
    // by the time the user taps.
    std::optional<GetClientRow> client;
    if (row) client = *row;
    // A new props object on each build makes ClientJobsPage read its jobs again, so refreshing the
    // client row also refreshes the job lists. The tab controller is owned here and keeps the
    // chosen tab across those rebuilds.
    pages.push_back(make<ClientJobsPage>(ClientJobsPageProps{
        .key = ValueKey("client-page-jobs"),
        .clientKey = key(),
        .tabs = jobTabs_,
        .readJobs = services_.readJobs,
        .onOpen = [this](const GetJobRow& job) { _openClientJob(job); },
        .onDirections =
            [this, client](const GetJobRow& job) {
              _openClientJobDirections(client ? &*client : nullptr, job.title());
            },
    }));
    pages.push_back(make<InvoiceListWidget>(InvoiceListProps{.key = ValueKey("client-page-invoices"),
                                                             .clientId = clientPk(),
                                                             .embedded = true,
                                                             .listBottomPadding = 72}));
    return pages;
  }

  Widget _contactsPage(BuildContext& context) {
    const auto pk = clientPk();
    // Contacts are looked up by primary key, so without one a hint takes the place of the section.
    if (!pk) {
      const auto& theme = WexloomTheme::of(context);
      return Align({.alignment = Alignments::topCenter,
                    .child = Container({
                        .key = ValueKey("client-contacts-sync-hint"),
                        .padding = EdgeInsets::all(16),
                        .decoration = BoxDecoration{.border = Border::all(BorderSide{
                                                        .color = theme.alternate(), .width = 1}),
                                                    .borderRadius = BorderRadius::circular(12)},
                        .margin = EdgeInsets::all(12),
                        .child = Text(AppLocalizations::of(context).syncClientForContacts()),
                    })});
    }
    return ListView({.padding = EdgeInsets::fromLTRB(0, 0, 0, kPageBottomRoom),
                     .children = {make<ClientContactsSection>(*pk, !canEditClients())}});
  }

  Widget _vehiclesPage() {
    const auto pk = clientPk();
    // Shown until a primary key is known; the rebuild after _afterFirstFrame swaps in the section
    // if one was found.
    if (!pk) return Center(CircularProgressIndicator({.key = ValueKey("client-vehicles-waiting")}));
    return ListView({.padding = EdgeInsets::fromLTRB(0, 0, 0, kPageBottomRoom),
                     .children = {make<ClientVehiclesSection>(
                         *pk, ValueKey("client-vehicles-section"))}});
  }

  // --- Details page ---

  void _snack(const std::string& text) {
    // Callers come here after waits, so the check sits here, ahead of the first use of context().
    if (!mounted()) return;
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(text)})));
  }

  // Shared by the address row and the job rows: the destination is the client's address in both
  // cases, and only the label differs, the client's name or the job's title.
  void _openClientJobDirections(const GetClientRow* row, const std::string& label) {
    if (clientAddress(row).empty()) {
      _snack(AppLocalizations::of(context()).noAddressOnFileForClient());
      return;
    }
    base::unawaited(MapDirectionsLauncher::openOrPick(clientAddress(row), context(), label));
  }

  // --- Jobs page and Record Job ---

  base::Future<std::any> _pushJobPage(QueryParams query) {
    return Router::of(context()).pushNamed("clientOskendelWithMaterials", {}, std::move(query));
  }

  Task<> _openClientJob(GetJobRow job) {
    const std::string jobId = trimText(job.jobIdText().value_or(""));
    // A job without an id can't be opened, so the tap does nothing and no page is pushed.
    if (jobId.empty()) co_return;
    co_await _pushJobPage(
        {{"jobID", jobId}, {"clientID", job.clientId()}, {"jobTitle", job.title()}});
    if (mounted()) co_await _refresh();
  }

  // Creates a job for the current client, opens it with autoStart set, and refreshes after the
  // return. An error on the way is turned into a text and shown at the end.
  Task<> _recordJob() {
    // A row without a business id (null or not text) counts as no client.
    const std::string clientId =
        row_ ? trimText(textFormOf(row_->data["client_id"]).value_or("")) : "";
    if (clientId.empty()) {
      _snack(AppLocalizations::of(context()).clientNotFound());
      co_return;
    }
    std::string failure;
    try {
      const RecordedJob job = co_await services_.recordJob(clientId);
      if (!mounted()) co_return;
      co_await _pushJobPage({{"clientID", clientId},
                             {"jobID", job.jobId},
                             {"jobTitle", job.title},
                             {"autoStart", "true"}});
      if (mounted()) co_await _refresh();
      co_return;
    } catch (const RecordingStateError& e) {
      // This error carries a message written for the user, so it is shown as it is. No mounted
      // check is needed here because _snack makes its own.
      failure = e.what();
    } catch (...) {
      // The localized text needs context(), so an unmounted page has to leave before asking for
      // it.
      if (!mounted()) co_return;
      failure = AppLocalizations::of(context()).couldNotStartJob(std::current_exception());
    }
    _snack(failure);
  }

  Task<> _openClientEmail(std::string email) {
    // The details row passes the stored text even when it displays "no email", so the blank case
    // is handled here with a message instead of an empty mailto link.
    if (isBlankDisplayValue(email)) {
      _snack(AppLocalizations::of(context()).noEmailOnFileForClient());
      co_return;
    }
    bool failed = false;
    try {
      co_await launchURL("mailto:" + email);
    } catch (...) {
      failed = true;
    }
    if (failed && mounted()) _snack(AppLocalizations::of(context()).couldNotOpenEmailApp());
  }

  // Name and number are taken by value so that they stay valid during the wait.
  Task<> _call(std::optional<std::string> phone, std::string name) {
    // *phone is read below, so this test has to catch a missing number as well as a blank one.
    if (isBlankDisplayValue(phone)) {
      _snack(AppLocalizations::of(context()).noPhoneOnFileForClient());
      co_return;
    }
    // The route's key is preferred and clientPk() fills in when it is absent; id may still be
    // empty when passed on.
    std::optional<std::int64_t> id = widget().props.clientPrimaryID;
    if (!id) id = clientPk();
    co_await dialClientWithLogging(*this, id, name, *phone);
  }

  // Lays out the email and phone rows. The same action is given to the whole row and to its
  // button, so a tap on either does the same.
  Widget _detailsRow(const std::string& key, Widget text,
                     const std::string& buttonKey, IconData icon, const std::string& tooltip,
                     std::function<void()> action) {
    return InkWell({.key = ValueKey(key),
                    .onTap = action,
                    .child = Padding({.padding = EdgeInsets::symmetric(0, 4),
                                      .child = Row({.children = {Expanded({.child = std::move(text)}),
                                                                 IconButton({.key = ValueKey(buttonKey),
                                                                             .onPressed = action,
                                                                             .tooltip = tooltip,
                                                                             .child = Icon(icon)})}})})});
  }

  // Collects the detail items from top to bottom. Parts that need a primary key are left out while
  // there is none and appear after a later rebuild.
  Widget _detailsPage(BuildContext& context, const GetClientRow* row) {
    const auto& l10n = AppLocalizations::of(context);
    const auto pk = clientPk();
    const std::string street = clientStreetLine(row), city = clientCityStateZipLine(row);
    std::optional<GetClientRow> copy;
    if (row) copy = *row;
    std::vector<Widget> items;

    std::vector<Widget> lines;
    if (!street.empty()) lines.push_back(SelectableText(street));
    if (!city.empty()) lines.push_back(SelectableText(city));
    if (lines.empty()) lines.push_back(Text(l10n.noAddressOnFile()));
    std::vector<Widget> addressRow = {
        Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .spacing = 8,
                                   .children = std::move(lines)})})};
    // Keeps its own copy of the row and turns it back into a pointer, null when there is no
    // client, because the helpers take one.
    auto directions = [this, copy] {
      const GetClientRow* client = copy ? &*copy : nullptr;
      _openClientJobDirections(client, clientDisplayName(client));
    };
    // The button appears only when there is an address line to show. The row itself stays
    // tappable, and a client without an address then gets the message from
    // _openClientJobDirections.
    if (!street.empty() || !city.empty()) {
      addressRow.push_back(SizedBox({.width = 8}));
      addressRow.push_back(IconButton({.key = ValueKey("client-directions"),
                                       .onPressed = directions,
                                       .tooltip = l10n.directions(),
                                       .child = Icon(kAddressDirectionsIcon)}));
    }
    items.push_back(InkWell({.key = ValueKey("client-address"),
                             .onTap = directions,
                             .child = Row({.children = std::move(addressRow)})}));
    if (pk)
      items.push_back(
          make<ClientLocationsSection>(*pk, ValueKey("client-locations-section")));

    const std::string email = row ? trimText(row->email().value_or("")) : "";
    items.push_back(_detailsRow(
        "client-email",
        SelectableText(isBlankDisplayValue(email) ? l10n.noEmailOnFile() : email),
        "client-email-button", Icons::mail, l10n.email(), [this, email] { _openClientEmail(email); }));

    // The stored number is kept for dialling; the formatted one is for display only.
    const std::optional<std::string> phone = row ? row->phone() : std::nullopt;
    const std::string formatted = formatPhoneUs(phone);
    const std::string name = clientDisplayName(row);
    items.push_back(_detailsRow("client-phone",
                                SelectableText(formatted.empty() ? l10n.noPhoneOnFile() : formatted),
                                "client-call-button", Icons::phone, l10n.call(),
                                [this, phone, name] { _call(phone, name); }));

    items.push_back(make<ClientNotesSection>(row ? row->notes() : std::nullopt));
    // Uses the route's key alone, so a page opened by business id shows no communication bar, even
    // after the key has been resolved.
    if (const auto routeId = widget().props.clientPrimaryID) {
      items.push_back(ClientCommunicationBar(
          {.clientId = *routeId,
           .phone = isBlankDisplayValue(phone) ? std::nullopt : phone,
           .clientName = name}));
    }
    if (pk) {
      items.push_back(
          make<ClientActivityTimelineCard>(*pk, ValueKey("ClientActivityTimelineCard")));
      items.push_back(
          make<PortalIntakeHistoryCard>(*pk, ValueKey("PortalIntakeHistoryCard")));
      items.push_back(make<ServiceAgreementsCard>(*pk, ValueKey("ServiceAgreementsCard")));
      if (canEditClients())
        items.push_back(make<ClientArchiveActions>(*pk, widget().props.clientIDInfo));
    }
    // Puts a gap of 8 above every item but the first. It runs after the list is complete, so
    // optional items get the same spacing.
    for (std::size_t i = 1; i < items.size(); ++i)
      items[i] = Padding({.padding = EdgeInsets::fromLTRB(0, 8, 0, 0), .child = items[i]});
    return Card({.margin = EdgeInsets::all(8),
                 .child = ListView({.key = ValueKey("client-details"),
                                    .padding = EdgeInsets::fromLTRB(12, 12, 12, kPageBottomRoom),
                                    .children = std::move(items)})});
  }

  // Copied from the widget in initState and completed there; services passed by a later widget are
  // not picked up.
  ClientPageServices services_;
  std::shared_ptr<PageController> controller_;
  std::shared_ptr<TabController> jobTabs_;
  base::Listenable::ListenerId jobTabsListener_ = 0;
  // Empty both before the first answer and after one that found no client; loaded_ tells the two
  // apart.
  std::optional<GetClientRow> row_;
  bool loaded_ = false;
  bool readFailed_ = false;
  bool missingKey_ = false;
  // Starts false, so the page first appears without vehicles and gains that page once the trade is
  // known.
  bool showVehicles_ = false;
  std::optional<std::int64_t> resolvedPk_;
  // Number of the newest _refresh; older ones compare against it and drop their answers.
  int readGeneration_ = 0;
};

}  // namespace

std::shared_ptr<StateBase> ClientInfoWidget::createState() const {
  return std::make_shared<ClientInfoState>();
}

}  // namespace app
