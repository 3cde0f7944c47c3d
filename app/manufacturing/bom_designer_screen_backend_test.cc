// The BOM designer headless against the local backend: sequences and number texts, the freeze
// the backend keeps, components from the search with a Make part's nested BOM, operations added,
// edited and renumbered, release, withdraw and bump, and a first load that fails with Retry.
#include "app/manufacturing/bom_designer_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/services/assembly_boms/bom_export_service.h"
#include "app/services/assembly_boms/bom_revision_service.h"
#include "app/services/assembly_boms/build_order_service.h"
#include "app/services/testing/owner_backend_test.h"
#include "app/wexloom/nav/router_test_support.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/form_sweep.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"

namespace app {
namespace {

using supabase::testing::wait;
using namespace ui;

// Widgets are found by their ValueKey strings; rows carry their database id at the end of the key,
// so a test reads the id from the backend and builds the key from it.
Finder keyed(const std::string& key) { return find::byKey(ValueKey(key)); }

TEST(BomDesignerText, SequencesNumbersAndFreeze) {
  // An empty list starts at 10. Otherwise the result is the highest number plus 10, whatever the
  // order: {30, 10} gives 40, where the last entry plus 10 would repeat 20.
  struct Seq {
    std::vector<int> listed;
    int next;
  };
  // Past the highest: a gap left by a delete is never reused.
  for (const auto& c : std::vector<Seq>{{{}, 10}, {{10, 20, 40}, 50}, {{30, 10}, 40}}) {
    EXPECT_EQ(nextBomSequence(c.listed), c.next);
  }
  // Whole numbers keep one decimal ("1.0", "0.0"), 2.04 is not rounded to 2.0, and a number
  // written with an exponent gets no ".0" added.
  struct Num {
    double value;
    const char* text;
  };
  for (const auto& c : std::vector<Num>{{1, "1.0"}, {2.5, "2.5"}, {2.04, "2.04"}, {0, "0.0"},
                                        {1e21, "1e+21"}}) {
    EXPECT_EQ(shortestDecimalText(c.value), c.text);
  }
  // The freeze has two parts: isFrozen closes the BOM, and a change order id opens it again while
  // isFrozen stays true. Code that looks at isFrozen alone would wrongly close the last case.
  AssemblyBom bom;
  EXPECT_TRUE(bomEditable(bom));
  bom.isFrozen = true;
  EXPECT_FALSE(bomEditable(bom));
  bom.unfrozenByEcoId = 7;
  EXPECT_TRUE(bomEditable(bom));
}

// Drives the designer through its widgets and checks the result with SQL on the backend, so an
// expectation about stored rows does not depend on what the screen shows. Starting rows are mostly
// inserted by SQL too, past the screen and its services.
class BomDesignerTest : public testing::OwnerBackendTest {
 protected:
  BomDesignerTest() : OwnerBackendTest({.tag = "bom-designer", .organization = "Frames Co"}) {}

  // The statement must return the id as text, hence the "returning id::text" in the callers; stoll
  // throws on an empty result and so ends the test at once.
  std::int64_t idOf(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(value(statement, params));
  }
  // The extra argument is the finished part's id in digits. It becomes part of the statement text
  // instead of a parameter, and when it is empty the column is left out of the insert altogether.
  std::int64_t newBom(const std::string& name, const std::string& extra = "") {
    return idOf("insert into public.assembly_boms (organization_id, name" +
                    std::string(extra.empty() ? "" : ", finished_part_id") +
                    ") values ($1::uuid, $2" + (extra.empty() ? "" : ", " + extra + "::bigint") +
                    ") returning id::text",
                {org_, name});
  }
  // An empty sourcing is stored as null through nullif. The tests read null as Buy, so a Buy part
  // is made with "" and a Make part with "make".
  std::int64_t newPart(const std::string& number, const std::string& description,
                       const std::string& sourcing) {
    return idOf(
        "insert into public.parts (organization_id, part_number, description, sourcing, is_active) "
        "values ($1::uuid, $2, $3, nullif($4, ''), true) returning id::text",
        {org_, number, description, sourcing});
  }
  // Joins the first column of the rows with "; " and writes "-" for null. No rows give an empty
  // string, which callers use as "nothing stored"; a query that matches one row gives the bare
  // value, ready for a widget key. The column has to arrive as text, hence the ::text casts in the
  // statements.
  std::string rows(const std::string& statement, std::int64_t bom) {
    std::string out;
    for (const auto& r : sql(statement, {std::to_string(bom)})) {
      if (!out.empty()) out += "; ";
      out += r.begin()->is_null() ? "-" : r.begin()->get<std::string>();
    }
    return out;
  }
  // One entry per operation, such as "10 Cut 2.04; 20 Weld 1". The id settles the order when two
  // sequences are equal. SQL concatenation with null yields null, so an operation without hours
  // would read "-".
  std::string operations(std::int64_t bom) {
    return rows(
        "select sequence || ' ' || name || ' ' || estimated_hours from "
        "public.assembly_bom_operations where bom_id = $1::bigint order by sequence, id",
        bom);
  }

