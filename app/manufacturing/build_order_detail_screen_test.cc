// The build order detail screen headless on the app's router, its reads and writes answered by
// the test: the header, tabs and app bar by status; start, cancel and reopen; the traveler's
// station sheet; the phase menu with its dialogs; picking and the material handler; the chassis
// strip's moves; and one press per action while it runs.
#include "app/manufacturing/build_order_detail_screen.h"

#include <gtest/gtest.h>

#include <map>

#include "app/manufacturing/open_network_for_tests.h"
#include "app/services/foundation/table_changes.h"
#include "app/wexloom/nav/router_test_support.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

using testing::OpenNetwork;

using Refusal = base::Future<std::optional<std::string>>;
// Wraps a reply in an already resolved future. An empty optional means the action went through,
// and a text is the refusal the screen shows.
Refusal answer(std::optional<std::string> text) {
  return Refusal::ready(std::move(text));
}

struct Fakes {
  std::map<std::int64_t, BuildOrder> orders;
  std::vector<BuildMaterial> materials;
  std::vector<BuildPhase> phases;
  std::vector<std::string> calls;
  // Empty means the action is accepted. phaseRefusal is shared by start, complete and sign-off.
  std::optional<std::string> issueRefusal, reopenRefusal, phaseRefusal;
  std::string tracking = "none";
  std::vector<DropOffLocation> locations = {{1, "Warehouse", "warehouse"},
                                            {2, "Bay 3", "job_site"}};
  std::optional<std::int64_t> run;
  // While one of these holds a completer, the matching call returns its pending future, so a test
  // can look at the screen in the middle of the action and then complete it.
  std::optional<base::Completer<std::optional<std::string>>> pickHold, issueHold;
  std::optional<base::Completer<BuildOrder>> loadHold;
  // Counts the reads of the build order itself, which serves as the measure of how often the page
  // reloaded.
  int loads = 0;
  std::optional<std::string> machine;

