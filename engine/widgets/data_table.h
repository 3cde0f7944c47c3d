// Data tables: a heading row of columns (sortable, the sorted one with its arrow), rows that may
// be selected with a select-all checkbox in the heading, leading columns that stay in place while
// the others scroll sideways, and rows built lazily so that a long table costs the rows in view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/controllers.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"
#include "engine/core/pointer.h"

namespace ui {

struct DataColumn {
  Widget label;
  // Rows are built a few at a time, so a column cannot be sized to its widest cell: its content
  // width is given (the spacing around it comes on top).
  double width = 120;
  bool numeric = false;  // label and cells at the end
  // Given: tapping the label asks for a sort by this column, ascending unless it is the column
  // already sorted ascending.
  std::function<void(int columnIndex, bool ascending)> onSort;
};

struct DataCell {
  Widget child;
  std::function<void()> onTap;  // given: a tap on the cell is the cell's, not the row's
};

struct DataRow {
  Key key;
  bool selected = false;
  // Given: the row is selectable (a tap on it or on its checkbox reports the new value).
  std::function<void(bool selected)> onSelectChanged;
  std::optional<Color> color;  // none: the selected tint when selected
  std::vector<DataCell> cells;  // one per column
};

using DataRowBuilder = std::function<DataRow(int index)>;

struct DataTableProps {
  Key key;
  std::vector<DataColumn> columns;
  std::optional<int> sortColumnIndex;
  bool sortAscending = true;
  // The heading checkbox reports the new value here; without it each row whose selection
  // differs is told through its own onSelectChanged.
  std::function<void(bool selected)> onSelectAll;
  bool showCheckboxColumn = true;  // shown when rows are selectable
  // Leading columns (with the checkbox column) that stay in place on horizontal scroll.
  int fixedLeftColumns = 0;
  double headingRowHeight = 56;
  double dataRowHeight = 48;
  double horizontalMargin = 24;  // before the first column and after the last
  double columnSpacing = 56;     // between columns
  std::optional<Color> headingRowColor;
  std::shared_ptr<ScrollController> verticalController;    // made by the table when absent
  std::shared_ptr<ScrollController> horizontalController;  // made by the table when absent
  // Lazy rows: rowBuilder is asked only for the rows in view. Without a selectedRowCount the
  // heading checkbox does not know how many rows are selected and shows unchecked.
  int rowCount = 0;
  DataRowBuilder rowBuilder;
  std::optional<int> selectedRowCount;
  std::vector<DataRow> rows;  // a fixed list (used when no builder is given)
};

// One side of a row or of the heading: its children are the cells, one per column, each laid out
// in its column's width less the padding and centred across; the row is drawn over its fill with
// a divider under it.
struct DataTableRowProps {
  static constexpr const char* kind = "DataTableRow";
  struct Column {
    double width = 0;  // with the padding
    EdgeInsets padding;
    bool end = false;  // the cell sits at the end of its column (numbers)
    bool operator==(const Column&) const = default;
  };
  std::vector<Column> columns;
  double height = 48;
  std::optional<Color> color;
  Color dividerColor;
  GestureCallbacks gestures;  // the row's tap (selection) and drag (scrolling)
};

// Fills the height it is given (give it a bounded one): the heading stays on top, the rows scroll
// under it.
Widget DataTable(DataTableProps p);

}  // namespace ui
