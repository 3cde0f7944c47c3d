// The job page headless against a local database: the header's title, subtitle and meta line, the
// tab count by the Messages permission, and the actions with their roll-back on failure, the
// timer finalised by a cancel, rescheduling a cancelled job, the invoiced button's busy guard
// and what a viewer may press.
#include "app/jobs/client_oskendel_with_materials/client_oskendel_with_materials_widget.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/jobs/client_oskendel_with_materials/pictured_job.h"
#include "app/l10n/app_localizations.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/permission_group_service.h"
#include "app/services/tasks/job_task_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/job_tasks_editor.h"
#include "base/async.h"
#include "base/run_loop.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;

// Finds a part of the page by its string key, which stays the same in each language. tapText goes
// by the visible words instead, so it needs the text of the language in use.
Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// The error that the failing hooks return. Its text turns up again in the snack bars the tests
// expect, as in "Could not cancel: disk I/O error", so the two have to change together.
std::exception_ptr boom() {
  return std::make_exception_ptr(std::runtime_error("disk I/O error"));
}

// Calls jobPageHeaderText directly, with no database or widgets. The cases fix these rules: the
// client label wins over the job title; the title becomes the subtitle only if it differs from
// that label; the meta line joins its parts with " · ". The job title may follow the hours there
// ("3.5hrs · Pump"), but gives way once the job is scheduled or cancelled.
TEST(JobPageHeader, TitleSubtitleAndMetaLine) {
  // Built as local time, so the expected "1/5/2027 2:30 PM" holds in whatever time zone the tests
  // run.
  const auto at = base::DateTime::local(2027, 1, 5, 14, 30);
  struct Case {
    const char* name;
    JobPageHeaderInput in;
    std::string title;
    std::optional<std::string> subtitle;
    std::string meta;
    // These two come last and default to false, so most cases leave them out. A case that sets
    // only titleHidden still has to write `false` for cancelled first, as the one with the label
    // still being read does.
    bool cancelled = false;
    bool titleHidden = false;
  } cases[] = {
      {"client and another title",
       {.clientLabel = "Ann Lee", .effectiveJobTitle = "Pump"},
       "Ann Lee",
       "Pump",
       "Pump"},
      {"client and the same title",
       {.clientLabel = "Pump", .effectiveJobTitle = "Pump"},
       "Pump",
       std::nullopt,
       "Pump"},
      {"no client", {.effectiveJobTitle = "Pump"}, "Pump", std::nullopt, "Pump"},
      {"client label still being read",
       {.effectiveJobTitle = "Pump", .clientLabelPending = true},
       "Pump",
       "Pump",
       "Pump",
       false,
       true},
      {"client label read while still marked pending",
       {.clientLabel = "Ann Lee", .effectiveJobTitle = "Pump", .clientLabelPending = true},
       "Ann Lee",
       "Pump",
       "Pump"},
      {"neither title nor label while pending",
       {.clientLabelPending = true},
       "Job",
       std::nullopt,
       ""},
      {"neither", {}, "Job", std::nullopt, ""},
      {"hours and title only",
       {.effectiveJobTitle = "Pump", .status = "pending", .estimatedHours = 3.5},
       "Pump",
       std::nullopt,
       "3.5hrs · Pump"},
      {"whole hours keep their decimal", {.estimatedHours = 2.0}, "Job", std::nullopt, "2.0hrs"},
      {"scheduled and invoiced drop the title",
       {.effectiveJobTitle = "Pump", .scheduledAt = at, .invoiced = true},
       "Pump",
       std::nullopt,
       "Scheduled 1/5/2027 2:30 PM · Invoiced"},
      {"canceled in capitals",
       {.effectiveJobTitle = "Pump", .status = "CANCELED", .estimatedHours = 1.0},
       "Pump",
       std::nullopt,
       "Cancelled · 1.0hrs",
       true},
      {"cancelled and scheduled",
       {.status = "Cancelled", .scheduledAt = at},
       "Job",
       std::nullopt,
       "Cancelled · Scheduled 1/5/2027 2:30 PM",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JobPageHeaderText out = jobPageHeaderText(c.in, AppLocalizations({"en", ""}));
    EXPECT_EQ(out.title, c.title);
    EXPECT_EQ(out.subtitle, c.subtitle);
    EXPECT_EQ(out.metaLine, c.meta);
    EXPECT_EQ(out.cancelled, c.cancelled);
    EXPECT_EQ(out.titleHidden, c.titleHidden);
  }
}

// The same function with Spanish strings. All three parts appear in the fixed order cancelled,
// scheduled, invoiced, and the date stays month first: 5 January is 1/5/2027 here too.
TEST(JobPageHeader, InSpanishTheMetaLineIsSpanishDateAndWordsAlike) {
  const auto at = base::DateTime::local(2027, 1, 5, 14, 30);
  // Loads the strings through the app's delegate, not by the constructor as the test above does.
  // The test ends by loading English the same way, so that Spanish is not the last language loaded
  // when later tests run.
  const auto strings = [](ui::Locale locale) {
    return std::static_pointer_cast<const AppLocalizations>(
        AppLocalizations::delegate()->loadAny(locale));
  };
  const auto es = strings({"es", ""});
  const JobPageHeaderText out =
      jobPageHeaderText({.status = "Cancelled", .scheduledAt = at, .invoiced = true}, *es);
  // With neither a client label nor a job title, the title falls back to the translated word for a
  // job.
  EXPECT_EQ(out.title, "Trabajo");
  // The character between "p." and "m." is a no-break space; an ordinary space in the expected
  // text would make the comparison fail.
  EXPECT_EQ(out.metaLine, "Cancelado · Programado 1/5/2027 2:30 p.\u00a0m. · Facturado");
  (void)strings({"en", ""});
}

// Blank covers the empty text, spaces alone and the word "null" in any of the letter cases tried.
// What is left is trimmed: " Pump " gives "Pump", and "NULL" with " Boiler " gives "Boiler". If
// both are blank the result is nullopt, not an empty string.
TEST(JobPageHeader, BlankRouteTitlesGiveWayToTheLocalOne) {
  struct Case {
    std::optional<std::string> route, local, effective;
  } cases[] = {{" Pump ", "Boiler", "Pump"},
               {"NULL", " Boiler ", "Boiler"},
               {"  ", "null", std::nullopt},
               {std::nullopt, std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(effectiveJobTitle(c.route, c.local), c.effective) << c.route.value_or("-");
  }
}

// The values of one local_jobs row, for job() to insert. The defaults describe a pending job with
// a title but no appointment, hours or notes, so a test names only what it cares about.
struct LocalJob {
  std::string id = "JOB007";
  std::string title = "Boiler service";
  std::string status = "pending";
  // Empty is stored as NULL, which means no appointment. The tests fill it from
  // microsecondsSinceEpoch().
  std::optional<std::int64_t> scheduled;  // microseconds
  std::optional<double> hours;
  int invoiced = 0;
  // Blank by default, so for a signed-in user the page also asks the hydrateNotes hook when it
  // opens.
  std::string accessNotes;
};

// Gives each test its own local database, in-memory preferences and recording hooks. The usual
// order is job() to add the row, then the switches such as failWrites_ or locale_, then open(),
// then taps, and last the checks on the recorded calls and the visible text. The services for
// identity, permissions, timer and checklist are shared by the whole process, so SetUp and
// TearDown put them into a known state.
class JobPageTest : public ::testing::Test {
 protected:
  // Owner is the starting role because it sees all the actions; a technician gets no cancel or
  // invoiced button. The timer service is pointed at this test's preferences, so it can't pick up
  // a timer that another test saved.
  void SetUp() override {
    signInAs("owner");
    ActiveJobTimerService::instance().resetForTesting(prefs_);
    // The checklist card reads the device only.
    auto& tasks = JobTasksEditorServices::overrides();
    // Reports zero tasks fetched, so the checklist shows just what the local database holds.
    tasks.hydrateTasksFromCloud = [](std::string) { return base::Future<int>::ready(0); };
    tasks.listForJob = [](std::string id) { return JobTaskService::listForJob(ctx(), id); };
    tasks.primaryTrade = [] { return base::Future<std::string>::ready("general"); };
  }
  // Built anew on each call, because freshDatabase() replaces the database in the middle of a test
  // and a context kept from before would still point at the old one. The organization id is the
  // one signInAs() uses.
  static SyncContext ctx() {
    SyncContext c;
    c.db = SQLiteManager::database();
    c.organizationId = "org-1";
    return c;
  }
  // Undoes what would otherwise leak into the next test through the shared services. Tests that
  // set a permission group or change the role rely on this and don't clean up themselves. The
  // timer service also lets go of this test's preferences here.
  void TearDown() override {
    JobTasksEditorServices::overrides() = {};
    ActiveJobTimerService::instance().resetForTesting(nullptr);
    PermissionGroupService::instance().clear();
    AuthService::instance().setOrganizationContext(std::nullopt);
  }
  // Replaces the organization context at once, so a test can also call it while the page is open
  // to change the user's role under it.
  static void signInAs(std::string role) {
    AuthService::instance().setOrganizationContext(
        OrganizationContext{.organizationId = "org-1", .role = std::move(role)});
  }

  // Adds the row to the current database, so it has to come after freshDatabase(), which would
  // drop it. The row is marked synced, but whether the page finds the job on the backend depends
  // on backendJobId_ and not on that mark.
  void job(const LocalJob& j) {
    local_->db()
        .insert("local_jobs",
                {{"job_id", j.id},
                 {"title", j.title},
                 {"status", j.status},
                 {"scheduled_date", j.scheduled ? sqlite::Value(*j.scheduled) : sqlite::Value()},
                 {"estimated_hours", j.hours ? sqlite::Value(*j.hours) : sqlite::Value()},
                 {"access_notes", j.accessNotes},
                 {"created_at", std::int64_t{1'700'000'000'000}},
                 {"is_invoiced", j.invoiced},
                 {"synced", 1}})
        .get();
  }

  // The hooks handed to the page. The write hooks note their call before they fail, so a test can
  // check what was asked for in the failing case too. They read the fixture's switches when
  // called, not when built. applyNextOpening stays empty and so falls back to the app's own
  // service.
  JobPageServices services() {
    JobPageServices s;
    s.updateJobStatus = [this](std::string jobId, std::string status) {
      statusWrites_.push_back(jobId + "=" + status);
      return failWrites_ ? base::Future<void>::failed(boom()) : base::readyFuture();
    };
    // Keeps the date and the status in two lists with matching positions. A status of nullopt
    // means the page asked for the date alone to change.
    s.updateScheduledDate = [this](std::string, base::DateTime date,
                                   std::optional<std::string> status) {
      dateWrites_.push_back(date);
      dateStatuses_.push_back(status);
      return failWrites_ ? base::Future<void>::failed(boom()) : base::readyFuture();
    };
    // Three outcomes: failed if failWrites_ is set, which comes before the gate; pending until the
    // test completes invoicedGate_, if there is one; otherwise done at once.
    s.setInvoiced = [this](bool invoiced, std::string) {
      invoicedWrites_.push_back(invoiced);
      if (failWrites_) return base::Future<void>::failed(boom());
      return invoicedGate_ ? invoicedGate_->future() : base::readyFuture();
    };
    s.supabaseJobId = [this](std::string) {
      return base::Future<std::optional<std::int64_t>>::ready(backendJobId_);
    };
    s.supabaseClientId = [this](std::string) {
      return base::Future<std::optional<std::int64_t>>::ready(backendClientId_);
    };
    // Answers with empty notes, so the calls can be counted while the page goes on showing only
    // local notes.
    s.hydrateNotes = [this](std::string jobId) {
      hydrated_.push_back(jobId);
      return base::Future<HydratedNotes>::ready({});
    };
    s.isSignedIn = [this] { return signedIn_; };
    s.isOnline = [] { return false; };
    return s;
  }

  // The page behind its route, built from the query as the app's router does, over a home page.
  void open(WidgetTester& t, const std::string& location,
            std::optional<Brightness> brightness = std::nullopt) {
    // The home page lies under the job page, so that the page has somewhere to return to when it
    // closes itself after a cancel. The invoice and change order routes only note the JSON they
    // were given and show a line of text. The first location is "/", and the wanted one is pushed
    // on top after home has settled.
    router_ = std::make_shared<Router>(RouterConfig{
        .routes = {{"home", "/",
                    [](BuildContext&, const RouterState&) {
                      return Scaffold({.body = Text("Home")});
                    }},
                   {"CreateInvoice", "/create-invoice",
                    [this](BuildContext&, const RouterState& s) {
                      pushed_.push_back("/create-invoice " + s.extra.dump());
                      return Scaffold({.body = Text("Invoice builder")});
                    }},
                   {"ChangeOrders", "/change-orders",
                    [this](BuildContext&, const RouterState& s) {
                      pushed_.push_back("/change-orders " + s.extra.dump());
                      return Scaffold({.body = Text("Change orders screen")});
                    }},
                   {"clientOskendelWithMaterials", "/clientOskendelWithMaterials",
                    [this](BuildContext&, const RouterState& s) {
                      // Tells a missing parameter from an empty one and passes the value on
                      // untouched: "jobTitle=null" arrives as the text "null", and "%20JOB007%20"
                      // with its spaces. Cleaning them up is left to the page.
                      const auto param = [&](const char* name) -> std::optional<std::string> {
                        auto it = s.queryParameters.find(name);
                        if (it == s.queryParameters.end()) return std::nullopt;
                        return it->second;
                      };
                      // autoStart is on only for the exact text "true"; a missing parameter
                      // compares unequal and leaves it off.
                      return makeClientOskendelWithMaterialsWidget(
                          {.jobID = param("jobID"),
                           .clientID = param("clientID"),
                           .jobTitle = param("jobTitle"),
                           .autoStart = param("autoStart") == "true",
                           .services = services()});
                    }}},
        .initialLocation = "/"});
    // The builder below captures this copy, not the member, so it keeps its own router even after
    // a later open() assigns a new one to router_.
    auto r = router_;
    t.setWindowSize({1200, 1400});
    AppProps app{.localizationsDelegates = AppLocalizations::delegates(),
                 .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }};
    // Read here once, so a test has to set locale_ before it calls open().
    app.locale = locale_;
    // Without a brightness the app keeps its default theme. With one, both themes are supplied and
    // the mode picks between them, whatever the system prefers.
    if (brightness) {
      app.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData();
      app.darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData();
      app.themeMode = *brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light;
    }
    t.pumpWidget(App(std::move(app)));
    t.pumpAndSettle();
    router_->push(location).onComplete([] {});  // dropped with the tester
    t.pumpAndSettle();
  }

  // Lets the time of a shown snack bar run out. Without this, the next search for a message could
  // find the previous one and pass by mistake.
  static void clearSnackBars(WidgetTester& t) {
    t.pump(std::chrono::seconds(5));
    t.pumpAndSettle();
  }

  // Reads the text from the widget that carries the key itself, so the key has to sit on the text
  // and not on a box around it.
  std::string textOf(WidgetTester& t, const std::string& k) {
    return t.props<RawTextProps>(key(k)).text;
  }

  // Scrolls first and lets that finish, because a tap while the target is still moving, or is out
  // of view, could miss it.
  void tapText(WidgetTester& t, const std::string& text) {
    t.ensureVisible(find::text(text));
    t.pumpAndSettle();
    t.tap(find::text(text));
    t.pumpAndSettle();
  }

  // The old database is destroyed before the new one is made. A plain assignment would construct
  // the second while the first was still alive, and then run the first one's clean-up after the
  // second was set up. Only the database starts over: recorded calls, preferences and switches
  // carry on, so loops clear those themselves.
  void freshDatabase() {
    local_.reset();
    local_ = std::make_unique<testing::ManagedDatabase>();
  }

  std::unique_ptr<testing::ManagedDatabase> local_ = std::make_unique<testing::ManagedDatabase>();
  std::shared_ptr<prefs::InMemoryPreferences> prefs_ =
      std::make_shared<prefs::InMemoryPreferences>();
  // Replaced by each open(). Tests use it to go back and to read which page is on top.
  std::shared_ptr<Router> router_;
  std::optional<Locale> locale_;  // else the window's languages
  // Makes the status, date and invoiced hooks fail alike; the reading hooks are not affected.
  bool failWrites_ = false;
  bool signedIn_ = true;
  // Set only by the test that needs a write to stay unfinished; while empty, an invoiced write
  // completes at once.
  std::optional<base::Completer<void>> invoicedGate_;
  std::vector<std::string> statusWrites_;
  std::vector<base::DateTime> dateWrites_;
  std::vector<std::optional<std::string>> dateStatuses_;
  std::vector<bool> invoicedWrites_;
  std::vector<std::string> hydrated_;
  // One entry for each time an invoice or change order page is built: the path, a space and the
  // JSON it received.
  std::vector<std::string> pushed_;
  // Empty means that the job is not known to the backend.
  std::optional<std::int64_t> backendJobId_;
  std::optional<std::int64_t> backendClientId_;
};

// The same title rules seen through the route and the database. None of the jobs has a client, so
// the title stands alone and no subtitle may appear. A query of "jobTitle=null" counts as no title
// and lets the local one through.
TEST_F(JobPageTest, TheRouteOpensTheLocalJobWithItsTitleAndMetaLine) {
  struct Case {
    const char* name;
    LocalJob job;
    std::string query;
    std::string title;
    std::string meta;
  } cases[] = {
      {"local title for a route title of null",
       {.hours = 3.5},
       "&jobTitle=null",
       "Boiler service",
       "3.5hrs · Boiler service"},
      {"the route's title first",
       {.hours = 2.0},
       "&jobTitle=Pump%20swap",
       "Pump swap",
       "2.0hrs · Pump swap"},
      {"cancelled in lower case", {.status = "canceled"}, "", "Boiler service", "Cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDatabase();
    job(c.job);
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007" + c.query);
    EXPECT_EQ(textOf(t, "job-page-title"), c.title);
    EXPECT_FALSE(t.exists(key("job-page-subtitle")));
    EXPECT_EQ(textOf(t, "job-page-meta"), c.meta);
  }
}

// An empty local title and no route title leave the translated default word, so the whole header
// depends on the language.
TEST_F(JobPageTest, TheHeaderReadsInTheChosenLanguage) {
  const std::int64_t scheduled = base::DateTime::local(2027, 1, 5, 14, 30).microsecondsSinceEpoch();
  struct Case {
    Locale locale;
    std::string title, meta;
  } cases[] = {
      {{"en", ""}, "Job", "Cancelled · Scheduled 1/5/2027 2:30 PM · Invoiced"},
      {{"es", ""}, "Trabajo", "Cancelado · Programado 1/5/2027 2:30 p.\u00a0m. · Facturado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.languageCode);
    freshDatabase();
    job({.title = "", .status = "Cancelled", .scheduled = scheduled, .invoiced = 1});
    locale_ = c.locale;
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    EXPECT_EQ(textOf(t, "job-page-title"), c.title);
    EXPECT_EQ(textOf(t, "job-page-meta"), c.meta);
  }
}

// While the client label is being read, its place in the header must already be taken, or the
// subtitle would jump when it arrives. The title is therefore laid out but transparent in the
// first frame.
TEST_F(JobPageTest, TheHeaderKeepsItsLayoutWhileTheClientLabelIsRead) {
  job({});
  local_->db()
      .insert("local_clients",
              {{"client_id", "C1"}, {"first_name", "Ann"}, {"last_name", "Lee"}, {"synced", 1}})
      .get();
  WidgetTester t;
  // Opens on home only, since open() settles everything and would run past the moment under test.
  // The job page is then pushed by hand.
  open(t, "/");
  router_->push("/clientOskendelWithMaterials?jobID=JOB007&clientID=C1&jobTitle=Pump")
      .onComplete([] {});
  // Exactly one frame: enough to build the page, but before the client label is in.
  // pumpAndSettle() here would show only the finished header.
  t.pump();
  ASSERT_TRUE(t.exists(key("job-page-title")));
  // The finder searches anew at each use, so the same one shows later that the transparent wrapper
  // has gone.
  const auto hidden = find::ancestor(key("job-page-title"), find::byKind("Opacity"));
  ASSERT_TRUE(t.exists(hidden)) << "the first frame: no title that the label replaces";
  EXPECT_EQ(t.props<OpacityProps>(hidden).opacity, 0);
  EXPECT_EQ(textOf(t, "job-page-subtitle"), "Pump") << "the title already where it will stay";
  // Taken before the label arrives and compared by its top edge afterwards.
  const auto subtitleAt = globalRectOf(t.findOne(key("job-page-subtitle")));
  ASSERT_TRUE(subtitleAt);
  t.pumpAndSettle();
  EXPECT_EQ(textOf(t, "job-page-title"), "Ann Lee");
  EXPECT_FALSE(t.exists(hidden));
  EXPECT_EQ(globalRectOf(t.findOne(key("job-page-subtitle")))->top, subtitleAt->top)
      << "nothing moved";
}

// The page still opens without a job. Cancel stops before its dialog, and the Messages tab shows a
// panel of its own in place of a conversation.
TEST_F(JobPageTest, WithoutAJobIdThePageReadsJobAndTheActionsNeedAnId) {
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials");
  EXPECT_EQ(textOf(t, "job-page-title"), "Job");
  t.tap(key("job-cancel"));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::text("Cancel job?")));
  tapText(t, "Messages");
  EXPECT_TRUE(t.exists(key("job-messages-no-job")));
}

// The first tester lives in its own block, so its page is gone before the permission group
// changes.
TEST_F(JobPageTest, MessagesIsTheFourthTabOnlyForUsersWhoMayUseMessages) {
  job({});
  {
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    EXPECT_TRUE(t.exists(key("job-tab-Messages")));
    EXPECT_TRUE(t.exists(key("job-tab-Notes")));
  }
  // The group grants editing of jobs but lists no level for messages, and that absence is what
  // removes the tab.
  PermissionGroup noMessages{.name = "Crew", .levels = {{AppArea::navJobs, AreaAccessLevel::edit}}};
  PermissionGroupService::instance().setGroups({noMessages}, noMessages);
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  EXPECT_TRUE(t.exists(key("job-tab-Notes")));
  EXPECT_FALSE(t.exists(key("job-tab-Messages")));
}

// job() fills in no notes but the access notes, so the first column of the table decides whether
// the local notes are blank.
TEST_F(JobPageTest, NotesAreFetchedOnlyWhenBothAreBlankAndSomeoneIsSignedIn) {
  struct Case {
    const char* name;
    std::string accessNotes;
    bool signedIn;
    bool fetched;
  } cases[] = {{"blank and signed in", "", true, true},
               {"local notes", "Gate code 1234", true, false},
               {"nobody signed in", "", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDatabase();
    job({.accessNotes = c.accessNotes});
    signedIn_ = c.signedIn;
    hydrated_.clear();
    WidgetTester t;
    // The id comes with a space on either side. The notes hook must get it trimmed, while the key
    // of the Notes tab below still holds it as the route gave it.
    open(t, "/clientOskendelWithMaterials?jobID=%20JOB007%20");
    EXPECT_EQ(hydrated_,
              c.fetched ? std::vector<std::string>{"JOB007"} : std::vector<std::string>{});
    tapText(t, "Notes");
    EXPECT_TRUE(t.exists(key("job-notes- JOB007 ")));
  }
}

// Nothing is saved between the two visits to the tab, so the typed text can only come from editor
// state that outlives the switch.
TEST_F(JobPageTest, TextTypedInTheNotesEditorSurvivesATabSwitch) {
  job({});
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  tapText(t, "Notes");  // blank notes open the editor
  t.enterText(key("job-notes-access-field"), "Key under the mat");
  t.pumpAndSettle();
  tapText(t, "Job");
  tapText(t, "Notes");
  EXPECT_TRUE(t.exists(key("job-notes-access-field")));
  EXPECT_TRUE(t.exists(find::text("Key under the mat")));
}

// Both runs must ask for the same single write. After a success the page closes and its message is
// still seen over home. After a failure it stays open, with the earlier status back: no banner,
// and the button reads "Cancel" again.
TEST_F(JobPageTest, CancelWritesCancelledAndClosesThePageOrRestoresTheStatusOnFailure) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "succeeds");
    freshDatabase();
    job({.status = "Scheduled"});
    failWrites_ = fails;
    statusWrites_.clear();
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    t.tap(key("job-cancel"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Mark this job as cancelled?")));
    t.tap(key("cancel-job-confirm"));
    t.pumpAndSettle();
    EXPECT_EQ(statusWrites_, std::vector<std::string>{"JOB007=Cancelled"});
    if (fails) {
      EXPECT_TRUE(t.exists(find::text("Could not cancel: disk I/O error")));
      EXPECT_FALSE(t.exists(key("job-cancelled-banner")));
      EXPECT_TRUE(t.exists(find::text("Cancel")));
      EXPECT_EQ(router_->location(), "/clientOskendelWithMaterials?jobID=JOB007");
    } else {
      EXPECT_TRUE(t.exists(find::text("Job cancelled")));
      EXPECT_EQ(router_->location(), "/");
    }
  }
}

TEST_F(JobPageTest, KeepingTheJobWritesNothing) {
  job({});
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  t.tap(key("job-cancel"));
  t.pumpAndSettle();
  t.tap(key("cancel-job-keep"));
  t.pumpAndSettle();
  EXPECT_TRUE(statusWrites_.empty());
  EXPECT_FALSE(t.exists(key("job-cancelled-banner")));
}

// Cancelling must end the running timer only if it belongs to the cancelled job. JOB007 is the one
// cancelled in both runs; the timer runs first on it and then on JOB008.
TEST_F(JobPageTest, CancellingEndsThisJobsRunningSessionOnlyAndLeavesOtherTimersAlone) {
  for (const std::string timedJob : {"JOB007", "JOB008"}) {
    SCOPED_TRACE(timedJob);
    freshDatabase();
    job({});
    local_->db()
        .execute(
            "INSERT INTO local_job_sessions (session_id, job_id, start_time, duration)"
            " VALUES ('S1', '" +
            timedJob + "', '2026-03-02T09:00:00.000Z', 0)")
        .get();
    // An interval without an end is what marks the work as still running; the checks below count
    // such rows.
    local_->db()
        .execute(
            "INSERT INTO local_job_intervals (session_id, start_time, interval_type)"
            " VALUES ('S1', 1772442000000, 'work')")
        .get();
    // The saved timer names the same session S1 as the rows above, so that ending the timer leads
    // to them.
    base::runUntil(prefs_->setString(
        ActiveJobTimerService::kPrefKey,
        R"({"localJobId":")" + timedJob +
            R"(","sessionId":"S1","startedAt":"2026-03-02T09:00:00.000Z","isRunning":true})"));
    // The order matters: the preferences are written first, the reset then drops the state left by
    // the previous run, and initialize() reads the saved timer back. The page is opened after
    // that, with the timer already active.
    ActiveJobTimerService::instance().resetForTesting(prefs_);
    base::runUntil(ActiveJobTimerService::instance().initialize());
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    t.tap(key("job-cancel"));
    t.pumpAndSettle();
    t.tap(key("cancel-job-confirm"));
    t.pumpAndSettle();
    const bool ours = timedJob == "JOB007";
    EXPECT_EQ(ActiveJobTimerService::instance().state().hasActiveJob(), !ours);
    // From here on this name hides the fixture's open() for the rest of the block.
    auto open =
        local_->db()
            .rawQuery("SELECT COUNT(*) AS n FROM local_job_intervals WHERE end_time IS NULL")
            .get();
    // For JOB007 the interval is closed and none stays open; for JOB008 the one interval is still
    // open and its session has no end.
    EXPECT_EQ(open.front()["n"].asInteger(), ours ? 0 : 1);
    auto session = local_->db()
                       .rawQuery("SELECT end_time FROM local_job_sessions WHERE session_id = 'S1'")
                       .get();
    EXPECT_EQ(session.front()["end_time"].isNull(), !ours);
  }
}

