// The sick coverage sheet headless, over a device's board and the local backend: the weekdays'
// jobs of the leave, Assign moving one to a colleague, Text delay handing the draft to the
// desktop's messaging handler, and a technician alone with nobody to move work to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/supabase/supa_loom.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/schedule/sick_coverage_sheet.h"
#include "app/services/scheduling/sick_coverage_service.h"
#include "app/widgets/sms_composer_launcher.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/async.h"
#include "engine/channels/method_channel.h"
#include "engine/core/builders.h"
#include "engine/embedding/ui_engine_view.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "plugins/support/plugin_test_support.h"
#include "plugins/url_launcher/testing/fake_desktop.h"
#include "plugins/url_launcher/url_launcher_plugin.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using supabase::testing::wait;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Sets up one organization whose device and backend hold the same client and jobs. The owner's
// user doubles as the absent person, so a test links a technician to me_ for the sheet to find.
class SickCoverageSheetTest : public testing::DeviceBackendTest {
 protected:
  SickCoverageSheetTest() : DeviceBackendTest({.tag = "cover", .organization = "Cover Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // The base set-up may skip or fail, and the rest needs what it prepares. Returning here leaves
    // the pointers null, which TearDown checks for.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs", "local_clients"});
    me_ = ownerUserId();
    client_ = idOf(sql("insert into public.clients (organization_id, client_id, first_name, "
                       "phone) values ($1, 'C-1', 'Ann', '555-0100') returning id",
                       {org_}));
    // The device calls the client "Ann Lee" and the backend "Ann", so the name expected on a card
    // shows that it came from the device's row.
    device_->db()
        .rawInsert("INSERT INTO local_clients (client_id, first_name, synced) VALUES ('C-1', "
                   "'Ann Lee', 0)")
        .get();
    // The scheduling service gets this device's context at once, and its two other hooks do
    // nothing.
    scheduling_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); }, [](bool, bool) {},
        [] {}});
    service_ = std::make_unique<SickCoverageService>(*scheduling_);
    // The customer's phone is read through the app's own client.
    SupaLoom::reinitialize(env_.anonKey, env_.url);
    // Signed in as the owner, so the phone lookup runs as a user of the organization.
    wait(SupaLoom::client()->auth().signInWithPassword(email_, testing::kDevicePassword));
  }
  void TearDown() override {
    // Writes still running in the background use the device, so they must finish before the
    // fixture's members are destroyed. The pointer is null when SetUp returned early.
    if (scheduling_) wait(scheduling_->backgroundWritesDone());
    if (SupaLoom::isInitialized()) SupaLoom::dispose();
  }

  // A job on the device and the backend at that moment, for the client and on the crew given.
  std::int64_t job(const std::string& jobId, const DateTime& at, std::int64_t tech,
                   bool withClient = true) {
    // The backend row comes first because its id is needed for the device's row. Without a client
    // the last argument is an empty string, which nullif turns into a null client_id.
    const std::int64_t id =
        idOf(sql("insert into public.jobs (organization_id, job_id, title, client_id) "
                 "values ($1, $2, $3, nullif($4, '')::bigint) returning id",
                 {org_, jobId, "Boiler " + jobId, withClient ? std::to_string(client_) : ""}));
    // Carries the backend's id and is marked synced, so both sides describe one job. The device's
    // row names client C-1 even when withClient is false; just the backend's link is left out.
    device_->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"title", "Boiler " + jobId},
                               {"status", "Scheduled"},
                               {"client_id", "C-1"},
                               {"organization_id", org_},
                               {"synced", 1},
                               {"id", id},
                               {"scheduled_date", at.microsecondsSinceEpoch()}})
        .get();
    assign(id, tech);
    return id;
  }
  // An approved leave for the owner's user. Tests vary the days and the kind, the two things the
  // sheet's heading depends on.
  PtoRequest leave(const DateTime& from, const DateTime& to, const std::string& kind = "sick") {
    return PtoRequest{.id = 1,
                      .userId = me_,
                      .leaveType = kind,
                      .startsOn = from,
                      .endsOn = to,
                      .hours = 8,
                      .status = "approved"};
  }
  // Mounts a page with one button, presses it as a user would and returns once the sheet's spinner
  // is gone, so tests start from loaded content.
  void open(WidgetTester& t, PtoRequest request, std::string name,
            std::optional<std::int64_t> technicianId = std::nullopt,
            Brightness brightness = Brightness::light) {
    // Cleared so that a value seen later can come only from this opening.
    result_.reset();
    t.pumpWidget(App(
        {.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
         .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
         .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
         .localizationsDelegates = AppLocalizations::delegates(),
         .home = Scaffold({.body = Builder({.builder = [=, this](BuildContext& c) {
                             // A pointer, because the button's callback captures by value and must
                             // reach the context itself, not a copy.
                             BuildContext* ctx = &c;
                             return TextButton(
                                 {.key = ValueKey("open"),
                                  .onPressed = [=, this] {
                                    // Not waited for: show() completes when the sheet closes, and
                                    // the test has to act while it is open.
                                    base::unawaited(show(*ctx, request, name, technicianId));
                                  },
                                  .child = Text("Open")});
                           }})})}));
    t.tap(key("open"));
    t.pumpUntil([&] { return !t.exists(key("cover-loading")); }, "the jobs");
  }
  // Assigns result_ after the sheet has closed, so a value there also tells a test that closing is
  // done.
  base::Future<void> show(BuildContext& c, PtoRequest request, std::string name,
                          std::optional<std::int64_t> technicianId) {
    result_ = co_await showSickCoverageSheet(c, std::move(request), std::move(name), technicianId,
                                             service_.get());
  }
  static bool enabled(WidgetTester& t, const std::string& k) {
    return t.props<ButtonProps>(key(k)).enabled;
  }

  std::unique_ptr<testing::Device> device_;
  // Declared before service_, which is built on it. Members are destroyed in reverse order, so the
  // service goes first.
  std::unique_ptr<SchedulingService> scheduling_;
  std::unique_ptr<SickCoverageService> service_;
  std::string me_;
  std::int64_t client_ = 0;
  // Empty while the sheet is open; true or false once it has closed.
  std::optional<bool> result_;
};

