// The client page's Jobs page and its Record Job button, headless over a scratch local database
// behind a router with a stand-in job page.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/client_info/client_page/client_info_widget.h"
#include "app/client_info/client_page/client_page_values.h"
#include "app/l10n/app_localizations.h"
#include "app/services/clients/map_directions_launcher.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/recording/job_recording_service.h"
#include "base/future.h"
#include "engine/channels/message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"
#include "plugins/url_launcher/url_launcher.h"

namespace app {
namespace {

using namespace ui;

// Checks which tabs a job's status puts it under and how the texts of its row are chosen, first as
// plain function calls and then on the whole client page in a widget tester. The fixture writes
// rows straight into a scratch database and mounts the page behind a router whose second route
// records its query parameters and shows a back button. The tests then read the drawn rows back as
// text and compare them. Jobs go in before the page opens or while the job page covers it, because
// the list picks them up at those readings. The sign-in, the permission groups and the app
// endpoint outlive a test, so teardown resets them.
Finder byKey(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// A local job row with the given columns (texts, or the integer is_invoiced).
sqlite::Row jobRow(std::string jobId, std::string status, int invoiced = 0, std::string title = "T",
                   std::string description = "D") {
  // The id goes under job_Id, the spelling that jobIdText() prefers to job_id.
  return sqlite::Row(sqlite::ColumnValues{{"job_Id", jobId},
                                          {"status", status},
                                          {"is_invoiced", invoiced},
                                          {"title", title},
                                          {"description", description}});
}

// The tabs do not divide the jobs among themselves. An invoiced "pending" job shows under both
// estimate and completed, while "on hold", or an empty status without an invoice, shows under
// none. Being invoiced also takes a "scheduled" job out of the scheduled tab and puts it under
// completed. Letter case and the two spellings of "cancelled" make no difference.
TEST(ClientJobTabsTest, StatusSetsOfTheThreeTabs) {
  const struct {
    const char* status;
    bool invoiced;
    bool estimate, scheduled, completed;
  } cases[] = {
      {"In Progress", false, false, true, false}, {"Quoted", false, true, false, false},
      {"Cancelled", false, false, false, true},   {"canceled", false, false, false, true},
      {"scheduled", true, false, false, true},    {"pending", true, true, false, true},
      {"accepted", false, true, false, false},    {"closed", false, false, false, true},
      {"", false, false, false, false},           {"", true, false, false, true},
      {"on hold", false, false, false, false},
  };
  for (const auto& c : cases) {
    // Two cases share the empty status and differ only in the invoiced flag, so the trace carries
    // both.
    SCOPED_TRACE(std::string(c.status) + (c.invoiced ? " invoiced" : ""));
    EXPECT_EQ(clientJobShownIn(ClientJobTab::estimate, c.status, c.invoiced), c.estimate);
    EXPECT_EQ(clientJobShownIn(ClientJobTab::scheduled, c.status, c.invoiced), c.scheduled);
    EXPECT_EQ(clientJobShownIn(ClientJobTab::completed, c.status, c.invoiced), c.completed);
  }
}

// The fallbacks differ by tab. For a blank id, scheduled gives a localized text, completed gives
// "NO JOB ID" even in Spanish, and estimate passes the blanks through. Only scheduled replaces a
// title of "null" or a blank description; the other two show them as stored.
TEST(ClientJobTabsTest, RowTextsPerTab) {
  // The cases below hold pointers to these two objects, so they have to outlive the table.
  const AppLocalizations en(Locale("en")), es(Locale("es"));
  const struct {
    sqlite::Row row;
    ClientJobTab tab;
    const AppLocalizations* l10n;
    ClientJobLine want;
  } cases[] = {
      {jobRow("   ", "scheduled"), ClientJobTab::scheduled, &en, {"JOB ID", "T", "D"}},
      {jobRow("   ", "scheduled"), ClientJobTab::scheduled, &es, {"ID de trabajo", "T", "D"}},
      {jobRow("   ", "closed"), ClientJobTab::completed, &es, {"NO JOB ID", "T", "D"}},
      {jobRow("   ", "quote"), ClientJobTab::estimate, &en, {"   ", "T", "D"}},
      {jobRow("J1", "scheduled", 0, "null", " "),
       ClientJobTab::scheduled,
       &en,
       {"J1", "Title", "Description"}},
      {jobRow("J1", "scheduled", 0, "null", " "),
       ClientJobTab::scheduled,
       &es,
       {"J1", "Título", "Descripción"}},
      {jobRow("J1", "closed", 0, "null", ""), ClientJobTab::completed, &en, {"J1", "null", ""}},
      {jobRow("J1", "quote", 0, "null", ""), ClientJobTab::estimate, &en, {"J1", "null", ""}},
  };
  for (const auto& c : cases) {
    const ClientJobLine got = clientJobLine(c.tab, GetJobRow(c.row), *c.l10n);
    EXPECT_EQ(got.jobId, c.want.jobId);
    EXPECT_EQ(got.title, c.want.title);
    EXPECT_EQ(got.description, c.want.description);
  }
  // The id under job_id when job_Id holds nothing, and a number as its digits.
  EXPECT_EQ(GetJobRow(sqlite::Row(sqlite::ColumnValues{{"job_Id", nullptr}, {"job_id", "J9"}}))
                .jobIdText(),
            "J9");
  EXPECT_EQ(GetJobRow(sqlite::Row(sqlite::ColumnValues{{"job_Id", 42}})).jobIdText(), "42");
  // The stored type matters: the integer 1 counts as invoiced but the text "1" does not. The word
  // true counts in lower and upper case, while null and the integer 2 read as not invoiced.
  const struct {
    sqlite::Value stored;
    bool invoiced;
  } flags[] = {{1, true},    {0, false},       {"true", true}, {"TRUE", true},
               {"1", false}, {nullptr, false}, {2, false}};
  for (const auto& f : flags)
    EXPECT_EQ(GetJobRow(sqlite::Row(sqlite::ColumnValues{{"is_invoiced", f.stored}})).invoiced(),
              f.invoiced);
}

// Each test starts signed in as an owner, with one client stored under primary key 41 and business
// id cli_a. Tests add their jobs, call open() to land on the Jobs page, and then look at lines(),
// jobPages_ or opened_.
class ClientJobsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The endpoint points into this fixture's hub_, so TearDown has to clear it before the hub is
    // destroyed.
    setAppEndpoint(&hub_.app());
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "owner"});
    // Answers the url launcher's calls within the test: the link is noted in opened_ and an empty
    // result is returned, so nothing is launched.
    launcher_.setMethodCallHandler([this](const MethodCall& call) -> base::Future<base::Json> {
      opened_.push_back(requireArgument<std::string>(call, "url"));
      co_return base::Json();
    });
    // Both keys are given because a job may name its client by either one; see J2 in the first
    // page test.
    rawInsert(
        "INSERT INTO local_clients (id, client_id, first_name, street, city) "
        "VALUES (41, 'cli_a', 'Ann', '5 Elm', 'Springfield')");
  }
  // The groups and the sign-in sit in singletons. Left in place, a group that may only view jobs
  // would hide the Record Job button in a later test.
  void TearDown() override {
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
    setAppEndpoint(nullptr);
  }

  // The get() waits for the statement to finish, so the row is there when the next line runs.
  void rawInsert(const std::string& sql) { db_.db().rawInsert(sql, {}).get(); }
  // The description is fixed to 'desc', which is why the rows expected below end in ": desc". The
  // date is a plain number used for ordering, with larger ones listed first.
  void addJob(const std::string& jobId, const std::string& clientId, const std::string& status,
              const std::string& title, std::int64_t date = 0, int invoiced = 0) {
    db_.db()
        .rawInsert(
            "INSERT INTO local_jobs (job_Id, client_id, status, title, description, "
            "scheduled_date, is_invoiced) VALUES (?, ?, ?, ?, 'desc', ?, ?)",
            {jobId, clientId, status, title, date, invoiced})
        .get();
  }

  // Mounts the page at "/" and leaves it on Jobs with the estimate tab in view, so only the other
  // two tabs need showTab(). Hooks such as readJobs or recordJob pass through from the caller.
  void open(WidgetTester& t, ClientPageServices services = {}) {
    if (!services.primaryTrade)
      services.primaryTrade = []() -> base::Future<std::string> { co_return "plumbing"; };
    // Set whatever the caller passed, so a startSync given to open() has no effect here.
    services.startSync = [] {};
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"ClientInfo", "/",
                    [services](BuildContext&, const RouterState&) {
                      // The services are captured by value because the router can run this builder
                      // after open() has returned.
                      return make<ClientInfoWidget>(ClientInfoProps{
                          .clientIDInfo = "cli_a", .clientPrimaryID = 41, .services = services});
                    }},
                   {"clientOskendelWithMaterials", "/clientOskendelWithMaterials",
                    [this](BuildContext&, const RouterState& s) {
                      // One entry is added per run of this builder, and the tests take the count
                      // as the number of job pages opened.
                      jobPages_.push_back(s.queryParameters);
                      return Scaffold({.body = Builder({.builder = [](BuildContext& c) {
                                         // This context lies below the router, which Router::of
                                         // needs. It is kept as a pointer because the tap comes
                                         // after the builder has returned.
                                         BuildContext* ctx = &c;
                                         return TextButton(
                                             {.key = ValueKey("job-page-back"),
                                              .onPressed = [ctx] { Router::of(*ctx).pop(); },
                                              .child = Text("Job page")});
                                       }})});
                    }}},
        .initialLocation = "/"});
    // With a copy of its own, the navigator builder shares ownership of the router instead of
    // reaching it through the fixture.
    auto r = router_;
    t.setWindowSize({1100, 900});
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpUntil([&] { return t.exists(byKey("client-page-tab-jobs")); }, "the client page");
    t.pumpAndSettle();
    t.tap(byKey("client-page-tab-jobs"));
    t.pumpAndSettle();
    // The contacts page beside it says it cannot reach the backend; let that pass.
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
    t.takeErrors();
  }

  // Takes the English label as shown, whereas lines() takes the key's suffix: showTab(t,
  // "Scheduled") goes with lines(t, "scheduled"). Searching inside the tab bar keeps the same word
  // elsewhere on the page from matching.
  void showTab(WidgetTester& t, const std::string& label) {
    t.tap(find::descendant(byKey("client-jobs-tabs"), find::text(label)));
    t.pumpAndSettle();
  }

  // The first lines of the rows of the tab shown, top to bottom.
  std::vector<std::string> lines(WidgetTester& t, const std::string& tab) {
    std::vector<std::string> out;
    for (Element* e : t.findAll(find::descendant(
             find::descendant(byKey("client-jobs-" + tab), byKey("client-job-row")),
             find::byKind("Text")))) {
      // The cast relies on the "Text" kind found above, whose elements are render elements with
      // RawTextProps.
      const std::string text = static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
      // The colon marks a row's first line, as in "J1 Fence: desc". Other texts of the row are
      // skipped, so a first line drawn without a colon would be missing from the result.
      if (text.find(':') != std::string::npos) out.push_back(text);
    }
    return out;
  }


  testing::ManagedDatabase db_;
  // Declared before launcher_, which takes the address of the hub's platform side, so the hub is
  // built first and destroyed last.
  MessageHub hub_;
  MethodChannel launcher_{plugins::kUrlLauncherChannel, &hub_.platform()};
  // The links asked for, in the order of the calls.
  std::vector<std::string> opened_;
  std::shared_ptr<Router> router_;
  // The query parameters of each job page opened, oldest first.
  std::vector<std::map<std::string, std::string>> jobPages_;
};

