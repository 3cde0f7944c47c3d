// The add-materials sheet headless over the local backend: typed lines, a pasted list, imported
// TSV, Latin-1 and bad files, review edits, the phase of every saved line, cancel, and a save that
// the backend refuses part way.
#include "app/plan/add_house_materials_sheet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/services/house_plan/house_plan_backend_fixture.h"
#include "app/show/show_test_shots.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/channels/message_hub.h"
#include "engine/layout/frame_layout.h"
#include "engine/channels/method_channel.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Finds a widget by its string key. The keys in use are mostly those listed in the sheet's header,
// so renaming one there breaks the lookups here.
Finder keyed(const std::string& key) {
  return find::byKey(ValueKey(key));
}

// Twelve materials once merged (the stud twice), five of them in the catalog below, and the
// noise a receipt carries.
constexpr const char* kTwelve =
    "40 2x4x8 SPF stud\n"
    "12 sheets 1/2 drywall sheet\n"
    "4 bags mortar mix\n"
    "wire nuts 3 boxes\n"
    "Roofing nails 5 lbs\n"
    "(6) Joist hangers — $12.49\n"
    "• Drywall screws 2 boxes\n"
    "Caulk tube 6\n"
    "2 gal exterior paint\n"
    "Shims\n"
    "PVC cement\n"
    "Tape measure\n"
    "40 2x4x8 spf stud\n"
    "Subtotal 145.20\n"
    "Thank you\n";

// Runs the real sheet over a host page and the local database, with the file selector replaced by
// a handler that answers from `chosen_` or `held_`. A test usually calls `open()`, drives the
// sheet by key through `tap`, `type`, `paste` and `import`, then checks both `result_` and the
// rows that `saved()` reads back.
class AddHouseMaterialsSheetTest : public testing::HousePlanBackendTest {
 protected:
  AddHouseMaterialsSheetTest() : HousePlanBackendTest("materials-sheet") {}

  void SetUp() override {
    // The base must come first, because the house and the parts below are written through it. A
    // skip or a fatal failure in the base does not end this function by itself, hence the check
    // that follows.
    HousePlanBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Stands in for the platform's file selector. While `held_` is set the answer waits for that
    // completer; otherwise an empty `chosen_` answers with an empty array, as a cancelled selector
    // does, and a path answers with an array of that one path.
    chooser_.setMethodCallHandler([this](const MethodCall&) -> base::Future<Json> {
      if (held_) co_return co_await held_->future();
      if (chosen_.empty()) co_return Json::array();
      co_return Json::array({chosen_});
    });
    setAppEndpoint(&hub_.app());
    // The process id and the test name keep the directories of tests running side by side apart.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("materials-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    house_ = house("Maple 12").id;
    // The rows differ on purpose. P-100 has a cost and stock, P-200 a cost only, P-300 a price but
    // no cost, and the rest no amounts. A line matched to P-300 is therefore expected at its price
    // of $6.00, and one matched to P-500 shows no price at all.
    part("P-100", "2x4x8 SPF stud", "3.5", "", "40");
    part("P-200", "1/2 drywall sheet", "12", "", "");
    part("P-300", "Mortar mix", "", "6", "");
    part("P-400", "Wire nuts", "", "", "");
    part("P-500", "Roofing nails", "", "", "");
    part("P-600", "Primer", "", "", "");
  }
  // Googletest also calls this when SetUp stopped early, so each step has to cope with members
  // that were not filled. The trigger goes first, while the database connection of the base is
  // still up, since it would otherwise outlive the test.
  void TearDown() override {
    if (!trigger_.empty()) dropTrigger();
    // `hub_` is a member of this fixture and dies with it, so the global endpoint must not keep
    // pointing at it.
    setAppEndpoint(nullptr);
    // The overload with an error code reports a failed removal through that code instead of
    // throwing, so leftover files do not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    HousePlanBackendTest::TearDown();
  }

