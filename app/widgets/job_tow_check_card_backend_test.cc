// The job page's tow check headless against the local backend: the saved plan and its verdict,
// the weight as typed, a fleet without trailers, a read-only user, a choice that left the fleet,
// a failed load and a failed save. Pictures in light and dark go to the build folder.
#include "app/widgets/job_tow_check_card.h"

#include <gtest/gtest.h>

#include <string>

#include "app/backend/sqlite/test_support.h"
#include "app/marketing/marketing_screen_test.h"
#include "app/services/roadside/tow_rules.h"
#include "engine/widgets/scroll.h"

namespace app {
namespace {

using namespace ui;
using supabase::testing::wait;
using testing::keyed;

// Commas count only where they group by threes: "12,000,000" is 12000000, but "2,5" and "1,23,456"
// are none rather than 25 or 123456. Outer blanks are dropped, while a unit or an exponent makes
// the text unreadable.
TEST(TowWeight, ThousandsCommasAreReadAndOnlyWholeNumbersCount) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> weight;
  } cases[] = {{"7500", 7500},         {" 7,500 ", 7500},        {"7.5", std::nullopt},
               {"7500 lbs", std::nullopt}, {"1e9", std::nullopt}, {"", std::nullopt},
               {"2,5", std::nullopt},      {"1,23,456", std::nullopt}, {"12,000,000", 12000000}};
  for (const auto& c : cases) EXPECT_EQ(towWeightOf(c.text), c.weight) << c.text;
}

class TowCheckCardTest : public testing::MarketingScreenTest {
 protected:
  TowCheckCardTest() : MarketingScreenTest({.tag = "tow-card", .organization = "Tow Co"}) {}

  // Shows the card alone on a page and waits until it has loaded, since only a progress bar is
  // there before. The title is drawn after a failed load as well, so this also returns then.
  void open(WidgetTester& t, const std::string& jobId, bool readOnly = false,
            Brightness b = Brightness::light) {
    show(t,
         {{"Job", "/job",
           [jobId, readOnly](BuildContext&, const RouterState&) {
             return Scaffold({.body = ListView(
                                  {.padding = EdgeInsets::all(16),
                                   .children = {JobTowCheckCard({.key = ValueKey("job-tow-check"),
                                                                 .jobId = jobId,
                                                                 .readOnly = readOnly})}})});
           }}},
         "/job", b);
    t.pumpUntil([&] { return t.exists(find::text("Tow check")) || t.exists(keyed("job-tow-error")); },
                "the card");
    t.pumpAndSettle();
  }
  // Extra columns and their values are spliced into the statement as text, so both strings must
  // begin with a comma and name equally many items, as in ", gvwr_lbs" with ", 7000".
  std::int64_t vehicle(const std::string& kind, const std::string& unit,
                       const std::string& ratings = "", const std::string& values = "") {
    return std::stoll(value("insert into public.fleet_vehicles (organization_id, asset_kind, "
                            "unit_number" + ratings + ") values ($1::uuid, $2, $3" + values +
                                ") returning id::text",
                            {org_, kind, unit}));
  }
  // Returns the text job_id that the card is given, not the row's numeric id; the service needs
  // the latter, which backendId looks up.
  std::string newJob() {
    return value("insert into public.jobs (organization_id, job_id, title) values ($1::uuid, "
                 "'TOW-' || gen_random_uuid()::text, 'Haul') returning job_id",
                 {org_});
  }
  std::int64_t backendId(const std::string& jobId) {
    return std::stoll(value("select id::text from public.jobs where job_id = $1", {jobId}));
  }
  // Joins the block's texts with line breaks, heading first, so one comparison checks wording,
  // order and that nothing else is shown.
  static std::string verdict(WidgetTester& t) {
    std::string out;
    for (auto* e : t.findAll(find::descendant(keyed("job-tow-verdict"), find::byKind("Text")))) {
      if (!out.empty()) out += "\n";
      // The predicate matches this one element by address, which gets at its props through the
      // tester.
      out += t.props<RawTextProps>(find::byPredicate([e](Element& x) { return &x == e; })).text;
    }
    return out;
  }

  testing::ManagedDatabase local_;
};

