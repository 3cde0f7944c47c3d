// The traveler read back from its PDF: station filter, table cells and the empty forms, the job
// the print dialog gets, and the plain-text copy.
#include "app/services/shop_floor/shop_traveler_service.h"

#include <gtest/gtest.h>

#include "base/run_loop.h"
#include "engine/channels/message_hub.h"
#include "platform/pdf/testing/pdf_read.h"
#include "plugins/printing/testing/fake_printer.h"

namespace app {
namespace {

using namespace pdf::testing;  // NOLINT(google-build-using-namespace)

// One number serves as both id and sequence. Hours and description default to absent, which lets a
// test reach the dash and the empty cell by leaving them out.
BuildPhase phase(int sequence, std::string name, std::optional<std::string> center,
                 std::optional<double> hours = {}, std::optional<std::string> description = {}) {
  return {.id = sequence,
          .sequence = sequence,
          .name = std::move(name),
          .description = std::move(description),
          .workCenter = std::move(center),
          .estimatedHours = hours};
}

// Builds a fresh order on each call, so a test can change its copy without touching the others. No
// cost estimate is set here.
BuildOrder order() {
  return {.id = 7,
          .orderNumber = "BO-0007",
          .quantity = 1,
          .bomName = "Dump body",
          .assemblyNumber = "ASM-9"};
}

// The stations cover the matching rules between them: "Weld" and "WELD" differ in case, " Weld"
// has a leading blank, and Pack has no station. Bead lacks hours, and Pack lacks both hours and
// station.
const std::vector<BuildPhase> kPhases = {
    phase(10, "Cut", "Saw", 1), phase(20, "Tack", "Weld", 2, "Square first"),
    phase(30, "Bead", "WELD"), phase(40, "Grind", " Weld", 0.5), phase(50, "Pack", std::nullopt)};

std::vector<std::string> namesOf(const std::vector<BuildPhase>& phases) {
  std::vector<std::string> out;
  for (const auto& p : phases) out.push_back(p.name);
  return out;
}

// The blank counts on both sides: "weld" misses Grind, and " Weld" finds Grind alone. Pack shows
// up only where the filter is empty or null, since that path returns the list without comparing.
TEST(ShopTravelerTest, StationFilterMatchesCaseButNotBlanks) {
  using Names = std::vector<std::string>;
  const struct {
    std::optional<std::string> filter;
    Names kept;
  } cases[] = {
      {"weld", {"Tack", "Bead"}},
      {" Weld", {"Grind"}},
      {"Paint", {}},
      {"", {"Cut", "Tack", "Bead", "Grind", "Pack"}},
      {std::nullopt, {"Cut", "Tack", "Bead", "Grind", "Pack"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(namesOf(ShopTravelerService::phasesAtStation(kPhases, c.filter)), c.kept)
        << c.filter.value_or("(none)");
}

// The first material has no part number and a quantity of 0.26, the second no description, so the
// dash, the rounding to 0.3 and the empty cell all occur in one table.
TEST(ShopTravelerTest, PdfCarriesIdentityRoutingAndMaterials) {
  auto& service = ShopTravelerService::instance();
  const std::vector<BuildMaterial> materials = {
      {.id = 2,
       .partNumber = std::nullopt,
       .description = "Hinge pin",
       .requiredQty = 0.26,
       .status = "pending"},
      {.id = 1, .partNumber = "PLT-3", .requiredQty = 4, .status = "picked"}};
  Read full(service.buildPdf(materials, order(), kPhases, std::nullopt));
  const std::string text = squeezed(full.allText());
  // The helper reports what it could not find, so an empty string means that every piece was
  // present and in this order.
  EXPECT_EQ(
      missingInOrder(
          text, {"SHOP TRAVELER", "BO-0007 \u00b7 Dump body \u00b7 ASM-9 \u00b7 Qty 1.0",
                 "Printed ", "ROUTING", "MATERIALS", "Sign / stamp each station when complete."}),
      "");
  // Poppler reads a row's narrow cells together and wide ones after them.
  EXPECT_EQ(missingAny(text, {"#OperationStationHours", "Instructions", "1CutSaw1.0",
                              "2TackWeld2.0", "Square first", "3BeadWELD\u2014",
                              "5Pack\u2014\u2014", "PartDescriptionQtyStatus",
                              "\u2014Hinge pin0.3pending", "PLT-3", "4.0picked"}),
            "");
  // Without a filter the station line must be left out altogether, not printed with an empty name.
  EXPECT_EQ(text.find("Station:"), std::string::npos);

  // No phase is at "Paint" and the material list is empty, so this one document shows both
  // sentences that replace a table.
  Read station(service.buildPdf({}, order(), kPhases, "Paint"));
  EXPECT_EQ(missingInOrder(squeezed(station.allText()),
                           {"Station: Paint", "ROUTING", "No operations for this station.",
                            "MATERIALS", "No materials listed."}),
            "");
}

// 120 rows are enough to pass one page; the assertion on the page count keeps the loop below from
// proving nothing on a single page.
TEST(ShopTravelerTest, LongRoutingRunsOverPagesWithItsHeader) {
  std::vector<BuildPhase> many;
  for (int i = 1; i <= 120; ++i) many.push_back(phase(i * 10, "Op" + std::to_string(i), "Weld", 1));
  Read read(ShopTravelerService::instance().buildPdf({}, order(), many, std::nullopt));
  ASSERT_GT(read.pages(), 1);
  // "Op" occurs in the row names and in the header, so pages of the table are checked and a last
  // page holding just the closing note is passed over. "Instructions" is printed by the header row
  // alone, which makes it the sign that the header was repeated.
  for (int p = 0; p < read.pages(); ++p)
    if (read.text(p).find("Op") != std::string::npos)
      EXPECT_NE(read.text(p).find("Instructions"), std::string::npos) << "page " << p;
}

TEST(ShopTravelerTest, PrintHandsTheFilteredTravelerToTheDialog) {
  ui::MessageHub hub;
  // The print call reaches the fake printer through this endpoint, so it has to be set before the
  // first job.
  ui::setAppEndpoint(&hub.app());
  plugins::testing::FakePrinter printer(hub);
  base::runUntil(ShopTravelerService::instance().printTraveler({}, order(), kPhases, "weld"));
  // Set between the two calls, so the first job is accepted and the second dismissed. Both are
  // recorded, and the second wait must end without an error.
  printer.cancel = true;  // a dismissed dialog is no error
  base::runUntil(ShopTravelerService::instance().printTraveler({}, order(), kPhases, {}));
  // Cleared while the hub is still alive; otherwise the global endpoint would point to a destroyed
  // local after the test.
  ui::setAppEndpoint(nullptr);

  ASSERT_EQ(printer.jobs.size(), 2u);
  EXPECT_EQ(printer.jobs[0].name, "Traveler BO-0007");
  // Octal 0600 lets only the file's owner read and write the printed document.
  EXPECT_EQ(printer.jobs[0].fileMode, 0600u);
  const std::string text = squeezed(Read(printer.jobs[0].bytes).allText());
  EXPECT_EQ(missingInOrder(text, {"Station: weld", "Tack", "Bead", "No materials listed."}), "");
  // Cut is at another station and Grind's station has a leading blank, so neither may reach a
  // traveler filtered to "weld".
  EXPECT_EQ(text.find("Cut"), std::string::npos);
  EXPECT_EQ(text.find("Grind"), std::string::npos);
}

// The operations are given as 20 and then 10 and must come out that way, which shows that the copy
// does not sort. The second material has neither number nor description, hence the two blanks
// before its dot.
TEST(ShopTravelerTest, CopyTextListsOperationsAndMaterials) {
  TravelerDocument doc{.order = order()};
  doc.order.quantity = 2;
  doc.operations = {{.id = 1,
                     .sequence = 20,
                     .name = "Paint",
                     .estimatedHours = 1.5,
                     .workCenter = "Booth",
                     .travelerNotes = "Masked"},
                    {.id = 2, .sequence = 10, .name = "Weld", .estimatedHours = 2}};
  doc.materials = {
      {.id = 1, .partNumber = "P-1", .description = "Bolt", .requiredQty = 4, .pickedQty = 2},
      {.id = 2, .requiredQty = 1}};
  EXPECT_EQ(ShopTravelerService::copyText(doc),
            "TRAVELER \u00b7 BO-0007\n"
            "Qty 2.0 \u00b7 Dump body\n"
            "--- Operations ---\n"
            "20. Paint @ Booth \u00b7 1.5h \u00b7 Masked\n"
            "10. Weld \u00b7 2.0h\n"
            "--- Materials ---\n"
            "P-1 Bolt \u00b7 req 4.0 \u00b7 picked 2.0\n"
            "  \u00b7 req 1.0 \u00b7 picked 0.0\n");
  // A build without a BOM name keeps the separator, so the quantity line ends in a dot and a
  // blank.
  doc.order.bomName.reset();
  EXPECT_NE(ShopTravelerService::copyText(doc).find("Qty 2.0 \u00b7 \n"), std::string::npos);
}

// One stored figure is enough to count as an estimate: a build with 120 of material and no labor
// is left alone, and so is one with labor alone.
TEST(ShopTravelerTest, OnlyABuildWithoutEstimatesIsSnapshotted) {
  const struct {
    double material, labor;
    bool snapshot;
  } cases[] = {{0, 0, true}, {120, 0, false}, {0, 135, false}, {1, 1, false}};
  for (const auto& c : cases) {
    BuildOrder o = order();
    o.estimatedMaterialCost = c.material;
    o.estimatedLaborCost = c.labor;
    EXPECT_EQ(ShopTravelerService::needsEstimateSnapshot(o), c.snapshot)
        << c.material << " " << c.labor;
  }
}

}  // namespace
}  // namespace app