  // Pumps an app with a new screen object and waits for its first load. Reopening is how a test
  // makes the screen see rows it has changed by SQL.
  void open(std::int64_t bom) {
    t_.pumpWidget(App({.home = std::make_shared<BomDesignerScreen>(bom)}));
    loaded();
  }
  // Waits for the loading indicator to go, not for the BOM to appear, so it also returns after a
  // failed load; the Retry test depends on that.
  void loaded() {
    t_.pumpUntil([&] { return !t_.exists(keyed("bom-loading")); }, "the BOM");
  }
  void until(const Finder& f) { t_.pumpUntil([&] { return t_.exists(f); }, f.description); }
  void menu(const std::string& entry) {
    t_.tap(keyed("bom-menu"));
    t_.pumpAndSettle();
    t_.tap(find::text(entry));
    t_.pumpAndSettle();
  }
  // The tab label ends in a count that changes with the rows, so the finder matches just the part
  // before the number.
  void operationsTab() {
    t_.tap(find::textContaining("Operations ("));
    t_.pumpAndSettle();
  }
  // Types a name and hours and leaves the rest of the dialog as it opened, so the sequence is the
  // one the screen proposes. It returns once the name is shown; the finished part must already be
  // Make, or a conversion question comes before the dialog.
  void addOperation(const std::string& name, const std::string& hours) {
    t_.tap(keyed("bom-add-operation"));
    t_.pumpAndSettle();
    t_.enterText(keyed("operation-name"), name);
    t_.enterText(keyed("operation-hours"), hours);
    t_.tap(keyed("operation-save"));
    until(find::text(name));
  }

  // One tester at a time: a test with the app's router drops this one first.
  std::unique_ptr<WidgetTester> tester_ = std::make_unique<WidgetTester>();
  // A reference into tester_, so it must be declared after it: members are initialized in
  // declaration order. Once tester_ is reset, this reference and the helpers that use it must not
  // be touched.
  WidgetTester& t_ = *tester_;
};

TEST_F(BomDesignerTest, AFrozenBomsLinesAndOperationsAreRefusedByTheBackend) {
  const auto bom = newBom("Frame");
  auto& service = BuildOrderService::instance();
  const auto line = wait(service.addLine(bom, std::string("Tube"), std::string("T-1"), 2)).id;
  wait(BomRevisionService::instance().release(bom));
  // True when the write throws, with the further check that the message mentions "frozen". Without
  // that check a lost connection or a bad argument would pass for a refusal.
  const auto refused = [](const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("frozen"), std::string::npos) << e.what();
      return true;
    }
    return false;
  };
  EXPECT_TRUE(refused([&] { wait(service.addLine(bom, std::nullopt, std::string("T-2"), 1)); }));
  EXPECT_TRUE(refused([&] { wait(service.updateLine(line, {{"quantity", 5}})); }));
  EXPECT_TRUE(refused([&] { wait(service.deleteLine(line)); }));
  EXPECT_TRUE(refused([&] {
    wait(service.addOperation(bom, "Weld", std::nullopt, 1, 10, std::nullopt, false, false));
  }));
  // One look covers the three line writes: an added line would give a second entry, the update
  // would give "5" and the delete an empty string.
  EXPECT_EQ(rows("select quantity::text from public.assembly_bom_lines where bom_id = $1::bigint",
                 bom),
            "2");
  // A change order opens it again.
  sql("update public.assembly_boms set unfrozen_by_eco_id = 12 where id = $1::bigint",
      {std::to_string(bom)});
  EXPECT_FALSE(refused([&] { wait(service.updateLine(line, {{"quantity", 3}})); }));
  // The freeze has to be back before the delete below, otherwise the delete would show nothing
  // about a frozen BOM.
  sql("update public.assembly_boms set unfrozen_by_eco_id = null where id = $1::bigint",
      {std::to_string(bom)});
  // Deleting the frozen BOM takes its lines with it.
  sql("delete from public.assembly_boms where id = $1::bigint", {std::to_string(bom)});
  EXPECT_EQ(value("select count(*)::text from public.assembly_bom_lines where bom_id = $1::bigint",
                  {std::to_string(bom)}),
            "0");
}

