// The job page's visit-prep card, headless, over a fake prep service: what each state shows and
// to whom it offers the buttons, what a button does, when the card reloads, and pictures of it.
#include "app/widgets/visit_prep_card.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "app/services/recurring/visit_prep_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/builders.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;
using base::Json;

// Answers at once from rows and logs each call. set() records the request but leaves rows alone,
// so a test must edit the row itself to say what the next read finds.
class FakePrepService : public VisitPrepService {
 public:
  // Raw rows by backend job id; a missing id stands for a job without a record.
  std::map<std::int64_t, Json> rows;
  // Empty means the write is accepted; a text is the refusal that the card should show.
  std::optional<std::string> setAnswer;
  // Gets an entry for each forJob call, found or not, so its length tells how often the cards
  // loaded.
  std::vector<std::int64_t> reads;
  std::vector<std::pair<std::int64_t, VisitPrepStatus>> sets;

  base::Future<std::optional<VisitPrep>> forJob(std::int64_t jobId) override {
    reads.push_back(jobId);
    auto it = rows.find(jobId);
    if (it == rows.end()) return base::Future<std::optional<VisitPrep>>::ready(std::nullopt);
    // The row goes through VisitPrep::fromJson, so the tests also cover how odd or missing columns
    // are read.
    return base::Future<std::optional<VisitPrep>>::ready(VisitPrep::fromJson(it->second));
  }
  base::Future<std::optional<std::string>> set(std::int64_t jobId,
                                               VisitPrepStatus status) override {
    sets.emplace_back(jobId, status);
    return base::Future<std::optional<std::string>>::ready(setAnswer);
  }
};

// Page ids "J<n>" are backend job n; anything else is not on the backend.
class VisitPrepCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VisitPrepService::setInstanceForTesting(&fake_);
    VisitPrepCardServices::overrides().backendJobId = [](std::string id) {
      std::optional<std::int64_t> out;
      // "J12" gives 12, while "J" alone is too short and "local-only" starts with another letter,
      // so both give no job.
      if (id.size() > 1 && id[0] == 'J') out = std::stoll(id.substr(1));
      return base::Future<std::optional<std::int64_t>>::ready(out);
    };
  }
  // Both replacements are global and the service pointer refers to a member of this fixture, so
  // they must be undone before the fixture is destroyed.
  void TearDown() override {
    VisitPrepService::setInstanceForTesting(nullptr);
    VisitPrepCardServices::overrides() = {};
  }

  // Pumps an app with one card per id, all under one StatefulBuilder. The builder reads ids_ and
  // readOnly_ on each run, which lets showJob change the ids without pumping a new app.
  void show(WidgetTester& t, std::vector<std::string> ids, bool readOnly,
            Brightness brightness = Brightness::light) {
    ids_ = std::move(ids);
    readOnly_ = readOnly;
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = brightness == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .home = Scaffold({.body = StatefulBuilder(
                              {.builder = [this](BuildContext&, const StateSetter& set) {
                                 // Keeps the builder's setter, so a test can ask for a rebuild
                                 // from outside the tree.
                                 setHost_ = set;
                                 std::vector<Widget> cards;
                                 // The key comes from the position and not the id, so a card given
                                 // another id keeps its state and learns of the change in
                                 // didUpdateWidget.
                                 for (std::size_t i = 0; i < ids_.size(); ++i)
                                   cards.push_back(Padding(
                                       {.padding = EdgeInsets::all(8),
                                        .child = VisitPrepCard(ids_[i], readOnly_,
                                                               ValueKey("card" + std::to_string(i)))}));
                                 return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .children = std::move(cards)});
                               }})}),
    }));
    t.pumpAndSettle();
  }
  // Works only after show(), since setHost_ is empty until the builder has run. ids_ is assigned
  // first and the callback can be empty, because the rebuild itself picks up the new list.
  void showJob(WidgetTester& t, std::string id) {
    ids_ = {std::move(id)};
    setHost_([] {});
    t.pumpAndSettle();
  }

  FakePrepService fake_;
  std::vector<std::string> ids_;
  bool readOnly_ = false;
  StateSetter setHost_;
};

