// The home screen headless: the greeting by hour and name, what each role sees, the timer card
// following the timer without a reload, reloads on a finance notice that keep the old figures
// until the new ones, the load failure and Retry, the job card's link, and the quick actions with
// their sheet.
#include "app/dashboard/home_screen.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/invoices/finance_refresh_bus.h"
#include "app/services/quick_actions/quick_action_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/clock.h"
#include "base/json.h"
#include "engine/core/binding.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using L = AreaAccessLevel;
using Ids = std::vector<std::string>;

TechnicianTodayJob job(std::string id, std::string title, std::string client = "C-1") {
  TechnicianTodayJob j;
  j.jobId = std::move(id);
  j.title = std::move(title);
  j.clientId = std::move(client);
  j.status = "Scheduled";
  j.timeLabel = "9:00 AM";
  j.showClient = true;
  j.clientName = "Northside Dental";
  return j;
}

// The rows sit on both sides of noon and of 17:00, where the greeting changes; hour 0 counts as
// morning. A full_name that is null gives way to name, but a blank one does not: it is present, so
// the greeting goes without a name.
TEST(HomeGreetingTest, HourAndName) {
  const AppLocalizations en(Locale{"en", "US"});
  struct Case {
    const char* name;
    int hour;
    // None is passed on as a null pointer, while an empty object stands for a user without a name,
    // as in the midnight row; both leave out the comma and the name.
    std::optional<base::Json> metadata;
    std::string greeting;
  } cases[] = {
      {"11:59", 11, std::nullopt, "Good morning"},
      {"12:00", 12, std::nullopt, "Good afternoon"},
      {"16:59", 16, std::nullopt, "Good afternoon"},
      {"17:00", 17, std::nullopt, "Good evening"},
      {"midnight", 0, base::Json::object(), "Good morning"},
      {"three words padded", 9, base::Json{{"full_name", "  Ana María Ortiz  "}},
       "Good morning, Ana"},
      {"name without full_name", 13, base::Json{{"name", "Luis Mendez"}}, "Good afternoon, Luis"},
      {"blank full_name hides name", 18, base::Json{{"full_name", "   "}, {"name", "Luis"}},
       "Good evening"},
      {"null full_name falls back", 18, base::Json{{"full_name", nullptr}, {"name", "Kim"}},
       "Good evening, Kim"},
      {"blank name", 8, base::Json{{"name", ""}}, "Good morning"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(homeGreeting(en, c.hour, c.metadata ? &*c.metadata : nullptr), c.greeting);
  }
  EXPECT_EQ(homeGreeting(AppLocalizations(Locale{"es", "MX"}), 20, nullptr), "Buenas noches");
}

// The title holds characters that would break a query: an unencoded & would end jobTitle at "Pipes
// " and begin another parameter. A space becomes %20, not +.
TEST(HomeJobPagePathTest, EveryQueryValueIsEncoded) {
  EXPECT_EQ(
      homeJobPagePath(job("J 1", "Pipes & fittings?", "C=2")),
      "/clientOskendelWithMaterials?jobID=J%201&clientID=C%3D2&jobTitle=Pipes%20%26%20fittings%3F");
}

// A home screen over scripted data. The loaders from services() read the fields below at the time
// of a load, so a test sets or changes them and then causes a load; open() shows the screen,
// settle() lets the answers arrive, and the counters tell how often it asked. The user, groups,
// preferences and timer are process-wide, so SetUp and TearDown reset them around each test.
class HomeScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(store_);
    QuickActionService::instance().clearCache();
    ActiveJobTimerService::instance().resetForTesting(store_);
    supabase::User user;
    user.id = "u-1";
    user.userMetadata = {{"full_name", "Ana Ortiz"}};
    AuthService::instance().setCurrentUser(user);
    signInAs("owner");
  }
  void TearDown() override {
    ActiveJobTimerService::instance().resetForTesting(nullptr);
    AuthService::instance().setOrganizationContext(std::nullopt);
    AuthService::instance().setCurrentUser(std::nullopt);
    PermissionGroupService::instance().clear();
    QuickActionService::instance().clearCache();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }

  static void signInAs(std::string role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }
  // Signs in as a member whose access comes from one group, which is both the whole list and the
  // user's own. An area left out of levels is closed: with navClients alone, neither the money nor
  // the schedule is shown.
  static void assignGroup(std::map<AppArea, AreaAccessLevel> levels) {
    signInAs("member");
    PermissionGroup g{.id = "g1", .organizationId = "org-1", .levels = std::move(levels)};
    PermissionGroupService::instance().setGroups({g}, g);
  }
  // Saves the ids as a JSON array, then drops the service's cache, in that order, so the next read
  // finds the new list. An empty list counts as a choice of no actions, which differs from having
  // nothing saved, where the defaults appear.
  void chooseActions(const Ids& ids) {
    store_->setString(QuickActionService::kPrefKey, base::Json(ids).dump()).get();
    QuickActionService::instance().clearCache();
  }

  HomeScreenServices services() {
    return {
        .today = [this]() -> base::Future<TechnicianTodayData> {
          // Counted before the branches, so a pending or failed load counts as well. A completer,
          // if set, wins over the failure flag, and the flag over the data.
          ++todayLoads_;
          if (todayPending_) return todayPending_->future();
          if (todayFails_)
            return base::Future<TechnicianTodayData>::failed(
                std::make_exception_ptr(std::runtime_error("database is locked")));
          return base::Future<TechnicianTodayData>::ready(today_);
        },
        .kpis = [this]() -> base::Future<DashboardKpiData> {
          ++kpiLoads_;
          if (kpiPending_) return kpiPending_->future();
          if (kpiFails_)
            return base::Future<DashboardKpiData>::failed(
                std::make_exception_ptr(std::runtime_error("network down")));
          return base::Future<DashboardKpiData>::ready(kpis_);
        },
        .dispatchPath = [] { return std::string("/jobs?tab=dispatch"); },
        .createJob =
            [this](BuildContext&) {
              ++jobSheets_;
              return base::Future<std::optional<bool>>::ready(jobSaved_);
            },
    };
  }

  // Home is the sole route. Any other location ends in errorBuilder, so a test can follow a link
  // and check router_->location() without the page behind it. A new router is made on each call,
  // so the screen starts at "/" again.
  void open(WidgetTester& t) {
    auto s = services();
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"Home", "/",
                                 [s](BuildContext&, const RouterState&) {
                                   return Scaffold({.body = make<HomeScreen>(s)});
                                 }}},
                     .initialLocation = "/",
                     .errorBuilder = [](BuildContext&, const RouterState& st) {
                       return Scaffold({.body = Text("Elsewhere " + st.location)});
                     }});
    // A copy for the lambda, so that this tree keeps its own router when a later open() replaces
    // router_.
    auto r = router_;
    t.pumpWidget(
        App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
             .localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    settle(t);
  }
  // First the callbacks queued on GLib's default main context, then the frames they cause. FALSE
  // makes an empty queue return at once, and the limit of 50 ends the loop even if a source keeps
  // firing.
  static void settle(WidgetTester& t) {
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    t.pumpAndSettle();
  }
  static bool shows(WidgetTester& t, const std::string& text) { return t.exists(find::text(text)); }
  static bool has(WidgetTester& t, const std::string& key) {
    return t.exists(find::byKey(ValueKey(key)));
  }
  static std::string textOf(WidgetTester& t, const std::string& key) {
    return t.props<RawTextProps>(find::byKey(ValueKey(key))).text;
  }
  // Scrolls first, since the target may lie outside the visible part of the column, and settles
  // after, so the caller sees the result of the tap.
  static void tapKey(WidgetTester& t, const std::string& key) {
    t.ensureVisible(find::byKey(ValueKey(key)));
    t.tap(find::byKey(ValueKey(key)));
    settle(t);
  }
  // The chips shown, in order.
  static Ids chipIds(WidgetTester& t) {
    Ids out;
    std::vector<std::pair<std::pair<double, double>, std::string>> found;
    for (const auto& a : QuickActionRegistry::all()) {
      auto f = find::byKey(ValueKey("home-action-" + a.id));
      if (!t.exists(f)) continue;
      auto r = laidOutRect(t.findOne(f));
      found.push_back({{r->top, r->left}, a.id});
    }
    // By top edge, then left edge, which is reading order for chips that wrap: (400, 20), (400,
    // 150), (440, 20) is two chips in the first row and one in the second.
    std::sort(found.begin(), found.end());
    for (auto& f : found) out.push_back(f.second);
    return out;
  }

  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
  std::shared_ptr<Router> router_;
  TechnicianTodayData today_{.jobs = {}, .openJobCount = 4, .assignedCount = 0};
  DashboardKpiData kpis_{.incomeThisMonth = Money::fromCents(1'234'50),
                         .outstandingBalance = Money::fromCents(900'00),
                         .lowStockParts = 3,
                         .outstandingInvoices = 2,
                         .showLowStock = true};
  // Set with emplace() to hold a load open until the test completes it, so that the screen can be
  // looked at in between.
  std::optional<base::Completer<TechnicianTodayData>> todayPending_;
  std::optional<base::Completer<DashboardKpiData>> kpiPending_;
  bool todayFails_ = false, kpiFails_ = false;
  std::optional<bool> jobSaved_ = false;
  int todayLoads_ = 0, kpiLoads_ = 0, jobSheets_ = 0;
};