// The numbers break three limits at once: 12000 is over both the trailer's 10000 and the truck's
// 10000, and 9000 curb weight plus 12000 makes 21000 against a GCWR of 20000. With 7,500 the sum
// is 16500 and each limit holds.
TEST_F(TowCheckCardTest, TheSavedPlanShowsItsVerdictAndTheWeightAsTyped) {
  const auto truck = vehicle("vehicle", "7",
                             ", gcwr_lbs, max_trailer_lbs, max_tongue_lbs, curb_weight_lbs",
                             ", 20000, 10000, 1000, 9000");
  const auto trailer = vehicle("trailer", "T1", ", gvwr_lbs, tongue_weight_lbs", ", 10000, 1000");
  const std::string job = newJob();
  wait(JobTowService::instance().save(backendId(job), truck, trailer, 12000));

  WidgetTester t({.size = {700, 1000}});
  open(t, job);
  EXPECT_EQ(text(t, "job-tow-weight"), "12000");
  EXPECT_EQ(verdict(t),
            "Not rated for this tow.\n"
            "The load (12000 lbs) is over the trailer GVWR (10000 lbs).\n"
            "The load (12000 lbs) is over the truck tow rating (10000 lbs).\n"
            "Truck curb weight plus the load (21000 lbs) is over the GCWR (20000 lbs).");
  picture(t, "tow_card_light");

  type(t, "job-tow-weight", "7,500");
  EXPECT_EQ(verdict(t), "Rated for this trailer and this load.");
  // The number rules refuse "7.5", so the verdict treats the weight as not entered instead of
  // rounding it.
  type(t, "job-tow-weight", "7.5");
  EXPECT_EQ(verdict(t), "Ratings are incomplete.\nEnter the loaded weight this job will tow.");

  // Differs from the stored 12000, so the query below can tell that this save was written.
  type(t, "job-tow-weight", "10,000");
  // The save takes a moment, so the frame after the tap shows it running however fast the
  // backend is.
  {
    // Slows writes for this job's row only, and only until the block ends.
    const supabase::testing::SlowedWrites slow(*env_, "public.job_tow_checks", "insert or update",
                                               "new.job_id = " + std::to_string(backendId(job)));
    t.tap(keyed("job-tow-save"));
    // One frame, not a settle, which could run past the state being checked.
    t.pump();
    EXPECT_TRUE(t.exists(find::descendant(keyed("job-tow-save"), find::text("Saving…"))));
    EXPECT_FALSE(enabled(t, "job-tow-save"));
    t.pumpUntil([&] { return t.exists(find::descendant(keyed("job-tow-save"),
                                                       find::text("Save tow check"))); },
                "saved");
  }
  // Reads weight and row count together: "10000 1" shows that the second save replaced the job's
  // plan and did not add another.
  EXPECT_EQ(value("select tow_weight_lbs::text || ' ' || count(*) over ()::text from "
                  "public.job_tow_checks where job_id = $1::bigint",
                  {std::to_string(backendId(job))}),
            "10000 1");
  EXPECT_EQ(t.snackBarText(), "");
}

// A weight the card cannot read used to be saved as no weight at all; now the save is refused
// under the field and the saved plan keeps its weight.
TEST_F(TowCheckCardTest, AWeightThatIsNoWholeNumberIsRefusedUnderTheFieldAndThePlanKept) {
  // No ratings are needed here, as only the field's message and the stored weight are checked.
  const auto truck = vehicle("vehicle", "7");
  const auto trailer = vehicle("trailer", "T1");
  const std::string job = newJob();
  wait(JobTowService::instance().save(backendId(job), truck, trailer, 12000));
  // A missing weight reads as "none", which keeps it apart from a stored 0.
  const auto stored = [&] {
    return value(
        "select coalesce(tow_weight_lbs::text, 'none') from public.job_tow_checks "
        "where job_id = $1::bigint",
        {std::to_string(backendId(job))});
  };
  WidgetTester t({.size = {700, 1000}});
  open(t, job);
  // The cases share one card and one row, so their order matters: the refused ones come first and
  // must leave 12000 in place, then each accepted one replaces the value before it.
  struct Case {
    const char* typed;
    const char* error;  // none: saved
    const char* stored;
  } cases[] = {{"ten", "Enter a number.", "12000"},
               {"-1", "Negative numbers are not allowed.", "12000"},
               {"7.5", "Enter a whole number.", "12000"},
               {"7500 lbs", "Enter a number.", "12000"},
               {"2,5", "Enter a number.", "12000"},  // never 25
               {"7,500", nullptr, "7500"},
               {"0", nullptr, "0"},
               {"", nullptr, "none"}};
  for (const auto& c : cases) {
    type(t, "job-tow-weight", c.typed);
    t.tap(keyed("job-tow-save"));
    // A refused save never changes the label, so this returns at once; an accepted one is waited
    // for until the label is back.
    t.pumpUntil(
        [&] {
          return t.exists(find::descendant(keyed("job-tow-save"), find::text("Save tow check")));
        },
        "the save");
    t.pumpAndSettle();
    // The text stays as typed in both outcomes; a saved "7,500" is not rewritten as "7500".
    EXPECT_EQ(text(t, "job-tow-weight"), c.typed);
    if (c.error)
      EXPECT_TRUE(t.exists(find::descendant(keyed("job-tow-weight"), find::text(c.error))))
          << c.typed;
    EXPECT_EQ(stored(), c.stored) << c.typed;
  }
}

