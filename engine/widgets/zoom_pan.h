// A view whose child can be zoomed and panned: the wheel and a two-finger pinch zoom about the
// point under the pointer, a drag pans while zoomed in. The child starts fitted (scale 1) and is
// never zoomed below that nor above maxScale, nor panned past its edges.
#pragma once

#include <functional>
#include <optional>

#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct ZoomPanViewerProps {
  Key key;
  double maxScale = 4;
  // How much one wheel notch (a scroll of 1 unit up) zooms in.
  double wheelStep = 1.2;
  // After each change, the scale and the translation of the child's centre.
  std::function<void(double scale, Offset translate)> onChanged;
  Widget child;
};

Widget ZoomPanViewer(ZoomPanViewerProps p);

// The pure part of the viewer, for its state and for tests.
struct ZoomPanTransform {
  double scale = 1;
  Offset translate;  // of the child's centre, in view pixels

  // Zooms by `factor`, moving the child's point under `focus` (view coordinates) to `to` (in
  // place when not given), then keeps within [1, maxScale] and the edges of a view of `size`.
  void zoomAbout(Offset focus, double factor, Size size, double maxScale,
                 std::optional<Offset> to = std::nullopt);
  void panBy(Offset delta, Size size);
  void clamp(Size size, double maxScale);
  // Where the child's point at `local` (child coordinates) lands in the view.
  Offset toView(Offset local, Size size) const;
};

}  // namespace ui