TEST_F(HomeScreenTest, TheGreetingFollowsTheLocalClock) {
  WidgetTester t;
  // The instant is built from local time and then handed over as UTC, so 11:59 is 11:59 in
  // whatever zone the test runs. It is set before open(), for the first build to use it.
  t.clock().setUtcMicros(base::DateTime::local(2026, 3, 9, 11, 59).microsecondsSinceEpoch());
  open(t);
  EXPECT_EQ(textOf(t, "home-greeting"), "Good morning, Ana");
  EXPECT_EQ(textOf(t, "home-date"), "Monday, March 9, 2026");
  t.clock().setUtcMicros(base::DateTime::local(2026, 3, 9, 17, 0).microsecondsSinceEpoch());
  // The notice makes the screen load and build again, and the new hour shows in that build.
  FinanceRefreshBus::instance().notifyListeners();
  settle(t);
  EXPECT_EQ(textOf(t, "home-greeting"), "Good evening, Ana");
}

TEST_F(HomeScreenTest, WhatEachRoleSees) {
  const std::map<AppArea, L> jobsOnly = {{AppArea::navJobs, L::view}};
  struct Case {
    const char* name;
    std::optional<std::map<AppArea, L>> group;  // none: the owner
    bool finance, schedule, shortcuts;
  } cases[] = {
      {"owner: finance and jobs", std::nullopt, true, true, true},
      {"jobs only", jobsOnly, false, true, false},
      {"neither", std::map<AppArea, L>{{AppArea::navClients, L::view}}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.group)
      assignGroup(*c.group);
    else
      signInAs("owner");
    // The fixture lives through all three cases, so the count starts again for each.
    kpiLoads_ = 0;
    WidgetTester t({.size = {1280, 2000}});
    open(t);
    EXPECT_EQ(shows(t, "Financial Overview"), c.finance);
    EXPECT_EQ(kpiLoads_, c.finance ? 1 : 0) << "no key figures asked for without the area";
    EXPECT_EQ(shows(t, "Outstanding Invoices"), c.finance) << "the card and the section";
    EXPECT_EQ(has(t, "home-invoices-tile"), c.finance);
    EXPECT_EQ(shows(t, "Today's Schedule"), c.schedule);
    EXPECT_EQ(shows(t, "No jobs scheduled for today."), c.schedule);
    EXPECT_EQ(has(t, "home-engagements"), c.shortcuts);
    EXPECT_EQ(has(t, "home-plan"), c.shortcuts);
    EXPECT_TRUE(shows(t, "Today's jobs"));
    EXPECT_EQ(textOf(t, "home-active-count"), "4");
    if (c.finance) {
      EXPECT_EQ(textOf(t, "home-income"), "$1,234.50");
      EXPECT_EQ(textOf(t, "home-outstanding"), "$900.00");
      EXPECT_EQ(textOf(t, "home-outstanding-count"), "2");
      EXPECT_EQ(textOf(t, "home-low-stock"), "3");
      EXPECT_TRUE(shows(t, "2 outstanding invoices"));
      EXPECT_TRUE(shows(t, "Total balance: $900.00"));
    }
    // The groups are kept by a process-wide service that signInAs does not touch, so they are
    // removed before the next case.
    PermissionGroupService::instance().clear();
  }
}