// The load of 5000 is within the truck's 10000, so no problem is listed and the verdict rests on
// the missing ratings alone.
TEST_F(TowCheckCardTest, ReadOnlyUsersSeeThePlanButChangeNothing) {
  const auto truck = vehicle("vehicle", "7", ", max_trailer_lbs", ", 10000");
  const auto trailer = vehicle("trailer", "T1");
  const std::string job = newJob();
  wait(JobTowService::instance().save(backendId(job), truck, trailer, 5000));
  WidgetTester t({.size = {700, 1000}});
  open(t, job, /*readOnly=*/true, Brightness::dark);
  EXPECT_FALSE(t.exists(keyed("job-tow-save")));
  EXPECT_FALSE(editable(t, "job-tow-weight"));
  // A trailer without its GVWR cannot be confirmed, whatever else is within its rating.
  EXPECT_EQ(verdict(t),
            "Ratings are incomplete.\n"
            "Trailer GVWR is not on file. Scan its certification label.\n"
            "Tongue weight or the hitch rating is not on file.");
  picture(t, "tow_card_dark");
}

// Covers two ways to end up without a verdict: nothing to choose from, and a saved choice that the
// fleet no longer lists.
TEST_F(TowCheckCardTest, AJobWithoutIdOrTrailersOrWithARetiredTruck) {
  const auto truck = vehicle("vehicle", "7");
  {
    WidgetTester t({.size = {700, 1000}});
    open(t, "");
    EXPECT_TRUE(t.exists(keyed("job-tow-no-trailer")));
    EXPECT_EQ(verdict(t), "Choose a truck and a trailer.");
    // The empty weight passes validation, so the tap gets as far as the save, which writes nothing
    // because there is no job id.
    tap(t, "job-tow-save");
    EXPECT_EQ(value("select count(*)::text from public.job_tow_checks where organization_id = "
                    "$1::uuid",
                    {org_}),
              "0");
  }
  const auto trailer = vehicle("trailer", "T1", ", gvwr_lbs", ", 7000");
  const std::string job = newJob();
  wait(JobTowService::instance().save(backendId(job), truck, trailer, 5000));
  // Retired only after the plan was saved, so the plan still names a truck that the loaded fleet
  // lacks. The trailer is listed, hence no hint about adding one.
  sql("update public.fleet_vehicles set status = 'retired' where id = $1", {std::to_string(truck)});
  WidgetTester t({.size = {700, 1000}});
  open(t, job);
  EXPECT_FALSE(t.exists(keyed("job-tow-no-trailer")));
  EXPECT_EQ(verdict(t), "Choose a truck and a trailer.");
}

TEST_F(TowCheckCardTest, AFailedLoadOrSaveSaysSo) {
  const auto truck = vehicle("vehicle", "7");
  const auto trailer = vehicle("trailer", "T1");
  const std::string job = newJob();
  wait(JobTowService::instance().save(backendId(job), truck, trailer, 5000));
  // The organization id keeps the name apart from other runs; its hyphens must go because an
  // unquoted SQL name cannot hold them.
  std::string policy = "tow_refuse_" + org_;
  std::replace(policy.begin(), policy.end(), '-', '_');
  // Only updates are refused, so the card still loads its plan. That plan already has a row, which
  // makes the save an update.
  sql("create policy " + policy + " on public.job_tow_checks as restrictive for update to "
      "authenticated using (organization_id <> '" + org_ + "'::uuid)");
  {
    WidgetTester t({.size = {700, 1000}});
    open(t, job);
    tap(t, "job-tow-save");
    // Only the start is compared, since the rest is the backend's own error text.
    EXPECT_EQ(said(t).rfind("Could not save the tow check: ", 0), 0u);
    EXPECT_EQ(text(t, "job-tow-weight"), "5000");
  }
  // Lifted before the next stage, so that the fleet read is all that fails there.
  sql("drop policy " + policy + " on public.job_tow_checks");

  // Reads of this organization's fleet fail; a column in the divisor keeps the planner from
  // folding the error into every organization's reads.
  sql("create policy " + policy + " on public.fleet_vehicles as restrictive for select to "
      "authenticated using (case when organization_id = '" + org_ + "'::uuid and "
      "public.is_org_member('" + org_ + "'::uuid) then "
      "1 / (0 * length(unit_number)) = 1 else true end)");
  // For unit "7" the policy computes 1 / (0 * 1), which raises an error. A policy that was merely
  // false would hide the rows and look like an empty fleet, not a failed load.
  WidgetTester t({.size = {700, 1000}});
  open(t, job);
  EXPECT_TRUE(t.exists(find::text("Could not load the fleet.")));
  // The saved truck and trailer are not applied after a failed load, so the card asks for a
  // choice.
  EXPECT_EQ(verdict(t), "Choose a truck and a trailer.");
  // The policy lives in the database, not in the tester, and would outlast this test.
  sql("drop policy " + policy + " on public.fleet_vehicles");
}

}  // namespace
}  // namespace app
