// The sign-in screens tell the user everything through a snack bar.
#pragma once

#include <string>

#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {

inline void showAuthMessage(ui::BuildContext& context, const std::string& text) {
  base::unawaited(ui::ScaffoldMessenger::of(context).showSnackBar(
      ui::SnackBar({.content = ui::Text(text)})));
}

}  // namespace app