TEST_F(HomeScreenTest, SpanishTextsIncludeTheScreensOwnPairs) {
  // One invoice, to reach the singular "1 factura pendiente" in place of the plural. The .first()
  // below is for a text found more than once, such as the invoices title on the card and on the
  // section.
  kpis_.outstandingInvoices = 1;
  WidgetTester t({.size = {1280, 2000}, .locale = Locale{"es", "MX"}});
  open(t);
  for (const char* text : {"Resumen financiero", "Facturas pendientes", "Editar", "Acciones rápidas",
                           "Agregar trabajo", "1 factura pendiente", "Agenda de hoy"})
    EXPECT_TRUE(t.exists(find::text(text).first())) << text;
}

TEST_F(HomeScreenTest, ZeroOutstandingNoLowStockAndFailedFigures) {
  // Zero invoices takes away the tile but not the count card, which still leads to /invoices.
  kpis_.outstandingInvoices = 0;
  kpis_.showLowStock = false;
  {
    WidgetTester t({.size = {1280, 2000}});
    open(t);
    EXPECT_EQ(textOf(t, "home-outstanding-count"), "0");
    EXPECT_FALSE(has(t, "home-invoices-tile"));
    EXPECT_FALSE(shows(t, "Low Stock Parts"));
    tapKey(t, "home-outstanding-count");
    EXPECT_EQ(router_->location(), "/invoices");
  }
  // The figures fail here while the day's jobs still load, so the screen appears with $0.00 and 0
  // in place of the error that a failed jobs load gives.
  kpiFails_ = true;
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_FALSE(shows(t, "Could not load dashboard.")) << "failed figures are zeros, not an error";
  EXPECT_EQ(textOf(t, "home-income"), "$0.00");
  EXPECT_EQ(textOf(t, "home-outstanding-count"), "0");
}

