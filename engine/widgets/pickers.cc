/*
 * Builds calendar and clock pickers, shown inline or as modal dialogs, with month, weekday and
 * button texts in English or Spanish. Dates are reduced to plain year, month and day values on the
 * way in, then bounded by the first and last day allowed. Both date dialogs and the inline
 * calendar draw the same stateless month grid: a state object owns the choice and the month on
 * view, and the grid reports taps and page changes through callbacks that end in setState.
 * Confirming a dialog pops the navigator with the result, which completes the future returned by
 * the show functions, while Cancel pops without a value.
 */
#include "engine/widgets/pickers.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "engine/core/focus_widgets.h"
#include "engine/core/keyboard.h"
#include "engine/core/localizations.h"
#include "engine/core/navigator.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"

namespace ui {

// --- Days ---

CalendarDay CalendarDay::of(const base::DateTime& when) {
  // Drops the time of day, so two moments on the same date compare equal as days.
  return {when.year(), when.month(), when.day()};
}

base::DateTime CalendarDay::toDateTime() const {
  return base::DateTime::local(year, month, day);
}

// The sum day + days may run past the month's end or below 1, and DateTime::local is relied on to
// carry it: 30 January plus 3 asks for 42 fewer than 75 January, that is day 33, which stands for
// 2 February.
CalendarDay CalendarDay::addDays(int days) const {
  // Noon keeps a daylight-saving shift from moving the day.
  return of(base::DateTime::local(year, month, day + days, 12));
}

// Callers treat the result as 1 for Monday up to 7 for Sunday, and subtract 1 to index tables or
// count blanks. Noon is used here for the same reason as in addDays.
int CalendarDay::weekday() const {
  return base::DateTime::local(year, month, day, 12).weekday();
}

// Expects month in 1 to 12, since it indexes the table unchecked. Century years are leap only when
// divisible by 400: February has 29 days in 2024 and 2000 but 28 in 1900.
int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

namespace {

// --- Texts ---

struct PickerTexts {
  std::array<const char*, 12> months, shortMonths;
  std::array<const char*, 7> shortWeekdays, narrowWeekdays;  // Monday first
  // The language tables below fill this struct by position, so a field added or moved here has to
  // be added or moved in both of them. Neighbouring strings swapped by mistake would still
  // compile.
  const char *previousMonth, *nextMonth, *selectRange, *save, *startDate, *endDate, *am, *pm, *hour,
      *minute;
  bool dayBeforeMonth;  // "mar, 15 dic" rather than "Tue, Dec 15"
  // Goes between month and year: a space gives "March 2024", " de " gives "marzo de 2024".
  const char* monthYearJoin;
};

const PickerTexts kEnglishTexts{
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
    {"M", "T", "W", "T", "F", "S", "S"},
    "Previous month",
    "Next month",
    "Select range",
    "Save",
    "Start date",
    "End date",
    "AM",
    "PM",
    "Hour",
    "Minute",
    false,
    " "};

const PickerTexts kSpanishTexts{
    {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
     "octubre", "noviembre", "diciembre"},
    {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"},
    {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"},
    {"L", "M", "X", "J", "V", "S", "D"},
    "Mes anterior",
    "Mes siguiente",
    "Seleccionar intervalo",
    "Guardar",
    "Fecha de inicio",
    "Fecha de finalización",
    "a. m.",
    "p. m.",
    "Hora",
    "Minuto",
    true,
    " de "};

// Looks at the language code alone, so regional variants of Spanish share one table and other
// languages fall back to English. The reference points at a constant with static lifetime, so
// callers may hold it through a build.
const PickerTexts& textsOf(BuildContext& context) {
  return Localizations::localeOf(context).languageCode == "es" ? kSpanishTexts : kEnglishTexts;
}

// Months count from 1 and the table from 0, hence the subtraction; month must be within 1 to 12.
std::string monthYear(const PickerTexts& t, int year, int month) {
  return std::string(t.months[month - 1]) + t.monthYearJoin + std::to_string(year);
}

}  // namespace

std::string calendarMonthYear(BuildContext& context, int year, int month) {
  return monthYear(textsOf(context), year, month);
}

// Shifts a Monday-is-1 weekday onto the Monday-first table: 1 gives (1 + 6) % 7 = 0, "Mon", and 7
// gives 6, "Sun". A Sunday written as 0 also lands on 6.
std::string calendarShortWeekday(BuildContext& context, int weekday) {
  return textsOf(context).shortWeekdays[(weekday + 6) % 7];
}

namespace {

// With the tables here, Tuesday 15 December becomes "Tue, Dec 15" in English and "mar, 15 dic" in
// Spanish. The year is left out.
std::string mediumDate(const PickerTexts& t, const CalendarDay& d) {
  std::string weekday = t.shortWeekdays[d.weekday() - 1];
  std::string month = t.shortMonths[d.month - 1];
  return t.dayBeforeMonth ? weekday + ", " + std::to_string(d.day) + " " + month
                          : weekday + ", " + month + " " + std::to_string(d.day);
}

std::string shortDate(const PickerTexts& t, const CalendarDay& d) {
  std::string month = t.shortMonths[d.month - 1];
  return t.dayBeforeMonth ? std::to_string(d.day) + " " + month
                          : month + " " + std::to_string(d.day);
}

// Treats an empty option as not set, so a caller cannot ask for a blank label.
std::string orDefault(const std::string& text, const std::string& fallback) {
  return text.empty() ? fallback : text;
}

// Expects first <= last; the states establish that in initState before calling this. CalendarDay's
// ordering makes the comparison run by date.
CalendarDay clampDay(CalendarDay d, CalendarDay first, CalendarDay last) {
  return std::max(first, std::min(d, last));
}

// Numbers months in one unbroken sequence, so paging and range checks need no special case at year
// ends. December 2024 is 2024 * 12 + 11 = 24299 and January 2025 is 24300.
int monthIndex(int year, int month) {
  return year * 12 + (month - 1);
}

// --- The month grid shared by the pickers ---

// Which month a picker shows, moved by its buttons within the first and last months, or the
// list of years it offers instead.
struct ShownMonth {
  int year = 1970, month = 1;
  bool choosingYear = false;
  void show(const CalendarDay& d) {
    year = d.year;
    month = d.month;
  }
  // Goes through the month index to carry across years: December 2024 plus 1 is 24300, which
  // splits back into 2025 and month 1. There is no bounds check here; monthView withholds the
  // handler at the first and last month instead.
  void page(int by) {
    int index = monthIndex(year, month) + by;
    year = index / 12;
    month = index % 12 + 1;
  }
  // The same month of another year, moved into the months offered.
  void chooseYear(int y, const CalendarDay& first, const CalendarDay& last) {
    // Clamping matters in the first and last years, which may be offered only in part. If days
    // start in March 2020 and January is shown, choosing 2020 asks for index 24240 and is lifted
    // to 24242, March. std::clamp needs its lower bound not above the upper one, which holds
    // because the states raise last to at least first.
    int index = std::clamp(monthIndex(y, month), monthIndex(first.year, first.month),
                           monthIndex(last.year, last.month));
    year = index / 12;
    month = index % 12 + 1;
    // Picking a year closes the list and brings the day grid back.
    choosingYear = false;
  }
};

enum class DayLook { plain, today, selected, inRange };

// Everything monthView needs for one build. It holds a copy of the shown month, so widgets never
// modify it directly: they hand an edit to change, and the owning state applies it to its own
// ShownMonth inside setState.
struct MonthView {
  ShownMonth shown;
  CalendarDay first, last;
  // Asked for each day cell built, including days outside first and last, so it must cope with a
  // day that cannot be tapped.
  std::function<DayLook(const CalendarDay&)> look;
  std::function<void(const CalendarDay&)> onTap;
  // Changes what is shown, then rebuilds.
  std::function<void(std::function<void(ShownMonth&)>)> change;
};

constexpr double kCell = 40;
// The dialogs hug their grids: seven days, or six hours, plus the dialog's padding.
constexpr double kCalendarDialogWidth = 7 * kCell + 48;
// Six cells of 48 with five gaps of 4 come to 308, and the padding makes 356. The cell width and
// gap repeat those in the time dialog's rows, so they have to change together.
constexpr double kTimeDialogWidth = 6 * (kCell + 8) + 5 * 4 + 48;

// The look and the ability to tap are settled separately: a day outside the limits can still be
// marked as today, but gets no tap handler.
Widget dayCell(BuildContext& c, const MonthView& v, const CalendarDay& d) {
  const ThemeData& theme = Theme::of(c);
  bool enabled = d >= v.first && d <= v.last;
  DayLook look = v.look(d);
  ButtonStyle style{.padding = EdgeInsets::all(0),
                    .borderRadius = BorderRadius::circular(kCell / 2),
                    .minimumSize = Size{kCell, kCell},
                    .fixedSize = Size{kCell, kCell}};
  std::function<void()> tap;
  // Copies the callback and the day, because v and d are temporaries of the build while the
  // button's handler runs later. Outside the limits tap stays an empty function.
  if (enabled) tap = [onTap = v.onTap, d] { onTap(d); };
  Widget label = Text(std::to_string(d.day));
  switch (look) {
    case DayLook::selected:
      return FilledButton({.onPressed = tap, .style = style, .child = label});
    case DayLook::inRange: {
      Color tint = theme.colorScheme.primary.withOpacity(0.16);
      // Returns the same tint for any widget state, so days between the ends of a range keep their
      // colour when hovered or pressed.
      style.backgroundColor = [tint](const WidgetStates&) { return tint; };
      return TextButton({.onPressed = tap, .style = style, .child = label});
    }
    case DayLook::today:
      return OutlinedButton({.onPressed = tap, .style = style, .child = label});
    case DayLook::plain:
      break;
  }
  return TextButton({.onPressed = tap, .style = style, .child = label});
}

// Lists years three to a row from first.year, with a shorter last row when the count is no
// multiple of three: 2020 to 2024 gives 2020, 2021, 2022 and then 2023, 2024.
Widget yearList(const MonthView& v) {
  constexpr int kPerRow = 3;
  constexpr double kRow = kCell + 8;
  std::vector<Widget> rows;
  for (int y = v.first.year; y <= v.last.year; y += kPerRow) {
    std::vector<Widget> row;
    for (int year = y; year < y + kPerRow && year <= v.last.year; ++year) {
      // Each button takes a third of the grid's 280 less 8, and the padding of 4 on both sides
      // gives that 8 back, so three fill the row exactly. The handler copies what it needs from v,
      // as it outlives this call.
      ButtonArgs args{
          .onPressed = [change = v.change, first = v.first, last = v.last,
                        year] { change([&](ShownMonth& s) { s.chooseYear(year, first, last); }); },
          .style = {.fixedSize = Size{7 * kCell / kPerRow - 8, kCell}},
          .child = Text(std::to_string(year))};
      row.push_back(Padding({.padding = EdgeInsets::all(4),
                             .child = year == v.shown.year ? FilledButton(std::move(args))
                                                           : TextButton(std::move(args))}));
    }
    rows.push_back(Row({.mainAxisSize = MainAxisSize::min, .children = std::move(row)}));
  }
  // Opens with the year shown in view.
  int rowOfShown = (v.shown.year - v.first.year) / kPerRow;
  // The height of 264 equals the weekday header of 24 plus six weeks of 40, the tallest day grid.
  // Scrolling leaves two rows above the shown year where possible: with years from 1990 and 2024
  // shown, the row is 34 / 3 = 11 and the offset (11 - 2) * 48 = 432. For the first rows max stops
  // the offset going below zero.
  return SizedBox(
      {.height = 6 * kCell + 24,
       .child = SingleChildScrollView(
           {.controller = ScrollController::create(std::max(0, rowOfShown - 2) * kRow),
            .child = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)})})});
}

// Compact, so a long month name keeps its room beside them.
const ButtonStyle kPagingButton{
    .padding = EdgeInsets::all(0), .minimumSize = Size{36, 36}, .fixedSize = Size{36, 36}};

// Keeps no state of its own: what appears follows from v, and each control returns its edit
// through v.change. The title row stays in both modes, above either the year list or the weekday
// header and weeks.
Widget monthView(BuildContext& c, const MonthView& v) {
  const PickerTexts& t = textsOf(c);
  const ThemeData& theme = Theme::of(c);
  int shown = monthIndex(v.shown.year, v.shown.month);
  bool choosing = v.shown.choosingYear;
  // Compares whole months, not days, so the month holding the first allowed day can be reached
  // even if that day is its last. Paging is off while the year list is open.
  bool canGoBack = !choosing && shown > monthIndex(v.first.year, v.first.month);
  bool canGoOn = !choosing && shown < monthIndex(v.last.year, v.last.month);
  // Makes a handler for a step of -1 or 1. The callback is captured by copy because the handler is
  // called after v is gone.
  auto page = [change = v.change](int by) {
    return [change, by] { change([by](ShownMonth& s) { s.page(by); }); };
  };

  std::vector<Widget> rows;
  // The title opens the list of years: ranges of decades are long to page through.
  Widget title = TextButton(
      {.onPressed =
           [change = v.change] { change([](ShownMonth& s) { s.choosingYear = !s.choosingYear; }); },
       .style = {.padding = EdgeInsets::symmetric(8, 4)},
       .child = Row({.mainAxisSize = MainAxisSize::min,
                     .spacing = 4,
                     .children = {Flexible({.child = Text(monthYear(t, v.shown.year, v.shown.month),
                                                          {.style = theme.textTheme.titleSmall,
                                                           .maxLines = 1,
                                                           .overflow = TextOverflow::ellipsis})}),
                                  Icon(Icons::keyboard_arrow_down, {.size = 18})}})});
  rows.push_back(
      Row({.children = {
               Expanded({.child = Align({.alignment = Alignments::centerLeft, .child = title})}),
               IconButton({.onPressed = canGoBack ? page(-1) : std::function<void()>(),
                           .style = kPagingButton,
                           .tooltip = t.previousMonth,
                           .child = Icon(Icons::chevron_left)}),
               IconButton({.onPressed = canGoOn ? page(1) : std::function<void()>(),
                           .style = kPagingButton,
                           .tooltip = t.nextMonth,
                           .child = Icon(Icons::chevron_right)}),
           }}));
  if (choosing) {
    rows.push_back(yearList(v));
  } else {
    std::vector<Widget> header;
    // Narrow names can repeat, such as "T" for Tuesday and Thursday, so the column's position is
    // what tells them apart. The order must stay Monday first to match the blanks counted below.
    for (const char* w : t.narrowWeekdays)
      header.push_back(SizedBox({.width = kCell,
                                 .height = 24,
                                 .child = Center(Text(w, {.style = theme.textTheme.bodySmall}))}));
    rows.push_back(Row({.mainAxisSize = MainAxisSize::min, .children = std::move(header)}));

    // Monday-first weeks: blanks before the first day fill the week it falls in.
    int year = v.shown.year, month = v.shown.month;
    int lead = CalendarDay{year, month, 1}.weekday() - 1;
    int days = daysInMonth(year, month);
    // Here i is the day number less 1, and negative values are the leading blanks. If the 1st is a
    // Wednesday, lead is 2 and the first row runs from -2 to 4: two blanks, then days 1 to 5. With
    // 31 days the last row starts at 26 and ends in two blanks.
    for (int start = -lead; start < days; start += 7) {
      std::vector<Widget> week;
      for (int i = start; i < start + 7; ++i) {
        if (i < 0 || i >= days) {
          // Blanks have the size of a day cell, so the days beside them stay under their weekday.
          week.push_back(SizedBox({.width = kCell, .height = kCell}));
          continue;
        }
        week.push_back(dayCell(c, v, CalendarDay{year, month, i + 1}));
      }
      rows.push_back(Row({.mainAxisSize = MainAxisSize::min, .children = std::move(week)}));
    }
  }
  // Seven days wide, so the title row's share does not widen the calendar to its parent.
  return SizedBox({.width = 7 * kCell,
                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                    .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(rows)})});
}

