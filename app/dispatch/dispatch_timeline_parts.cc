/*
 * Supplies the pieces a timeline is put together from: title, hour gutter, scrolling frame,
 * columns, drop areas and blocks. Dragging ties two of them together: draggableBlock carries a
 * DispatchBoardEntry as its data, and jobArea unpacks that type and passes it to onDrop with the
 * copy's offset. Turning the offset into a time is left to the caller.
 */
#include "app/dispatch/dispatch_timeline_parts.h"

#include <algorithm>
#include <memory>

#include "engine/widgets/basic.h"
#include "engine/widgets/drag.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app::timeline {

using namespace ui;

Widget titleAndHint(const WexloomTheme& wx, const std::string& title, const std::string& hint) {
  return Padding(
      {.padding = EdgeInsets::fromLTRB(12, 12, 12, 8),
       .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 4,
                        .children = {Text(title, {.style = wx.titleMedium()}),
                                     Text(hint, {.style = wx.bodySmall().merge(
                                                     TextStyle{.color = wx.secondaryText()})})}})});
}

// `top` is the empty space above the first hour and has to equal the header plus the gap above the
// job areas. Below it comes one cell per shown hour, so a scale of 5 to 21 gives 16 cells, as high
// together as totalHeight(). The end hour gets no label.
Widget hourGutter(const WexloomTheme& wx, const DispatchTimelineMetrics& metrics,
                  const base::DateTime& day, double top, double fontSize) {
  const base::DateTime date = day.toLocal();
  std::vector<Widget> cells{SizedBox({.height = top})};
  for (int hour : metrics.hourLabels()) {
    const auto at = base::DateTime::local(date.year(), date.month(), date.day(), hour);
    cells.push_back(SizedBox(
        {.width = 48,
         .height = DispatchTimelineMetrics::kHourHeight,
         .child = Align({.alignment = Alignments::topRight,
                         .child = Padding({.padding = EdgeInsets{.right = 6},
                                           .child = Text(intl::formatDate("ha", at),
                                                         {.style = wx.labelSmall().merge(TextStyle{
                                                              .color = wx.secondaryText(),
                                                              .fontSize = fontSize})})})})}));
  }
  return SizedBox(
      {.width = 48,
       .child = Column({.mainAxisSize = MainAxisSize::min, .children = std::move(cells)})});
}

// The vertical scroll holds the gutter and the columns together, so hours and blocks move as one.
// Only the columns sit in the horizontal scroll, which keeps the gutter in view when they are
// moved sideways.
Widget scrollArea(Widget gutter, std::vector<Widget> columns) {
  return SingleChildScrollView(
      {.padding = EdgeInsets{.bottom = 16},
       .child =
           Row({.crossAxisAlignment = CrossAxisAlignment::start,
                .children = {
                    std::move(gutter),
                    Expanded({.child = SingleChildScrollView(
                                  {.scrollDirection = Axis::horizontal,
                                   .padding = EdgeInsets{.left = 4, .right = 8},
                                   .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .children = std::move(columns)})})})}})});
}

// The spacing of 4 between header and area is part of the offset that the day timeline gives its
// hour gutter.
Widget column(double width, double gap, Widget header, Widget area) {
  return Padding(
      {.padding = EdgeInsets{.right = gap},
       .child = SizedBox({.width = width,
                          .child = Column({.mainAxisSize = MainAxisSize::min,
                                           .spacing = 4,
                                           .children = {std::move(header), std::move(area)}})})});
}

Widget jobArea(JobArea a) {
  // Both closures are used after this call returns, so they share one constant copy of the
  // settings. The builder can run again whenever hovering changes, which is why it copies the
  // children instead of moving them out.
  auto shared = std::make_shared<const JobArea>(std::move(a));
  return DragTarget(
      {.onAcceptWithDetails =
           [shared](const DragTargetDetails& d) {
             // The pointer form of any_cast gives null for data of another type, so a foreign drag
             // is ignored instead of throwing.
             if (auto* entry = std::any_cast<DispatchBoardEntry>(&d.data); entry && shared->onDrop)
               shared->onDrop(*entry, d.offset);
           },
       .builder = [shared](BuildContext& c, bool hovering) -> Widget {
         const auto& wx = WexloomTheme::of(c);
         // The key goes on the Stack that holds the blocks, so a caller can measure the same area
         // in which it positions them.
         return Container(
             {.decoration =
                  BoxDecoration{.color = hovering ? wx.primary().withOpacity(shared->hoverOpacity)
                                                  : wx.secondaryBackground(),
                                .border = Border::all(hovering ? BorderSide{wx.primary(), 2}
                                                               : BorderSide{wx.alternate(), 1}),
                                .borderRadius = BorderRadius::circular(6)},
              .height = shared->height,
              .child = Stack({.key = shared->stackKey,
                              .fit = StackFit::expand,
                              .children = shared->children})});
       }});
}

// An entry without an id is named by its place in the list, such as "#2", so that several of them
// still get different keys. That name changes when the order does.
std::string blockId(const DispatchBoardEntry& entry, std::size_t index) {
  return entry.jobId.empty() ? "#" + std::to_string(index) : entry.jobId;
}

Widget blockContent(const DispatchBoardEntry& entry, double fontSize, double height) {
  // One paragraph: a block is drawn hundreds of times on a full board.
  const int lines = std::clamp(static_cast<int>(height / (fontSize * 1.3)), 1, 3);
  return RichText(
      TextSpan{.children = {{.text = intl::formatDate("jm", entry.scheduledAt.toLocal()) + "\n",
                             .style = TextStyle{.fontWeight = 700}},
                            {.text = entry.title}}},
      {.style = TextStyle{.color = Colors::white, .fontSize = fontSize},
       .maxLines = lines,
       .overflow = TextOverflow::ellipsis});
}

Widget draggableBlock(BlockDrag d) {
  // The lifted copy gets a size of its own, since the Positioned that sizes the block does not
  // hold it during the drag. The block itself stands in when no separate copy is given.
  Widget copy = Opacity(
      {.opacity = d.copyOpacity,
       .child = SizedBox(
           {.width = d.copyWidth, .height = d.copyHeight, .child = d.copy ? d.copy : d.block})});
  // d.block is used for the copy, the faded block left behind and the block at rest, so it is
  // copied each time and not moved.
  return LongPressDraggable(
      {.data = d.entry,
       .feedback = std::move(copy),
       .childWhenDragging = Opacity({.opacity = d.leftBehindOpacity, .child = d.block}),
       .onTap = std::move(d.onTap),
       .child = d.block});
}

}  // namespace app::timeline
