// The online booking screen headless over settings, hours and closures held in memory: the
// switches and their subtitles, the rule fields and what typed text does to them, the capacity
// selector, the hours and closure dialogs, the preview chips, saving, and which edits survive
// which reloads.
#include "app/admin/booking_availability_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/admin/booking_screen_test_support.h"
#include "engine/layout/frame_layout.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;
using base::DateTime;

// Defaults give an active block for the whole shop; passing a technician id makes it that person's
// own block. Weekday 1 is Monday and 6 is Saturday, as the row texts below show.
BookingAvailabilityRule rule(std::int64_t id, int weekday, BookingTime start, BookingTime end,
                             std::optional<std::int64_t> technician = std::nullopt,
                             bool active = true) {
  return {.id = id,
          .weekday = weekday,
          .start = start,
          .end = end,
          .technicianId = technician,
          .active = active};
}

// Keeps the whole backend in plain members. A test sets them before or between taps, drives the
// real screen, then reads what the recorded calls left behind.
class BookingScreenTest : public ::testing::Test {
 protected:
  // Each callback captures the fixture, not a copy of its data, so a member changed in mid-test is
  // what the next load, save or picker call sees.
  BookingAvailabilityActions actions() {
    return {
        .loadSettings = [this]() -> base::Future<std::optional<BookingSettings>> {
          // Counted ahead of the gate, so a load that is still waiting is already in the number.
          ++settingsLoads_;
          if (loadGate_) co_await loadGate_->future();
          co_return stored_;
        },
        .saveSettings = [this](BookingSettings s) -> base::Future<void> {
          // Recorded before the gate and the error, so a save that hangs or fails still counts as
          // one press that reached the backend.
          saved_.push_back(s);
          if (saveGate_) co_await saveGate_->future();
          if (saveError_) throw std::runtime_error(*saveError_);
          // Reached only when nothing was thrown: after a failed save the next load still returns
          // the old record.
          stored_ = s;
        },
        .listRules = [this]() -> base::Future<std::vector<BookingAvailabilityRule>> {
          co_return rules_;
        },
        .addRule = [this](BookingTime from, BookingTime to, int day) -> base::Future<void> {
          // New blocks go to the front, so the list handed to the screen follows neither id nor
          // weekday.
          rules_.insert(rules_.begin(), rule(nextId_++, day, from, to));
          co_return;
        },
        .deleteRule = [this](std::int64_t id) -> base::Future<void> {
          std::erase_if(rules_, [&](const auto& r) { return r.id == id; });
          co_return;
        },
        .setRuleActive = [this](std::int64_t id, bool on) -> base::Future<void> {
          switched_.push_back({id, on});
          for (auto& r : rules_)
            if (r.id == id) r.active = on;
          co_return;
        },
        .seedWeekdayHours = [this]() -> base::Future<void> {
          ++seeds_;
          // Adds five shop blocks from Friday (5) down to Monday (1), each 8:00 to 17:00, so the
          // rows do not arrive in weekday order either.
          for (int d = 5; d >= 1; --d) rules_.push_back(rule(nextId_++, d, {8, 0}, {17, 0}));
          co_return;
        },
        .listTimeOff = [this]() -> base::Future<std::vector<BookingTimeOff>> {
          co_return closures_;
        },
        .addTimeOff = [this](DateTime from, DateTime to,
                             std::optional<std::string> why) -> base::Future<void> {
          // Keeps the argument exactly as the screen passed it, while the stored closure below
          // turns an empty reason into none. Tests can thus tell an empty string from no reason.
          reasons_.push_back(why);
          closures_.insert(closures_.begin(),
                           {.id = nextId_++,
                            .startsAt = from,
                            .endsAt = to,
                            .reason = why && !why->empty() ? why : std::nullopt});
          // Copied after the id is given, so a test can build the row's key from it even when
          // closures_ changes later.
          added_.push_back(closures_.front());
          co_return;
        },
        .deleteTimeOff = [this](std::int64_t id) -> base::Future<void> {
          std::erase_if(closures_, [&](const auto& c) { return c.id == id; });
          co_return;
        },
        .previewSlots = [this](DateTime from,
                               DateTime to) -> base::Future<std::vector<BookingSlot>> {
          previewAsked_.push_back({from, to});
          co_return preview_;
        },
        .pickDays = [this](BuildContext&, DateTime first,
                           DateTime last) -> base::Future<std::optional<DateTimeRange>> {
          offered_ = {first, last};
          co_return days_;
        },
        .pickTime = [this](BuildContext&, TimeOfDay) -> base::Future<std::optional<TimeOfDay>> {
          // An empty queue answers like a dismissed picker. Otherwise each call takes the next
          // time, so times_ must be filled in the order the test taps the two time buttons.
          if (times_.empty()) co_return std::nullopt;
          TimeOfDay next = times_.front();
          times_.erase(times_.begin());
          co_return next;
        },
    };
  }

