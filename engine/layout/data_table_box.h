// The box of a data table's row: cells in columns of given widths, over the row's fill and above
// its divider.
#pragma once

#include <optional>
#include <vector>

#include "engine/layout/render_box.h"
#include "engine/widgets/data_table.h"

namespace ui {

class RenderDataTableRow : public RenderBox {
 public:
  const char* kindName() const override { return "DataTableRow"; }
  std::vector<DataTableRowProps::Column> columns;
  double height = 48;
  std::optional<Color> color;
  Color dividerColor;

  void paint(PaintContext& context, Offset origin) override;
  // The whole row takes a tap, cells or not, so a tap between cells still selects it.
  bool hitTestSelf(Offset position) const override;
  double minIntrinsicWidth(double height) const override;
  double maxIntrinsicWidth(double height) const override;
  double minIntrinsicHeight(double width) const override;
  double maxIntrinsicHeight(double width) const override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  double totalWidth() const;
};

}  // namespace ui
