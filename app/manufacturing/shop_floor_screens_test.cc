// The work-instruction packet and the traveler view headless on the app's router, their reads and
// writes answered by the test: steps from a build's phases or a BOM's operations, checks through
// the build's rules and their refusals, checks of a packet that do not stay, a failed load; the
// traveler's rows, the estimate it prices only once, and its copy.
#include "app/manufacturing/shop_floor_screens.h"

#include <gtest/gtest.h>

#include <map>

#include "app/wexloom/nav/router_test_support.h"
#include "engine/core/clipboard.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

BuildPhase phase(int sequence, std::string name, std::string status,
                 std::optional<double> hours = {}) {
  return {.id = sequence * 100,
          .buildOrderId = 7,
          .sequence = sequence,
          .name = std::move(name),
          .workCenter = "Weld",
          .estimatedHours = hours,
          .status = std::move(status)};
}

struct Fakes {
  std::map<std::int64_t, BuildOrder> orders;
  std::map<std::int64_t, std::vector<BuildPhase>> phases;
  std::vector<AssemblyBom> boms;
  std::map<std::int64_t, std::vector<BomOperation>> operations;
  std::exception_ptr loadFailure;
  struct Check {
    std::int64_t phaseId;
    bool done;
  };
  std::vector<Check> checks;
  std::optional<std::string> refusal;
  std::optional<TravelerDocument> traveler;
  std::vector<std::int64_t> snapshots;

  ShopFloorScreenServices services() {
    ShopFloorScreenServices s = ShopFloorScreenServices::app();
    s.getBuildOrder = [this](std::int64_t id) {
      if (loadFailure) return base::Future<BuildOrder>::failed(loadFailure);
      return base::Future<BuildOrder>::ready(orders.at(id));
    };
    s.getPhases = [this](std::int64_t id) {
      return base::Future<std::vector<BuildPhase>>::ready(phases[id]);
    };
    s.listAllBoms = [this] { return base::Future<std::vector<AssemblyBom>>::ready(boms); };
    s.getOperationsForBom = [this](std::int64_t id) {
      return base::Future<std::vector<BomOperation>>::ready(operations[id]);
    };
    s.setStepDone = [this](BuildOrder, BuildPhase p, bool done) {
      checks.push_back({p.id, done});
      if (!refusal)
        for (auto& stored : phases[p.buildOrderId])
          if (stored.id == p.id) stored.status = done ? "complete" : "pending";
      return base::Future<std::optional<std::string>>::ready(refusal);
    };
    s.buildTraveler = [this](std::int64_t) {
      if (loadFailure) return base::Future<std::optional<TravelerDocument>>::failed(loadFailure);
      return base::Future<std::optional<TravelerDocument>>::ready(traveler);
    };
    s.snapshotEstimates = [this](std::int64_t id) {
      snapshots.push_back(id);
      // The stored build now carries its estimate.
      if (traveler) traveler->order.estimatedMaterialCost = 16;
      return base::readyFuture();
    };
    return s;
  }
};

struct Harness : testing::RouterHarness {
  Fakes fakes;
  Harness() : RouterHarness("/make") {
    fakes.boms = {AssemblyBom{.id = 5, .name = "Dump body", .revision = "B"}};
    fakes.operations[5] = {
        BomOperation{.id = 1, .sequence = 30, .name = "Paint", .estimatedHours = 2},
        BomOperation{.id = 2,
                     .sequence = 10,
                     .name = "  ",
                     .description = "Cut rails",
                     .estimatedHours = 0,
                     .notes = "Deburr"},
        BomOperation{
            .id = 3, .sequence = 20, .name = "Weld", .estimatedHours = 1.5, .workCenter = "Weld"}};
    fakes.orders[7] = BuildOrder{
        .id = 7, .bomId = 5, .orderNumber = "BO-0007", .quantity = 2, .status = "in_progress"};
    fakes.phases[7] = {phase(10, "Frame", "complete", 2), phase(20, "Tack", "complete"),
                       phase(30, "Bead", "pending", 1)};
    settle();
  }
  ~Harness() { ShopFloorScreenServices::setForTesting(std::nullopt); }
  void show(const std::string& location) {
    ShopFloorScreenServices::setForTesting(fakes.services());
    open(location);
  }
  bool ticked(int sequence) {
    return t.props<ToggleProps>(descendant(byKey(ValueKey("work-step-" + std::to_string(sequence))),
                                           byKind("Toggle")))
               .value == true;
  }
};