TEST_F(HomeScreenTest, EightOfTheNineDefaultsAndAddJobNeedsTheEditLevel) {
  // Nothing is saved in the store, so the defaults appear. View level on jobs is enough for the
  // add_job chip to show but not for using it: the tap gives the refusal.
  assignGroup({{AppArea::navJobs, L::view},
               {AppArea::dispatch, L::view},
               {AppArea::navClients, L::view},
               {AppArea::financeExpenses, L::view},
               {AppArea::timeAdjustments, L::view}});
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_FALSE(has(t, "home-engagements"));
  EXPECT_FALSE(has(t, "home-plan"));
  EXPECT_EQ(chipIds(t), (Ids{"dispatch", "add_job", "add_client", "expenses", "time", "calendar",
                             "plan_houses", "all_jobs"}));
  const std::string denied = "Editing jobs requires permission from an admin for your group.";
  tapKey(t, "home-action-add_job");
  EXPECT_EQ(t.snackBarText(), denied);
  // Lets the first message run out; were it still up, the second check could pass on the old text.
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();
  tapKey(t, "home-add-job");
  EXPECT_EQ(t.snackBarText(), denied);
  EXPECT_EQ(jobSheets_, 0);
  EXPECT_EQ(router_->location(), "/");
}

TEST_F(HomeScreenTest, ChipsGoWhereTheirActionsSay) {
  struct Case {
    const char* id;
    std::string location;
  } cases[] = {
      {"add_client", "/CreateClient"}, {"dispatch", "/jobs?tab=dispatch"}, {"all_jobs", "/jobs"}};
  // The dispatch row expects the location given by services(), not the default "/dispatch", so it
  // shows that the chip asks dispatchPath.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    WidgetTester t({.size = {1280, 2000}});
    open(t);
    tapKey(t, std::string("home-action-") + c.id);
    EXPECT_EQ(router_->location(), c.location);
  }
  // A saved job reloads the screen.
  jobSaved_ = true;
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  // Taken as a base, since the screens opened above have already added to the count.
  const int loads = todayLoads_;
  tapKey(t, "home-action-add_job");
  EXPECT_EQ(jobSheets_, 1);
  EXPECT_EQ(todayLoads_, loads + 1);
}

