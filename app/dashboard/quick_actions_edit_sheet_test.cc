// The quick-actions sheet headless: moving a row by its handle, swiping rows away (end to start
// only), adding from the catalogue, resetting, and what the sheet answers by each way it closes.
#include "app/dashboard/quick_actions_edit_sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/l10n/app_localizations.h"
#include "app/services/quick_actions/quick_action_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/json.h"
#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"
#include "platform/prefs/preferences.h"

namespace app {
namespace {

using namespace ui;
using namespace std::chrono_literals;
using Ids = std::vector<std::string>;

// The ids a reset is expected to store, in order. They are written out here, so a change to the
// service's defaults has to be made in this list too.
const Ids kDefaults = {"dispatch", "add_job",  "add_client",  "invoice", "expenses",
                       "time",     "calendar", "plan_houses", "all_jobs"};

// Throws when the widget has no rectangle, so the test stops with the finder's description instead
// of sending pointer events to a meaningless place.
Offset centreOf(WidgetTester& t, const Finder& f) {
  auto r = laidOutRect(t.findOne(f));
  if (!r) throw std::logic_error("not laid out: " + f.description);
  return {r->left + r->width / 2, r->top + r->height / 2};
}

// Splits the travel into eight equal moves, so the gesture code sees a movement and not one jump:
// 200 down gives moves at 25, 50 and so on up to 200. The pointer is released where the last move
// ended, and frames are pumped only after that.
void dragFrom(WidgetTester& t, const Finder& f, Offset by) {
  const Offset from = centreOf(t, f);
  t.sendPointer(f, {.type = PointerEventType::down, .position = from});
  for (int i = 1; i <= 8; ++i)
    t.sendPointer(f, {.type = PointerEventType::move,
                      .position = {from.dx + by.dx * i / 8, from.dy + by.dy * i / 8}});
  t.sendPointer(f, {.type = PointerEventType::up, .position = {from.dx + by.dx, from.dy + by.dy}});
  t.pumpAndSettle();
}

// QuickActionService is a singleton that outlives each test, so every case gets a preferences
// store of its own and starts and ends with the service's cache cleared.
class QuickActionsEditSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Preferences::setInstanceForTesting(store_);
    // Without this the service could answer with a list cached by an earlier test instead of
    // reading the new store.
    QuickActionService::instance().clearCache();
  }
  void TearDown() override {
    QuickActionService::instance().clearCache();
    prefs::Preferences::setInstanceForTesting(nullptr);
  }
  // Writes the choice straight into the preferences, beneath the service. The cache is cleared
  // afterwards so that the service's next read finds it.
  void choose(const Ids& ids) {
    store_->setString(QuickActionService::kPrefKey, base::Json(ids).dump()).get();
    QuickActionService::instance().clearCache();
  }
  // Reads past the service to what was really stored. No value means nothing has been written,
  // which differs from the empty list left when every row is removed.
  std::optional<Ids> stored() {
    auto text = store_->getString(QuickActionService::kPrefKey);
    if (!text) return std::nullopt;
    return base::Json::parse(*text).get<Ids>();
  }
  // The shown rows' labels, top to bottom.
  static std::vector<std::string> rowLabels(WidgetTester& t) {
    std::vector<std::pair<double, std::string>> rows;
    // The registry is walked in its own order, so each label is paired with its row's top edge and
    // sorted by it to give the order on screen. Actions without a row are skipped.
    for (const auto& a : QuickActionRegistry::all()) {
      auto f = find::byKey(ValueKey("quick-action-" + a.id));
      if (t.exists(f)) rows.push_back({laidOutRect(t.findOne(f.first()))->top, a.label});
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.second);
    return out;
  }

