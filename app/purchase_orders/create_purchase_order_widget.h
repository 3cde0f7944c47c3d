// The screen on which a new purchase order is written by hand ("/create-purchase-order").
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class CreatePurchaseOrderWidget : public ui::StatefulWidget {
 public:
  explicit CreatePurchaseOrderWidget(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
