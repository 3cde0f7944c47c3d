// The jobs page headless against a local database: tab keys, the header's two layouts, the search
// list's query, one per pause in typing, filter, keyboard and row actions, its empty and failed
// states, and the reloads after a job page, an invoiced-flag notice and the first frame.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/jobs/jobs/jobs_widget.h"
#include "app/jobs/jobs_page_actions.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/jobs/job_invoice_status_service.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/wexloom/wexloom_util.h"
#include "base/async.h"
#include "base/future.h"
#include "engine/core/builders.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

using namespace ui;

// Shorthand for finding a widget by its string key; the string has to match the key that the page
// gives the widget.
Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// One row for the jobs table. Left at its defaults it stands for a job with an empty client id, no
// date and no invoice.
struct Job {
  std::string id;
  std::string title;
  std::string client = "";
  std::optional<std::int64_t> scheduled;  // microseconds
  int invoiced = 0;
};

// Signs in as an owner before a test and undoes it afterwards. The identity services are
// singletons that outlive the fixture, so a role or group left behind would carry over into the
// next test.
class JobsPageTest : public ::testing::Test {
 protected:
  void SetUp() override { signInAs("owner"); }
  void TearDown() override {
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
  }
  // Replaces the whole organization context, so a test can change role midway. Call it before
  // opening the page whose rights are under test.
  static void signInAs(std::string role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }

  // Blocks on the insert, so the client is in the database when the helper returns and a page
  // opened next can find it.
  void client(const std::string& id, const std::string& first, const std::string& last) {
    local_.db()
        .insert("local_clients",
                {{"client_id", id}, {"first_name", first}, {"last_name", last}, {"synced", 1}})
        .get();
  }
  // A missing date is stored as NULL, while a missing client is stored as an empty string. The
  // creation time is the same for all jobs, so it cannot tell two rows apart; give them different
  // dates when a test checks their order.
  void job(const Job& j) {
    local_.db()
        .insert("local_jobs", {{"job_id", j.id},
                               {"title", j.title},
                               {"client_id", j.client},
                               {"status", "pending"},
                               {"scheduled_date",
                                j.scheduled ? sqlite::Value(*j.scheduled) : sqlite::Value(nullptr)},
                               {"created_at", std::int64_t{1'700'000'000'000}},
                               {"is_invoiced", j.invoiced},
                               {"synced", 1}})
        .get();
  }
  // Five jobs a day apart, JOB001 first.
  void fiveJobs() {
    // 86'400'000'000 microseconds are one day, so date order equals id order and list row 0 is
    // "Job 1", row 4 is "Job 5".
    for (int i = 1; i <= 5; ++i) {
      job({.id = "JOB00" + std::to_string(i),
           .title = "Job " + std::to_string(i),
           .scheduled = 1'800'000'000'000'000 + i * 86'400'000'000LL});
    }
  }

  // The hooks capture the fixture and read its flags and counters when called, so a test can
  // change them after the page is open. The edit right and directions hooks stay empty, which
  // leaves the page on the app's own permission check; that is why the signed-in role matters
  // here.
  JobsPageServices services() {
    JobsPageServices s;
    s.isOnline = [this] { return online_; };
    s.runForcedSync = [this] { ++syncs_; };
    s.daysWithJobs = [this](base::DateTime, base::DateTime) {
      ++markerLoads_;
      // The failure comes back inside the future and is not thrown from the call, as a failed
      // database read would arrive.
      if (markersFail_) {
        return base::Future<std::set<base::DateTime>>::failed(
            std::make_exception_ptr(std::runtime_error("disk I/O error")));
      }
      return base::Future<std::set<base::DateTime>>::ready({});
    };
    // Runs the real query against the test database and counts it, so a test can also prove that
    // an action did not query.
    s.getJobs = [this](const std::string& text) -> base::Future<std::vector<GetJobsRow>> {
      ++queries_;
      return SQLiteManager::instance().getJobs(text);
    };
    return s;
  }

