// The job house plan card over the local backend and a scratch local database: where the link is
// found (local mirror, backend job row, house and phase rows), an older local schema, what the
// card shows, its tap, and a change of job id.
#include "app/widgets/job_house_plan_card.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;

// Each test seeds the two places a link can come from, local() for the mirror and remote() for the
// backend, then reads the answer through resolved() or through the card. The test framework builds
// a new fixture per test, so rows from one do not reach another.
class JobHousePlanCardTest : public testing::HousePlanBackendTest {
 protected:
  JobHousePlanCardTest() : HousePlanBackendTest("house-card") {}

  // An empty argument is stored as NULL through NULLIF, so a test can leave out the house, the
  // name or the phase separately. local("J-PLAIN", "") writes a row that has a job id and nothing
  // else.
  void local(const std::string& jobId, const std::string& houseId, const std::string& name = "",
             const std::string& phaseId = "") {
    wait(db_.db().execute(
        "INSERT INTO local_jobs (job_Id, house_id, house_name, phase_id) VALUES (?, NULLIF(?, ''), "
        "NULLIF(?, ''), NULLIF(?, ''))",
        {jobId, houseId, name, phaseId}));
  }
  // The same arguments as local(), with the same turn of empty text into NULL, but the row also
  // needs the organization and a title.
  void remote(const std::string& jobId, const std::string& houseId, const std::string& name = "",
              const std::string& phaseId = "") {
    value("insert into public.jobs (organization_id, job_id, title, house_id, house_name, "
          "phase_id) values ($1::uuid, $2, 'Job', nullif($3, ''), nullif($4, ''), "
          "nullif($5, '')) "
          "returning job_id",
          {org_, jobId, houseId, name, phaseId});
  }
  // Returns the new row's id as text, ready to pass as the phaseId of local() or remote().
  std::string phaseRow(const std::string& houseId, const std::string& title) {
    return value("insert into public.house_phases (house_id, organization_id, title, sort_order) "
                 "values ($1::uuid, $2::uuid, $3, 1) returning id::text",
                 {houseId, org_, title});
  }
  // Flattens the link so that one string comparison checks all three fields: "none" without a
  // link, else house id, name and phase joined by "|", with "-" for a missing phase.
  std::string resolved(const std::string& jobId) {
    const auto link = wait(resolveJobHouseLink(jobId));
    if (!link) return "none";
    return link->houseId + "|" + link->houseName + "|" + link->phaseTitle.value_or("-");
  }

  testing::ManagedDatabase db_;
};

TEST_F(JobHousePlanCardTest, TheLinkIsFoundLocallyThenOnTheBackend) {
  const auto oak = house("12 Oak");
  const auto elm = house("7 Elm");
  // The phase belongs to the oak house, which is also the house of the jobs expected to show it.
  const std::string framing = phaseRow(oak.id, "Framing");
  const std::string gone = phaseRow(elm.id, "Gone");
  // The row is deleted after its id was taken, so J-GONEPHASE below points at a phase that can no
  // longer be found; its link must survive without the phase.
  value("delete from public.house_phases where id = $1::uuid returning id::text", {gone});
  // A well-formed id for which the test creates no house row, so no name can be looked up and the
  // "House plan" text has to appear.
  const std::string missingHouse = "00000000-0000-0000-0000-000000000001";

  // The stored name differs from the house row's "12 Oak", which lets the result tell which of the
  // two was used: the stored one wins.
  local("J-LOCAL", oak.id, "Oak local name", framing);
  // No name is stored, so it has to come from the house row: "7 Elm".
  local("J-NONAME", elm.id);
  local("J-NOHOUSE", missingHouse);
  local("J-GONEPHASE", elm.id, "Elm", gone);
  // A name and a phase without a house are not enough for a link. The lookup must go on to the
  // backend row, and neither "Stale name" nor "Framing" may leak into the result.
  local("J-EMPTY", "", "Stale name", framing);
  remote("J-EMPTY", elm.id, "", "");
  remote("J-REMOTE", oak.id, "Oak remote", framing);
  // No backend row is added for this job, so both places lack a house and the answer is "none".
  local("J-PLAIN", "");

  // The padded " J-LOCAL " must give the same link as "J-LOCAL", so the job id is trimmed before
  // it is looked up.
  struct Case {
    std::string jobId, expected;
  } cases[] = {
      {"J-LOCAL", oak.id + "|Oak local name|Framing"},
      {" J-LOCAL ", oak.id + "|Oak local name|Framing"},
      {"J-NONAME", elm.id + "|7 Elm|-"},
      {"J-NOHOUSE", missingHouse + "|House plan|-"},
      {"J-GONEPHASE", elm.id + "|Elm|-"},
      {"J-EMPTY", elm.id + "|7 Elm|-"},  // the backend's values replace the local ones
      {"J-REMOTE", oak.id + "|Oak remote|Framing"},
      {"J-PLAIN", "none"},
      {"J-UNKNOWN", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.jobId), c.expected) << c.jobId;

  // Taken after the table has run, so an unchanged mark shows that the blank id itself caused no
  // backend request.
  const std::size_t from = mark();
  EXPECT_EQ(resolved("   "), "none");
  EXPECT_EQ(mark(), from) << "a blank job id asks nobody";

  // A failed backend read ends in no card, not in an error.
  failNext("GET", "jobs?", 500, "XX000");
  // This job has no local row, so its lookup depends on the backend. The same id gave a full link
  // in the table above, which ties the "none" here to the failed read.
  EXPECT_EQ(resolved("J-REMOTE"), "none");
}

