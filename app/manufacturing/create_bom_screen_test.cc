// The create-BOM screen headless on the app's router, its writes answered by the test: labels and
// the record they make, simple mode, the quality operation, the engagement picker and its link,
// the file's text decoded, and the failure prefix.
#include "app/manufacturing/create_bom_screen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/manufacturing/open_network_for_tests.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/toggle_list_tiles.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

struct Writes {
  struct Record {
    BomType type;
    std::vector<BomLineItem> lines;
    std::string name;
    BomRecordExtras extras;
  };
  std::vector<Record> records;
  std::vector<std::int64_t> inspected;
  struct Bom {
    std::optional<std::string> number;
    std::string name;
    BuildOrderService::NewBomLinks links;
  };
  std::vector<Bom> boms;
  struct Line {
    std::optional<std::string> description, partNumber;
    double quantity;
    NewBomLine extra;
  };
  std::vector<Line> lines;
  std::vector<BomOperation> existingOps;
  struct Op {
    std::string name;
    int sequence;
    bool gate, signoff;
  };
  std::vector<Op> ops;
  std::vector<std::pair<std::int64_t, std::string>> links;
};

struct CreateHarness : testing::RouterHarness {
  Writes w;
  std::vector<EngagementRecord> engagements;
  std::exception_ptr engagementsFailure;
  std::exception_ptr createFailure;
  std::optional<CadExportFile> file;

  CreateHarness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
    t.setWindowSize({1280, 1800});
    settle();
  }
  // The installed services capture this harness, so they must be cleared before its members are
  // destroyed; a destructor's body runs before that happens.
  ~CreateHarness() {
    CreateBomServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  void show(const std::string& location = "/boms/new") {
    CreateBomServices s;
    s.listEngagements = [this] {
      if (engagementsFailure)
        return base::Future<std::vector<EngagementRecord>>::failed(engagementsFailure);
      return base::Future<std::vector<EngagementRecord>>::ready(engagements);
    };
    s.attachAssemblyBom = [this](std::int64_t bom, std::string id) {
      w.links.emplace_back(bom, id);
      return base::readyFuture();
    };
    s.pickFile = [this] { return base::Future<std::optional<CadExportFile>>::ready(file); };
    s.saveRecord = [this](BomType type, std::vector<BomLineItem> lines, std::string name,
                          BomRecordExtras extras) {
      w.records.push_back({type, std::move(lines), std::move(name), std::move(extras)});
      // The record id 70 differs from the BOM id 33 below, so a check on a link, an inspection or
      // a route shows which of the two was passed.
      return base::Future<std::int64_t>::ready(70);
    };
    s.createInspections = [this](std::int64_t id) {
      w.inspected.push_back(id);
      return base::readyFuture();
    };
    s.createBom = [this](std::optional<std::string> number, std::string name,
                         BuildOrderService::NewBomLinks links) {
      // Recorded before the failure is considered, so a refused creation still appears in boms.
      w.boms.push_back({number, name, links});
      if (createFailure) return base::Future<AssemblyBom>::failed(createFailure);
      return base::Future<AssemblyBom>::ready(AssemblyBom{.id = 33, .name = name});
    };
    s.addLine = [this](std::int64_t, std::optional<std::string> description,
                       std::optional<std::string> number, double quantity, NewBomLine extra) {
      w.lines.push_back({description, number, quantity, extra});
      return base::Future<BomLine>::ready(BomLine{});
    };
    s.getOperations = [this](std::int64_t) {
      return base::Future<std::vector<BomOperation>>::ready(w.existingOps);
    };
    s.addOperation = [this](std::int64_t, std::string name, std::optional<std::string>, double,
                            int sequence, std::optional<std::string>, bool gate, bool signoff) {
      w.ops.push_back({name, sequence, gate, signoff});
      return base::Future<BomOperation>::ready(BomOperation{});
    };
    CreateBomServices::setForTesting(std::move(s));
    open(location);
  }
  void tapRole(const char* tag) { tapKey(std::string("create-bom-role-") + tag); }
  void importCsv(std::string bytes, std::string name = "frame.csv") {
    // The file must be in place before the tap, since pickFile hands out whatever this field holds
    // at that moment.
    file = CadExportFile{std::move(name), std::move(bytes)};
    tapKey("create-bom-upload");
  }
  void create(const std::string& name) {
    // An import leaves a snack bar up; it is waited out first so that a later check of the snack
    // bar's text sees the message from this submit.
    waitOutSnackBar();
    type("create-bom-name", name);
    tapKey("create-bom-submit");
  }
  DropdownProps picker(const char* key) {
    // The key sits on a widget around the dropdown, so the search goes down from it to the
    // Dropdown itself to read its items and value.
    return t.props<DropdownProps>(descendant(byKey(ValueKey(key)), byKind("Dropdown")));
  }
};

