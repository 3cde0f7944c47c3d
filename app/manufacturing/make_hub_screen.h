// The Make tab ("/make"): the menu of every manufacturing and shop purchasing screen, behind the
// company-network gate. The manufacturing tiles show for stock operations, the purchasing ones
// for purchasing; each tile pushes its screen over the hub.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

// Keys: "make-hub-list"; each tile "make-tile" + its path ("make-tile/boms"); the headings
// "make-section-manufacturing" and "make-section-purchasing".
class MakeHubScreen : public ui::StatelessWidget {
 public:
  explicit MakeHubScreen(ui::Key key = {});
  ui::Widget build(ui::BuildContext& context) const override;
};

}  // namespace app