TEST_F(HomeScreenTest, TheTimerCardComesAndGoesWithoutAReload) {
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_FALSE(has(t, "home-timer"));
  ActiveJobTimerService::instance().start("C-1", "Boiler repair", "JOB-7", "s-1").get();
  settle(t);
  EXPECT_TRUE(has(t, "home-timer"));
  EXPECT_TRUE(shows(t, "Boiler repair"));
  tapKey(t, "home-timer-card");
  EXPECT_EQ(router_->location(),
            "/clientOskendelWithMaterials?clientID=C-1&jobID=JOB-7&jobTitle=Boiler%20repair");
  router_->pop();
  settle(t);
  ActiveJobTimerService::instance().stop().get();
  settle(t);
  EXPECT_FALSE(has(t, "home-timer"));
  // One load from start to end: the card follows the timer without one, and coming back from the
  // job page did not load again either.
  EXPECT_EQ(todayLoads_, 1);
}

TEST_F(HomeScreenTest, AFinanceNoticeReloadsAndKeepsTheOldFiguresUntilTheNew) {
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_EQ(textOf(t, "home-income"), "$1,234.50");
  kpiPending_.emplace();
  FinanceRefreshBus::instance().notifyListeners();
  settle(t);
  EXPECT_EQ(kpiLoads_, 2);
  EXPECT_EQ(textOf(t, "home-income"), "$1,234.50") << "the old figures while loading";
  // The spinner belongs to a first load with nothing to show yet; this reload leaves the old
  // figures in view.
  EXPECT_FALSE(t.exists(find::byKind("Progress")));
  DashboardKpiData fresh = kpis_;
  fresh.incomeThisMonth = Money::fromCents(2'000'00);
  kpiPending_->complete(fresh);
  settle(t);
  EXPECT_EQ(textOf(t, "home-income"), "$2,000.00");
}

TEST_F(HomeScreenTest, RefreshingLoadsAgain) {
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  today_.openJobCount = 11;
  t.sendKey(LogicalKey::f5);
  settle(t);
  EXPECT_EQ(todayLoads_, 2);
  EXPECT_EQ(kpiLoads_, 2);
  EXPECT_EQ(textOf(t, "home-active-count"), "11");
}

TEST_F(HomeScreenTest, OnlyTheNewestLoadIsShown) {
  WidgetTester t({.size = {1280, 2000}});
  todayPending_.emplace();
  open(t);
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  // The first load's completer is moved out so that it can still be answered later; reset() on the
  // field would otherwise destroy it. With the field empty, the second load goes straight to
  // today_.
  auto first = std::move(*todayPending_);
  todayPending_.reset();
  today_.openJobCount = 9;
  FinanceRefreshBus::instance().notifyListeners();  // a second load, answered at once
  settle(t);
  EXPECT_EQ(textOf(t, "home-active-count"), "9");
  // Answers the first load last, with 1. The screen must drop it, as the newer load has already
  // given 9.
  first.complete(TechnicianTodayData{.openJobCount = 1});
  settle(t);
  EXPECT_EQ(textOf(t, "home-active-count"), "9") << "the older load came back last";
}