// The second row leaves Qty empty on purpose, to exercise the default quantity.
const char* kCsv = "Part Number,Description,Qty\nHP-1,Pump,2\nV-2,Valve,\n";

TEST(CreateBomRecordName, JoinsTheTagsInOrder) {
  EXPECT_EQ(createBomRecordName("Chassis frame", {BomType::manufacturing, BomType::engineering}),
            "Chassis frame · mBOM+eBOM");
  EXPECT_EQ(createBomRecordName("X", {BomType::quality}), "X · qBOM");
}

TEST(CreateBomScreen, MbomAndQbomWithAFileMakeOneRecordLinesAndTheQualityOperation) {
  CreateHarness h;
  h.show();
  h.importCsv(kCsv);
  EXPECT_EQ(h.t.snackBarText(), "2 lines ready.");
  EXPECT_TRUE(h.shows("Replace import (2 lines)"));
  EXPECT_TRUE(h.shows("frame.csv"));
  h.tapRole("qBOM");
  // The spaces around the name are deliberate: both the record's name and the BOM's name are
  // expected without them.
  h.create("  Dump body ");
  ASSERT_EQ(h.w.records.size(), 1u);
  EXPECT_EQ(h.w.records[0].name, "Dump body · mBOM+qBOM");
  EXPECT_EQ(h.w.records[0].type, BomType::manufacturing);
  EXPECT_EQ(h.w.records[0].extras.roles,
            (std::vector<BomType>{BomType::manufacturing, BomType::quality}));
  EXPECT_EQ(h.w.records[0].extras.sourceFileName, "frame.csv");
  EXPECT_EQ(h.w.inspected, std::vector<std::int64_t>{70});
  ASSERT_EQ(h.w.boms.size(), 1u);
  EXPECT_EQ(h.w.boms[0].name, "Dump body");
  EXPECT_EQ(h.w.boms[0].number, std::nullopt);
  EXPECT_EQ(h.w.boms[0].links.mbomRecordId, 70);
  EXPECT_EQ(h.w.boms[0].links.qbomRecordId, 70);
  EXPECT_EQ(h.w.boms[0].links.ebomRecordId, std::nullopt);
  ASSERT_EQ(h.w.lines.size(), 2u);
  // Sequences go up in tens, so the second line gets 20.
  EXPECT_EQ(h.w.lines[1].extra.sequence, 20);
  EXPECT_EQ(h.w.lines[1].quantity, 1) << "a line without quantity takes 1";
  EXPECT_EQ(h.w.lines[1].extra.unit, "ea");
  EXPECT_TRUE(h.w.lines[0].extra.includeInQbom);
  ASSERT_EQ(h.w.ops.size(), 1u);
  EXPECT_EQ(h.w.ops[0].name, "Quality inspection / sign-off");
  EXPECT_EQ(h.w.ops[0].sequence, 100);
  EXPECT_TRUE(h.w.ops[0].gate && h.w.ops[0].signoff);
  EXPECT_EQ(h.stack().back(), "/boms/33");
}

