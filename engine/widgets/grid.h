// A lazy grid: tiles in rows of a fixed count, or of as many as fit a largest tile width; only the
// rows near the view are built.
#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "engine/core/controllers.h"
#include "engine/widgets/scroll.h"

namespace ui {

struct SliverGridDelegateWithFixedCrossAxisCount {
  int crossAxisCount = 2;
  double mainAxisSpacing = 0;
  double crossAxisSpacing = 0;
  double childAspectRatio = 1;           // width / height
  std::optional<double> mainAxisExtent;  // a fixed tile height instead of the ratio
};

// As many columns as needed for no tile to be wider than maxCrossAxisExtent.
struct SliverGridDelegateWithMaxCrossAxisExtent {
  double maxCrossAxisExtent = 200;
  double mainAxisSpacing = 0;
  double crossAxisSpacing = 0;
  double childAspectRatio = 1;
  std::optional<double> mainAxisExtent;
};

using SliverGridDelegate = std::variant<SliverGridDelegateWithFixedCrossAxisCount,
                                        SliverGridDelegateWithMaxCrossAxisExtent>;

// Where the tiles of a grid go for a given width.
struct GridGeometry {
  int columns = 1;
  double tileWidth = 0;
  double tileHeight = 0;
  double mainAxisSpacing = 0;
  double crossAxisSpacing = 0;
  static GridGeometry of(const SliverGridDelegate& delegate, double crossAxisExtent);
};

struct GridViewProps {
  Key key;
  std::shared_ptr<ScrollController> controller;
  EdgeInsets padding;
  bool shrinkWrap = false;
  SliverGridDelegate gridDelegate;
  int itemCount = 0;
  IndexedWidgetBuilder itemBuilder;
  int cacheRows = 2;
};
// Vertical. Tiles are keyed by their index; each row of tiles is a row of the lazy list.
Widget GridViewBuilder(GridViewProps p);

}  // namespace ui
