// The date, date-range and time pickers, opened from a page and answered through their futures.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/testing/widget_tester.h"
#include "engine/widgets/material.h"
#include "engine/widgets/pickers.h"

namespace ui {
namespace {

using base::DateTime;

// A page whose "Open" button runs open(context).
Widget Opener(std::function<void(BuildContext&)> open) {
  // The Builder gives open a context from inside the App, where the dialog functions can find what
  // the App provides.
  return App({.home = Builder({.builder = [open](BuildContext& c) {
                // The button keeps this address and uses it at press time, long after the build
                // call has returned, so the context itself must still be alive then.
                BuildContext* ctx = &c;
                return Scaffold(
                    {.body = Center(TextButton(
                         {.onPressed = [open, ctx] { open(*ctx); }, .child = Text("Open")}))});
              }})});
}

// Looks up from the label to the Button around it, because the flag belongs to the button and not
// to its text. Day cells answer to this too, by their bare number.
bool enabled(WidgetTester& t, const std::string& label) {
  return t.props<ButtonProps>(find::ancestor(find::text(label), find::byKind("Button"))).enabled;
}
bool enabledIcon(WidgetTester& t, const IconData& icon) {
  return t.props<ButtonProps>(find::ancestor(find::icon(icon.codePoint), find::byKind("Button")))
      .enabled;
}
// Without a laid-out rectangle the result is NAN, which fails any EXPECT_NEAR it reaches, so a
// missing layout cannot pass as an aligned column.
double centreX(WidgetTester& t, const Finder& f) {
  auto r = laidOutRect(t.findOne(f));
  return r ? r->left + r->width / 2 : NAN;
}

// The rows of kLanguages fill these fields by position, so a field added or moved here needs the
// same change in both rows.
struct Language {
  Locale locale;
  std::string january2027, december2026, november2026;
  std::string clampedHeadline, pickedHeadline;
  // The heading of the Monday column, a single letter in both languages; the test measures the day
  // columns against it.
  std::string monday, ok;
};
const Language kLanguages[] = {
    {{"en", "US"},
     "January 2027",
     "December 2026",
     "November 2026",
     "Sun, Jan 31",
     "Thu, Dec 24",
     "M",
     "OK"},
    {{"es", "ES"},
     "enero de 2027",
     "diciembre de 2026",
     "noviembre de 2026",
     "dom, 31 ene",
     "jue, 24 dic",
     "L",
     "Aceptar"},
};

// The limits leave three months to page through, November 2026 to January 2027, so both ends and
// the turn of the year are reached in a few taps.
TEST(DatePicker, ClampsTheInitialDateAndPagesAcrossAYearBoundaryInBothLanguages) {
  for (const Language& lang : kLanguages) {
    SCOPED_TRACE(lang.locale.languageCode);
    WidgetTester t({.locale = lang.locale});
    // Filled in when "Open" is pressed; before that tap there is no answer to wait for.
    base::Future<std::optional<DateTime>> picked;
    t.pumpWidget(Opener([&](BuildContext& c) {
      // 1 June 2027 is past the last date, so 31 January is expected instead. The last date
      // carries a time, 18:00, although the picker works in whole days.
      picked = showDatePicker(c, {.initialDate = DateTime::local(2027, 6, 1),
                                  .firstDate = DateTime::local(2026, 11, 20),
                                  .lastDate = DateTime::local(2027, 1, 31, 18),
                                  .currentDate = DateTime::local(2026, 12, 15)});
    }));
    t.tap(find::text("Open"));

    // After the last date: the picker opens on the last day, its month the last one.
    EXPECT_TRUE(t.exists(find::text(lang.january2027)));
    EXPECT_TRUE(t.exists(find::text(lang.clampedHeadline)));
    EXPECT_FALSE(enabledIcon(t, Icons::chevron_right));

    t.tap(find::icon(Icons::chevron_left.codePoint));
    EXPECT_TRUE(t.exists(find::text(lang.december2026)));
    // Weeks start on Monday: 1 December 2026 is a Tuesday, so the 7th heads the second week.
    EXPECT_NEAR(centreX(t, find::text("7")), centreX(t, find::text(lang.monday)), 1);
    // Days a week apart share a column, which holds only if the rows are seven days wide.
    EXPECT_NEAR(centreX(t, find::text("7")), centreX(t, find::text("14")), 1);
    // A tap on a day changes the headline but leaves the dialog open; the answer waits for the
    // confirm button.
    t.tap(find::text("24"));
    EXPECT_TRUE(t.exists(find::text(lang.pickedHeadline)));

    t.tap(find::icon(Icons::chevron_left.codePoint));
    EXPECT_TRUE(t.exists(find::text(lang.november2026)));
    // The first date itself can be chosen: with a limit of 20 November, the 19th is off and the
    // 20th is on.
    EXPECT_FALSE(enabled(t, "19")) << "before the first date";
    EXPECT_TRUE(enabled(t, "20"));
    EXPECT_FALSE(enabledIcon(t, Icons::chevron_left));
    // Paging must not touch the selection: January is on show when the dialog is confirmed, yet
    // the answer is still 24 December.
    t.tap(find::icon(Icons::chevron_right.codePoint));
    t.tap(find::icon(Icons::chevron_right.codePoint));
    EXPECT_TRUE(t.exists(find::text(lang.january2027))) << "back over the year boundary";

    t.tap(find::text(lang.ok));
    ASSERT_TRUE(picked.isReady());
    EXPECT_EQ(picked.get(), DateTime::local(2026, 12, 24)) << "the chosen day, at midnight";
    EXPECT_FALSE(t.exists(find::text(lang.january2027)));
  }
}

// The limits run from 2000 to 1 January 2100, so the last year offers a single day and a month
// kept from another year may not fit.
TEST(DatePicker, TheTitleOpensTheYearsAndAYearKeepsTheMonthWithinTheLimits) {
  WidgetTester t;
  base::Future<std::optional<DateTime>> picked;
  t.pumpWidget(Opener([&](BuildContext& c) {
    picked = showDatePicker(c, {.initialDate = DateTime::local(2026, 3, 15),
                                .firstDate = DateTime::local(2000, 1, 1),
                                .lastDate = DateTime::local(2100, 1, 1)});
  }));
  t.tap(find::text("Open"));
  t.tap(find::text("March 2026"));
  EXPECT_FALSE(t.exists(find::text("15"))) << "the years replace the days";
  // February 2026 is within the limits, so the button is off here because the years are showing,
  // not because a limit was reached.
  EXPECT_FALSE(enabledIcon(t, Icons::chevron_left));
  t.ensureVisible(find::text("2099"));  // the last year, at the far end of the list
  t.tap(find::text("2099"));
  EXPECT_TRUE(t.exists(find::text("March 2099")));
  // March 2099 still has later months before January 2100, so paging on is possible again.
  EXPECT_TRUE(enabledIcon(t, Icons::chevron_right));

  t.tap(find::text("March 2099"));
  t.tap(find::text("2100"));
  EXPECT_TRUE(t.exists(find::text("January 2100"))) << "March 2100 is past the last date";
  EXPECT_FALSE(enabledIcon(t, Icons::chevron_right));
  // 1 January 2100 is the last date, so the 2nd is already out of reach.
  EXPECT_FALSE(enabled(t, "2"));

  t.tap(find::text("1"));
  t.tap(find::text("OK"));
  ASSERT_TRUE(picked.isReady());
  EXPECT_EQ(picked.get(), DateTime::local(2100, 1, 1));
}

TEST(DatePicker, CancelAndTheBarrierAnswerNone) {
  for (bool viaBarrier : {false, true}) {
    WidgetTester t;
    base::Future<std::optional<DateTime>> picked;
    t.pumpWidget(Opener([&](BuildContext& c) {
      picked = showDatePicker(c, {.initialDate = DateTime::local(2026, 3, 10),
                                  .firstDate = DateTime::local(2026, 1, 1),
                                  .lastDate = DateTime::local(2026, 12, 31)});
    }));
    t.tap(find::text("Open"));
    // Choosing a day first proves that leaving the dialog discards a selection, rather than that
    // there was none to return.
    t.tap(find::text("12"));
    if (viaBarrier)
      t.tapBarrier();
    else
      t.tap(find::text("Cancel"));
    // Dismissal has to complete the future with an empty value; a future left pending would leave
    // its caller waiting.
    ASSERT_TRUE(picked.isReady());
    EXPECT_EQ(picked.get(), std::nullopt);
  }
}

TEST(DateRangePicker, PicksAStartThenAnEndAndRestartsOnADayBeforeTheStart) {
  WidgetTester t;
  base::Future<std::optional<DateTimeRange>> picked;
  t.pumpWidget(Opener([&](BuildContext& c) {
    // With no initial range the calendar opens on the month of currentDate, March, and not on that
    // of the first date, January.
    picked = showDateRangePicker(c, {.firstDate = DateTime::local(2026, 1, 1),
                                     .lastDate = DateTime::local(2026, 12, 31),
                                     .currentDate = DateTime::local(2026, 3, 4)});
  }));
  t.tap(find::text("Open"));
  EXPECT_TRUE(t.exists(find::text("March 2026")));
  EXPECT_TRUE(t.exists(find::text("Start date – End date")));
  EXPECT_FALSE(enabled(t, "Save"));

  // The 10th becomes the start. The 6th is earlier, so it replaces that start and the end stays
  // open, which keeps Save disabled.
  t.tap(find::text("10"));
  t.tap(find::text("6"));  // before the start: a new start
  EXPECT_TRUE(t.exists(find::text("Mar 6 – End date")));
  EXPECT_FALSE(enabled(t, "Save"));
  // The start survives the change of month, so a range can span two: 6 March to 2 April.
  t.tap(find::icon(Icons::chevron_right.codePoint));
  t.tap(find::text("2"));
  EXPECT_TRUE(t.exists(find::text("Mar 6 – Apr 2")));
  t.tap(find::text("Save"));
  ASSERT_TRUE(picked.isReady());
  EXPECT_EQ(picked.get(),
            (DateTimeRange{DateTime::local(2026, 3, 6), DateTime::local(2026, 4, 2)}));
}

// Each end is moved on its own: 1 December 2025 goes up to 5 January 2026, and 1 January 2027
// comes down to 10 February.
TEST(DateRangePicker, AnInitialRangeOutsideTheLimitsIsMovedIntoThem) {
  WidgetTester t({.locale = {"es", "ES"}});
  base::Future<std::optional<DateTimeRange>> picked;
  t.pumpWidget(Opener([&](BuildContext& c) {
    picked = showDateRangePicker(c, {.initialDateRange = DateTimeRange{DateTime::local(2025, 12, 1),
                                                                       DateTime::local(2027, 1, 1)},
                                     .firstDate = DateTime::local(2026, 1, 5),
                                     .lastDate = DateTime::local(2026, 2, 10)});
  }));
  t.tap(find::text("Open"));
  EXPECT_TRUE(t.exists(find::text("Seleccionar intervalo")));
  EXPECT_TRUE(t.exists(find::text("5 ene – 10 feb")));
  EXPECT_TRUE(t.exists(find::text("enero de 2026")));
  // The moved range already has both ends, so Save works without a tap on any day.
  t.tap(find::text("Guardar"));
  ASSERT_TRUE(picked.isReady());
  EXPECT_EQ(picked.get(),
            (DateTimeRange{DateTime::local(2026, 1, 5), DateTime::local(2026, 2, 10)}));
}

TEST(TimePicker, TwelveOrTwentyFourHoursByLocale) {
  struct Case {
    Locale locale;
    std::optional<bool> use24;
    std::string hourShown;  // for 13:05
    // The labels to tap: hours to pick are written without padding, as "9" or "0", while the field
    // shows two digits, as "01".
    std::string hourToPick, ok;
    bool hasPeriods;
    TimeOfDay expected;     // after picking the hour, then the minute "30"
    std::string formatted;  // the expected time in the locale's clock
  };
  // In the first row 13:05 shows as 01 PM and picking 9 keeps PM, giving 21:30. The last row
  // forces a 24-hour dialog, but format still follows the locale, hence "11:30 PM".
  const Case cases[] = {
      {{"en", "US"}, std::nullopt, "01", "9", "OK", true, {21, 30}, "9:30 PM"},  // stays afternoon
      {{"es", "ES"}, std::nullopt, "13", "0", "Aceptar", false, {0, 30}, "00:30"},
      {{"en", "US"}, true, "13", "23", "OK", false, {23, 30}, "11:30 PM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.languageCode + (c.use24 ? " forced 24h" : ""));
    WidgetTester t({.locale = c.locale});
    base::Future<std::optional<TimeOfDay>> picked;
    std::string formatted;
    t.pumpWidget(Opener([&](BuildContext& ctx) {
      picked = showTimePicker(ctx, {.initialTime = {13, 5}, .use24HourFormat = c.use24});
      // This runs after the enclosing lambda has returned, so the context is held by address;
      // picked and formatted belong to the loop body and are still there.
      picked.onComplete([&, ctx = &ctx] {
        if (picked.get()) formatted = picked.get()->format(*ctx);
      });
    }));
    t.tap(find::text("Open"));
    EXPECT_TRUE(t.exists(find::text(c.hourShown)));
    EXPECT_EQ(t.exists(find::text("PM")), c.hasPeriods);
    EXPECT_EQ(t.exists(find::text("24")), false) << "no hour 24";
    t.tap(find::text(c.hourToPick));
    // No hour is labelled 55, so finding it shows that picking an hour moved the dialog on to the
    // minutes.
    EXPECT_TRUE(t.exists(find::text("55"))) << "on to the minutes";
    t.tap(find::text("30"));
    t.tap(find::text(c.ok));
    ASSERT_TRUE(picked.isReady());
    EXPECT_EQ(picked.get(), c.expected);
    EXPECT_EQ(formatted, c.formatted);
  }
}

TEST(TimePicker, ArrowKeysMoveTheFieldShownAndWrap) {
  WidgetTester t;
  base::Future<std::optional<TimeOfDay>> picked;
  t.pumpWidget(Opener([&](BuildContext& c) {
    // Minute 7 is not one of the five-minute steps, so the move to 6 shows that the keys go by
    // single minutes.
    picked = showTimePicker(c, {.initialTime = {23, 7}, .use24HourFormat = true});
  }));
  t.tap(find::text("Open"));
  t.sendKey(LogicalKey::arrowUp);  // hours: 23 → 0
  EXPECT_TRUE(t.exists(find::text("00")));
  // The keys act on the hours until this tap hands them to the minutes.
  t.tap(find::text("07"));  // the minute field
  t.sendKey(LogicalKey::arrowDown);
  EXPECT_TRUE(t.exists(find::text("06")));
  t.tap(find::text("OK"));
  ASSERT_TRUE(picked.isReady());
  // Hour 0 comes from the wrap and minute 6 from the second key, so neither field disturbed the
  // other.
  EXPECT_EQ(picked.get(), (TimeOfDay{0, 6}));
}

}  // namespace
}  // namespace ui
