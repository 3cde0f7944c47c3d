// Small pieces the part sourcing and RFQ screens share.
#pragma once

#include <string>
#include <vector>

#include "base/future.h"
#include "engine/core/widget.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app::sourcing_screens {

// Holds two helpers: one joins texts with a dot between them, the other shows a text in a snack
// bar.
inline std::string joinedDots(const std::vector<std::string>& pieces) {
  std::string out;
  // An empty first piece adds no dot, but a later one does: {"", "a"} gives "a".
  for (const auto& p : pieces) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// Returns at once, without waiting for the snack bar to close.
inline void showSnack(ui::BuildContext& context, const std::string& text) {
  base::unawaited(ui::ScaffoldMessenger::of(context).showSnackBar(
      ui::SnackBar({.content = ui::Text(text)})));
}

}  // namespace app::sourcing_screens
