/*
 * Builds the home page as one scrolling column: greeting, shortcuts, running timer, counters,
 * money figures, quick actions, today's schedule and open invoices. A load gathers today's jobs
 * and, for permitted roles, the key figures into a HomeData, which build() then renders. The first
 * load, retry, pull to refresh, finance notifications and a newly saved job all go through
 * startLoad(), whose generation number makes results of replaced loads drop out. Quick actions are
 * loaded on a separate path and do not hold up the page. Timer changes merely trigger a rebuild,
 * since build() reads the timer service directly.
 */
#include "app/dashboard/home_screen.h"

#include <exception>
#include <utility>
#include <vector>

#include "app/dashboard/home_timer_card.h"
#include "app/dashboard/quick_actions_edit_sheet.h"
#include "app/jobs/create_job_sheet.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/services/identity/app_area.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/role_access_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/quick_actions/quick_action_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/utils/money.h"
#include "app/utils/text_format.h"
#include "app/wexloom/role_gate.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/phone_call_launcher_button.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kToday{0xe8df}, kAssignment{0xe85d}, kWork{0xe8f9}, kPayments{0xef63},
    kBalance{0xe850}, kReceiptLong{0xef6e}, kInventory{0xe1a1}, kScience{0xea4b}, kHomeWork{0xea09},
    kPlace{0xe55f}, kFactory{0xebbc}, kCalendar{0xe935};

// Formats from the two-decimal string, so the amount is not turned into a double here. The
// currency is USD in either language.
std::string currency(const Money& amount) {
  return intl::formatCurrency(amount.toString(2), "USD");
}

// What one load of the screen shows.
struct HomeData {
  std::vector<TechnicianTodayJob> jobs;
  // Equals the length of jobs; the two other job counts come ready-made from the service.
  int todayCount = 0;
  int assignedCount = 0;
  int activeCount = 0;
  // From here down the fields keep their defaults when the user may not see finance or the key
  // figures fail to load. The defaults also hide the low-stock card and the outstanding-invoices
  // section.
  Money income;
  Money outstanding;
  int outstandingCount = 0;
  int lowStockCount = 0;
  bool showLowStock = false;

  std::string incomeFormatted() const { return currency(income); }
  std::string outstandingFormatted() const { return currency(outstanding); }

  // Today's data first, then (for those who may see them) the money figures. Only a failure of
  // today's data fails the load.
  static base::Future<HomeData> load(bool showFinance, HomeScreenServices services) {
    // An injected source wins over the singleton service. The services parameter is taken by
    // value, so the coroutine owns its copy and the functions stay alive across the awaits.
    TechnicianTodayData today = services.today
                                    ? co_await services.today()
                                    : co_await TechnicianTodayDataService::instance().load();
    HomeData d;
    d.activeCount = today.openJobCount;
    d.assignedCount = today.assignedCount;
    d.jobs = std::move(today.jobs);
    // Counted on d.jobs, because the list has just been moved out of today.
    d.todayCount = static_cast<int>(d.jobs.size());
    if (showFinance) {
      // This inner handler keeps a key-figure failure from reaching the caller, so the schedule
      // still shows without the money.
      try {
        DashboardKpiData k = services.kpis ? co_await services.kpis()
                                           : co_await DashboardDataService::instance().loadKpis();
        d.income = k.incomeThisMonth;
        d.outstanding = k.outstandingBalance;
        d.outstandingCount = k.outstandingInvoices;
        d.lowStockCount = k.lowStockParts;
        d.showLowStock = k.showLowStock;
      } catch (...) {
        base::debugConsole("HomeScreen: KPI load failed — " +
                           base::describeError(std::current_exception()));
        // Rebuilds the result from the job fields alone, which drops any money figure already
        // assigned. The temporary is complete before the assignment starts, so moving d.jobs out
        // of d and back in is sound.
        d = {.jobs = std::move(d.jobs),
             .todayCount = d.todayCount,
             .assignedCount = d.assignedCount,
             .activeCount = d.activeCount};
      }
    }
    co_return d;
  }
};

// Half away from zero on the decimal value: 2.25 h reads "2.3".
std::string oneDecimal(double value) {
  return Money::fromDouble(value).toString(1);
}