TEST_F(BomDesignerTest, AComponentFromTheSearchTakesAMakePartsNestedBom) {
  const auto subPart = newPart("SUB-100", "Hitch assembly", "make");
  const auto bolt = newPart("BOLT-9", "Hex bolt", "");
  const auto sub = newBom("Hitch", std::to_string(subPart));
  const auto bom = newBom("Trailer");
  open(bom);
  EXPECT_TRUE(t_.exists(find::text("Trailer · Rev A")));
  EXPECT_TRUE(t_.exists(find::text("No components yet")));
  // The last member is the expected nested BOM id, with "-" for none, the same mark the query
  // below writes for null. The bolt has no BOM of its own, so its case adds the line without
  // waiting for a nested choice.
  for (const auto& [search, part, number, nested] :
       std::vector<std::tuple<std::string, std::int64_t, std::string, std::string>>{
           {"BOLT", bolt, "BOLT-9", "-"}, {"SUB", subPart, "SUB-100", std::to_string(sub)}}) {
    SCOPED_TRACE(search);
    t_.tap(keyed("bom-add-component"));
    until(keyed("component-search"));
    t_.enterText(keyed("component-search"), search);
    until(keyed("component-result-" + std::to_string(part)));
    t_.tap(keyed("component-result-" + std::to_string(part)));
    // A Make part's own BOM becomes the nested choice once it is found.
    if (nested != "-") until(find::text("Hitch (Rev A)"));
    // Adding before the nested BOM is shown could store the line without it, because the lookup
    // runs after the part has been picked.
    t_.tap(keyed("component-add"));
    until(find::text(number));
  }
  // The sequences show that the second line took the next number after the first, and the ids show
  // that the line is tied to the part and the nested BOM themselves, not just to their texts.
  EXPECT_EQ(rows("select sequence || ' ' || part_number || ' ' || part_id || ' ' || "
                 "coalesce(component_bom_id::text, '-') from public.assembly_bom_lines where "
                 "bom_id = $1::bigint order by sequence",
                 bom),
            "10 BOLT-9 " + std::to_string(bolt) + " -; 20 SUB-100 " + std::to_string(subPart) +
                " " + std::to_string(sub));
  EXPECT_TRUE(t_.exists(find::textContaining("Nested BOM #" + std::to_string(sub))));
  EXPECT_TRUE(t_.exists(find::text("Components (2)")));
}

TEST_F(BomDesignerTest, OperationsAreAddedEditedAndRenumbered) {
  // A Make part from the start, so the add button leads straight to the operation dialog without
  // the question about converting a Buy part.
  const auto make = newPart("FR-1", "Frame", "make");
  const auto bom = newBom("Frame", std::to_string(make));
  open(bom);
  EXPECT_TRUE(t_.exists(find::text("Make FG: FR-1 — stocked when build completes")));
  operationsTab();
  addOperation("Cut", "2.04");
  addOperation("Weld", "1");
  EXPECT_EQ(operations(bom), "10 Cut 2.04; 20 Weld 1");
  // The list rounds the hours to one decimal, so 2.04 is shown as "2.0h" while the database keeps
  // 2.04.
  EXPECT_TRUE(t_.exists(find::textContaining("2.0h")));
  // Editing only the name keeps the exact hours.
  t_.tap(keyed("bom-operation-" + rows("select id::text from public.assembly_bom_operations "
                                       "where bom_id = $1::bigint and name = 'Cut'",
                                       bom)).first());
  t_.pumpAndSettle();
  // The dialog must fill the field from the stored value. If it used the rounded text of the list,
  // saving a changed name would quietly turn 2.04 into 2.0.
  EXPECT_EQ(t_.props<EditableTextProps>(keyed("operation-hours")).text, "2.04");
  t_.enterText(keyed("operation-name"), "Saw");
  t_.tap(keyed("operation-save"));
  until(find::text("Saw"));
  EXPECT_EQ(operations(bom), "10 Saw 2.04; 20 Weld 1");
  // After a delete the next step still goes past the highest (the count would repeat 20); a
  // reorder renumbers all.
  t_.tap(keyed("bom-operation-delete-" + rows("select id::text from public.assembly_bom_operations "
                                              "where bom_id = $1::bigint and name = 'Saw'",
                                              bom)));
  t_.pumpUntil([&] { return !t_.exists(find::text("Saw")); }, "the delete");
  addOperation("Paint", "1");
  addOperation("Sand", "0.5");
  EXPECT_EQ(operations(bom), "20 Weld 1; 30 Paint 1; 40 Sand 0.5");
  // The last drag handle belongs to Sand. A drag of 400 upwards carries it past the rows above, so
  // it lands first and the order becomes Sand, Weld, Paint.
  t_.drag(find::icon(0xe25d).last(), Offset(0, -400));
  const std::string renumbered = "10 Sand 0.5; 20 Weld 1; 30 Paint 1";
  // The new numbers are awaited in the database, since the gesture ends before the writes need to
  // have finished.
  t_.pumpUntil([&] { return operations(bom) == renumbered; }, renumbered);
}