// 5 to 8 March 2027: Friday to Monday.
const DateTime kFriday = DateTime::local(2027, 3, 5), kMonday = DateTime::local(2027, 3, 8);

TEST_F(SickCoverageSheetTest, FridayToMondayListsTheWeekdaysJobsAndAssignMovesOne) {
  const std::int64_t sam = technician("Sam", me_), kim = technician("Kim");
  technician("Lee");
  // Jobs by day of the month, from the day before the leave to the day after it, so that both
  // edges and the weekend are covered.
  std::map<int, std::int64_t> jobs;
  for (int d : {4, 5, 6, 7, 8, 9})
    jobs[d] = job("S-" + std::to_string(d), DateTime::local(2027, 3, d, 9), sam);
  // Same day as S-5 but on Kim's crew, so listing by date alone would wrongly show it.
  job("K-5", DateTime::local(2027, 3, 5, 10), kim);
  WidgetTester t({.size = {900, 1200}});
  // No technician id: the absent one is found by the request's user.
  open(t, leave(kFriday, kMonday), "Sam Ortiz");
  EXPECT_TRUE(t.exists(find::text("Cover Sam Ortiz's jobs")));
  EXPECT_TRUE(t.exists(find::text(
      "Sick \u00b7 Mar 5, 2027 \u2013 Mar 8, 2027. Put someone else on the work, or text the "
      "customer a delay.")));
  EXPECT_TRUE(t.exists(key("cover-job-S-5")));
  EXPECT_TRUE(t.exists(key("cover-job-S-8")));
  // The 4th and 9th lie outside the leave, the 6th and 7th are Saturday and Sunday, and K-5
  // belongs to Kim.
  for (const char* absent : {"cover-job-S-4", "cover-job-S-6", "cover-job-S-7", "cover-job-S-9",
                             "cover-job-K-5"})
    EXPECT_FALSE(t.exists(key(absent))) << absent;
  EXPECT_TRUE(t.exists(find::textContaining("Ann Lee \u00b7 Mar 5, 2027 9:00")));

  // Assign without a pick calls nothing.
  t.tap(key("cover-assign-S-5"));
  EXPECT_EQ(t.snackBarText(), "Pick a technician first.");
  // Gives the first message time to leave before another snack bar is read.
  t.pump(std::chrono::seconds(5));
  // Read from the crew, not the screen: Sam still holds the job, so nothing was written.
  EXPECT_EQ(assigned(jobs[5]), std::vector<std::int64_t>{sam});

  // The absent person is not offered; a pick for one job leaves the other's alone.
  t.tap(key("cover-move-S-5"));
  t.pumpAndSettle();
  // Finding Lee shows that the menu is open, without which the missing Sam in the next check would
  // prove nothing.
  EXPECT_TRUE(t.exists(find::text("Lee")));
  EXPECT_FALSE(t.exists(find::text("Sam")));
  t.tap(find::text("Kim"));
  t.pumpAndSettle();
  // The pick shows in S-5's dropdown and not in S-8's, since picks are kept per job id.
  EXPECT_TRUE(t.exists(find::descendant(key("cover-move-S-5"), find::text("Kim"))));
  EXPECT_FALSE(t.exists(find::descendant(key("cover-move-S-8"), find::text("Kim"))));
  t.tap(key("cover-assign-S-5"));
  t.pumpUntil([&] { return !t.exists(key("cover-job-S-5")); }, "the moved job to leave the list");
  EXPECT_EQ(t.snackBarText(), "Moved to another technician.");
  // Kim has replaced Sam rather than joined him, and the job on the 8th keeps its crew.
  EXPECT_EQ(assigned(jobs[5]), std::vector<std::int64_t>{kim});
  EXPECT_EQ(assigned(jobs[8]), std::vector<std::int64_t>{sam});
  EXPECT_TRUE(t.exists(key("cover-job-S-8")));

  t.pump(std::chrono::seconds(5));
  t.tap(key("cover-done"));
  t.pumpUntil([&] { return result_.has_value(); }, "the sheet to close");
  EXPECT_EQ(result_, true);
}