// Lets the caller set which day counts as today; without one the system's current date is used.
CalendarDay todayOr(const std::optional<base::DateTime>& current) {
  return CalendarDay::of(current.value_or(base::DateTime::now()));
}

// --- CalendarDatePicker ---

class CalendarDatePickerWidget : public StatefulWidget {
 public:
  // The base class is initialized before props, so the key is read while p is still intact.
  explicit CalendarDatePickerWidget(CalendarDatePickerProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  CalendarDatePickerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class CalendarDatePickerState : public State<CalendarDatePickerWidget> {
 public:
  // Order matters: last_ is first raised to at least first_, then the initial day is clamped
  // between them, and the month shown follows the clamped day. A last date before the first thus
  // leaves a range of one day instead of an empty one, and an initial date outside the limits
  // opens at the nearest end.
  void initState() override {
    const auto& p = widget().props;
    first_ = CalendarDay::of(p.firstDate);
    last_ = std::max(first_, CalendarDay::of(p.lastDate));
    selected_ = clampDay(CalendarDay::of(p.initialDate), first_, last_);
    shown_.show(selected_);
  }
  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    CalendarDay today = todayOr(p.currentDate);
    return monthView(
        c,
        {.shown = shown_,
         .first = first_,
         .last = last_,
         .look =
             [this, today](const CalendarDay& d) {
               // Selection is tested before today, so the current day looks selected once chosen.
               return d == selected_ ? DayLook::selected
                      : d == today   ? DayLook::today
                                     : DayLook::plain;
             },
         .onTap =
             [this](const CalendarDay& d) {
               // The state changes before the listener is told, so a listener that triggers a
               // rebuild finds the new day in place. The callback is read from widget() at tap
               // time, not captured from the build, and may be unset.
               setState([&] { selected_ = d; });
               if (widget().props.onDateChanged) widget().props.onDateChanged(d.toDateTime());
             },
         .change = [this](std::function<void(ShownMonth&)> fn) { setState([&] { fn(shown_); }); }});
  }

 private:
  CalendarDay first_, last_, selected_;
  ShownMonth shown_;
};

std::shared_ptr<StateBase> CalendarDatePickerWidget::createState() const {
  return std::make_shared<CalendarDatePickerState>();
}

// The header every picker dialog shares: its help text over the choice so far.
Widget pickerTitle(BuildContext& c, const std::string& help, const std::string& headline) {
  const ThemeData& theme = Theme::of(c);
  return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 8,
                 .children = {Text(help, {.style = theme.textTheme.labelMedium}),
                              Text(headline, {.style = theme.textTheme.headlineSmall})}});
}

