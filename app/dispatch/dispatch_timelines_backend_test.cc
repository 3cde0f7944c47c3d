// The timelines' drops written through the board's move against the local backend: a day drop
// on a namesake's column puts that technician on the job at the half hour, and a week drop of an
// unassigned job moves its date at the same time and leaves it unassigned.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/custom_code/actions/testing/device_backend_test.h"
#include "app/custom_code/actions/testing/sync_devices.h"
#include "app/dispatch/dispatch_day_timeline_widget.h"
#include "app/dispatch/dispatch_timeline_testing.h"
#include "app/dispatch/dispatch_week_timeline_widget.h"
#include "app/services/scheduling/scheduling_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/scaffold.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using base::Json;
using supabase::testing::wait;

// The week this Monday opens gives the drop targets below: week column 3 is Thursday, Apr 8, and
// column 6 is Sunday, Apr 11.
const DateTime kDay = DateTime::local(2027, 4, 5);  // a Monday

// Each job is stored under the same id on the backend and on the device, so one drop can be
// checked on both sides: localStart reads the device's row, crewOf the backend's links.
class DispatchTimelinesBackendTest : public testing::DeviceBackendTest {
 protected:
  DispatchTimelinesBackendTest()
      : DeviceBackendTest({.tag = "timeline", .organization = "Timeline Co"}) {}

  void SetUp() override {
    DeviceBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so without this
    // check the lines below would go on with a half-made setup.
    if (IsSkipped() || HasFatalFailure()) return;
    device_ = ownerDevice({"local_jobs", "local_clients"});
    // The context is a future that is already done, and the sync and cache hooks do nothing, so a
    // test sees only what the move itself writes.
    service_ = std::make_unique<SchedulingService>(SchedulingService::Hooks{
        .context = [this] { return base::Future<SyncContext>::ready(device_->ctx()); },
        .requestSync = [](bool, bool) {},
        .clearPinCaches = [] {}});
  }
  void TearDown() override {
    // service_ is still null when SetUp returned early. Otherwise the writes that go on in the
    // background must end before the fixture's members are destroyed.
    if (service_) wait(service_->backgroundWritesDone());
  }

  // The id arrives as a JSON string and is parsed to 64 bits. The statement must have returned a
  // row, which is why the inserts end in "returning id".
  static std::int64_t idOf(const Json& rows) {
    return std::stoll(rows[0]["id"].get<std::string>());
  }
  std::int64_t technician(const std::string& name) {
    return idOf(
        sql("insert into public.technicians (organization_id, full_name, is_active) "
            "values ($1, $2, true) returning id",
            {org_, name}));
  }
  // A job on the backend and the device at `start`, with the technician when given.
  std::int64_t job(const std::string& jobId, DateTime start,
                   std::optional<std::int64_t> tech = std::nullopt) {
    const std::int64_t id = idOf(
        sql("insert into public.jobs (organization_id, job_id, title, status) values ($1, $2, $3, "
            "'Scheduled') returning id",
            {org_, jobId, "Job " + jobId}));
    // The technician is linked on the backend only; the device's row below holds none.
    if (tech)
      sql("insert into public.job_technicians (organization_id, job_id, technician_id) "
          "values ($1, $2, $3)",
          {org_, std::to_string(id), std::to_string(*tech)});
    // The device's row takes the backend's id and keeps the start as microseconds since the epoch,
    // the form that us() builds for comparing.
    device_->db()
        .insert("local_jobs", {{"job_Id", jobId},
                               {"id", id},
                               {"title", "Job " + jobId},
                               {"status", "Scheduled"},
                               {"organization_id", org_},
                               {"synced", 1},
                               {"scheduled_date", start.microsecondsSinceEpoch()}})
        .get();
    return id;
  }
  // The ids come in a fixed order and are compared as a whole list, so a former technician left on
  // the job fails a test as surely as a missing new one.
  std::vector<std::string> crewOf(std::int64_t job) {
    std::vector<std::string> ids;
    for (const auto& row : sql("select technician_id::text as t from public.job_technicians "
                               "where job_id = $1 order by technician_id",
                               {std::to_string(job)}))
      ids.push_back(row["t"]);
    return ids;
  }
  // A job without a local row gives a default value here, where front() on an empty result would
  // be undefined.
  sqlite::Value localStart(const std::string& jobId) {
    auto rows = device_->db()
                    .rawQuery("SELECT scheduled_date FROM local_jobs WHERE job_Id = ?", {jobId})
                    .get();
    return rows.empty() ? sqlite::Value() : rows.front()["scheduled_date"];
  }
  static sqlite::Value us(const DateTime& t) { return sqlite::Value(t.microsecondsSinceEpoch()); }