TEST_F(JobHousePlanCardTest, AnOlderLocalSchemaWithoutTheColumnAsksTheBackend) {
  const auto oak = house("12 Oak");
  // The table as it was before the house columns.
  wait(db_.db().execute("ALTER TABLE local_jobs RENAME TO local_jobs_now"));
  // Neither house_id nor phase_id exists here, so a local query that names them cannot succeed and
  // must not end the lookup.
  wait(db_.db().execute("CREATE TABLE local_jobs (id INTEGER PRIMARY KEY, "
                        "job_Id TEXT, house_name TEXT)"));
  // The local row does match the job and has a name, so "Oak remote" in the result proves that the
  // answer came from the backend.
  wait(db_.db().execute("INSERT INTO local_jobs (job_Id, house_name) VALUES ('J-OLD', 'Local')"));
  remote("J-OLD", oak.id, "Oak remote");
  EXPECT_EQ(resolved("J-OLD"), oak.id + "|Oak remote|-");
}

// One mounted page goes through three jobs in turn: with a phase, without one, and without a
// house. It then returns to the first job to tap the card.
TEST_F(JobHousePlanCardTest, TheCardOpensItsHouseFollowsTheJobAndTakesNoRoomWithoutOne) {
  const auto oak = house("12 Oak");
  const auto elm = house("7 Elm");
  const std::string framing = phaseRow(oak.id, "Framing");
  // The empty name makes the card show the house row's "12 Oak", while the phase supplies the
  // "Framing" subtitle.
  local("J-1", oak.id, "", framing);
  local("J-2", elm.id);
  local("J-3", "");
  // Shared between the test and the route's builder, so a value written here is read at the next
  // build.
  auto jobId = std::make_shared<std::string>("J-1");
  // Filled by the StatefulBuilder when it builds. Through it the test can rebuild the page from
  // outside, so it must not be called before the first pump.
  auto setter = std::make_shared<StateSetter>();
  auto router = std::make_shared<Router>(RouterConfig{
      .routes = {{"Job", "/job",
                  [jobId, setter](BuildContext&, const RouterState&) -> Widget {
                    return Scaffold({.body = StatefulBuilder(
                                         {.builder = [jobId, setter](BuildContext&,
                                                                     const StateSetter& set) {
                                           *setter = set;
                                           // The card sits directly between two texts, with no
                                           // spacing of its own, so that any room it takes shows
                                           // up as a gap between them.
                                           return Column({.children = {
                                                              Text("Above"),
                                                              JobHousePlanCard(*jobId),
                                                              Text("Below")}});
                                         }})});
                  }},
                 {"HousePlan", "/plan/house/:houseId",
                  [](BuildContext&, const RouterState& s) -> Widget {
                    // The target page prints the id from its path, which lets the test check which
                    // house was opened and not just that the page changed.
                    return Scaffold({.body = Text("House " + s.pathParameters.at("houseId"))});
                  }}},
      .initialLocation = "/job"});
  WidgetTester t;
  t.setWindowSize({600, 400});
  t.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                    .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                    .themeMode = ThemeMode::system,
                    .navigatorBuilder =
                        [router](BuildContext&) { return RouterView({.router = router}); }}));
  const auto card = find::byKey(ValueKey("job-house-plan-card"));
  // The link is resolved asynchronously, so the card is not there on the first frame and has to be
  // waited for.
  t.pumpUntil([&] { return t.exists(card); }, "the card");
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("12 Oak")));
  EXPECT_TRUE(t.exists(find::text("Framing · part of this house plan")));
  // The pictures go to the folder named by the variable, or to the test framework's temporary
  // folder when it is unset or empty.
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  // The app follows the system brightness, so setBrightness switches its theme. Light comes last
  // and stays in force for the rest of the test.
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    t.setBrightness(b);
    t.pump();
    EXPECT_TRUE(EngineLayout::of(t.binding())->tree().writePng(
        folder + "/job-house-card-" + (b == Brightness::dark ? "dark" : "light") + ".png"));
  }

  // Another job: the card follows it.
  (*setter)([&] { *jobId = "J-2"; });
  t.pumpUntil([&] { return t.exists(find::text("7 Elm")); }, "the second job's house");
  EXPECT_TRUE(t.exists(find::text("Part of this house plan")));

  // A job of no house: nothing between the two texts.
  (*setter)([&] { *jobId = "J-3"; });
  t.pumpUntil([&] { return !t.exists(card); }, "no card");
  const Rect above = *globalRectOf(t.findOne(find::text("Above")));
  const Rect below = *globalRectOf(t.findOne(find::text("Below")));
  // The lower text must start exactly where the upper one ends: with a top of 10 and a height of
  // 20 above, it starts at 30.
  EXPECT_DOUBLE_EQ(below.top, above.top + above.height);

  (*setter)([&] { *jobId = "J-1"; });
  // Going back also checks that the card returns after having shown nothing, and gives the tap
  // below something to hit.
  t.pumpUntil([&] { return t.exists(card); }, "the card again");
  t.tap(card);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("House " + oak.id)));
}

}  // namespace
}  // namespace app
