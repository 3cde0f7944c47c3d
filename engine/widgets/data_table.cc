/*
 * Lays a table out as one or two vertical lists side by side: a leading part that stays put and a
 * part inside a horizontal scroll view. Each build settles the checkbox flag, the two parts and
 * the scroll controllers, in that order, and then makes the views from them. Rows are made when a
 * list asks for an index; both lists go through one cache, so a row is built once for its two
 * halves. Taps call the caller's callbacks, and a changed selection or sort shows once new props
 * arrive.
 */
#include "engine/widgets/data_table.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace ui {
namespace {

const IconData kArrowUpward{0xe5d8};
const IconData kArrowDownward{0xe5db};
constexpr double kCheckboxWidth = 40;
constexpr double kSortArrowSize = 18;

class DataTableWidget : public StatefulWidget {
 public:
  explicit DataTableWidget(DataTableProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  DataTableProps props;
  std::shared_ptr<StateBase> createState() const override;
};

// The columns of one side of the table: the fixed ones, or the ones that scroll sideways.
struct Part {
  // The checkbox is not counted in this range; when present it is the first entry of columns, and
  // width includes it.
  int first = 0, last = 0;  // data columns [first, last)
  bool checkbox = false;
  double width = 0;
  std::vector<DataTableRowProps::Column> columns;
};

class DataTableState : public State<DataTableWidget> {
 public:
  void initState() override {
    // Made once here rather than in build, so the scroll position survives rebuilds when the
    // caller gives no controller.
    ownVertical_ = ScrollController::create();
    ownHorizontal_ = ScrollController::create();
  }

  Widget build(BuildContext& context) override {
    const DataTableProps& p = widget().props;
    const ThemeData& theme = Theme::of(context);
    const int columns = int(p.columns.size());
    // New props or theme: rows are built again as the lists ask for them.
    rowCache_.clear();
    // Set before the parts are made: columnsOf reads it through cellPadding to narrow the left
    // margin of column 0.
    checkbox_ = p.showCheckboxColumn && selectable();
    // Counts out of range are clamped, -1 to 0 and 9 of 4 columns to 4, so both ranges below stay
    // within the columns.
    const int fixed = std::clamp(p.fixedLeftColumns, 0, columns);
    lead_ = part(0, fixed, checkbox_ && fixed > 0);
    // The checkbox goes with whichever part holds column 0, so without fixed columns it scrolls
    // sideways with the rest.
    rest_ = part(fixed, columns, checkbox_ && fixed == 0);

    vertical_ = p.verticalController ? p.verticalController : ownVertical_;
    horizontal_ = p.horizontalController ? p.horizontalController : ownHorizontal_;
    Widget scrolled = SingleChildScrollView({.scrollDirection = Axis::horizontal,
                                             .controller = horizontal_,
                                             .child = partView(rest_, false, theme)});
    if (lead_.first == lead_.last) return scrolled;
    return Row({.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {partView(lead_, true, theme), Expanded({.child = scrolled})}});
  }

 private:
  const DataTableProps& props() const { return widget().props; }
  bool lazy() const { return bool(props().rowBuilder); }
  int rowCount() const { return lazy() ? std::max(0, props().rowCount) : int(props().rows.size()); }
  // The caller gets its own copy either way, which lets selectAll and rowPart move callbacks and
  // cells out without touching the props.
  DataRow row(int i) const { return lazy() ? props().rowBuilder(i) : props().rows[i]; }

  // Lazy rows are judged by the first one: building them all would defeat the laziness.
  bool selectable() const {
    if (props().onSelectAll) return true;
    // The count is checked first, so the builder is not asked for row 0 of an empty table.
    if (lazy()) return rowCount() > 0 && bool(props().rowBuilder(0).onSelectChanged);
    return std::any_of(props().rows.begin(), props().rows.end(),
                       [](const DataRow& r) { return bool(r.onSelectChanged); });
  }

  // Checked when every selectable row is, unchecked when none is, else the dash.
  std::optional<bool> allSelected() const {
    int selectable = 0, selected = 0;
    if (lazy()) {
      if (!props().selectedRowCount) return false;
      selectable = rowCount();
      selected = *props().selectedRowCount;
    } else {
      for (const DataRow& r : props().rows) {
        if (!r.onSelectChanged) continue;
        ++selectable;
        if (r.selected) ++selected;
      }
    }
    if (selected == 0 || selectable == 0) return false;
    if (selected >= selectable) return true;
    return std::nullopt;
  }

