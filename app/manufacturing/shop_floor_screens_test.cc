// The work-instruction packet and the traveler view headless on the app's router, their reads and
// writes answered by the test: steps from a build's phases or a BOM's operations, checks through
// the build's rules and their refusals, checks of a packet that do not stay, a failed load; the
// traveler's rows, the estimate it prices only once, and its copy.
#include "app/manufacturing/shop_floor_screens.h"

#include <gtest/gtest.h>

#include <map>

#include "app/manufacturing/open_network_for_tests.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/core/clipboard.h"
#include "engine/widgets/dropdown.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// The id is the sequence times 100, so step 30 has id 3000 and a test can tell which of the two a
// screen sent. The build id is fixed at 7, which is also the key under which setStepDone looks the
// phase up.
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

using testing::OpenNetwork;

// An in-memory backend: some fields are the answers the screens read, others record what the
// screens wrote. The service lambdas hold a pointer to this object, so it has to outlive the
// services installed from it.
struct Fakes {
  std::map<std::int64_t, BuildOrder> orders;
  std::map<std::int64_t, std::vector<BuildPhase>> phases;
  std::vector<AssemblyBom> boms;
  std::map<std::int64_t, std::vector<BomOperation>> operations;
  // While set, getBuildOrder and buildTraveler fail with it; the reads of phases, BOMs and
  // operations still answer.
  std::exception_ptr loadFailure;
  struct Check {
    std::int64_t phaseId;
    bool done;
  };
  // Holds the calls to setStepDone in order, refused ones included.
  std::vector<Check> checks;
  // When set, a check is answered with this text and the stored phase stays as it was.
  std::optional<std::string> refusal;
  std::optional<TravelerDocument> traveler;
  // One entry per request to price an estimate, so its size tells how often the screen asked.
  std::vector<std::int64_t> snapshots;
  std::vector<ShopLoadLine> load;
  std::vector<WoVarianceLine> variance;
  // Fails the shop load alone; the variance and genealogy reads still answer.
  std::exception_ptr hubFailure;
  // Keyed by the parent's serial, with the most recently recorded link first.
  std::map<std::string, std::vector<SerialGenealogyNode>> genealogy;
  struct Link {
    // No value and an empty string are different here, which lets a test check that a blank field
    // is sent as no value.
    std::optional<std::string> lot, serial;
    std::string parent;
    double quantity;
  };
  std::vector<Link> links;
  std::vector<WorkstationQueueItem> queue;
  std::exception_ptr queueFailure;
  // Keeps the number of phases passed, not the phases themselves, and drops the materials.
  struct Print {
    std::int64_t orderId;
    std::size_t phases;
    std::optional<std::string> filter;
  };
  std::vector<Print> prints;
  std::exception_ptr printFailure;

