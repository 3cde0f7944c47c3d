// "Extra websites": a company's extra storefronts with their links and embed codes, and the
// dialog that adds or edits one.
#pragma once

#include <memory>
#include <optional>

#include "app/show/show_storefronts_service.h"
#include "engine/core/widget.h"

namespace app {

// Keys: "storefronts-add", "storefront-card-" + id, "storefront-menu-" + id, the menu values
// "copy-link", "copy-embed", "remove"; "storefront-remove-confirm".
class ShowStorefrontsScreen : public ui::StatefulWidget {
 public:
  explicit ShowStorefrontsScreen(ShowStorefrontsService* service = nullptr, ui::Key key = {});
  ShowStorefrontsService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The add/edit dialog; closes with true after a save. Keys: "storefront-name",
// "storefront-address", "storefront-headline", "storefront-welcome", "storefront-code",
// "storefront-live", "storefront-cancel", "storefront-save", "storefront-error".
class ShowStorefrontDialog : public ui::StatefulWidget {
 public:
  ShowStorefrontDialog(std::optional<ShowStorefrontRecord> record, ShowStorefrontsService* service);
  std::optional<ShowStorefrontRecord> record;
  ShowStorefrontsService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
