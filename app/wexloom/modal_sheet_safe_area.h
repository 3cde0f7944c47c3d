// The frame of a bottom sheet: a share of the window's height, standing on the keyboard or the
// bottom system padding, whichever is taller.
#pragma once

#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/widget.h"

namespace app {

struct ModalSheetSafeAreaProps {
  ui::Widget child;
  double heightFactor = 0.92;  // of the window height
  bool fixedHeight = false;    // exactly that height, else at most
};

class ModalSheetSafeArea : public ui::StatelessWidget {
 public:
  explicit ModalSheetSafeArea(ModalSheetSafeAreaProps props) : props(std::move(props)) {}
  ModalSheetSafeAreaProps props;
  ui::Widget build(ui::BuildContext& context) const override;
};

ui::Widget makeModalSheetSafeArea(ModalSheetSafeAreaProps props);

// A sheet's panel: rounded at the top, its rows stretched in a column that scrolls when the
// sheet is shorter than they are.
ui::Widget sheetPanel(ui::Color background, std::vector<ui::Widget> rows, double spacing = 12);
// The same panel for a sheet of fixed height: the rows do not scroll, so one of them may be
// Expanded (a list taking the height left).
ui::Widget fixedSheetPanel(ui::Key key, ui::Color background, std::vector<ui::Widget> rows,
                           double spacing = 8);

}  // namespace app