  // Starts from the app's services and replaces the calls set below. The lambdas read the fields
  // when they are called, not when they are made.
  ShopFloorScreenServices services() {
    ShopFloorScreenServices s = ShopFloorScreenServices::app();
    s.getBuildOrder = [this](std::int64_t id) {
      if (loadFailure) return base::Future<BuildOrder>::failed(loadFailure);
      // at() throws for an id the test did not set up, where operator[] would quietly answer with
      // a default build.
      return base::Future<BuildOrder>::ready(orders.at(id));
    };
    s.getPhases = [this](std::int64_t id) {
      // An unknown id answers with an empty list, the case of a build that has no phases;
      // operator[] also adds that empty entry to the map.
      return base::Future<std::vector<BuildPhase>>::ready(phases[id]);
    };
    s.listAllBoms = [this] { return base::Future<std::vector<AssemblyBom>>::ready(boms); };
    s.getOperationsForBom = [this](std::int64_t id) {
      return base::Future<std::vector<BomOperation>>::ready(operations[id]);
    };
    s.setStepDone = [this](BuildOrder, BuildPhase p, bool done) {
      // Recorded before the refusal is looked at, so a test can see that a refused attempt did
      // reach the service.
      checks.push_back({p.id, done});
      // An accepted check changes the stored phase, so a screen that reads the phases again sees
      // it. Unchecking sets "pending" whatever the status was before the step was completed.
      if (!refusal)
        for (auto& stored : phases[p.buildOrderId])
          if (stored.id == p.id) stored.status = done ? "complete" : "pending";
      // An empty optional means the check was accepted; text is the reason it was refused.
      return base::Future<std::optional<std::string>>::ready(refusal);
    };
    s.buildTraveler = [this](std::int64_t) {
      if (loadFailure) return base::Future<std::optional<TravelerDocument>>::failed(loadFailure);
      return base::Future<std::optional<TravelerDocument>>::ready(traveler);
    };
    s.snapshotEstimates = [this](std::int64_t id) {
      // The id is noted first, then the estimate is written into the stored traveler. That second
      // part is what lets a later visit find a price and not ask again.
      snapshots.push_back(id);
      // The stored build now carries its estimate.
      if (traveler) traveler->order.estimatedMaterialCost = 16;
      return base::readyFuture();
    };
    s.shopLoad = [this] {
      if (hubFailure) return base::Future<std::vector<ShopLoadLine>>::failed(hubFailure);
      return base::Future<std::vector<ShopLoadLine>>::ready(load);
    };
    s.woVariance = [this] { return base::Future<std::vector<WoVarianceLine>>::ready(variance); };
    s.genealogyFor = [this](std::string serial) {
      return base::Future<std::vector<SerialGenealogyNode>>::ready(genealogy[serial]);
    };
    s.recordGenealogy = [this](std::optional<std::string> lot, std::optional<std::string> serial,
                               std::string parent, double quantity) {
      // Besides noting the call, this puts the link at the front of the parent's list, so a lookup
      // after saving returns it. operator[] creates the list for a parent that has none.
      links.push_back({lot, serial, parent, quantity});
      genealogy[parent].insert(
          genealogy[parent].begin(),
          SerialGenealogyNode{.childSerial = serial, .childLot = lot, .quantity = quantity});
      return base::readyFuture();
    };
    s.listOpenWorkstationQueue = [this] {
      if (queueFailure)
        return base::Future<std::vector<WorkstationQueueItem>>::failed(queueFailure);
      return base::Future<std::vector<WorkstationQueueItem>>::ready(queue);
    };
    // Print does not record materials, so an empty list is enough for the printing test.
    s.getMaterials = [](std::int64_t) {
      return base::Future<std::vector<BuildMaterial>>::ready({});
    };
    s.printTraveler = [this](std::vector<BuildMaterial>, BuildOrder order,
                             std::vector<BuildPhase> phases, std::optional<std::string> filter) {
      // Recorded before the failure is returned, so a failed print also adds an entry. The phases
      // counted here are the parameter, which hides the member of the same name.
      prints.push_back({order.id, phases.size(), filter});
      if (printFailure) return base::Future<void>::failed(printFailure);
      return base::readyFuture();
    };
    return s;
  }
};

// Starts the app's router at "/make" with one BOM (5) and one build (7) made from it. The fakes
// are not installed until show() or retest(), which gives a test room to change them first.
struct Harness : testing::RouterHarness {
  Fakes fakes;
  Harness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<OpenNetwork>());
    fakes.boms = {AssemblyBom{.id = 5, .name = "Dump body", .revision = "B"}};
    // Stored out of sequence (30, 10, 20). The operation at 10 has a name of spaces and zero
    // hours, to reach the fallbacks for a step that lacks them.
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
    // Two steps done and one open; the middle one has no estimate.
    fakes.phases[7] = {phase(10, "Frame", "complete", 2), phase(20, "Tack", "complete"),
                       phase(30, "Bead", "pending", 1)};
    settle();
  }
  // The destructor body runs before the members are destroyed, so the services pointing into fakes
  // are taken off while fakes still exists.
  ~Harness() {
    ShopFloorScreenServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  // Installs the fakes again without navigating, for a change made while the screen stays open.
  void retest() { ShopFloorScreenServices::setForTesting(fakes.services()); }
  // The services go in before the location opens, because the screen starts reading as it appears.
  void show(const std::string& location) {
    ShopFloorScreenServices::setForTesting(fakes.services());
    open(location);
  }
  // Takes the step's sequence, which is what the widget key is built from, and not the phase id.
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
  // A name of nothing but spaces is replaced by "Step" after the sequence number.
  EXPECT_TRUE(h.shows("10. Step"));
  // The description and the notes are joined with a blank line between them.
  EXPECT_TRUE(h.shows("Cut rails\n\nDeburr"));
  EXPECT_TRUE(h.shows("20. Weld"));
  // The station and the hours stand on separate lines. Paint was given no station, so below its
  // hours stand alone.
  EXPECT_TRUE(h.shows("Weld\n1.5 hr"));
  EXPECT_TRUE(h.shows("30. Paint"));
  EXPECT_TRUE(h.shows("2.0 hr"));

  h.tapKey("work-step-20");
  EXPECT_TRUE(h.ticked(20));
  EXPECT_TRUE(h.fakes.checks.empty()) << "a packet writes nothing";
  (void)h.router->pop();
  // Popping the route drops the screen along with the tick it held; opening the same packet again
  // starts from the operations, which carry no checks.
  h.settle();
  h.show("/boms/5/instructions");
  EXPECT_FALSE(h.ticked(20));
}

