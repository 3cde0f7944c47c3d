// The BOM list, the where-used search and the revision diff headless on the app's router, their
// reads answered by the test: subtitles, a failed first load with Retry, a new BOM reloading the
// list; the search after two characters, a pick, the direct and further-up cards and both
// failures; the diff's pickers, rows and colours.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "app/manufacturing/bom_revision_diff_screen.h"
#include "app/manufacturing/bom_screen_services.h"
#include "app/manufacturing/open_network_for_tests.h"
#include "app/wexloom/nav/router_test_support.h"
#include "engine/widgets/dropdown.h"

namespace app {
namespace {

using namespace ui;
using namespace ui::find;

// Wraps the text in a runtime_error without throwing it, so a fake can store the failure and hand
// it out on every read until the test clears it.
std::exception_ptr failure(const char* text) {
  return std::make_exception_ptr(std::runtime_error(text));
}

// An error wins over the value, and in both cases the future is already complete when it is
// returned. The fakes pass in their fields at the moment of the read, so setting or clearing a
// failure between two reads affects just the later one.
template <typename T>
base::Future<T> answer(const T& value, const std::exception_ptr& error) {
  if (error) return base::Future<T>::failed(error);
  return base::Future<T>::ready(value);
}

// A missing part id becomes a JSON null rather than a left-out key, and the unit is fixed, so two
// of these lines can differ in part, number, description and quantity alone.
base::Json line(std::optional<std::int64_t> partId, const char* number, double qty,
                const char* description = "") {
  return base::Json{{"part_id", partId ? base::Json(*partId) : base::Json(nullptr)},
                    {"part_number", number},
                    {"description", description},
                    {"quantity", qty},
                    {"unit", "ea"}};
}

// The time is 23:30 UTC, late enough that converting to a zone one hour ahead would show the next
// day: day 5 has to read Jan 5 and not Jan 6. The BOM id 5 matches the /boms/5/diff location that
// the diff tests open.
BomRevisionSnapshot snapshot(std::int64_t id, const char* revision, int day,
                             std::vector<base::Json> lines) {
  return BomRevisionSnapshot{.id = id,
                             .bomId = 5,
                             .revision = revision,
                             .snapshotAt = base::DateTime::utc(2026, 1, day, 23, 30),
                             .linesJson = std::move(lines)};
}

// Holds the canned answers and a log of what was asked. The lambdas made by services() keep a
// pointer to this object and read its fields on each call, so a test can change the data while a
// screen is open, but the object must stay where it is for as long as those services are
// installed.
struct Fakes {
  std::vector<AssemblyBom> boms;
  std::exception_ptr listFailure;
  int listReads = 0;

  std::vector<WhereUsedHit> direct;
  std::exception_ptr directFailure;
  std::vector<WhereUsedNode> nodes;
  std::exception_ptr parentsFailure;
  // Id and number are both optional because a part can be asked for by either one or by both, so
  // the log keeps the pair exactly as it was requested.
  std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> directAsked;
  std::vector<PartsRow> parts;
  std::vector<std::string> searched;

  std::vector<BomRevisionSnapshot> snapshots;
  std::exception_ptr snapshotsFailure;
  std::vector<BomLine> live;
  // Stays at 0 when both sides of a diff are snapshots, which is how a test proves that the live
  // lines were not read.
  int liveReads = 0;