TEST(CreateBomScreen, RolesDecideWhatIsWritten) {
  {
    SCOPED_TRACE("eBOM only: a record, no lines");
    CreateHarness h;
    h.show();
    h.importCsv(kCsv);
    // eBOM is added before mBOM is removed, because the last remaining role cannot be switched
    // off; the next case shows that.
    h.tapRole("eBOM");
    h.tapRole("mBOM");
    h.create("Frame");
    ASSERT_EQ(h.w.records.size(), 1u);
    EXPECT_EQ(h.w.records[0].type, BomType::engineering) << "the first remaining role is primary";
    EXPECT_EQ(h.w.boms[0].links.ebomRecordId, 70);
    EXPECT_TRUE(h.w.lines.empty());
    EXPECT_TRUE(h.w.ops.empty());
  }
  {
    SCOPED_TRACE("the last role stays; mBOM+qBOM without a file: only the operation");
    CreateHarness h;
    h.show();
    h.tapRole("mBOM");
    EXPECT_EQ(h.picker("create-bom-primary").items.size(), 1u);
    h.tapRole("qBOM");
    // The new operation goes 10 past the highest existing sequence, 70, and so lands at 80. With
    // no operations, as in the test above, it gets 100.
    h.w.existingOps = {BomOperation{.sequence = 40}, BomOperation{.sequence = 70}};
    h.create("Frame");
    EXPECT_TRUE(h.w.records.empty());
    EXPECT_TRUE(h.w.lines.empty());
    ASSERT_EQ(h.w.ops.size(), 1u);
    EXPECT_EQ(h.w.ops[0].sequence, 80);
  }
  {
    SCOPED_TRACE("simple mode: no record, no operation, the lines, the notes");
    CreateHarness h;
    h.show();
    // qBOM is selected before simple mode is turned on, so the empty ops list below shows that
    // simple mode overrides a role already chosen.
    h.tapRole("qBOM");
    h.tapKey("create-bom-simple");
    EXPECT_FALSE(h.t.exists(byKey(ValueKey("create-bom-role-qBOM"))));
    EXPECT_TRUE(h.shows("Optional CAD import"));
    h.importCsv(kCsv);
    h.create("Frame");
    EXPECT_TRUE(h.w.records.empty());
    EXPECT_TRUE(h.w.inspected.empty());
    EXPECT_TRUE(h.w.ops.empty());
    EXPECT_EQ(h.w.lines.size(), 2u);
    EXPECT_EQ(h.w.boms[0].links.notes, "Simple mode: part / assembly / released BOM");
  }
}

TEST(CreateBomScreen, TheFileIsDecodedAsUtf8AndLatin1OnlyWhereItIsNot) {
  // The literals are split after \xbc and \xdf because a hex escape takes in every hex digit that
  // follows, and the next letters, c and e, are hex digits. In the last case \xdf would open a
  // two-byte UTF-8 sequence, but e cannot continue it, so the byte is read as Latin-1 ß.
  const std::pair<std::string, std::string> cases[] = {
      {"Part Number,Description,Qty\nB-1,Br\xc3\xbc" "cke,1\n", "Brücke"},
      {"\xef\xbb\xbfPart Number,Description,Qty\nB-1,Gr\xc3\xa9s,1\n", "Grés"},
      {"Part Number,Description,Qty\nB-1,Stra\xdf" "e,1\n", "Straße"},
  };
  for (const auto& [bytes, description] : cases) {
    SCOPED_TRACE(description);
    CreateHarness h;
    h.show();
    h.importCsv(bytes);
    h.create("Bridge");
    ASSERT_EQ(h.w.records.size(), 1u);
    ASSERT_EQ(h.w.records[0].lines.size(), 1u);
    EXPECT_EQ(h.w.records[0].lines[0].description, description);
    EXPECT_EQ(h.w.records[0].lines[0].partNumber, "B-1") << "a byte-order mark does not reach the header";
  }
}

