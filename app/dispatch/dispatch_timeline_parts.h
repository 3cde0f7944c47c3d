// What the day and week timelines draw alike: the title and hint above, the hour gutter, the
// scroll area (vertical, the columns in a sideways row) and a job block that a long press lifts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/dispatch/dispatch_timeline_metrics.h"
#include "app/services/scheduling/dispatch_board_entry.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/core/geometry.h"
#include "engine/core/key.h"
#include "engine/core/widget.h"

namespace app::timeline {

ui::Widget titleAndHint(const WexloomTheme& wx, const std::string& title, const std::string& hint);

// One label an hour, each in a cell 52 high, right-aligned at its top; `top` of space first.
ui::Widget hourGutter(const WexloomTheme& wx, const DispatchTimelineMetrics& metrics,
                      const base::DateTime& day, double top, double fontSize);

// The gutter at the left and the columns in a sideways row, all in one vertical scroll.
ui::Widget scrollArea(ui::Widget gutter, std::vector<ui::Widget> columns);

// A column: its header, 4 of space and its job area, `width` wide with `gap` to its right.
ui::Widget column(double width, double gap, ui::Widget header, ui::Widget area);

// The job area, which takes every dropped entry: a 1-wide `alternate` border on the
// `secondaryBackground` colour, or while an entry is carried over it a 2-wide `primary` border on
// `primary` at `hoverOpacity`.
struct JobArea {
  double height = 0;
  double hoverOpacity = 0.06;
  ui::Key stackKey;  // of the stack the children are placed in
  std::function<void(const DispatchBoardEntry&, ui::Offset copyTopLeft)> onDrop;
  // Built once by the column: a hover redraws the border and fill around the same widgets.
  std::vector<ui::Widget> children;
};
ui::Widget jobArea(JobArea a);

// What a block is keyed by among its column's: the job id, or "#" and its place for a job
// that has none yet.
std::string blockId(const DispatchBoardEntry& entry, std::size_t index);

// A block's text in white: the start ("9:00 AM", bold), then the title in two lines at most.
// As many lines as fit in `height` (three at most), so a short block needs no clip.
ui::Widget blockContent(const DispatchBoardEntry& entry, double fontSize, double height);

struct BlockDrag {
  ui::Widget block;  // the block as it shows
  ui::Widget copy;   // what is carried (the block when none)
  DispatchBoardEntry entry;
  double copyWidth = 0, copyHeight = 0;
  double copyOpacity = 1;        // of the carried copy
  double leftBehindOpacity = 1;  // of the block while its copy is carried
  std::function<void()> onTap;
};
// The block held for 500 ms lifts a copy that carries the entry.
ui::Widget draggableBlock(BlockDrag d);

}  // namespace app::timeline
