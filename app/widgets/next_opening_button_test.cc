// The next-opening panel headless over fakes of its service: the search with its busy state,
// results, failures and use; the on-call list, its removal and the add dialog; and pictures of
// the panel in both themes.
#include "app/widgets/next_opening_button.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/testing/scoped_time_zone.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;
using std::chrono::hours;

// One record for each call of the fake search, in the order of its parameters.
struct Asked {
  std::vector<AssignedResource> resources;
  bool emergency = false;
  std::optional<double> hours;
  DateTime from = kUnsetTime;
  std::optional<std::string> jobId;
};

class NextOpeningButtonTest : public ::testing::Test {
 protected:
  // The fakes work on the fixture's fields through this, so a test sets those fields to steer the
  // panel and reads them to see what it asked for.
  NextOpeningActions actions() {
    return {
        .find =
            [this](std::vector<AssignedResource> r, bool e, std::optional<double> h, DateTime f,
                   std::optional<std::string> j) {
              asked_.push_back({std::move(r), e, h, f, std::move(j)});
              // Not answered here: a search stays busy until the test completes pending_, which
              // gives time to look at the busy state.
              return pending_.future();
            },
        .listCrew = [this]() -> base::Future<std::vector<CrewMember>> {
          // Thrown inside a coroutine, so the panel meets it when it awaits the future and not at
          // the call.
          if (crewError_) throw std::runtime_error("roster down");
          co_return crew_;
        },
        .listOnCall = [this]() -> base::Future<std::vector<OnCallWindow>> {
          ++onCallLoads_;
          co_return onCall_;
        },
        .addOnCall = [this](std::int64_t tech, DateTime start, DateTime end) -> base::Future<void> {
          // Recorded before the check below, so windows that are refused count in added_ too.
          added_.push_back({tech, start, end});
          if (!end.isAfter(start))
            throw std::invalid_argument("On-call coverage must end after it starts.");
          // The new window becomes part of the list the next load returns; its row appears only if
          // the panel reloads.
          onCall_.push_back({.id = 50,
                             .technicianId = tech,
                             .start = start,
                             .end = end,
                             .technicianName = "Ann"});
          co_return;
        },
        .deleteOnCall = [this](std::int64_t id) -> base::Future<void> {
          // Recorded before the failure, so a failed removal and its repeat both show up in
          // deleted_.
          deleted_.push_back(id);
          if (deleteError_) throw std::runtime_error("gone offline");
          std::erase_if(onCall_, [id](const OnCallWindow& w) { return w.id == id; });
          co_return;
        }};
  }