// An empty trailing widget means a title alone. The expanded title takes the free width and so
// pushes a trailing button to the right edge.
Widget sectionHeader(const WexloomTheme& theme, const std::string& title, Widget trailing = {}) {
  std::vector<Widget> row{
      Expanded({.child = Text(title, {.style = theme.titleMedium().merge({.fontWeight = 700})})})};
  if (trailing) row.push_back(std::move(trailing));
  return Padding(
      {.padding = EdgeInsets::fromLTRB(0, 8, 0, 0), .child = Row({.children = std::move(row)})});
}

// The common card frame for chips, figures, shortcuts and jobs. The key goes on the card itself,
// while the ink well inside it takes the tap with the same card-wide area.
Widget panel(const WexloomTheme& theme, Widget child, std::function<void()> onTap = {},
             Key key = {}) {
  return Card({.key = std::move(key),
               .color = theme.secondaryBackground(),
               .margin = EdgeInsets{},
               .child = InkWell({.onTap = std::move(onTap),
                                 .borderRadius = BorderRadius::circular(12),
                                 .child = std::move(child)})});
}

// The fixed width lets the surrounding Wrap choose the number per line: three chips need 3 * 180 +
// 2 * 12 = 564, and with less room the last one moves down. The key sits on the value text, so a
// lookup by key finds the number and not the card.
Widget statChip(const WexloomTheme& theme, const std::string& label, const std::string& value,
                IconData icon, Color color, Key key) {
  return SizedBox(
      {.width = 180,
       .child = panel(theme,
                      Padding({.padding = EdgeInsets::all(12),
                               .child = Row({.spacing = 10,
                                             .children = {
                                                 Icon(icon, {.size = 22, .color = color}),
                                                 Expanded({.child = Column(
                                                               {.crossAxisAlignment =
                                                                    CrossAxisAlignment::start,
                                                                .children = {
                                                                    Text(value,
                                                                         {.key = std::move(key),
                                                                          .style = theme.titleLarge().merge(
                                                                              {.fontWeight = 700})}),
                                                                    Text(label,
                                                                         {.style = theme.bodySmall().merge(
                                                                              {.color = theme.secondaryText()})}),
                                                                }})}),
                                             }})}))});
}

// Works like statChip with more room: two cards side by side need 2 * 230 + 12 = 472. The label is
// cut to one line so that a long translation does not make its card taller than its neighbours.
// Cards without a target page pass an empty onTap.
Widget kpiCard(const WexloomTheme& theme, const std::string& label, const std::string& value,
               IconData icon, Color color, std::function<void()> onTap, Key key) {
  return SizedBox(
      {.width = 230,
       .child = panel(
           theme,
           Padding({.padding = EdgeInsets::all(14),
                    .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .spacing = 6,
                                     .children = {
                                         Row({.spacing = 8,
                                              .children = {Icon(icon, {.size = 20, .color = color}),
                                                           Expanded({.child = Text(
                                                                         label,
                                                                         {.style = theme.bodySmall().merge(
                                                                              {.color = theme.secondaryText()}),
                                                                          .maxLines = 1,
                                                                          .overflow = TextOverflow::ellipsis})})}}),
                                         Text(value, {.key = std::move(key),
                                                      .style = theme.headlineSmall().merge(
                                                          {.fontWeight = 700})}),
                                     }})}),
           std::move(onTap))});
}

// Holds the last good result, the error flag and the quick actions. Permissions other than
// showFinance_ are asked for again on each build.
class HomeScreenState : public State<HomeScreen> {
 public:
  void initState() override {
    // Must come before reload(), which hands the flag to the load. It is read once, so the loaded
    // figures and the sections that show them follow the same answer for the life of this state.
    showFinance_ = RoleAccessService::instance().can(AppArea::navDashboard);
    reload();
    loadActions();
    // Nothing is copied from the timer: the empty setState() makes build() read the service again,
    // which adds or removes the timer card.
    timerListener_ = ActiveJobTimerService::instance().addListener([this] {
      if (mounted()) setState();
    });
    // A finance change repeats the whole load, today's jobs included, and the current content
    // stays visible meanwhile.
    financeListener_ = FinanceRefreshBus::instance().addListener([this] {
      if (mounted()) reload();
    });
  }

