/*
 * Places a table row's cells by walking cells and columns in step, with a running left edge that
 * moves on by each column's width. The row's natural size comes from the column widths and the
 * height field, not from the cells, so the intrinsic sizes are known without laying out a child.
 */
#include "engine/layout/data_table_box.h"

#include <algorithm>

#include "engine/layout/painting.h"

namespace ui {

double RenderDataTableRow::totalWidth() const {
  double w = 0;
  for (const auto& c : columns) w += c.width;
  return w;
}

Size RenderDataTableRow::performLayout(const BoxConstraints& c) {
  const auto& kids = children();
  double x = 0;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    RenderBox* ch = kids[i];
    // A cell beyond the columns given has no room.
    DataTableRowProps::Column col = i < columns.size() ? columns[i] : DataTableRowProps::Column{};
    // Padding larger than the column or the row leaves zero room instead of a negative constraint.
    double room = std::max(0.0, col.width - col.padding.horizontal());
    double tall = std::max(0.0, height - col.padding.vertical());
    ch->layout({0, room, 0, tall});
    // An end column 100 wide with 16 of padding on both sides has room 68, so a cell 20 wide
    // starts at x + 16 + 48.
    double left = x + col.padding.left + (col.end ? room - ch->size().width : 0);
    double top = col.padding.top + (tall - ch->size().height) / 2;
    ch->setOffset({left, top});
    x += col.width;
  }
  return c.constrain({totalWidth(), height});
}

void RenderDataTableRow::paint(PaintContext& context, Offset origin) {
  cairo_t* cr = context.cr();
  Rect r{origin.dx, origin.dy, size().width, size().height};
  BoxDecoration d{.color = color, .border = Border{.bottom = BorderSide{dividerColor, 1}}};
  painting::paintDecoration(cr, r, d);
  paintChildren(context, origin);
}

bool RenderDataTableRow::hitTestSelf(Offset position) const {
  return Rect{0, 0, size().width, size().height}.contains(position);
}

double RenderDataTableRow::minIntrinsicWidth(double) const { return totalWidth(); }
double RenderDataTableRow::maxIntrinsicWidth(double) const { return totalWidth(); }
double RenderDataTableRow::minIntrinsicHeight(double) const { return height; }
double RenderDataTableRow::maxIntrinsicHeight(double) const { return height; }

}  // namespace ui