  void show(WidgetTester& t, NextOpeningButtonProps p, Brightness b = Brightness::light) {
    // Overwrites whatever actions the test's props carry, so the panel never reaches the real
    // service from here.
    p.actions = actions();
    t.pumpWidget(App({
        .theme = WexloomTheme::forBrightness(Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(Brightness::dark).toThemeData(),
        .themeMode = b == Brightness::dark ? ThemeMode::dark : ThemeMode::light,
        .home =
            Scaffold({.body = SingleChildScrollView({.child = NextOpeningButton(std::move(p))})}),
    }));
    t.pumpAndSettle();
  }
  NextOpeningButtonProps props() {
    // The job most tests search for: one workstation, 2.5 hours and a fixed earliest start, which
    // the first test expects to find unchanged in the recorded call.
    return {.key = ValueKey("panel"),
            .resources = {{4, "Lathe", "workstation"}},
            .fallbackHours = 2.5,
            .earliestStart = DateTime::utc(2027, 3, 1, 7),
            .jobId = "JOB-1",
            .onUse = [this](NextOpening o) -> base::Future<void> {
              // Recorded before a possible failure, as in the other fakes.
              used_.push_back(o);
              if (useError_) throw std::runtime_error("sync down");
              co_return;
            }};
  }

  static bool enabled(WidgetTester& t, const char* key) {
    return t.props<ButtonProps>(find::byKey(ValueKey(key))).enabled;
  }
  static bool switchEnabled(WidgetTester& t) {
    return t
        .props<ToggleProps>(find::descendant(find::byKey(ValueKey("next-opening-emergency")),
                                             find::byKind("Toggle")))
        .enabled;
  }
  static std::string textAt(WidgetTester& t, const char* key) {
    return t.props<RawTextProps>(find::descendant(find::byKey(ValueKey(key)), find::byKind("Text")))
        .text;
  }
  // Joins the texts of whatever snack bar is shown and gives an empty string when there is none. A
  // bar that is still up would mix into the next check, so tests let it run out first.
  static std::string snackText(WidgetTester& t) {
    std::string text;
    for (Element* e : t.findAll(find::descendant(find::byKind("SnackBar"), find::byKind("Text"))))
      text += static_cast<RenderElement*>(e)->propsAs<RawTextProps>()->text;
    return text;
  }
  // Call it after a search has started, because that search waits on the present completer. A
  // completer answers once, so a fresh one is put in place for the next search.
  void answer(WidgetTester& t, std::optional<NextOpening> o) {
    pending_.complete(std::move(o));
    t.pumpAndSettle();
    pending_ = base::Completer<std::optional<NextOpening>>();
  }

  const NextOpening ann_{
      .start = DateTime::utc(2027, 3, 1, 9, 30), .technicianId = 1, .technicianName = "Ann"};
  base::Completer<std::optional<NextOpening>> pending_;
  std::vector<Asked> asked_;
  std::vector<NextOpening> used_;
  std::vector<CrewMember> crew_ = {{1, "Ann", "u1"}, {2, "Bo", std::nullopt}};
  std::vector<OnCallWindow> onCall_;
  struct Added {
    std::int64_t tech;
    DateTime start, end;
  };
  std::vector<Added> added_;
  std::vector<std::int64_t> deleted_;
  bool useError_ = false, deleteError_ = false, crewError_ = false;
  // Counts list reads, so a test can prove that an action did not cause one.
  int onCallLoads_ = 0;
  // The panel writes local times; a fixed zone keeps the expected texts the same on every machine.
  base::testing::ScopedTimeZone zone_{"UTC"};
};

TEST_F(NextOpeningButtonTest, ASearchIsBusyThenShowsItsResultThatCanBeUsedAgain) {
  WidgetTester t;
  show(t, props());
  EXPECT_EQ(textAt(t, "next-opening-find"), "Next open time");
  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  // The search is still unanswered, so the label, the button and the switch can be checked in
  // their busy state.
  EXPECT_EQ(textAt(t, "next-opening-find"), "Looking…");
  EXPECT_FALSE(enabled(t, "next-opening-find"));
  EXPECT_FALSE(switchEnabled(t));
  ASSERT_EQ(asked_.size(), 1u);
  // The next checks show that each value of the props reaches the search unchanged and in its own
  // place.
  EXPECT_EQ(asked_[0].resources, props().resources);
  EXPECT_EQ(asked_[0].hours, 2.5);
  EXPECT_EQ(asked_[0].from, DateTime::utc(2027, 3, 1, 7));
  EXPECT_EQ(asked_[0].jobId, "JOB-1");
  EXPECT_FALSE(asked_[0].emergency);

  answer(t, ann_);
  EXPECT_EQ(textAt(t, "next-opening-result"), "Mon, Mar 1, 9:30 AM · Ann");
  EXPECT_TRUE(enabled(t, "next-opening-find"));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("next-opening-message"))));
  // Using a time leaves the result in place, so the second round finds the button again and hands
  // over the same time once more.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    t.tap(find::byKey(ValueKey("next-opening-use")));
    t.pumpAndSettle();
    EXPECT_EQ(used_.size(), static_cast<std::size_t>(round + 1));
    EXPECT_EQ(textAt(t, "next-opening-message"), "Scheduled Mon, Mar 1, 9:30 AM with Ann.");
    EXPECT_TRUE(t.exists(find::byKey(ValueKey("next-opening-result"))));
  }
}

TEST_F(NextOpeningButtonTest, EmergencyNothingFoundAndFailuresEachSayWhatHappened) {
  WidgetTester t;
  show(t, props());
  t.tap(find::byKey(ValueKey("next-opening-emergency")));
  t.pump();
  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  // The switch is read when the search starts, so setting it before the tap is enough.
  EXPECT_TRUE(asked_.back().emergency);
  NextOpening night = ann_;
  night.onCall = true;
  answer(t, night);
  EXPECT_EQ(textAt(t, "next-opening-result"), "Mon, Mar 1, 9:30 AM · Ann · on call");

  // A new search clears the last result first.
  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  // Checked before the answer comes, which shows that the start of the search cleared the line and
  // not its outcome.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("next-opening-result"))));
  answer(t, std::nullopt);
  EXPECT_EQ(textAt(t, "next-opening-message"),
            "No open time in the next 30 days for this station, truck, and crew.");
  // With no time found there is nothing to use, so the button goes together with the result line.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("next-opening-use"))));

  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  // Fails the waiting search without answer(), so pending_ has to be renewed by hand below.
  pending_.completeError(std::make_exception_ptr(std::runtime_error("backend down")));
  t.pumpAndSettle();
  pending_ = {};
  EXPECT_EQ(textAt(t, "next-opening-message"), "Could not look up the next open time.");
  // A failed search must end the busy state, or no further search could be started.
  EXPECT_TRUE(enabled(t, "next-opening-find"));

  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  answer(t, ann_);
  useError_ = true;
  t.tap(find::byKey(ValueKey("next-opening-use")));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "next-opening-message"), "Could not schedule that time.");
  // The result survives a failed use, which lets the user try the same time again.
  EXPECT_TRUE(enabled(t, "next-opening-use"));
}