  // The board's move, as the board hands it to the timelines.
  DispatchMoveCallback move() {
    // The captured `this` lives in the lambda object and not in the coroutine, so the callback has
    // to stay alive until the move has ended.
    return [this](DispatchBoardEntry e, DateTime start, std::optional<std::int64_t> tech,
                  std::string, bool unassign) -> base::Future<void> {
      co_await service_->moveJobOnDispatchBoard(std::move(e), start, tech, unassign);
      // Counted only after the service's move has been awaited. A test that waits for the count
      // can therefore read the written rows, and a move that throws leaves it unchanged.
      ++moved_;
    };
  }
  void show(WidgetTester& t, Widget view) {
    t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                      .home = Scaffold({.body = std::move(view)})}));
    t.pumpAndSettle();
  }

  // Declared before the service so that it is destroyed after it: the service's context hook reads
  // device_.
  std::unique_ptr<testing::Device> device_;
  std::unique_ptr<SchedulingService> service_;
  int moved_ = 0;
};

TEST_F(DispatchTimelinesBackendTest, ADayDropOnANamesakesColumnAssignsThatTechnician) {
  const std::int64_t first = technician("Sam Lee"), second = technician("Sam Lee");
  const std::int64_t id = job("D-1", kDay.add(std::chrono::hours(9)), first);
  // The second technician needs a job of their own, since a technician without jobs or leave gets
  // no column to drop on.
  job("D-2", kDay.add(std::chrono::hours(12)), second);
  const auto entries = wait(service_->getDispatchBoardForDay(kDay));
  const auto roster = wait(SchedulingService::activeTechniciansOf(device_->ctx()));
  ASSERT_EQ(entries.size(), 2u);

  WidgetTester t({.size = {1280, 1100}});
  show(t, make<DispatchDayTimelineWidget>(DispatchDayTimelineWidget::Props{
              .day = kDay, .entries = entries, .technicians = roster, .onJobMoved = move()}));
  const std::string target = "timeline-column-tech-" + std::to_string(second);
  EXPECT_EQ(t.count(find::text("Sam Lee")), 2u) << "namesakes have a column each";
  const Rect area = testing::jobAreaOf(t, target);
  // At 52 px an hour, 100 px is about 115 minutes after 05:00, which is 06:55, and the nearest
  // half hour is 07:00.
  testing::carryBlock(t, "timeline-job-D-1", {area.left + 4, area.top + 100});
  t.pumpUntil([&] { return moved_ == 1; }, "the move");
  EXPECT_EQ(localStart("D-1"), us(kDay.add(std::chrono::hours(7))));
  EXPECT_EQ(crewOf(id), std::vector<std::string>{std::to_string(second)});
}

TEST_F(DispatchTimelinesBackendTest, AWeekDropKeepsTheTimeAndAnUnassignedJobStaysSo) {
  const std::int64_t ann = technician("Ann");
  // 13 * 60 + 45 minutes is 13:45, off the half hour on purpose of the check below: a drop that
  // snapped would give 13:30 or 14:00.
  const std::int64_t loose = job("W-1", kDay.add(std::chrono::minutes(13 * 60 + 45)));
  const std::int64_t held = job("W-2", kDay.add(std::chrono::hours(8)), ann);
  const auto entries = wait(service_->getDispatchBoardForWeek(kDay));
  ASSERT_EQ(entries.size(), 2u);

  WidgetTester t({.size = {1280, 1100}});
  show(t, make<DispatchWeekTimelineWidget>(DispatchWeekTimelineWidget::Props{
              .day = kDay, .entries = entries, .onJobMoved = move()}));
  const Rect thursday = testing::jobAreaOf(t, "week-column-3");
  // On the hour scale 40 px would stand for about 05:46, so keeping 13:45 shows that the height of
  // a week drop is ignored.
  testing::carryBlock(t, "week-job-W-1", {thursday.left + 3, thursday.top + 40});
  t.pumpUntil([&] { return moved_ == 1; }, "the unassigned job's move");
  EXPECT_EQ(localStart("W-1"), us(DateTime::local(2027, 4, 8, 13, 45)));
  EXPECT_TRUE(crewOf(loose).empty());

  const Rect sunday = testing::jobAreaOf(t, "week-column-6");
  testing::carryBlock(t, "week-job-W-2", {sunday.left + 3, sunday.top + 600});
  // The count runs on from the first drop, so the second move is the one that brings it to 2.
  t.pumpUntil([&] { return moved_ == 2; }, "the assigned job's move");
  EXPECT_EQ(localStart("W-2"), us(DateTime::local(2027, 4, 11, 8)));
  EXPECT_EQ(crewOf(held), std::vector<std::string>{std::to_string(ann)});
}

}  // namespace
}  // namespace app
