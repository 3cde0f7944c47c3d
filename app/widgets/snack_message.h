// A short message in the snack bar of the scaffold messenger above a context.
#pragma once

#include <string>

#include "base/future.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

// Shows nothing where no messenger is above `context` (a sheet opened outside the app's frame).
inline void snack(ui::BuildContext& context, const std::string& text) {
  if (auto* messenger = context.findAncestorState<ui::ScaffoldMessengerState>())
    base::unawaited(messenger->showSnackBar(ui::SnackBar({.content = ui::Text(text)})));
}

}  // namespace app
