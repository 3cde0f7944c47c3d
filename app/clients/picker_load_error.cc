/*
 * Stacks an error icon, the message, a dimmed detail line and a Retry button in a centred column,
 * with colours taken from the theme around it.
 */
#include "app/clients/picker_load_error.h"

#include <utility>

#include "engine/core/builders.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/material.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

Widget PickerLoadError(const std::string& keyPrefix, const std::string& message,
                       const std::string& detail, std::function<void()> onRetry) {
  // The builder runs later than this call, so it captures by copy: the reference parameters may be
  // gone by then. Theme::of needs the context, which is only passed in here.
  return Builder({.builder = [=](BuildContext& context) {
    const auto& scheme = Theme::of(context).colorScheme;
    return Center(Column({
        .mainAxisSize = MainAxisSize::min,
        .spacing = 8,
        .children = {Icon(Icons::error_outline, {.size = 40, .color = scheme.error}),
                     Text(message, {.key = ValueKey(keyPrefix + "-load-error")}),
                     Text(detail, {.style = TextStyle{.color = scheme.onSurface.withOpacity(0.6),
                                                      .fontSize = 12},
                                   .textAlign = TextAlign::center}),
                     OutlinedButton({.key = ValueKey(keyPrefix + "-retry"),
                                     .onPressed = onRetry,
                                     .child = Text("Retry")})},
    }));
  }});
}

}  // namespace app