  // Both callbacks capture this, so they have to be gone before the state is destroyed. The ids
  // stored in initState() identify them.
  void dispose() override {
    ActiveJobTimerService::instance().removeListener(timerListener_);
    FinanceRefreshBus::instance().removeListener(financeListener_);
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    // The spinner belongs to the first load. Later loads leave data_ in place, so a refresh does
    // not blank the page.
    if (!data_ && !failed_) return Center(CircularProgressIndicator());
    // The error flag outranks older data: after a failed refresh the error view replaces the page
    // until a later load succeeds.
    if (failed_) return errorView(theme, l10n);
    const HomeData& d = *data_;
    auto& access = RoleAccessService::instance();

    std::vector<Widget> column;
    const auto& user = AuthService::instance().currentUser();
    // Taken once, so the greeting hour and the date line below come from the same instant. The
    // hour is converted to local time first.
    const base::DateTime now = base::DateTime::now();
    column.push_back(Column({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .spacing = 2,
        .children = {Text(homeGreeting(l10n, now.toLocal().hour(),
                                       user ? &user->userMetadata : nullptr),
                          {.key = ValueKey("home-greeting"),
                           .style = theme.headlineMedium().merge({.fontWeight = 700})}),
                     Text(intl::formatDate("yMMMMEEEEd", now),
                          {.key = ValueKey("home-date"),
                           .style = theme.bodyMedium().merge({.color = theme.secondaryText()})})},
    }));
    // The two shortcuts ask different questions: this one needs access to inventory operations,
    // the next needs the right to edit jobs and not just to see them.
    if (access.can(AppArea::inventoryOps))
      column.push_back(shortcut(theme, "home-engagements", kScience, "Machine engagements",
                                "R&D off the running line. Reuse the BOMs you already have.",
                                "/engagements"));
    if (access.canEdit(AppArea::navJobs))
      column.push_back(shortcut(theme, "home-plan", kHomeWork, "Site · Plan houses",
                                "One sign in, one database — then the crew runs it in Today.",
                                "/plan"));
    const auto& timer = ActiveJobTimerService::instance();
    // The deep link is looked up when the card is tapped, not when it is built, so it follows the
    // timer's state at that moment.
    if (timer.state().hasActiveJob())
      column.push_back(
          make<HomeTimerCard>([this] { push(ActiveJobTimerService::instance().deepLinkPath()); },
                              ValueKey("home-timer")));

    column.push_back(Wrap({
        .spacing = 12,
        .runSpacing = 12,
        .children = {statChip(theme, l10n.todaysJobs(), std::to_string(d.todayCount), kToday,
                              theme.primary(), ValueKey("home-today-count")),
                     statChip(theme, l10n.assignedToYou(), std::to_string(d.assignedCount),
                              kAssignment, theme.secondary(), ValueKey("home-assigned-count")),
                     statChip(theme, l10n.activeJobs(), std::to_string(d.activeCount), kWork,
                              theme.success(), ValueKey("home-active-count"))},
    }));

    // Decided by the role alone. If the key figures failed to load, the section still appears with
    // default values, while the low-stock card stays away because its flag is false.
    if (showFinance_) {
      column.push_back(sectionHeader(theme, l10n.financialOverview()));
      std::vector<Widget> cards{
          kpiCard(theme, l10n.incomeThisMonth(), d.incomeFormatted(), kPayments, theme.success(),
                  {}, ValueKey("home-income")),
          kpiCard(theme, l10n.outstandingBalance(), d.outstandingFormatted(), kBalance,
                  theme.warning(), {}, ValueKey("home-outstanding")),
          kpiCard(
              theme, tr(l10n.isSpanish(), "Outstanding Invoices", "Facturas pendientes"),
              std::to_string(d.outstandingCount), kReceiptLong, theme.primary(),
              [this] { push("/invoices"); }, ValueKey("home-outstanding-count")),
      };
      // Needs the flag from the key figures, not just the finance role. This card navigates with
      // go(), whereas the invoice card above uses push().
      if (d.showLowStock)
        cards.push_back(kpiCard(
            theme, l10n.lowStockParts(), std::to_string(d.lowStockCount), kInventory, theme.error(),
            [this] { Router::of(this->context()).go("/PartList"); }, ValueKey("home-low-stock")));
      column.push_back(Wrap({.spacing = 12, .runSpacing = 12, .children = std::move(cards)}));
    }

    column.push_back(sectionHeader(
        theme, l10n.quickActions(),
        TextButton({.key = ValueKey("home-edit-actions"),
                    .onPressed = [this] { editActions(); },
                    .child = Row({.mainAxisSize = MainAxisSize::min,
                                  .spacing = 4,
                                  .children = {Icon(Icons::edit, {.size = 16}),
                                               Text(tr(l10n.isSpanish(), "Edit", "Editar"))}})})));
    // The list is also empty until loadActions() has finished, so the add button can show briefly
    // before the chips take its place.
    if (actions_.empty()) {
      column.push_back(Align({.alignment = Alignments::centerLeft,
                              .child = TextButton({.key = ValueKey("home-add-actions"),
                                                   .onPressed = [this] { editActions(); },
                                                   .child = Text(l10n.addQuickActions())})}));
    } else {
      std::vector<Widget> chips;
      for (const auto& a : actions_) chips.push_back(actionChip(theme, a));
      column.push_back(Wrap({.key = ValueKey("home-actions"),
                             .spacing = 8,
                             .runSpacing = 8,
                             .children = std::move(chips)}));
    }

    // Header and job cards are gathered in their own column so that a single role gate can cover
    // the whole section, the empty-day card included.
    std::vector<Widget> schedule{sectionHeader(theme, l10n.todaysSchedule())};
    if (d.jobs.empty()) {
      schedule.push_back(emptyCard(theme, l10n));
    } else {
      for (const auto& job : d.jobs) schedule.push_back(jobCard(theme, l10n, job));
    }
    column.push_back(
        makeRoleVisible(AppArea::navJobs, Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = 10,
                                                  .children = std::move(schedule)})));

    // With no open invoices, or after a key-figure failure that left the count at 0, the section
    // is left out. Its button and its tile lead to the same list.
    if (showFinance_ && d.outstandingCount > 0) {
      column.push_back(sectionHeader(theme, l10n.outstandingInvoices(),
                                     TextButton({.key = ValueKey("home-invoices-all"),
                                                 .onPressed = [this] { push("/invoices"); },
                                                 .child = Text(l10n.viewAll())})));
      column.push_back(panel(
          theme,
          ListTile({.leading = Icon(Icons::receipt, {.color = theme.primary()}),
                    .title = Text(l10n.outstandingInvoiceCount(d.outstandingCount)),
                    .subtitle = Text(l10n.totalBalance(d.outstandingFormatted())),
                    .trailing = Icon(Icons::chevron_right)}),
          [this] { push("/invoices"); }, ValueKey("home-invoices-tile")));
    }

    // The indicator receives the future of the load it starts, so it can keep spinning until that
    // load ends.
    return RefreshIndicator({
        .onRefresh = [this] { return startLoad(); },
        // Holds the focus so that F5 and Ctrl+R reach the page as soon as it shows.
        .child = Focus({
            .autofocus = true,
            .child = SingleChildScrollView({
                .key = ValueKey("home-scroll"),
                .padding = EdgeInsets::all(16),
                .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .spacing = 14,
                                 .children = std::move(column)}),
            }),
        }),
    });
  }

 private:
  // Starts a load that replaces the pending one; what is shown stays until it is done.
  // The future completes with the load (the refresh gesture waits for it).
  base::Future<void> startLoad() {
    // The newest number marks the load that may write to the state. Example: load 1 is slow and a
    // refresh starts load 2; when load 1 returns, 1 != 2 and its result is dropped. Its future
    // still completes, so a refresh gesture waiting on it is released.
    const int generation = ++generation_;
    return run(generation).future();
  }
  // For callers that need not wait. Errors are handled inside run(), so dropping the future loses
  // none of them.
  void reload() { (void)startLoad(); }

  Task<> run(int generation) {
    try {
      HomeData loaded = co_await HomeData::load(showFinance_, widget().services);
      // Checked after the await and before any write, because a newer load may have started in
      // between.
      if (generation != generation_) co_return;
      setState([&] {
        data_ = std::move(loaded);
        // Cleared on success and not when a load starts, so the error view stays up during a retry
        // and gives way directly to the new content.
        failed_ = false;
      });
    } catch (...) {
      // A late failure of a replaced load must not cover the newer load's content with the error
      // view.
      if (generation != generation_) co_return;
      base::debugConsole("HomeScreen: load failed — " +
                         base::describeError(std::current_exception()));
      setState([&] { failed_ = true; });
    }
  }

  // Runs apart from the generation counter: a page refresh neither repeats nor cancels it, and the
  // chips appear whenever the list arrives.
  Task<> loadActions() {
    auto actions = co_await QuickActionService::instance().getActions();
    setState([&] { actions_ = std::move(actions); });
  }

  Task<> editActions() {
    const std::optional<bool> closed = co_await QuickActionsEditSheet::show(context());
    // An empty result or false ends here and keeps the chips as they are; just an explicit true
    // leads to a reload.
    if (closed != true) co_return;
    // Has to precede loadActions(), which asks the same service and could otherwise be given the
    // list from before the edit.
    QuickActionService::instance().clearCache();
    co_await loadActions().future();
  }

  Task<> addJob() {
    // The edit right is checked before the sheet opens, so the empty-day button and the quick
    // action share this one gate.
    if (!RecordEditGate::allow(context(), AppArea::navJobs, "jobs")) co_return;
    const auto& create = widget().services.createJob;
    // An injected createJob takes the place of the real sheet. Both return an optional that is
    // empty when no answer was given.
    const std::optional<bool> saved =
        create ? co_await create(context()) : co_await CreateJobSheet::show(context());
    // Reloads after a confirmed save so that the new job can reach the schedule and the counters.
    // The page does not wait for the load.
    if (saved == true) reload();
  }

  // The value push() returns is dropped on purpose: this page does nothing when the opened one
  // closes.
  void push(const std::string& location) { (void)Router::of(context()).push(location); }

  // Used by both the quick action and the empty-day button, so an injected path changes the two
  // together.
  std::string dispatchPath() const {
    return widget().services.dispatchPath ? widget().services.dispatchPath() : "/dispatch";
  }

  // A route is followed when the action does not run in the app. Everything else is matched by id,
  // including an action that has no route; an id other than these two does nothing. Example:
  // "add_job" with runsInApp set skips its route and opens the job sheet through addJob().
  void runAction(const QuickActionDef& action) {
    if (!action.runsInApp && action.route) {
      push(*action.route);
    } else if (action.id == "dispatch") {
      push(dispatchPath());
    } else if (action.id == "add_job") {
      addJob();
    }
  }

  Widget actionChip(const WexloomTheme& theme, const QuickActionDef& action) {
    // The callback holds its own copy of the action, because loadActions() can replace actions_
    // while the chip is still on screen.
    Widget chip = Chip({.key = ValueKey("home-action-" + action.id),
                        .label = Text(action.label),
                        .avatar = Icon(action.icon, {.size = 18, .color = theme.primary()}),
                        .onPressed = [this, action] { runAction(action); }});
    // An action that names an area is wrapped in that area's role gate; one without an area is
    // returned as a plain chip.
    const std::optional<AppArea> area = action.area ? appAreaFromName(*action.area) : std::nullopt;
    return area ? makeRoleVisible(*area, std::move(chip)) : chip;
  }

  // The location is captured by value, since the tap comes long after this call has returned. Role
  // checks are left to the caller.
  Widget shortcut(const WexloomTheme& theme, const std::string& key, IconData icon,
                  const std::string& title, const std::string& line, std::string location) {
    return panel(
        theme,
        ListTile({.leading = Icon(icon, {.color = theme.primary()}),
                  .title = Text(title, {.style = theme.titleSmall().merge({.fontWeight = 700})}),
                  .subtitle = Text(
                      line, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}),
                  .trailing = Icon(Icons::chevron_right)}),
        [this, location] { push(location); }, ValueKey(key));
  }

  // Shown inside the role-gated schedule column. The card has no tap target of its own; its two
  // buttons offer the ways to fill the day, and addJob() makes its own check of the edit right.
  Widget emptyCard(const WexloomTheme& theme, const AppLocalizations& l10n) {
    return panel(
        theme,
        Padding({.padding = EdgeInsets::all(20),
                 .child = Column({.spacing = 8,
                                  .children = {
                                      Icon(kCalendar, {.size = 36, .color = theme.secondaryText()}),
                                      Text(l10n.noJobsScheduledToday(),
                                           {.style = theme.titleSmall().merge({.fontWeight = 600})}),
                                      Text(l10n.emptyScheduleDispatchHint(),
                                           {.style = theme.bodySmall().merge(
                                                {.color = theme.secondaryText()}),
                                            .textAlign = TextAlign::center}),
                                      Wrap({.spacing = 8,
                                            .alignment = WrapAlignment::center,
                                            .children = {
                                                OutlinedButton({.key = ValueKey("home-open-dispatch"),
                                                                .onPressed = [this] { push(dispatchPath()); },
                                                                .child = Text(l10n.openDispatch())}),
                                                FilledButton({.key = ValueKey("home-add-job"),
                                                              .onPressed = [this] { addJob(); },
                                                              .child = Text(tr(l10n.isSpanish(), "Add Job", "Agregar trabajo"))}),
                                            }}),
                                  }})}),
        {}, ValueKey("home-empty-schedule"));
  }

  // Collects the card's lines from top to bottom and skips those without data, so cards differ in
  // height. The widgets and callbacks take what they need from the job during the call.
  Widget jobCard(const WexloomTheme& theme, const AppLocalizations& l10n,
                 const TechnicianTodayJob& job) {
    auto& access = RoleAccessService::instance();
    const TextStyle secondary = theme.bodySmall().merge({.color = theme.secondaryText()});
    std::vector<Widget> lines;
    lines.push_back(
        Row({.spacing = 8,
             .children = {Expanded({.child = Text(job.title, {.style = theme.titleSmall().merge(
                                                                  {.fontWeight = 700})})}),
                          Text(job.timeLabel, {.style = secondary})}}));
    // A missing name and an empty one are treated alike from here on.
    const std::string clientName = job.clientName.value_or("");
    // One line at most comes from this choice: the client's name if it may be shown and exists,
    // otherwise the subtitle, otherwise nothing.
    if (job.showClient && !clientName.empty()) {
      lines.push_back(Text(clientName, {.style = theme.bodyMedium()}));
    } else if (job.subtitle && !job.subtitle->empty()) {
      lines.push_back(Text(*job.subtitle, {.style = theme.bodyMedium()}));
    }
    for (const auto& line : job.summaryLines) lines.push_back(Text(line, {.style = secondary}));
    // The check comes first because the address is dereferenced below. The text shows for whoever
    // sees the card, while the directions button also needs the fieldDirections right.
    if (job.hasSiteAddress()) {
      std::vector<Widget> row{
          Icon(job.isProduction ? kFactory : kPlace, {.size = 18, .color = theme.secondaryText()}),
          Expanded({.child = Text(*job.siteAddress, {.style = secondary})})};
      if (access.can(AppArea::fieldDirections))
        row.push_back(
            make<MapDirectionsButton>(MapDirectionsButton::Props{.address = job.siteAddress,
                                                                 .label = job.title,
                                                                 .latitude = job.siteLatitude,
                                                                 .longitude = job.siteLongitude}));
      lines.push_back(Row({.spacing = 6, .children = std::move(row)}));
    }
    // Unlike the address, the phone number itself is withheld without the right: neither the text
    // nor the call button is added.
    if (access.can(AppArea::clientContact) && job.hasContactPhone()) {
      lines.push_back(
          Row({.spacing = 6,
               .children = {Icon(Icons::phone, {.size = 18, .color = theme.secondaryText()}),
                            Expanded({.child = Text(*job.contactPhone, {.style = secondary})}),
                            PhoneCallLauncherButton({.phone = job.contactPhone,
                                                     .localClientId = job.clientId,
                                                     .clientName = job.clientName,
                                                     .localJobId = job.jobId})}}));
    }
    std::vector<Widget> bottom{Container(
        {.padding = EdgeInsets::symmetric(8, 3),
         .decoration = BoxDecoration{.color = theme.primary().withOpacity(0.12),
                                     .borderRadius = BorderRadius::circular(10)},
         .child =
             Text(job.status, {.style = theme.labelSmall().merge({.color = theme.primary()})})})};
    // Tests whether an estimate exists, not its size, so an estimate of 0 still gets its text.
    if (job.estimatedHours)
      bottom.push_back(
          Text(l10n.estimatedHours(oneDecimal(*job.estimatedHours)), {.style = secondary}));
    // Takes up the remaining width, which keeps status and hours on the left and the client button
    // on the right.
    bottom.push_back(Spacer());
    if (job.showClient) {
      // Encoded once and used for both query parameters, so an id containing "&" or "=" cannot
      // split the query: "a&b" becomes "a%26b".
      const std::string client = encodeUriComponent(job.clientId);
      bottom.push_back(TextButton({.key = ValueKey("home-job-client-" + job.jobId),
                                   .onPressed =
                                       [this, client] {
                                         push("/ClientInfo?clientIDInfo=" + client +
                                              "&clientPrimaryID=" + client);
                                       },
                                   .child = Text(l10n.client())}));
    }
    lines.push_back(Row({.spacing = 10, .children = std::move(bottom)}));
    // The path is computed now and kept in the callback, so the tap does not depend on the job
    // reference, which ends with this call.
    return panel(
        theme,
        Padding({.padding = EdgeInsets::all(14),
                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .spacing = 4,
                                  .children = std::move(lines)})}),
        [this, path = homeJobPagePath(job)] { push(path); }, ValueKey("home-job-" + job.jobId));
  }

  // Replaces the whole page, pull to refresh included, so the retry button is the way to start a
  // load from here. A finance notification can also bring the page back.
  Widget errorView(const WexloomTheme& theme, const AppLocalizations& l10n) {
    return Center(
        Column({.mainAxisSize = MainAxisSize::min,
                .spacing = 12,
                .children = {Icon(Icons::error_outline, {.size = 40, .color = theme.error()}),
                             Text(l10n.couldNotLoadDashboard(), {.textAlign = TextAlign::center}),
                             FilledButton({.key = ValueKey("home-retry"),
                                           .onPressed = [this] { reload(); },
                                           .child = Text(l10n.retry())})}}));
  }

  bool showFinance_ = false;
  // Empty until the first load succeeds. A failed load leaves it untouched, so it may hold older
  // data while failed_ is true.
  std::optional<HomeData> data_;
  bool failed_ = false;
  // Number of the newest load. It goes up in startLoad() alone, and run() compares its own number
  // with it.
  int generation_ = 0;
  std::vector<QuickActionDef> actions_;
  base::Listenable::ListenerId timerListener_ = 0;
  base::Listenable::ListenerId financeListener_ = 0;
};

}  // namespace

