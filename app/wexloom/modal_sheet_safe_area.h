// The frame of a bottom sheet: a share of the window's height, standing on the keyboard or the
// bottom system padding, whichever is taller.
#pragma once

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

}  // namespace app