// The desktop's folders are set before GLib is first asked for them: it keeps that answer.
class SickCoverageDesktopTest : public SickCoverageSheetTest {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which may be the first to make GLib look up its folders.
    desktop_.emplace(std::vector<std::string>{"sms", "smsto"}, true);
    // Keeps GTK from connecting to the accessibility bus, which a headless run may not have.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    SickCoverageSheetTest::SetUp();
  }
  // Optional so that it is built inside SetUp, at the moment the order requires, and not with the
  // fixture.
  std::optional<plugins::testing::FakeDesktop> desktop_;
};

TEST_F(SickCoverageDesktopTest, ALoneTechnicianCannotAssignButTextDelayOpensTheDraft) {
  // Registers the real URL launcher plugin on a test view; the next line routes the app's channel
  // calls to it, so a tap travels the whole way to the fake desktop.
  plugins::testing::PluginHarness harness("url_launcher", url_launcher_plugin_register_with_registrar);
  setAppEndpoint(ui_engine_view_get_app_endpoint(harness.view()));
  const std::int64_t sam = technician("Sam", me_);
  job("S-5", DateTime::local(2027, 3, 5, 9), sam);
  // No client on the backend, hence no phone to find for this job.
  job("N-5", DateTime::local(2027, 3, 5, 11), sam, false);
  WidgetTester t({.size = {900, 1200}});
  // A one-day vacation with the technician given by id.
  open(t, leave(kFriday, kFriday, "vacation"), "Sam Ortiz", sam);
  EXPECT_TRUE(t.exists(find::text("Sam Ortiz is off")));
  EXPECT_TRUE(t.exists(find::text(
      "Vacation \u00b7 Mar 5, 2027. Put someone else on the work, or text the customer a delay.")));
  // Sam is the only technician, so nobody is left to offer and Assign gets no callback. Texting
  // needs no colleague.
  EXPECT_FALSE(enabled(t, "cover-assign-S-5"));
  EXPECT_TRUE(enabled(t, "cover-text-S-5"));

  t.tap(key("cover-text-S-5"));
  t.pumpUntil([&] { return t.exists(key("sms-open")); }, "the composer");
  // The wording for a leave that is not sick: it says that the technician is off, and names the
  // job and its day.
  const std::string draft =
      "Hi Ann Lee, Boiler S-5 on Friday, Mar 5 needs to move \u2014 Sam Ortiz is off. We will "
      "confirm a new time shortly.";
  EXPECT_TRUE(t.exists(key("sms-draft-0")));
  EXPECT_TRUE(t.exists(find::text("Running behind today \u2014 we will call with a new time.")));
  t.tap(key("sms-open"));
  // The number stored as 555-0100 is dialled as 5550100, and the body is percent-encoded to
  // survive inside the URL.
  EXPECT_EQ(desktop_->opened(), "sms:5550100?body=" + SmsComposerLauncher::encodeUriComponent(draft));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(key("cover-job-S-5"))) << "the job stays after texting";

  // A job without a client has no phone: the composer says so.
  t.pump(std::chrono::seconds(5));
  t.tap(key("cover-text-N-5"));
  t.pumpUntil([&] { return t.snackBarText() == "No phone number on file."; }, "the missing phone");
  EXPECT_FALSE(t.exists(key("sms-open")));
  // The endpoint belongs to the harness's view, so it is unset before the harness goes out of
  // scope.
  setAppEndpoint(nullptr);
}

