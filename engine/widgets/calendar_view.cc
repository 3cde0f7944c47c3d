#include "engine/widgets/calendar_view.h"

namespace ui {

Widget CalendarView(CalendarViewProps) {
  return nullptr;
}

bool isSameDay(const base::DateTime& a, const base::DateTime& b) {
  auto x = a.toLocal(), y = b.toLocal();
  return x.year() == y.year() && x.month() == y.month() && x.day() == y.day();
}

}  // namespace ui