TEST_F(VisitPrepCardTest, EachStateShowsItsHeadlineSublineAndButtonsByRights) {
  // Times without an offset are local, so the moments read the same on any machine.
  const struct {
    const char* row;
    bool readOnly;
    const char* headline;  // null: no card
    const char* subline;
    bool buttons;
  } kCases[] = {
      {R"({"id": 1, "prep_status": null})", false, nullptr, nullptr, false},
      {R"({"id": 1, "prep_status": ""})", false, nullptr, nullptr, false},
      {R"({"id": 1, "prep_status": "someday"})", false, nullptr, nullptr, false},
      {R"({"id": 1, "prep_status": "not_required"})", false, nullptr, nullptr, false},
      {R"({"id": 1, "prep_status": "awaiting", "prep_deadline": "2027-03-05T15:30:00"})", false,
       "Waiting on the customer", "Waiting for the customer to confirm. Cutoff Mar 5 3:30 PM.",
       true},
      {R"({"id": 1, "prep_status": "awaiting", "prep_deadline": "soon"})", false,
       "Waiting on the customer", "Waiting for the customer to confirm.", true},
      {R"({"id": 1, "prep_status": "confirmed", "prep_confirmed_via": "addon",
           "prep_confirmed_at": "2027-03-04T09:12:00", "prep_deadline": "2027-03-05T15:30:00"})",
       false, "Site confirmed ready", "Cleared — they paid us to handle it. · Mar 4 9:12 AM",
       false},
      {R"({"id": 1, "prep_status": "confirmed", "prep_confirmed_via": "portal"})", false,
       "Site confirmed ready", "Customer confirmed the site is ready.", false},
      {R"({"id": 1, "prep_status": "blocked", "prep_deadline": "2027-03-05T15:30:00"})", true,
       "Site not confirmed", "Not confirmed before the cutoff. Cutoff Mar 5 3:30 PM.", false},
      {R"({"id": 1, "prep_status": "blocked"})", false, "Site not confirmed",
       "Not confirmed before the cutoff.", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.row);
    // Each case rewrites the row of job 1 and uses a new tester, so a new card reads it from the
    // start.
    fake_.rows[1] = Json::parse(c.row);
    WidgetTester t({.size = {420, 400}});
    show(t, {"J1"}, c.readOnly);
    // Compared as equal, so a card that should not be there fails the case just as a missing one
    // does.
    EXPECT_EQ(t.exists(find::byKind("Card")), c.headline != nullptr);
    if (c.headline) {
      EXPECT_TRUE(t.exists(find::text(c.headline)));
      EXPECT_TRUE(t.exists(find::text(c.subline)));
    }
    EXPECT_EQ(t.exists(find::text(kPrepTheyConfirmed)), c.buttons);
    EXPECT_EQ(t.exists(find::text(kPrepSkipCheck)), c.buttons);
  }
}

// Each id stops at a different step: the empty one before the resolver, "local-only" at the
// resolver, and J9 at the service, which has no row for it. Only the last may reach the service,
// hence the single read of 9.
TEST_F(VisitPrepCardTest, NoCardWithoutABackendJobOrRow) {
  WidgetTester t({.size = {420, 400}});
  show(t, {"", "local-only", "J9"}, false);
  EXPECT_FALSE(t.exists(find::byKind("Card")));
  EXPECT_EQ(fake_.reads, std::vector<std::int64_t>{9});
}