TEST_F(NextOpeningButtonTest, AHostWithoutAUseActionCannotScheduleTheTime) {
  WidgetTester t;
  NextOpeningButtonProps p = props();
  // Leaves the panel with a time it can show but nobody to hand it to.
  p.onUse = nullptr;
  show(t, std::move(p));
  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  answer(t, ann_);
  t.tap(find::byKey(ValueKey("next-opening-use")));
  t.pumpAndSettle();
  EXPECT_EQ(textAt(t, "next-opening-message"), "Could not schedule that time.");
}

TEST_F(NextOpeningButtonTest, TheHostsReadersWinOverTheGivenValues) {
  struct Case {
    const char* what;
    std::optional<double> read;
    // The second case reads no value, so the 2.5 hours of props() are searched with; in the first
    // the 1.25 that was read replaces them.
    std::optional<double> searched;
  } cases[] = {{"a number", 1.25, 1.25}, {"text that is not a number", std::nullopt, 2.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases share the fixture, so the call of the first would otherwise be counted in the
    // second.
    asked_.clear();
    WidgetTester t;
    NextOpeningButtonProps p = props();
    p.estimatedHours = [&c] { return c.read; };
    // The given list holds the lathe, so finding the van in the search proves that the loader was
    // used in its place.
    p.loadResources = []() -> base::Future<std::vector<AssignedResource>> {
      co_return std::vector<AssignedResource>{{9, "Van", "truck"}};
    };
    show(t, std::move(p));
    t.tap(find::byKey(ValueKey("next-opening-find")));
    t.pump();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].hours, c.searched);
    EXPECT_EQ(asked_[0].resources, (std::vector<AssignedResource>{{9, "Van", "truck"}}));
    // Ends the search before the tester goes away and leaves a fresh completer for the next case.
    answer(t, std::nullopt);
  }
}

TEST_F(NextOpeningButtonTest, OnCallWindowsAreListedAndRemovedAtOnce) {
  // The two windows cover both forms of the text: the first has spaces around its name and runs
  // past midnight, the second has no name and stays within one day.
  onCall_ = {{.id = 7,
              .technicianId = 1,
              .start = DateTime::utc(2027, 3, 5, 18),
              .end = DateTime::utc(2027, 3, 6, 6),
              .technicianName = " Ann "},
             {.id = 8,
              .technicianId = 42,
              .start = DateTime::utc(2027, 3, 4, 8),
              .end = DateTime::utc(2027, 3, 4, 16, 30)}};
  WidgetTester t;
  show(t, props());
  EXPECT_TRUE(t.exists(find::text("Ann · Fri, Mar 5 6:00 PM – Sat, Mar 6 6:00 AM")));
  EXPECT_TRUE(t.exists(find::text("Technician 42 · Thu, Mar 4 8:00 AM – 4:30 PM")));
  // A search does not reload the list.
  const int loads = onCallLoads_;
  t.tap(find::byKey(ValueKey("next-opening-find")));
  t.pump();
  answer(t, std::nullopt);
  EXPECT_EQ(onCallLoads_, loads);

  deleteError_ = true;
  t.tap(find::byKey(ValueKey("on-call-delete-8")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Could not remove on-call coverage: gone offline");
  // After a failed removal the row is still there, so the removal can be repeated.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("on-call-delete-8"))));
  // Lets the snack bar run out before the next step.
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();
  deleteError_ = false;
  t.tap(find::byKey(ValueKey("on-call-delete-8")));
  t.pumpAndSettle();
  // The failed attempt and the one that worked, both for window 8.
  EXPECT_EQ(deleted_, (std::vector<std::int64_t>{8, 8}));
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("on-call-delete-8"))));
  t.tap(find::byKey(ValueKey("on-call-delete-7")));
  t.pumpAndSettle();
  // The last window is gone, so the list gives way to the empty text.
  EXPECT_TRUE(t.exists(find::text("Nobody is on call yet. Emergency jobs need a window here.")));
}