  void selectAll() {
    // The dash counts as not all selected: with 1 of 3 rows selected the value is true, and only
    // the other two rows are told.
    bool value = allSelected() != true;
    if (props().onSelectAll) {
      props().onSelectAll(value);
      return;
    }
    // The callbacks may rebuild the table: take the rows first.
    std::vector<std::function<void(bool)>> changes;
    for (int i = 0, n = rowCount(); i < n; ++i) {
      DataRow r = row(i);
      if (r.onSelectChanged && r.selected != value) changes.push_back(std::move(r.onSelectChanged));
    }
    for (auto& change : changes) change(value);
  }

  // The full margin before the box and half of it after: 24 * 1.5 + 40 = 76, of which the padding
  // takes 36 and leaves the box 40.
  double checkboxCellWidth() const { return props().horizontalMargin * 1.5 + kCheckboxWidth; }

  // Spacing around a data column's content: the margin at the table's edges, half the column
  // spacing between columns (half the margin after the checkbox).
  EdgeInsets cellPadding(int column, bool afterCheckbox) const {
    const DataTableProps& p = props();
    // With the default 24 and 56, column 0 gets 24 on its left, or 12 after the checkbox, and a
    // middle column gets 28 on each side, so neighbours stand 56 apart.
    double left = column == 0 ? (afterCheckbox ? p.horizontalMargin / 2 : p.horizontalMargin)
                              : p.columnSpacing / 2;
    double right = column + 1 == int(p.columns.size()) ? p.horizontalMargin : p.columnSpacing / 2;
    return EdgeInsets::fromLTRB(left, 0, right, 0);
  }

  Part part(int first, int last, bool checkbox) const {
    Part p{.first = first, .last = last, .checkbox = checkbox};
    p.columns = columnsOf(p);
    for (const auto& c : p.columns) p.width += c.width;
    return p;
  }

  // The columns of one side, as its row primitives lay them out.
  std::vector<DataTableRowProps::Column> columnsOf(const Part& part) const {
    std::vector<DataTableRowProps::Column> out;
    const double margin = props().horizontalMargin;
    if (part.checkbox)
      out.push_back({.width = checkboxCellWidth(), .padding = EdgeInsets::fromLTRB(margin, 0, margin / 2, 0)});
    for (int c = part.first; c < part.last; ++c) {
      EdgeInsets padding = cellPadding(c, checkbox_);
      out.push_back({.width = props().columns[c].width + padding.horizontal(),
                     .padding = padding,
                     .end = props().columns[c].numeric});
    }
    return out;
  }

  // Dragging anywhere on the table scrolls it both ways: pointer hosts without a wheel have no
  // other way to reach the columns out of view.
  Widget line(const Part& part, Key key, std::vector<Widget> cells, double height,
              std::optional<Color> color, std::function<void()> onTap, const ThemeData& theme) const {
    GestureCallbacks gestures{
        .onTap = std::move(onTap),
        .onPanUpdate = [v = vertical_, h = horizontal_](DragUpdateDetails d) {
          // The offset moves against the pointer: a drag of -100 sideways adds 100, so the content
          // follows the pointer.
          if (d.delta.dx != 0) h->jumpTo(h->offset() - d.delta.dx);
          if (d.delta.dy != 0) v->jumpTo(v->offset() - d.delta.dy);
        }};
    return makePrimitive(DataTableRowProps{.columns = part.columns,
                                           .height = height,
                                           .color = color,
                                           .dividerColor = theme.dividerColor,
                                           .gestures = std::move(gestures)},
                         std::move(cells), std::move(key));
  }

  Widget headingCell(int column, const ThemeData& theme) const {
    const DataTableProps& p = props();
    const DataColumn& col = p.columns[column];
    Widget label = col.label ? col.label : SizedBoxShrink();
    bool sorted = p.sortColumnIndex == column;
    if (sorted) {
      Widget arrow = Icon(p.sortAscending ? kArrowUpward : kArrowDownward,
                          {.size = kSortArrowSize, .color = theme.colorScheme.onSurface});
      // A numeric label keeps its end edge in line with the numbers below it, so its arrow goes in
      // front; Flexible makes a long label give way rather than the arrow.
      label = Row({.mainAxisSize = MainAxisSize::min,
                   .spacing = 2,
                   .children = col.numeric ? std::vector<Widget>{arrow, Flexible({.child = label})}
                                           : std::vector<Widget>{Flexible({.child = label}), arrow}});
    }
    if (!col.onSort) return label;
    bool ascending = !sorted || !p.sortAscending;
    return GestureDetector({.onTap = [sort = col.onSort, column, ascending] { sort(column, ascending); },
                            .child = std::move(label)});
  }

