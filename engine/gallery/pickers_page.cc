// The pickers: an inline calendar, and buttons opening the date, range and time dialogs.
#include <cstdio>

#include "base/future.h"
#include "engine/core/task.h"
#include "engine/core/theme.h"
#include "engine/gallery/overlay_pages.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/scroll.h"

namespace gallery {
namespace {

using namespace ui;
using base::DateTime;

// Formats a date as year, month and day with leading zeros, so DateTime::local(2027, 1, 6) gives
// "2027-01-06". The calendar, the date dialog and the range dialog share it, which keeps their
// result lines alike.
std::string dayText(const DateTime& d) {
  // A date with a four-digit year takes 10 characters plus the terminator, so 16 bytes leave room
  // to spare; snprintf cuts off anything longer instead of writing past the end.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return buf;
}

// Carries the name of the dialog to open at once from pickersPage() to the state, which reads it
// through widget().
class PickersPage : public StatefulWidget {
 public:
  explicit PickersPage(std::string open) : open(std::move(open)) {}
  std::string open;
  std::shared_ptr<StateBase> createState() const override;
};

// Every picker reports into the single string result_, shown under the buttons, so the latest
// answer replaces the one before it whichever picker it came from. Buttons and the automatic
// opening go through show() and then run(), while the inline calendar writes result_ directly.
class PickersPageState : public State<PickersPage> {
 public:
  // The dialog is started from a zero-delay timer, not from here, because the first build has not
  // happened yet and a dialog needs this page's context in place. An empty name starts no timer. A
  // name that run() does not know starts one, but then nothing opens.
  void initState() override {
    if (!widget().open.empty())
      startTimer(std::chrono::milliseconds(0), [this] { show(widget().open); });
  }

  // Rebuilt after each setState, which is how a new result_ reaches the screen. The calendar gets
  // the same initialDate on each rebuild, not the day last picked; that day is kept here only as
  // text in result_.
  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    return Scaffold(
        {
            .appBar = AppBar({.title = Text("Pickers")}),
            .body = SingleChildScrollView({.padding = EdgeInsets::all(16),
                                           .child =
                                               Column(
                                                   {
                                                       .crossAxisAlignment =
                                                           CrossAxisAlignment::start,
                                                       .spacing = 16,
                                                       .children =
                                                           {
                                                               Row({.spacing = 12,
                                                                    .children =
                                                                        {
                                                                            FilledButton(
                                                                                {.onPressed =
                                                                                     [this] {
                                                                                       // The strings passed by the three buttons must match
                                                                                       // the names compared in run(). A misspelt one would
                                                                                       // compile and then do nothing when pressed.
                                                                                       show("date");
                                                                                     },
                                                                                 .child = Text("Pic"
                                                                                               "k "
                                                                                               "a "
                                                                                               "dat"
                                                                                               "e")}),
                                                                            OutlinedButton({.onPressed =
                                                                                                [this] {
                                                                                                  show(
                                                                                                      "range");
                                                                                                },
                                                                                            .child = Text(
                                                                                                "Pi"
                                                                                                "ck"
                                                                                                " a"
                                                                                                " r"
                                                                                                "an"
                                                                                                "g"
                                                                                                "e")}),
                                                                            OutlinedButton({.onPressed =
                                                                                                [this] {
                                                                                                  show(
                                                                                                      "time");
                                                                                                },
                                                                                            .child = Text(
                                                                                                "Pi"
                                                                                                "ck"
                                                                                                " a"
                                                                                                " t"
                                                                                                "im"
                                                                                                "e")})}}),
                                                               Text(
                                                                   result_, {.style = theme
                                                                                          .textTheme
                                                                                          .bodyLarge}),
                                                               Card(
                                                                   {.child =
                                                                        Padding({.padding =
                                                                                     EdgeInsets::all(
                                                                                         12),
                                                                                 .child =
                                                                                     CalendarDatePicker({.initialDate =
                                                                                                             kToday,
                                                                                                         .firstDate = DateTime::local(2026,
                                                                                                                                      11, 20),
                                                                                                         .lastDate = DateTime::local(2027, 2, 10),
                                                                                                         .currentDate = kToday,
                                                                                                         .onDateChanged =
                                                                                                             [this](DateTime d) {
                                                                                                               // The inner lambda captures the date by reference,
                                                                                                               // which relies on setState running it before
                                                                                                               // returning. Picking 20 December 2026 leaves
                                                                                                               // "Calendar: 2026-12-20" in result_.
                                                                                                               setState([&] {
                                                                                                                 result_ =
                                                                                                                     "Calendar: " +
                                                                                                                     dayText(
                                                                                                                         d);
                                                                                                               });
                                                                                                             }})})}),
                                                           },
                                                   })}),
        });
  }