// Follows three checks against one build: refused, accepted, then a finished step unchecked.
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

  // The refusal contains curly quotes and a step's name, so the assertion below would notice if
  // the screen reworded or wrapped it.
  h.fakes.refusal = "Quality must sign off \u201cTack\u201d before the next process.";
  ShopFloorScreenServices::setForTesting(h.fakes.services());
  h.tapKey("work-step-30");
  ASSERT_EQ(h.fakes.checks.size(), 1u);
  // Step 30 has id 30 * 100, so the screen sent the phase's id and not its sequence.
  EXPECT_EQ(h.fakes.checks[0].phaseId, 3000);
  EXPECT_TRUE(h.fakes.checks[0].done);
  EXPECT_TRUE(h.shows("Quality must sign off \u201cTack\u201d before the next process."));
  EXPECT_FALSE(h.ticked(30)) << "a refused check leaves the box";

  // Waits for the refusal's message to go before the same step is tried again.
  h.waitOutSnackBar();
  h.fakes.refusal.reset();
  ShopFloorScreenServices::setForTesting(h.fakes.services());
  h.tapKey("work-step-30");
  EXPECT_TRUE(h.ticked(30));
  h.tapKey("work-step-10");
  // The refused and the accepted check of step 30 are the first two entries, so index 2 is the
  // unchecking of step 10. Clearing a step goes through the same service as setting it.
  ASSERT_EQ(h.fakes.checks.size(), 3u);
  EXPECT_FALSE(h.fakes.checks[2].done);
  EXPECT_FALSE(h.ticked(10));
}

// With no phases of its own, build 7 falls back to the operations of BOM 5 through its bomId.
// Unlike in a BOM's packet, a tap here does not even tick the box: there is no phase to hold the
// check.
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
  // With a BOM known, the empty page offers a way to it, where operations can be added.
  h.tapKey("work-instructions-open-bom");
  EXPECT_EQ(h.stack().back(), "/boms/5");

  // "abc" gives neither a build nor a BOM, so the title falls back to the general one and the
  // button to the BOM is left out.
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
  // The failure is cleared while the error is still on screen, so the steps can appear only
  // through the retry.
  h.fakes.loadFailure = nullptr;
  ShopFloorScreenServices::setForTesting(h.fakes.services());
  h.tapKey("work-instructions-retry");
  EXPECT_TRUE(h.shows("10. Frame"));
}

// The order is given no estimate, which is the condition for the screen to have it priced. The
// first visit asks once, the fake stores the figure, and the second visit finds it.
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
  // The order is station, hours, set-up minutes, run minutes per unit, then the notes. Quantities
  // and times show one decimal, so 4 becomes "4.0".
  EXPECT_TRUE(h.shows("Weld \u00b7 1.5h \u00b7 setup 15.0m \u00b7 run 4.0m/u \u00b7 Tack first"));
  EXPECT_TRUE(h.shows("Req 4.0 \u00b7 avail 1.0 \u00b7 picked 2.0"));
  EXPECT_EQ(h.fakes.snapshots, std::vector<std::int64_t>{12});

  (void)h.router->pop();
  h.settle();
  // show() installs the services anew, but they read the same fakes, so the stored estimate is
  // still there.
  h.show("/traveler/12");
  EXPECT_EQ(h.fakes.snapshots.size(), 1u) << "a second visit keeps the first estimate";

  h.tapKey("traveler-copy");
  EXPECT_TRUE(h.shows("Traveler copied \u2014 paste into print/PDF."));
  // Reading the clipboard gives a future; settling lets it finish, and the assertion guards the
  // get() below.
  auto copied = Clipboard::getText();
  h.settle();
  ASSERT_TRUE(copied.isReady());
  // substr counts bytes. The middle dot takes two in UTF-8, so the line is 9 for "TRAVELER " + 2 +
  // 1 for the space + 7 for the number + 1 for the line break, which makes 20.
  EXPECT_EQ(copied.get().value_or("").substr(0, 20), "TRAVELER \u00b7 BO-0012\n");
}