// A cancelled job that gets a new date also gets the status "Scheduled" in the same call, so date
// and status succeed or fail together. On failure the cancelled banner comes back.
TEST_F(JobPageTest, ReschedulingACancelledJobSchedulesItAgainAndAFailureRestoresBoth) {
  const std::int64_t scheduled = base::DateTime::local(2027, 3, 4, 9, 15).microsecondsSinceEpoch();
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "succeeds");
    freshDatabase();
    job({.status = "Cancelled", .scheduled = scheduled});
    failWrites_ = fails;
    dateWrites_.clear();
    dateStatuses_.clear();
    WidgetTester t;
    // Set before the page opens, so the date pickers work from a fixed day and not from the
    // machine's clock.
    t.clock().setUtcMicros(base::DateTime::local(2027, 3, 1, 8, 0).microsecondsSinceEpoch());
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    ASSERT_TRUE(t.exists(key("job-cancelled-banner")));
    t.tap(key("job-reschedule"));
    t.pumpAndSettle();
    tapText(t, "OK");  // the day of the old appointment
    tapText(t, "OK");  // at its time
    // Stops the test if nothing was written, because reading element 0 of an empty list below
    // would be undefined.
    ASSERT_EQ(dateWrites_.size(), 1u);
    EXPECT_EQ(dateWrites_[0], base::DateTime::local(2027, 3, 4, 9, 15));
    EXPECT_EQ(dateStatuses_[0], std::optional<std::string>("Scheduled"));
    if (fails) {
      EXPECT_TRUE(t.exists(find::text("Could not reschedule: disk I/O error")));
      EXPECT_TRUE(t.exists(key("job-cancelled-banner")));
    } else {
      EXPECT_TRUE(t.exists(find::text("Rescheduled to 3/4/2027 9:15 AM")));
      EXPECT_FALSE(t.exists(key("job-cancelled-banner")));
      EXPECT_EQ(textOf(t, "job-page-meta"), "Scheduled 3/4/2027 9:15 AM");
    }
  }
}

