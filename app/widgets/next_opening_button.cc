#include "app/widgets/next_opening_button.h"

#include "app/widgets/not_available_screen.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget NextOpeningButton(NextOpeningButtonProps p) {
  return Padding({.key = p.key,
                  .padding = EdgeInsets::symmetric(0, 4),
                  .child = Row({.spacing = 8,
                                .children = {Icon(IconData{0xe8b5}, {.size = 18}),
                                             Expanded({.child = Text(
                                                           screenTitle(kNextOpeningButtonName) +
                                                           ": " + kNotAvailableYet)})}})});
}

}  // namespace app
