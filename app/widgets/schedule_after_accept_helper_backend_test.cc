// The offer to schedule a job made from an accepted estimate, headless against the local backend:
// "Schedule" pulls the job onto the device and opens the schedule sheet at the next whole hour (a
// set clock); "Later" and every dismissal do neither; with the backend stopped the sheet still
// opens; a screen closed during the pull ends the offer quietly.
#include "app/widgets/schedule_after_accept_helper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_code/actions/job_sync_actions.h"
#include "app/custom_code/actions/testing/dead_port.h"
#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/l10n/app_localizations.h"
#include "app/services/scheduling/scheduling_service.h"
#include "base/async.h"
#include "base/time.h"
#include "engine/core/builders.h"
#include "engine/core/navigator.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;
using supabase::testing::wait;

// Drives the prompt as a user would: open() shows a home page, pushes the estimate screen and taps
// Accept, which starts run() in the background. The tests then tap and pump until done_ reports
// that the prompt has returned. Jobs are real rows in the backend, and hooks() counts the pulls
// that bring them to the device.
class SchedulePromptTest : public testing::DeviceBackendTest {
 protected:
  SchedulePromptTest() : DeviceBackendTest({.tag = "prompt", .organization = "Prompt Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // After a skip or a fatal failure in the base SetUp there may be nothing to build a device on.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs"});
    // The service gets its sync context from device_ at the moment it asks, so it works on the
    // same local database that onDevice() reads.
    scheduling_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
        [](bool, bool) {},
        {}});
  }

  // The job the estimate became, on the backend only, as the conversion leaves it.
  EstimateJobConversion convertedJob(const std::string& jobId, const std::string& title) {
    // The row goes straight into the backend by SQL, so the device does not know the job until a
    // pull brings it. The returned id arrives as text and is turned into a number for the
    // conversion.
    const Json rows =
        sql("insert into public.jobs (organization_id, job_id, title, status) "
            "values ($1, $2, $3, 'accepted') returning id",
            {org_, jobId, title});
    return {std::stoll(rows[0]["id"].get<std::string>()), jobId, title};
  }
  bool onDevice(const std::string& jobId) {
    return !device_->db()
                .rawQuery("SELECT 1 FROM local_jobs WHERE job_Id = ?", {jobId})
                .get()
                .empty();
  }

  // The estimate screen, pushed over a home page so that it can be closed, with the offer
  // started from its context.
  void open(WidgetTester& t, EstimateJobConversion conversion, SchedulePromptHooks hooks) {
    // Some tests call open() several times, and a true left from the round before would end the
    // next wait too early.
    done_ = false;
    t.pumpWidget(App({
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Builder({.builder = [this, conversion, hooks](BuildContext& home) {
          BuildContext* homeCtx = &home;
          return Scaffold({.body = TextButton(
                               {.key = ValueKey("estimate"),
                                .onPressed =
                                    [this, homeCtx, conversion, hooks] {
                                      (void)Navigator::push<bool>(
                                          *homeCtx, PageRoute([this, conversion, hooks](
                                                                  BuildContext&) {
                                            return estimateScreen(conversion, hooks);
                                          }));
                                    },
                                .child = Text("Estimates")})});
        }}),
    }));
    // The first tap pushes the estimate screen and the second starts the offer, so the question is
    // on screen when open() returns.
    t.tap(find::byKey(ValueKey("estimate")));
    t.pumpAndSettle();
    t.tap(find::byKey(ValueKey("accept")));
    t.pumpAndSettle();
  }
  Widget estimateScreen(EstimateJobConversion conversion, SchedulePromptHooks hooks) {
    return Scaffold({.body = Builder({.builder = [this, conversion, hooks](BuildContext& c) {
      // Noted on each build so that a test can reach the navigator from outside the widget tree.
      // It can be used only while the estimate screen is up.
      estimateContext_ = &c;
      BuildContext* ctx = &c;
      return TextButton({.key = ValueKey("accept"),
                         .onPressed = [this, ctx, conversion, hooks] {
                           // Not awaited, because the offer waits for taps that the test can make
                           // only after this handler has returned.
                           base::unawaited(run(*ctx, conversion, hooks));
                         },
                         .child = Text("Accept")});
    }})});
  }
  base::Future<void> run(BuildContext& c, EstimateJobConversion conversion,
                         SchedulePromptHooks hooks) {
    co_await promptScheduleAcceptedJob(c, std::move(conversion), std::move(hooks));
    // Reached only when the prompt returns normally; an exception from it leaves done_ false, and
    // a wait on done_ is not met.
    done_ = true;
  }
  // The pull is the real one against the backend, with duringPull run just before it so that a
  // test can change the screen in mid-offer. The roster is a fixed single technician, Ann, whose
  // name the sheet can be checked for.
  SchedulePromptHooks hooks(std::function<void()> duringPull = {}) {
    return {.pullJobs =
                [this, duringPull]() -> base::Future<void> {
                  ++pulls_;
                  if (duringPull) duringPull();
                  co_await pullJobsFromSupabase(device_->ctx());
                },
            .activeTechnicians =
                []() -> base::Future<std::vector<TechniciansRow>> {
              co_return std::vector<TechniciansRow>{
                  TechniciansRow(Json{{"id", 7}, {"full_name", "Ann"}, {"is_active", true}})};
            },
            .scheduling = scheduling_.get()};
  }

  std::unique_ptr<testing::Device> device_;
  // Declared after device_ and so destroyed before it, since its context hook reads device_.
  std::unique_ptr<SchedulingService> scheduling_;
  BuildContext* estimateContext_ = nullptr;
  int pulls_ = 0;
  bool done_ = false;
};