// J3 is pending and invoiced, so it shows under two tabs. J4 has an empty status and shows under
// none, and J5 belongs to another client. J2 is found although its client id is the primary key
// with blanks around it.
TEST_F(ClientJobsPageTest, TabsListTheClientsJobsLatestFirst) {
  addJob("J1", "cli_a", "scheduled", "Fence", 100);
  addJob("J2", " 41 ", "In Progress", "Gate", 300);  // the primary key written as text
  addJob("J3", "cli_a", "pending", "Deck", 200, 1);
  addJob("J4", "cli_a", "", "Shed", 400);
  addJob("J5", "cli_b", "scheduled", "Not hers", 500);
  addJob("J6", "cli_a", "scheduled", "Undated");
  // addJob() can only store a number, so the date is removed afterwards. A job without a date
  // sorts last, behind J1 with 100.
  db_.db().rawInsert("UPDATE local_jobs SET scheduled_date = NULL WHERE job_Id = 'J6'", {}).get();
  WidgetTester t;
  open(t);
  t.takeErrors();
  EXPECT_EQ(lines(t, "estimate"), (std::vector<std::string>{"J3 Deck: desc"}));
  showTab(t, "Scheduled");
  EXPECT_EQ(lines(t, "scheduled"),
            (std::vector<std::string>{"J2 Gate: desc", "J1 Fence: desc", "J6 Undated: desc"}));
  showTab(t, "Completed");
  EXPECT_EQ(lines(t, "completed"), (std::vector<std::string>{"J3 Deck: desc"}));
}

