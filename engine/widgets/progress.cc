#include "engine/widgets/progress.h"

namespace ui {

Widget CircularProgressIndicator(ProgressProps p) {
  p.shape = ProgressProps::Shape::circular;
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

Widget LinearProgressIndicator(ProgressProps p) {
  p.shape = ProgressProps::Shape::linear;
  Key key = p.key;
  return makePrimitive(std::move(p), {}, std::move(key));
}

}  // namespace ui