TEST_F(VisitPrepCardTest, AButtonSetsTheStateReloadsAndShowsARefusal) {
  // The spaces around the note are there to be trimmed; the text is looked up without them below.
  fake_.rows[4] = Json::parse(R"({"id": 4, "prep_status": "awaiting", "prep_note": "  Unlock the gate  "})");
  WidgetTester t({.size = {420, 600}});
  show(t, {"J4"}, false);
  EXPECT_TRUE(t.exists(find::text("Unlock the gate")));

  // Changed before the tap, as the fake's set() won't do it; the reload after the tap then finds
  // the job confirmed.
  fake_.rows[4]["prep_status"] = "confirmed";
  t.tap(find::byKey(ValueKey("visit-prep-confirm")));
  t.pumpAndSettle();
  // An assertion and not an expectation, because the next line indexes the list.
  ASSERT_EQ(fake_.sets.size(), 1u);
  EXPECT_EQ(fake_.sets[0], std::make_pair(std::int64_t{4}, VisitPrepStatus::confirmed));
  EXPECT_TRUE(t.exists(find::text("Site confirmed ready")));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("visit-prep-confirm"))));

  // Refused: the error shows and the card shows the row as it is now.
  fake_.rows[4]["prep_status"] = "blocked";
  // A row edited behind the card isn't noticed, and showing J4 again would not reload it. Going by
  // way of J5, which has no row, changes the id twice and so reads J4 afresh.
  showJob(t, "J5");
  showJob(t, "J4");
  fake_.setAnswer = "That job no longer exists.";
  t.tap(find::byKey(ValueKey("visit-prep-skip")));
  // Moves on by a fixed 500 ms instead of settling, so the message is looked for while it is on
  // screen.
  t.pump();
  t.pump(std::chrono::milliseconds(500));
  EXPECT_EQ(fake_.sets.back(), std::make_pair(std::int64_t{4}, VisitPrepStatus::notRequired));
  EXPECT_TRUE(t.exists(find::text("That job no longer exists.")));
  // The refused skip left the row blocked, and the reload after it must bring that card back.
  EXPECT_TRUE(t.exists(find::text("Site not confirmed")));
}

// Counts the reads: J1 costs one, J1 again costs none, and J2 adds one more and replaces the
// headline.
TEST_F(VisitPrepCardTest, ANewJobIdReloadsAndTheSameOneDoesNot) {
  fake_.rows[1] = Json::parse(R"({"id": 1, "prep_status": "awaiting"})");
  fake_.rows[2] = Json::parse(R"({"id": 2, "prep_status": "blocked"})");
  WidgetTester t({.size = {420, 400}});
  show(t, {"J1"}, false);
  EXPECT_EQ(fake_.reads, std::vector<std::int64_t>{1});
  // Rebuilds the host with an equal id, so didUpdateWidget runs but finds nothing to reload.
  showJob(t, "J1");
  EXPECT_EQ(fake_.reads, std::vector<std::int64_t>{1});
  showJob(t, "J2");
  EXPECT_EQ(fake_.reads, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(t.exists(find::text("Site not confirmed")));
}

// Written for a developer to look at (BALTRUNE_SHOTS_DIR, else a temporary folder).
TEST_F(VisitPrepCardTest, PicturesOfTheCardInEachState) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // An empty variable counts as unset, so the pictures never go to the root folder by mistake.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  fake_.rows[1] = Json::parse(R"({"id": 1, "prep_status": "awaiting",
    "prep_note": "Please move the car out of the driveway.", "prep_deadline": "2027-03-05T15:30:00"})");
  fake_.rows[2] = Json::parse(R"({"id": 2, "prep_status": "blocked",
    "prep_deadline": "2027-03-05T15:30:00"})");
  fake_.rows[3] = Json::parse(R"({"id": 3, "prep_status": "confirmed",
    "prep_confirmed_via": "addon", "prep_confirmed_at": "2027-03-04T09:12:00"})");
  // Each brightness gets its own tester and file, such as visit-prep-card-dark.png, with the three
  // states one above the other.
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    WidgetTester t({.size = {460, 560}});
    show(t, {"J1", "J2", "J3"}, false, b);
    // Checks only that the file could be written; how the card looks is left to the person who
    // opens it.
    EXPECT_TRUE(
        EngineLayout::of(t.binding())->tree().writePng(folder + "/visit-prep-card-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