// The job has no appointment, so the pickers start from the current time. Pressing OK twice
// therefore gives the clock's own 1 March 2027, 8:00. The status goes out as nullopt, since there
// is no cancellation to undo.
TEST_F(JobPageTest, ReschedulingAJobNotCancelledLeavesItsStatusAlone) {
  job({.status = "pending"});
  WidgetTester t;
  t.clock().setUtcMicros(base::DateTime::local(2027, 3, 1, 8, 0).microsecondsSinceEpoch());
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  t.tap(key("job-reschedule"));
  t.pumpAndSettle();
  tapText(t, "OK");
  tapText(t, "OK");
  ASSERT_EQ(dateStatuses_.size(), 1u);
  EXPECT_EQ(dateStatuses_[0], std::nullopt);
  EXPECT_EQ(dateWrites_[0], base::DateTime::local(2027, 3, 1, 8, 0));
}

// The empty title keeps the meta line down to the invoiced mark alone: "Invoiced" after a success,
// and no meta line at all once a failure has taken the mark back.
TEST_F(JobPageTest, MarkingInvoicedShowsItAtOnceAndAFailureRestoresFlagAndStatus) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "succeeds");
    freshDatabase();
    job({.title = "", .status = "pending"});
    failWrites_ = fails;
    invoicedWrites_.clear();
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    tapText(t, "Mark as invoiced");
    EXPECT_EQ(invoicedWrites_, std::vector<bool>{true});
    if (fails) {
      EXPECT_TRUE(t.exists(find::text("Could not update invoiced flag: disk I/O error")));
      EXPECT_TRUE(t.exists(find::text("Mark as invoiced")));
      EXPECT_FALSE(t.exists(key("job-page-meta")));
    } else {
      EXPECT_TRUE(t.exists(find::text("Mark not invoiced")));
      EXPECT_EQ(textOf(t, "job-page-meta"), "Invoiced");
    }
  }
}