// Gives the first word of the user's name, or nothing when the metadata holds no usable name.
std::optional<std::string> homeFirstName(const base::Json& userMetadata) {
  if (!userMetadata.is_object()) return std::nullopt;
  // The choice depends on presence, not content: an empty "full_name" is still chosen and yields
  // no name, while a missing or null one falls back to "name".
  const char* key = userMetadata.contains("full_name") && !userMetadata["full_name"].is_null()
                        ? "full_name"
                        : "name";
  if (!userMetadata.contains(key) || userMetadata[key].is_null()) return std::nullopt;
  const base::Json& value = userMetadata[key];
  // A value that is not a string is used in its JSON form, so the number 42 reads "42". Trimming
  // comes before the cut below, because a leading space would otherwise make the first word empty.
  const std::string name = trimmedText(value.is_string() ? value.get<std::string>() : value.dump());
  if (name.empty()) return std::nullopt;
  // "Maria Lopez" gives "Maria". For a single word find() returns npos, and substr() then keeps
  // the whole name.
  return name.substr(0, name.find(' '));
}

// A null pointer means that no user is signed in; the greeting is then built from the hour without
// a name.
std::string homeGreeting(const AppLocalizations& l10n, int hour, const base::Json* userMetadata) {
  return l10n.greetingForHour(hour, userMetadata ? homeFirstName(*userMetadata) : std::nullopt);
}

// All three values are encoded because a title is free text: "Roof & Deck" becomes
// "Roof%20%26%20Deck", and its "&" does not start a new parameter.
std::string homeJobPagePath(const TechnicianTodayJob& job) {
  return "/clientOskendelWithMaterials?jobID=" + encodeUriComponent(job.jobId) +
         "&clientID=" + encodeUriComponent(job.clientId) +
         "&jobTitle=" + encodeUriComponent(job.title);
}

std::shared_ptr<StateBase> HomeScreen::createState() const {
  return std::make_shared<HomeScreenState>();
}

}  // namespace app