TEST_F(ClientJobsPageTest, ARowOpensTheJobPageAndTheReturnReadsTheJobsAgain) {
  addJob("J1", "cli_a", "scheduled", "Fence", 100);
  addJob("   ", "cli_a", "scheduled", "No id", 50);
  WidgetTester t;
  open(t);
  showTab(t, "Scheduled");
  ASSERT_EQ(lines(t, "scheduled"),
            (std::vector<std::string>{"J1 Fence: desc", "JOB ID No id: desc"}));
  // A row without a job id opens nothing.
  t.tap(find::text("JOB ID No id: desc"));
  t.pumpAndSettle();
  EXPECT_TRUE(jobPages_.empty());
  t.tap(find::text("J1 Fence: desc"));
  t.pumpAndSettle();
  ASSERT_EQ(jobPages_.size(), 1u);
  // The parameters carry the client's business id, not the primary key 41, and no autoStart,
  // unlike a job opened by Record Job.
  EXPECT_EQ(jobPages_[0], (std::map<std::string, std::string>{
                              {"jobID", "J1"}, {"clientID", "cli_a"}, {"jobTitle", "Fence"}}));
  // Added while the job page covers the list, so its row after the return can only come from a new
  // reading.
  addJob("J7", "cli_a", "scheduled", "Added meanwhile", 200);
  t.tap(byKey("job-page-back"));
  t.pumpAndSettle();
  EXPECT_EQ(lines(t, "scheduled"),
            (std::vector<std::string>{"J7 Added meanwhile: desc", "J1 Fence: desc",
                                      "JOB ID No id: desc"}));
  // J7 has date 200 against J1's 100, so the first open button is J7's. The button leads to the
  // same page as a tap on the row's text.
  t.tap(find::descendant(byKey("client-jobs-scheduled"), byKey("client-job-open")).first());
  t.pumpAndSettle();
  EXPECT_EQ(jobPages_.size(), 2u);
  EXPECT_EQ(jobPages_[1].at("jobID"), "J7");
}