  // May be called again within a test: the tests change stored_ first and count on the newly
  // pumped app reading it.
  void open() {
    t_.pumpWidget(App({.home = make<BookingAvailabilityScreen>(actions())}));
    t_.pumpAndSettle();
  }
  void tap(const std::string& key) { ui_.tap(key); }
  void type(const std::string& key, const std::string& text) { ui_.type(key, text); }
  // Presses the button once and expects exactly one record. Clearing first makes saved_[0] the
  // record of this press, whatever was saved before. It returns void because ASSERT_EQ needs that,
  // so callers read the result from saved_.
  void save() {
    saved_.clear();
    tap("booking-save");
    ASSERT_EQ(saved_.size(), 1u);
  }
  bool shows(const std::string& text) { return ui_.shows(text); }
  bool showsKey(const std::string& key) { return ui_.showsKey(key); }
  double globalLeft(const Finder& f) { return globalRectOf(t_.findOne(f))->left; }
  std::string fieldText(const std::string& key) { return ui_.fieldText(key); }
  bool switchOn(const std::string& key) { return ui_.switchOn(key); }
  std::string snack() { return t_.snackBarText(); }
  // Moves the tester five seconds on and lets the screen settle, so the message of one save is
  // gone before the next step.
  void waitOutSnackBar() {
    t_.pump(std::chrono::seconds(5));
    t_.pumpAndSettle();
  }

  // Must stay declared before ui_, which is built from it and keeps a reference to it.
  WidgetTester t_{{.size = {1000, 2600}}};
  testing::BookingScreenDriver ui_{t_};
  // No value stands for a settings read that failed; the screen then falls back to the default
  // record.
  std::optional<BookingSettings> stored_ = BookingSettings{};
  std::vector<BookingAvailabilityRule> rules_;
  // closures_ is what the screen lists and loses entries on removal; added_ only gathers what
  // addTimeOff created until a test clears it.
  std::vector<BookingTimeOff> closures_, added_;
  std::vector<std::optional<std::string>> reasons_;
  std::vector<BookingSlot> preview_;
  std::vector<BookingSettings> saved_;
  std::vector<std::pair<std::int64_t, bool>> switched_;
  std::vector<std::pair<DateTime, DateTime>> previewAsked_;
  // The day picker's answer; no value means it was cancelled.
  std::optional<DateTimeRange> days_;
  std::optional<std::pair<DateTime, DateTime>> offered_;
  std::vector<TimeOfDay> times_;
  std::optional<std::string> saveError_;
  // An empty gate holds nothing up. Emplace it before the action to be held, then complete it to
  // let that action go on. A completed gate left in place lets later calls through too, as the F5
  // reload in the first test relies on.
  std::optional<base::Completer<void>> saveGate_, loadGate_;
  int settingsLoads_ = 0, seeds_ = 0;
  // Starts well above the ids 1 and 2 that tests write by hand, so created rows never share a key
  // with them.
  std::int64_t nextId_ = 100;
};