// The fakes hold no traveler, so there is no order to take a title from and nothing to copy: the
// title is the general one and the copy button is off.
TEST(TravelerPrintScreen, AMissingBuildIsNotFoundAndPricesNothing) {
  Harness h;
  h.show("/traveler/abc");
  EXPECT_TRUE(h.shows("Not found"));
  EXPECT_TRUE(h.shows("Traveler"));
  EXPECT_TRUE(h.fakes.snapshots.empty());
  EXPECT_FALSE(h.enabled("traveler-copy"));
}

TEST(ShopFloorHubScreen, TabsShowLoadVarianceAndAVarianceRowOpensItsTraveler) {
  Harness h;
  // General has an operation but no hours; it still gets its row. The word "ops" is not adapted to
  // a count of one.
  h.fakes.load = {{.workCenter = "Weld", .hours = 7.5, .count = 2},
                  {.workCenter = "General", .hours = 0, .count = 1}};
  // The variance is actual minus estimate, so 80 against 100 reads -$20.00, with the sign before
  // the currency. The labor of 1234.5 checks the thousands separator and the padding to two
  // decimals.
  h.fakes.variance = {{.id = 5,
                       .orderNumber = "BO-0005",
                       .estimatedMaterialCost = 100,
                       .actualMaterialCost = 80,
                       .estimatedLaborCost = 135,
                       .actualLaborCost = 1234.5}};
  h.show("/shop-floor");
  EXPECT_TRUE(h.shows("Shop floor"));
  EXPECT_TRUE(h.shows("7.5 hrs \u00b7 2 ops"));
  EXPECT_TRUE(h.shows("0.0 hrs \u00b7 1 ops"));
  h.t.tap(text("WO variance"));
  h.settle();
  EXPECT_TRUE(h.shows("BO-0005"));
  EXPECT_TRUE(
      h.shows("Mat $80.00 (est $100.00, var -$20.00) \u00b7 Labor $1,234.50 (est $135.00)"));
  // The row's key and the traveler it opens both use the build's id, 5.
  h.tapKey("wo-variance-5");
  EXPECT_EQ(h.stack().back(), "/traveler/5");
}

// After the retry the fakes hold neither load nor variance, so both tabs show their empty texts.
TEST(ShopFloorHubScreen, EmptyTabsAndAFailedRefreshWithRetry) {
  Harness h;
  h.fakes.hubFailure = std::make_exception_ptr(std::runtime_error("backend unreachable"));
  h.show("/shop-floor");
  EXPECT_TRUE(h.shows("backend unreachable"));
  h.fakes.hubFailure = nullptr;
  h.retest();
  h.tapKey("shop-floor-retry");
  EXPECT_TRUE(h.shows("No open shop load."));
  h.t.tap(text("WO variance"));
  h.settle();
  EXPECT_TRUE(h.shows("No WO variance data yet."));
}

