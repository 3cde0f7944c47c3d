/*
 * Lets the user pick a day from a row of tiles and then one of that day's times from chips. The
 * two choices live in different places: the day on show is kept in the state here, while the
 * chosen time belongs to the owner and arrives in the props. Tapping a chip therefore only reports
 * through onSelected, and the mark moves once the owner passes a new selectedStart.
 */
#include "app/widgets/booking_slot_picker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kEventBusy{0xe615}, kBolt{0xea0b};

// The locale is fixed to "en" so that the key stays the same whatever language the visible labels
// use.
std::string dayKey(const base::DateTime& day) {
  return "booking-day-" + intl::formatDate("yyyy-MM-dd", day, "en");
}
// The time is part of the key down to the minute, so a slot at 14:30 ends in "T14:30" and differs
// from the others of its day.
std::string slotKey(const base::DateTime& start) {
  return "booking-slot-" + intl::formatDate("yyyy-MM-dd'T'HH:mm", start, "en");
}

// The order matters beyond display: callers take front() as the earliest day.
std::vector<base::DateTime> sortedDays(const BookingAvailability& availability) {
  std::vector<base::DateTime> days;
  for (const auto& entry : availability.byDay()) days.push_back(entry.first);
  std::sort(days.begin(), days.end());
  return days;
}

class BookingSlotPickerState : public State<BookingSlotPicker> {
 public:
  // New availability may no longer contain the day on show. With Tuesday shown and only Monday and
  // Wednesday left, it moves to Monday; with no days left it is cleared. If no day was ever tapped
  // there is nothing to repair, as build falls back to the earliest by itself.
  void didUpdateWidget(const BookingSlotPicker&) override {
    if (!shownDay_) return;
    const auto days = sortedDays(widget().props.availability);
    if (std::find(days.begin(), days.end(), *shownDay_) == days.end()) {
      shownDay_ = days.empty() ? std::nullopt : std::optional(days.front());
    }
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& p = widget().props;
    TextStyle secondary = theme.bodyMedium().merge({.color = theme.secondaryText()});
    const auto byDay = p.availability.byDay();
    const auto days = sortedDays(p.availability);
    // Returning here also guards the code below, where days.front() needs at least one day.
    if (days.empty()) {
      return Container(
          {.key = ValueKey("booking-slots-empty"),
           .padding = EdgeInsets::all(16),
           .decoration = BoxDecoration{.border = Border::all({.color = theme.alternate()}),
                                       .borderRadius = BorderRadius::circular(12)},
           .child = Row({.spacing = 12,
                         .children = {Icon(kEventBusy, {.color = theme.secondaryText()}),
                                      Expanded({.child = Text("No open times right now. Send a "
                                                              "request below and we will get "
                                                              "back to you.",
                                                              {.style = secondary})})}})});
    }
    // The stored day is used only if it is still on offer, so exactly one tile is marked and the
    // chips below belong to it.
    const base::DateTime shown =
        shownDay_ && std::find(days.begin(), days.end(), *shownDay_) != days.end() ? *shownDay_
                                                                                   : days.front();
    std::vector<Widget> tiles;
    for (const auto& day : days) tiles.push_back(dayTile(theme, day, day == shown));

    std::vector<BookingSlot> slots;
    for (const auto& entry : byDay)
      if (entry.first == shown) slots = entry.second;
    std::vector<Widget> chips;
    for (const auto& slot : slots) chips.push_back(slotChip(theme, slot, slots.size() > 1));

    std::vector<Widget> column{
        SingleChildScrollView({.key = ValueKey("booking-days"),
                               .scrollDirection = Axis::horizontal,
                               .child = Row({.spacing = 8, .children = std::move(tiles)})}),
        SizedBox({.height = 12}),
        Wrap({.key = ValueKey("booking-slots"),
              .spacing = 8,
              .runSpacing = 8,
              .children = std::move(chips)})};
    // This line depends on the chosen time and not on the day on show, so it stays visible while
    // the user looks through other days.
    if (p.selectedStart) {
      const base::DateTime at = p.selectedStart->toLocal();
      column.push_back(SizedBox({.height = 12}));
      column.push_back(Text("Arriving " + intl::formatDate("yMMMMEEEEd", at) + " at " +
                                intl::formatDate("jm", at) + ".",
                            {.key = ValueKey("booking-arriving"),
                             .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    }
    return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .children = std::move(column)});
  }

 private:
  Widget dayTile(const WexloomTheme& theme, const base::DateTime& day, bool shown) {
    const Color small = shown ? Colors::white : theme.secondaryText();
    const Color big = shown ? Colors::white : theme.primaryText();
    // The handler copies the day, since the list it comes from is gone after build. It changes
    // only the day on show and leaves the chosen time alone.
    return InkWell(
        {.key = ValueKey(dayKey(day)),
         .onTap = [this, day] { setState([&] { shownDay_ = day; }); },
         .borderRadius = BorderRadius::circular(12),
         .child = Container(
             {.padding = EdgeInsets::symmetric(14, 10),
              .decoration =
                  BoxDecoration{
                      .color = shown ? theme.primary() : theme.secondaryBackground(),
                      .border = Border::all({.color = shown ? theme.primary() : theme.alternate()}),
                      .borderRadius = BorderRadius::circular(12)},
              .child = Column(
                  {.mainAxisSize = MainAxisSize::min,
                   .spacing = 2,
                   .children = {
                       Text(toUpperText(intl::formatDate("E", day)),
                            {.style = theme.labelSmall().merge({.color = small})}),
                       Text(intl::formatDate("d", day), {.style = theme.headlineSmall().merge(
                                                             {.color = big, .fontWeight = 700})}),
                       Text(intl::formatDate("MMM", day),
                            {.style = theme.labelSmall().merge({.color = small})})}})})});
  }

  Widget slotChip(const WexloomTheme& theme, const BookingSlot& slot, bool dayHasOthers) {
    const auto& p = widget().props;
    const bool selected = p.selectedStart && *p.selectedStart == slot.start;
    const Color labelColor = selected ? Colors::white : theme.primaryText();
    std::vector<Widget> label;
    // The bolt marks a slot with exactly one seat, but only if the day has other slots. One seat
    // among three slots gets it; two seats, or a day's only slot, do not.
    if (slot.seats == 1 && dayHasOthers) {
      label.push_back(
          Icon(kBolt, {.size = 14, .color = selected ? Colors::white : theme.warning()}));
    }
    label.push_back(
        Text(intl::formatDate("jm", slot.start),
             {.style = theme.bodyMedium().merge({.color = labelColor, .fontWeight = 600})}));
    // Copied because the tap comes after build, when the list holding this slot no longer exists.
    auto onSelected = p.onSelected;
    const base::DateTime start = slot.start;
    return Chip(
        {.key = ValueKey(slotKey(slot.start)),
         .label =
             Row({.mainAxisSize = MainAxisSize::min, .spacing = 4, .children = std::move(label)}),
         .selected = selected,
         .onSelected =
             [onSelected, start, selected](bool) {
               // Tapping the selected chip reports no value and so clears the choice; any other
               // chip reports its start. The chip's own flag is ignored in favour of the state
               // drawn. A missing callback is allowed.
               if (onSelected) onSelected(selected ? std::nullopt : std::optional(start));
             },
         .selectedColor = theme.primary()});
  }

  // Empty until a tile is tapped, which means the earliest day is shown, even if a new earliest
  // one turns up.
  std::optional<base::DateTime> shownDay_;
};

}  // namespace

std::shared_ptr<StateBase> BookingSlotPicker::createState() const {
  return std::make_shared<BookingSlotPickerState>();
}

}  // namespace app