// Empty texts fall back to the engine's localized labels. Cancel pops with no value, and onConfirm
// is expected to pop with the result itself; it may be empty, as the range dialog passes it until
// both days are set.
std::vector<Widget> pickerActions(BuildContext& c, const std::string& cancelText,
                                  const std::string& confirmText, std::function<void()> onConfirm) {
  const auto& l = EngineLocalizations::of(c);
  // One row, so every renderer sets the two side by side.
  return {
      Row({.mainAxisAlignment = MainAxisAlignment::end,
           .mainAxisSize = MainAxisSize::min,
           .spacing = 8,
           .children = {TextButton({.onPressed = [&c] { Navigator::pop(c); },
                                    .child = Text(orDefault(cancelText, l.cancelButtonLabel))}),
                        TextButton({.onPressed = std::move(onConfirm),
                                    .child = Text(orDefault(confirmText, l.okButtonLabel))})}})};
}

// --- Date picker dialog ---

class DatePickerDialog : public StatefulWidget {
 public:
  explicit DatePickerDialog(DatePickerOptions o) : options(std::move(o)) {}
  DatePickerOptions options;
  std::shared_ptr<StateBase> createState() const override;
};

// Keeps its own copy of the chosen day beside the one inside the embedded calendar, because the
// headline and the OK button need it. The calendar's onDateChanged keeps the two in step.
class DatePickerDialogState : public State<DatePickerDialog> {
 public:
  void initState() override {
    const auto& o = widget().options;
    // Applies the same limits as CalendarDatePickerState::initState, so the headline and the day
    // returned agree with the calendar even if OK is pressed before any tap.
    CalendarDay first = CalendarDay::of(o.firstDate);
    CalendarDay last = std::max(first, CalendarDay::of(o.lastDate));
    selected_ = clampDay(CalendarDay::of(o.initialDate), first, last);
  }
  Widget build(BuildContext& c) override {
    const auto& o = widget().options;
    const PickerTexts& t = textsOf(c);
    // Each rebuild passes the current choice as initialDate, but the calendar's state reads that
    // only in initState. Rebuilding after a tap therefore does not move the month on view.
    return AlertDialog(
        {.title = pickerTitle(c, orDefault(o.helpText, EngineLocalizations::of(c).dateHelpText),
                              mediumDate(t, selected_)),
         .content = CalendarDatePicker(
             {.initialDate = selected_.toDateTime(),
              .firstDate = o.firstDate,
              .lastDate = o.lastDate,
              .currentDate = o.currentDate,
              .onDateChanged =
                  [this](base::DateTime d) { setState([&] { selected_ = CalendarDay::of(d); }); }}),
         .actions = pickerActions(c, o.cancelText, o.confirmText,
                                  [this, &c] { Navigator::pop(c, selected_.toDateTime()); }),
         .width = kCalendarDialogWidth});
  }

