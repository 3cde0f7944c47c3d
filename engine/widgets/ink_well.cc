#include "engine/widgets/ink_well.h"

#include "engine/widgets/basic.h"

namespace ui {

Widget InkWell(InkWellProps p) {
  return p.child;
}

}  // namespace ui