TEST_F(ClientJobsPageTest, DirectionsGoToTheClientsAddress) {
  auto prefs = std::make_shared<prefs::InMemoryPreferences>();
  // The preferred map app is stored before the tap, and the link is then expected without any
  // further choice on screen.
  prefs->setString(kPreferredMapNavAppKey, "google").get();
  prefs::Preferences::setInstanceForTesting(prefs);
  addJob("J1", "cli_a", "quote", "Fence", 100);
  WidgetTester t;
  open(t);
  t.tap(find::descendant(byKey("client-jobs-estimate"), byKey("client-job-directions")));
  t.pumpUntil([&] { return !opened_.empty(); }, "the directions link");
  ASSERT_EQ(opened_.size(), 1u);
  // The job row holds no address, so this one comes from the client's "5 Elm", with its space
  // encoded as %20.
  EXPECT_NE(opened_[0].find("5%20Elm"), std::string::npos) << opened_[0];
  // The preferences instance is shared by the process, so it is given back for the tests that
  // follow.
  prefs::Preferences::setInstanceForTesting(nullptr);
}

TEST_F(ClientJobsPageTest, AFailedReadLeavesTheSpinner) {
  int reads = 0;
  WidgetTester t;
  open(t, {.readJobs = [&](std::string) -> base::Future<std::vector<GetJobRow>> {
         ++reads;
         // The co_return below is never reached, but it makes the lambda a coroutine, so the error
         // arrives through the future and not out of the call itself.
         throw std::runtime_error("disk gone");
         co_return std::vector<GetJobRow>{};
       }});
  // A page that never asked for its jobs would show a spinner too; the count tells the two apart.
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(t.exists(byKey("client-jobs-estimate")));
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  EXPECT_FALSE(t.exists(byKey("client-job-row")));
}