  // Shows the page under a router with two routes: the jobs page at the start location, and a
  // plain substitute for the job page. Returns once the opening loads and the reload after the
  // first frame have settled.
  void open(WidgetTester& t, std::optional<std::string> tab = std::nullopt) {
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"Jobs", "/",
                    [this, tab](BuildContext&, const RouterState&) {
                      return Scaffold({.body = make<JobsWidget>(tab, services())});
                    }},
                   {"clientOskendelWithMaterials", "/clientOskendelWithMaterials",
                    [this](BuildContext&, const RouterState& s) {
                      // Keeps the query parameters of the opened job page, so tests can check
                      // which job was opened and whether autoStart was passed.
                      jobPages_.push_back(s.queryParameters);
                      // The Builder gives the button a context below the router, which Router::of
                      // needs to pop back to the jobs page.
                      return Scaffold({.body = Builder({.builder = [](BuildContext& c) {
                                         BuildContext* ctx = &c;
                                         return TextButton(
                                             {.key = ValueKey("job-page-back"),
                                              .onPressed = [ctx] { Router::of(*ctx).pop(); },
                                              .child = Text("Job page")});
                                       }})});
                    }}},
        .initialLocation = "/"});
    // The app's builder holds this copy of the shared pointer, so it keeps the router alive by
    // itself and does not depend on the fixture's member.
    auto r = router_;
    t.setWindowSize({1200, 900});
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }

  // Typing alone does not query; the page waits for a pause. Pumping 300 ms lets that pause run
  // out, and settling then lets the query land and the rows rebuild.
  void search(WidgetTester& t, const std::string& text) {
    t.enterText(key("jobs-search-field"), text);
    t.pump(std::chrono::milliseconds(300));
    t.pumpAndSettle();
  }

  // The list titles shown, top to bottom.
  std::vector<std::string> titles(WidgetTester& t) {
    // Counts up from job-row-0 and stops at the first index that is missing. The title key repeats
    // in the rows, so the lookup is limited to the descendants of one row.
    std::vector<std::string> out;
    for (int i = 0; t.exists(key("job-row-" + std::to_string(i))); ++i) {
      out.push_back(t.props<RawTextProps>(find::descendant(key("job-row-" + std::to_string(i)),
                                                           key("job-row-title")))
                        .text);
    }
    return out;
  }
  // Gives the index of the first row drawn with the highlight, or nothing when no row has it,
  // which is also the answer for an empty list.
  std::optional<int> outlined(WidgetTester& t) {
    for (int i = 0; t.exists(key("job-row-" + std::to_string(i))); ++i) {
      if (t.exists(
              find::descendant(key("job-row-" + std::to_string(i)), key("job-row-outlined")))) {
        return i;
      }
    }
    return std::nullopt;
  }

  // Declared first and so destroyed last: the router and whatever it still holds go before the
  // database does.
  testing::ManagedDatabase local_;
  std::shared_ptr<Router> router_;
  std::vector<std::map<std::string, std::string>> jobPages_;
  bool online_ = false;
  bool markersFail_ = false;
  int syncs_ = 0;
  // Opening the page already loads markers, so compare this with a value taken after open, not
  // with zero.
  int markerLoads_ = 0;
  int queries_ = 0;
};

// " Dispatch " becomes "dispatch" and gives 4. "calendar" is no tab key and falls back to 0, the
// same as no key at all.
TEST(JobsWidgetTabs, KeysAreTrimmedAndLowerCasedUnknownGoesToSearch) {
  struct Case {
    std::optional<std::string> key;
    int index;
  } cases[] = {{" Dispatch ", 4}, {"calendar", 0}, {std::nullopt, 0}, {"WEEK", 1}, {"site", 6}};
  for (const auto& c : cases)
    EXPECT_EQ(JobsWidget::tabIndex(c.key), c.index) << c.key.value_or("-");
  EXPECT_EQ(JobsWidget::pathForTab("dispatch"), "/jobs?tab=dispatch");
}

