// One entry of a tab's menu of screens: an icon on a square tinted with its accent colour, the
// title (with the subtitle under it unless compact) and a chevron; the whole row is tapped.
#pragma once

#include <functional>
#include <string>

#include "engine/core/widget.h"
#include "engine/widgets/text.h"

namespace app {

struct HubTile {
  ui::IconData icon;
  ui::Color accent;
  std::string title;
  std::string subtitle;  // not shown on a compact tile
  std::string key;
  std::function<void()> onTap;
  bool compact = false;
};

ui::Widget hubTile(ui::BuildContext& context, const HubTile& tile);

}  // namespace app
