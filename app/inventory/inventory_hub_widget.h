// The landing screen of stock work by scanning ("/inventory-scan"): receive or move a scanned
// part, move or register a company tool, add storage locations, and the locations and latest
// moves below, with links to the neighbouring stock screens.
#pragma once

#include <memory>

#include "engine/core/widget.h"

namespace app {

class InventoryHubWidget : public ui::StatefulWidget {
 public:
  explicit InventoryHubWidget(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
};

// Keys: "hub-loading", "hub-busy", "hub-add-location", the cards "hub-card-receive",
// "hub-card-transfer", "hub-card-tool", "hub-card-counter", "hub-card-cycle", "hub-card-handler",
// "hub-card-labels"; the buttons "hub-create-part", "hub-maintenance", "hub-expenses",
// "hub-mileage"; a location row "hub-location-" + id, a move row "hub-move-" + id. Dialogs: the
// quantity field "hub-qty", the lot and serial fields "hub-lot", "hub-expiry", "hub-serial", a
// text prompt's field "hub-prompt", and the buttons "hub-cancel", "hub-ok", "hub-receive",
// "hub-create", "hub-register".

}  // namespace app