  BuildOrderDetailServices services() {
    // Starts from the app's own set, and the assignments below replace every member of it. A
    // member added to the struct later keeps the app's version in these tests until it is assigned
    // here too.
    BuildOrderDetailServices s = BuildOrderDetailServices::app();
    s.getBuildOrder = [this](std::int64_t id) {
      // Counted before the hold and the lookup, so reads that are held or fail count as well.
      ++loads;
      if (loadHold) return loadHold->future();
      // An unknown id gives a failed future instead of throwing out of the call, so the error
      // arrives by the same path as a failed read.
      if (!orders.count(id))
        return base::Future<BuildOrder>::failed(
            std::make_exception_ptr(std::runtime_error("none")));
      return base::Future<BuildOrder>::ready(orders.at(id));
    };
    s.getMaterials = [this](std::int64_t) {
      return base::Future<std::vector<BuildMaterial>>::ready(materials);
    };
    s.getPhases = [this](std::int64_t) {
      return base::Future<std::vector<BuildPhase>>::ready(phases);
    };
    s.updateBuildOrderStatus = [this](std::int64_t id, std::string status) {
      calls.push_back("status " + status);
      // Stores the new status so that the next getBuildOrder returns it; without this a reloaded
      // page would still show the old status and its buttons.
      orders[id].status = status;
      return base::readyFuture();
    };
    // Only records the reason and answers; the stored order keeps its status, so a page read again
    // after an accepted reopen still has the old one.
    s.reopenBuildOrder = [this](std::int64_t, std::string reason) {
      calls.push_back("reopen " + reason);
      return answer(reopenRefusal);
    };
    s.issueChassisOnBuildStart = [this](std::int64_t) {
      // Recorded before the hold is checked, so an issue that is still pending already shows in
      // calls and a second one would show too.
      calls.push_back("issue");
      if (issueHold) return issueHold->future();
      return answer(issueRefusal);
    };
    s.releaseChassisOnCancel = [this](std::int64_t) {
      calls.push_back("release");
      return answer(std::nullopt);
    };
    s.unassignChassis = [this](std::int64_t) {
      calls.push_back("unassign");
      return answer(std::nullopt);
    };
    s.reassignChassis = [this](std::int64_t from, std::int64_t to) {
      calls.push_back("reassign " + std::to_string(from) + ">" + std::to_string(to));
      return answer(std::nullopt);
    };
    s.printChassisSlip = [this](std::int64_t id) {
      calls.push_back("slip " + std::to_string(id));
      return answer(std::nullopt);
    };
    // Returns every stored order in id order, including the one on screen and closed ones, so
    // picking valid chassis targets is left to the screen.
    s.listBuildOrders = [this] {
      std::vector<BuildOrder> out;
      for (const auto& [id, o] : orders) out.push_back(o);
      return base::Future<std::vector<BuildOrder>>::ready(out);
    };
    s.startPhase = [this](std::int64_t id) {
      calls.push_back("start " + std::to_string(id));
      return answer(phaseRefusal);
    };
    // std::to_string writes six decimals, so 2 hours are recorded as "complete 2 2.000000" for
    // phase 2, and missing hours as "none".
    s.completePhase = [this](std::int64_t id, std::optional<double> hours) {
      calls.push_back("complete " + std::to_string(id) + " " +
                      (hours ? std::to_string(*hours) : "none"));
      // An accepted completion marks build 7 as posted to finished goods whichever phase it was,
      // which is what lets a test expect the posting in the message. A refused one leaves the
      // order unchanged.
      if (!phaseRefusal) orders[7].fgPostedAt = base::DateTime::nowUtc();
      return answer(phaseRefusal);
    };
    s.signOffQualityPhase = [this](std::int64_t id, std::optional<std::string> notes) {
      calls.push_back("signoff " + std::to_string(id) + " " + notes.value_or("none"));
      return answer(phaseRefusal);
    };
    s.trackingMode = [this](std::int64_t) { return base::Future<std::string>::ready(tracking); };
    // A missing lot or serial is recorded as "-", so a pick of material 3 with neither reads "pick
    // 3 - -".
    s.recordPicked = [this](std::int64_t id, std::optional<std::string> lot,
                            std::optional<std::string> serial) {
      calls.push_back("pick " + std::to_string(id) + " " + lot.value_or("-") + " " +
                      serial.value_or("-"));
      if (pickHold) return pickHold->future();
      return answer(std::nullopt);
    };
    s.dropOffLocations = [this] {
      return base::Future<std::vector<DropOffLocation>>::ready(locations);
    };
    // Answers with run, which is empty unless a test sets it; the screen takes an empty run as
    // nothing left to pick.
    s.createRunFromBuild = [this](std::int64_t, std::int64_t location, std::string name) {
      calls.push_back("run " + std::to_string(location) + " " + name);
      return base::Future<std::optional<std::int64_t>>::ready(run);
    };
    s.costedSentence = [](std::int64_t) { return base::Future<std::string>::ready("On the BOM."); };
    s.machineFor = [this](BuildOrder) {
      return base::Future<std::optional<std::string>>::ready(machine);
    };
    // No filter means the full routing and is recorded as "(all)", which keeps it apart from a
    // single station's name.
    s.printTraveler = [this](std::vector<BuildMaterial>, BuildOrder, std::vector<BuildPhase>,
                             std::optional<std::string> filter) {
      calls.push_back("traveler " + filter.value_or("(all)"));
      return base::readyFuture();
    };
    return s;
  }
};

// Builds a phase of build 7, the order the harness seeds. The sequence follows the id, so id 2
// gets 20, and the work center is passed on untrimmed so tests can check the trimming.
BuildPhase phase(std::int64_t id, std::string name, std::string status,
                 std::optional<std::string> center = {}) {
  return {.id = id,
          .buildOrderId = 7,
          .sequence = int(id) * 10,
          .name = std::move(name),
          .workCenter = std::move(center),
          .status = std::move(status)};
}