TEST(JobsModelTest, MarkerWindowIsLastMonthToTheMonthAfterNextAcrossYearEnds) {
  using base::DateTime;
  // The window starts on the first of the previous month and ends on the first of the month two
  // ahead; day and time of now drop out. January 15, 2026 gives December 1, 2025 to March 1, 2026,
  // and November 30, 2026 ends on January 1, 2027, so both ends have to carry the year.
  struct Case {
    DateTime now, start, end;
  } cases[] = {
      {DateTime::local(2026, 1, 15, 10), DateTime::local(2025, 12, 1), DateTime::local(2026, 3, 1)},
      {DateTime::local(2026, 11, 30, 23, 59), DateTime::local(2026, 10, 1),
       DateTime::local(2027, 1, 1)},
      {DateTime::local(2026, 12, 1), DateTime::local(2026, 11, 1), DateTime::local(2027, 2, 1)},
  };
  for (const auto& c : cases) {
    const auto [start, end] = JobsModel::eventWindow(c.now);
    EXPECT_EQ(start, c.start) << c.now.toIso8601String();
    EXPECT_EQ(end, c.end) << c.now.toIso8601String();
  }
}

TEST(JobsModelTest, MarkerDaysArrivingAfterThePageClosedAreDropped) {
  // Shared by the hook and the test, so the answer can still be given after the model that asked
  // for it is gone.
  auto answer = std::make_shared<base::Completer<std::set<base::DateTime>>>();
  auto model = std::make_unique<JobsModel>(
      [answer](base::DateTime, base::DateTime) { return answer->future(); });
  base::Future<void> loading = model->loadJobEventDays();
  model.reset();  // the page closes while the days are read
  // Resumes the load with its model already destroyed. The continuation must notice that and leave
  // the model's members alone, yet still complete its future without an error.
  answer->complete({base::DateTime::local(2026, 1, 5)});
  EXPECT_TRUE(loading.isReady());
  EXPECT_FALSE(loading.error());
}

// Covers one key that needs trimming and lower-casing, and one unknown key that lands on the
// search tab.
TEST_F(JobsPageTest, TheTabKeyChoosesTheFirstTabAndAllSevenAreThere) {
  for (auto [tab, shown] : {std::pair<std::string, std::string>{" Dispatch ", "jobs-dispatch-tab"},
                            {"calendar", "jobs-search-field"}}) {
    WidgetTester t;
    open(t, tab);
    EXPECT_TRUE(t.exists(key(shown))) << tab;
    for (const char* label : {"Search", "Week", "Month", "Map", "Dispatch", "Recurring", "Site"}) {
      // Offstage labels count too: the point is that the seven tabs are built, not that they all
      // fit in view.
      EXPECT_TRUE(t.exists(find::text(label).includingOffstage())) << label;
    }
  }
}

// The switch is inclusive at 560: a width of 559 stacks title and buttons, 560 puts them in one
// row. Without edit rights neither layout nor button is built, whatever the width, and the title
// remains.
TEST(JobsPageActionsTest, ButtonsShareTheTitleRowFrom560PixelsAndNeedEditRights) {
  struct Case {
    double width;
    bool showActions;
    const char* layout;  // key of the layout shown, or none
  } cases[] = {
      {559, true, "jobs-header-column"}, {560, true, "jobs-header-row"}, {900, false, nullptr}};
  for (const auto& c : cases) {
    WidgetTester t;
    // The SizedBox sets the width here and the window keeps its default size, so the header has to
    // go by the room it is given.
    t.pumpWidget(App(
        {.localizationsDelegates = AppLocalizations::delegates(),
         .home = Scaffold(
             {.body = Align({.alignment = Alignments::topLeft,
                             .child = SizedBox(
                                 {.width = c.width,
                                  .child = JobsPageActions({.showActions = c.showActions})})})})}));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Jobs")));
    EXPECT_EQ(t.exists(key("jobs-start-job")), c.showActions) << c.width;
    EXPECT_EQ(t.exists(key("jobs-add-job")), c.showActions) << c.width;
    for (const char* layout : {"jobs-header-column", "jobs-header-row"}) {
      // The null check comes first because a std::string cannot be built from a null pointer; for
      // the case without a layout it makes both expectations false.
      EXPECT_EQ(t.exists(key(layout)), c.layout && std::string(c.layout) == layout) << c.width;
    }
  }
}

