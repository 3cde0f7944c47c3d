// The frame around screens that are not tabs: on wide windows the same sidebar as the tab shell,
// which then navigates by route; on narrow ones the screen alone.
#pragma once

#include <string>

#include "engine/core/widget.h"

namespace app {

class SecondaryShell : public ui::StatelessWidget {
 public:
  // tab: the home-tab key the screen belongs to, marked in the sidebar.
  explicit SecondaryShell(ui::Widget child, std::string tab = "Settings", ui::Key key = {})
      : StatelessWidget(std::move(key)), child(std::move(child)), tab(std::move(tab)) {}
  ui::Widget build(ui::BuildContext& context) const override;

  ui::Widget child;
  std::string tab;
};

}  // namespace app