TEST_F(HomeScreenTest, ALoadFailureOffersRetry) {
  todayFails_ = true;
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_TRUE(shows(t, "Could not load dashboard."));
  EXPECT_FALSE(shows(t, "Today's jobs"));
  todayFails_ = false;
  today_.jobs = {job("J-1", "Pipes & fittings", "C 2")};
  tapKey(t, "home-retry");
  EXPECT_FALSE(shows(t, "Could not load dashboard."));
  EXPECT_TRUE(shows(t, "Pipes & fittings"));
}

TEST_F(HomeScreenTest, TheJobCardOpensTheJobWithItsValuesEncoded) {
  auto j = job("J-1", "Pipes & fittings", "C 2");
  // 2.25 lies exactly halfway between 2.2 and 2.3. The card rounds the half up, where printf's
  // "%.1f" would usually give 2.2.
  j.estimatedHours = 2.25;
  today_.jobs = {j};
  today_.assignedCount = 1;
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_EQ(textOf(t, "home-today-count"), "1");
  EXPECT_TRUE(shows(t, "Northside Dental"));
  EXPECT_TRUE(shows(t, "Est. 2.3h"));
  tapKey(t, "home-job-J-1");
  EXPECT_EQ(router_->current().queryParameters.at("jobTitle"), "Pipes & fittings");
  EXPECT_EQ(router_->current().queryParameters.at("clientID"), "C 2");
  // An & left unencoded in the title would show up here as a fourth parameter, " fittings".
  EXPECT_EQ(router_->current().queryParameters.size(), 3u);
  router_->pop();
  settle(t);
  // The client's name inside the card is a target of its own: it opens the client page, not the
  // job.
  tapKey(t, "home-job-client-J-1");
  EXPECT_EQ(router_->location(), "/ClientInfo?clientIDInfo=C%202&clientPrimaryID=C%202");
}

TEST_F(HomeScreenTest, QuickActionsAndTheirSheet) {
  chooseActions({});
  WidgetTester t({.size = {1280, 2000}});
  open(t);
  EXPECT_TRUE(chipIds(t).empty());
  EXPECT_TRUE(has(t, "home-add-actions"));
  tapKey(t, "home-add-actions");
  tapKey(t, "quick-actions-add");
  tapKey(t, "quick-action-add-reports");
  // Closed by pulling it down: saved, but the chips wait for the next screen.
  auto title = find::text("Customise Quick Actions");
  const auto r = *laidOutRect(t.findOne(title));
  const Offset from{r.left + r.width / 2, r.top + r.height / 2};
  t.sendPointer(title, {.type = PointerEventType::down, .position = from});
  // The drag starts at the middle of the title and goes down in eight steps of 80, to 640 below
  // the start, where the pointer is then lifted.
  for (int i = 1; i <= 8; ++i)
    t.sendPointer(title,
                  {.type = PointerEventType::move, .position = {from.dx, from.dy + 80.0 * i}});
  t.sendPointer(title, {.type = PointerEventType::up, .position = {from.dx, from.dy + 640}});
  settle(t);
  EXPECT_FALSE(has(t, "quick-actions-list"));
  EXPECT_TRUE(chipIds(t).empty());
  EXPECT_EQ(store_->getString(QuickActionService::kPrefKey), R"(["reports"])");

  // Closed by its button: the chips are read again.
  tapKey(t, "home-add-actions");
  tapKey(t, "quick-actions-close");
  EXPECT_EQ(chipIds(t), Ids{"reports"});
  tapKey(t, "home-action-reports");
  EXPECT_EQ(router_->location(), "/reports");
}

}  // namespace
}  // namespace app