TEST_F(BookingScreenTest, WhileLoadingOnlyTheProgressIndicatorShows) {
  // Has to exist before open(), since the first load starts there.
  loadGate_.emplace();
  open();
  EXPECT_TRUE(t_.exists(find::byKind("Progress")));
  for (const char* text :
       {"Open hours", "Closed days", "How bookings work", "Save booking settings"})
    EXPECT_FALSE(shows(text)) << text;
  loadGate_->complete();
  t_.pumpAndSettle();
  EXPECT_FALSE(t_.exists(find::byKind("Progress")));
  EXPECT_TRUE(shows("Save booking settings"));
  EXPECT_EQ(t_.sendKey(LogicalKey::f5), KeyEventResult::handled) << "F5 reloads from the start";
  t_.pumpAndSettle();
  // One load from opening and one from F5.
  EXPECT_EQ(settingsLoads_, 2);
  // A failed settings read shows the default record.
  stored_.reset();
  // With the gate gone and no stored record, this load returns no settings at once. The 12 hours,
  // UTC and the switched-off state below are then the defaults.
  loadGate_.reset();
  open();
  EXPECT_EQ(fieldText("booking-field-lead"), "12");
  EXPECT_EQ(fieldText("booking-field-timezone"), "UTC");
  EXPECT_FALSE(switchOn("booking-enabled"));
}

// A missing slug and an empty one must read the same; only a slug with text yields an address.
TEST_F(BookingScreenTest, TheBookingPageLineNamesTheSlugOrAsksForOne) {
  struct Case {
    std::optional<std::string> slug;
    std::string line;
  };
  for (const auto& c :
       std::vector<Case>{{std::nullopt, "Set a company slug first so the page has an address."},
                         {"", "Set a company slug first so the page has an address."},
                         {"acme", "Your booking page: /book/acme"}}) {
    SCOPED_TRACE(c.line);
    stored_->slug = c.slug;
    open();
    EXPECT_TRUE(shows(c.line));
  }
}

TEST_F(BookingScreenTest, WhatIsTypedInARuleFieldCountsOnlyAsAWholeNumberOfZeroOrMore) {
  stored_->bufferMinutes = 15;
  open();
  EXPECT_EQ(fieldText("booking-field-buffer"), "15");
  // What cannot be read as a whole number of 0 or more keeps the field as typed, says why under
  // it and saves nothing (it used to save the last good value); the rest saves as typed.
  struct Case {
    std::string typed;
    std::optional<std::int64_t> buffer;  // none: nothing saved
    std::optional<std::string> error;
  };
  // The first column is also what the field must still show afterwards. " 0 " therefore saves 0
  // but keeps its spaces on screen, and the lower bound 0 itself is accepted.
  for (const auto& c : std::vector<Case>{{"abc", std::nullopt, "Enter a number."},
                                         {"-5", std::nullopt, "Negative numbers are not allowed."},
                                         {"", std::nullopt, "This field is required."},
                                         {" 0 ", 0, std::nullopt},
                                         {"250", 250, std::nullopt},
                                         {"2.5", std::nullopt, "Enter a whole number."}}) {
    SCOPED_TRACE(c.typed);
    type("booking-field-buffer", c.typed);
    // Presses the button directly instead of calling save(), which would fail in the cases where
    // nothing may be saved.
    saved_.clear();
    tap("booking-save");
    EXPECT_EQ(fieldText("booking-field-buffer"), c.typed) << "the field shows what was typed";
    EXPECT_EQ(t_.props<EditableTextProps>(find::byKey(ValueKey("booking-field-buffer")))
                  .decoration.errorText,
              c.error);
    if (c.buffer) {
      ASSERT_EQ(saved_.size(), 1u);
      EXPECT_EQ(saved_[0].bufferMinutes, *c.buffer);
      waitOutSnackBar();
    } else {
      EXPECT_TRUE(saved_.empty());
    }
  }
  // The last case left "2.5" in the field. An invalid field stops the whole save, so without a
  // good value here every save in the next loop would come back empty.
  type("booking-field-buffer", "250");
  // Each field edits its own setting.
  struct Field {
    const char* key;
    // A pointer to member lets one loop check each key against the setting it should change; two
    // swapped fields would fail here.
    std::int64_t BookingSettings::*setting;
  };
  for (const auto& f :
       std::vector<Field>{{"booking-field-duration", &BookingSettings::defaultDurationMinutes},
                          {"booking-field-slot", &BookingSettings::slotMinutes},
                          {"booking-field-lead", &BookingSettings::leadHours},
                          {"booking-field-horizon", &BookingSettings::horizonDays},
                          {"booking-field-max-per-day", &BookingSettings::maxPerDay},
                          {"booking-field-concurrent", &BookingSettings::concurrentJobs}}) {
    SCOPED_TRACE(f.key);
    // The refused value goes in first, so the following 77 also proves that an error clears once
    // the text is valid again.
    type(f.key, "-5");
    type(f.key, "77");
    save();
    EXPECT_EQ(saved_[0].*f.setting, 77);
    waitOutSnackBar();
  }
  // The time zone is trimmed on its way to the record: the blanks on both sides are typed on
  // purpose.
  type("booking-field-timezone", "  America/Chicago ");
  save();
  EXPECT_EQ(saved_[0].timezone, "America/Chicago");
}

