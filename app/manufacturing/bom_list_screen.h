// The organization's active assembly BOMs ("/boms"), leading to the designer, a new BOM and the
// where-used search.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class BomListScreen : public ui::StatefulWidget {
 public:
  explicit BomListScreen(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