TEST(CreateBomScreen, ImportAndCreateFailures) {
  CreateHarness h;
  h.show();
  // Submitting without a name stops before createBom is called, so boms stays empty.
  h.tapKey("create-bom-submit");
  EXPECT_EQ(h.t.snackBarText(), "Enter an assembly name.");
  EXPECT_TRUE(h.w.boms.empty());
  h.waitOutSnackBar();
  h.importCsv("");
  EXPECT_EQ(h.t.snackBarText(), "Could not read file contents.");
  h.waitOutSnackBar();
  // A header without rows differs from an empty file: it can be read but yields no parts. The
  // button keeps its upload label, so nothing counts as imported.
  h.importCsv("Part Number,Description\n");
  EXPECT_EQ(h.t.snackBarText(), "No parts found in the uploaded file.");
  EXPECT_TRUE(h.shows("Upload BOM file"));
  h.waitOutSnackBar();
  // A logic_error is shown with the prefix "Bad state: " before its text. The form stays open on
  // the same route, so the user can try again.
  h.createFailure = std::make_exception_ptr(std::logic_error("Not signed in."));
  h.create("Frame");
  EXPECT_EQ(h.t.snackBarText(), "Could not create BOM: Bad state: Not signed in.");
  EXPECT_TRUE(h.shows("Create assembly BOM"));
  EXPECT_EQ(h.stack().back(), "/boms/new");
}

TEST(CreateBomScreen, EngagementPickerAndLink) {
  CreateHarness h;
  h.engagements = {EngagementRecord{.id = "e1", .name = "Redesign", .clientDisplayName = "Acme",
                                    .machineName = " Press 4 "},
                   EngagementRecord{.id = "e2", .name = "Crane job"}};
  h.show("/boms/new?engagementId=e9");
  const DropdownProps picker = h.picker("create-bom-engagement");
  EXPECT_TRUE(h.shows("Selected engagement"));
  // Four items: the two loaded engagements, one for e9, which the list does not contain, and the
  // choice of none.
  ASSERT_EQ(picker.items.size(), 4u);
  EXPECT_EQ(picker.value, "1") << "the unknown id passed in is selected";
  h.tapKey("create-bom-engagement");
  EXPECT_TRUE(h.shows("Press 4 · Acme")) << "the machine name, trimmed, and the client";
  EXPECT_TRUE(h.shows("Crane job")) << "the name without a machine name";
  // With the menu open the label can appear in the closed field as well as in the menu, so the
  // last match is tapped.
  h.t.tap(text("Selected engagement").last());
  h.settle();
  h.create("Frame");
  EXPECT_EQ(h.w.links, (std::vector<std::pair<std::int64_t, std::string>>{{33, "e9"}}));
  // With an engagement linked, the screen ends on its page and not on /boms/33, where a BOM
  // without one leads.
  EXPECT_EQ(h.stack().back(), "/engagements/e9");
}

TEST(CreateBomScreen, EngagementsFailingOrNoneShowTheirRows) {
  CreateHarness h;
  h.engagementsFailure = std::make_exception_ptr(std::runtime_error("offline"));
  h.show();
  EXPECT_TRUE(h.shows("Could not load engagements"));
  EXPECT_TRUE(h.shows("offline"));
  // Clearing the failure makes the retry return the empty engagements list, so the same screen
  // moves from the error row to the row for none.
  h.engagementsFailure = nullptr;
  h.tapKey("create-bom-engagements-retry");
  EXPECT_TRUE(h.shows("None — BOM only"));
  EXPECT_TRUE(h.shows("No engagements yet. Create one under Make → Engagements, or continue and "
                      "attach this BOM later."));
  h.tapKey("create-bom-open-engagements");
  EXPECT_EQ(h.stack().back(), "/engagements");
}

}  // namespace
}  // namespace app