// The record must carry the hidden number along: 3 concurrent jobs go in, the field disappears,
// and 3 still comes out with the mode "technician". Otherwise switching back would lose the shop's
// limit.
TEST_F(BookingScreenTest, PerTechnicianHidesTheConcurrencyFieldButKeepsItsValue) {
  stored_->concurrentJobs = 3;
  open();
  EXPECT_TRUE(shows("The shop takes a set number of jobs at a time, whoever runs them."));
  ASSERT_TRUE(showsKey("booking-field-concurrent"));
  t_.ensureVisible(find::text("Per technician"));
  t_.tap(find::text("Per technician"));
  t_.pumpAndSettle();
  EXPECT_FALSE(showsKey("booking-field-concurrent"));
  EXPECT_TRUE(
      shows("Each active technician is bookable on their own hours. A technician with no "
            "hours of their own works shop hours."));
  save();
  EXPECT_EQ(saved_[0].capacityMode, "technician");
  EXPECT_EQ(saved_[0].concurrentJobs, 3);
}

TEST_F(BookingScreenTest, RuleRowsShowTheirBlockAndAnswerTheirSwitchAndRemoveButton) {
  // One active block of technician 7 and one inactive shop block, so the rows differ in owner and
  // in state. Only shop blocks decide whether the seed button is offered.
  rules_ = {rule(1, 6, {9, 0}, {12, 0}, 7), rule(2, 1, {8, 0}, {17, 0}, std::nullopt, false)};
  open();
  EXPECT_TRUE(shows("Saturday 9am – 12pm"));
  EXPECT_TRUE(shows("Technician #7 only"));
  EXPECT_TRUE(shows("Monday 8am – 5pm"));
  EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey("rule-1")), find::icon(0xefd6))));
  EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey("rule-2")), find::icon(0xe192))));
  EXPECT_FALSE(showsKey("booking-seed-hours")) << "an inactive shop block counts";

  tap("rule-switch-2");
  ASSERT_EQ(switched_.size(), 1u);
  // The block started inactive, so the tap must ask for true. The check after it reads the switch
  // once the list has been drawn again.
  EXPECT_EQ(switched_[0], (std::pair<std::int64_t, bool>{2, true}));
  EXPECT_TRUE(switchOn("rule-switch-2"));
  tap("rule-remove-2");
  EXPECT_FALSE(shows("Monday 8am – 5pm"));
  EXPECT_TRUE(showsKey("booking-seed-hours")) << "only a technician's block is left";

  // The five new blocks belong to the shop, so the button takes itself away and cannot seed twice.
  tap("booking-seed-hours");
  EXPECT_EQ(seeds_, 1);
  EXPECT_TRUE(shows("Friday 8am – 5pm"));
  EXPECT_FALSE(showsKey("booking-seed-hours"));

  // Empties the fake behind the screen's back; the rows go only when F5 reads the list again.
  rules_.clear();
  EXPECT_EQ(t_.sendKey(LogicalKey::f5), KeyEventResult::handled);
  t_.pumpAndSettle();
  EXPECT_TRUE(shows("No hours set, so nothing is bookable. Add at least one block."));
}