TEST_F(ClientJobsPageTest, RecordJobOpensTheNewJobWithItsTimerStarting) {
  std::vector<std::string> asked;
  ClientPageServices services{.recordJob = [&](std::string clientId) -> base::Future<RecordedJob> {
    asked.push_back(clientId);
    // The hook stores the job itself, as the list reads it from the database after the return. The
    // status "in_progress" lands under Scheduled just as "In Progress" does.
    addJob("JOB050", clientId, "in_progress", "Unplanned · now", 900);
    co_return RecordedJob{"JOB050", "Unplanned · now"};
  }};
  WidgetTester t;
  open(t, services);
  t.tap(byKey("client-page-record-job"));
  t.pumpAndSettle();
  EXPECT_EQ(asked, std::vector<std::string>{"cli_a"});
  ASSERT_EQ(jobPages_.size(), 1u);
  // The autoStart parameter is what sets a recorded job apart from one opened from its row.
  EXPECT_EQ(jobPages_[0], (std::map<std::string, std::string>{{"clientID", "cli_a"},
                                                              {"jobID", "JOB050"},
                                                              {"jobTitle", "Unplanned · now"},
                                                              {"autoStart", "true"}}));
  t.tap(byKey("job-page-back"));
  t.pumpAndSettle();
  showTab(t, "Scheduled");
  EXPECT_EQ(lines(t, "scheduled"), std::vector<std::string>{"JOB050 Unplanned · now: desc"});
}

// A RecordingStateError is shown in its own words, while another exception gets "Could not start
// job: " in front of its message. In both cases no job page opens.
TEST_F(ClientJobsPageTest, RecordJobFailuresAreSaidAndOpenNothing) {
  const struct {
    std::function<void()> fail;
    std::string snack;
  } cases[] = {
      {[] { throw RecordingStateError("Your group does not have permission to create jobs."); },
       "Your group does not have permission to create jobs."},
      {[] { throw std::runtime_error("database is locked"); },
       "Could not start job: database is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.snack);
    WidgetTester t;
    open(t, {.recordJob = [&](std::string) -> base::Future<RecordedJob> {
           c.fail();
           co_return RecordedJob{};
         }});
    t.tap(byKey("client-page-record-job"));
    t.pump();
    t.pump();
    EXPECT_EQ(t.snackBarText(), c.snack);
    EXPECT_TRUE(jobPages_.empty());
    // Gives the snack bar time to run out before this case's tester goes away.
    t.pump(std::chrono::seconds(10));
    t.pumpAndSettle();
  }
}

// With no client row the button is still there to tap, but the page stops before calling
// recordJob, so asked stays false.
TEST_F(ClientJobsPageTest, RecordJobWithoutAClientRowSaysClientNotFound) {
  bool asked = false;
  WidgetTester t;
  open(t, {.readClient = [](std::string) -> base::Future<std::vector<GetClientRow>> {
             co_return std::vector<GetClientRow>{};
           },
           .recordJob = [&](std::string) -> base::Future<RecordedJob> {
             asked = true;
             co_return RecordedJob{};
           }});
  t.tap(byKey("client-page-record-job"));
  t.pump();
  EXPECT_EQ(t.snackBarText(), "Client not found.");
  EXPECT_FALSE(asked);
  EXPECT_TRUE(jobPages_.empty());
}

TEST_F(ClientJobsPageTest, RecordJobOnlyForThoseWhoMayEditJobs) {
  const struct {
    AreaAccessLevel jobs;
    bool shown;
  } cases[] = {{AreaAccessLevel::view, false}, {AreaAccessLevel::edit, true}};
  for (const auto& c : cases) {
    // Client access is edit in both cases, so the jobs level alone accounts for the difference in
    // the button.
    PermissionGroup g{
        .id = "g1",
        .organizationId = "org-1",
        .levels = {{AppArea::navJobs, c.jobs}, {AppArea::navClients, AreaAccessLevel::edit}}};
    PermissionGroupService::instance().setGroups({g}, g);
    // SetUp signed in an owner; the role becomes member here so that the group's levels count.
    // Both must be set before open() builds the page.
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = "member"});
    WidgetTester t;
    open(t);
    EXPECT_EQ(t.exists(byKey("client-page-record-job")), c.shown);
    EXPECT_EQ(t.exists(find::text("Record Job")), c.shown);
  }
}

}  // namespace
}  // namespace app