  // Adds a part to the organization's catalog. Amounts are passed as text, and an empty string is
  // stored as null; without `nullif` the cast of '' to numeric would be an error.
  void part(const std::string& number, const std::string& description, const std::string& cost,
            const std::string& price, const std::string& onHand) {
    sql("insert into public.parts (organization_id, part_number, description, cost, price, "
        "quantity) values ($1::uuid, $2, $3, nullif($4, '')::numeric, nullif($5, '')::numeric, "
        "nullif($6, '')::numeric)",
        {org_, number, description, cost, price, onHand});
  }
  // Inserts a phase of the house and returns its id as text. The row alone does not reach the
  // sheet: a test must also pass a `HousePhaseRecord` with this id to `open()`.
  std::string phase(const std::string& title, int sortOrder) {
    return value(
        "insert into public.house_phases (house_id, organization_id, title, sort_order) values "
        "($1::uuid, $2::uuid, $3, $4::int) returning id::text",
        {house_, org_, title, std::to_string(sortOrder)});
  }

  // The sheet open over a host page, its catalog loaded.
  void open(std::vector<HousePhaseRecord> phases = {}, Size window = {900, 1000}) {
    t_.setWindowSize(window);
    t_.pumpWidget(App({.theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
                       .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
                       .themeMode = ThemeMode::system,
                       .localizationsDelegates = AppLocalizations::delegates(),
                       .home = Scaffold({.body = Builder({.builder = [this](BuildContext& c) {
                                           host_ = &c;
                                           return Text("House");
                                         }})})}));
    // `host_` is set by the builder while `pumpWidget` builds the page, so the sheet can only be
    // shown after that call.
    result_ = AddHouseMaterialsSheet::show(*host_, house_, std::move(phases));
    // The title field is awaited before the loading mark. Before the sheet is built there is no
    // loading mark either, so the second wait alone could end too soon.
    t_.pumpUntil([&] { return t_.exists(keyed("materials-title")); }, "the sheet");
    t_.pumpUntil([&] { return !t_.exists(keyed("materials-loading")); }, "the catalog");
    t_.pumpAndSettle();
  }

  // Scrolls the widget into view, taps it and pumps until the interface is at rest. A test that
  // needs to look at a running operation calls `t_.tap` and `t_.pump` itself instead.
  void tap(const std::string& key) {
    t_.ensureVisible(keyed(key));
    t_.tap(keyed(key));
    t_.pumpAndSettle();
  }
  void type(const std::string& key, const std::string& text) {
    t_.ensureVisible(keyed(key));
    t_.enterText(keyed(key), text);
    t_.pump();
  }
  void paste(const std::string& text) {
    tap("materials-paste");
    type("materials-paste-text", text);
    tap("materials-paste-read");
  }
  // Writes the bytes to a file in `dir_`, makes it the selector's next answer and taps Import. The
  // button is disabled while an import runs, so its being enabled again marks the end.
  void import(const std::string& name, const std::string& bytes) {
    chosen_ = (dir_ / name).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the sheet opens it. Binary mode keeps the bytes as given, which the Latin-1 and
    // binary cases rely on.
    std::ofstream(chosen_, std::ios::binary) << bytes;
    tap("materials-import");
    t_.pumpUntil([&] { return enabled("materials-import"); }, "the import");
    t_.pumpAndSettle();
  }
  // Saves and waits until the sheet has closed or says why not.
  void save() {
    tap("materials-save");
    // A successful save completes `result_` by closing the sheet; a refused one leaves the sheet
    // open with a status line. Waiting for only one of the two would hang on the other outcome.
    t_.pumpUntil([&] { return result_.isReady() || t_.exists(keyed("materials-status")); },
                 "the save");
    t_.pumpAndSettle();
  }

  bool enabled(const std::string& key) { return t_.props<ButtonProps>(keyed(key)).enabled; }
  bool shows(const std::string& text) { return t_.exists(find::text(text)); }
  std::string text(const std::string& key) { return t_.props<RawTextProps>(keyed(key)).text; }
  // The words of a button.
  std::string label(const std::string& key) {
    std::string out;
    for (Element* e : t_.findAll(find::descendant(keyed(key), find::byKind("Text"))))
      if (const auto* props = static_cast<RenderElement*>(e)->propsAs<RawTextProps>())
        out += props->text;
    return out;
  }
  std::string status() {
    return t_.exists(keyed("materials-status")) ? text("materials-status") : "";
  }
  // The title and subtitle of the review tile at that place.
  std::vector<std::string> tile(int index) {
    std::vector<std::string> texts;
    const Finder row = keyed("materials-line-" + std::to_string(index));
    t_.ensureVisible(row);
    for (Element* e : t_.findAll(find::descendant(row, find::byKind("Text")))) {
      const auto* props = static_cast<RenderElement*>(e)->propsAs<RawTextProps>();
      // Drops icon glyphs, which are text too. Icon fonts use the private use area from U+E000 on,
      // whose UTF-8 form starts with byte 0xEE. The cast matters: where char is signed, such a
      // byte is negative and would pass the comparison. An accented letter such as é starts with a
      // lower byte and is kept.
      if (props && !props->text.empty() && static_cast<unsigned char>(props->text[0]) < 0xEE)
        texts.push_back(props->text);
    }
    return texts;
  }
  // Using `at` makes a tile with too few texts fail with an exception instead of reading past the
  // end.
  std::string tileTitle(int index) { return tile(index).at(0); }
  std::string tileSubtitle(int index) { return tile(index).at(1); }