TEST_F(BookingScreenTest, AddedHoursComeFromTheDialogsDayAndTimes) {
  open();
  tap("booking-add-hours");
  EXPECT_TRUE(shows("Add open hours"));
  EXPECT_TRUE(shows("8:00 AM"));
  EXPECT_TRUE(shows("5:00 PM"));
  // Used up in order: opening takes 7:30 and closing takes 12:15. The row then reads "7:30am –
  // 12:15pm", whereas full hours drop their minutes, as in "8am".
  times_ = {{7, 30}, {12, 15}};
  tap("hours-opens");
  tap("hours-closes");
  EXPECT_TRUE(shows("7:30 AM"));
  tap("hours-add");
  EXPECT_TRUE(shows("Monday 7:30am – 12:15pm")) << "Monday is the dialog's first day";

  tap("booking-add-hours");
  // Each lookup is limited to a parent, the field first and the open menu next, so a weekday name
  // elsewhere on the screen cannot be tapped by mistake.
  t_.tap(find::descendant(find::byKey(ValueKey("hours-day")), find::text("Monday")));
  t_.pumpAndSettle();
  t_.tap(find::descendant(find::byKind("Menu"), find::text("Wednesday")));
  t_.pumpAndSettle();
  tap("hours-add");
  EXPECT_TRUE(shows("Wednesday 8am – 5pm")) << "a new dialog starts at 8:00 to 17:00";

  tap("booking-add-hours");
  tap("hours-cancel");
  // The two blocks added above; the cancelled dialog adds none.
  EXPECT_EQ(rules_.size(), 2u);
}