TEST_F(NextOpeningButtonTest, AddingOnCallNeedsATechnicianAndAWindowThatEndsAfterItStarts) {
  WidgetTester t;
  crew_.clear();
  show(t, props());
  t.tap(find::byKey(ValueKey("on-call-add")));
  t.pumpAndSettle();
  EXPECT_EQ(snackText(t), "Add a technician before setting on-call coverage.");
  // With no crew the dialog must not open, as it would have no technician to preselect.
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("on-call-save"))));
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();

  crew_ = {{1, "Ann", "u1"}, {2, "Bo", std::nullopt}};
  const DateTime now = DateTime::now();
  t.tap(find::byKey(ValueKey("on-call-add")));
  t.pumpAndSettle();
  ASSERT_TRUE(t.exists(find::byKey(ValueKey("on-call-save"))));
  // Cancel saves nothing.
  t.tap(find::byKey(ValueKey("on-call-cancel")));
  t.pumpAndSettle();
  // The dialog closed without a value, so addOnCall was not called.
  EXPECT_TRUE(added_.empty());

  // Move the start to the next day at the same time: it now lies after the end.
  t.tap(find::byKey(ValueKey("on-call-add")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("on-call-starts")));
  t.pumpAndSettle();
  const DateTime tomorrow = now.add(hours(24));
  t.tap(find::text(std::to_string(tomorrow.day())));
  // This OK closes the date picker. The one after it accepts the time picker as it opened, which
  // keeps the hour and minute of the default start.
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  t.tap(find::text("OK"));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("on-call-save")));
  t.pumpAndSettle();
  // The refused window is recorded too, because the fake notes the call before it checks the
  // times.
  ASSERT_EQ(added_.size(), 1u);
  EXPECT_EQ(added_[0].tech, 1);
  // The start is now about 24 hours ahead while the end is still 12 hours ahead, which is what the
  // fake refuses.
  EXPECT_EQ(added_[0].start, DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(),
                                             now.hour(), now.minute()));
  EXPECT_EQ(snackText(t),
            "Could not save on-call coverage: On-call coverage must end after it starts.");
  // A refused window does not reach the list.
  EXPECT_TRUE(t.exists(find::text("Nobody is on call yet. Emergency jobs need a window here.")));
  t.pump(std::chrono::seconds(5));
  t.pumpAndSettle();

  // The defaults: the first technician, from now for 12 hours.
  t.tap(find::byKey(ValueKey("on-call-add")));
  t.pumpAndSettle();
  t.tap(find::byKey(ValueKey("on-call-save")));
  t.pumpAndSettle();
  // The refused window is the first entry, so this one is at index 1.
  ASSERT_EQ(added_.size(), 2u);
  // Exactly 12 hours, because both defaults come from one reading of the clock and no picker has
  // dropped the seconds.
  EXPECT_EQ(added_[1].end.difference(added_[1].start), hours(12));
  // The row of id 50 can come only from a new read of the list, since the id is given by the fake.
  EXPECT_TRUE(t.exists(find::byKey(ValueKey("on-call-delete-50"))));
}

TEST_F(NextOpeningButtonTest, AFailedRosterReadOpensNothingAndReachesTheErrorHooks) {
  WidgetTester t;
  crewError_ = true;
  show(t, props());
  t.tap(find::byKey(ValueKey("on-call-add")));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(find::byKey(ValueKey("on-call-save"))));
  // The failure is not shown to the user; it is looked for among the reported errors instead.
  EXPECT_EQ(snackText(t), "");
  const auto reported = t.takeErrors();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_NE(reported[0].find("roster down"), std::string::npos);
}

// Pictures of the panel with a result and two on-call windows, both themes (BALTRUNE_SHOTS_DIR,
// else a temporary folder).
TEST_F(NextOpeningButtonTest, PicturesOfThePanel) {
  const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
  // A variable that is set but empty counts as not set and leads to the temporary folder.
  const std::string folder = dir && *dir ? dir : ::testing::TempDir();
  onCall_ = {{.id = 7,
              .technicianId = 1,
              .start = DateTime::utc(2027, 3, 5, 18),
              .end = DateTime::utc(2027, 3, 6, 6),
              .technicianName = "Ann Marsh"},
             {.id = 8,
              .technicianId = 2,
              .start = DateTime::utc(2027, 3, 4, 8),
              .end = DateTime::utc(2027, 3, 4, 16, 30),
              .technicianName = "Bo Lindqvist"}};
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const std::string name = b == Brightness::dark ? "dark" : "light";
    SCOPED_TRACE(name);
    // Each theme gets a tester of its own, so the switch and the search start afresh for the
    // second picture.
    WidgetTester t({.size = {420, 520}});
    show(t, props(), b);
    t.tap(find::byKey(ValueKey("next-opening-emergency")));
    t.pump();
    t.tap(find::byKey(ValueKey("next-opening-find")));
    t.pump();
    NextOpening night = ann_;
    night.onCall = true;
    night.technicianName = "Ann Marsh";
    answer(t, night);
    // Checks only that the picture could be written; its content is not compared with anything.
    EXPECT_TRUE(EngineLayout::of(t.binding())
                    ->tree()
                    .writePng(folder + "/next-opening-panel-" + name + ".png"));
  }
}

}  // namespace
}  // namespace app