  // title|quantity|unit|store|part number|unit price|source|phase of the house's buy items.
  std::vector<std::string> saved() {
    // Nulls are written as '-' because `concat_ws` skips null arguments, which would shift the
    // later columns. The float8 casts drop trailing zeros, so 1250.50 reads as 1250.5.
    std::vector<std::string> rows;
    for (const auto& row :
         sql("select concat_ws('|', title, quantity::float8::text, coalesce(unit, '-'), "
             "coalesce(store, '-'), coalesce(part_number, '-'), "
             "coalesce(unit_price::float8::text, '-'), source, coalesce(phase_id::text, '-')) "
             "from public.house_buy_items where house_id = $1::uuid order by sort_order, title",
             {house_}))
      rows.push_back(row.begin()->get<std::string>());
    return rows;
  }

  // Inserts of pasted or imported lines into this house fail.
  void refuseImportedLines() {
    // The name is unique to the process and the call, since the trigger sits on a table that other
    // runs may share. It is stored before anything is created, so TearDown cleans up even if one
    // of the statements below fails.
    trigger_ = "materials_refuse_" + std::to_string(::getpid()) + "_" +
               std::to_string(std::random_device{}() % 100000);
    sql("create or replace function public." + trigger_ +
        "() returns trigger language plpgsql as $$ begin raise exception 'refused for the "
        "test'; end $$");
    // The condition limits the refusal to this house and to source 'csv'. Typed lines have source
    // 'manual' and still go in, which is what makes a save fail part way. The house id is joined
    // into the text because PostgreSQL takes no bound parameters in a `create trigger` statement.
    sql("create trigger " + trigger_ +
        " before insert on public.house_buy_items for each row when (new.house_id = '" + house_ +
        "'::uuid and new.source = 'csv') execute function public." + trigger_ + "()");
  }
  // The trigger goes before its function, as PostgreSQL refuses to drop a function that a trigger
  // still uses. Clearing the name tells TearDown that nothing is left to drop.
  void dropTrigger() {
    sql("drop trigger if exists " + trigger_ + " on public.house_buy_items");
    sql("drop function if exists public." + trigger_ + "()");
    trigger_.clear();
  }

  // Writes one shot per theme. Light comes last, so the sheet is left in light brightness for
  // whatever the test does next.
  void picture(const std::string& name) {
    t_.ensureVisible(find::text("Add to buy list"));
    for (Brightness b : {Brightness::dark, Brightness::light}) {
      t_.setBrightness(b);
      t_.pump();
      testing::writeShot(t_, "house-" + name, b);
    }
  }

  // Must be declared before `chooser_`, whose initializer takes the hub's address; members are
  // built in this order and destroyed in reverse.
  MessageHub hub_;
  MethodChannel chooser_{"baltrune/file_selector", &hub_.platform()};
  // Path that the selector answers with; empty means that the user cancelled.
  std::string chosen_;
  std::unique_ptr<base::Completer<Json>> held_;  // the selector stays open until completed
  std::filesystem::path dir_;
  std::string house_;
  // Name shared by the refusing trigger and its function; empty while none is installed.
  std::string trigger_;
  WidgetTester t_;
  // Context of the host page, owned by the widget tree and set only once `open()` has pumped it.
  BuildContext* host_ = nullptr;
  // Stays unready while the sheet is open. Once the sheet has closed it holds what was written, or
  // none if nothing was.
  base::Future<std::optional<HouseMaterialsAdded>> result_;
};