// Starts the router on another page, so a test can change the seeded order and the other fakes
// before show() opens the build and its first reads run.
struct Harness : testing::RouterHarness {
  Fakes fakes;
  Harness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<OpenNetwork>());
    fakes.orders[7] = BuildOrder{.id = 7,
                                 .bomId = 3,
                                 .orderNumber = "BO-0007",
                                 .quantity = 2,
                                 .status = "planned",
                                 .requiredDate = base::DateTime::local(2026, 3, 5),
                                 .bomName = "Dump body"};
    settle();
  }
  // This body runs before the fakes member is destroyed, so the installed services, whose lambdas
  // point into it, are dropped first. Both settings are shared by the whole process and would
  // otherwise carry over into the next test.
  ~Harness() {
    BuildOrderDetailServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  // The services go in before the route opens, so the page's very first reads are already answered
  // by the fakes.
  void show(const std::string& location = "/build-orders/7") {
    BuildOrderDetailServices::setForTesting(fakes.services());
    open(location);
  }
  // Installs a new set over the same fakes without opening a route, so the page stays where it is
  // and calls keeps its earlier entries.
  void retest() { BuildOrderDetailServices::setForTesting(fakes.services()); }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  void menu(const std::string& key, const std::string& item) {
    tapKey(key);
    t.tap(text(item));
    settle();
  }
  // Matches only the start of the tab's label, since the counts after it differ from test to test.
  void routing() {
    t.tap(textContaining("Routing ("));
    settle();
  }
};

// The first harness sits in its own block so that it is destroyed before the second is built; both
// use the same process-wide services and network backend.
TEST(BuildOrderDetail, AStrangeIdIsNotFoundAndTheHeaderCountsPhasesAndShortages) {
  {
    Harness h;
    h.show("/build-orders/abc");
    EXPECT_TRUE(h.shows("Build order not found"));
  }
  Harness h;
  h.fakes.materials = {
      BuildMaterial{.id = 1, .partNumber = "P-1", .requiredQty = 2, .toPurchaseQty = 2},
      BuildMaterial{.id = 2, .partNumber = "P-2", .requiredQty = 1}};
  h.show();
  EXPECT_TRUE(h.shows("BO-0007"));
  EXPECT_TRUE(h.shows("Qty: 2 \u00b7 Due Mar 5, 2026"));
  // With no phases at all the progress reads 0%, so the empty routing must not lead to a division
  // by zero.
  EXPECT_TRUE(h.shows("0%"));
  // Only P-1 has a quantity to purchase, so one of the two materials counts as short.
  EXPECT_TRUE(h.shows("Materials (1 short)"));
  EXPECT_TRUE(h.shows("Routing (0/0)"));
  EXPECT_TRUE(h.shows("On the BOM."));
  h.routing();
  EXPECT_TRUE(h.shows("No phases defined"));
}

// Stock received and an inspection signed elsewhere reach the open page through their tables'
// notices; a notice of a table the page does not show reads nothing.
TEST(BuildOrderDetail, ReceiptsAndInspectionsElsewhereAreReadAgain) {
  Harness h;
  h.fakes.materials = {BuildMaterial{.id = 1, .partNumber = "P-1", .requiredQty = 8}};
  BuildPhase gate = phase(1, "Final check", "in_progress");
  gate.isQualityGate = true;
  h.fakes.phases = {gate};
  h.show();
  ASSERT_TRUE(h.shows("On hand: 0.0"));
  // The baseline is taken after the page has settled, so the first load is not counted among the
  // reloads.
  const int loads = h.fakes.loads;

  TableChanges::raise("jobs");
  h.settle();
  EXPECT_EQ(h.fakes.loads, loads);

  // The fake changes in place and the page is not reopened, so the new quantity can reach the
  // screen only through the notice raised next.
  h.fakes.materials[0].availableQty = 8;
  TableChanges::raise("parts");
  h.settle();
  EXPECT_TRUE(h.shows("On hand: 8.0"));

  h.fakes.phases[0].qualitySignedOffAt = base::DateTime::nowUtc();
  TableChanges::raise("quality_inspections");
  h.settle();
  h.routing();
  EXPECT_TRUE(h.t.exists(textContaining("Quality signed off")));
  // One reload for "parts" and one for "quality_inspections"; "jobs" added none, and neither did
  // switching to the Routing tab.
  EXPECT_EQ(h.fakes.loads, loads + 2);
}

