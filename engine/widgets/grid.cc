/*
 * Lays a grid out as a lazy list whose items are whole rows of tiles. Each build turns the
 * delegate and the known width into a column count and a tile size, then gives the list a builder
 * that makes one row at a time. The real width is known after layout, so a callback after the
 * frame measures the grid and rebuilds it when the width differs; until then the build works with
 * an estimate.
 */
#include "engine/widgets/grid.h"

#include <algorithm>
#include <cmath>

#include "engine/core/binding.h"
#include "engine/core/media_query.h"

namespace ui {

GridGeometry GridGeometry::of(const SliverGridDelegate& delegate, double crossAxisExtent) {
  GridGeometry g;
  double width = std::max(0.0, crossAxisExtent);
  double ratio = 1;
  std::optional<double> fixed;
  std::visit(
      [&](const auto& d) {
        g.mainAxisSpacing = d.mainAxisSpacing;
        g.crossAxisSpacing = d.crossAxisSpacing;
        ratio = d.childAspectRatio > 0 ? d.childAspectRatio : 1;
        fixed = d.mainAxisExtent;
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, SliverGridDelegateWithFixedCrossAxisCount>) {
          g.columns = std::max(1, d.crossAxisCount);
        } else {
          // An extent of 0 or less falls back to the full width. With width 500, gaps of 10 and an
          // extent of 200, ceil(510 / 210) gives 3 columns of (500 - 20) / 3 = 160. The 1e-9 keeps
          // an exact fit, such as 420 / 210, from being rounded up to one more column.
          double extent = d.maxCrossAxisExtent > 0 ? d.maxCrossAxisExtent : width;
          // The smallest count whose tiles (with their gaps) are no wider than the extent.
          g.columns = std::max(
              1, static_cast<int>(std::ceil(
                     (width + d.crossAxisSpacing) / (extent + d.crossAxisSpacing) - 1e-9)));
        }
      },
      delegate);
  g.tileWidth = std::max(0.0, (width - g.crossAxisSpacing * (g.columns - 1)) / g.columns);
  g.tileHeight = fixed ? *fixed : g.tileWidth / ratio;
  return g;
}

namespace {

class GridViewWidget : public StatefulWidget {
 public:
  // The base is initialised first, so the key is read before the props are moved.
  explicit GridViewWidget(GridViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  GridViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class GridViewState : public State<GridViewWidget> {
 public:
  Widget build(BuildContext& c) override {
    const auto& p = widget().props;
    double width = width_.value_or(0);
    if (!width_) {
      // Before the first layout (and under a renderer that does not lay out): the window.
      auto* mq = MediaQuery::maybeOf(c);
      width = mq ? mq->size.width : 1280;
    }
    width -= p.padding.left + p.padding.right;
    GridGeometry g = GridGeometry::of(p.gridDelegate, width);
    int columns = g.columns;
    // Rounds up: 7 items in 3 columns make (7 + 2) / 3 = 3 rows, and 0 items make none.
    int rows = (p.itemCount + columns - 1) / columns;
    // Re-measured after each layout: a grid narrower than the window takes fewer columns.
    Binding::of(c).addPostFrameCallback([this, alive = alive_] {
      // The callback can run after the state is gone, so it reads its own copy of the flag before
      // touching this.
      if (!*alive) return;
      auto rect = laidOutRect(context().element());
      // Differences up to half a pixel are ignored, so that rounding in the layout does not set
      // off another rebuild.
      if (rect && (!width_ || std::abs(*width_ - rect->width) > 0.5))
        setState([&] { width_ = rect->width; });
    });
    auto builder = p.itemBuilder;
    int count = p.itemCount;
    return ListViewBuilder(
        {.controller = p.controller,
         .padding = p.padding,
         .shrinkWrap = p.shrinkWrap,
         .itemCount = rows,
         .itemBuilder = [g, builder, count, rows](BuildContext& rc, int row) -> Widget {
           std::vector<Widget> tiles;
           for (int col = 0; col < g.columns; ++col) {
             int index = row * g.columns + col;
             // Cells past the last item stay empty but keep their share, so with 7 items in 3
             // columns the single tile of the last row is as wide as those above.
             Widget tile = index < count && builder ? builder(rc, index) : nullptr;
             // Shares of the row rather than fixed widths: a renderer that lays out by
             // itself still fits the columns to the grid's width.
             tiles.push_back(
                 Expanded({.key = ValueKey(static_cast<std::int64_t>(index)),
                           .child = SizedBox({.height = g.tileHeight, .child = std::move(tile)})}));
           }
           return Padding({.padding = EdgeInsets{.bottom = row + 1 < rows ? g.mainAxisSpacing : 0},
                           .child = Row({.crossAxisAlignment = CrossAxisAlignment::start,
                                         .spacing = g.crossAxisSpacing,
                                         .children = std::move(tiles)})});
         },
         .itemExtent = g.tileHeight + g.mainAxisSpacing,
         .cacheItems = p.cacheRows});
  }
  void dispose() override { *alive_ = false; }

 private:
  std::optional<double> width_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::shared_ptr<StateBase> GridViewWidget::createState() const {
  return std::make_shared<GridViewState>();
}

}  // namespace

Widget GridViewBuilder(GridViewProps p) {
  return make<GridViewWidget>(std::move(p));
}

}  // namespace ui