TEST_F(AddHouseMaterialsSheetTest, TypedLinesAreAddedByEnterOrAddAndKeepUnitAndStore) {
  open();
  EXPECT_TRUE(t_.exists(keyed("materials-empty")));
  EXPECT_FALSE(t_.exists(keyed("materials-phase")));  // a house without phases
  {
    // The Add button stands level with the Store field beside it.
    const auto* layout = EngineLayout::of(t_.binding());
    const auto store = layout->rectOf(t_.findOne(keyed("materials-store")));
    const auto add = layout->rectOf(t_.findOne(keyed("materials-add")));
    ASSERT_TRUE(store && add);
    // Compares bottom edges, top plus height, with one pixel of tolerance, so the two may differ
    // in height.
    EXPECT_NEAR(add->top + add->height, store->top + store->height, 1);
  }
  EXPECT_FALSE(enabled("materials-save"));
  EXPECT_EQ(text("materials-estimate"), "No prices yet");

  t_.sendKey(LogicalKey::enter);  // nothing typed yet
  type("materials-title", "   ");
  t_.sendKey(LogicalKey::enter);
  EXPECT_TRUE(t_.exists(keyed("materials-empty")));

  type("materials-title", " Joint compound ");
  type("materials-qty", "two");
  type("materials-unit", "bucket");
  type("materials-each", "$1,250.50");
  type("materials-store", "Yard");
  // The title is entered again so that it is the last field typed into when Enter is sent.
  type("materials-title", " Joint compound ");
  // A quantity that reads as no number stays in its field with the reason; nothing is added.
  t_.sendKey(LogicalKey::enter);
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("Enter a number."));
  EXPECT_TRUE(t_.exists(keyed("materials-empty")));
  EXPECT_EQ(t_.props<EditableTextProps>(
                  find::descendant(keyed("materials-qty"), find::byKind("EditableText")))
                .text,
            "two");
  type("materials-qty", "1");
  type("materials-title", " Joint compound ");
  t_.sendKey(LogicalKey::enter);
  t_.pumpAndSettle();
  EXPECT_EQ(tileTitle(0), "1 bucket Joint compound");
  EXPECT_EQ(tileSubtitle(0), "Not in inventory yet · $1,250.50 each");
  // After an add the quantity is back at 1 and the title is empty, ready for the next line.
  EXPECT_EQ(t_.props<EditableTextProps>(
                  find::descendant(keyed("materials-qty"), find::byKind("EditableText")))
                .text,
            "1");
  EXPECT_EQ(t_.props<EditableTextProps>(
                  find::descendant(keyed("materials-title"), find::byKind("EditableText")))
                .text,
            "");

  // Unit and store carry over; a title that is a part number links the part and its cost.
  type("materials-title", "p 100");
  // "p 100" has to find P-100 despite the case and the missing hyphen. The line keeps the title as
  // typed, and that title is also what gets saved; only the part number comes from the catalog.
  type("materials-qty", "2.5");
  tap("materials-add");
  EXPECT_EQ(tileTitle(1), "2.50 bucket p 100");
  EXPECT_EQ(tileSubtitle(1), "Inventory P-100 · 40 on hand · $3.50 each");
  EXPECT_EQ(text("materials-count"), "2 to add · 1 in inventory");
  // 1 × 1,250.50 plus 2.5 × 3.50 = 8.75 gives 1,259.25.
  EXPECT_EQ(text("materials-estimate"), "Estimate $1,259.25");
  EXPECT_EQ(label("materials-save"), "Add 2 items");

  save();
  ASSERT_TRUE(result_.isReady());
  ASSERT_TRUE(result_.get().has_value());
  EXPECT_EQ(result_.get()->count, 2);
  EXPECT_DOUBLE_EQ(result_.get()->estimatedTotal, 1259.25);
  EXPECT_EQ(saved(), (std::vector<std::string>{"Joint compound|1|bucket|Yard|-|1250.5|manual|-",
                                               "p 100|2.5|bucket|Yard|P-100|3.5|manual|-"}));
}