  Widget heading(const Part& part, const ThemeData& theme) {
    std::vector<Widget> cells;
    // The value the checkbox reports is ignored: selectAll works out the new one from the current
    // selection, so the result does not depend on how a tristate box steps through its values.
    if (part.checkbox)
      cells.push_back(Checkbox({.value = allSelected(),
                                .onChanged = [this](std::optional<bool>) { selectAll(); },
                                .tristate = true}));
    for (int c = part.first; c < part.last; ++c) cells.push_back(headingCell(c, theme));
    TextStyle style = theme.textTheme.titleSmall.merge(
        TextStyle{.color = theme.colorScheme.onSurface, .fontWeight = 600});
    return DefaultTextStyle({.style = style,
                             .child = line(part, {}, std::move(cells), props().headingRowHeight,
                                           props().headingRowColor, {}, theme)});
  }

  // Takes the row by value because the cells' widgets are moved out of it; builtRow passes a copy
  // for the leading part and gives up its own for the other.
  Widget rowPart(const Part& part, DataRow r, const ThemeData& theme) const {
    std::vector<Widget> cells;
    if (part.checkbox) {
      std::function<void(std::optional<bool>)> changed;
      if (r.onSelectChanged) changed = [f = r.onSelectChanged](std::optional<bool> v) { f(v == true); };
      cells.push_back(Checkbox({.value = r.selected, .onChanged = std::move(changed)}));
    }
    for (int c = part.first; c < part.last; ++c) {
      // A row with fewer cells than columns gets empty ones in the missing places, so the children
      // still match the part's columns; surplus cells are not read.
      DataCell* data = c < int(r.cells.size()) ? &r.cells[c] : nullptr;
      Widget child = data && data->child ? std::move(data->child) : SizedBoxShrink();
      if (data && data->onTap) child = GestureDetector({.onTap = data->onTap, .child = std::move(child)});
      cells.push_back(std::move(child));
    }
    std::optional<Color> color = r.color;
    if (!color && r.selected) color = theme.colorScheme.primary.withOpacity(0.08);
    std::function<void()> toggle;
    // Holds the selection as it was when the row was built; the next tap reports the opposite
    // again only because a rebuild clears the cache and makes a new closure.
    if (r.onSelectChanged) toggle = [f = r.onSelectChanged, selected = r.selected] { f(!selected); };
    return line(part, r.key, std::move(cells), props().dataRowHeight, color, std::move(toggle), theme);
  }

  Widget partView(const Part& part, bool leading, const ThemeData& theme) {
    // Both parts use the same controller and item extent, so row i stands at the same height in
    // each and they scroll as one.
    Widget rows = ListViewBuilder(
        {.controller = vertical_,
         .itemCount = rowCount(),
         .itemBuilder = [this, leading](BuildContext& c, int i) -> Widget {
           const BuiltRow& built = builtRow(i, Theme::of(c));
           return leading ? built.lead : built.rest;
         },
         .itemExtent = props().dataRowHeight});
    return SizedBox(
        {.width = part.width,
         .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .children = {heading(part, theme), Expanded({.child = rows})}})});
  }

  // Both sides of a row come from one call of the row builder, and a row that stays in view is
  // handed back unchanged, so a scroll step builds only the rows it brings in.
  struct BuiltRow {
    Widget lead, rest;
  };
  // The reference points into the cache, where a later call may erase the entry, so a caller
  // copies the half it needs at once.
  const BuiltRow& builtRow(int i, const ThemeData& theme) {
    auto it = rowCache_.find(i);
    if (it != rowCache_.end()) return it->second;
    if (rowCache_.size() >= kRowCacheLimit)
      std::erase_if(rowCache_, [i](const auto& e) {
        // At 256 entries the rows more than 128 away from i go: reaching row 256 from the top
        // drops 0 to 127 and keeps 128 to 255.
        return std::size_t(std::abs(e.first - i)) > kRowCacheLimit / 2;
      });
    DataRow r = row(i);
    // Members are initialised in order, so the leading half has taken its copy of r before the
    // other half moves it away.
    BuiltRow built{.lead = lead_.first < lead_.last ? rowPart(lead_, r, theme) : nullptr,
                   .rest = rowPart(rest_, std::move(r), theme)};
    return rowCache_.emplace(i, std::move(built)).first->second;
  }
  static constexpr std::size_t kRowCacheLimit = 256;

  std::unordered_map<int, BuiltRow> rowCache_;
  Part lead_, rest_;
  std::shared_ptr<ScrollController> ownVertical_;
  std::shared_ptr<ScrollController> ownHorizontal_;
  std::shared_ptr<ScrollController> vertical_, horizontal_;  // in use: given or own
  bool checkbox_ = false;  // this build shows the checkbox column
};

std::shared_ptr<StateBase> DataTableWidget::createState() const {
  return std::make_shared<DataTableState>();
}

}  // namespace

Widget DataTable(DataTableProps p) {
  return make<DataTableWidget>(std::move(p));
}

}  // namespace ui