// Letters, a minus or a line of nothing are refused under their field and the dialog stays open;
// an operation with no name says so. Nothing is stored then.
TEST_F(BomDesignerTest, TheLineAndOperationDialogsStoreANumberAsTypedOrRefuseItUnderItsField) {
  const auto make = newPart("FR-2", "Frame", "make");
  const auto bom = newBom("Frame", std::to_string(make));
  // Gives the stored number, or nothing when there is no row. It expects at most one row: for "2;
  // 3" stod would stop after the 2 and hide the second, which is why the tables are emptied before
  // each dialog is opened.
  const auto stored = [&](const std::string& statement) -> std::optional<ui::testing::SavedNumber> {
    const std::string v = rows(statement, bom);
    if (v.empty()) return std::nullopt;
    return ui::testing::SavedNumber{std::stod(v)};
  };
  // Rows go first and the screen opens afterwards, so a number saved for an earlier input can't be
  // taken for the current one and the screen starts from an empty BOM.
  const auto fresh = [&] {
    sql("delete from public.assembly_bom_lines where bom_id = $1::bigint", {std::to_string(bom)});
    sql("delete from public.assembly_bom_operations where bom_id = $1::bigint",
        {std::to_string(bom)});
    open(bom);
  };
  // Builds the save step for a dialog. If the button is still there after the tap, the input was
  // refused and there is no write to wait for; if it is gone, the dialog has closed while the
  // write may still be under way, so the row is awaited. The returned function holds its own
  // copies of both arguments.
  const auto savedOnce = [](const std::string& button, std::function<bool()> stored) {
    return [button, stored](WidgetTester& t) {
      t.tap(keyed(button));
      t.pumpAndSettle();
      if (!t.exists(keyed(button))) t.pumpUntil(stored, "the write");
    };
  };
  // The part number is filled in on opening, because a line of nothing is refused too. That leaves
  // the swept number as the one reason a save can fail.
  const ui::testing::SweepScreen line{
      .name = "Add Component",
      .fields = {"Qty", "Lead (days)"},
      .open = [&]() -> WidgetTester& {
        fresh();
        t_.tap(keyed("bom-add-component"));
        t_.pumpUntil([&] { return t_.exists(keyed("component-add")); }, "the dialog");
        t_.enterText(keyed("component-part-number"), "BOLT-1");
        return t_;
      },
      .save = savedOnce("component-add",
                        [&] { return !rows("select id::text from public.assembly_bom_lines "
                                           "where bom_id = $1::bigint", bom).empty(); }),
      .saved = [&](const std::string& label) {
        // The label picks the column to read, so these texts must stay the same as those in the
        // fields list above.
        return stored(label == "Qty" ? "select quantity::text from public.assembly_bom_lines "
                                       "where bom_id = $1::bigint"
                                     : "select lead_time_days::text from "
                                       "public.assembly_bom_lines where bom_id = $1::bigint");
      }};
  const ui::testing::SweepScreen operation{
      .name = "Add Operation",
      .fields = {"Est. hours"},
      .open = [&]() -> WidgetTester& {
        fresh();
        operationsTab();
        t_.tap(keyed("bom-add-operation"));
        t_.pumpAndSettle();
        t_.enterText(keyed("operation-name"), "Weld");
        return t_;
      },
      .save = savedOnce("operation-save",
                        [&] { return !operations(bom).empty(); }),
      .saved = [&](const std::string&) {
        return stored("select estimated_hours::text from public.assembly_bom_operations where "
                      "bom_id = $1::bigint");
      }};
  // Compared with an empty list instead of testing for emptiness, so that a failure prints the
  // problems found.
  for (const auto* form : {&line, &operation})
    EXPECT_EQ(ui::testing::sweepProblems(ui::testing::sweepNumberFields(*form)), std::vector<std::string>{})
        << form->name;

  // A line of quantity 0 is no line; an operation with no name says so. Each dialog stays open
  // and nothing is stored.
  struct Walk {
    // The field and the button are given by key, while the form supplies the opening and the
    // reading back. The operation case types two spaces, so a name of blanks has to count as no
    // name.
    const ui::testing::SweepScreen* form;
    const char *field, *typed, *button, *reason;
  };
  for (const Walk& w : {Walk{&line, "component-qty", "0", "component-add", "Zero is not allowed."},
                        Walk{&operation, "operation-name", "  ", "operation-save",
                             "This field is required."}}) {
    SCOPED_TRACE(w.form->name);
    w.form->open();
    t_.enterText(keyed(w.field), w.typed);
    t_.tap(keyed(w.button));
    t_.pumpAndSettle();
    EXPECT_TRUE(t_.exists(find::text(w.reason)));
    EXPECT_TRUE(t_.exists(keyed(w.button)));
    // An empty result here means no row at all, since a stored row would have produced a number.
    EXPECT_FALSE(w.form->saved(w.form->fields.front()));
  }
}