TEST(ShopFloorHubScreen, GenealogyLooksUpAndRecordsLinks) {
  Harness h;
  // Three kinds of child: one with a serial, one with a lot and a build order, and one with
  // neither, which is shown as "Component".
  h.fakes.genealogy["SN-1"] = {{.childSerial = "PUMP-1", .quantity = 1},
                               {.childLot = "LOT-4", .buildOrderId = 9, .quantity = 2},
                               {.quantity = 1}};
  h.show("/shop-floor");
  h.t.tap(text("Genealogy"));
  h.settle();
  EXPECT_TRUE(h.shows("No genealogy rows for this serial."));
  // The spaces are trimmed before the lookup; the fake's map has "SN-1" and would answer " SN-1 "
  // with an empty list.
  h.type("genealogy-serial", " SN-1 ");
  h.tapKey("genealogy-lookup");
  EXPECT_TRUE(h.shows("PUMP-1"));
  EXPECT_TRUE(h.shows("Qty 1.0"));
  EXPECT_TRUE(h.shows("LOT-4"));
  EXPECT_TRUE(h.shows("Qty 2.0 \u00b7 BO #9"));
  EXPECT_TRUE(h.shows("Component"));
  h.type("genealogy-serial", "   ");
  h.tapKey("genealogy-lookup");
  EXPECT_TRUE(h.shows("PUMP-1")) << "a blank serial leaves the rows";

  // A blank quantity used to be recorded as 1: it is refused under itself and the dialog stays.
  h.tapKey("genealogy-record");
  EXPECT_TRUE(h.shows("Record serial genealogy"));
  EXPECT_EQ(h.field("genealogy-parent"), "");
  h.type("genealogy-parent", " SN-2 ");
  h.type("genealogy-child-serial", " AXLE-7 ");
  // A lot of nothing but spaces is recorded as no lot, not as an empty string, as the nullopt
  // below shows.
  h.type("genealogy-child-lot", "  ");
  h.type("genealogy-qty", "");
  h.tapKey("genealogy-save");
  EXPECT_TRUE(h.shows("This field is required."));
  EXPECT_TRUE(h.shows("Record serial genealogy"));
  EXPECT_TRUE(h.fakes.links.empty());
  // The parent typed in the dialog becomes the hub's serial.
  h.type("genealogy-qty", "2.5");
  h.tapKey("genealogy-save");
  ASSERT_EQ(h.fakes.links.size(), 1u);
  EXPECT_EQ(h.fakes.links[0].parent, "SN-2");
  EXPECT_EQ(h.fakes.links[0].serial, "AXLE-7");
  EXPECT_EQ(h.fakes.links[0].lot, std::nullopt);
  EXPECT_EQ(h.fakes.links[0].quantity, 2.5);
  EXPECT_EQ(h.field("genealogy-serial"), "SN-2");
  EXPECT_TRUE(h.shows("AXLE-7"));
  // The rows now belong to SN-2, so the children of SN-1 are gone from the list.
  EXPECT_FALSE(h.shows("PUMP-1"));

  // A blank parent says so and stays; Cancel records nothing.
  h.tapKey("genealogy-record");
  h.type("genealogy-parent", "   ");
  h.tapKey("genealogy-save");
  EXPECT_TRUE(h.shows("This field is required."));
  EXPECT_TRUE(h.shows("Record serial genealogy"));
  h.tapKey("genealogy-cancel");
  EXPECT_FALSE(h.shows("Record serial genealogy"));
  EXPECT_EQ(h.fakes.links.size(), 1u) << "a blank parent or Cancel records nothing";
}

TEST(ShopFloorHubScreen, TheTravelerDialogOpensAWholeNumberOnly) {
  Harness h;
  h.show("/shop-floor");
  // The dialog is opened once for the whole loop, so a refused entry must leave it open for the
  // next one to be typed.
  h.tapKey("shop-floor-traveler");
  // What is no build order id used to close the dialog and open nothing without a word.
  for (const auto& [typed, why] : {std::pair{"12x", "Enter a number."},
                                   std::pair{"1.5", "Enter a whole number."},
                                   std::pair{"", "This field is required."}}) {
    h.type("traveler-id", typed);
    h.tapKey("traveler-open");
    EXPECT_EQ(h.stack().back(), "/shop-floor");
    EXPECT_TRUE(h.shows(why)) << typed;
    EXPECT_TRUE(h.shows("Traveler \u2014 build order id"));
  }
  // Spaces around a whole number are accepted and left out of the route.
  h.type("traveler-id", " 12 ");
  h.tapKey("traveler-open");
  EXPECT_EQ(h.stack().back(), "/traveler/12");
}

// The id also serves as sequence and as part of the name, so queued(2, ...) is "Op2". The items
// belong to build 7.
WorkstationQueueItem queued(std::int64_t id, std::optional<std::string> center,
                            std::string status = "pending") {
  return {.phase = {.id = id,
                    .buildOrderId = 7,
                    .sequence = int(id),
                    .name = "Op" + std::to_string(id),
                    .workCenter = std::move(center),
                    .status = std::move(status)},
          .order = {.id = 7, .orderNumber = "BO-0007", .bomName = "Dump body"}};
}