  // A page whose button opens the sheet; the sheet's answer lands in sheet_.
  void open(WidgetTester& t) {
    auto sheet = sheet_;
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = Builder({.builder =
                                               [sheet](BuildContext& c) {
                                                 return Center(TextButton(
                                                     {.key = ValueKey("open"),
                                                      .onPressed =
                                                          [&c, sheet] {
                                                            *sheet = QuickActionsEditSheet::show(c);
                                                          },
                                                      .child = Text("Open")}));
                                               }})}),
    }));
    t.tap(find::byKey(ValueKey("open")));
    // load() is asynchronous and the list's key is absent while the spinner shows, so the rows can
    // be touched only after this wait.
    t.pumpUntil([&] { return t.exists(find::byKey(ValueKey("quick-actions-list"))); }, "the list");
    t.pumpAndSettle();
  }
  // False before the sheet has been opened and while it is still up. Check it before calling
  // answer(), which dereferences sheet_ without looking.
  bool closed() const { return *sheet_ && (*sheet_)->isReady(); }
  std::optional<bool> answer() const { return (*sheet_)->get(); }

  std::shared_ptr<prefs::InMemoryPreferences> store_ =
      std::make_shared<prefs::InMemoryPreferences>();
  // The outer optional is empty until the button opens the sheet; the inner one is empty when the
  // sheet closes without an answer.
  std::shared_ptr<std::optional<base::Future<std::optional<bool>>>> sheet_ =
      std::make_shared<std::optional<base::Future<std::optional<bool>>>>();
};

TEST_F(QuickActionsEditSheetTest, RowsMoveByTheirHandlesAndSaveAtOnce) {
  choose({"dispatch", "add_job", "add_client"});
  WidgetTester t({.size = {800, 900}});
  open(t);
  ASSERT_EQ(rowLabels(t), (Ids{"Dispatch", "Add Job", "Add Client"}));
  // The first row dropped below the last: the list reports index 3, the row lands third.
  dragFrom(t, find::byKey(ValueKey("quick-action-handle-dispatch")), {0, 200});
  EXPECT_EQ(rowLabels(t), (Ids{"Add Job", "Add Client", "Dispatch"}));
  // The store shows that the write went out, and getIds() that the service's own list agrees with
  // it.
  EXPECT_EQ(stored(), (Ids{"add_job", "add_client", "dispatch"}));
  EXPECT_EQ(QuickActionService::instance().getIds().get(),
            (Ids{"add_job", "add_client", "dispatch"}));
  // A drag on the row itself, away from its handle, moves nothing.
  dragFrom(t, find::text("Add Job"), {0, 200});
  EXPECT_EQ(rowLabels(t), (Ids{"Add Job", "Add Client", "Dispatch"}));
  // A downward drag can also pull the sheet shut, as the last test does by the title, so this
  // makes sure the drag on the row did not.
  EXPECT_FALSE(closed());
}

TEST_F(QuickActionsEditSheetTest, RowsSwipeAwayFromRightToLeftOnly) {
  choose({"dispatch", "add_job", "add_client"});
  WidgetTester t({.size = {800, 900}});
  open(t);
  // The same distance to the left removes the row further down, so it is the direction, and not
  // too short a swipe, that keeps it here.
  dragFrom(t, find::text("Add Job"), {500, 0});
  EXPECT_EQ(rowLabels(t), (Ids{"Dispatch", "Add Job", "Add Client"}));
  EXPECT_EQ(stored(), (Ids{"dispatch", "add_job", "add_client"})) << "nothing saved";

  dragFrom(t, find::text("Add Job"), {-500, 0});
  EXPECT_EQ(rowLabels(t), (Ids{"Dispatch", "Add Client"}));
  EXPECT_EQ(stored(), (Ids{"dispatch", "add_client"}));

  // Every row gone: an empty choice, saved.
  dragFrom(t, find::text("Dispatch"), {-500, 0});
  dragFrom(t, find::text("Add Client"), {-500, 0});
  EXPECT_TRUE(rowLabels(t).empty());
  // An empty list and not a missing value: the choice to show nothing was itself written.
  EXPECT_EQ(stored(), Ids{});
}

