// Data tables drawn natively: cells in their columns' widths, numbers at their column's end, and
// the fixed column staying while the native view scrolls the others sideways.
#include "engine/render_gtk/renderer_test_fixture.h"

#include <string>
#include <vector>

#include "engine/widgets/data_table.h"
#include "engine/widgets/text.h"

namespace ui::render_gtk {
namespace {

// Edges in whole pixels measured from the window's top left; right is left plus the allocated
// width, so it lies one past the last pixel.
struct Place {
  int left = 0, right = 0, top = 0;
};

class DataTableRendererTest : public RendererTest {
 protected:
  // A missing label records a failure without stopping the test and yields zeros, so the
  // comparisons after it still run and report.
  Place placeOf(const std::string& text) {
    GtkWidget* label = labelWithText(host_, text);
    if (!label) {
      ADD_FAILURE() << "no label " << text;
      return {};
    }
    int x = 0, y = 0;
    // Measured against the window rather than the scrolled content, so a sideways scroll shows as
    // a changed left edge.
    gtk_widget_translate_coordinates(label, window_, 0, 0, &x, &y);
    return {x, x + gtk_widget_get_allocated_width(label), y};
  }
};

TEST_F(DataTableRendererTest, CellsLineUpInColumnsAndTheFixedColumnStaysOnSidewaysScroll) {
  auto horizontal = ScrollController::create();
  std::vector<DataColumn> columns;
  // Six columns of 100 ask for 600 pixels; the jump below needs at least 60 of them to lie beyond
  // the view.
  for (int c = 0; c < 6; ++c)
    columns.push_back({.label = Text("H" + std::to_string(c)), .width = 100, .numeric = c == 2});
  embedder_->run(DataTable({.columns = columns,
                            .fixedLeftColumns = 1,
                            .horizontalController = horizontal,
                            .rowCount = 40,
                            .rowBuilder = [](int r) {
                              DataRow row;
                              // Column 2 holds r * 37, so row 1 reads "37" and row 3 reads "111".
                              // The texts differ in length, so equal right edges show that numbers
                              // are aligned at the end, not the start.
                              for (int c = 0; c < 6; ++c)
                                row.cells.push_back(
                                    {Text(c == 2 ? std::to_string(r * 37) : "R" + std::to_string(r) +
                                                                                " C" + std::to_string(c))});
                              return row;
                            }}));
  settleLayout();
  ASSERT_NE(labelWithText(host_, "R1 C0"), nullptr);
  EXPECT_EQ(placeOf("R1 C0").left, placeOf("H0").left);
  EXPECT_EQ(placeOf("R1 C1").left, placeOf("H1").left);
  EXPECT_EQ(placeOf("R3 C1").left, placeOf("R1 C1").left);
  EXPECT_EQ(placeOf("37").right, placeOf("H2").right);
  EXPECT_EQ(placeOf("111").right, placeOf("H2").right);
  EXPECT_EQ(placeOf("R1 C0").top, placeOf("R1 C1").top);

  // Taken before the jump, as the checks after it compare against these places.
  const Place fixed = placeOf("R1 C0"), moving = placeOf("R1 C1");
  horizontal->jumpTo(60);
  settleLayout();
  EXPECT_EQ(placeOf("R1 C0").left, fixed.left);
  EXPECT_EQ(placeOf("R1 C1").left, moving.left - 60);
  // H1 started at the same left edge as R1 C1, so the cell's old place serves for the header too:
  // header and cells must move together.
  EXPECT_EQ(placeOf("H1").left, moving.left - 60);
}

}  // namespace
}  // namespace ui::render_gtk