 private:
  CalendarDay selected_;
};

std::shared_ptr<StateBase> DatePickerDialog::createState() const {
  return std::make_shared<DatePickerDialogState>();
}

// --- Date range picker dialog ---

class DateRangePickerDialog : public StatefulWidget {
 public:
  explicit DateRangePickerDialog(DateRangePickerOptions o) : options(std::move(o)) {}
  DateRangePickerOptions options;
  std::shared_ptr<StateBase> createState() const override;
};

// Draws monthView directly instead of embedding CalendarDatePicker, since that one tracks a single
// day. No start means nothing is chosen; a start without an end is a range half made.
class DateRangePickerDialogState : public State<DateRangePickerDialog> {
 public:
  void initState() override {
    const auto& o = widget().options;
    first_ = CalendarDay::of(o.firstDate);
    last_ = std::max(first_, CalendarDay::of(o.lastDate));
    if (o.initialDateRange) {
      start_ = clampDay(CalendarDay::of(o.initialDateRange->start), first_, last_);
      // Taking the later of the two keeps end_ from preceding start_: a range given in reverse,
      // from the 20th to the 10th, becomes the single day 20.
      end_ = std::max(*start_, clampDay(CalendarDay::of(o.initialDateRange->end), first_, last_));
    }
    // Opens at the start of the given range, or else at today, clamped so that the first month
    // shown is always one on offer.
    shown_.show(start_.value_or(clampDay(todayOr(o.currentDate), first_, last_)));
  }
  Widget build(BuildContext& c) override {
    const auto& o = widget().options;
    const PickerTexts& t = textsOf(c);
    CalendarDay today = todayOr(o.currentDate);
    // A missing end shows its label, so a half made range reads like "Dec 15 – End date".
    std::string headline = (start_ ? shortDate(t, *start_) : std::string(t.startDate)) + " – " +
                           (end_ ? shortDate(t, *end_) : std::string(t.endDate));
    std::function<void()> save;
    // The handler exists only when both ends are set, which is also what makes dereferencing them
    // inside it valid. Until then the save button receives an empty function.
    if (start_ && end_)
      save = [this, &c] {
        Navigator::pop(c, DateTimeRange{start_->toDateTime(), end_->toDateTime()});
      };
    return AlertDialog(
        {.title = pickerTitle(c, orDefault(o.helpText, t.selectRange), headline),
         .content = monthView(
             c,
             {.shown = shown_,
              .first = first_,
              .last = last_,
              .look =
                  [this, today](const CalendarDay& d) {
                    // An empty optional never equals a day, so these comparisons need no check
                    // first. The next test is strict on both sides because the ends have already
                    // been handled.
                    if (d == start_ || d == end_) return DayLook::selected;
                    if (start_ && end_ && d > *start_ && d < *end_) return DayLook::inRange;
                    return d == today ? DayLook::today : DayLook::plain;
                  },
              .onTap = [this](const CalendarDay& d) { setState([&] { choose(d); }); },
              .change =
                  [this](std::function<void(ShownMonth&)> fn) { setState([&] { fn(shown_); }); }}),
         .actions = pickerActions(c, o.cancelText, orDefault(o.saveText, t.save), save),
         .width = kCalendarDialogWidth});
  }