// Only a planned build offers Start, and a draft has no menu either, which is why its item is
// null. The print, inspections, photos and history buttons are there in each of the five statuses.
TEST(BuildOrderDetail, TheAppBarFollowsTheStatus) {
  const struct {
    const char* status;
    bool start, menu;
    const char* firstItem;
  } cases[] = {{"draft", false, false, nullptr},
               {"planned", true, true, "Cancel build"},
               {"in_progress", false, true, "Cancel build"},
               {"cancelled", false, true, "Reopen work order"},
               {"complete", false, true, "Return a part (RMA)"}};
  for (const auto& c : cases) {
    Harness h;
    h.fakes.orders[7].status = c.status;
    h.show();
    EXPECT_EQ(h.has("build-detail-start"), c.start) << c.status;
    EXPECT_EQ(h.has("build-detail-menu"), c.menu) << c.status;
    for (const char* icon : {"build-detail-print", "build-detail-inspections",
                             "build-detail-photos", "build-detail-history"})
      EXPECT_TRUE(h.has(icon)) << c.status << " " << icon;
    if (c.firstItem) {
      h.tapKey("build-detail-menu");
      EXPECT_TRUE(h.shows(c.firstItem)) << c.status;
    }
  }
}

// The menu's return opens the raise-return sheet with the build's machine serial filled in.
TEST(BuildOrderDetail, ReturningAPartPrefillsTheMachineSerial) {
  Harness h;
  h.fakes.orders[7].status = "complete";
  h.fakes.orders[7].machineSerial = "SN-77";
  h.show();
  h.menu("build-detail-menu", "Return a part (RMA)");
  EXPECT_TRUE(h.shows("Return a part"));
  EXPECT_EQ(h.field("rma-machine"), "SN-77");
  h.tapKey("rma-cancel");
  EXPECT_FALSE(h.has("rma-machine"));
  EXPECT_TRUE(h.shows("BO-0007"));
}

TEST(BuildOrderDetail, ASpinnerUntilTheBuildIsRead) {
  Harness h;
  // The hold must be in place before show(), or the first read would resolve at once and the
  // spinner could not be observed.
  h.fakes.loadHold.emplace();
  h.show();
  EXPECT_TRUE(h.has("build-detail-loading"));
  EXPECT_FALSE(h.shows("BO-0007"));
  h.fakes.loadHold->complete(h.fakes.orders[7]);
  h.settle();
  EXPECT_TRUE(h.shows("BO-0007"));
}

TEST(BuildOrderDetail, ASecondStartWhileTheFirstRunsIssuesNoSecondChassis) {
  Harness h;
  h.fakes.orders[7].chassisVin = "1HGCM82633A004352";
  h.fakes.issueHold.emplace();
  h.show();
  h.tapKey("build-detail-start");
  EXPECT_FALSE(h.enabled("build-detail-start"));
  // Taps the button although it is disabled: the point is that the press has no effect while the
  // first start waits for its chassis issue.
  h.t.tap(byKey(ValueKey("build-detail-start")));
  h.settle();
  h.fakes.issueHold->complete(std::nullopt);
  h.settle();
  // The whole list is compared, which proves a single issue and also the order: the chassis is
  // issued first and the status is written only after that succeeds.
  EXPECT_EQ(h.fakes.calls, (std::vector<std::string>{"issue", "status in_progress"}));
}

TEST(BuildOrderDetail, AStartWhoseChassisIssueFailsStaysPlanned) {
  Harness h;
  h.fakes.orders[7].chassisVin = "1HGCM82633A004352";
  h.fakes.issueRefusal = "Chassis VIN 1HGCM82633A004352 is not on hand.";
  h.show();
  h.tapKey("build-detail-start");
  EXPECT_TRUE(h.shows("Chassis VIN 1HGCM82633A004352 is not on hand."));
  // The refused issue ends the start before any status write, so the build stays planned and its
  // Start button remains for another try.
  EXPECT_EQ(h.fakes.calls, std::vector<std::string>{"issue"});
  EXPECT_TRUE(h.has("build-detail-start"));

  h.waitOutSnackBar();
  h.fakes.issueRefusal.reset();
  h.retest();
  h.tapKey("build-detail-start");
  EXPECT_EQ(h.fakes.calls.back(), "status in_progress");
  EXPECT_FALSE(h.has("build-detail-start"));
}

