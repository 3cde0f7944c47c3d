// The BOM upload screen headless on the app's router, its reads and writes answered by the test:
// the type segments and their tooltips, the chips and the per-row colours with red part numbers,
// the file decoded as UTF-8, the save's name and snack bars, cancel and empty-file paths.
#include "app/inventory/bom_upload/bom_upload_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/manufacturing/open_network_for_tests.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/data_table.h"
#include "engine/widgets/segmented_button.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Points the screen at fake services whose lambdas read and write this harness's own members, so a
// test changes file, parts or inspectFailure between taps and then inspects saved, inspected and
// partReads. The futures come back already completed, so no real picker, backend or wait is
// involved.
struct UploadHarness : testing::RouterHarness {
  std::optional<CadExportFile> file;
  std::vector<base::Json> parts;
  struct Saved {
    BomType type;
    std::vector<BomLineItem> lines;
    std::string name;
    BomRecordExtras extras;
  };
  std::vector<Saved> saved;
  std::vector<std::int64_t> inspected;
  // Null lets createInspections succeed; a stored exception makes it fail.
  std::exception_ptr inspectFailure;
  int partReads = 0;

  UploadHarness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
    settle();
    BomUploadServices s;
    s.pickFile = [this] { return base::Future<std::optional<CadExportFile>>::ready(file); };
    s.readParts = [this] {
      ++partReads;
      return base::Future<std::vector<base::Json>>::ready(parts);
    };
    s.saveRecord = [this](BomType type, std::vector<BomLineItem> lines, std::string name,
                          BomRecordExtras extras) {
      saved.push_back({type, std::move(lines), std::move(name), std::move(extras)});
      return base::Future<std::int64_t>::ready(41);
    };
    // The id is recorded before the failure check, so a failed call still shows up in inspected.
    s.createInspections = [this](std::int64_t id) {
      inspected.push_back(id);
      if (inspectFailure) return base::Future<void>::failed(inspectFailure);
      return base::readyFuture();
    };
    // The override has to be in place before open() below builds the screen.
    BomUploadServices::setForTesting(std::move(s));
    open("/bom-upload");
  }
  ~UploadHarness() {
    // The fakes capture this, so the global override is dropped before the members they refer to
    // are destroyed.
    BomUploadServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  // No value stands for a cancelled picker, while an empty string is a chosen file without any
  // bytes; the screen answers the two differently.
  void pick(std::optional<std::string> bytes, std::string name = "parts.csv") {
    file = bytes ? std::optional<CadExportFile>(CadExportFile{name, *bytes}) : std::nullopt;
    tapKey("bom-upload-pick");
  }
  // Calls the segmented button's callback directly with the key of the new type, then settles so
  // the following expectations see the rebuilt screen.
  void choose(const std::string& key) {
    t.props<SegmentedButtonProps>(byKey(ValueKey("bom-upload-type")))
        .onSelectionChanged({key});
    settle();
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
};

// The literal is split after \x9f because the letter e is itself a hex digit and would be taken
// into the escape. The last line leaves quantity and manufacturer blank, yet still counts as a
// line.
const char* kThreeLines =
    "Part Number,Description,Qty,Manufacturer\nHP-1,Pump,2,Acme\nV-2,Valve,1,\nX-9,Stra\xc3\x9f" "e,,\n";

// The button shows each type's short tag and keeps the longer label for the tooltip, in the order
// of bomTypes(). Without a file there is nothing to save, but a new BOM can already be started.
TEST(BomUploadScreen, SegmentsCarryTheTypeLabelsAsTooltips) {
  UploadHarness h;
  const auto& props = h.t.props<SegmentedButtonProps>(
      byKey(ValueKey("bom-upload-type")));
  ASSERT_EQ(props.segments.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(props.segments[i].label, bomTypes()[i].tag);
    EXPECT_EQ(props.segments[i].tooltip, bomTypes()[i].label);
  }
  EXPECT_TRUE(h.shows("Upload a BOM file to compare against inventory."));
  EXPECT_FALSE(h.has("bom-upload-save"));
  h.tapKey("bom-upload-create");
  EXPECT_EQ(h.stack().back(), "/boms/new");
}

TEST(BomUploadScreen, ChipsRowColoursAndRedPartNumbers) {
  UploadHarness h;
  // The stored "hp-1" must match the file's "HP-1" despite its case. V-2 has 0.5 in stock against
  // 1 wanted and still counts as in inventory, so the chips read 3 in total, 2 found and 1 missing
  // (X-9).
  h.parts = {base::Json{{"id", 1}, {"part_number", "hp-1"}, {"quantity", 5}},
             base::Json{{"id", 2}, {"part_number", "V-2"}, {"quantity", 0.5}}};
  h.pick(kThreeLines);
  EXPECT_TRUE(h.shows("File: parts.csv"));
  EXPECT_TRUE(h.shows("Total: 3"));
  EXPECT_TRUE(h.shows("In Inventory: 2"));
  EXPECT_TRUE(h.shows("Missing: 1"));
  EXPECT_TRUE(h.shows("Straße")) << "UTF-8 letters arrive whole";
  EXPECT_TRUE(h.shows("2.0"));
  EXPECT_TRUE(h.shows("5.0"));
  EXPECT_TRUE(h.shows("part_number"));
  const auto part = [&](int row) {
    return h.t.props<RawTextProps>(byKey(ValueKey("bom-upload-row-" + std::to_string(row) + "-part")));
  };
  EXPECT_EQ(part(2).style.fontWeight, 700);
  EXPECT_NE(part(0).style.fontWeight, 700);
  EXPECT_TRUE(h.has("bom-upload-row-0-in"));
  EXPECT_TRUE(h.has("bom-upload-row-2-out"));
  const auto fill = [&](int row) {
    // The fill belongs to the table row, so the lookup starts at the keyed part cell and climbs to
    // the DataTableRow around it.
    return h.t.props<DataTableRowProps>(ancestor(byKey(ValueKey("bom-upload-row-" + std::to_string(row) + "-part")),
                                                 byKind("DataTableRow")))
        .color;
  };
  EXPECT_EQ(fill(0), Colors::green.withOpacity(0.06));
  EXPECT_EQ(fill(2), Colors::red.withOpacity(0.06));
}

// No parts are stored here, so none of the three lines has a match, and all three are still saved.
TEST(BomUploadScreen, SavingAsQualityQueuesInspectionsAndTheTypeSwitchKeepsTheLines) {
  UploadHarness h;
  h.pick(kThreeLines);
  EXPECT_TRUE(h.shows("Save ENGINEERING"));
  h.choose("quality");
  EXPECT_TRUE(h.shows("Save QUALITY"));
  EXPECT_EQ(h.partReads, 1) << "switching the type does not read again";
  h.tapKey("bom-upload-save");
  ASSERT_EQ(h.saved.size(), 1u);
  EXPECT_EQ(h.saved[0].type, BomType::quality);
  EXPECT_EQ(h.saved[0].name, "parts.csv (quality)");
  EXPECT_EQ(h.saved[0].extras.sourceFileName, "parts.csv");
  EXPECT_TRUE(h.saved[0].extras.roles.empty());
  EXPECT_EQ(h.saved[0].lines.size(), 3u);
  // 41 is the id the fake saveRecord returned, which shows that the inspections are created for
  // the record just saved.
  EXPECT_EQ(h.inspected, std::vector<std::int64_t>{41});
  EXPECT_EQ(h.t.snackBarText(), "Quality BOM saved — inspection queue updated.");
  // The first message has to leave before the second save, or the next check could read the old
  // text.
  h.waitOutSnackBar();
  h.inspectFailure = std::make_exception_ptr(std::runtime_error("queue down"));
  h.tapKey("bom-upload-save");
  EXPECT_EQ(h.t.snackBarText(), "Could not save BOM: queue down");
  EXPECT_TRUE(h.shows("Save QUALITY")) << "saving is cleared after a failure";
}

// A cancelled pick clears the lines without an error, a file of no bytes reports unreadable
// contents, and a header without rows reports that no parts were found. Neither the cancel nor the
// header-only file offers a save.
TEST(BomUploadScreen, CancelEmptyAndUnreadableFiles) {
  UploadHarness h;
  h.pick(kThreeLines);
  h.pick(std::nullopt);
  EXPECT_TRUE(h.shows("Upload a BOM file to compare against inventory."));
  EXPECT_TRUE(h.shows("File: parts.csv")) << "a cancelled pick keeps the file name";
  EXPECT_FALSE(h.has("bom-upload-save"));
  EXPECT_FALSE(h.has("bom-upload-error"));
  h.pick("");
  EXPECT_TRUE(h.shows("Could not read file contents."));
  h.pick("Part Number,Description\n", "empty.csv");
  EXPECT_TRUE(h.shows("No parts found in the uploaded file."));
  EXPECT_FALSE(h.has("bom-upload-save"));
  EXPECT_TRUE(h.shows("Upload BOM (XML/CSV)")) << "processing never stays set";
}

}  // namespace
}  // namespace app