// The gate holds the first write open, so the second press falls while the button is busy. If that
// press got through, a second entry would appear in invoicedWrites_.
TEST_F(JobPageTest, ADoublePressOfTheInvoicedButtonChangesTheFlagOnce) {
  job({});
  invoicedGate_.emplace();
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  t.tap(key("job-invoiced-toggle"));
  // A single frame lets the page react to the press while the write is still pending.
  t.pump();
  t.tap(key("job-invoiced-toggle"));
  t.pump();
  invoicedGate_->complete();
  t.pumpAndSettle();
  EXPECT_EQ(invoicedWrites_, std::vector<bool>{true});
  EXPECT_TRUE(t.exists(find::text("Mark not invoiced")));
}

// Permission is checked twice: when the page is built, to leave buttons out, and again on press,
// for a role that changed in between.
TEST_F(JobPageTest, AViewerSeesNeitherInvoicedNorReviewButtonAndEditorsAreCheckedOnPress) {
  job({});
  {
    signInAs("technician");
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007");
    EXPECT_TRUE(t.exists(key("job-create-invoice")));
    EXPECT_FALSE(t.exists(key("job-invoiced-toggle")));
    EXPECT_FALSE(t.exists(key("job-review-request")));
    EXPECT_FALSE(t.exists(key("job-cancel")));
    tapText(t, "Materials");
    EXPECT_FALSE(t.exists(key("job-add-materials")));
    EXPECT_FALSE(t.exists(key("job-load-to-truck")));
  }
  // The role drops to viewer while the page is open: the buttons still shown refuse.
  signInAs("owner");
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  // Changed without a new build of the page, so the owner's buttons are still there to press.
  signInAs("technician");
  for (const char* button : {"job-invoiced-toggle", "job-review-request"}) {
    SCOPED_TRACE(button);
    t.tap(key(button));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::textContaining("permission")));
    // Both buttons answer with a permission message, so the first has to be gone before the second
    // is looked for.
    clearSnackBars(t);
  }
  EXPECT_TRUE(invoicedWrites_.empty());
  EXPECT_FALSE(t.exists(find::text("Sync job to cloud first.")));
}