TEST_F(BomDesignerTest, ReleaseFreezesTheTabsWithdrawAndBump) {
  const auto bom = newBom("Frame");
  // The BOM needs a line and an operation: without them there would be no delete buttons to look
  // for, and their absence after the release would prove nothing.
  wait(BuildOrderService::instance().addLine(bom, std::string("Tube"), std::string("T-1"), 2));
  wait(BuildOrderService::instance().addOperation(bom, "Weld", std::string("Full seam"), 2.5, 10,
                                                  std::string("Weld bay"), true, true));
  open(bom);
  menu("Release to the floor");
  EXPECT_TRUE(t_.exists(find::text("Release Frame rev A?")));
  t_.tap(keyed("bom-release-confirm"));
  until(keyed("bom-release-banner"));
  EXPECT_EQ(t_.snackBarText(), "Frame rev A released.");
  EXPECT_TRUE(t_.exists(find::textContaining("Released to the floor on ")));
  // The operation controls sit on the tab that is not showing. A plain finder could miss them
  // there even if they existed, so offstage widgets are searched as well.
  for (const std::string& control :
       {std::string("bom-add-component"), std::string("bom-add-operation"),
        "bom-operation-delete-" +
            rows("select id::text from public.assembly_bom_operations where bom_id = $1::bigint",
                 bom)})
    EXPECT_FALSE(t_.exists(keyed(control).includingOffstage())) << control;
  EXPECT_FALSE(t_.exists(find::byKey(ValueKey("bom-line-delete-" +
                                               rows("select id::text from public.assembly_bom_lines "
                                                    "where bom_id = $1::bigint",
                                                    bom)))));
  // The folder for the pictures can be set through the environment; when the variable is unset or
  // empty they go to the test's temporary directory.
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  t_.setWindowSize({1000, 800});
  // Each round builds a new screen, so it has to load again and starts on the components tab
  // before the operations tab is opened and drawn.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    t_.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home = std::make_shared<BomDesignerScreen>(bom),
    }));
    loaded();
    const std::string name = b == Brightness::dark ? "dark" : "light";
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(folder + "/bom-designer-frozen-" +
                                                                 name + ".png"));
    operationsTab();
    EXPECT_TRUE(EngineLayout::of(t_.binding())->tree().writePng(
        folder + "/bom-designer-frozen-operations-" + name + ".png"));
  }
  // Back to a plain app without the two themes for the rest of the test.
  t_.pumpWidget(App({.home = std::make_shared<BomDesignerScreen>(bom)}));
  loaded();
  menu("Withdraw from the floor");
  until(keyed("bom-add-component"));
  EXPECT_EQ(t_.snackBarText(), "Withdrawn. The BOM is editable again.");
  EXPECT_FALSE(t_.exists(keyed("bom-release-banner")));
  // Withdrawing makes the BOM editable and removes the banner, yet the release date stays stored.
  EXPECT_NE(value("select released_at::text from public.assembly_boms where id = $1::bigint",
                  {std::to_string(bom)}),
            "");
  // Gives the withdraw message time to leave, so the text read after the bump is the new message.
  t_.pump(std::chrono::seconds(5));
  t_.pumpAndSettle();
  menu("Bump revision");
  until(find::text("Frame · Rev B"));
  EXPECT_EQ(t_.snackBarText(), "Frozen Rev A → now Rev B");
}