 private:
  // The first tap sets the start and the second the end. A tap before the start, or once the range
  // is complete, begins a new range. With the 10th as start, the 15th completes 10 to 15, while
  // the 8th becomes the new start. Tapping the start again makes a range of one day, as d <
  // *start_ is false.
  void choose(const CalendarDay& d) {
    if (!start_ || end_ || d < *start_) {
      start_ = d;
      end_.reset();
    } else {
      end_ = d;
    }
  }
  CalendarDay first_, last_;
  std::optional<CalendarDay> start_, end_;
  ShownMonth shown_;
};

std::shared_ptr<StateBase> DateRangePickerDialog::createState() const {
  return std::make_shared<DateRangePickerDialogState>();
}

// --- Time picker dialog ---

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// The locale's default, used when a time dialog sets no preference and always by
// TimeOfDay::format. It tests the same language code as textsOf.
bool uses24HourClock(BuildContext& c) {
  return Localizations::localeOf(c).languageCode == "es";
}

class TimePickerDialog : public StatefulWidget {
 public:
  explicit TimePickerDialog(TimePickerOptions o) : options(std::move(o)) {}
  TimePickerOptions options;
  std::shared_ptr<StateBase> createState() const override;
};

// time_ is kept on the 24-hour clock throughout; the 12-hour form is worked out for display and
// converted back when picked. hours_ says which field the number grid and the arrow keys act on.
class TimePickerDialogState : public State<TimePickerDialog> {
 public:
  void initState() override {
    TimeOfDay t = widget().options.initialTime;
    // Brings the initial time into range, since the arithmetic on the hour and minute below relies
    // on 0 to 23 and 0 to 59.
    time_ = {std::clamp(t.hour, 0, 23), std::clamp(t.minute, 0, 59)};
  }
  Widget build(BuildContext& c) override {
    const auto& o = widget().options;
    const PickerTexts& t = textsOf(c);
    const ThemeData& theme = Theme::of(c);
    bool h24 = o.use24HourFormat.value_or(uses24HourClock(c));
    // Maps hours to 1 to 12 with no zero: 0 gives 11 % 12 + 1 = 12, 12 gives 23 % 12 + 1 = 12, and
    // 13 gives 24 % 12 + 1 = 1.
    int shownHour = h24 ? time_.hour : (time_.hour + 11) % 12 + 1;

    // Builds the hour or minute button, filled when it is the field being edited. Its handler
    // captures just this and hours, as the locals taken by reference here end with the build.
    auto field = [&](const std::string& text, bool selected, const char* tooltip, bool hours) {
      ButtonStyle style{.padding = EdgeInsets::symmetric(16, 8),
                        .borderRadius = BorderRadius::circular(8),
                        .textStyle = theme.textTheme.headlineMedium};
      ButtonArgs args{.onPressed = [this, hours] { setState([&] { hours_ = hours; }); },
                      .style = style,
                      .tooltip = tooltip,
                      .child = Text(text)};
      return selected ? FilledButton(std::move(args)) : OutlinedButton(std::move(args));
    };
    std::vector<Widget> display{field(twoDigits(shownHour), hours_, t.hour, true),
                                Text(":", {.style = theme.textTheme.headlineMedium}),
                                field(twoDigits(time_.minute), !hours_, t.minute, false)};
    if (!h24) {
      bool pm = time_.hour >= 12;
      auto period = [&](const char* label, bool isPm) {
        ButtonArgs args{
            .onPressed =
                [this, isPm] { setState([&] { time_.hour = time_.hour % 12 + (isPm ? 12 : 0); }); },
            .child = Text(label)};
        return pm == isPm ? FilledButton(std::move(args)) : TextButton(std::move(args));
      };
      display.push_back(Column({.mainAxisSize = MainAxisSize::min,
                                .children = {period(t.am, false), period(t.pm, true)}}));
    }

    // The choices of the field shown, in rows of six.
    std::vector<int> values;
    // Minutes are offered in steps of five, which makes twelve choices like the 12-hour clock.
    // Minutes in between are reached with the arrow keys.
    if (!hours_)
      for (int m = 0; m < 60; m += 5) values.push_back(m);
    else if (h24)
      for (int h = 0; h < 24; ++h) values.push_back(h);
    else
      for (int h = 1; h <= 12; ++h) values.push_back(h);
    std::vector<Widget> rows;
    for (std::size_t i = 0; i < values.size(); i += 6) {
      std::vector<Widget> row;
      for (std::size_t j = i; j < std::min(values.size(), i + 6); ++j) {
        int v = values[j];
        // Hours are compared in the form shown, since the grid holds 1 to 12 on a 12-hour clock. A
        // minute such as 32 matches no choice, so no button is filled.
        bool chosen = hours_ ? v == shownHour : v == time_.minute;
        ButtonArgs args{.onPressed = [this, v, h24] { setState([&] { pick(v, h24); }); },
                        .style = {.padding = EdgeInsets::all(0),
                                  .borderRadius = BorderRadius::circular(kCell / 2),
                                  .minimumSize = Size{kCell + 8, kCell},
                                  .fixedSize = Size{kCell + 8, kCell}},
                        .child = Text(hours_ ? std::to_string(v) : twoDigits(v))};
        row.push_back(chosen ? FilledButton(std::move(args)) : TextButton(std::move(args)));
      }
      rows.push_back(
          Row({.mainAxisSize = MainAxisSize::min, .spacing = 4, .children = std::move(row)}));
    }

    Widget body = Column(
        {.mainAxisSize = MainAxisSize::min,
         .spacing = 16,
         .children = {
             Row({.mainAxisSize = MainAxisSize::min, .spacing = 8, .children = std::move(display)}),
             Column(
                 {.mainAxisSize = MainAxisSize::min, .spacing = 4, .children = std::move(rows)})}});
    return AlertDialog(
        {.title = Text(orDefault(o.helpText, EngineLocalizations::of(c).timeHelpText),
                       {.style = theme.textTheme.labelMedium}),
         .content = Focus({.autofocus = true,
                           .onKeyEvent =
                               [this](FocusNode&, const KeyEvent& e) {
                                 // Acts on the other event types and skips the release, so that
                                 // one press and release does not move the value twice.
                                 if (e.type == KeyEventType::up) return KeyEventResult::ignored;
                                 int by = e.key == LogicalKey::arrowUp     ? 1
                                          : e.key == LogicalKey::arrowDown ? -1
                                                                           : 0;
                                 // Keys other than the two arrows are reported as ignored, leaving
                                 // them to be handled elsewhere.
                                 if (by == 0) return KeyEventResult::ignored;
                                 setState([&] { nudge(by); });
                                 return KeyEventResult::handled;
                               },
                           .child = body}),
         .actions = pickerActions(c, o.cancelText, o.confirmText,
                                  [this, &c] { Navigator::pop(c, time_); }),
         .width = kTimeDialogWidth});
  }

