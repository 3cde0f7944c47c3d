// The box of an AnimatedSize: its child at its own size, inside a size that eases from the old
// one to the child's over the widget's runs.
#pragma once

#include <functional>

#include "engine/layout/render_box.h"
#include "engine/widgets/animated.h"

namespace ui {

class RenderAnimatedSize : public RenderBox {
 public:
  const char* kindName() const override { return "AnimatedSize"; }
  // The primitive's props as last updated.
  AnimatedSizePrimitiveProps props;

  void paint(PaintContext& context, Offset origin) override;

 protected:
  Size performLayout(const BoxConstraints& c) override;

 private:
  Size shown() const;
  bool laidOut_ = false;
  Size from_, to_;
  int pendingRun_ = 0;  // the run that eases from from_ to to_
};

}  // namespace ui