 private:
  // Lets plain void callbacks start the coroutine: the returned task is dropped, so callers
  // neither wait for the dialog nor learn its result. The outcome shows up only through result_.
  void show(const std::string& which) { (void)run(which); }

  // Opens the dialog named by which, suspends until it closes, then stores the answer as text. The
  // name is taken by value because a coroutine keeps its by-value parameters in its own frame; a
  // reference could dangle once the caller has gone on during the wait. Unknown names fall through
  // all three branches and finish without touching result_.
  Task<> run(std::string which) {
    if (which == "date") {
      // The initial date lies after the last one: the picker opens on the last day.
      auto d = co_await showDatePicker(context(), {.initialDate = DateTime::local(2027, 6, 1),
                                                   .firstDate = DateTime::local(2026, 11, 20),
                                                   .lastDate = DateTime::local(2027, 1, 31),
                                                   .currentDate = kToday});
      // An empty result means the dialog closed without a date, and that is reported too, so a
      // cancelled dialog also overwrites the earlier result.
      setState([&] { result_ = d ? "Date: " + dayText(*d) : "Date: cancelled"; });
    } else if (which == "range") {
      // The preselected range crosses the turn of the year, from 22 December 2026 to 6 January
      // 2027, and lies within the two full years that can be chosen. Confirming it unchanged gives
      // "Range: 2026-12-22 to 2027-01-06".
      auto r = co_await showDateRangePicker(
          context(), {.initialDateRange =
                          DateTimeRange{DateTime::local(2026, 12, 22), DateTime::local(2027, 1, 6)},
                      .firstDate = DateTime::local(2026, 1, 1),
                      .lastDate = DateTime::local(2027, 12, 31),
                      .currentDate = kToday});
      setState([&] {
        result_ = r ? "Range: " + dayText(r->start) + " to " + dayText(r->end) : "Range: cancelled";
      });
    } else if (which == "time") {
      // Hour and minute are given on the 24-hour clock; accepting the initial time unchanged gives
      // "Time: 14:35". No date bounds or current date are involved in this branch.
      auto t = co_await showTimePicker(context(), {.initialTime = {14, 35}});
      setState([&] {
        result_ = t ? "Time: " + std::to_string(t->hour) + ":" + std::to_string(t->minute)
                    : "Time: cancelled";
      });
    }
  }

  // A fixed day used as the current date by the calendar, the date dialog and the range dialog, so
  // they look the same whenever the page is opened. It must stay inside the calendar's bounds, 20
  // November 2026 to 10 February 2027, because it is also the calendar's initial date.
  const DateTime kToday = DateTime::local(2026, 12, 15);
  // Shown until the first picker answers; afterwards each answer or cancellation replaces it.
  std::string result_ = "Nothing picked yet";
};

// Placed after PickersPageState because make_shared needs the complete type.
std::shared_ptr<StateBase> PickersPage::createState() const {
  return std::make_shared<PickersPageState>();
}

}  // namespace

// The page's only entry point outside this file, as the widget and its state sit in the unnamed
// namespace. The name is copied into the widget, so the caller's string need not outlive the call.
ui::Widget pickersPage(const std::string& open) {
  return ui::make<PickersPage>(open);
}

}  // namespace gallery