TEST(BuildOrderDetail, CancelAsksAndReleasesAChassisOnlyWhenItWaitsInStock) {
  // A chassis is released only when one is assigned and not yet issued. An issued one is cancelled
  // without a release, and the dialog's text changes along with that choice.
  const struct {
    bool chassis, issued;
    const char* body;
    std::vector<std::string> calls;
  } cases[] = {
      {true,
       false,
       "The assigned chassis will return to unassigned inventory so it can be reassigned.",
       {"release", "status cancelled"}},
      {true, true, "Cancel this build order?", {"status cancelled"}},
      {false, false, "Cancel this build order?", {"status cancelled"}},
  };
  for (const auto& c : cases) {
    Harness h;
    if (c.chassis) h.fakes.orders[7].chassisVin = "1HGCM82633A004352";
    if (c.issued) h.fakes.orders[7].chassisIssuedAt = base::DateTime::nowUtc();
    h.show();
    h.menu("build-detail-menu", "Cancel build");
    EXPECT_TRUE(h.shows(c.body));
    h.tapKey("cancel-keep");
    EXPECT_TRUE(h.fakes.calls.empty()) << "Keep cancels nothing";
    h.menu("build-detail-menu", "Cancel build");
    h.tapKey("cancel-confirm");
    // Where there is a release it comes before the status write, so the list checks the order as
    // well as the calls.
    EXPECT_EQ(h.fakes.calls, c.calls) << c.body;
    EXPECT_FALSE(h.has("build-detail-start")) << "reloaded as cancelled";
  }
}

TEST(BuildOrderDetail, ReopenShowsTheRefusalOfABlankReasonAndNamesTheOrderWhenDone) {
  Harness h;
  h.fakes.orders[7].status = "complete";
  h.fakes.reopenRefusal = "Say why it is being reopened \u2014 it goes on the record.";
  h.show();
  h.menu("build-detail-menu", "Reopen work order");
  EXPECT_TRUE(h.shows("Reopen BO-0007?"));
  h.tapKey("reopen-confirm");
  EXPECT_TRUE(h.shows("Say why it is being reopened \u2014 it goes on the record."));
  // The dialog does not stop a blank reason itself. It passes the empty text on, hence the
  // trailing space in "reopen ", and shows the refusal that comes back.
  EXPECT_EQ(h.fakes.calls, std::vector<std::string>{"reopen "});

  h.waitOutSnackBar();
  h.fakes.reopenRefusal.reset();
  h.retest();
  h.menu("build-detail-menu", "Reopen work order");
  h.type("reopen-reason", "Drive board failed");
  h.tapKey("reopen-confirm");
  EXPECT_EQ(h.fakes.calls.back(), "reopen Drive board failed");
  EXPECT_TRUE(h.shows("BO-0007 reopened."));
}

TEST(BuildOrderDetail, TheTravelerSheetListsTrimmedStationsAndARoutingWithoutAnyPrintsAtOnce) {
  {
    Harness h;
    // " Weld " and "Weld" become one station after trimming, "weld" stays separate because case
    // counts, and the phase without a center adds none.
    h.fakes.phases = {phase(1, "Tack", "pending", " Weld "), phase(2, "Bead", "pending", "Weld"),
                      phase(3, "Pack", "pending"), phase(4, "Grind", "pending", "weld")};
    h.show();
    h.tapKey("build-detail-print");
    EXPECT_TRUE(h.shows("Full routing or one station"));
    EXPECT_TRUE(h.has("traveler-station-Weld"));
    EXPECT_TRUE(h.has("traveler-station-weld"));
    h.tapKey("traveler-station-Weld");
    EXPECT_EQ(h.fakes.calls, std::vector<std::string>{"traveler Weld"});
    h.tapKey("build-detail-print");
    h.tapKey("traveler-full");
    EXPECT_EQ(h.fakes.calls.back(), "traveler (all)");
  }

  // A blank center and a missing one are both dropped. An empty list means there is nothing to
  // choose from, so the traveler below prints at once without the sheet.
  EXPECT_EQ(travelerStations({phase(1, "a", "pending", "  "), phase(2, "b", "pending")}),
            std::vector<std::string>{});
  Harness bare;
  bare.fakes.phases = {phase(1, "Pack", "pending")};
  bare.show();
  bare.tapKey("build-detail-print");
  EXPECT_EQ(bare.fakes.calls, std::vector<std::string>{"traveler (all)"});
}