TEST_F(BookingScreenTest, AClosureCoversWholeLocalDaysAndReadsClosedWithoutAReason) {
  closures_ = {};
  open();
  EXPECT_TRUE(
      shows("Nothing coming up. Holidays added here disappear from the booking page "
            "automatically."));
  // The three ways out of the reason dialog. All of them add the closure; only save passes a
  // reason.
  enum class Answer { save, skip, barrier };
  struct Case {
    int firstDay, lastDay;
    Answer answer;
    std::optional<std::string> reason;
    std::string title, subtitle;
  };
  for (const auto& c : std::vector<Case>{
           {24, 26, Answer::save, "Holiday", "Holiday", "Dec 24, 2026 – Dec 26, 2026"},
           {25, 25, Answer::skip, std::nullopt, "Closed", "Dec 25, 2026 – Dec 25, 2026"},
           {31, 31, Answer::barrier, std::nullopt, "Closed", "Dec 31, 2026 – Dec 31, 2026"}}) {
    SCOPED_TRACE(c.subtitle);
    // The picker names the first and last closed day, both included. The closure ends at the
    // midnight after the last one: 24 to 26 December is stored as the 24th 0:00 to the 27th 0:00,
    // yet the row still shows the 26th.
    days_ =
        DateTimeRange{DateTime::local(2026, 12, c.firstDay), DateTime::local(2026, 12, c.lastDay)};
    // Emptied in each round, so index 0 below is the closure of this round.
    added_.clear();
    reasons_.clear();
    tap("booking-add-closure");
    ASSERT_TRUE(offered_);
    // The first day offered lies one day before the moment of the tap. The clock has moved on a
    // little since, hence a range of an hour instead of an exact 24. The whole offer spans 731
    // days, that one included.
    const auto before = DateTime::now().difference(offered_->first);
    EXPECT_TRUE(before >= std::chrono::hours(24) && before < std::chrono::hours(25));
    EXPECT_EQ(offered_->second.difference(offered_->first), std::chrono::hours(24 * 731));
    EXPECT_TRUE(shows("Reason"));
    EXPECT_TRUE(t_.props<EditableTextProps>(find::byKey(ValueKey("reason-field"))).focused);
    switch (c.answer) {
      case Answer::save:
        type("reason-field", "  Holiday ");
        tap("reason-save");
        break;
      case Answer::skip:
        tap("reason-skip");
        break;
      case Answer::barrier:
        // Tapping outside the dialog counts as skipping the reason, not as giving up the closure.
        t_.tapBarrier();
        t_.pumpAndSettle();
        break;
    }
    ASSERT_EQ(reasons_.size(), 1u);
    // "  Holiday " arrives trimmed, and a skipped reason arrives as no value, not as an empty
    // string.
    EXPECT_EQ(reasons_[0], c.reason);
    ASSERT_EQ(added_.size(), 1u);
    EXPECT_EQ(added_[0].startsAt, DateTime::local(2026, 12, c.firstDay));
    EXPECT_EQ(added_[0].endsAt, DateTime::local(2026, 12, c.lastDay).add(std::chrono::hours(24)));
    const std::string row = "closure-" + std::to_string(added_[0].id);
    EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey(row)), find::text(c.title))));
    EXPECT_TRUE(t_.exists(find::descendant(find::byKey(ValueKey(row)), find::text(c.subtitle))));
  }
  days_.reset();
  tap("booking-add-closure");
  EXPECT_FALSE(shows("Reason")) << "a cancelled picker ends the action";
  // added_[0] is still the closure of the last round, 31 December, because the cancelled picker
  // added nothing. The one of the 25th must stay.
  tap("closure-remove-" + std::to_string(added_[0].id));
  EXPECT_FALSE(shows("Dec 31, 2026 – Dec 31, 2026"));
  EXPECT_TRUE(shows("Dec 25, 2026 – Dec 25, 2026"));
}

TEST_F(BookingScreenTest, ThePreviewCountsSlotsPerLocalDayInDateOrder) {
  open();
  EXPECT_TRUE(
      shows("Nothing is bookable. Check the open hours above, the shortest notice, and "
            "whether the calendar is already full."));
  ASSERT_FALSE(previewAsked_.empty());
  // Looks at the latest request: the preview asks for 14 days, or 336 hours.
  EXPECT_EQ(previewAsked_.back().second.difference(previewAsked_.back().first),
            std::chrono::hours(24 * 14));
  auto at = [](int day, int hour) {
    const DateTime s = DateTime::local(2026, 3, day, hour);
    return BookingSlot{.start = s, .end = s.add(std::chrono::minutes(30)), .seats = 2};
  };
  // The later day comes first on purpose, so chips in arrival order would fail. Each slot has 2
  // seats, yet 5 March must read 3 and not 6: slots are counted, not seats.
  preview_ = {at(6, 9), at(5, 9), at(5, 10), at(5, 11)};
  tap("booking-preview-refresh");
  EXPECT_TRUE(shows("Mar 5 · 3"));
  EXPECT_TRUE(shows("Mar 6 · 1"));
  auto chips = t_.findAll(find::byKind("Chip"));
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_TRUE(t_.exists(
      find::descendant(find::byKey(ValueKey("preview-day-2026-03-05")), find::text("Mar 5 · 3"))));
  // Compares left edges, because both chips existing says nothing about their order.
  EXPECT_LT(globalLeft(find::byKey(ValueKey("preview-day-2026-03-05"))),
            globalLeft(find::byKey(ValueKey("preview-day-2026-03-06"))));
}