 private:
  // On a 12-hour clock the picked hour stays in the current half of the day: v % 12 turns 12 into
  // 0, so 12 gives 0 in the morning and 0 + 12 = 12 in the afternoon. Picking a minute returns
  // early and stays on the minutes.
  void pick(int v, bool h24) {
    if (!hours_) {
      time_.minute = v;
      return;
    }
    time_.hour = h24 ? v : v % 12 + (time_.hour >= 12 ? 12 : 0);
    hours_ = false;  // on to the minutes, as a clock face would
  }
  // The added 24 or 60 keeps the left side of % from going negative: hour 0 moved down is 23 % 24
  // = 23. Each field wraps by itself, so minute 59 moves up to 0 without changing the hour. Going
  // from hour 11 to 12 also switches AM to PM.
  void nudge(int by) {
    if (hours_)
      time_.hour = (time_.hour + by + 24) % 24;
    else
      time_.minute = (time_.minute + by + 60) % 60;
  }
  TimeOfDay time_;
  bool hours_ = true;
};

std::shared_ptr<StateBase> TimePickerDialog::createState() const {
  return std::make_shared<TimePickerDialogState>();
}

}  // namespace

// Follows the locale alone, not a dialog's use24HourFormat. For 13:05 it gives "13:05" in Spanish
// and "1:05 PM" in English, where midnight reads "12:00 AM".
std::string TimeOfDay::format(BuildContext& context) const {
  if (uses24HourClock(context)) return twoDigits(hour) + ":" + twoDigits(minute);
  const PickerTexts& t = textsOf(context);
  return std::to_string((hour + 11) % 12 + 1) + ":" + twoDigits(minute) + " " +
         (hour < 12 ? t.am : t.pm);
}