TEST_F(SchedulePromptTest, ScheduleOpensTheSheetAtTheNextWholeHour) {
  // The times cover the middle of an hour, a roll into the next day, a roll into the next year
  // from exactly 23:00, and midnight itself, where 00:00 gives 1:00 AM and not 12:00 AM.
  const struct {
    DateTime now;
    const char* date;
    const char* time;
  } cases[] = {
      {DateTime::local(2026, 3, 5, 14, 20), "Mar 5, 2026", "3:00 PM"},
      {DateTime::local(2026, 3, 5, 23, 40), "Mar 6, 2026", "12:00 AM"},
      {DateTime::local(2026, 12, 31, 23, 0), "Jan 1, 2027", "12:00 AM"},
      {DateTime::local(2026, 3, 5, 0, 0), "Mar 5, 2026", "1:00 AM"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date + std::string(" ") + c.time);
    // The device is shared by all rounds, so each takes its own job id, JOB-Q1 to JOB-Q4;
    // otherwise a job pulled earlier would satisfy onDevice().
    const std::string jobId = "JOB-Q" + std::to_string(++n);
    const auto conversion = convertedJob(jobId, "Boiler swap");
    pulls_ = 0;
    WidgetTester t;
    // Set before the offer starts, because the prompt reads the clock only after Schedule has been
    // tapped.
    t.clock().setUtcMicros(c.now.microsecondsSinceEpoch());
    open(t, conversion, hooks());
    EXPECT_TRUE(t.exists(find::text("Quote accepted")));
    t.tap(find::text("Schedule"));
    t.pumpUntil([&] { return t.exists(find::text("Schedule job")); }, "the schedule sheet");
    EXPECT_EQ(pulls_, 1);
    EXPECT_TRUE(onDevice(jobId));
    EXPECT_TRUE(t.exists(find::text("Boiler swap")));
    EXPECT_TRUE(t.exists(find::text(c.date)));
    EXPECT_TRUE(t.exists(find::text(c.time)));
    // Opening the technician field shows whether the roster from the hook has reached the sheet.
    t.tap(find::byKey(ValueKey("schedule-technician")));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("Ann")));
    // This tap closes only the technician list. The sheet stays open, so the offer must still be
    // running.
    t.tapBarrier();
    t.pumpAndSettle();
    EXPECT_FALSE(done_);
    // Closing the sheet ends the offer.
    t.tapBarrier();
    t.pumpUntil([&] { return done_; }, "the offer to end");
    EXPECT_FALSE(t.exists(find::text("Schedule job")));
  }
}

TEST_F(SchedulePromptTest, LaterOrADismissalNeitherPullsNorOpensTheSheet) {
  // The title keeps its own quotation marks inside the typographic ones.
  const auto conversion = convertedJob("JOB-L", "Fix \"Big\" boiler");
  const std::string question = "Job \u201c" "Fix \"Big\" boiler" "\u201d was created. Schedule it now?";
  // Each way ends the question differently: Later pops false, while a tap outside or a step back
  // leaves no answer. The prompt must treat them alike.
  const std::vector<std::pair<const char*, std::function<void(WidgetTester&)>>> ways = {
      {"Later", [](WidgetTester& t) { t.tap(find::text("Later")); }},
      {"outside", [](WidgetTester& t) { t.tapBarrier(); }},
      // What the mouse back button asks of the navigator.
      {"back", [this](WidgetTester&) { (void)Navigator::of(*estimateContext_).maybePop(); }},
  };
  for (const auto& [name, dismiss] : ways) {
    SCOPED_TRACE(name);
    pulls_ = 0;
    WidgetTester t;
    open(t, conversion, hooks());
    EXPECT_TRUE(t.exists(find::text(question)));
    dismiss(t);
    t.pumpUntil([&] { return done_; }, "the offer to end");
    EXPECT_FALSE(t.exists(find::text("Quote accepted")));
    EXPECT_FALSE(t.exists(find::text("Schedule job")));
    EXPECT_EQ(pulls_, 0);
  }
  // The job exists in the backend, so its absence here shows that no round pulled it.
  EXPECT_FALSE(onDevice("JOB-L"));
}

