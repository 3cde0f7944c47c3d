// The parts list headless against a local database: searching after a pause, clearing at once,
// the spinner on every reload, syncing only when online, the operations bar by area, the row
// texts, a failed read, the caps, the add button by rights and a large list built lazily.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/test_support.h"
#include "app/inventory/part_list_widget.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_state.h"
#include "engine/core/keyboard.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

Finder key(const std::string& k) {
  return find::byKey(ValueKey(k));
}

// Runs the real widget and the real getParts query on a local database. Rights, sync and reads go
// through lambdas that look at the fixture's fields when called, so a test can flip a flag and
// open another page without installing them again.
class PartListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wait(local_.db().rawDelete("DELETE FROM local_parts"));
    auto& s = PartListServices::overrides();
    // The search is recorded before the read can fail or be held, so searches_ counts reads
    // started, while lastCount_ changes only when one has finished.
    s.loadParts = [this](std::string search) -> base::Future<std::vector<GetPartsRow>> {
      searches_.push_back(search);
      if (failLoads_) throw std::runtime_error("no such table: local_parts");
      if (held_) co_await held_->future();
      auto rows = co_await SQLiteManager::instance().getParts(search);
      lastCount_ = rows.size();
      co_return rows;
    };
    s.syncParts = [this] {
      ++syncs_;
      return base::readyFuture();
    };
    s.can = [this](AppArea a) {
      return (a == AppArea::inventoryOps && ops_) || (a == AppArea::cycleCount && cycle_);
    };
    s.canEdit = [this](AppArea a) { return a == AppArea::navParts && canEdit_; };
    WxAppState::instance().isOnline = false;
  }
  void TearDown() override {
    // The overrides are static and their lambdas hold this fixture, so they must be emptied before
    // it is destroyed.
    PartListServices::overrides() = {};
    WxAppState::instance().isOnline = false;
  }
  template <typename T>
  static T wait(base::Future<T> f) {
    while (!f.isReady()) base::detail::settleBackgroundWorkUntil([&] { return f.isReady(); });
    return f.get();
  }
  // The explicit template argument selects the template above; a plain wait(f) would pick this
  // overload again and recurse without end.
  static void wait(base::Future<int> f) { wait<int>(std::move(f)); }

  // An absent number is stored as SQL NULL, while blank text or the word NULL goes in as it is, so
  // the row texts can be tested for each kind.
  void part(const std::string& id, std::optional<std::string> number,
            std::optional<std::string> mfg, const std::string& description) {
    auto v = [](const std::optional<std::string>& t) {
      return t ? sqlite::Value(*t) : sqlite::Value(nullptr);
    };
    wait(local_.db().insert("local_parts", {{"part_id", id},
                                            {"part_number", v(number)},
                                            {"mfg_part_number", v(mfg)},
                                            {"description", description},
                                            {"synced", 1}}));
  }
  // Numbers the rows from 0: for 20000 the bound is 19999, so the last id is PN-19999. The seed
  // row goes in whatever n is, so n must be at least 1 for the count to be right.
  void manyParts(int n) {
    wait(local_.db().rawInsert(
        "INSERT INTO local_parts (part_id, part_number, description, synced) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "SELECT printf('PN-%05d', i), printf('P%05d', i), printf('Bolt %05d', i), 1 FROM n",
        {n - 1}));
  }

  // Mounts the list beside three stub pages; the part page prints its location so that a test can
  // check the query. Settling also lets the opening read and the reload after it finish. Each call
  // replaces router_, so a later pop acts on the app opened last.
  void open(WidgetTester& t) {
    router_ = std::make_shared<Router>(
        RouterConfig{.routes = {{"PartList", "/",
                                 [](BuildContext&, const RouterState&) -> Widget {
                                   return std::make_shared<PartListWidget>();
                                 }},
                                {"PartNumber", "/partNumber",
                                 [](BuildContext&, const RouterState& s) -> Widget {
                                   return Scaffold({.body = Text("part page " + s.location)});
                                 }},
                                {"CreatePartScreen", "/create-part",
                                 [](BuildContext&, const RouterState&) -> Widget {
                                   return Scaffold({.body = Text("create part")});
                                 }},
                                {"CycleCount", "/cycle-count",
                                 [](BuildContext&, const RouterState&) -> Widget {
                                   return Scaffold({.body = Text("cycle count")});
                                 }}},
                     .initialLocation = "/"});
    auto r = router_;
    t.pumpWidget(
        App({.localizationsDelegates = AppLocalizations::delegates(),
             .navigatorBuilder = [r](BuildContext&) { return RouterView({.router = r}); }}));
    t.pumpAndSettle();
  }

  // The texts of the rows built, top to bottom.
  static std::vector<std::string> shown(WidgetTester& t) {
    // A row gives three texts, so two parts make six. While the spinner or an error stands in for
    // the ListView, the result is empty.
    std::vector<std::string> out;
    for (Element* e : t.findAll(find::descendant(find::byKind("ListView"), find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }
  static std::vector<std::string> chips(WidgetTester& t) {
    std::vector<std::string> out;
    for (Element* e : t.findAll(find::descendant(find::byKind("Chip"), find::byKind("Text"))))
      out.push_back(static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text);
    return out;
  }

  testing::ManagedDatabase local_;
  std::shared_ptr<Router> router_;
  std::vector<std::string> searches_;
  // While set, a read stops after being recorded and goes on when the test completes it.
  std::optional<base::Completer<void>> held_;
  std::size_t lastCount_ = 0;
  int syncs_ = 0;
  bool failLoads_ = false, ops_ = true, cycle_ = true, canEdit_ = true;
};

// The rows come by part number without regard to case: a-1 stands before B-2, though B-2 was
// inserted first and sorts first by bytes.
TEST_F(PartListTest, SearchesOnceAfterThePauseClearsAtOnceAndShowsTheSpinnerMeanwhile) {
  part("PN-1", "B-2", "M-2", "Brass elbow");
  part("PN-2", "a-1", "M-1", "Steel nut");
  WidgetTester t;
  open(t);
  EXPECT_EQ(shown(t), (std::vector<std::string>{"PN: a-1", "MFG: M-1", "Steel nut", "PN: B-2",
                                                "MFG: M-2", "Brass elbow"}));
  searches_.clear();
  // The keys come 100 ms apart, each restarting the 300 ms pause. After the loop 400 ms have gone
  // by since "b" but only 100 since "bras", so nothing has been read; the 200 ms pumped below
  // complete the pause.
  for (const char* typed : {"b", "br", "bra", "bras"}) {
    t.enterText(key("part-list-search"), typed);
    t.pump(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(searches_.empty());
  held_.emplace();
  t.pump(std::chrono::milliseconds(200));
  EXPECT_EQ(searches_, (std::vector<std::string>{"bras"}));
  // While the read runs the old rows are gone.
  EXPECT_TRUE(t.exists(find::byKind("Progress")));
  EXPECT_TRUE(shown(t).empty());
  held_->complete();
  held_.reset();
  t.pumpAndSettle();
  EXPECT_EQ(shown(t), (std::vector<std::string>{"PN: B-2", "MFG: M-2", "Brass elbow"}));

  t.tap(key("part-list-search-clear"));
  // No time passes in this pump, so the empty search cannot have waited for the pause.
  t.pump();
  EXPECT_EQ(searches_, (std::vector<std::string>{"bras", ""}));
  t.pumpAndSettle();
  EXPECT_EQ(shown(t).size(), 6u);
  EXPECT_FALSE(t.exists(key("part-list-search-clear")));
}

// Online, the three syncs are the one after the first frame, the one from F5 with the search field
// focused, and the one on coming back from the create page.
TEST_F(PartListTest, SyncsOnlyWhenOnlineAtStartOnRefreshAndAfterCreatingAPart) {
  for (const bool online : {false, true}) {
    WxAppState::instance().isOnline = online;
    syncs_ = 0;
    WidgetTester t;
    open(t);
    t.showKeyboard(key("part-list-search"));
    EXPECT_EQ(t.sendKey(LogicalKey::f5), KeyEventResult::handled);
    t.pumpAndSettle();
    t.tap(key("part-list-add"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("create part")));
    router_->pop();
    t.pumpAndSettle();
    EXPECT_EQ(syncs_, online ? 3 : 0) << online;
  }
}

// Cycle Count is appended after the other eight chips, so dropping the last element of the full
// list gives the bar for the operations right alone. With neither right the heading goes too.
TEST_F(PartListTest, TheOperationsBarByArea) {
  const std::vector<std::string> all = {"Scan / Receive", "Parts Counter", "Availability",
                                        "Valuation",      "Quality",       "Active/Inactive",
                                        "Naming Rules",   "Add to store",  "Cycle Count"};
  const struct {
    bool ops, cycle;
    std::vector<std::string> want;
  } cases[] = {
      {false, false, {}},
      {false, true, {"Cycle Count"}},
      {true, false, {all.begin(), all.end() - 1}},
      {true, true, all},
  };
  for (const auto& c : cases) {
    ops_ = c.ops;
    cycle_ = c.cycle;
    WidgetTester t;
    open(t);
    EXPECT_EQ(chips(t), c.want);
    EXPECT_EQ(t.exists(key("part-ops-bar")), c.ops || c.cycle);
    EXPECT_EQ(t.exists(find::text("Operations")), c.ops || c.cycle);
  }
  WidgetTester t;
  open(t);
  t.tap(key("part-op-/cycle-count"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("cycle count")));
  router_->pop();
  t.pumpAndSettle();
}

// A missing number, blanks and the text NULL all count as no value and give the fallback. An empty
// description has no fallback and stays empty.
TEST_F(PartListTest, RowTextsTapsAndTheAddButtonByRights) {
  part("PN-1", std::nullopt, "NULL", "No numbers");
  part("PN-2", " ", "  ", "");
  {
    WidgetTester t;
    open(t);
    EXPECT_EQ(shown(t), (std::vector<std::string>{"PN: PN", "MFG: \u2014", "No numbers", "PN: PN",
                                                  "MFG: \u2014", ""}));
    EXPECT_TRUE(t.exists(key("part-list-add")));
    EXPECT_TRUE(t.exists(find::text("Add Part")));
    t.tap(key("part-row-0"));
    t.pumpAndSettle();
    EXPECT_TRUE(t.exists(find::text("part page /partNumber?partIDInfo=PN-1")));
    router_->pop();
    t.pumpAndSettle();
  }
  canEdit_ = false;
  WidgetTester viewer;
  open(viewer);
  EXPECT_FALSE(viewer.exists(key("part-list-add")));
  EXPECT_TRUE(viewer.exists(key("part-ops-bar")));
}

// Each search must find one part, hence three texts. Were % and _ wildcards, A% would match all
// six numbers and A_ would match AxB as well.
TEST_F(PartListTest, SearchTextIsTakenLiterally) {
  for (const char* number : {"AxB", "A%B", "A_B", "A\\B", "A\"B", "A'B"})
    part(number, number, {}, "");
  const std::pair<const char*, const char*> cases[] = {
      {"A%", "PN: A%B"},   {"A_", "PN: A_B"}, {"A\\", "PN: A\\B"},
      {"A\"", "PN: A\"B"}, {"A'", "PN: A'B"},
  };
  WidgetTester t;
  open(t);
  for (const auto& [typed, want] : cases) {
    t.enterText(key("part-list-search"), typed);
    t.pump(std::chrono::milliseconds(300));
    t.pumpAndSettle();
    const auto rows = shown(t);
    ASSERT_FALSE(rows.empty()) << typed;
    EXPECT_EQ(rows.size(), 3u) << typed;
    EXPECT_EQ(rows[0], want) << typed;
  }
}

// The message is a fixed line followed by the text of the exception. It replaces the rows alone,
// so the search field remains.
TEST_F(PartListTest, AFailedReadShowsItsTwoLines) {
  failLoads_ = true;
  WidgetTester t;
  open(t);
  EXPECT_TRUE(t.exists(find::text("Could not load parts.\nno such table: local_parts")));
  EXPECT_TRUE(t.exists(key("part-list-search")));
}

TEST_F(PartListTest, EveryPartWithoutASearchAtMost200WithOne) {
  manyParts(20000);
  WidgetTester t;
  open(t);
  // The read returns every row, but widgets exist only near the top of the list: row 0 is built,
  // row 100 is not.
  EXPECT_EQ(lastCount_, 20000u);
  EXPECT_TRUE(t.exists(key("part-row-0")));
  EXPECT_FALSE(t.exists(key("part-row-100")));
  EXPECT_FALSE(t.exists(key("part-row-19999")));
  t.enterText(key("part-list-search"), "bolt");
  t.pump(std::chrono::milliseconds(300));
  t.pumpAndSettle();
  // Every description starts with Bolt, so the search matches 20000 rows and 200 is the cap.
  EXPECT_EQ(lastCount_, 200u);
}

}  // namespace
}  // namespace app