Widget CalendarDatePicker(CalendarDatePickerProps p) {
  return make<CalendarDatePickerWidget>(std::move(p));
}

// The builder holds its own copy of the options, so it can run after this function has returned.
// The optional in the result allows for a close without a date, as when Cancel pops with no value.
base::Future<std::optional<base::DateTime>> showDatePicker(BuildContext& context,
                                                           DatePickerOptions o) {
  bool dismissible = o.barrierDismissible, root = o.useRootNavigator;
  return showDialog<base::DateTime>(
      context, {.builder = [o](BuildContext&) { return make<DatePickerDialog>(o); },
                .barrierDismissible = dismissible,
                .useRootNavigator = root});
}

// Completes with both ends of the range, the start never after the end; the two may be the same
// day.
base::Future<std::optional<DateTimeRange>> showDateRangePicker(BuildContext& context,
                                                               DateRangePickerOptions o) {
  bool dismissible = o.barrierDismissible, root = o.useRootNavigator;
  return showDialog<DateTimeRange>(
      context, {.builder = [o](BuildContext&) { return make<DateRangePickerDialog>(o); },
                .barrierDismissible = dismissible,
                .useRootNavigator = root});
}

// The time comes back on the 24-hour clock whichever form the dialog displayed.
base::Future<std::optional<TimeOfDay>> showTimePicker(BuildContext& context, TimePickerOptions o) {
  bool dismissible = o.barrierDismissible, root = o.useRootNavigator;
  return showDialog<TimeOfDay>(context,
                               {.builder = [o](BuildContext&) { return make<TimePickerDialog>(o); },
                                .barrierDismissible = dismissible,
                                .useRootNavigator = root});
}

}  // namespace ui