  BomScreenServices services() {
    BomScreenServices s;
    s.listBoms = [this] {
      ++listReads;
      return answer(boms, listFailure);
    };
    s.directUses = [this](std::optional<std::int64_t> id, std::optional<std::string> number) {
      directAsked.emplace_back(id, number);
      return answer(direct, directFailure);
    };
    s.parents = [this](std::optional<std::int64_t>, std::optional<std::string>) {
      return answer(nodes, parentsFailure);
    };
    s.searchCatalogParts = [this](std::string text) {
      searched.push_back(text);
      return base::Future<std::vector<PartsRow>>::ready(parts);
    };
    s.listSnapshots = [this](std::int64_t) { return answer(snapshots, snapshotsFailure); };
    s.getLinesForBom = [this](std::int64_t) {
      ++liveReads;
      return base::Future<std::vector<BomLine>>::ready(live);
    };
    return s;
  }
};

struct Harness : testing::RouterHarness {
  Fakes fakes;
  Harness() : RouterHarness("/make") {
    NetworkAccessService::instance().setBackend(std::make_shared<testing::OpenNetwork>());
    settle();
  }
  // The installed services point into fakes. The destructor body runs before that member is
  // destroyed, so this is the place to remove them; left in place, they and the network backend
  // would also carry over into the next test.
  ~Harness() {
    BomScreenServices::setForTesting(std::nullopt);
    NetworkAccessService::instance().setBackend(nullptr);
  }
  // The fakes go in before the location opens, so that the first read of the new screen already
  // reaches them. Calling this again in one test opens a further screen on the same fakes.
  void show(const std::string& location, base::Json extra = nullptr) {
    BomScreenServices::setForTesting(fakes.services());
    open(location, std::move(extra));
  }
  bool has(const std::string& key) { return t.exists(byKey(ValueKey(key))); }
  std::string textOf(const std::string& key) {
    return t.props<RawTextProps>(byKey(ValueKey(key))).text;
  }
};

// ---- the list

TEST(BomListScreen, CardsShowNumberRevisionAndHoursAndOpenTheDesigner) {
  // The three BOMs cover the optional parts of the subtitle. Hoist has neither number nor hours
  // and is left with its revision, while Tarp kit has hours of exactly 0, which still prints as
  // 0.0h: absent and zero are different cases.
  Harness h;
  h.fakes.boms = {AssemblyBom{.id = 3, .name = "Dump body", .assemblyNumber = "ASM-7",
                              .revision = "C", .estimatedHours = 12.5},
                  AssemblyBom{.id = 4, .name = "Hoist", .revision = "A"},
                  AssemblyBom{.id = 5, .name = "Tarp kit", .revision = "B", .estimatedHours = 0}};
  h.show("/boms");
  EXPECT_TRUE(h.shows("Assembly BOMs"));
  for (const char* subtitle : {"ASM-7 · Rev C · 12.5h est.", "Rev A", "Rev B · 0.0h est."})
    EXPECT_TRUE(h.shows(subtitle)) << subtitle;
  h.tapKey("bom-4");
  EXPECT_EQ(h.stack().back(), "/boms/4");
  EXPECT_EQ(h.fakes.listReads, 1) << "closing the designer does not reload";
}

TEST(BomListScreen, WhereUsedAndNewBomAndTheEmptyState) {
  Harness h;
  h.show("/boms");
  EXPECT_TRUE(h.shows("No assembly BOMs yet"));
  EXPECT_TRUE(h.shows("Create a BOM to define the parts and operations needed to build an assembly."));
  h.tapKey("boms-where-used");
  EXPECT_EQ(h.stack().back(), "/where-used");
  h.router->pop();
  h.settle();

  // The new answer is set while the old empty list is still on screen. It can show up through a
  // second read alone, so New frame appearing after the pop proves the reload, and the count of 1
  // before the pop proves that it did not happen earlier.
  h.fakes.boms = {AssemblyBom{.id = 9, .name = "New frame"}};
  h.tapKey("boms-create-first");
  EXPECT_EQ(h.stack().back(), "/boms/new");
  EXPECT_EQ(h.fakes.listReads, 1);
  h.router->pop();
  h.settle();
  EXPECT_EQ(h.fakes.listReads, 2) << "coming back from a new BOM reads the list again";
  EXPECT_TRUE(h.shows("New frame"));

  // With a BOM in the list the other button to the new page is used. The list is read again even
  // though nothing was created this time.
  h.tapKey("boms-new");
  h.router->pop();
  h.settle();
  EXPECT_EQ(h.fakes.listReads, 3);
}

TEST(BomListScreen, AFailedFirstLoadShowsTheErrorWithRetry) {
  Harness h;
  h.fakes.listFailure = failure("network down");
  h.show("/boms");
  EXPECT_FALSE(h.has("boms-loading"));
  EXPECT_TRUE(h.has("boms-load-error"));
  EXPECT_TRUE(h.t.exists(textContaining("network down")));
  // The failure has to be cleared before the tap, because the retry reads this field at once. The
  // two reads counted at the end are the failed one and the retried one.
  h.fakes.listFailure = nullptr;
  h.fakes.boms = {AssemblyBom{.id = 1, .name = "Crane"}};
  h.tapKey("boms-retry");
  EXPECT_TRUE(h.shows("Crane"));
  EXPECT_EQ(h.fakes.listReads, 2);
}

// ---- where used

PartsRow part(std::int64_t id, base::Json number, base::Json mfg, const char* sourcing) {
  // Number and manufacturer number come in as JSON so that a test can pass null for either and
  // check which of them the screen falls back to.
  return PartsRow(base::Json{{"id", id},
                             {"part_number", std::move(number)},
                             {"mfg_part_number", std::move(mfg)},
                             {"description", "Hydraulic pump"},
                             {"sourcing", sourcing}});
}

TEST(WhereUsedScreen, DirectUsesAndTheAssembliesFurtherUp) {
  Harness h;
  h.fakes.direct = {WhereUsedHit{.bomId = 21, .name = "Pump pack", .assemblyNumber = "SA-1",
                                 .revision = "B", .quantity = 2}};
  // Depth 1 is the direct use that the first card already shows, so two of these three nodes
  // remain further up and are keyed 0 and 1. The displayed level is the depth less one: depth 2
  // reads 1 level up and depth 3 reads 2 levels up. A whole quantity prints as 2, a fraction as
  // 0.50.
  h.fakes.nodes = {WhereUsedNode{.bomId = 21, .bomName = "Pump pack", .depth = 1},
                   WhereUsedNode{.bomId = 30, .bomName = "Dump truck", .depth = 2, .isTop = true,
                                 .revision = "A", .qtyPer = 2},
                   WhereUsedNode{.bomId = 31, .bomName = "Subframe", .depth = 3, .qtyPer = 0.5}};
  h.show("/where-used", base::Json{{"partId", 7}, {"partLabel", "Gear pump"}});
  EXPECT_EQ(h.textOf("where-used-header"), "Assemblies that consume Gear pump");
  EXPECT_FALSE(h.has("where-used-search")) << "a given part needs no search";
  ASSERT_EQ(h.fakes.directAsked.size(), 1u);
  EXPECT_EQ(h.fakes.directAsked[0].first, 7);
  EXPECT_TRUE(h.shows("SA-1 · Rev B · Qty 2.0"));
  EXPECT_EQ(h.textOf("where-used-reach"), "Through sub-assemblies, into 1 finished product.");
  EXPECT_TRUE(h.shows("Rev A · 1 level up · Qty 2 per unit · Finished product"));
  EXPECT_TRUE(h.shows("2 levels up · Qty 0.50 per unit"));
  EXPECT_FALSE(h.has("where-used-parent-2")) << "the direct parent is not repeated up there";
  h.tapKey("where-used-parent-1");
  EXPECT_EQ(h.stack().back(), "/boms/31");
}

TEST(WhereUsedScreen, ReachSentenceCountsAssembliesWithoutAFinishedProduct) {
  Harness h;
  h.fakes.direct = {WhereUsedHit{.bomId = 1, .name = "A"}};
  // Neither node is marked as top, so the sentence counts both as assemblies instead of naming
  // finished products.
  h.fakes.nodes = {WhereUsedNode{.bomId = 2, .bomName = "B", .depth = 2},
                   WhereUsedNode{.bomId = 3, .bomName = "C", .depth = 3}};
  h.show("/where-used?partNumber=HP-1");
  EXPECT_EQ(h.textOf("where-used-reach"), "Through sub-assemblies, into 2 more assemblies.");
}

TEST(WhereUsedScreen, SearchesFromTwoCharactersAndAPickLoadsThatPart) {
  Harness h;
  // Part 44 has no part number, so its manufacturer number has to stand in for it in the
  // suggestion, in the search field after the pick and in the query that follows.
  h.fakes.parts = {part(44, nullptr, "MFG-9", "make"), part(45, "HP-2", nullptr, "buy")};
  h.show("/where-used");
  EXPECT_EQ(h.textOf("where-used-header"), "Assemblies that consume this part");
  EXPECT_TRUE(h.shows("Not used on any other assembly BOM yet."));
  // One character changes the header but sends no search. After the second character the log holds
  // exactly one entry, hp, which shows that the single h was never sent.
  h.type("where-used-search", "h");
  EXPECT_TRUE(h.fakes.searched.empty());
  EXPECT_EQ(h.textOf("where-used-header"), "Assemblies that consume h");
  h.type("where-used-search", "hp");
  h.settle();
  EXPECT_EQ(h.fakes.searched, std::vector<std::string>{"hp"});
  EXPECT_TRUE(h.shows("MFG-9"));
  EXPECT_TRUE(h.shows("Make"));
  EXPECT_TRUE(h.shows("Buy"));
  // Set after the search and before the pick, so that the card with Qty 1.5 can come from no read
  // other than the one the pick starts.
  h.fakes.direct = {WhereUsedHit{.bomId = 8, .name = "Pump pack", .quantity = 1.5}};
  h.tapKey("where-used-suggestion-44");
  EXPECT_FALSE(h.has("where-used-suggestions"));
  EXPECT_EQ(h.field("where-used-search"), "MFG-9");
  ASSERT_FALSE(h.fakes.directAsked.empty());
  EXPECT_EQ(h.fakes.directAsked.back().first, 44);
  EXPECT_EQ(h.fakes.directAsked.back().second, "MFG-9");
  EXPECT_TRUE(h.shows("Qty 1.5"));
  h.type("where-used-search", "x");
  EXPECT_FALSE(h.has("where-used-suggestions")) << "one character empties the suggestions";
}

TEST(WhereUsedScreen, BothFailuresShowWithRetry) {
  Harness h;
  h.fakes.directFailure = failure("boom");
  h.show("/where-used", base::Json{{"partId", 7}});
  EXPECT_TRUE(h.shows("Could not load where-used. Pull to retry."));
  // The second round lets the direct read succeed while the parents read fails. The direct card
  // must show beside the other error, and the second retry then has to clear that error alone.
  h.fakes.directFailure = nullptr;
  h.fakes.direct = {WhereUsedHit{.bomId = 1, .name = "Pump pack"}};
  h.fakes.parentsFailure = failure("timeout");
  h.tapKey("where-used-retry");
  EXPECT_TRUE(h.shows("Pump pack"));
  EXPECT_TRUE(h.shows("Could not load the assemblies further up."));
  h.fakes.parentsFailure = nullptr;
  h.fakes.nodes = {WhereUsedNode{.bomId = 2, .bomName = "Truck", .depth = 2, .isTop = true}};
  h.tapKey("where-used-parents-retry");
  EXPECT_FALSE(h.has("where-used-parents-error"));
  EXPECT_TRUE(h.shows("Reaches further up"));
}

// ---- the revision diff

TEST(BomRevisionDiff, RowTitlesSubtitlesAndColours) {
  const base::Json numbered = line(1, "HP-1", 2, "Pump");
  const base::Json described = line(std::nullopt, "", 1, "Hose");
  const base::Json bare = line(std::nullopt, "", 1, "");
  struct Case {
    BomLineDiff diff;
    std::string title, subtitle;
    Color color;
  };
  // The third value is the old line and the fourth the new one. The changed row with both takes
  // its title from the new line, HP-1. A line without a number falls back to its description, and
  // one without either falls back to the key, here d:. A missing or empty detail leaves the kind
  // standing alone, with no dot after it.
  const Case cases[] = {
      {{BomLineDiffKind::added, "p:1", std::nullopt, numbered, "Added qty 2.0"},
       "HP-1", "Added · Added qty 2.0", Colors::green},
      {{BomLineDiffKind::removed, "d:hose", described, std::nullopt, std::nullopt},
       "Hose", "Removed", Colors::red},
      {{BomLineDiffKind::changed, "p:1", described, numbered, "qty 1 → 2"},
       "HP-1", "Changed · qty 1 → 2", Colors::orange},
      {{BomLineDiffKind::changed, "d:", bare, bare, ""}, "d:", "Changed", Colors::orange},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bomDiffRowTitle(c.diff), c.title);
    EXPECT_EQ(bomDiffRowSubtitle(c.diff), c.subtitle);
    EXPECT_EQ(bomDiffKindColor(c.diff.kind), c.color);
  }
}

// Rev B against live gives one change, because HP-1 is 2 on both sides and TANK is new. Rev B
// against Rev A gives two: HP-1 goes from 2 to 1 and VALVE is added. The counts expected in the
// tests follow from these lines.
struct DiffHarness : Harness {
  DiffHarness() {
    fakes.snapshots = {snapshot(12, "B", 5, {line(1, "HP-1", 2)}),
                       snapshot(11, "A", 2, {line(1, "HP-1", 1), line(2, "VALVE", 1)})};
    fakes.live = {BomLine{.id = 1, .partId = 1, .partNumber = "HP-1", .quantity = 2},
                  BomLine{.id = 2, .partId = 3, .partNumber = "TANK", .quantity = 4}};
  }
  DropdownProps picker(const char* key) {
    return t.props<DropdownProps>(descendant(byKey(ValueKey(key)), byKind("Dropdown")));
  }
  // Calls the dropdown's callback directly with the index as text, without opening its menu. On
  // the from side 0 is Rev B and 1 is Rev A; on the to side 0 is the live BOM, which moves Rev B
  // to 1 and Rev A to 2.
  void choose(const char* key, std::size_t index) {
    picker(key).onChanged(std::to_string(index));
    settle();
  }
};

TEST(BomRevisionDiffScreen, NewestRevisionAgainstLiveThenAgainstAnotherSnapshot) {
  DiffHarness h;
  h.show("/boms/5/diff");
  EXPECT_TRUE(h.shows("Compare a frozen revision to live (or another snapshot)."));
  EXPECT_TRUE(h.shows("Rev B · Jan 5, 2026")) << "the stored UTC day";
  EXPECT_EQ(h.picker("bom-diff-from").value, "0");
  EXPECT_EQ(h.picker("bom-diff-to").value, "0") << "Live BOM";
  EXPECT_EQ(h.textOf("bom-diff-count"), "1 change(s)");
  EXPECT_TRUE(h.shows("TANK"));
  EXPECT_TRUE(h.t.exists(textContaining("Added · ")));

  h.choose("bom-diff-to", 2);  // Rev A
  EXPECT_EQ(h.textOf("bom-diff-count"), "2 change(s)");
  EXPECT_TRUE(h.shows("VALVE"));
  EXPECT_FALSE(h.shows("TANK"));

  h.choose("bom-diff-from", 1);  // Rev A against Rev A
  EXPECT_EQ(h.textOf("bom-diff-count"), "0 change(s)");
  EXPECT_TRUE(h.shows("No component differences."));

  h.tapKey("bom-diff-designer");
  EXPECT_EQ(h.stack().back(), "/boms/5");
}

TEST(BomRevisionDiffScreen, ParametersNameTheSidesAndUnknownOnesFallBack) {
  DiffHarness h;
  h.show("/boms/5/diff?toSnapshotId=11");
  EXPECT_EQ(h.picker("bom-diff-from").value, "0") << "Rev B";
  EXPECT_EQ(h.picker("bom-diff-to").value, "2") << "Rev A";
  // Checked before the second location opens, since that one falls back to the live BOM and may
  // read its lines.
  EXPECT_EQ(h.fakes.liveReads, 0);
  h.router->pop();
  h.settle();
  h.show("/boms/5/diff?fromSnapshotId=99&toSnapshotId=98");
  EXPECT_EQ(h.picker("bom-diff-from").value, "0");
  EXPECT_EQ(h.picker("bom-diff-to").value, "0");
}

TEST(BomRevisionDiffScreen, WithoutSnapshotsEveryLiveLineIsAddedAndAFailureShowsItsText) {
  DiffHarness h;
  // With no snapshot there is no old side, so both live lines count as added. Once the live lines
  // are cleared as well, neither side has anything and the other message takes over.
  h.fakes.snapshots.clear();
  h.show("/boms/5/diff");
  EXPECT_TRUE(h.shows("No frozen revisions yet. Use Bump revision on the BOM first."));
  EXPECT_FALSE(h.has("bom-diff-from"));
  EXPECT_EQ(h.textOf("bom-diff-count"), "2 change(s)");
  h.router->pop();
  h.settle();
  h.fakes.live.clear();
  h.show("/boms/5/diff");
  EXPECT_TRUE(h.shows("Nothing to compare yet."));
  h.router->pop();
  h.settle();
  h.fakes.snapshotsFailure = failure("permission denied");
  h.show("/boms/5/diff");
  EXPECT_TRUE(h.t.exists(textContaining("permission denied")));
  EXPECT_FALSE(h.has("bom-diff-designer"));
}

}  // namespace
}  // namespace app