TEST(WorkstationQueue, StationsAreTrimmedDistinctAndFilterIgnoresCase) {
  const std::vector<WorkstationQueueItem> items = {queued(1, "Weld"),       queued(2, " Weld "),
                                                   queued(3, "Paint"),      queued(4, "weld"),
                                                   queued(5, std::nullopt), queued(6, "  ")};
  // " Weld " is trimmed and merges with "Weld", while "weld" stays a station of its own. Items
  // without a station, or with a blank one, add nothing. Capitals sort before small letters, so
  // "Weld" precedes "weld".
  EXPECT_EQ(queueStations(items), (std::vector<std::string>{"Paint", "Weld", "weld"}));
  // Filtering ignores case although the list of stations does not, so either spelling finds items
  // 1, 2 and 4. No station and an empty one both mean no filter, which also lets through the items
  // without a station.
  const struct {
    std::optional<std::string> station;
    std::vector<std::int64_t> ids;
  } cases[] = {{"Weld", {1, 2, 4}},
               {"weld", {1, 2, 4}},
               {"Paint", {3}},
               {std::nullopt, {1, 2, 3, 4, 5, 6}},
               {"", {1, 2, 3, 4, 5, 6}}};
  for (const auto& c : cases) {
    std::vector<std::int64_t> ids;
    for (const auto& item : queueAtStation(items, c.station)) ids.push_back(item.phase.id);
    EXPECT_EQ(ids, c.ids) << c.station.value_or("(all)");
  }
}

TEST(WorkstationQueueScreen, CardsFilterPrintAndAFailedLoadKeepsTheQueue) {
  Harness h;
  // Covers the parts of a card's text: "in_progress" is shown as "In Progress", and an item
  // without a station loses the whole station part.
  h.fakes.queue = {queued(1, "Weld"), queued(2, "Paint", "in_progress"), queued(3, std::nullopt)};
  h.show("/workstations");
  EXPECT_TRUE(h.shows("Work stations"));
  EXPECT_TRUE(h.shows("BO-0007 \u00b7 Dump body \u00b7 Station: Weld \u00b7 Pending"));
  EXPECT_TRUE(h.shows("BO-0007 \u00b7 Dump body \u00b7 Station: Paint \u00b7 In Progress"));
  EXPECT_TRUE(h.shows("BO-0007 \u00b7 Dump body \u00b7 Pending"));

  // Entries: All stations, Paint, Weld.
  h.t.props<DropdownProps>(descendant(byKey(ValueKey("workstations-station")), byKind("Dropdown")))
      .onChanged(std::string("2"));
  // Entries are picked by position, counted from zero and written as text, so "2" is Weld.
  // Settling rebuilds the list before the cards are looked for.
  h.settle();
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("workstation-item-1"))));
  EXPECT_FALSE(h.t.exists(byKey(ValueKey("workstation-item-2"))));

  h.tapKey("workstation-print-1");
  ASSERT_EQ(h.fakes.prints.size(), 1u);
  EXPECT_EQ(h.fakes.prints[0].filter, "Weld");
  EXPECT_EQ(h.fakes.prints[0].orderId, 7);

  // The print call fails with this after being recorded; the screen puts its own words before the
  // error's text.
  h.fakes.printFailure = std::make_exception_ptr(std::runtime_error("no printer"));
  h.retest();
  h.tapKey("workstation-print-1");
  EXPECT_TRUE(h.shows("Print failed: no printer"));
  h.waitOutSnackBar();

  // The station gone after a refresh returns the filter to all stations.
  h.fakes.queue = {queued(2, "Paint"), queued(3, std::nullopt)};
  h.retest();
  h.tapKey("workstations-refresh");
  // Neither remaining item is at Weld, so seeing both means that the filter was dropped.
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("workstation-item-2"))));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("workstation-item-3"))));

  h.fakes.queueFailure = std::make_exception_ptr(std::runtime_error("timed out"));
  h.retest();
  h.tapKey("workstations-refresh");
  EXPECT_TRUE(h.shows("Failed to load station queue: timed out"));
  EXPECT_TRUE(h.t.exists(byKey(ValueKey("workstation-item-2")))) << "the queue stays";

  // Opens the build of the card, id 7, and not the phase, id 2.
  h.tapKey("workstation-item-2");
  EXPECT_EQ(h.stack().back(), "/build-orders/7");
}

TEST(WorkstationQueueScreen, AnEmptyQueue) {
  Harness h;
  h.show("/workstations");
  EXPECT_TRUE(h.shows("No open routing steps."));
}

}  // namespace
}  // namespace app