// Kim has no link to the owner's user, so no roster row matches the request. The sheet treats this
// as no jobs, not as an error.
TEST_F(SickCoverageSheetTest, WithoutATechnicianRowDispatchIsClear) {
  technician("Kim");
  WidgetTester t;
  open(t, leave(kFriday, kMonday), "Pat");
  EXPECT_TRUE(t.exists(find::text("No jobs on those days. Dispatch is clear.")));
}

TEST_F(SickCoverageSheetTest, AFailedRosterReadShowsItsErrorInPlaceOfTheList) {
  // The coverage service goes first because it is built on the scheduling service that the next
  // statement replaces.
  service_.reset();
  scheduling_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
      [] {
        // A future that has already failed makes the first await in the sheet's load throw, before
        // the roster or the board is read.
        return base::Future<SyncContext>::failed(
            std::make_exception_ptr(std::runtime_error("The roster could not be read")));
      },
      [](bool, bool) {}, [] {}});
  service_ = std::make_unique<SickCoverageService>(*scheduling_);
  WidgetTester t;
  open(t, leave(kFriday, kMonday), "Sam");
  EXPECT_TRUE(t.exists(find::descendant(key("cover-error"),
                                        find::textContaining("The roster could not be read"))));
  // The job list is empty after a failure as well, so this checks that the error takes precedence
  // over the empty note.
  EXPECT_FALSE(t.exists(find::text("No jobs on those days. Dispatch is clear.")));
}

// Pictures of the sheet in both themes, for a developer to look at (BALTRUNE_SHOTS_DIR, else the
// test's temporary folder).
TEST_F(SickCoverageSheetTest, PicturesOfTheSheet) {
  const std::int64_t sam = technician("Sam", me_);
  technician("Kim");
  job("S-5", DateTime::local(2027, 3, 5, 9), sam);
  job("S-8", DateTime::local(2027, 3, 8, 13, 30), sam);
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable set to an empty string counts as unset.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // Each theme gets a new tester and a freshly opened sheet, while the jobs above are written once
  // and serve both.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    WidgetTester t({.size = {820, 1000}});
    open(t, leave(kFriday, kMonday), "Sam Ortiz", std::nullopt, b);
    // Stops the test here when the list is incomplete, so no picture of a half-filled sheet is
    // written.
    ASSERT_TRUE(t.exists(key("cover-job-S-8")));
    const std::string path =
        folder + "/sick-coverage-" + (b == Brightness::dark ? "dark" : "light") + ".png";
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(path)) << path;
  }
}

}  // namespace
}  // namespace app
