/*
 * Wraps its child in a pointer listener that turns a mouse back press into a pop on the navigator
 * behind the given key.
 */
#include "app/widgets/mouse_back_button.h"

#include "engine/core/pointer.h"
#include "engine/widgets/basic.h"

namespace app {

using namespace ui;

Widget MouseBackButton(MouseBackButtonProps props) {
  auto key = props.navigatorKey;
  return Listener({.key = std::move(props.key),
                   .onPointerDown =
                       [key](const PointerEvent& e) {
                         if (e.kind != PointerDeviceKind::mouse || !(e.buttons & kBackButton))
                           return;
                         // Looked up on each press, as the navigator may not exist when this
                         // widget is built.
                         auto* navigator = key.currentState();
                         if (navigator && navigator->canPop())
                           base::unawaited(navigator->maybePop());
                       },
                   .child = std::move(props.child)});
}

}  // namespace app
