#include "engine/widgets/progress.h"

#include "engine/core/builders.h"
#include "engine/core/theme.h"

namespace ui {
namespace {

Widget indicator(ProgressProps p) {
  Key key = p.key;
  if (!p.color)
    // Without a colour of its own, an indicator is drawn in its theme's primary colour.
    return Builder({.key = std::move(key), .builder = [p](BuildContext& c) {
                      ProgressProps themed = p;
                      themed.key = {};
                      themed.color = Theme::of(c).colorScheme.primary;
                      return indicator(std::move(themed));
                    }});
  return makePrimitive(std::move(p), {}, std::move(key));
}

}  // namespace

Widget CircularProgressIndicator(ProgressProps p) {
  p.shape = ProgressProps::Shape::circular;
  return indicator(std::move(p));
}

Widget LinearProgressIndicator(ProgressProps p) {
  p.shape = ProgressProps::Shape::linear;
  return indicator(std::move(p));
}

}  // namespace ui