TEST(BuildOrderDetail, MachineHistoryNeedsSomethingToAttachTo) {
  Harness h;
  h.show();
  h.tapKey("build-detail-history");
  EXPECT_TRUE(h.shows("Assign a chassis VIN or machine serial first so history can attach."));
  h.waitOutSnackBar();
  h.fakes.machine = "m-1";
  h.retest();
  h.tapKey("build-detail-history");
  EXPECT_EQ(h.stack().back(), "/machines/m-1");
}

TEST(BuildPhaseCard, SubtitleAndMenuFollowTheState) {
  BuildPhase gate = phase(1, "QC", "pending", " Weld ");
  gate.isQualityGate = true;
  gate.estimatedHours = 2;
  // 1.25 is exact in binary and the expected text is 1.3, so a tie rounds up here; printf's usual
  // rounding of ties to even would give 1.2.
  gate.actualHours = 1.25;
  gate.plannedStart = base::DateTime::local(2026, 3, 5);
  gate.plannedEnd = base::DateTime::local(2026, 3, 6);
  EXPECT_EQ(phaseSubtitle(gate),
            "Quality sign-off required \u00b7 Station: Weld \u00b7 2.0h est. \u00b7 1.3h actual "
            "\u00b7 Mar 5 "
            "\u00b7 \u2192 Mar 6");
  using Values = std::vector<std::string>;
  BuildPhase signedGate = gate;
  signedGate.qualitySignedOffAt = base::DateTime::nowUtc();
  signedGate.status = "complete";
  // A gate that is complete but unsigned still offers its sign-off; the menu is empty only once it
  // is signed as well.
  BuildPhase completeGate = gate;
  completeGate.status = "complete";
  // A skipped phase can be started like a pending one, while a running one can only be completed.
  // An unsigned gate still offers "complete", so refusing that is left to the service.
  const struct {
    BuildPhase p;
    Values values;
  } cases[] = {
      {phase(2, "a", "pending"), {"start", "complete"}},
      {phase(2, "a", "skipped"), {"start", "complete"}},
      {phase(2, "a", "in_progress"), {"complete"}},
      {phase(2, "a", "complete"), {}},
      {gate, {"start", "signoff", "complete"}},
      {completeGate, {"signoff"}},
      {signedGate, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(phaseMenuValues(c.p), c.values) << c.p.status;
  EXPECT_EQ(phaseSubtitle(signedGate).substr(0, 18), "Quality signed off");
}

TEST(BuildOrderDetailPhases, RefusalsShowAsTheyAreAndCancelCompletesNothing) {
  Harness h;
  BuildPhase p = phase(2, "Bead", "in_progress", "Weld");
  p.estimatedHours = 2;
  h.fakes.phases = {phase(1, "Tack", "complete"), p};
  h.show();
  h.routing();
  EXPECT_TRUE(h.shows("Routing (1/2)"));
  EXPECT_TRUE(h.has("phase-done-1"));
  h.menu("phase-menu-2", "Mark complete");
  // The field is filled from the phase's estimated 2 hours, shown with one decimal.
  EXPECT_EQ(h.field("phase-hours"), "2.0");
  h.tapKey("phase-hours-cancel");
  EXPECT_TRUE(h.fakes.calls.empty()) << "Cancel completes nothing";

  h.fakes.phaseRefusal = "Quality sign-off is required before completing this gate.";
  h.retest();
  h.menu("phase-menu-2", "Mark complete");
  h.tapKey("phase-hours-complete");
  EXPECT_TRUE(h.shows("Quality sign-off is required before completing this gate."));
  h.waitOutSnackBar();

  // Letters or a minus stay in the field with the reason under it and complete nothing; a blank
  // field completes without hours.
  h.fakes.phaseRefusal.reset();
  h.retest();
  h.menu("phase-menu-2", "Mark complete");
  // The refused completion above was recorded too, so the count is compared with this value and
  // not with zero.
  const std::size_t before = h.fakes.calls.size();
  // The dialog stays open after each rejected entry, so the second value is typed into the same
  // field.
  for (const auto& [typed, reason] : std::vector<std::pair<std::string, std::string>>{
           {"abc", "Enter a number."}, {"-1", "Negative numbers are not allowed."}}) {
    h.type("phase-hours", typed);
    h.tapKey("phase-hours-complete");
    EXPECT_TRUE(h.shows(reason)) << typed;
    EXPECT_EQ(h.field("phase-hours"), typed);
    EXPECT_EQ(h.fakes.calls.size(), before) << typed;
  }
  h.type("phase-hours", "");
  h.tapKey("phase-hours-complete");
  EXPECT_EQ(h.fakes.calls.back(), "complete 2 none");
  // The accepted completion made the fake mark the order as posted, and the message adds the
  // posting to the plain "Phase complete".
  EXPECT_TRUE(h.shows("Phase complete \u00b7 FG posted to inventory"));
}

TEST(BuildOrderDetailMaterials, GroupsSerialPickOnePickPerPressAndNothingLeft) {
  Harness h;
  // The purchase quantity of 2 puts the second row in the group to buy, and having no part number
  // it is named by its part id, "Part #20". The picked row costs 4 × 12.50 = 50.00 and has no pick
  // button.
  h.fakes.materials = {
      BuildMaterial{.id = 3, .partId = 30, .partNumber = "SER-1", .requiredQty = 1},
      BuildMaterial{.id = 2, .partId = 20, .requiredQty = 2, .toPurchaseQty = 2},
      BuildMaterial{.id = 1,
                    .partNumber = "P-1",
                    .description = "Bolt",
                    .requiredQty = 4,
                    .pickedQty = 4,
                    .status = "picked",
                    .unitCostAtPick = 12.5}};
  h.show();
  EXPECT_TRUE(h.shows("Need to Purchase (1)"));
  EXPECT_TRUE(h.shows("Part #20"));
  EXPECT_TRUE(h.shows("Buy: 2.0"));
  EXPECT_TRUE(h.shows("In Stock (2)"));
  EXPECT_TRUE(h.shows("Cost: $50.00"));
  EXPECT_FALSE(h.has("material-pick-1"));

  h.fakes.tracking = "serial";
  h.retest();
  h.tapKey("material-pick-3");
  EXPECT_TRUE(h.shows("Serial pick"));
  EXPECT_TRUE(h.shows("Serial number"));
  h.tapKey("pick-cancel");
  EXPECT_TRUE(h.fakes.calls.empty());

  h.fakes.pickHold.emplace();
  h.retest();
  h.tapKey("material-pick-3");
  h.tapKey("pick-confirm");
  // Pressed while the pick of material 3 is still held. The list checked below has only that one
  // pick, so the press on another row is dropped and not queued.
  h.tapKey("material-pick-2");
  EXPECT_FALSE(h.enabled("material-pick-2")) << "disabled while a pick runs";
  h.fakes.pickHold->complete(std::nullopt);
  h.settle();
  EXPECT_EQ(h.fakes.calls, std::vector<std::string>{"pick 3 - -"});
  EXPECT_TRUE(h.shows("Material picked into WIP."));
  h.waitOutSnackBar();

  h.tapKey("materials-send-handler");
  EXPECT_TRUE(h.shows("Where should they drop these off?"));
  // The location's type is stored as "job_site" and shown with a space.
  EXPECT_TRUE(h.shows("job site"));
  h.tapKey("drop-off-2");
  EXPECT_EQ(h.fakes.calls.back(), "run 2 Bay 3");
  EXPECT_TRUE(h.shows("Nothing left to pick on this build."));
}

// 1000 over 4 units gives 250 each, and a quantity of 0 gives 0 instead of dividing. An estimate
// of 1000.004 is only 0.004 away, so the sign is 0 though the wording still says under; 900 gives
// 1 and 1100 gives -1.
TEST(BuildOrderStrips, CostFiguresVarianceAndFinishedGoods) {
  const struct {
    double wip, quantity, estimate;
    double unit;
    int sign;
    const char* ending;
  } cases[] = {{1000, 4, 0, 250, 1, " over"},   {1000, 0, 0, 0, 1, " over"},
               {1000, 4, 900, 250, 1, " over"}, {1000, 4, 1000.004, 250, 0, " under"},
               {1000, 4, 1000, 250, 0, ""},     {1000, 4, 1100, 250, -1, " under"}};
  for (const auto& c : cases) {
    BuildOrder o{.quantity = c.quantity, .wipTotal = c.wip, .estimatedMaterialCost = c.estimate};
    EXPECT_DOUBLE_EQ(actualUnitCost(o), c.unit);
    // Rows without an estimate check the unit cost only, as there is nothing to compare the cost
    // with.
    if (c.estimate == 0) continue;
    EXPECT_EQ(varianceSign(o), c.sign) << c.estimate;
    const std::string text = varianceText(o);
    EXPECT_EQ(text.substr(text.size() - std::string(c.ending).size()), c.ending) << text;
  }
  // Posted but without a quantity, so the line shows "?" in place of the count.
  BuildOrder stocked{.fgPostedAt = base::DateTime::nowUtc(), .fgUnitCost = 250};
  EXPECT_EQ(finishedGoodsLine(stocked),
            "? units @ $250.00 each \u00b7 this is the inventory unit cost written at receipt");
  stocked.fgQty = 4;
  stocked.finishedPartId = 12;
  EXPECT_EQ(finishedGoodsLine(stocked).substr(0, 15), "4 units @ $250.");
  EXPECT_NE(finishedGoodsLine(stocked).find(" (part #12)"), std::string::npos);
  // With nothing posted and no finished part the line is empty; a finished part alone is enough to
  // give it text.
  EXPECT_EQ(finishedGoodsLine(BuildOrder{}), "");
  EXPECT_EQ(finishedGoodsLine(BuildOrder{.finishedPartId = 12}).substr(0, 12), "FG part #12 ");
}

TEST(BuildOrderStrips, TheChassisMovesToAnotherBuildWhoseScreenTakesThisOnesPlace) {
  Harness h;
  h.fakes.orders[7].chassisVin = "1HGCM82633A004352";
  h.fakes.orders[7].chassisMake = "FORD";
  h.fakes.orders[7].customerName = "Acme";
  h.fakes.orders[7].jobRef = "J-9";
  // Build 8 has no chassis but is complete, so it is not offered as a target; once it is planned,
  // below, it is.
  h.fakes.orders[8] = BuildOrder{.id = 8, .orderNumber = "BO-0008", .status = "complete"};
  h.show();
  EXPECT_TRUE(h.shows("FORD"));
  EXPECT_TRUE(h.shows("Acme \u00b7 Job J-9 \u00b7 In inventory until start"));
  h.tapKey("chassis-reassign");
  h.tapKey("chassis-move");
  EXPECT_TRUE(h.shows("No open builds without a chassis."));
  h.waitOutSnackBar();

  h.fakes.orders[8].status = "planned";
  h.retest();
  h.tapKey("chassis-reassign");
  h.tapKey("chassis-move");
  EXPECT_TRUE(h.shows("Assign chassis to"));
  h.tapKey("chassis-target-8");
  // The slip is printed for the build that receives the chassis, and only after the move.
  EXPECT_EQ(h.fakes.calls, (std::vector<std::string>{"reassign 7>8", "slip 8"}));
  EXPECT_EQ(h.stack().back(), "/build-orders/8");
  const auto stack = h.stack();
  // The new build's route replaces this one instead of going on top of it, so going back does not
  // return to the build that gave up its chassis.
  EXPECT_EQ(std::count(stack.begin(), stack.end(), "/build-orders/7"), 0);
}

TEST(BuildOrderStrips, UnassignKeepsTheChassisInStockAndNoLocationStopsTheHandoff) {
  Harness h;
  h.fakes.orders[7].chassisVin = "1HGCM82633A004352";
  h.fakes.materials = {BuildMaterial{.id = 1, .partId = 10, .partNumber = "P-1", .requiredQty = 1}};
  h.fakes.locations.clear();
  h.show();
  h.tapKey("chassis-reassign");
  EXPECT_TRUE(h.shows("Free VIN if the sale was canceled"));
  h.tapKey("chassis-unassign");
  // Unassigning is the only write: the build's status is left alone.
  EXPECT_EQ(h.fakes.calls, std::vector<std::string>{"unassign"});

  h.tapKey("materials-send-handler");
  EXPECT_TRUE(h.shows("Add a drop-off location first."));
  // The one call is the earlier unassign; with no drop-off location the handoff stops before a run
  // is created.
  EXPECT_EQ(h.fakes.calls.size(), 1u) << "no run without a drop-off";
}

}  // namespace
}  // namespace app
