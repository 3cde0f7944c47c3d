// A live picture, such as a camera's preview: a source hands out its newest frame and tells when
// a newer one came; the view paints it scaled to cover its box, cropping what overflows, and a new
// frame repaints that box alone.
#pragma once

#include <memory>

#include "base/change_notifier.h"
#include "engine/core/element.h"
#include "engine/widgets/basic.h"

namespace ui {

// Listeners run on the main loop whenever newestFrame() changed.
class FrameSource : public base::Listenable {
 public:
  // Null until the first frame.
  virtual std::shared_ptr<const CanvasImage> newestFrame() const = 0;
};

// Where dst (the box) takes its picture from: the centred part of a frame of that size that has
// the box's aspect, so the frame covers the box without distortion.
Rect coverSourceRect(Size frame, Size box);

struct FrameViewProps {
  Key key;
  std::shared_ptr<FrameSource> source;
  Color background = Colors::black;  // before the first frame
};
// Fills what its parent gives it.
Widget FrameView(FrameViewProps p);

}  // namespace ui