TEST_F(SchedulePromptTest, WithTheBackendStoppedTheSheetStillOpens) {
  const auto conversion = convertedJob("JOB-OFF", "Boiler swap");
  testing::DeadPort port(false);
  auto away = supabase::SupabaseClient::create(port.url(), env_.anonKey);
  // Set after the awaited pull, so it turns true only if the pull returns normally against the
  // dead port instead of throwing into the prompt's own catch.
  bool pullEnded = false;
  SchedulePromptHooks offline{
      .pullJobs =
          [&]() -> base::Future<void> {
        // A copy of the device's context in which only the client is swapped; the device itself
        // keeps its working connection.
        SyncContext ctx = device_->ctx();
        ctx.client = away;
        co_await pullJobsFromSupabase(ctx);
        pullEnded = true;
      },
      // The roster query as the backend client makes it, to a backend that is not there.
      .activeTechnicians =
          [&]() -> base::Future<std::vector<TechniciansRow>> {
        auto query = away->from("technicians");
        query.select("*").eq("organization_id", org_).eq("is_active", true);
        // The failure here has to arrive as an HttpError, the one kind that the prompt turns into
        // an empty roster. Anything else would end the offer before the sheet opens.
        const Json rows = co_await query.list();
        std::vector<TechniciansRow> list;
        for (const auto& r : rows) list.emplace_back(r);
        co_return list;
      },
      .scheduling = scheduling_.get()};
  WidgetTester t;
  t.clock().setUtcMicros(DateTime::local(2026, 3, 5, 14, 20).microsecondsSinceEpoch());
  open(t, conversion, offline);
  t.tap(find::text("Schedule"));
  t.pumpUntil([&] { return t.exists(find::text("Schedule job")); }, "the schedule sheet");
  EXPECT_TRUE(pullEnded);
  EXPECT_FALSE(onDevice("JOB-OFF"));
  EXPECT_TRUE(t.exists(find::text("3:00 PM")));
  t.tapBarrier();
  // The hooks hold references to locals of this test, so the offer must be over before they go and
  // before the client is disposed of.
  t.pumpUntil([&] { return done_; }, "the offer to end");
  away->dispose();
}

TEST_F(SchedulePromptTest, AScreenClosedDuringThePullEndsTheOfferQuietly) {
  // The pull may answer before the next frame has taken the closed screen's widgets down (a busy
  // machine, a fast backend): the screen is gone all the same.
  for (const bool beforeTheNextFrame : {false, true}) {
    SCOPED_TRACE(beforeTheNextFrame ? "answered before the next frame" : "answered later");
    const auto conversion = convertedJob(beforeTheNextFrame ? "JOB-C1" : "JOB-C2", "Boiler swap");
    pulls_ = 0;
    // The question has already been popped when the pull starts, so this pop takes away the
    // estimate screen itself.
    SchedulePromptHooks closing = hooks([this] { Navigator::pop(*estimateContext_); });
    // This pull never suspends: it pops the screen and returns at once, so the prompt checks for
    // its screen before a frame could remove the widgets. The other round waits for a real backend
    // answer after the pop.
    if (beforeTheNextFrame)
      closing.pullJobs = [this]() -> base::Future<void> {
        ++pulls_;
        Navigator::pop(*estimateContext_);
        co_return;
      };
    WidgetTester t;
    open(t, conversion, closing);
    t.tap(find::text("Schedule"));
    // The wait also shows that the prompt returned rather than threw, as done_ is set only after a
    // normal return.
    t.pumpUntil([&] { return done_; }, "the offer to end");
    EXPECT_EQ(pulls_, 1);
    EXPECT_FALSE(t.exists(find::byKey(ValueKey("accept"))));
    EXPECT_FALSE(t.exists(find::text("Schedule job")));
  }
}

}  // namespace
}  // namespace app