TEST_F(BookingScreenTest, SavingBlocksOnlyItsButtonAndReportsHowItEnded) {
  open();
  // Holds the save open, so the states in between can be looked at.
  saveGate_.emplace();
  tap("booking-enabled");
  tap("booking-save");
  EXPECT_TRUE(shows("Saving…"));
  tap("booking-save");
  EXPECT_EQ(saved_.size(), 1u) << "a second press while saving";
  // Switched after the save began; the record under way was already taken at the press.
  tap("booking-auto-confirm");
  EXPECT_TRUE(switchOn("booking-auto-confirm")) << "the other controls stay usable";
  saveGate_->complete();
  t_.pumpAndSettle();
  EXPECT_EQ(snack(), "Booking settings saved.");
  EXPECT_TRUE(shows("Save booking settings"));
  EXPECT_TRUE(saved_[0].enabled);
  waitOutSnackBar();

  // Without a gate the next save runs straight to its error, whose text the screen shows word for
  // word.
  saveGate_.reset();
  saveError_ = "Only owners and admins can change booking settings.";
  type("booking-field-lead", "48");
  tap("booking-save");
  EXPECT_EQ(snack(), "Only owners and admins can change booking settings.");
  EXPECT_EQ(fieldText("booking-field-lead"), "48") << "the edits stay";
  EXPECT_TRUE(shows("Save booking settings"));
}

TEST_F(BookingScreenTest, RowActionsKeepUnsavedSettingsWhileARefreshReadsThemAgain) {
  rules_ = {rule(1, 1, {8, 0}, {17, 0})};
  stored_->horizonDays = 30;
  open();
  // A baseline instead of a fixed number, so the test only claims that the row actions add no
  // settings load.
  const int loadsAtOpen = settingsLoads_;
  // The switch is tapped, not set, so what edit() leaves behind depends on its state before the
  // call.
  auto edit = [&] {
    tap("booking-enabled");
    type("booking-field-horizon", "60");
  };
  // Tells the two outcomes apart: the edits still there (on, 60) or the stored record back (off,
  // 30).
  auto keeps = [&](bool kept) {
    EXPECT_EQ(switchOn("booking-enabled"), kept);
    EXPECT_EQ(fieldText("booking-field-horizon"), kept ? "60" : "30");
  };
  edit();
  times_ = {{9, 0}, {12, 0}};
  tap("booking-add-hours");
  tap("hours-opens");
  tap("hours-closes");
  tap("hours-add");
  EXPECT_TRUE(shows("Monday 9am – 12pm"));
  keeps(true);
  tap("rule-switch-1");
  keeps(true);
  tap("rule-remove-1");
  keeps(true);
  days_ = DateTimeRange{DateTime::local(2026, 12, 24), DateTime::local(2026, 12, 24)};
  tap("booking-add-closure");
  tap("reason-skip");
  keeps(true);
  // Adding, switching and removing hours and adding a closure all left the settings unread, which
  // is why the edits could stay.
  EXPECT_EQ(settingsLoads_, loadsAtOpen);
  save();
  EXPECT_EQ(saved_[0].horizonDays, 60);
  EXPECT_TRUE(saved_[0].enabled);
  waitOutSnackBar();

  stored_->enabled = false;
  stored_->horizonDays = 30;
  // The save left the switch on, so this tap turns it off, and the 60 going back to 30 is what
  // shows the F5 reload. The second edit() starts from off, so there both values have to change
  // back.
  edit();
  t_.sendKey(LogicalKey::f5);
  t_.pumpAndSettle();
  keeps(false);
  edit();
  tap("booking-refresh");
  keeps(false);
}

}  // namespace
}  // namespace app