TEST_F(AddHouseMaterialsSheetTest, APastedListIsMergedMatchedAndReported) {
  open();
  paste(kTwelve);
  // Fifteen lines go in. The second stud line merges into the first, and the subtotal and the
  // thanks are dropped, which leaves 12. The matches are P-100 to P-500.
  EXPECT_EQ(status(), "Read 12 materials · 5 matched inventory.");
  EXPECT_EQ(text("materials-count"), "12 to add · 5 in inventory");
  // The stud is listed twice with 40 each, and the spelling "spf" does not keep the two apart: 40
  // + 40 = 80.
  EXPECT_EQ(tileTitle(0), "80 2x4x8 SPF stud");
  EXPECT_EQ(tileSubtitle(0), "Inventory P-100 · 40 on hand · $3.50 each · Imported");
  // The unit is reduced to its singular, so "bags" is shown, and later saved, as "bag".
  EXPECT_EQ(tileTitle(2), "4 bag mortar mix");
  EXPECT_EQ(tileSubtitle(2), "Inventory P-300 · $6.00 each · Imported");
  EXPECT_EQ(tileTitle(5), "6 Joist hangers");
  EXPECT_EQ(tileSubtitle(5), "Not in inventory yet · $12.49 each · Imported");

  // Nothing readable: the lines stay; the same material pasted again is a line of its own.
  paste("Subtotal 145.20\nThank you\n");
  EXPECT_EQ(status(),
            "No materials found. Check the file or retake the photo so the list fills the frame.");
  EXPECT_EQ(text("materials-count"), "12 to add · 5 in inventory");
  // Merging works within one pasted text only. Shims is already in the review, yet the count rises
  // from 12 to 13.
  paste("Shims");
  EXPECT_EQ(status(), "Read 1 material · 0 matched inventory.");
  EXPECT_EQ(text("materials-count"), "13 to add · 5 in inventory");

  // Cancel and blank text change nothing.
  tap("materials-paste");
  type("materials-paste-text", "4 bags mortar");
  tap("materials-paste-cancel");
  paste("  \n ");
  EXPECT_EQ(text("materials-count"), "13 to add · 5 in inventory");
  // The status is still that of the paste before, so neither the cancelled dialog nor the blank
  // text touched it.
  EXPECT_EQ(status(), "Read 1 material · 0 matched inventory.");

  picture("materials-sheet");

  tap("materials-clear");
  EXPECT_TRUE(t_.exists(keyed("materials-empty")));
  EXPECT_EQ(status(), "");
  EXPECT_FALSE(enabled("materials-save"));
}

TEST_F(AddHouseMaterialsSheetTest, FilesImportAsTsvLatin1OrNotAtAll) {
  open();
  import("list.tsv", "Item\tQty\tStore\n2x4x8 SPF stud\t10\tLumber yard\nDrywall mud\t2\t\n");
  EXPECT_EQ(status(), "Read 2 materials · 1 matched inventory.");
  EXPECT_EQ(tileTitle(0), "10 2x4x8 SPF stud");
  EXPECT_EQ(tileSubtitle(0), "Inventory P-100 · 40 on hand · $3.50 each · Imported");
  EXPECT_EQ(tileSubtitle(1), "Not in inventory yet · Imported");

  import("takeoff.csv", "Description,Qty,Unit Price\nCaf\xe9 au lait paint,2,$24.00\n");
  EXPECT_EQ(status(), "Read 1 material · 0 matched inventory.");
  // The file holds é as the single byte 0xE9, which is not valid UTF-8 before a space. It must
  // come out as the proper letter, not as a replacement mark.
  EXPECT_EQ(tileTitle(2), "2 Caf\u00e9 au lait paint");
  EXPECT_EQ(tileSubtitle(2), "Not in inventory yet · $24.00 each · Imported");

  // A binary file is refused; an empty one is nothing; the lines stay as they were.
  std::string binary(5 * 1024 * 1024, '\0');
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 bytes(7);
  for (char& c : binary) c = static_cast<char>(bytes() & 0xff);
  // Guarantees a zero byte near the start, whatever the generator produced there.
  binary[100] = '\0';
  import("photo.csv", binary);
  EXPECT_EQ(status(), "Could not read that file: it is not a text file.");
  import("empty.txt", "");
  // The refusal message of the binary file is gone too: an empty file clears the status instead of
  // adding a message of its own.
  EXPECT_EQ(status(), "");
  EXPECT_EQ(text("materials-count"), "3 to add · 1 in inventory");

  // A large take-off comes in whole; only the rows in view are built.
  std::string big = "Description,Qty\n";
  // The number makes each title distinct, so no rows merge and the count stays at 10,000.
  for (int i = 1; i <= 10000; ++i) big += "Material " + std::to_string(i) + "," + "2\n";
  tap("materials-clear");
  import("big.csv", big);
  EXPECT_EQ(status(), "Read 10000 materials · 0 matched inventory.");
  EXPECT_EQ(label("materials-save"), "Add 10000 items");
  // The bound is far below 10,000, so it fails if the list ever builds a tile for each line.
  EXPECT_LT(t_.count(find::byKind("ListTile")), 200u);
}