// The page opens at 1200 pixels and is narrowed afterwards, so the header also has to change its
// layout on a resize, not just on the first build.
TEST_F(JobsPageTest, TheHeaderFollowsThePageWidth) {
  for (auto [width, layout] :
       {std::pair<double, const char*>{559, "jobs-header-column"}, {560, "jobs-header-row"}}) {
    WidgetTester t;
    open(t);
    t.setWindowSize({width, 900});
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::descendant(key("jobs-header"), key(layout)))) << width;
  }
}

// In a SQL LIKE pattern % matches any run of characters and _ any single one. Unescaped, "50%"
// would also find "Replace 500 filters" and "a_b" would also find "axb". Quotes and the backslash
// have to pass through unchanged as well.
TEST_F(JobsPageTest, SearchTextsAreMatchedLiterally) {
  client("C1", "Ann", "Zeller");
  job({.id = "J1", .title = "Replace 50% of filters", .scheduled = 1'800'000'000'000'000});
  job({.id = "J2", .title = "Replace 500 filters", .scheduled = 1'800'000'100'000'000});
  job({.id = "J3", .title = "axb", .scheduled = 1'800'000'200'000'000});
  job({.id = "J4", .title = "a_b", .scheduled = 1'800'000'300'000'000});
  job({.id = "J5", .title = "Say \"hi\" to O'Neil", .scheduled = 1'800'000'400'000'000});
  job({.id = "J6", .title = "Path C:\\tools", .scheduled = 1'800'000'500'000'000});
  // These two jobs do not contain the client's name in their titles, so "zeller" can find them
  // only through the client's row, and in a different letter case.
  job({.id = "J7", .title = "Gutters", .client = "C1", .scheduled = 1'800'000'600'000'000});
  job({.id = "J8", .title = "Roof", .client = "C1", .scheduled = 1'800'000'700'000'000});
  struct Case {
    std::string text;
    std::vector<std::string> titles;
  } cases[] = {
      {"50%", {"Replace 50% of filters"}},
      {"a_b", {"a_b"}},
      {"\"hi\"", {"Say \"hi\" to O'Neil"}},
      {"O'Neil", {"Say \"hi\" to O'Neil"}},
      {"C:\\", {"Path C:\\tools"}},
      {"zeller", {"Gutters", "Roof"}},
      {"   ",
       {"Replace 50% of filters", "Replace 500 filters", "axb", "a_b", "Say \"hi\" to O'Neil",
        "Path C:\\tools", "Gutters", "Roof"}},
  };
  WidgetTester t;
  open(t);
  // One page serves all cases, so each search also has to replace the result of the one before.
  // The blank text at the end brings back all eight jobs in date order, which are dated 100
  // seconds apart.
  for (const auto& c : cases) {
    search(t, c.text);
    EXPECT_EQ(titles(t), c.titles) << c.text;
  }
}

// Ten characters typed 50 ms apart are one burst: one query when it pauses, and the rows of the
// last load stay in view, without the loading indicator, until the new ones are in.
TEST_F(JobsPageTest, TypingQueriesOncePerPauseAndKeepsTheRowsShown) {
  job({.id = "J1", .title = "Fence posts", .scheduled = 1'800'000'000'000'000});
  job({.id = "J2", .title = "Gutters", .scheduled = 1'800'000'100'000'000});
  std::vector<std::string> asked;
  // The gate that queries wait for. The hook captures the variable by reference, so putting a new
  // completer in it holds back later queries without rebuilding the page.
  auto held = std::make_shared<base::Completer<void>>();
  JobsPageServices s = services();
  s.getJobs = [&asked, &held](const std::string& text) -> base::Future<std::vector<GetJobsRow>> {
    asked.push_back(text);
    // The coroutine lambda has no captures and takes its arguments by value. Parameters are copied
    // into the coroutine frame, whereas captures would die with the lambda object and a reference
    // to the text could dangle while the gate is closed.
    auto answer = [](base::Future<void> gate,
                     std::string text) -> base::Future<std::vector<GetJobsRow>> {
      co_await gate;
      co_return co_await SQLiteManager::instance().getJobs(text);
    };
    return answer(held->future(), text);
  };
  WidgetTester t;
  t.setWindowSize({1200, 900});
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = make<JobsWidget>(std::nullopt, s)})}));
  // An opened gate stays open, so the reload after the first frame also passes through it and the
  // page comes to rest.
  held->complete();
  t.pumpAndSettle();
  ASSERT_EQ(titles(t), (std::vector<std::string>{"Fence posts", "Gutters"}));
  // From here on a query is logged when asked but gets no rows until the new gate opens; clearing
  // the log drops the opening reads.
  held = std::make_shared<base::Completer<void>>();
  asked.clear();

  const std::string typed = "fence post";
  ASSERT_EQ(typed.size(), 10u);
  // Ten steps of 50 ms take 500 ms, longer than the pause that triggers a query. The log stays
  // empty only if each character starts the wait anew.
  for (std::size_t n = 1; n <= typed.size(); ++n) {
    t.enterText(key("jobs-search-field"), typed.substr(0, n));
    t.pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(asked.empty()) << n;
    EXPECT_FALSE(t.exists(key("jobs-loading"))) << n;
  }
  // Together with the last 50 ms of the loop this makes 300 ms of silence after the final
  // character.
  t.pump(std::chrono::milliseconds(250));
  t.pump();
  EXPECT_EQ(asked, std::vector<std::string>{typed});
  // The query is still out: the earlier rows stay.
  EXPECT_FALSE(t.exists(key("jobs-loading")));
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Fence posts", "Gutters"}));
  held->complete();
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), std::vector<std::string>{"Fence posts"});
  // Landing the answer must not set off another query.
  EXPECT_EQ(asked.size(), 1u);
}

// Each read waits for its own gate, as a read on the database thread does; the reload after the
// first frame starts only once the opening read has landed, and its rows show meanwhile.
TEST_F(JobsPageTest, TheOpeningReadShowsWhileTheReloadAfterTheFirstFrameRuns) {
  job({.id = "J1", .title = "Fence posts", .scheduled = 1'800'000'000'000'000});
  // A gate is added per call, so the size of this list is the number of reads started.
  std::vector<std::shared_ptr<base::Completer<void>>> gates;
  JobsPageServices s = services();
  s.getJobs = [&gates](const std::string& text) -> base::Future<std::vector<GetJobsRow>> {
    gates.push_back(std::make_shared<base::Completer<void>>());
    auto answer = [](base::Future<void> gate,
                     std::string text) -> base::Future<std::vector<GetJobsRow>> {
      co_await gate;
      co_return co_await SQLiteManager::instance().getJobs(text);
    };
    return answer(gates.back()->future(), text);
  };
  WidgetTester t;
  t.setWindowSize({1200, 900});
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = make<JobsWidget>(std::nullopt, s)})}));
  t.pumpAndSettle();
  ASSERT_EQ(gates.size(), 1u) << "the reload waits for the opening read";
  EXPECT_TRUE(t.exists(key("jobs-loading")));

  gates[0]->complete();
  t.pumpAndSettle();
  ASSERT_EQ(gates.size(), 2u) << "the reload after the first frame";
  EXPECT_FALSE(t.exists(key("jobs-loading")));
  EXPECT_EQ(titles(t), std::vector<std::string>{"Fence posts"});

  // Added after the opening read has finished. A read queries the database after its gate opens,
  // so this job can reach the list only through the second read.
  job({.id = "J2", .title = "Gutters", .scheduled = 1'800'000'100'000'000});
  gates[1]->complete();
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Fence posts", "Gutters"}));
}

// Two different messages: "No jobs yet." when there is nothing to show at all, and "No jobs
// match." when a search or filter hides what exists. A search of blanks counts as no search. Add
// Job is offered with the first message, and there only to a role that may edit.
TEST_F(JobsPageTest, EmptyStatesSayWhyAndOfferAddJobOnlyToEditors) {
  struct Case {
    const char* role;
    bool withJob;
    std::string search;
    bool invoicedFilter;
    const char* title;
    bool addAction;
  } cases[] = {
      {"owner", false, "", false, "No jobs yet.", true},
      {"owner", false, "   ", false, "No jobs yet.", true},
      {"technician", false, "", false, "No jobs yet.", false},
      {"owner", true, "", true, "No jobs match.", false},
      {"owner", true, "nothing like it", false, "No jobs match.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " '" + c.search + "'");
    signInAs(c.role);
    // The cases share one database, so jobs of the case before have to go first.
    local_.db().execute("DELETE FROM local_jobs").get();
    if (c.withJob) job({.id = "J1", .title = "Fence", .scheduled = 1'800'000'000'000'000});
    WidgetTester t;
    open(t);
    if (!c.search.empty()) search(t, c.search);
    if (c.invoicedFilter) {
      t.tap(key("invoice-filter-invoiced"));
      t.pumpAndSettle();
    }
    EXPECT_TRUE(t.exists(find::text(c.title)));
    const bool match = std::string(c.title) == "No jobs match.";
    EXPECT_EQ(t.exists(find::text("Try a different search or switch the invoice filter to All.")),
              match);
    EXPECT_EQ(t.exists(find::text("Add a job to put work on the board.")), !match);
    // Looks inside the empty state because the header has an "Add Job" button of its own, which
    // would satisfy a search of the whole page.
    EXPECT_EQ(t.exists(find::descendant(key("jobs-empty"), find::text("Add Job"))), c.addAction);
  }
}

TEST_F(JobsPageTest, InvoicedRowsCarryTheBadgeAndFollowTheFilter) {
  job({.id = "J1", .title = "Paid", .scheduled = 1'800'000'000'000'000, .invoiced = 1});
  job({.id = "J2", .title = "Open", .scheduled = 1'800'000'100'000'000});
  job({.id = "J3", .title = "Unscheduled"});
  WidgetTester t;
  open(t);
  // The job without a date comes first.
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Unscheduled", "Paid", "Open"}));
  EXPECT_EQ(t.count(key("job-row-invoiced")), 1u);
  // Taken after opening, so an unchanged count at the end shows that switching the filter did not
  // go back to the database.
  const int before = queries_;
  t.tap(key("invoice-filter-notInvoiced"));
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Unscheduled", "Open"}));
  t.tap(key("invoice-filter-invoiced"));
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Paid"}));
  EXPECT_EQ(queries_, before);  // the loaded rows are filtered anew
}

TEST_F(JobsPageTest, TheHighlightClampsFollowsTheListAndEnterOpensIt) {
  fiveJobs();
  WidgetTester t;
  open(t);
  EXPECT_EQ(outlined(t), 0);
  // Entering text puts the focus in the search field, so the arrow keys that follow are sent from
  // there, as they are for a user who is typing.
  t.enterText(key("jobs-search-field"), "");
  t.sendKey(LogicalKey::arrowUp);
  t.pumpAndSettle();
  EXPECT_EQ(outlined(t), 0);
  for (int i = 0; i < 3; ++i) t.sendKey(LogicalKey::arrowDown);
  t.pumpAndSettle();
  EXPECT_EQ(outlined(t), 3);
  // A search that leaves two rows keeps the highlight on the last of them.
  local_.db()
      .execute("UPDATE local_jobs SET description = 'gate' WHERE job_id IN ('JOB002','JOB005')")
      .get();
  // The highlight was on index 3 and two rows remain, so it is pulled back to index 1, "Job 5".
  // The word is in the description alone, so the search has to cover that column too.
  search(t, "gate");
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Job 2", "Job 5"}));
  EXPECT_EQ(outlined(t), 1);
  t.sendKey(LogicalKey::arrowDown);
  t.pumpAndSettle();
  EXPECT_EQ(outlined(t), 1);
  // Enter, with the focus still in the search field, opens the highlighted job.
  EXPECT_EQ(t.sendKey(LogicalKey::enter), KeyEventResult::handled);
  t.pumpAndSettle();
  ASSERT_EQ(jobPages_.size(), 1u);
  EXPECT_EQ(jobPages_[0].at("jobID"), "JOB005");
  EXPECT_EQ(jobPages_[0].at("jobTitle"), "Job 5");
  EXPECT_FALSE(jobPages_[0].contains("autoStart"));
}

TEST_F(JobsPageTest, RowActionsChevronStartAndComingBackReloads) {
  job({.id = "J1", .title = "Fence", .client = "C9", .scheduled = 1'800'000'000'000'000});
  job({.id = "", .title = "No id", .scheduled = 1'800'000'100'000'000});
  // The helper can write only a string as id, so the NULL is set afterwards.
  local_.db().execute("UPDATE local_jobs SET job_id = NULL WHERE title = 'No id'").get();
  WidgetTester t;
  open(t);
  // The chevron has its own action; a tap on it must not reach the row, which would open the job.
  t.tap(find::descendant(key("job-row-0"), key("job-row-chevron")));
  t.pumpAndSettle();
  EXPECT_TRUE(jobPages_.empty());

  t.tap(find::descendant(key("job-row-0"), key("job-row-start")));
  t.pumpAndSettle();
  ASSERT_EQ(jobPages_.size(), 1u);
  EXPECT_EQ(
      jobPages_[0],
      (std::map<std::string, std::string>{
          {"jobID", "J1"}, {"clientID", "C9"}, {"jobTitle", "Fence"}, {"autoStart", "true"}}));
  // A job added meanwhile shows once the user is back.
  job({.id = "J3", .title = "Deck", .scheduled = 1'800'000'200'000'000});
  t.tap(key("job-page-back"));
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Fence", "No id", "Deck"}));

  // Row 1 is the job without an id. Starting it opens nothing and tells the user instead, so the
  // count stays at one.
  t.tap(find::descendant(key("job-row-1"), key("job-row-start")));
  t.pumpAndSettle();
  EXPECT_EQ(jobPages_.size(), 1u);
  EXPECT_TRUE(t.exists(find::text("Missing job id — reopen Record Job.")));

  // Tapping the row opens it without autoStart and moves the highlight there.
  t.tap(find::descendant(key("job-row-2"), key("job-row-title")));
  t.pumpAndSettle();
  ASSERT_EQ(jobPages_.size(), 2u);
  EXPECT_EQ(jobPages_[1].at("jobID"), "J3");
  EXPECT_FALSE(jobPages_[1].contains("autoStart"));
  t.tap(key("job-page-back"));
  t.pumpAndSettle();
  // The list was reloaded on the way back, and the highlight is still on the tapped row.
  EXPECT_EQ(outlined(t), 2);
}

// The start button is shown to every role here, unlike Add Job, so the right has to be checked
// when it is tapped.
TEST_F(JobsPageTest, StartingWithoutEditRightsShowsThePermissionMessage) {
  signInAs("technician");
  job({.id = "J1", .title = "Fence", .scheduled = 1'800'000'000'000'000});
  WidgetTester t;
  open(t);
  EXPECT_FALSE(t.exists(key("jobs-add-job")));
  t.tap(find::descendant(key("job-row-0"), key("job-row-start")));
  t.pumpAndSettle();
  EXPECT_TRUE(jobPages_.empty());
  EXPECT_TRUE(
      t.exists(find::text("Editing jobs requires permission from an admin for your group.")));
}

TEST_F(JobsPageTest, AnInvoicedFlagNoticeReloadsListAndMarkers) {
  job({.id = "J1", .title = "Fence", .scheduled = 1'800'000'000'000'000});
  WidgetTester t;
  open(t);
  const int markers = markerLoads_;
  EXPECT_EQ(t.count(key("job-row-invoiced")), 0u);
  // A direct write sends no notice, so the open page cannot know of it until the listeners are
  // called below.
  local_.db().execute("UPDATE local_jobs SET is_invoiced = 1").get();
  JobInvoiceStatusService::instance().notifyListeners();
  t.pumpAndSettle();
  EXPECT_EQ(t.count(key("job-row-invoiced")), 1u);
  EXPECT_EQ(markerLoads_, markers + 1);
}

// The board's move writes through the scheduling service; the open page hears the jobs notice
// and shows the new date without being left. The push that follows finds no backend.
TEST_F(JobsPageTest, AJobMovedOnTheDispatchBoardShowsItsNewDate) {
  const auto monday = base::DateTime::local(2027, 3, 1, 9);
  const auto wednesday = base::DateTime::local(2027, 3, 3, 9);
  job({.id = "J1", .title = "Fence", .scheduled = monday.microsecondsSinceEpoch()});
  WidgetTester t;
  open(t);
  // Formats the date as the row shows it: March 1, 2027 at nine reads "3/1 9:00 AM" and the new
  // date "3/3 9:00 AM".
  auto dateShown = [&](base::DateTime d) {
    return t.exists(find::text(dateTimeFormat("M/d h:mm a", d)));
  };
  ASSERT_TRUE(dateShown(monday));
  SyncContext ctx;
  ctx.db = SQLiteManager::database();
  ctx.client = supabase::SupabaseClient::create("http://127.0.0.1:9", "anon");
  // The service gets the test database through its context hook, so it writes to the rows the page
  // reads. The sync request and the cache clearing do nothing here.
  SchedulingService board({.context = [ctx] { return base::Future<SyncContext>::ready(ctx); },
                           .requestSync = [](bool, bool) {},
                           .clearPinCaches = [] {}});
  base::runUntil(board.moveJobOnDispatchBoard(
      {.jobId = "J1", .supabaseJobId = 7, .title = "Fence", .scheduledAt = monday}, wednesday,
      std::nullopt));
  t.pumpAndSettle();
  EXPECT_TRUE(dateShown(wednesday));
  EXPECT_FALSE(dateShown(monday));
  // The push still runs after the move has returned; waiting for it keeps it from outliving the
  // service and the context, which end with this scope.
  base::runUntil(board.backgroundWritesDone());
}

TEST_F(JobsPageTest, AFailingMarkerLoadStillReloadsTheList) {
  // Set before opening, so the opening marker load fails as well as the one after the notice. The
  // job is added in between and can appear only if the list reload goes ahead in spite of the
  // failure.
  markersFail_ = true;
  WidgetTester t;
  open(t);
  job({.id = "J1", .title = "Fence", .scheduled = 1'800'000'000'000'000});
  JobInvoiceStatusService::instance().notifyListeners();
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Fence"}));
}

TEST_F(JobsPageTest, OpeningSyncsOnlyWhenOnline) {
  job({.id = "J1", .title = "Fence", .scheduled = 1'800'000'000'000'000});
  // Going online gives exactly one sync per opening, although the list is read twice. The rows are
  // the same in both rounds because they come from the local database.
  for (bool online : {false, true}) {
    online_ = online;
    syncs_ = 0;
    WidgetTester t;
    open(t);
    EXPECT_EQ(syncs_, online ? 1 : 0);
    EXPECT_EQ(titles(t), (std::vector<std::string>{"Fence"}));
  }
}

TEST_F(JobsPageTest, AFailedQueryShowsItsErrorAndTheNextReloadTriesAgain) {
  job({.id = "J1", .title = "Fence", .scheduled = 1'800'000'000'000'000});
  WidgetTester t;
  // The first load fails; the reload after the first frame would hide that, so both fail.
  JobsPageServices s = services();
  // A copy of the normal hook, called once the failures are used up.
  auto inner = s.getJobs;
  int failures = 2;
  s.getJobs = [&failures, inner](const std::string& text) {
    if (failures > 0) {
      --failures;
      return base::Future<std::vector<GetJobsRow>>::failed(
          std::make_exception_ptr(std::runtime_error("disk I/O error")));
    }
    return inner(text);
  };
  t.pumpWidget(App({.localizationsDelegates = AppLocalizations::delegates(),
                    .home = Scaffold({.body = make<JobsWidget>(std::nullopt, s)})}));
  t.pumpAndSettle();
  // The second line is the text of the exception. The search field stays usable and there is no
  // Retry button; the next reload, here through the notice, is the third read and succeeds.
  EXPECT_TRUE(t.exists(find::text("Could not load jobs.\ndisk I/O error")));
  EXPECT_TRUE(t.exists(key("jobs-search-field")));
  EXPECT_FALSE(t.exists(find::text("Retry")));
  JobInvoiceStatusService::instance().notifyListeners();
  t.pumpAndSettle();
  EXPECT_EQ(titles(t), (std::vector<std::string>{"Fence"}));
}

}  // namespace
}  // namespace app