TEST_F(BomDesignerTest, ABuyFinishedPartIsConvertedBeforeItTakesOperations) {
  const auto buy = newPart("FR-9", "Frame", "");
  const auto bom = newBom("Frame");
  open(bom);
  // Linking a Buy part asks to convert it; Cancel there saves nothing.
  for (const bool convert : {false, true}) {
    SCOPED_TRACE(convert);
    t_.tap(keyed("bom-fg-banner"));
    until(keyed("fg-search"));
    t_.enterText(keyed("fg-search"), "FR");
    until(keyed("component-result-" + std::to_string(buy)));
    t_.tap(keyed("component-result-" + std::to_string(buy)));
    EXPECT_TRUE(t_.exists(find::text("Selected: FR-9 (will be marked Make)")));
    t_.tap(keyed("fg-save"));
    until(find::text("Mark finished part as Make?"));
    t_.tap(keyed(convert ? "fg-convert-confirm" : "fg-convert-cancel"));
    t_.pumpAndSettle();
    if (convert) until(find::text("Make FG: FR-9 — stocked when build completes"));
    // The two tables are picked by id and not joined on the link, so the part's sourcing can be
    // read while the BOM has no finished part. After Cancel the result is "- buy", with null
    // sourcing read as Buy.
    EXPECT_EQ(value("select coalesce(finished_part_id::text, '-') || ' ' || "
                    "coalesce(p.sourcing, 'buy') from public.assembly_boms b, public.parts p "
                    "where b.id = $1::bigint and p.id = $2::bigint",
                    {std::to_string(bom), std::to_string(buy)}),
              convert ? std::to_string(buy) + " make" : "- buy");
  }
  // Back to Buy: adding an operation offers the conversion first, and keeps it when the step is
  // cancelled.
  sql("update public.parts set sourcing = 'buy' where id = $1::bigint", {std::to_string(buy)});
  // The part was changed behind the screen's back, so the BOM is opened again to pick up the new
  // sourcing.
  open(bom);
  operationsTab();
  EXPECT_TRUE(t_.exists(find::textContaining("Finished part is still Buy.")));
  t_.tap(keyed("bom-add-operation"));
  until(find::text("Operations belong on Make parts"));
  t_.tap(keyed("fg-ops-confirm"));
  until(keyed("operation-name"));
  t_.tap(keyed("operation-cancel"));
  until(find::text("Make FG: FR-9 — stocked when build completes"));
  EXPECT_EQ(value("select sourcing from public.parts where id = $1::bigint", {std::to_string(buy)}),
            "make");
  EXPECT_EQ(operations(bom), "");
}

TEST_F(BomDesignerTest, AFailedSearchShowsWhyAndGivesTheButtonBack) {
  const auto bom = newBom("Frame");
  open(bom);
  t_.tap(keyed("bom-add-component"));
  until(keyed("component-search"));
  // Changed after the BOM and the dialog are up, so that it is the search that fails and not the
  // first load.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  t_.enterText(keyed("component-search"), "BO");
  // Just the start is compared, because the rest is the text of the network error.
  t_.pumpUntil([&] { return t_.snackBarText().rfind("Search failed: ", 0) == 0; }, "the failure");
  // A failure must end the search's busy state as well, or the user could not try again.
  EXPECT_TRUE(t_.props<ButtonProps>(keyed("component-search-button")).enabled);
}