TEST_F(AddHouseMaterialsSheetTest, ReviewLinesAreEditedAndRemoved) {
  open();
  paste("3 boxes drywall screws @ $9.00\nCaulk tube 6\nShims\n");
  tap("materials-line-0");
  EXPECT_TRUE(shows("Edit material"));
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    t_.setBrightness(b);
    t_.pump();
    testing::writeShot(t_, "house-materials-edit-dialog", b);
  }
  EXPECT_EQ(t_.props<EditableTextProps>(
                  find::descendant(keyed("materials-edit-price"), find::byKind("EditableText")))
                .text,
            "9.00");
  type("materials-edit-title", "  ");
  tap("materials-edit-save");  // an emptied material keeps the line
  EXPECT_EQ(tileTitle(0), "3 box drywall screws");

  tap("materials-line-0");
  // The new title is a part number, so saving the dialog must match the line again. The blank unit
  // and the emptied price remove both values, and P-500 has no cost or price to fill in, hence a
  // subtitle without a price.
  type("materials-edit-title", "P-500");
  type("materials-edit-qty", "x");
  type("materials-edit-unit", " ");
  type("materials-edit-price", "");
  tap("materials-edit-save");
  EXPECT_TRUE(shows("Enter a number.")) << "the dialog stays with the reason";
  type("materials-edit-qty", "1");
  tap("materials-edit-save");
  EXPECT_EQ(tileTitle(0), "1 P-500");
  EXPECT_EQ(tileSubtitle(0), "Inventory P-500 · Imported");

  tap("materials-line-1");
  type("materials-edit-title", "Tube of caulk");
  tap("materials-edit-cancel");
  EXPECT_EQ(tileTitle(1), "6 Caulk tube");

  // Lines are keyed by their place, so once the caulk is removed the shims move from index 2 to
  // index 1.
  tap("materials-remove-1");
  EXPECT_EQ(text("materials-count"), "2 to add · 1 in inventory");
  EXPECT_EQ(tileTitle(1), "1 Shims");
}

TEST_F(AddHouseMaterialsSheetTest, ThePhaseChosenGoesWithEveryLine) {
  const std::string framing = phase("Framing", 2);
  const std::string drywall = phase("Drywall", 1);
  open({HousePhaseRecord{.id = framing, .title = "Framing"},
        HousePhaseRecord{.id = drywall, .title = "Drywall"}});
  type("materials-title", "Hammer");
  tap("materials-add");
  paste("2 bags mortar mix\nShims\n");
  // The phase is picked after the lines were added, so it must be applied when saving and not when
  // a line is created.
  tap("materials-phase");
  t_.tap(find::text("Drywall"));
  t_.pumpAndSettle();
  save();
  ASSERT_TRUE(result_.isReady() && result_.get());
  EXPECT_EQ(result_.get()->count, 3);
  // Two bags of mortar mix at P-300's price of 6 make 12; the hammer and the shims have no price
  // and count 0.
  EXPECT_DOUBLE_EQ(result_.get()->estimatedTotal, 12);
  // The typed line's group first, then the pasted ones.
  EXPECT_EQ(saved(), (std::vector<std::string>{"Hammer|1|-|-|-|-|manual|" + drywall,
                                               "mortar mix|2|bag|-|P-300|6|csv|" + drywall,
                                               "Shims|1|-|-|-|-|csv|" + drywall}));
}

TEST_F(AddHouseMaterialsSheetTest, CancelReturnsNothingAndWritesNothing) {
  open();
  type("materials-title", "Hammer");
  tap("materials-add");
  // Tapping the barrier outside the sheet dismisses it, with one line still waiting in the review.
  t_.tapBarrier();
  t_.pumpAndSettle();
  ASSERT_TRUE(result_.isReady());
  EXPECT_FALSE(result_.get().has_value());
  EXPECT_EQ(count("house_buy_items", house_), 0);
}