TEST(WorkInstructionsScreen, APacketListsTheBomsOperationsAndItsChecksDoNotStay) {
  Harness h;
  h.show("/boms/5/instructions");
  EXPECT_TRUE(h.shows("Dump body"));
  EXPECT_TRUE(h.shows("This is the packet. Open a build to check steps off."));
  EXPECT_TRUE(h.shows("Rev B. Check a step when it is done."));
  EXPECT_TRUE(h.shows("10. Step"));
  EXPECT_TRUE(h.shows("Cut rails\n\nDeburr"));
  EXPECT_TRUE(h.shows("20. Weld"));
  EXPECT_TRUE(h.shows("Weld\n1.5 hr"));
  EXPECT_TRUE(h.shows("30. Paint"));
  EXPECT_TRUE(h.shows("2.0 hr"));

  h.tapKey("work-step-20");
  EXPECT_TRUE(h.ticked(20));
  EXPECT_TRUE(h.fakes.checks.empty()) << "a packet writes nothing";
  (void)h.router->pop();
  h.settle();
  h.show("/boms/5/instructions");
  EXPECT_FALSE(h.ticked(20));
}

TEST(WorkInstructionsScreen, ALiveBuildChecksThroughItsRulesAndShowsARefusalAsIs) {
  Harness h;
  h.show("/build-orders/7/instructions");
  EXPECT_TRUE(h.shows("BO-0007"));
  EXPECT_TRUE(h.shows("Run this build in this order. Checks stick."));
  EXPECT_TRUE(h.shows("10. Frame"));
  EXPECT_TRUE(h.shows("2.0 hr")) << "a phase's station is not shown";
  EXPECT_TRUE(h.ticked(10));
  EXPECT_TRUE(h.ticked(20));
  EXPECT_FALSE(h.ticked(30));

  h.fakes.refusal = "Quality must sign off \u201cTack\u201d before the next process.";
  ShopFloorScreenServices::setForTesting(h.fakes.services());
  h.tapKey("work-step-30");
  ASSERT_EQ(h.fakes.checks.size(), 1u);
  EXPECT_EQ(h.fakes.checks[0].phaseId, 3000);
  EXPECT_TRUE(h.fakes.checks[0].done);
  EXPECT_TRUE(h.shows("Quality must sign off \u201cTack\u201d before the next process."));
  EXPECT_FALSE(h.ticked(30)) << "a refused check leaves the box";

  h.waitOutSnackBar();
  h.fakes.refusal.reset();
  ShopFloorScreenServices::setForTesting(h.fakes.services());
  h.tapKey("work-step-30");
  EXPECT_TRUE(h.ticked(30));
  h.tapKey("work-step-10");
  ASSERT_EQ(h.fakes.checks.size(), 3u);
  EXPECT_FALSE(h.fakes.checks[2].done);
  EXPECT_FALSE(h.ticked(10));
}

TEST(WorkInstructionsScreen, ABuildWithoutPhasesShowsItsBomsOperations) {
  Harness h;
  h.fakes.phases[7].clear();
  h.show("/build-orders/7/instructions");
  EXPECT_TRUE(h.shows("Run this build in this order. Checks stick."));
  EXPECT_TRUE(h.shows("20. Weld"));
  h.tapKey("work-step-20");
  EXPECT_TRUE(h.fakes.checks.empty());
  EXPECT_FALSE(h.ticked(20));
}

