/*
 * Puts up a progress card that the user cannot close, and reads the text in a picture file on a
 * worker. The function that closes the card holds only weak pointers to the navigator and the
 * route, so a flow may call it after either is gone.
 */
#include "app/inventory/scan_flows.h"

#include "engine/core/navigator.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"
#include "platform/images/picture_reading.h"

namespace app {

using namespace ui;

std::function<void()> showScanBusyDialog(BuildContext& context, std::string message) {
  NavigatorState& root = Navigator::of(context, true);
  base::unawaited(showDialogAny(
      context, {.builder = [message](BuildContext&) -> Widget {
                  return PopScope({.canPop = false,
                                   .child = Center(Card(
                                       {.child = Padding({.padding = EdgeInsets::all(24),
                                                          .child = Row({
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .spacing = 16,
                                                              .children =
                                                                  {
                                                                      CircularProgressIndicator(),
                                                                      Text(message),
                                                                  },
                                                          })})}))});
                },
                .barrierDismissible = false}));
  std::weak_ptr<Route> shown;
  // The card has just been pushed, so it is the top route now; read any later, this could be
  // another one.
  if (Route* top = root.topRoute()) shown = top->shared_from_this();
  auto navigator = std::weak_ptr<StateBase>(root.shared_from_this());
  return [navigator, shown] {
    auto alive = navigator.lock();
    auto route = shown.lock();
    // Takes out this very route instead of popping, which would close whatever had been opened
    // above the card.
    if (alive && route) static_cast<NavigatorState&>(*alive).removeRoute(route.get());
  };
}

base::Future<std::string> recognizedText(std::string path) {
  // The path is captured by value because the worker may run after this function has returned.
  return images::onReadingWorker<std::string>([path] {
    const auto picture = images::loadGreyPicture(path);
    return picture ? images::textIn(*picture) : std::string();
  });
}

}  // namespace app