TEST_F(QuickActionsEditSheetTest, AddingPicksFromWhatIsNotShownAndAppends) {
  choose({"dispatch", "scan"});
  WidgetTester t({.size = {800, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("quick-actions-add")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Add action").last()));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("quick-action-add-dispatch"))));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("quick-action-add-scan"))));
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("quick-action-add-roadside"))));
  // The row may lie outside the visible part of the picker, so it is brought into view before the
  // tap.
  t.ensureVisible(find::byKey(ValueKey("quick-action-add-reports")));
  t.tap(find::byKey(ValueKey("quick-action-add-reports")));
  t.pumpAndSettle();
  // This action was on offer but not picked, so its absence shows that the whole picker went and
  // not just the chosen row.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("quick-action-add-roadside")))) << "the picker closed";
  EXPECT_EQ(rowLabels(t), (Ids{"Dispatch", "Scan", "Reports"}));
  EXPECT_EQ(stored(), (Ids{"dispatch", "scan", "reports"}));
}

TEST_F(QuickActionsEditSheetTest, WithEveryActionShownThereIsNothingToAdd) {
  // Taken from the registry, so the case still covers everything when actions are added there.
  Ids all;
  for (const auto& a : QuickActionRegistry::all()) all.push_back(a.id);
  choose(all);
  WidgetTester t({.size = {800, 900}});
  open(t);
  t.tap(find::byKey(ValueKey("quick-actions-add")));
  // A single pump, so the message is read before settling gives it time to go away.
  t.pump();
  EXPECT_EQ(t.snackBarText(), "All actions are already shown.");
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("quick-action-add-dispatch"))));
  EXPECT_EQ(stored(), all);
}

TEST_F(QuickActionsEditSheetTest, ResetAsksFirstAndThenRestoresTheNineDefaults) {
  // None of these three is among the defaults, so anything left over from the old list would show
  // up after the reset.
  choose({"scan", "reports", "mileage"});
  WidgetTester t({.size = {800, 1400}});
  open(t);
  t.tap(find::byKey(ValueKey("quick-actions-reset")));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(find::text("Reset to defaults?")));
  t.tap(find::byKey(ValueKey("quick-actions-reset-cancel")));
  t.pumpAndSettle();
  // Cancelling must leave the rows as they were, before the same path is taken again with the
  // confirm button.
  EXPECT_EQ(rowLabels(t), (Ids{"Scan", "Reports", "Mileage"}));

  t.tap(find::byKey(ValueKey("quick-actions-reset")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("quick-actions-reset-confirm")));
  t.pumpAndSettle();
  // Labels and ids are checked apart because they can differ: plan_houses appears as "Site ·
  // Houses".
  EXPECT_EQ(rowLabels(t), (Ids{"Dispatch", "Add Job", "Add Client", "Invoice", "Expenses", "Time",
                               "Calendar", "Site · Houses", "All Jobs"}));
  EXPECT_EQ(stored(), kDefaults);
}

TEST_F(QuickActionsEditSheetTest, OnlyTheCloseButtonAnswersTrue) {
  choose({"dispatch", "add_job", "add_client"});
  {
    WidgetTester t({.size = {800, 900}});
    open(t);
    t.tap(find::byKey(ValueKey("quick-actions-close")));
    t.pumpAndSettle();
    ASSERT_TRUE(closed());
    EXPECT_EQ(answer(), true);
  }
  {
    // A new tester gives a fresh widget tree, while the store still holds the three chosen rows,
    // since the first block closed the sheet without an edit.
    WidgetTester t({.size = {800, 900}});
    open(t);
    dragFrom(t, find::text("Add Job"), {-500, 0});
    // Pulled down by its title: closed without an answer, the removal kept.
    dragFrom(t, find::text("Customise Quick Actions"), {0, 600});
    ASSERT_TRUE(closed());
    EXPECT_EQ(answer(), std::nullopt);
    EXPECT_EQ(stored(), (Ids{"dispatch", "add_client"}));
  }
}

}  // namespace
}  // namespace app
