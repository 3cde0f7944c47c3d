// The calendar view with coloured day markers and a day list of tappable rows, under a header
// that stacks on narrow widths (a layout builder), with a floating add button.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/theme.h"
#include "engine/gallery/gallery_pages.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/calendar_view.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/layout_builder.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace gallery {
namespace {

using namespace ui;
using base::DateTime;

// A fixed month, so screenshots show the same page whatever the date.
DateTime sampleToday() {
  // Eight days before the day selected at the start, so the today style and the selected style are
  // both visible when the page opens.
  return DateTime::local(2026, 3, 10);
}

// Items of a day: how many and their colours, by day of the month.
std::vector<Color> itemsOn(const DateTime& d) {
  // The switch looks at the day number alone, so without this check the 3rd, 10th and so on of
  // each month would get the same items.
  if (d.month() != 3 || d.year() != 2026) return {};
  switch (d.day()) {
    case 3: return {Colors::green};
    case 10: return {Colors::orange, Colors::green};
    case 12: return {Colors::grey};
    // Six items, more than the four dots a day cell draws, to show the cut: the cell has four dots
    // while the list below has six rows.
    case 18: return {Colors::orange, Colors::orange, Colors::green, Colors::grey, Colors::green,
                     Colors::orange};
    case 25: return {Colors::green, Colors::grey};
    default: return {};
  }
}

class CalendarPage : public StatefulWidget {
 public:
  std::shared_ptr<StateBase> createState() const override;
};

// Holds the selected day, the focused day and the calendar format. The calendar and the format
// button change them through setState; the next build derives the day list and the count line from
// selected_.
class CalendarPageState : public State<CalendarPage> {
 public:
  Widget build(BuildContext& context) override {
    const ThemeData& theme = Theme::of(context);
    const ColorScheme& cs = theme.colorScheme;
    // A copy, so the colour and weight set below do not touch the theme's own style.
    TextStyle todayText = theme.textTheme.bodyMedium;
    todayText.color = cs.primary;
    todayText.fontWeight = 700;

    // The selected day and the focused day are passed separately, because turning the page moves
    // the focus but must not change the selection. The calendar's own format button is hidden
    // since header() supplies one that sets the same format_.
    Widget calendar = CalendarView({
        .firstDay = DateTime::local(2020, 1, 1),
        .lastDay = DateTime::local(2035, 1, 1),
        .focusedDay = focused_,
        .currentDay = sampleToday(),
        .calendarFormat = format_,
        .startingDayOfWeek = StartingDayOfWeek::monday,
        .headerStyle = {.titleCentered = true, .formatButtonVisible = false},
        .calendarStyle = {.outsideDaysVisible = false,
                          .todayColor = cs.primary.withOpacity(0.15),
                          .todayTextStyle = todayText,
                          .selectedColor = cs.primary},
        .calendarBuilders = {.markerBuilder =
                                 [](BuildContext&, const DateTime& d) -> Widget {
                                   auto items = itemsOn(d);
                                   // No widget for a day without items, so the cell stays
                                   // unmarked.
                                   if (items.empty()) return nullptr;
                                   std::vector<Widget> dots;
                                   // Stops at four dots or at the end of the items, whichever
                                   // comes first. On the 18th, the items at index 4 and 5 get no
                                   // dot; on the 25th, both items get one.
                                   for (std::size_t i = 0; i < items.size() && i < 4; ++i)
                                     dots.push_back(Container(
                                         {.decoration = BoxDecoration{.color = items[i],
                                                                      .shape = BoxShape::circle},
                                          .width = 5,
                                          .height = 5,
                                          .margin = EdgeInsets::symmetric(1, 0)}));
                                   return Row({.mainAxisSize = MainAxisSize::min,
                                               .children = std::move(dots)});
                                 }},
        .rowHeight = 44,
        .selectedDayPredicate = [this](const DateTime& d) { return isSameDay(d, selected_); },
        .onDaySelected =
            [this](const DateTime& selected, const DateTime& focused) {
              // Both fields change within one setState, so a build does not see the new selection
              // with the old focus.
              setState([&] { selected_ = selected, focused_ = focused; });
            },
        .onPageChanged = [this](const DateTime& focused) { setState([&] { focused_ = focused; }); },
    });

    // The same lookup as for the markers, so the list and the dots agree on a day's items.
    auto items = itemsOn(selected_);
    std::vector<Widget> rows;
    for (std::size_t i = 0; i < items.size(); ++i) rows.push_back(row(context, i, items[i]));
    // An empty day gets one row of text in place of an empty list; 11 March is such a day. The
    // count line reads items, not rows, so it still says 0.
    if (rows.empty())
      rows.push_back(Padding({.padding = EdgeInsets::all(24),
                              .child = Center(Text("Nothing on this day."))}));

    // Room for the longest text this data gives: the 18th prints "3/18: 6 items" and the 3rd
    // prints "3/3: 1 item". snprintf would cut a longer text instead of writing past the end.
    char count[32];
    std::snprintf(count, sizeof count, "%d/%d: %zu item%s", selected_.month(), selected_.day(),
                  items.size(), items.size() == 1 ? "" : "s");
    // Expanded gives the list the height left under the calendar, so the rows scroll there while
    // the header and calendar stay in place. The rows are moved into the list, so nothing after
    // this may read them.
    return Scaffold({
        .appBar = AppBar({.title = Text("Calendar")}),
        .body = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {
                            header(context),
                            calendar,
                            Divider({}),
                            Padding({.padding = EdgeInsets::symmetric(16, 8),
                                     .child = Text(count, {.style = theme.textTheme.titleSmall})}),
                            Expanded({.child = ListView({.children = std::move(rows)})}),
                        }}),
        .floatingActionButton = FloatingActionButton(
            {.onPressed = [this] { tapped("Add"); }, .tooltip = "Add", .child = Icon(Icons::add)}),
    });
  }

 private:
  // Title and format switch side by side from 560 pixels, stacked below.
  Widget header(BuildContext&) {
    // The choice of layout needs the width on offer, which is known at layout time and not in
    // build(), so it is made inside the builder. A width of 559 stacks the two parts; 560 puts
    // them side by side.
    return LayoutBuilder({.builder = [this](BuildContext& c, const BoxConstraints& box) {
      const ThemeData& theme = Theme::of(c);
      char width[32];
      // Rounded for display, while the comparison below uses the exact width: 559.6 reads "560 px
      // wide" and is still stacked.
      std::snprintf(width, sizeof width, "%.0f px wide", box.maxWidth);
      Widget title = Text(width, {.style = theme.textTheme.titleMedium});
      // The label names the format a tap leads to, not the current one: in month format it says
      // "Week". Both this label and the callback test format_ against week, so they have to change
      // together.
      Widget toggle = OutlinedButton(
          {.onPressed =
               [this] {
                 setState([&] {
                   format_ = format_ == CalendarFormat::week ? CalendarFormat::month
                                                             : CalendarFormat::week;
                 });
               },
           .child = Text(format_ == CalendarFormat::week ? "Month" : "Week")});
      Widget content = box.maxWidth < 560
                           ? Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                     .spacing = 8,
                                     .children = {title, toggle}})
                           : Row({.children = {Expanded({.child = title}), toggle}});
      return Padding({.padding = EdgeInsets::symmetric(16, 8), .child = content});
    }});
  }

  // Builds one tappable row of the day list; the item's colour is used for its bar and, fainter,
  // for its border.
  Widget row(BuildContext& context, std::size_t i, Color colour) {
    const ThemeData& theme = Theme::of(context);
    // Counts from 1 for the reader, so index 0 is "Item 1". The tap callback copies the string,
    // since it runs long after this function has returned.
    std::string title = "Item " + std::to_string(i + 1);
    return Padding(
        {.padding = EdgeInsets::symmetric(12, 4),
         .child = InkWell(
             {.onTap = [this, title] { tapped(title); },
              .borderRadius = BorderRadius::circular(12),
              .child = Container(
                  {.padding = EdgeInsets::all(12),
                   .decoration = BoxDecoration{.border = Border::all({colour.withOpacity(0.4), 1}),
                                               .borderRadius = BorderRadius::circular(12)},
                   .child = Row({.spacing = 12,
                                 .children = {
                                     Container({.color = colour, .width = 4, .height = 36}),
                                     Expanded({.child = Text(title, {.style = theme.textTheme.bodyLarge})}),
                                     Icon(Icons::chevron_right),
                                 }})})})});
  }

  // Shared by the rows and the add button. It uses the state's own context, as it is called from
  // callbacks that are given none.
  void tapped(const std::string& what) {
    (void)ScaffoldMessenger::of(context()).showSnackBar(SnackBar({.content = Text(what + " tapped")}));
  }

  // Starts on the same day as selected_, so the first page shown contains the selection. The 18th
  // has the most items, which fills the list at once.
  DateTime focused_ = DateTime::local(2026, 3, 18);
  DateTime selected_ = DateTime::local(2026, 3, 18);
  CalendarFormat format_ = CalendarFormat::month;
};

// Placed after the state class, whose complete definition make_shared needs.
std::shared_ptr<StateBase> CalendarPage::createState() const {
  return std::make_shared<CalendarPageState>();
}

// Constructed during static initialisation; the page widget itself is made when the function is
// called.
const RegisterPage page("Calendar", [] { return make<CalendarPage>(); });

}  // namespace
}  // namespace gallery