TEST(WorkInstructionsScreen, NoStepsAndAnIdThatIsNotANumber) {
  Harness h;
  h.fakes.operations[5].clear();
  h.show("/boms/5/instructions");
  EXPECT_TRUE(h.shows("No steps yet."));
  EXPECT_TRUE(h.shows("Add operations on the BOM. They become the packet the cell runs."));
  h.tapKey("work-instructions-open-bom");
  EXPECT_EQ(h.stack().back(), "/boms/5");

  h.show("/build-orders/abc/instructions");
  EXPECT_TRUE(h.shows("Work instructions"));
  EXPECT_TRUE(h.shows("No steps yet."));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("work-instructions-open-bom"))));
}

TEST(WorkInstructionsScreen, AFailedLoadShowsItsTextWithRetry) {
  Harness h;
  h.fakes.loadFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.show("/build-orders/7/instructions");
  EXPECT_TRUE(h.shows("backend unreachable"));
  h.fakes.loadFailure = nullptr;
  ShopFloorScreenServices::setForTesting(h.fakes.services());
  h.tapKey("work-instructions-retry");
  EXPECT_TRUE(h.shows("10. Frame"));
}

TEST(TravelerPrintScreen, ShowsTheRoutingAndMaterialsAndPricesTheEstimateOnce) {
  Harness h;
  TravelerDocument doc{.order = BuildOrder{.id = 12,
                                           .bomId = 5,
                                           .orderNumber = "BO-0012",
                                           .quantity = 2,
                                           .status = "planned",
                                           .bomName = "Dump body"}};
  doc.operations = {BomOperation{.id = 1,
                                 .sequence = 20,
                                 .name = "Weld",
                                 .estimatedHours = 1.5,
                                 .workCenter = "Weld",
                                 .travelerNotes = "Tack first",
                                 .setupMinutes = 15,
                                 .runMinutesPerUnit = 4}};
  doc.materials = {BuildMaterial{
      .id = 3, .partNumber = "P-1", .requiredQty = 4, .availableQty = 1, .pickedQty = 2}};
  h.fakes.traveler = doc;
  h.show("/traveler/12");
  EXPECT_TRUE(h.shows("BO-0012"));
  EXPECT_TRUE(h.shows("Qty 2.0 \u00b7 status planned"));
  EXPECT_TRUE(h.shows("20. Weld"));
  EXPECT_TRUE(h.shows("Weld \u00b7 1.5h \u00b7 setup 15.0m \u00b7 run 4.0m/u \u00b7 Tack first"));
  EXPECT_TRUE(h.shows("Req 4.0 \u00b7 avail 1.0 \u00b7 picked 2.0"));
  EXPECT_EQ(h.fakes.snapshots, std::vector<std::int64_t>{12});

  (void)h.router->pop();
  h.settle();
  h.show("/traveler/12");
  EXPECT_EQ(h.fakes.snapshots.size(), 1u) << "a second visit keeps the first estimate";

  h.tapKey("traveler-copy");
  EXPECT_TRUE(h.shows("Traveler copied \u2014 paste into print/PDF."));
  auto copied = Clipboard::getText();
  h.settle();
  ASSERT_TRUE(copied.isReady());
  EXPECT_EQ(copied.get().value_or("").substr(0, 20), "TRAVELER \u00b7 BO-0012\n");
}

TEST(TravelerPrintScreen, AMissingBuildIsNotFoundAndPricesNothing) {
  Harness h;
  h.show("/traveler/abc");
  EXPECT_TRUE(h.shows("Not found"));
  EXPECT_TRUE(h.shows("Traveler"));
  EXPECT_TRUE(h.fakes.snapshots.empty());
  EXPECT_FALSE(h.enabled("traveler-copy"));
}

}  // namespace
}  // namespace app