// backendJobId_ stays empty, so no backend id is found, though the local row is marked synced.
// Each action then explains itself with its own message and opens nothing.
TEST_F(JobPageTest, ReviewRequestAndChangeOrdersAskForASyncedJob) {
  job({});
  WidgetTester t;
  open(t, "/clientOskendelWithMaterials?jobID=JOB007");
  tapText(t, "Send Review Request");
  EXPECT_TRUE(t.exists(find::text("Sync job to cloud first.")));
  clearSnackBars(t);
  tapText(t, "Change orders");
  EXPECT_TRUE(t.exists(
      find::text("This job has not reached the cloud yet. Change orders need it synced first.")));
}

// The invoice page gets the job's local id, while change orders get the backend's, here 70. A
// client that does not resolve is left out of the JSON altogether and not sent as null. The texts
// are compared whole, so the order of the keys counts too.
TEST_F(JobPageTest, TheInvoiceBuilderAndChangeOrdersGetTheBackendIdsThatResolve) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> client;
    std::vector<std::string> pushed;
  } cases[] = {
      {"client on the backend",
       31,
       {R"(/create-invoice {"clientId":31,"localJobId":"JOB007"})",
        R"(/change-orders {"clientId":31,"jobId":70})"}},
      {"client only on the device",
       std::nullopt,
       {R"(/create-invoice {"localJobId":"JOB007"})", R"(/change-orders {"jobId":70})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDatabase();
    job({});
    backendJobId_ = 70;
    backendClientId_ = c.client;
    pushed_.clear();
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007&clientID=C9");
    tapText(t, "Create Invoice");
    // Goes back to the job page, where the next button is.
    router_->pop();
    t.pumpAndSettle();
    tapText(t, "Change orders");
    EXPECT_EQ(pushed_, c.pushed);
  }
}

// Pictures of the four tabs of a scheduled job with a client and notes, both themes, painted by
// the engine's layout for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(JobPageTest, PicturesOfTheFourTabs) {
  // The route below names no client, so the label in the title has to come from the data inserted
  // here.
  testing::insertPicturedJob(local_->db());
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as not set.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t;
    open(t, "/clientOskendelWithMaterials?jobID=JOB007", b);
    // Shrinks the window after opening, since open() uses a taller one; the pictures are taken at
    // this size.
    t.setWindowSize({1100, 900});
    t.pumpAndSettle();
    // Ends the test here if the wrong job is shown, before any picture is written.
    ASSERT_EQ(textOf(t, "job-page-title"), "Ann Zeller: Zeller Roofing");
    EXPECT_EQ(textOf(t, "job-page-subtitle"), "Replace gutters");
    for (const char* tab : {"Job", "Materials", "Notes", "Messages"}) {
      tapText(t, tab);
      const std::string path =
          folder + "/job-page-" + tab + "-" + (b == Brightness::dark ? "dark" : "light") + ".png";
      // Checks only that the file could be written, for example job-page-Notes-dark.png; the image
      // itself is compared with nothing.
      EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
    }
    // The Job tab is taller than the window, so a second picture shows it scrolled to the invoice
    // button. That makes five pictures for each theme.
    tapText(t, "Job");
    t.ensureVisible(key("job-create-invoice"));
    t.pumpAndSettle();
    const std::string path =
        folder + "/job-page-Job-end-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