TEST_F(BomDesignerTest, ExportHandsTheShownBomToTheShareAndReportsAFailure) {
  const auto bom = newBom("Frame");
  auto& service = BuildOrderService::instance();
  wait(service.addLine(bom, std::string("Tube, 2\""), std::string("T-1"), 4));
  wait(service.addOperation(bom, "Weld", std::nullopt, 1.5, 10, std::nullopt, false, false));
  std::string contents, subject;
  bool refuse = false;
  // Stands in for the system share. It captures the flag by reference, so setting it later turns
  // the same screen's next export into a failure. The file is read inside the call, so the check
  // does not depend on it staying on disk.
  const ShareFile share = [&](SharedFile file) -> base::Future<void> {
    if (refuse) throw std::runtime_error("no mail program");
    std::ifstream in(file.path, std::ios::binary);
    contents.assign(std::istreambuf_iterator<char>(in), {});
    subject = file.subject;
    co_return;
  };
  t_.pumpWidget(App({.home = std::make_shared<BomDesignerScreen>(bom, share)}));
  loaded();
  menu("Export CSV");
  t_.pumpUntil([&] { return !contents.empty(); }, "the shared file");
  const auto shown = wait(service.getBom(bom));
  ASSERT_TRUE(shown);
  // The expected text comes from the same builder, so this checks that the screen exports the
  // right BOM with its stored lines and operations, not the CSV format itself.
  EXPECT_EQ(contents, BomExportService::buildCsv(*shown, wait(service.getLinesForBom(bom)),
                                                 wait(service.getOperationsForBom(bom))));
  EXPECT_EQ(subject, "BOM Frame Rev A");
  refuse = true;
  menu("Export CSV");
  t_.pumpUntil([&] { return !t_.snackBarText().empty(); }, "the failure");
  EXPECT_EQ(t_.snackBarText(), "Export failed: no mail program");
}

// The screens it opens by path: the build release, the revision diff and a quote of this BOM.
TEST_F(BomDesignerTest, ItOpensTheReleaseDiffAndQuoteScreensOfThisBom) {
  const auto bom = newBom("Frame");
  const std::string id = std::to_string(bom);
  // From here on t_ refers to a destroyed tester, so the loop uses the harness's own tester and
  // repeats the menu steps instead of calling the helpers.
  tester_.reset();
  struct Case {
    std::string entry;  // a menu entry, or the key of a button
    std::string location;
  };
  for (const auto& c : std::vector<Case>{
           {"bom-release-build", "/build-orders/new?bomId=" + id},
           {"Revision diff", "/boms/" + id + "/diff"},
           {"Create quote from this machine", "/create-estimate?bomId=" + id}}) {
    SCOPED_TRACE(c.entry);
    // A new harness for each case, so the stack holds nothing from the case before.
    testing::RouterHarness h;
    h.go("/boms/" + id);
    WidgetTester& t = h.t;
    t.pumpUntil([&] { return t.exists(find::text("Frame · Rev A")); }, "the BOM");
    // The prefix separates button keys from menu texts; a menu entry beginning with "bom-" would
    // be taken for a key.
    if (c.entry.rfind("bom-", 0) == 0) {
      t.tap(keyed(c.entry));
    } else {
      t.tap(keyed("bom-menu"));
      t.pumpAndSettle();
      t.tap(find::text(c.entry));
    }
    h.settle();
    // Two entries mean the new screen lies on top of the BOM, so Back returns to it; replacing the
    // route would leave one. The assertion also guards the call to back() below.
    ASSERT_EQ(h.stack().size(), 2u);
    EXPECT_EQ(h.stack().back(), c.location);
  }
}

TEST_F(BomDesignerTest, AFailedFirstLoadOffersRetry) {
  const auto bom = newBom("Frame");
  // Set before the screen opens, so its very first request fails.
  SupaLoom::reinitialize(env_->anonKey, "http://127.0.0.1:9");
  open(bom);
  until(keyed("bom-retry"));
  EXPECT_TRUE(t_.exists(find::textContaining("Could not load the BOM: ")));
  SupaLoom::reinitialize(env_->anonKey, env_->url);
  // The client has just been set up anew, so the owner signs in again before Retry sends its
  // requests.
  signInOwner();
  t_.tap(keyed("bom-retry"));
  until(find::text("Frame · Rev A"));
}

}  // namespace
}  // namespace app