TEST_F(AddHouseMaterialsSheetTest, ASaveRefusedPartWayWritesEachLineOnceWhenSavedAgain) {
  open();
  type("materials-title", "Hammer");
  type("materials-each", "20");
  tap("materials-add");
  paste("2 bags mortar mix\nShims\n");
  // Installed before the first save, so the typed hammer is written while the group of pasted
  // lines is refused.
  refuseImportedLines();

  save();
  EXPECT_FALSE(result_.isReady());
  const std::string said = status();
  EXPECT_TRUE(said.starts_with("Could not save: ")) << said;
  EXPECT_NE(said.find("refused for the test"), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with(" 1 material was saved before the error.")) << said;
  // The written group has left the review; the rest waits.
  EXPECT_EQ(text("materials-count"), "2 to add · 1 in inventory");
  EXPECT_EQ(tileTitle(0), "2 bag mortar mix");
  EXPECT_TRUE(enabled("materials-save"));
  // One row only: the mortar mix and the shims go in as one group, so neither of them was written.
  EXPECT_EQ(count("house_buy_items", house_), 1);

  dropTrigger();
  save();
  ASSERT_TRUE(result_.isReady() && result_.get());
  // The result covers both attempts: one line from the first save and two from the second. The
  // estimate likewise is 20 for the hammer plus 2 × 6 for the mortar mix, 32 in all.
  EXPECT_EQ(result_.get()->count, 3);
  EXPECT_DOUBLE_EQ(result_.get()->estimatedTotal, 32);
  EXPECT_EQ(saved(), (std::vector<std::string>{"Hammer|1|-|-|-|20|manual|-",
                                               "mortar mix|2|bag|-|P-300|6|csv|-",
                                               "Shims|1|-|-|-|-|csv|-"}));
}

TEST_F(AddHouseMaterialsSheetTest, LeavingAfterASaveRefusedPartWayReportsWhatWasWritten) {
  open();
  type("materials-title", "Hammer");
  type("materials-each", "20");
  tap("materials-add");
  paste("Shims");
  refuseImportedLines();
  save();
  ASSERT_FALSE(result_.isReady());
  t_.tapBarrier();
  t_.pumpAndSettle();
  // The first save wrote the hammer, so leaving must return a value and not none; the caller would
  // otherwise take the house as unchanged. The refused shims are not counted.
  ASSERT_TRUE(result_.isReady() && result_.get());
  EXPECT_EQ(result_.get()->count, 1);
  EXPECT_DOUBLE_EQ(result_.get()->estimatedTotal, 20);
}

TEST_F(AddHouseMaterialsSheetTest, LeavingWhileASaveRunsWaitsForItAndReportsItsLines) {
  const std::string framing = phase("Framing", 2);
  const std::string drywall = phase("Drywall", 1);
  open({HousePhaseRecord{.id = framing, .title = "Framing"},
        HousePhaseRecord{.id = drywall, .title = "Drywall"}});
  type("materials-title", "Hammer");
  tap("materials-add");
  paste("Shims");
  // Each pasted line's insert into this house takes half a second.
  const supabase::testing::SlowedWrites slow(
      *env_, "public.house_buy_items", "insert",
      "new.house_id = '" + house_ + "'::uuid and new.source = 'csv'");
  // A plain tap and a single pump are used here, because the settling in `tap()` could let the
  // save finish before the barrier is tapped.
  t_.tap(keyed("materials-save"));
  t_.pump();
  t_.tapBarrier();
  t_.pump();
  EXPECT_TRUE(t_.exists(keyed("materials-title"))) << "the sheet stays while its save runs";
  // Nor does the phase change under a running save.
  t_.tap(find::text("Whole house"));
  t_.pump();
  EXPECT_FALSE(t_.exists(find::text("Framing")));
  // The barrier is not tapped again: the sheet closes by itself when the save ends and reports
  // both lines.
  t_.pumpUntil([&] { return result_.isReady(); }, "the save");
  ASSERT_TRUE(result_.get());
  EXPECT_EQ(result_.get()->count, 2);
  EXPECT_EQ(saved(), (std::vector<std::string>{"Hammer|1|-|-|-|-|manual|-", "Shims|1|-|-|-|-|csv|-"}));
}

TEST_F(AddHouseMaterialsSheetTest, WithoutAnOrganizationNothingMatchesAndNothingIsSaved) {
  // Cleared before `open()`, so the sheet already loads its catalog without an organization. That
  // is why the stud finds no match although P-100 exists.
  AuthService::instance().setOrganizationContext(std::nullopt);
  open();
  paste("40 2x4x8 SPF stud\nShims\n");
  EXPECT_EQ(status(), "Read 2 materials · 0 matched inventory.");
  save();
  EXPECT_FALSE(result_.isReady());
  EXPECT_EQ(status(), "Could not save: No organization.");
  // With no match the count leaves out the inventory part altogether instead of showing a zero.
  EXPECT_EQ(text("materials-count"), "2 to add");
  EXPECT_TRUE(enabled("materials-save"));
  EXPECT_EQ(count("house_buy_items", house_), 0);
}

// The rule above the footer stands out from the sheet's panel in either theme (the theme's own
// divider colour is nearly the dark panel's).
TEST_F(AddHouseMaterialsSheetTest, TheFooterRuleShowsInBothThemes) {
  // Relative luminance of `c` drawn over the opaque `under`, and the contrast ratio of two.
  const auto luminance = [](Color c, Color under) {
    // Alpha as a share from 0 to 1. Each channel is first blended over `under`, then converted
    // from sRGB to linear light, and the weighted sum gives the luminance. A fully transparent
    // rule therefore gets the panel's own luminance.
    const double a = c.alpha() / 255.0;
    const auto channel = [a](int top, int bottom) {
      const double v = (a * top + (1 - a) * bottom) / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red(), under.red()) + 0.7152 * channel(c.green(), under.green()) +
           0.0722 * channel(c.blue(), under.blue());
  };
  open();
  for (Brightness b : {Brightness::dark, Brightness::light}) {
    t_.setBrightness(b);
    t_.pump();
    const Color panel = WexloomTheme::forBrightness(b).secondaryBackground();
    // Without a colour of its own the rule is measured with the theme's divider colour, so
    // removing the explicit colour does not escape the check.
    const Color rule = t_.props<DividerProps>(keyed("materials-footer-rule"))
                           .color.value_or(WexloomTheme::forBrightness(b).toThemeData().dividerColor);
    const double l1 = luminance(rule, panel), l2 = luminance(panel, panel);
    // Putting the lighter one on top makes the ratio at least 1 in either theme: equal colours
    // give 1, white on black gives 1.05 / 0.05 = 21.
    const double ratio = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
    EXPECT_GE(ratio, 1.3) << (b == Brightness::dark ? "dark" : "light");
  }
}

TEST_F(AddHouseMaterialsSheetTest, InAShortWindowTheLastLinesScrollIntoReach) {
  open({}, {900, 560});
  paste("Shims\nPVC cement\nTape measure\nCaulk tube 6\nDrywall mud\nPrimer\n");
  // Primer, the last of six lines, matches P-600. Removing it needs a scroll to the end of the
  // list and leaves five lines without a match, so the count shows no inventory part.
  tap("materials-remove-5");
  EXPECT_EQ(text("materials-count"), "5 to add");
  EXPECT_EQ(tileTitle(4), "1 Drywall mud");
}

TEST_F(AddHouseMaterialsSheetTest, WhileTheFileSelectorIsOpenTheLinesStayAsTheyAre) {
  open();
  paste("Shims");
  // Set before the tap, so the handler finds it and leaves the selector's answer pending until the
  // test completes it.
  held_ = std::make_unique<base::Completer<Json>>();
  tap("materials-import");
  for (const char* key : {"materials-import", "materials-paste", "materials-add", "materials-clear",
                          "materials-remove-0", "materials-save"})
    EXPECT_FALSE(enabled(key)) << key;
  EXPECT_EQ(label("materials-save"), "Working…");
  // The tile is disabled as well, so a line cannot be opened for editing while the selector is up.
  EXPECT_FALSE(t_.props<ListTilePrimitiveProps>(keyed("materials-line-0")).enabled);

  // An empty array is the same answer that an empty `chosen_` gives. The buttons must come back
  // with the line unchanged and no status shown.
  held_->complete(Json::array());  // cancelled
  t_.pumpUntil([&] { return enabled("materials-import"); }, "the selector");
  t_.pumpAndSettle();
  EXPECT_TRUE(enabled("materials-save"));
  EXPECT_EQ(text("materials-count"), "1 to add");
  EXPECT_EQ(status(), "");
}

}  // namespace
}  // namespace app
